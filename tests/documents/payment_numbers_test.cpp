// The payment numbers: the record as read and as the editor writes it, through the books, and the
// editor page itself (switches, filter, rows, the missing-number message, a failed write).

#include "documents/core/payment_numbers.h"
#include "documents/ui/payment_numbers_editor.h"

#include "../services/store_fixture.h"
#include "await.h"
#include "kit_window.h"
#include "wait.h"
#include "books/storage_keys.h"
#include "l10n/kavlo_localizations.h"
#include "storage/local_store.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace kavlo::documents;

// Keys are read as Latin-1 and values as UTF-8, so a value may hold Arabic text while the keys
// stay plain ASCII.
TextMap record(std::initializer_list<std::pair<const char*, const char*>> entries) {
    TextMap m;
    for (const auto& [k, v] : entries) m.set(QString::fromLatin1(k), QString::fromUtf8(v));
    return m;
}

// Each expected entry is a label, the trimmed number and the wallet's key. An account from
// "_extra" has no wallet key, so its third field is empty.
TEST(PaymentNumbersRecord, EntriesWalletsFirstThenCompleteAccounts) {
    struct Case {
        const char* name;
        TextMap record;
        std::vector<PaymentNumberEntry> entries;
    };
    // In the third case the record lists "_extra", then "amanty", then "bankily", yet Bankily,
    // Amanty and BMCI are expected: the order is fixed by the code, not by the record. From
    // "_extra" only BMCI survives, since the second item has no name, the third has a blank number
    // and the bare 7 is not an object. Text that does not parse, or parses to something other than
    // a list, adds no accounts and leaves the wallets alone.
    const Case cases[] = {
        {"only sedad", record({{"sedad", " 4455 "}}), {{QStringLiteral("Sedad"), QStringLiteral("4455"), QStringLiteral("sedad")}}},
        {"blank bankily", record({{"bankily", "   "}}), {}},
        {"wallets before accounts whatever the order",
         record({{"_extra", R"([{"name":"BMCI","number":"001"},{"name":"","number":"9"},{"name":"X","number":" "},7])"},
                 {"amanty", "3"},
                 {"bankily", "1"}}),
         {{QStringLiteral("Bankily"), QStringLiteral("1"), QStringLiteral("bankily")},
          {QStringLiteral("Amanty"), QStringLiteral("3"), QStringLiteral("amanty")},
          {QStringLiteral("BMCI"), QStringLiteral("001"), QString()}}},
        {"extra not JSON", record({{"masrvi", "5"}, {"_extra", "[{"}}), {{QStringLiteral("Masrvi"), QStringLiteral("5"), QStringLiteral("masrvi")}}},
        {"extra not a list", record({{"_extra", R"({"name":"A","number":"1"})"}}), {}},
        {"number stored as a number", record({{"_extra", R"([{"name":"CCP","number":1234}])"}}),
         {{QStringLiteral("CCP"), QStringLiteral("1234"), QString()}}},
    };
    for (const Case& c : cases) EXPECT_EQ(PaymentNumbers::entriesOf(c.record), c.entries) << c.name;
    // The result is null for empty input, so a caller has to test it before use.
    EXPECT_EQ(PaymentNumbers::bar({}), nullptr);
}

TEST(PaymentNumbersRecord, TheFormWritesExactlyTheFiveKeys) {
    // A wallet starts switched on only if its number has something left after trimming: " 22 "
    // turns index 0 on, while two spaces leave index 1 off. The key "other" is not one of the five
    // and is gone from the output below.
    PaymentNumbersForm form = PaymentNumbersForm::of(record({{"bankily", " 22 "}, {"sedad", "  "}, {"other", "kept?"}}));
    EXPECT_TRUE(form.on[0]);
    EXPECT_FALSE(form.on[1]);
    form.on[0] = false;  // switched off: its text stays in the form but is not written
    form.on[2] = true;
    form.numbers[2] = QStringLiteral(" +222 1-2 ");
    // Only the first pair is complete, so it alone is written, with both sides trimmed. A pair
    // lacking its number or its name is left out silently.
    form.others = {{QStringLiteral(" BMCI "), QStringLiteral(" 0001 ")}, {QStringLiteral("No number"), QString()}, {QString(), QStringLiteral("7")}};
    // -1 means that no switched-on wallet lacks a number. Only index 2 is on here, and it has one;
    // the incomplete pairs in others do not count.
    EXPECT_EQ(form.missingNumber(), -1);
    const TextMap out = form.record();
    // Comparing the printed text pins the key order too. A wallet that is off is written as an
    // empty string rather than omitted, and "_extra" is a JSON list held as text inside a string,
    // hence the escaped quotes. Trimming takes the outer spaces only, so "+222 1-2" keeps its
    // inner one.
    EXPECT_EQ(out.entries.dump(),
              R"({"bankily":"","sedad":"","masrvi":"+222 1-2","amanty":"","_extra":"[{\"name\":\"BMCI\",\"number\":\"0001\"}]"})");
    // With no other accounts the value is still a valid empty list, not an empty string.
    EXPECT_EQ(PaymentNumbersForm().record().valueOr(QStringLiteral("_extra")), QStringLiteral("[]"));
    // Index 1 was read as blank and index 3 was never given a number, so both are now missing,
    // while index 2 is still filled.
    form.on[1] = true;
    form.on[3] = true;
    EXPECT_EQ(form.missingNumber(), 1);  // the first in the fixed order
}

// Plus signs, spaces, hyphens, ASCII digits and letters pass through the filter.
TEST(PaymentNumbersRecord, TheNumberFilter) {
    EXPECT_EQ(PaymentNumbers::filterNumber(QStringLiteral("+222 36-12 ab")), QStringLiteral("+222 36-12 ab"));
    EXPECT_EQ(PaymentNumbers::filterNumber(QStringLiteral("1,2.3/4٥")), QStringLiteral("1234"));
    // One character over the limit is cut off; the text is not refused as a whole.
    EXPECT_EQ(PaymentNumbers::filterNumber(QString(41, u'9')).size(), 40);
}

class PaymentNumbersStoreTest : public kavlo_test::StoreTest {};

// The last argument of save picks the institution's record when true and the shop's when false;
// load reads the shop's when it is left out.
TEST_F(PaymentNumbersStoreTest, ShopAndInstitutionAreIndependent) {
    PaymentNumbers::save(*context.books, record({{"bankily", "1"}}), false);
    PaymentNumbers::save(*context.books, record({{"sedad", "2"}}), true);
    EXPECT_EQ(PaymentNumbers::load(*context.books).valueOr(QStringLiteral("bankily")), QStringLiteral("1"));
    EXPECT_FALSE(PaymentNumbers::load(*context.books).contains(QStringLiteral("sedad")));
    EXPECT_EQ(PaymentNumbers::load(*context.books, true).valueOr(QStringLiteral("sedad")), QStringLiteral("2"));
    // Reading the raw text shows that the shop's key was not touched by the institution's save,
    // and that save does not fill in the missing keys: those come from the form's record().
    EXPECT_EQ(context.store.mainDb().getString(kavlo::books::keys::paymentNumbers.name()).value_or(std::string()),
              R"({"bankily":"1"})");
}

class PaymentNumbersEditorTest : public kavlo_test::StoreTest {
protected:
    // The language matters: the messages expected below are looked up in French.
    void SetUp() override { window = kavlo_test::shownKitWindow(QStringLiteral("fr"), {1000, 800}); }
    // The window goes first, so no widget of it is still alive when the kit's settings are put
    // back.
    void TearDown() override {
        window.reset();
        kavlo_test::resetKitSettings();
    }
    // With no message showing this gives an empty string, so a comparison fails cleanly instead of
    // reading through a null pointer.
    QString snackText() const {
        KavloSnackBar* bar = currentAppSnack(window.get());
        return bar ? bar->snack().text : QString();
    }
    std::unique_ptr<QWidget> window;
};

TEST_F(PaymentNumbersEditorTest, OpensFromTheStoredRecordAndSavesTheFiveKeys) {
    PaymentNumbers::save(*context.books, record({{"sedad", "4455"}, {"bankily", "  "}, {"_extra", R"([{"name":"BMCI","number":"01"}])"}}));
    // Left empty until the page answers, which tells "never returned" apart from "returned false".
    std::optional<bool> result;
    // Registered before the page is opened, because the await further down ends only once the page
    // has closed. An ASSERT in here leaves the lambda, not the test.
    kavlo_test::whenPageEntered(window.get(), [&](KavloModalHost* host) {
        auto* editor = host->findChild<PaymentNumbersEditor*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_FALSE(editor->walletSwitch(0)->isChecked());
        // isVisibleTo asks whether the field itself is hidden within the editor, whatever the
        // state of the widgets above it.
        EXPECT_FALSE(editor->walletNumber(0)->isVisibleTo(editor));
        EXPECT_TRUE(editor->walletSwitch(1)->isChecked());
        EXPECT_EQ(editor->walletNumber(1)->text(), QStringLiteral("4455"));
        ASSERT_EQ(editor->otherCount(), 1);
        // The page as a person sees it, kept to be looked at when asked for.
        if (const QString keep = qEnvironmentVariable("KAVLO_DOCUMENT_SHOTS"); !keep.isEmpty())
            window->grab().save(keep + QStringLiteral("/payment_numbers_editor_fr.png"));
        // Typing through the filter: a comma, a dot, a slash and an Arabic-Indic digit are dropped.
        editor->walletNumber(1)->lineEdit()->clear();
        QTest::keyClicks(editor->walletNumber(1)->lineEdit(), QStringLiteral("+222 1,2.3/4"));
        // Inserted directly because keyClicks handles Latin-1 characters only.
        editor->walletNumber(1)->lineEdit()->insert(QStringLiteral("٥"));
        QTest::keyClicks(editor->walletNumber(1)->lineEdit(), QStringLiteral("-5"));
        // The first keys leave "+222 1234", the inserted digit adds nothing, and "-5" completes
        // the text.
        EXPECT_EQ(editor->walletNumber(1)->text(), QStringLiteral("+222 1234-5"));
        // A wallet switched on without a number stops the save with its name.
        editor->walletSwitch(2)->click();
        editor->save();
        EXPECT_EQ(snackText(), QStringLiteral("Masrvi: ") + KavloLocalizations::t(QStringLiteral("fr"), "pay_number_missing"));
        // Switching the wallet off again removes the obstacle, so the next save can go through.
        editor->walletSwitch(2)->click();
        editor->addOther();
        // Index 1 is the row just added, after the stored BMCI. Once row 0 is removed, only a name
        // without a number remains, which is why "_extra" is expected to be "[]".
        editor->otherName(1)->setText(QStringLiteral("Name only"));
        editor->removeOther(0);
        editor->save();
    });
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // named local that outlives the wait.
    const auto task = [&]() -> QCoro::Task<> {
        result = co_await showPaymentNumbersEditor(window.get(), *context.books, QStringLiteral("fr"));
    };
    EXPECT_TRUE(kavlo_test::awaitDone(task()));
    EXPECT_EQ(result, std::optional<bool>(true));
    // Exactly the five keys (the stored map's order is kept by the merging save).
    EXPECT_EQ(nlohmann::json::parse(PaymentNumbers::load(*context.books).encode()),
              nlohmann::json::parse(R"({"bankily":"","sedad":"+222 1234-5","masrvi":"","amanty":"","_extra":"[]"})"));
}

// A store that cannot be written (never set up here): the failure is shown, the page stays and can save again.
class PaymentNumbersFailingStoreTest : public kavlo_test::KavloTest {
protected:
    void SetUp() override { window = kavlo_test::shownKitWindow(QStringLiteral("fr"), {1000, 800}); }
    void TearDown() override {
        window.reset();
        kavlo_test::resetKitSettings();
    }
    std::unique_ptr<QWidget> window;
};

TEST_F(PaymentNumbersFailingStoreTest, AFailedWriteIsShown) {
    // The editor is a local with the window as parent. It is destroyed at the end of the test,
    // before TearDown drops the window, so the parent does not delete it a second time.
    PaymentNumbersEditor editor({QStringLiteral("fr"), record({{"sedad", "4455"}}), true}, *context.books, window.get());
    editor.show();
    // Nothing is awaited here, so the failure has to be on screen by the time save returns.
    editor.save();
    KavloSnackBar* bar = currentAppSnack(window.get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->snack().text, KavloLocalizations::t(QStringLiteral("fr"), "pay_numbers_save_failed"));
    EXPECT_FALSE(editor.saveButton()->loading());
    EXPECT_TRUE(editor.isVisible());
}

}  // namespace
