// The private accounts' screens offscreen: the introduction shown until it is dismissed for good,
// an account made in its sheet (a blank name refused), a deal's figures, log, entries and cancel
// switch, its statement written as a CSV file, and pictures from the records shown only from the
// documents folder. With KAVLO_PRIVATE_SHOTS set, a deal with its log is saved as a picture in
// Arabic and in French, with its statement.

#include "institution/core/inst_private_store.h"
#include "institution/ui/private_accounts_screen.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "storage/local_store.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "wait.h"

#include "../services/store_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;
namespace keys = kavlo::books::keys;

// Each screen lives as a child of one shown host widget and reads stores filled before it is made.
// A test writes rows with put() or dealWithEntries(), opens a screen through shown(), presses
// buttons by object name, then compares the labels on screen with what the store holds.
class PrivateScreensTest : public kavlo_test::StoreTest {
protected:
    // The host is shown before it has a screen, because a child widget becomes visible only when
    // its ancestors are.
    PrivateScreensTest() {
        host.resize(1000, 860);
        host.show();
    }
    // Writes the row text straight into the store its key belongs to, past the screens, so it has
    // to run before the screen that should load it.
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    // A key that was not written reads as an empty text, which is how a test sees that a refusal
    // stored nothing.
    std::string storedText(kavlo::books::StorageKey key) { return context.store.of(key).getString(key.name()).value_or(""); }

    // Built anew for each screen, with raw pointers into the fixture's own services, so a screen
    // must be gone before the fixture is. The default language is the one the expected English
    // texts are written in.
    PrivateScreenInputs inputs(const char* language = "en") {
        PrivateScreenInputs in;
        in.books = context.books.get();
        in.clock = &clock;
        in.language = QString::fromLatin1(language);
        in.currency = QStringLiteral("MRU");
        in.preferences = context.platform.preferences.get();
        in.fileDialogs = context.platform.fileDialogs.get();
        in.folders = context.platform.folders.get();
        in.outlets.share = context.platform.shareSheet.get();
        in.outlets.printer = context.platform.printer.get();
        in.outlets.folders = context.platform.folders.get();
        in.outlets.clock = &clock;
        in.organisation = [] { return StatementOrg{QStringLiteral("Atlas"), QString()}; };
        return in;
    }
    template <typename W>
    W* shown(W* w) {
        // setParent() hides a widget, so show() has to come after it. The host now owns the screen
        // and deletes one that a test leaves behind. It has no layout, hence the size given by
        // hand.
        w->setParent(&host);
        w->resize(host.size());
        w->show();
        return w;
    }
    bool press(const char* name) {
        // The search starts at the host rather than at a screen, so a button in a sheet opened
        // over the screen is found too. When the wait runs out the answer is false, which callers
        // assert.
        auto* button = kavlo_test::waitForShown<KavloPressable>(&host, QString::fromLatin1(name));
        if (!button) return false;
        button->press();
        return true;
    }
    QStringList texts(QWidget* root) {
        QStringList out;
        // Labels hidden inside root are left out. isVisibleTo() asks about visibility relative to
        // root, so a label counts even where it is covered or scrolled out of sight.
        for (QLabel* l : root->findChildren<QLabel*>())
            if (l->isVisibleTo(root) && !l->text().isEmpty()) {
                QString text = l->text();
                // Figures are isolated left to right inside their line (marks a reader does not see).
                text.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{2066}-\\x{2069}]")));
                out << text;
            }
        return out;
    }
    // One account with one deal whose figures can be worked out by hand: 10 sac at 5 make 50 MRU,
    // 4 received leave 6 and a completion of 40%, and 20 paid leave 30 due. Only the first entry
    // has a note, and only the second a payment method.
    void dealWithEntries() {
        put(keys::privateAccounts, R"([{"id":"a1","docNo":"PA-000001","name":"Ali","phone":"","notes":"","photo":"","status":"active"}])");
        put(keys::privateDeals, R"([{"id":"d1","docNo":"PD-000001","accountId":"a1","title":"Ciment","productName":"CPJ 45","unit":"sac",
            "requestedQty":10.0,"unitPrice":5.0,"notes":"","cancelled":false,"createdAt":"2024-03-01T09:00:00.000",
            "entries":[{"id":"e1","type":"receive","date":"2024-03-02T10:00:00.000","qty":4.0,"amount":0.0,"method":"","notes":"lot A","photo":""},
                       {"id":"e2","type":"pay","date":"2024-03-03T10:00:00.000","qty":0.0,"amount":20.0,"method":"Bankily","notes":"","photo":""}],
            "status":"active"}])");
    }

    // As a member of the derived class it is destroyed before the base fixture, so screens still
    // parented to it go while the services they point at exist.
    QWidget host;
};

TEST_F(PrivateScreensTest, TheIntroductionComesBackUntilItIsDismissedForGood) {
    struct Step {
        const char* what;
        bool tick;
        bool shownAfter;  // at the next opening
    };
    // The order matters: the first row must leave the preference unset, so that the second starts
    // from the same state and its tick alone makes the difference.
    const Step steps[] = {{"understood, box not ticked", false, true}, {"understood, box ticked", true, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        auto* screen = shown(new PrivateAccountsScreen(inputs()));
        auto* box = kavlo_test::waitForShown<QCheckBox>(&host, QStringLiteral("privateIntroDontShow"));
        ASSERT_NE(box, nullptr);
        box->setChecked(s.tick);
        ASSERT_TRUE(press("privateIntroOk"));
        // Waits until the introduction has left the widget tree and not just the view, since the
        // next search by the same name under the host could otherwise find the old one.
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return !host.findChild<QWidget*>(QStringLiteral("privateIntro")); }));
        delete screen;
        auto* again = shown(new PrivateAccountsScreen(inputs()));
        // Where no introduction is expected this wait runs its full 800 ms, giving a late one time
        // to appear before its absence is believed.
        EXPECT_EQ(kavlo_test::waitForShown(&host, QStringLiteral("privateIntro"), std::chrono::milliseconds(800)) != nullptr, s.shownAfter);
        if (s.shownAfter) press("privateIntroOk");
        delete again;
    }
    // The info button shows it without the box, and writes nothing.
    preferences().setBool(kPrivateIntroSeen, true);
    auto* screen = shown(new PrivateAccountsScreen(inputs()));
    ASSERT_TRUE(press("privateIntroButton"));
    ASSERT_TRUE(kavlo_test::waitForShown(&host, QStringLiteral("privateIntro")));
    // Asked only after the introduction is shown, because a box not yet built would pass as an
    // absent one.
    EXPECT_FALSE(host.findChild<QCheckBox*>(QStringLiteral("privateIntroDontShow")));
    delete screen;
}

TEST_F(PrivateScreensTest, AnAccountIsMadeInItsSheetAndABlankNameIsRefused) {
    // Marks the introduction as seen, so it does not open over the screen while the account sheet
    // is used.
    preferences().setBool(kPrivateIntroSeen, true);
    auto* screen = shown(new PrivateAccountsScreen(inputs()));
    // The list is empty while it loads as well, so the text for no accounts means something only
    // once loading has ended.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !screen->loading(); }));
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return texts(screen).contains(QStringLiteral("No accounts yet")); }));
    ASSERT_TRUE(press("privateNewAccount"));
    // Saved with the name left untouched. The refusal must keep this sheet open, because the name
    // is typed into the same one afterwards.
    ASSERT_TRUE(press("privateSheetSave"));
    auto* error = kavlo_test::waitForShown<QLabel>(&host, QStringLiteral("privateSheetError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), "Name is required");
    EXPECT_EQ(storedText(keys::privateAccounts), "");

    // The spaces on both sides check the trimming: the stored name has to be "Ali Traders".
    host.findChild<KavloField*>(QStringLiteral("privateAccountName"))->setText(QStringLiteral("  Ali Traders "));
    ASSERT_TRUE(press("privateSheetSave"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return screen->accounts().size() == 1; }));
    EXPECT_EQ(screen->accounts()[0].name, "Ali Traders");
    // The first account of an empty book takes number 1, padded to six digits.
    EXPECT_EQ(screen->accounts()[0].docNo, "PA-000001");
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return texts(screen).contains(QStringLiteral("PA-000001")); }));
    // The search finds it by its number in short form, and a query matching nothing says so.
    screen->setQuery(QStringLiteral("pa1"));
    // "pa1" finds "PA-000001" although case, dash and leading zeros differ. The result is read
    // without a wait, so setQuery() has to filter before it returns.
    EXPECT_EQ(screen->filtered().size(), 1u);
    screen->setQuery(QStringLiteral("zzz"));
    EXPECT_TRUE(screen->filtered().empty());
    // A search without results must not claim that the book has no accounts; one is still stored.
    EXPECT_FALSE(texts(screen).contains(QStringLiteral("No accounts yet")));
}

TEST_F(PrivateScreensTest, ADealShowsItsFiguresAndLogAndTakesEntries) {
    dealWithEntries();
    auto* screen = shown(new PrivateDealScreen(inputs(), QStringLiteral("a1"), QStringLiteral("d1")));
    // deal() is empty until the load has finished, and the later steps read through it.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return screen->deal().has_value(); }));
    kavlo_test::settle();  // the rows laid out are shown at the next turn
    QStringList shownTexts = texts(screen);
    // The expected texts are read as UTF-8 because the payment line holds a middle dot, which is
    // not ASCII.
    for (const char* expected : {"Ciment", "In progress", "4 sac", "6 sac", "50 MRU", "20 MRU", "30 MRU", "Received 4 sac",
                                 "Paid 20 MRU · Bankily", "Deal created", "lot A", "Completion: 40%"})
        EXPECT_TRUE(shownTexts.contains(QString::fromUtf8(expected))) << expected << "\n" << shownTexts.join(" | ").toStdString();

    // A value of 0 is refused in the sheet; 2.5 is kept as typed.
    ASSERT_TRUE(press("privateReceive"));
    auto* value = kavlo_test::waitForShown<KavloField>(&host, QStringLiteral("privateEntryValue"));
    ASSERT_NE(value, nullptr);
    value->setText(QStringLiteral("0"));
    ASSERT_TRUE(press("privateSheetSave"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        // Looked up again at each turn, since the label may not exist before the first refusal.
        // The wording is compared too, so a different error does not end the wait.
        auto* e = host.findChild<QLabel*>(QStringLiteral("privateSheetError"));
        return e && e->isVisible() && e->text() == QLatin1String("Quantity must be greater than zero");
    }));
    // Typed into the field found before the refusal, which works only if the sheet stayed open.
    value->setText(QStringLiteral("2.5"));
    ASSERT_TRUE(press("privateSheetSave"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return screen->deal() && screen->deal()->entries.size() == 3; }));
    // The 4 sac already received and the new 2.5 make 6.5.
    EXPECT_DOUBLE_EQ(screen->deal()->receivedQty(), 6.5);
    // A whole quantity is written bare, as "4 sac" above, while a fraction gets two decimals: 2.5
    // becomes "2.50".
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return texts(screen).contains(QStringLiteral("Received 2.50 sac")); }));

    // Cancelling hides the two buttons, reactivating brings them back.
    ASSERT_TRUE(press("privateDealCancel"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return screen->deal() && screen->deal()->cancelled; }));
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return !host.findChild<QWidget*>(QStringLiteral("privateReceive")); }));
    EXPECT_TRUE(texts(screen).contains(QStringLiteral("Cancelled")));
    // The same button works both ways: pressed on a cancelled deal it makes the deal active again.
    ASSERT_TRUE(press("privateDealCancel"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return screen->deal() && !screen->deal()->cancelled; }));
    EXPECT_TRUE(kavlo_test::waitForShown(&host, QStringLiteral("privateReceive")));
}

// Figures, notes and the deal's number and product start at the reading's start edge whatever script
// they are in (a Latin note or "30 MRU" goes right in Arabic), and the deal's deletes are drawn in
// the danger token.
TEST_F(PrivateScreensTest, FiguresAndNotesStartAtTheReadingsStartEdgeAndDeletesAreRed) {
    dealWithEntries();
    const std::string withNotes = storedText(keys::privateDeals);
    // The unit price is part of the searched text because replace() changes every match, and the
    // second entry holds an empty note as well. With it, only the deal's own note is filled.
    put(keys::privateDeals, QString::fromStdString(withNotes)
                                .replace(QStringLiteral(R"("unitPrice":5.0,"notes":"")"), QStringLiteral(R"("unitPrice":5.0,"notes":"Partial delivery")"))
                                .toStdString());
    struct Case {
        const char* language;
        Qt::LayoutDirection direction;
        Qt::AlignmentFlag start;
    };
    for (const Case& c : {Case{"ar", Qt::RightToLeft, Qt::AlignRight}, Case{"fr", Qt::LeftToRight, Qt::AlignLeft}}) {
        SCOPED_TRACE(c.language);
        // Set on the host before the screen is made, so the screen inherits the direction as it is
        // built and laid out.
        host.setLayoutDirection(c.direction);
        auto* screen = shown(new PrivateDealScreen(inputs(c.language), QStringLiteral("a1"), QStringLiteral("d1")));
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return screen->deal().has_value(); }));
        kavlo_test::settle();
        const QList<QLabel*> figures = screen->findChildren<QLabel*>(QStringLiteral("privateFigure"));
        const QList<QLabel*> notes = screen->findChildren<QLabel*>(QStringLiteral("privateNotes"));
        const QList<QLabel*> head = screen->findChildren<QLabel*>(QStringLiteral("privateDealHead"));
        EXPECT_EQ(figures.size(), 6);
        EXPECT_EQ(head.size(), 2);  // the number and the product
        QStringList noteTexts;
        for (QLabel* n : notes) noteTexts << n->text();
        // The deal's note comes before the entries' notes. The second entry has an empty note and
        // must get no label, or a third text would be listed here.
        EXPECT_EQ(noteTexts, (QStringList{"Partial delivery", "lot A"}));
        for (QLabel* l : figures + notes + head) {
            // Absolute: a plain label would otherwise place the text by the text's own direction.
            const Qt::Alignment side = l->alignment() & Qt::AlignHorizontal_Mask;
            // Qt swaps left and right in a right-to-left widget unless AlignAbsolute is set, so
            // AlignRight alone would draw on the left in Arabic. The horizontal mask keeps that
            // flag, so both bits can be read from side.
            EXPECT_TRUE((side & c.start) && (side & Qt::AlignAbsolute)) << l->text().toStdString() << " aligned " << int(side);
        }
        // Anchored at both ends, so just these two object names match. With two entries that makes
        // 1 + 2 = 3 buttons.
        const QList<KavloIconButton*> deletes = screen->findChildren<KavloIconButton*>(QRegularExpression(QStringLiteral("^private(DealDelete|DeleteEntry)$")));
        EXPECT_EQ(deletes.size(), 3);  // the deal's and each entry's
        for (KavloIconButton* d : deletes) EXPECT_EQ(d->targetLook().icon.rgba(), kavlo::color(kavlo::Token::danger).rgba()) << d->objectName().toStdString();
        delete screen;
    }
}

TEST_F(PrivateScreensTest, TheStatementIsWrittenToTheDocumentsFolderAndShared) {
    dealWithEntries();
    auto* screen = shown(new PrivateDealScreen(inputs("fr"), QStringLiteral("a1"), QStringLiteral("d1")));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return screen->deal().has_value(); }));
    // The action is also the file's extension, so one loop covers both formats and their paths.
    for (const char* action : {"csv", "pdf"}) {
        SCOPED_TRACE(action);
        screen->exportStatement(QString::fromLatin1(action));
        // exportStatement() returns before the file is ready. The wait relies on exporting() being
        // true by then, and allows 20 seconds for the slower format.
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return !screen->exporting(); }, std::chrono::seconds(20)));
        const QString path = QDir(context.books->documentsFolder()).filePath(QStringLiteral("kachf_Ciment.") + QLatin1String(action));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = file.readAll();
        if (QLatin1String(action) == QLatin1String("csv")) {
            // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding of
            // accented and Arabic text.
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
            // The balance due: 10 x 5 - 20 = 30.
            EXPECT_TRUE(QString::fromUtf8(bytes).contains(QStringLiteral("Solde dû,30 MRU")));
        } else {
            EXPECT_TRUE(bytes.startsWith("%PDF"));
        }
        // Checked first because last() must not be called on an empty list.
        ASSERT_FALSE(shareSheet().files.isEmpty());
        EXPECT_EQ(shareSheet().files.last().first, path);
        EXPECT_EQ(shareSheet().files.last().second, QStringLiteral("Relevé de l'affaire — Ciment"));
    }
}

TEST_F(PrivateScreensTest, PicturesAreShownOnlyFromTheDocumentsFolder) {
    const QString documents = context.books->documentsFolder();
    // QImage::save() does not create folders, so the documents folder has to exist first.
    QDir().mkpath(documents);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString inside = QDir(documents).filePath(QStringLiteral("private_acc_img_1.png"));
    const QString outside = QDir(supportDir()).filePath(QStringLiteral("elsewhere.png"));
    ASSERT_TRUE(image.save(inside));
    ASSERT_TRUE(image.save(outside));
    // A picture's extension on plain text, so a check by file name alone would let it through.
    const QString notAnImage = QDir(documents).filePath(QStringLiteral("notes.png"));
    QFile text(notAnImage);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    // Closed so that the bytes are on disk before another reader opens the file.
    text.close();
    // The third path begins with the documents folder's own path but climbs out through "..", so
    // comparing the start of the text would wrongly accept it. The last two cover a file that does
    // not exist and a record without a picture.
    const std::vector<std::pair<QString, bool>> cases{
        {inside, true},
        {outside, false},
        {QDir(documents).filePath(QStringLiteral("../elsewhere.png")), false},
        {QDir(documents).filePath(QStringLiteral("gone.png")), false},
        {QString(), false},
    };
    for (const auto& [path, shownHere] : cases)
        EXPECT_EQ(!shownPrivatePicture(*context.books, path).isEmpty(), shownHere) << path.toStdString();
    // A picked file that is not an image is refused with a message; an image is taken.
    EXPECT_EQ(pictureRefusal(QStringLiteral("en"), notAnImage), "This file is not an image");
    // An empty text means the file is accepted.
    EXPECT_EQ(pictureRefusal(QStringLiteral("en"), inside), "");
}

TEST_F(PrivateScreensTest, PicturesOfADealWithItsLog) {
    const QString folder = qEnvironmentVariable("KAVLO_PRIVATE_SHOTS");
    // Skipped in an ordinary run: it writes files for a person to look at and needs a folder to
    // put them in.
    if (folder.isEmpty()) GTEST_SKIP() << "KAVLO_PRIVATE_SHOTS names no folder";
    dealWithEntries();
    for (const char* language : {"ar", "fr"}) {
        host.setLayoutDirection(QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        auto* screen = shown(new PrivateDealScreen(inputs(language), QStringLiteral("a1"), QStringLiteral("d1")));
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return screen->deal().has_value(); }));
        kavlo_test::settle(8);
        QDir().mkpath(folder);
        EXPECT_TRUE(host.grab().save(QDir(folder).filePath(QStringLiteral("private_deal_%1.png").arg(QLatin1String(language)))));
        // Its statement, for pdftoppm.
        QFile pdf(QDir(folder).filePath(QStringLiteral("private_statement_%1.pdf").arg(QLatin1String(language))));
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        // A copy, so the entries added for the statement do not reach the deal the screen is
        // showing.
        PrivateDeal many = *screen->deal();
        // Repeats the two stored entries in turn, 70 more for 72 in all, to give the statement a
        // long log. The index stays at 0 or 1, so added entries are not themselves copied.
        for (int i = 0; i < 70; ++i) many.entries.push_back(many.entries[i % 2]);
        // The account is dereferenced unchecked, which holds because dealWithEntries() stored
        // "a1". The fixed date keeps the statement the same from one run to the next.
        pdf.write(dealStatementPdf(*privateAccountById({*context.books, clock}, QStringLiteral("a1")), QStringLiteral("MRU"), many,
                                   QString::fromLatin1(language), {QStringLiteral("Atlas"), QString()}, QDate(2024, 3, 5)));
        delete screen;
    }
}

}  // namespace
