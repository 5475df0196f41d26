// The payment method picker (box chips, the bank drop-down and its add entry) and the dialog that
// creates a bank account, in French and in Arabic right to left.

#include "payment_controls_fixture.h"
#include "await.h"
#include "books/storage_keys.h"
#include "shop/ui/payment_method_picker.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QScrollArea>
#include <QLabel>

#include <gtest/gtest.h>

using namespace kavlo::shop;
using namespace kavlo::payments;

namespace {

// Pickers here stand directly in the fixture's window instead of a page, and their two callbacks
// write to the fields below. A test sets nextAdded to decide what the add step gives, acts on the
// picker, lets the event loop turn, then reads changes and addRuns.
class PaymentPickerTest : public payment_test::PaymentControlsTest {
protected:
    // Reported keys are only written down, not fed back, so a picker keeps the selection it was
    // built with until a test calls setState. The window is the Qt parent too, so the returned
    // pointer must go before TearDown destroys the window, or the picker would be deleted twice; a
    // local in the test body does.
    std::unique_ptr<PaymentMethodPicker> make(const QString& selected, std::vector<BankAccount> banks) {
        PaymentMethodPicker::Inputs in;
        in.selected = selected;
        in.banks = std::move(banks);
        in.lang = lang;
        in.onChanged = [this](const QString& key) { changes << key; };
        // Stands in for the bank dialog: an empty nextAdded plays a user who gives up, a filled
        // one a user who saves.
        in.onAddAccount = [this]() -> QCoro::Task<std::optional<BankAccount>> {
            ++addRuns;
            const std::optional<BankAccount> added = nextAdded;  // a copy: co_return may move what it is given
            co_return added;
        };
        auto picker = std::make_unique<PaymentMethodPicker>(in, window.get());
        picker->show();
        return picker;
    }
    // Asks the four chips in a fixed order, so comparing with a one-entry list also proves that
    // the other three are not chosen.
    QStringList chosenChips(const PaymentMethodPicker& p) const {
        QStringList out;
        for (const char* key : {"cash", "bankily", "sedad", "bank"}) {
            if (p.chip(QLatin1String(key))->isChosen()) out << QLatin1String(key);
        }
        return out;
    }
    // Clicks start coroutines, so the event loop gets a turn before their results are checked.
    void settle() { QTest::qWait(1); }

    // Order matters: row 0 of the drop-down is "bank:11", row 1 is "bank:12", and a tap on the
    // bank chip takes the first.
    const std::vector<BankAccount> two{{QStringLiteral("11"), QStringLiteral("BMCI")}, {QStringLiteral("12"), QStringLiteral("BNM")}};
    QStringList changes;
    int addRuns = 0;
    std::optional<BankAccount> nextAdded;
};

// Gives the raw JSON text, so a comparison also covers the order of accounts and keys; an absent
// value reads as an empty string.
std::string stored(LocalDb& db) { return db.getString(QStringLiteral("kavlo_bank_accounts")).value_or(std::string()); }

}  // namespace

TEST_F(PaymentPickerTest, ChipsShowTheChoice) {
    const struct {
        const char* selected;
        QStringList chosen;
        bool dropDown;
        // Compared only when the drop-down is expected to show; in the other rows the -1 is not
        // looked at.
        int dropDownIndex;
    } cases[] = {
        {"cash", {QStringLiteral("cash")}, false, -1},
        {"sedad", {QStringLiteral("sedad")}, false, -1},
        {"bank:12", {QStringLiteral("bank")}, true, 1},
        {"bank:99", {QStringLiteral("bank")}, true, -1},  // a removed account: nothing selected
        {"bank", {}, false, -1},                          // the legacy key selects no chip
    };
    for (const char* language : {"fr", "ar"}) {
        useLanguage(QLatin1String(language));
        for (const auto& c : cases) {
            // The picker takes its language from lang at this point, so useLanguage has to come
            // first. For "bank:12" the expected result is the bank chip, a visible drop-down and
            // row 1, since account 12 is second in the list.
            auto picker = make(QLatin1String(c.selected), two);
            EXPECT_EQ(chosenChips(*picker), c.chosen) << c.selected;
            // isVisibleTo asks about the drop-down's own state within the picker, whatever the
            // state of the window around it.
            EXPECT_EQ(picker->bankDropDown()->isVisibleTo(picker.get()), c.dropDown) << c.selected;
            if (c.dropDown) EXPECT_EQ(picker->bankDropDown()->currentIndex(), c.dropDownIndex) << c.selected;
        }
    }
    // The loop ended on "ar", so this picker is the Arabic one without another useLanguage.
    auto picker = make(QStringLiteral("cash"), two);
    EXPECT_EQ(picker->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(picker->chip(QStringLiteral("cash"))->text(), QString::fromUtf8("نقداً"));
    EXPECT_EQ(picker->chip(QStringLiteral("bank"))->icon(), kavlo::Icon::accountBalance);
    EXPECT_EQ(picker->chip(QStringLiteral("sedad"))->color(), kavlo::color(kavlo::Token::boxSedad));
}

TEST_F(PaymentPickerTest, TappingChips) {
    auto picker = make(QStringLiteral("cash"), two);
    QTest::mouseClick(picker->chip(QStringLiteral("cash")), Qt::LeftButton);  // the chosen chip again
    QTest::mouseClick(picker->chip(QStringLiteral("bankily")), Qt::LeftButton);
    QTest::mouseClick(picker->chip(QStringLiteral("bank")), Qt::LeftButton);  // the first account
    settle();
    // Three taps give three reports: the chip already chosen is reported again, and the bank chip
    // turns into the key of account 11.
    EXPECT_EQ(changes, (QStringList{QStringLiteral("cash"), QStringLiteral("bankily"), QStringLiteral("bank:11")}));
    EXPECT_EQ(addRuns, 0);

    // The first picker is still alive and writes to the same list, so it is emptied before the
    // second one is tapped.
    changes.clear();
    auto none = make(QStringLiteral("sedad"), {});
    QTest::mouseClick(none->chip(QStringLiteral("bank")), Qt::LeftButton);  // no account: the add step, given up
    settle();
    EXPECT_EQ(addRuns, 1);
    EXPECT_TRUE(changes.isEmpty());
    nextAdded = BankAccount{QStringLiteral("77"), QStringLiteral("Chinguitty")};
    QTest::mouseClick(none->chip(QStringLiteral("bank")), Qt::LeftButton);
    settle();
    // The account that the add step gave is reported at once as its key, although this picker's
    // own list is still empty.
    EXPECT_EQ(changes, QStringList{QStringLiteral("bank:77")});
}

TEST_F(PaymentPickerTest, TheDropDownListsAccountsAndTheAddEntry) {
    auto picker = make(QStringLiteral("bank:11"), two);
    QComboBox* box = picker->bankDropDown();
    // Two accounts and the add entry, which comes last, here at row 2.
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), QStringLiteral("BMCI"));
    EXPECT_EQ(box->itemData(1).toString(), QStringLiteral("bank:12"));
    EXPECT_EQ(box->itemText(2), QStringLiteral("+ Nouveau compte bancaire"));
    // The row's data is the key that would be reported; this marker runs the add step instead and
    // does not show up in changes.
    EXPECT_EQ(box->itemData(2).toString(), QStringLiteral("__add__"));
    EXPECT_TRUE(box->itemData(2, Qt::FontRole).value<QFont>().bold());

    picker->chooseEntry(1);
    EXPECT_EQ(changes, QStringList{QStringLiteral("bank:12")});
    changes.clear();
    picker->chooseEntry(2);  // the add step yields nothing: the selection stays
    settle();
    EXPECT_EQ(addRuns, 1);
    EXPECT_TRUE(changes.isEmpty());
    // Row 0 is still "bank:11": "bank:12" was reported above, but no setState answered it, so the
    // picker holds to the key it was given.
    EXPECT_EQ(box->currentIndex(), 0);
    nextAdded = BankAccount{QStringLiteral("13"), QStringLiteral("BCI")};
    picker->chooseEntry(2);
    settle();
    EXPECT_EQ(changes, QStringList{QStringLiteral("bank:13")});
    // The owner's answer to a report: the new key together with a list that holds the new account.
    // BCI takes row 2, where the add entry was, and the add entry moves to row 3, which makes four
    // rows.
    picker->setState(QStringLiteral("bank:13"), {two[0], two[1], *nextAdded});
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_EQ(box->count(), 4);
}

TEST_F(PaymentPickerTest, TheBankDialogStoresATrimmedNameAfterReadingTheListAgain) {
    useLanguage(QStringLiteral("ar"));
    db().setString(QStringLiteral("kavlo_bank_accounts"), R"([{"id":"1","name":"BMCI"}])");
    // The steps are registered before the dialog opens, because the await below does not return
    // until the dialog has closed.
    whenOpen([this](KavloModalHost*) {
        auto* field = openPage<KavloField>("bankNameField");
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->lineEdit()->hasFocus());
        field->lineEdit()->setText(QStringLiteral("   "));
        // Spaces alone count as no name: the message appears and the dialog stays open for the
        // steps that follow.
        QTest::mouseClick(openPage<KavloButton>("bankSave"), Qt::LeftButton);
        EXPECT_EQ(field->errorText(), QString::fromUtf8("اكتب اسم الحساب"));
        field->lineEdit()->setText(QStringLiteral("x"));
        EXPECT_EQ(field->errorText(), QString::fromUtf8("اكتب اسم الحساب"));  // stays until the next save
        // Another screen stores an account meanwhile.
        db().setString(QStringLiteral("kavlo_bank_accounts"), R"([{"id":"1","name":"BMCI"},{"id":"2","name":"BNM"}])");
        field->lineEdit()->setText(QStringLiteral("  Banque Populaire "));
        QTest::mouseClick(openPage<KavloButton>("bankSave"), Qt::LeftButton);
    });
    // Two levels of optional: the outer one says that the await got a result, the inner one is the
    // dialog's answer, empty when cancelled.
    const auto added = kavlo_test::await(showAddBankAccountDialog(window.get(), books, lang, &clock));
    ASSERT_TRUE(added.has_value() && added->has_value());
    const BankAccount account = **added;
    EXPECT_EQ(account.name, QStringLiteral("Banque Populaire"));
    // The id is the clock's time in microseconds; the clock stands still, so it can be worked out
    // again after the save.
    EXPECT_EQ(account.id, QString::number(clock.now().microsSinceEpoch));
    // BNM was written while the dialog was open. Its presence shows that the save appended to a
    // fresh reading and did not write back the list from the opening.
    EXPECT_EQ(stored(db()), R"([{"id":"1","name":"BMCI"},{"id":"2","name":"BNM"},{"id":")" + account.id.toStdString() +
                                R"(","name":"Banque Populaire"}])");

    whenOpen([this](KavloModalHost*) { QTest::mouseClick(openPage<KavloButton>("bankCancel"), Qt::LeftButton); });
    const auto cancelled = kavlo_test::await(showAddBankAccountDialog(window.get(), books, lang, &clock));
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_FALSE(cancelled->has_value());
    // BMCI, BNM and Banque Populaire; cancelling added nothing.
    EXPECT_EQ(PaymentBoxes::loadBanks(books).size(), 3u);
}

// The bank-account dialog over a tab of the desktop's window: the empty name's message grows the
// dialog, so the message lies whole in the body above the buttons, in Arabic and in French, at the
// window sizes a shop meets.
TEST_F(PaymentPickerTest, TheBankDialogsMessageIsNotCutByItsButtons) {
    struct Case {
        const char* language;
        QSize size;
    };
    for (const Case& c : {Case{"ar", {1366, 768}}, Case{"fr", {1024, 700}}}) {
        SCOPED_TRACE(c.language);
        useLanguage(QLatin1String(c.language));
        window->resize(c.size);
        auto* stack = new QWidget(window.get());
        stack->setProperty("kavloNavigator", true);
        // The rest of the window right of x 236 and below y 42: 1130 by 726 in the first case, 788
        // by 658 in the second.
        stack->setGeometry(236, 42, c.size.width() - 236, c.size.height() - 42);
        stack->show();
        QTest::qWait(1);
        whenOpen([&](KavloModalHost* host) {
            auto* dialog = host->findChild<KavloDialog*>();
            ASSERT_NE(dialog, nullptr);
            auto* field = openPage<KavloField>("bankNameField");
            ASSERT_NE(field, nullptr);
            // Taken before the message exists, so that the growth it causes can be waited for.
            const int before = dialog->height();
            QTest::mouseClick(openPage<KavloButton>("bankSave"), Qt::LeftButton);
            ASSERT_FALSE(field->errorText().isEmpty());
            ASSERT_TRUE(kavlo_test::waitUntil([&] { return dialog->height() > before; }));
            QTest::qWait(1);
            QLabel* caption = nullptr;
            // The message's label is found by its text, which is why the error must be set before
            // this search.
            for (QLabel* l : field->findChildren<QLabel*>())
                if (l->text() == field->errorText()) caption = l;
            ASSERT_NE(caption, nullptr);
            QWidget* viewport = dialog->bodyArea()->viewport();
            // The label's rectangle is moved into the viewport's coordinates; lying wholly inside
            // means that no edge is scrolled away or clipped.
            EXPECT_TRUE(viewport->rect().contains(QRect(caption->mapTo(viewport, QPoint(0, 0)), caption->size())));
            // Both edges are measured in the dialog: the bottom of the message may touch the top
            // of the button bar but not pass it.
            EXPECT_LE(caption->mapTo(dialog, QPoint(0, caption->height())).y(), dialog->actionBar()->mapTo(dialog, QPoint(0, 0)).y());
            EXPECT_FALSE(dialog->bodyArea()->verticalScrollBar()->isVisible()) << "the room holds the dialog whole";
            QTest::mouseClick(openPage<KavloButton>("bankCancel"), Qt::LeftButton);
        });
        const auto cancelled = kavlo_test::await(showAddBankAccountDialog(stack, books, lang, &clock));
        ASSERT_TRUE(cancelled.has_value());
        EXPECT_FALSE(cancelled->has_value());
        // Removed once its dialog has closed, so the next case does not find an old stack in the
        // resized window.
        delete stack;
    }
}
