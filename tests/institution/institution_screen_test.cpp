// The institution's module root in a tab: its home with the organisation and its figures, the role
// table consulted where a module's screen is made, the profile editor saving into the books, and the
// failed save of the lists told with a retry.

#include "documents/ui/payment_numbers_editor.h"
#include "institution/ui/contracts_screen.h"
#include "institution/ui/inst_accounts_screens.h"
#include "institution/ui/inst_documents_list.h"
#include "institution/ui/inst_inventory_screen.h"
#include "institution/ui/inst_staff_screens.h"
#include "institution/ui/inst_stamp_screen.h"
#include "institution/ui/private_accounts_screen.h"
#include "institution/ui/org_profile_editor.h"
#include "institution_tab.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "refused_writes.h"
#include "screens/desktop/desktop_blocks.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_snack.h"

#include <QApplication>
#include <QFile>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "utils/off_thread.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace kavlo::institution;
namespace keys = kavlo::books::keys;

class InstitutionScreenTest : public kavlo_test::InstitutionTabTest {
protected:
    static OrgProfileEditor* editorIn(InstitutionScreen* screen) {
        QWidget* body = screen ? screen->body() : nullptr;
        if (auto* editor = qobject_cast<OrgProfileEditor*>(body)) return editor;
        return body ? body->findChild<OrgProfileEditor*>() : nullptr;
    }
};

TEST_F(InstitutionScreenTest, TheHomeShowsTheOrganisationAndTheFiguresOfItsLists) {
    put(keys::orgInfo, R"({"name":"Clinique Atlas"})");
    put(keys::instEmployees, R"([{"id":"w1"},{"id":"w2"}])");
    put(keys::banks, R"([{"id":"b1","opening":1000.5},{"id":"b2","transactions":[{"type":"withdraw","amount":200}]}])");
    InstitutionScreen* home = open("home");
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return home->body() && home->body()->findChild<DesktopKpiRow*>(); }));
    EXPECT_EQ(home->body()->findChild<ElidedLabel*>(QStringLiteral("topbarTitle"))->text(), "Clinique Atlas");
    QStringList values;
    for (const DesktopKpiCard* card : home->body()->findChild<DesktopKpiRow*>()->cards()) values << card->kpi().value;
    EXPECT_EQ(values, (QStringList{"2", "0", "800.50 MRU", "0"}));
    // A supervisor without the cash-box grant sees no money of the accounts.
    context.appState->setSupervisorSession(QStringLiteral("Nadia"), QStringLiteral("s1"), false);
    home->state()->refresh();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return home->body()->findChild<DesktopKpiRow*>()->cards().size() == 3; }));
    // A second tab works on the same lists.
    InstitutionScreen* other = open("invoice_settings");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->state(), home->state());
}

TEST_F(InstitutionScreenTest, WhoMayOpenAModuleIsAskedOfTheRoleTable) {
    struct Case {
        const char* what;
        bool supervisor;
        bool granted;
        const char* type;
    };
    // The profile editor needs no grant and no institution flag: open to the owner and every supervisor.
    const Case cases[] = {
        {"owner", false, false, "both"},
        {"supervisor", true, false, "both"},
        {"supervisor, services only", true, false, "services"},
    };
    for (const Case& c : cases) {
        if (c.supervisor) context.appState->setSupervisorSession(QStringLiteral("Nadia"), QStringLiteral("s1"), c.granted);
        else context.appState->setOwnerSession();
        context.appState->setInstitutionType(QString::fromLatin1(c.type));
        InstitutionScreen* screen = open("invoice_settings");
        ASSERT_NE(screen, nullptr) << c.what;
        EXPECT_NE(editorIn(screen), nullptr) << c.what;
        delete screen;
    }
    // A key the role table closes to the viewer shows the restricted panel, never the screen.
    context.appState->setSupervisorSession(QStringLiteral("Nadia"), QStringLiteral("s1"), false);
    const kavlo::modules::ModuleRootContext root{services, QStringLiteral("institution"),
                                                 kavlo::modules::ModuleRequest{QStringLiteral("banks")}, &host, nullptr};
    InstitutionScreenInputs in;
    in.state = institutionStateFor(root);
    in.services = &services;
    in.section = QStringLiteral("institution");
    in.request = root.request;
    in.tabContext = &host;
    bool built = false;
    in.body = [&built](InstitutionScreen&) {
        built = true;
        return new QWidget;
    };
    auto* banks = new InstitutionScreen(in, &host);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !in.state->loading(); }));
    EXPECT_EQ(banks->body()->objectName(), QStringLiteral("restrictedSection"));
    EXPECT_FALSE(built);
    context.appState->setSupervisorSession(QStringLiteral("Nadia"), QStringLiteral("s1"), true);
    EXPECT_NE(banks->moduleScreen()->objectName(), QStringLiteral("restrictedSection"));
    EXPECT_TRUE(built);
}

// Whether the tab's body is, or holds, a screen of the type.
template <typename Screen>
std::function<bool(QWidget*)> has() {
    return [](QWidget* body) { return body && (qobject_cast<Screen*>(body) || body->findChild<Screen*>()); };
}

// Every key of the module with a screen opens that screen for the owner, never the placeholder; the
// documents lists come with their editor (the create button shows only when one is wired).
TEST_F(InstitutionScreenTest, EachModuleKeyOpensItsScreenForTheOwner) {
    context.appState->setOwnerSession();
    context.appState->setInstitutionType(QStringLiteral("both"));

    const std::vector<std::pair<const char*, std::function<bool(QWidget*)>>> cases{
        {"inst_quotes", has<InstDocumentsList>()},
        {"inst_invoices", has<InstDocumentsList>()},
        {"inst_inventory", has<InstInventoryScreen>()},
        {"contracts", has<ContractsScreen>()},
        {"employees", has<InstEmployeesScreen>()},
        {"expenses", has<InstExpensesScreen>()},
        {"assets", has<InstAssetsScreen>()},
        {"banks", has<InstBanksScreen>()},
        {"private_accounts", has<PrivateAccountsScreen>()},
        {"inst_doc_stamp", has<InstStampScreen>()},
    };
    for (const auto& [id, shows] : cases) {
        InstitutionScreen* screen = open(id);
        ASSERT_NE(screen, nullptr) << id;
        EXPECT_TRUE(shows(screen->body())) << id;
        auto* list = qobject_cast<InstDocumentsList*>(screen->body());
        if (!list) list = screen->body()->findChild<InstDocumentsList*>();
        if (list) {
            QWidget* create = list->findChild<QWidget*>(QStringLiteral("instDocumentsCreate"));
            ASSERT_NE(create, nullptr) << id;
            EXPECT_TRUE(create->isVisibleTo(list)) << id << ": the editor is wired";
        }
        // The screen's first reads end before it goes (and before the books go with the test).
        QThreadPool* pool = offthread::workPool();
        while (pool->activeThreadCount() > 0 || QThreadPool::globalInstance()->activeThreadCount() > 0) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        QCoreApplication::processEvents();
        delete screen;
    }
}

TEST_F(InstitutionScreenTest, TheProfileEditorSavesIntoTheBooksAndTheHomeFollows) {
    put(keys::orgInfo, R"({"name":"Old","nextSerial":"5"})");
    InstitutionScreen* home = open("home");
    InstitutionScreen* settings = open("invoice_settings");
    ASSERT_TRUE(home && settings);
    OrgProfileEditor* editor = editorIn(settings);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->field(QStringLiteral("name"))->text(), "Old");
    EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("orgNextSerial"))->text(), "Next serial: 5");
    editor->field(QStringLiteral("name"))->setText(QStringLiteral(" New name "));
    put(keys::orgInfo, R"({"name":"Old","nextSerial":"6"})");  // a document took serial 5 meanwhile
    ASSERT_TRUE(editor->save());
    const Json stored = *json::parse(*context.store.of(keys::orgInfo).getString(keys::orgInfo.name()));
    EXPECT_EQ(stored["name"], "New name");
    EXPECT_EQ(stored["nextSerial"], "6");
    EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("orgNextSerial"))->text(), "Next serial: 6");
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        auto* title = home->body()->findChild<ElidedLabel*>(QStringLiteral("topbarTitle"));
        return title && title->text() == QLatin1String("New name");
    }));
}

// The tax tile's rate is kept as typed (digits and one decimal mark, no sign), the legal note is
// three lines kept with its line breaks, and the tile's payment numbers are the institution's own.
TEST_F(InstitutionScreenTest, TheProfileEditorsTaxTileAndLegalNote) {
    put(keys::orgInfo, R"({"name":"Clinic","taxEnabled":"1","defaultTaxRate":"16","legalNote":"Line one\nLine two"})");
    put(keys::instPaymentNumbers, R"({"bankily":"22334455"})");
    put(keys::paymentNumbers, R"({"bankily":"99999999"})");
    InstitutionScreen* settings = open("invoice_settings");
    OrgProfileEditor* editor = editorIn(settings);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->legalNote()->toPlainText(), "Line one\nLine two");
    const QFontMetrics metrics(editor->legalNote()->font());
    EXPECT_GE(editor->legalNote()->height(), 3 * metrics.lineSpacing());
    EXPECT_LT(editor->legalNote()->height(), 5 * metrics.lineSpacing());

    QLineEdit* rate = editor->field(QStringLiteral("defaultTaxRate"))->lineEdit();
    struct Typed {
        const char* text;
        bool kept;
    };
    for (const Typed& t : {Typed{"19,5", true}, Typed{"7.25", true}, Typed{"-5", false}, Typed{"abc", false}, Typed{"1.2.3", false}}) {
        rate->clear();
        QTest::keyClicks(rate, QString::fromLatin1(t.text));
        EXPECT_EQ(rate->text() == QLatin1String(t.text), t.kept) << t.text << " gave " << rate->text().toStdString();
    }
    rate->setText(QStringLiteral("19,5"));
    editor->legalNote()->setPlainText(QStringLiteral("  Registered in Nouakchott\nCapital 1,000,000\nVAT included  "));
    ASSERT_TRUE(editor->save());
    const Json stored = *json::parse(*context.store.of(keys::orgInfo).getString(keys::orgInfo.name()));
    EXPECT_EQ(stored["defaultTaxRate"], "19,5");
    EXPECT_EQ(stored["legalNote"], "Registered in Nouakchott\nCapital 1,000,000\nVAT included");

    auto* numbers = editor->findChild<KavloButton*>(QStringLiteral("orgPaymentNumbers"));
    ASSERT_NE(numbers, nullptr);
    QTest::mouseClick(numbers, Qt::LeftButton);
    kavlo::documents::PaymentNumbersEditor* sheet = nullptr;
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* found = qobject_cast<kavlo::documents::PaymentNumbersEditor*>(w)) sheet = found;
        return sheet != nullptr;
    }));
    EXPECT_EQ(sheet->walletNumber(0)->text(), "22334455");
}

TEST_F(InstitutionScreenTest, AFailedSaveOfTheListsIsToldWithARetry) {
    InstitutionScreen* home = open("home");
    ASSERT_NE(home, nullptr);
    InstitutionState& state = *home->state();
    kavlo_test::refuseWritesOf(context.store.of(keys::assets), "assets");
    state.assets().rows.push_back(Json{{"id", "a1"}, {"name", "Van"}});
    state.refresh();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return host.findChild<KavloSnackBar*>() != nullptr; }));
    EXPECT_TRUE(state.unsaved().contains(QStringLiteral("assets")));
    kavlo_test::acceptWrites(context.store.of(keys::assets));
    state.refresh();  // what the snack's retry does
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return state.unsaved().isEmpty(); }));
    EXPECT_EQ((*json::parse(*context.store.of(keys::assets).getString(keys::assets.name())))[0]["name"], "Van");
}

// A file picked as the logo or the stamp that is no image is said in the user's language; the image
// the profile holds stays, and nothing is copied.
TEST_F(InstitutionScreenTest, AFilePickedAsLogoOrStampThatIsNoImageIsSaid) {
    put(keys::orgInfo, R"({"name":"Clinic"})");
    const QString text = tempDir.filePath(QStringLiteral("notes.png"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plain words, no picture");
    }
    for (const char* member : {"logo", "stamp"}) {
        context.appState->setLanguage(QStringLiteral("fr"));
        InstitutionScreen* settings = open("invoice_settings");
        ASSERT_NE(settings, nullptr);
        OrgProfileEditor* editor = editorIn(settings);
        ASSERT_NE(editor, nullptr);
        fileDialogs().answers = {text};
        auto* upload = editor->findChild<KavloButton*>(QStringLiteral("orgImageButton_") + QString::fromLatin1(member));
        ASSERT_NE(upload, nullptr) << member;
        upload->press();
        KavloSnackBar* bar = nullptr;
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return (bar = currentAppSnack(&host)) != nullptr; })) << member << " asked " << fileDialogs().asked.size();
        EXPECT_EQ(bar->snack().text, KavloLocalizations::t(QStringLiteral("fr"), "doc_stamp_not_image")) << member;
        const Json stored = *json::parse(*context.store.of(keys::orgInfo).getString(keys::orgInfo.name()));
        EXPECT_FALSE(stored.contains(member)) << member;
        EXPECT_TRUE(QDir(context.platform.folders->documents()).entryList({QStringLiteral("org_*")}).isEmpty()) << member;
        bar->dismiss();
        delete settings;
    }
}

}  // namespace
