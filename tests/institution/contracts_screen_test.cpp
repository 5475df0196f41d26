// The contracts' screens in a tab of the institution: the list's figures, a contract's detail with
// its entries, the deal screens offered to the owner alone, a form saved into the stored list, and
// an edit of a contract another tab removed meanwhile refused; rows and pages acting on the contract
// they showed after a pull reordered the list; the search bars of the list and of the customer box;
// the missing invoice header's question leading to the organisation profile; a long list drawn a
// screenful first and the rest in parts, under its header of column titles; each row's status by the
// seven-day rule, an expired one outlined in red. With KAVLO_SCREEN_SHOTS set, a contract with its
// finance is pictured in Arabic and French, and the rows of each status in English.

#include "institution/core/institution_state.h"
#include "institution/ui/contracts_screen.h"
#include "institution/ui/institution_screen.h"
#include "models/app_state.h"
#include "storage/local_store.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_modal.h"
#include "widgets/record_search_bar.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_tokens.h"
#include "await.h"
#include "wait.h"

#include "institution_tab.h"

#include "../services/store_fixture.h"

#include <QApplication>
#include <QImage>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;
namespace keys = kavlo::books::keys;

const char* const kContracts =
    R"([{"client":"Atlas Trading","phone":"+222 44","title":"Office fit-out","value":5000,"startDate":"2024-01-01T00:00:00.000","endDate":"2024-03-10T00:00:00.000","monthlyRecurring":false,"invoices":[{"amount":2000.0,"note":"Second","paid":false,"date":"2024-02-01T00:00:00.000"},{"amount":1000.0,"note":"Deposit","paid":true,"date":"2024-01-05T00:00:00.000","serial":"2024-0003"}],"id":"c1","docNo":"CTR-000001"},)"
    R"({"client":"Nour","title":"Audit","value":800.0,"startDate":"2024-01-01T00:00:00.000","endDate":"","docNo":"CTR-000002"}])";

class RecordingHost final : public QObject, public kavlo::modules::ModuleHost {
public:
    void openModule(const kavlo::modules::ModuleRequest& request) override { opened << request.id; }
    QStringList opened;
};

class ContractsScreenTest : public kavlo_test::StoreTest {
protected:
    ContractsScreenTest() {
        context.appState = std::make_unique<AppState>(preferences(), context.config, clock);
        context.appState->setLanguage(QStringLiteral("en"));
        context.appState->setCurrency(QStringLiteral("USD"));
        context.appState->setInstitutionType(QStringLiteral("both"));
        services = kavlo_test::moduleServices(context);
        services.clock = &clock;
        host.resize(1100, 800);
        host.show();
        put(keys::contracts, kContracts);
        put(keys::instContractExpenses,
            R"([{"id":"x1","contractId":"c1","description":"Paint","amount":1200.0,"expenseDate":"2024-02-03T00:00:00.000"}])");
    }
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    Json stored(kavlo::books::StorageKey key) { return *json::parse(context.store.of(key).getString(key.name()).value_or("null")); }

    ContractsScreen* open() {
        const kavlo::modules::ModuleEntry* entry = context.modules.find(QStringLiteral("institution"), QStringLiteral("contracts"));
        EXPECT_NE(entry, nullptr);
        const kavlo::modules::ModuleRootContext root{services, QStringLiteral("institution"),
                                                     kavlo::modules::ModuleRequest{QStringLiteral("contracts")}, &host, &modules};
        tab.reset(qobject_cast<InstitutionScreen*>(entry && entry->build ? entry->build(root) : nullptr));
        if (!tab) return nullptr;
        tab->setParent(&host);
        tab->resize(host.size());
        tab->show();
        const auto shown = [&]() -> ContractsScreen* {
            QWidget* body = tab->body();
            if (auto* screen = qobject_cast<ContractsScreen*>(body)) return screen;
            return body ? body->findChild<ContractsScreen*>() : nullptr;
        };
        EXPECT_TRUE(kavlo_test::waitUntil([&] { return shown() != nullptr; }));
        return shown();
    }
    // The contract at `index` of the module's list now, as a row shows it.
    ContractRef refAt(std::size_t index) { return ContractRef::of(std::as_const(tab->state()->contracts())[index]); }
    // The shown row (named `rowName`) that has a label reading `text`.
    static QWidget* rowWith(QWidget* in, const char* rowName, const QString& text) {
        for (QWidget* row : in->findChildren<QWidget*>(QString::fromLatin1(rowName)))
            for (QLabel* l : row->findChildren<QLabel*>())
                if (row->isVisible() && l->text().contains(text)) return row;
        return nullptr;
    }
    static void press(QWidget* row, const char* button) {
        ASSERT_NE(row, nullptr) << button;
        KavloPressable* b = nullptr;
        for (KavloPressable* p : row->findChildren<KavloPressable*>(QString::fromLatin1(button)))
            if (!b || p->isVisible()) b = p;
        ASSERT_NE(b, nullptr) << button;
        b->press();
    }
    static int shown(QWidget* in, const char* name) {
        int count = 0;
        for (QWidget* w : in->findChildren<QWidget*>(QString::fromLatin1(name))) count += w->isVisible() ? 1 : 0;
        return count;
    }
    std::vector<std::string> storedTitles() {
        std::vector<std::string> out;
        for (const Json& c : stored(keys::contracts)) out.push_back(json::text(c, "title").toStdString());
        return out;
    }
    static void type(QWidget* in, const QString& text) {
        auto* bar = visible<RecordSearchBar>(in, "contractsSearch");
        ASSERT_NE(bar, nullptr);
        bar->field()->setText(text);
        QApplication::processEvents();  // rows put in a shown list appear at the next turn
    }
    // The child shown now: a page drawn over stays a child, hidden, until the event loop drops it.
    template <typename T>
    static T* visible(QWidget* in, const char* name) {
        for (T* w : in->findChildren<T*>(QString::fromLatin1(name)))
            if (w->isVisible()) return w;
        return nullptr;
    }
    static QString label(QWidget* in, const char* name) {
        auto* l = visible<QLabel>(in, name);
        return l ? l->text() : QStringLiteral("(none)");
    }

    // Waits for the list's first load and the reload the fixture's own writes ask for, all rows drawn.
    void settled(QWidget* screen, int rows) {
        InstitutionState* state = tab->state();
        ASSERT_TRUE(kavlo_test::waitUntil([&] {
            return !state->loading() && !state->saving() && !state->reloadWaiting() && shown(screen, "contractRow") == rows;
        }));
    }

    kavlo::modules::ModuleServices services;
    RecordingHost modules;
    QWidget host;
    std::unique_ptr<InstitutionScreen> tab;
};

TEST_F(ContractsScreenTest, TheListDetailAndDealScreensShowTheirFiguresToWhomTheyBelong) {
    struct Case {
        const char* role;
        bool dealScreens;
    };
    for (const Case& c : {Case{"owner", true}, Case{"supervisor", false}}) {
        if (QLatin1String(c.role) == QLatin1String("owner")) context.appState->setOwnerSession();
        else context.appState->setSupervisorSession(QStringLiteral("Nadia"), QStringLiteral("s1"), true);
        ContractsScreen* screen = open();
        ASSERT_NE(screen, nullptr) << c.role;
        // The fixture's clock stands at 2024-03-05: the first contract ends within 7 days.
        EXPECT_EQ(label(screen, "contractsTotalValue"), "5800 USD") << c.role;
        EXPECT_EQ(label(screen, "contractsActive"), "1 / 2") << c.role;
        EXPECT_EQ(label(screen, "contractsExpiring"), "1") << c.role;
        EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("contractRow")).size(), 2) << c.role;

        screen->open(ContractsScreen::Page::detail, refAt(0));
        EXPECT_EQ(label(screen, "contractInvoiced"), "3000 USD") << c.role;
        EXPECT_EQ(label(screen, "contractCollected"), "1000 USD") << c.role;
        EXPECT_EQ(label(screen, "contractPending"), "2000 USD") << c.role;
        EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("contractEntryRow")).size(), 2) << c.role;
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("contractDealExpenses")) != nullptr, c.dealScreens) << c.role;
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("contractDealReport")) != nullptr, c.dealScreens) << c.role;

        // The deal report is the owner's: anyone else stays on the detail.
        screen->open(ContractsScreen::Page::dealReport, refAt(0));
        if (!c.dealScreens) {
            EXPECT_EQ(screen->page(), ContractsScreen::Page::detail) << c.role;
            continue;
        }
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return label(screen, "reportExpenses") == "1200 USD"; })) << label(screen, "reportExpenses").toStdString();
        EXPECT_EQ(label(screen, "reportCollected"), "1000 USD");
        EXPECT_EQ(label(screen, "reportRemaining"), "4000 USD");
        EXPECT_EQ(label(screen, "reportNetProfit"), "3800 USD");
    }
}

TEST_F(ContractsScreenTest, AContractWithItsFinanceInArabicAndFrench) {
    const QString shots = qEnvironmentVariable("KAVLO_SCREEN_SHOTS");
    for (const char* lang : {"ar", "fr"}) {
        context.appState->setLanguage(QString::fromLatin1(lang));
        // The root gives the application the language's direction.
        QApplication::setLayoutDirection(QLatin1String(lang) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        ContractsScreen* screen = open();
        ASSERT_NE(screen, nullptr);
        for (const auto page : {ContractsScreen::Page::list, ContractsScreen::Page::detail, ContractsScreen::Page::customerBox,
                                ContractsScreen::Page::dealExpenses, ContractsScreen::Page::dealReport}) {
            if (page == ContractsScreen::Page::list) screen->back();
            else screen->open(page, refAt(0));
            if (page == ContractsScreen::Page::dealExpenses || page == ContractsScreen::Page::dealReport)
                ASSERT_TRUE(kavlo_test::waitUntil([&] { return screen->findChildren<QLabel*>().size() > 8 && label(screen, page == ContractsScreen::Page::dealReport ? "reportNetProfit" : "dealNetProfit") == "3800 USD"; }));
            EXPECT_EQ(screen->page(), page);
            if (page != ContractsScreen::Page::list) {
                // The way back points to where the reading starts.
                auto* back = screen->findChild<KavloIconButton*>(QStringLiteral("contractsBack"));
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(back->iconMirrored(), QLatin1String(lang) == QLatin1String("ar"));
            }
            QApplication::processEvents();
            if (!shots.isEmpty()) {
                QDir().mkpath(shots);
                tab->grab().save(QDir(shots).filePath(QStringLiteral("contracts_%1_%2.png").arg(QLatin1String(lang)).arg(int(page))));
            }
        }
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(ContractsScreenTest, AContractRemovedInAnotherTabIsNotEditedInItsPlace) {
    ContractsScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    screen->open(ContractsScreen::Page::detail, refAt(0));
    InstitutionState* state = tab->state();
    const ContractRef shown = ContractRef::of(state->contracts()[0]);
    // Another tab removes the contract shown here; the list holds the other one at its place.
    ASSERT_TRUE(removeContract(state->contracts(), shown));
    state->refresh();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return screen->page() == ContractsScreen::Page::list; }));
    ContractForm form = contractFormOf(&shown.snapshot, clock.nowLocal());
    form.title = QStringLiteral("Overwritten");
    const auto r = editContract(state->contracts(), shown, form);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ContractError::vanished);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return stored(keys::contracts).size() == 1; }));
    EXPECT_EQ(stored(keys::contracts)[0]["title"], "Audit");
}

// A pull reloads the module's list in place, here the other way round; `tell` redraws the screens
// as the reload does, else the rows drawn before stay (a click that comes before the redraw).
void reorder(InstitutionState& state, bool tell) {
    RecordList& list = state.contracts();
    const Json first = std::as_const(list)[0];
    list.rows.erase(0);
    list.rows.push_back(first);
    if (tell) emit state.changed();
}

TEST_F(ContractsScreenTest, ActionsTakenAfterAPullReorderedTheListLandOnTheContractShown) {
    ContractsScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    InstitutionState* state = tab->state();

    // A page opened from a row follows its contract to its new place.
    press(rowWith(screen, "contractRow", QStringLiteral("Office fit-out")), "contractOpen");
    ASSERT_EQ(screen->page(), ContractsScreen::Page::detail);
    reorder(*state, true);
    EXPECT_EQ(label(screen, "contractsTitle"), "Office fit-out");
    EXPECT_EQ(label(screen, "contractInvoiced"), "3000 USD");
    press(rowWith(screen, "contractEntryRow", QStringLiteral("Second")), "contractEntryFlip");
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return stored(keys::contracts)[1]["invoices"][0]["paid"] == true; }));
    EXPECT_EQ(stored(keys::contracts)[1]["title"], "Office fit-out");
    // The finance pages open on the same contract, not on the row now at its first place.
    press(screen, "contractCustomerBox");
    ASSERT_EQ(screen->page(), ContractsScreen::Page::customerBox);
    EXPECT_EQ(label(screen, "boxDealAmount"), "5000 USD");
    screen->back();
    screen->back();
    ASSERT_EQ(screen->page(), ContractsScreen::Page::list);

    // Rows drawn before the list moved under them: a delete removes the contract its row showed.
    QWidget* audit = rowWith(screen, "contractRow", QStringLiteral("Audit"));
    reorder(*state, false);
    press(audit, "contractDelete");
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return storedTitles() == std::vector<std::string>{"Office fit-out"}; }));

    // A row whose contract changed meanwhile (or went) is refused: nothing is written over it.
    QWidget* fitOut = rowWith(screen, "contractRow", QStringLiteral("Office fit-out"));
    ASSERT_NE(fitOut, nullptr);
    state->contracts().rows[0]["title"] = "Fit-out, second phase";
    press(fitOut, "contractDelete");
    press(fitOut, "contractEdit");
    kavlo_test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(state->contracts().size(), 1u);
    EXPECT_EQ(host.findChild<QWidget*>(QStringLiteral("contractForm")), nullptr);
    EXPECT_NE(rowWith(screen, "contractRow", QStringLiteral("second phase")), nullptr);  // shown as it is now
    state->contracts().rows.erase(0);
    const ContractRef gone = ContractRef::of(Json{{"title", "Office fit-out"}, {"id", "c1"}});
    screen->open(ContractsScreen::Page::detail, gone);
    EXPECT_EQ(screen->page(), ContractsScreen::Page::list);
}

TEST_F(ContractsScreenTest, TheSearchBarsFilterRowsThatActOnTheirOwnContractOrEntry) {
    ContractsScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    auto* bar = visible<RecordSearchBar>(screen, "contractsSearch");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->field()->placeholderText().endsWith(QStringLiteral(" — CTR-000001…"))) << bar->field()->placeholderText().toStdString();

    struct Case {
        const char* query;
        int rows;
        bool hint;
    };
    for (const Case& c : {Case{"audit", 1, false}, Case{"CTR-000001", 1, false}, Case{"atlas trading", 1, false}, Case{"nothing like it", 0, true},
                          Case{"  ", 2, false}}) {
        type(screen, QString::fromUtf8(c.query));
        EXPECT_EQ(shown(screen, "contractRow"), c.rows) << c.query;
        EXPECT_EQ(shown(screen, "contractsSearchEmpty"), c.hint ? 1 : 0) << c.query;
        EXPECT_EQ(shown(screen, "contractsEmpty"), 0) << c.query;
        // The bar is kept while one types (its text and its focus stay).
        EXPECT_EQ(visible<RecordSearchBar>(screen, "contractsSearch"), bar) << c.query;
    }

    // The one row found is the second of the list: its delete removes that one.
    type(screen, QStringLiteral("Audit"));
    press(rowWith(screen, "contractRow", QStringLiteral("Audit")), "contractDelete");
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return storedTitles() == std::vector<std::string>{"Office fit-out"}; }));

    // The customer box: its own search, empty when it opens, over the contract's entries.
    screen->open(ContractsScreen::Page::customerBox, refAt(0));
    ASSERT_NE(visible<RecordSearchBar>(screen, "contractsSearch"), nullptr);
    EXPECT_EQ(visible<RecordSearchBar>(screen, "contractsSearch")->text(), QString());
    type(screen, QStringLiteral("deposit"));
    EXPECT_EQ(shown(screen, "boxEntryRow"), 1);
    press(rowWith(screen, "boxEntryRow", QStringLiteral("Deposit")), "boxEntryDelete");
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return stored(keys::contracts)[0]["invoices"].size() == 1; }));
    EXPECT_EQ(stored(keys::contracts)[0]["invoices"][0]["note"], "Second");
    type(screen, QStringLiteral("deposit"));
    EXPECT_EQ(shown(screen, "boxSearchEmpty"), 1);
    EXPECT_EQ(shown(screen, "boxEmpty"), 0);
    type(screen, QString());
    press(rowWith(screen, "boxEntryRow", QStringLiteral("Second")), "boxEntryDelete");
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return shown(screen, "boxEmpty") == 1; }));
    EXPECT_EQ(visible<RecordSearchBar>(screen, "contractsSearch"), nullptr);

    // Without contracts the list has no search bar.
    screen->back();
    screen->back();
    // The list's search lives as long as the screen.
    ASSERT_NE(visible<RecordSearchBar>(screen, "contractsSearch"), nullptr);
    EXPECT_EQ(visible<RecordSearchBar>(screen, "contractsSearch")->text(), QStringLiteral("Audit"));
    type(screen, QString());
    press(rowWith(screen, "contractRow", QStringLiteral("Office fit-out")), "contractDelete");
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return shown(screen, "contractsEmpty") == 1; }));
    EXPECT_EQ(visible<RecordSearchBar>(screen, "contractsSearch"), nullptr);
}

// Each row shows its status by the seven-day rule on the fixture's clock (2024-03-05 14:07): the word
// on a tint of its colour, and an expired contract's row outlined in red, the others not outlined.
TEST_F(ContractsScreenTest, EachRowShowsItsStatusAndAnExpiredOneIsOutlinedInRed) {
    // The chip's tint and the red outline are the program's style sheet's: the rows carry none of
    // their own.
    const kavlo_test::ProgramLook look;
    struct Case {
        const char* title;
        const char* end;
        const char* status;
        kavlo::Token colour;
    };
    const Case cases[] = {
        {"Ended yesterday", "2024-03-04T00:00:00.000", "Expired", kavlo::Token::danger},
        {"Ends today", "2024-03-05T00:00:00.000", "Expiring soon", kavlo::Token::warning},
        {"Ends in eight days", "2024-03-13T00:00:00.000", "Expiring soon", kavlo::Token::warning},
        {"Ends next month", "2024-04-04T00:00:00.000", "Active", kavlo::Token::success},
        {"Open-ended", "", "Active", kavlo::Token::success},
        {"Day-first end", "31/12/2023", "Active", kavlo::Token::success},
    };
    Json list = Json::array();
    for (const Case& c : cases)
        list.push_back(Json{{"client", "C"}, {"title", c.title}, {"value", 10}, {"startDate", "2024-01-01T00:00:00.000"}, {"endDate", c.end},
                            {"docNo", "CTR-" + std::string(c.title)}});
    put(keys::contracts, list.dump());
    ContractsScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    settled(screen, static_cast<int>(std::size(cases)));
    // How near a colour is to the one expected, channel by channel (the edge is drawn smoothed).
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
    };
    const QColor red = kavlo::color(kavlo::Token::danger);
    for (const Case& c : cases) {
        QWidget* row = rowWith(screen, "contractRow", QString::fromLatin1(c.title));
        ASSERT_NE(row, nullptr) << c.title;
        auto* chip = row->findChild<QLabel*>(QStringLiteral("contractStatus"));
        ASSERT_NE(chip, nullptr) << c.title;
        EXPECT_TRUE(row->styleSheet().isEmpty() && chip->styleSheet().isEmpty()) << c.title;
        EXPECT_EQ(chip->text(), QString::fromLatin1(c.status)) << c.title;
        // The word in the status colour, on a fill that is a tint of it (not the row's own).
        const QImage chipPicture = chip->grab().toImage();
        const QColor fill = chipPicture.pixelColor(chipPicture.width() / 2, 1);
        EXPECT_TRUE(near(chip->palette().color(QPalette::WindowText), kavlo::color(c.colour))) << c.title;
        EXPECT_TRUE(near(fill, kavlo::color(c.colour)) && fill.alpha() > 15 && fill.alpha() < 60) << c.title << " " << fill.name(QColor::HexArgb).toStdString();
        // The row's start edge, half-way down: red where the contract has expired.
        const QImage picture = row->grab().toImage();
        const bool outlined = near(picture.pixelColor(0, picture.height() / 2), red);
        EXPECT_EQ(outlined, c.colour == kavlo::Token::danger) << c.title;
    }
    if (const QString shots = qEnvironmentVariable("KAVLO_SCREEN_SHOTS"); !shots.isEmpty())
        screen->grab().save(QDir(shots).filePath(QStringLiteral("contracts-status-en.png")));
}

// A change heard while the tab is hidden (another tab's save, a pull) is drawn when the tab shows
// again, not for nobody.
TEST_F(ContractsScreenTest, AHiddenListIsDrawnAgainWhenItShows) {
    ContractsScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    settled(screen, 2);
    const QPointer<QWidget> rows = visible<QWidget>(screen, "contractsRows");
    ASSERT_NE(rows, nullptr);
    tab->hide();
    // Another tab removes the second contract and saves the lists.
    ASSERT_TRUE(removeContract(tab->state()->contracts(), refAt(1)));
    tab->state()->refresh();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return storedTitles() == std::vector<std::string>{"Office fit-out"}; }));
    kavlo_test::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(rows.isNull());
    EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("contractsRows")), QList<QWidget*>{rows.data()});
    tab->show();
    // The screen the tab shows now (a reload of the lists after the save may have made it again).
    const auto current = [&]() -> QWidget* {
        QWidget* body = tab->body();
        if (auto* s = qobject_cast<ContractsScreen*>(body)) return s;
        return body ? body->findChild<ContractsScreen*>() : nullptr;
    };
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return current() && shown(current(), "contractRow") == 1; }));
    EXPECT_EQ(rowWith(current(), "contractRow", QStringLiteral("Audit")), nullptr);
}

// `count` contracts "Contract 0"..., numbered already (a save that numbers them would redraw the
// list); the last one alone has a phone, "+222 7777".
std::string manyContracts(int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(Json{{"client", "Client " + std::to_string(i % 30)},
                            {"phone", i == count - 1 ? "+222 7777" : ""},
                            {"title", "Contract " + std::to_string(i)},
                            {"value", 100.0 + i},
                            {"startDate", "2024-01-01T00:00:00.000"},
                            {"endDate", ""},
                            {"invoices", Json::array()},
                            {"id", "m" + std::to_string(i)},
                            {"docNo", QStringLiteral("CTR-%1").arg(i + 1, 6, 10, QLatin1Char('0')).toStdString()}});
    return list.dump();
}

TEST_F(ContractsScreenTest, AThousandContractsShowAScreenfulAtOnceThenAllUnderTheColumnTitles) {
    put(keys::contracts, manyContracts(1000));
    ContractsScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    settled(screen, 1000);
    // A pull's reload draws the list again: a screenful at once, the rest on later turns.
    emit tab->state()->changed();
    const int first = shown(screen, "contractRow");
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 1000);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return shown(screen, "contractRow") == 1000; })) << shown(screen, "contractRow");
    kavlo_test::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(shown(screen, "contractRow"), 1000);  // drawn once each

    // Stored order, every second row shaded, whichever part drew it.
    const QList<QWidget*> rows = visible<QWidget>(screen, "contractsRows")->findChildren<QWidget*>(QStringLiteral("contractRow"));
    ASSERT_EQ(rows.size(), 1000);
    const auto titleOf = [](QWidget* row) {
        QLabel* title = row->findChild<QLabel*>();
        return title ? title->text() : QString();
    };
    for (int i : {0, 1, first, first + 1, 998, 999}) {
        EXPECT_EQ(titleOf(rows[i]), QStringLiteral("Contract %1").arg(i)) << i;
        EXPECT_EQ(rows[i]->autoFillBackground(), i % 2 == 1) << i;
    }

    // The header's titles, the value's end-aligned like the values below it.
    QWidget* header = visible<QWidget>(screen, "contractsHeader");
    ASSERT_NE(header, nullptr);
    QStringList titles;
    for (QLabel* l : header->findChildren<QLabel*>()) titles << l->text();
    EXPECT_EQ(titles, (QStringList{"Contract title", "Client", "Status", "Date", "Contract value"}));
    const QList<QLabel*> headerLabels = header->findChildren<QLabel*>();
    EXPECT_TRUE(headerLabels.last()->alignment() & Qt::AlignTrailing);
    QLabel* value = nullptr;
    for (QLabel* l : rows[0]->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("100 USD")) value = l;
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->mapTo(screen, QPoint(value->width(), 0)).x(),
              headerLabels.last()->mapTo(screen, QPoint(headerLabels.last()->width(), 0)).x());
}

TEST_F(ContractsScreenTest, ASearchFindsTheLastContractAndANewerKeystrokeDropsTheOlderRows) {
    put(keys::contracts, manyContracts(1000));
    ContractsScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    settled(screen, 1000);
    // Every contract found, and before its parts are drawn a narrower search: only its rows stay.
    type(screen, QStringLiteral("contract"));
    EXPECT_LT(shown(screen, "contractRow"), 1000);
    type(screen, QStringLiteral("7777"));
    kavlo_test::processEventsFor(std::chrono::milliseconds(100));
    ASSERT_EQ(shown(screen, "contractRow"), 1);
    QWidget* last = rowWith(screen, "contractRow", QStringLiteral("Contract 999"));
    ASSERT_NE(last, nullptr);

    // Its edit opens on that contract and writes over it, not over the first of the list.
    press(last, "contractEdit");
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return visible<KavloField>(&host, "contractFormTitle") != nullptr; }));
    KavloField* title = visible<KavloField>(&host, "contractFormTitle");
    EXPECT_EQ(title->text(), QStringLiteral("Contract 999"));
    title->setText(QStringLiteral("Contract 999, renewed"));
    visible<KavloButton>(&host, "contractFormSave")->press();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return stored(keys::contracts)[999]["title"] == "Contract 999, renewed"; }));
    EXPECT_EQ(stored(keys::contracts)[0]["title"], "Contract 0");
    EXPECT_EQ(stored(keys::contracts).size(), 1000u);
}

TEST_F(ContractsScreenTest, AnOfficialInvoiceWithoutTheHeaderOffersTheOrganisationProfile) {
    put(keys::orgInfo, R"({"name":"  ","nextSerial":"4"})");
    ContractsScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    struct Case {
        const char* answer;
        QStringList opened;
    };
    for (const Case& c : {Case{"confirmCancel", {}}, Case{"confirmOk", {QStringLiteral("invoice_settings")}}}) {
        modules.opened.clear();
        screen->officialInvoice(instalmentRef(std::as_const(tab->state()->contracts())[0], 0), false);
        KavloModalHost* question = nullptr;
        ASSERT_TRUE(kavlo_test::waitUntil([&] {
            for (KavloModalHost* h : host.findChildren<KavloModalHost*>())
                if (!h->closing() && h->findChild<QWidget*>(QStringLiteral("contractHeaderNeeded"))) question = h;
            return question != nullptr;
        })) << c.answer;
        question->findChild<KavloButton*>(QString::fromLatin1(c.answer))->press();
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return question->closing() || !question->isVisible(); })) << c.answer;
        kavlo_test::processEventsFor(std::chrono::milliseconds(20));
        EXPECT_EQ(modules.opened, c.opened) << c.answer;
        // No serial is given without the header.
        EXPECT_FALSE(std::as_const(tab->state()->contracts())[0]["invoices"][0].contains("serial")) << c.answer;
        EXPECT_EQ(stored(keys::orgInfo)["nextSerial"], "4") << c.answer;
    }
}

}  // namespace
