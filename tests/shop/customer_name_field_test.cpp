// The customer name field: suggestions by name or phone, picking and losing a pick, in Arabic
// (right to left) and French; and whether a typed name still belongs to the picked customer.

#include "payment_controls_fixture.h"
#include "shop/core/customer_names.h"
#include "shop/ui/customer_name_field.h"
#include "ui/kavlo_field.h"
#include "wait.h"

#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace kavlo::shop;
using kavlo_test::rowsOf;

namespace {

// The log of reported picks is the main evidence here: it takes the id of each customer picked,
// and "none" when a pick is lost, in the order the field reports them.
class CustomerNameFieldTest : public payment_test::PaymentControlsTest {
protected:
    // The field gets the address of the customer list, so a test that wants other customers
    // changes the list before calling this. Without a phone argument the field has no phone box to
    // fill.
    std::unique_ptr<CustomerNameField> make(QLineEdit* phone = nullptr) {
        CustomerNameField::Inputs in;
        in.phone = phone;
        in.customers = &customers;
        in.lang = lang;
        in.onSelected = [this](const Json* c) { reported.push_back(c ? QString::fromStdString(c->value("id", "")) : QStringLiteral("none")); };
        auto field = std::make_unique<CustomerNameField>(in, window.get());
        field->show();
        return field;
    }
    // Returns the names as stored, with their outer spaces, which is why the expected lists
    // contain them.
    QStringList names(const CustomerNameField& f) const {
        QStringList out;
        for (const Json* c : f.suggestions()) out << json::text(*c, "name");
        return out;
    }

    // Each row serves a case: outer spaces, the two removed states, a blank name, a phone in
    // Arabic digits, and a customer with neither phone nor balance.
    std::vector<Json> customers = rowsOf(R"([
      {"id":"c1","name":"  Aminata Ba ","phone":"22 45 10 10","balance":1250.4},
      {"id":"c2","name":"Brahim","phone":"36 10 20 30"},
      {"id":"c3","name":"Aminetou","status":"deleted","phone":"1010"},
      {"id":"c4","name":"Aminé","status":"trashed"},
      {"id":"c5","name":"   ","phone":"1010"},
      {"id":"c6","name":"محمد الأمين","phone":"٤٤٥٥"},
      {"id":"c7","name":"Ba Oumar"}])");
    QStringList reported;
};

}  // namespace

TEST_F(CustomerNameFieldTest, SuggestsByNameOrPhoneInBothLanguages) {
    for (const char* language : {"ar", "fr"}) {
        // The language is set before the field is made, because the field takes it at
        // construction.
        useLanguage(QLatin1String(language));
        auto field = make();
        EXPECT_EQ(field->layoutDirection(), QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        // Case and outer spaces of the typed text are ignored, but the phone is matched as
        // written: "45 10" finds "22 45 10 10", while "1010" does not, as the spaces inside the
        // number count.
        const struct {
            const char* typed;
            QStringList expected;
        } cases[] = {
            {"amin", {QStringLiteral("  Aminata Ba ")}},  // deleted, trashed and blank names never
            {"  BA ", {QStringLiteral("  Aminata Ba "), QStringLiteral("Ba Oumar")}},
            {"45 10", {QStringLiteral("  Aminata Ba ")}},
            {"1010", {}},  // only a deleted and a nameless customer have it
            {"20 30", {QStringLiteral("Brahim")}},
            {"٤٤٥", {QStringLiteral("محمد الأمين")}},
            {"الأمين", {QStringLiteral("محمد الأمين")}},
            {"   ", {}},
            {"zz", {}},
        };
        for (const auto& c : cases) {
            field->lineEdit()->clear();
            field->lineEdit()->insert(QString::fromUtf8(c.typed));  // as typed (key events carry ASCII only)
            EXPECT_EQ(names(*field), c.expected) << language << " " << c.typed;
            EXPECT_EQ(field->suggestionList()->isVisible(), !c.expected.isEmpty()) << c.typed;
            EXPECT_EQ(field->suggestionList()->count(), c.expected.size()) << c.typed;
        }
        // Typing alone reports nothing, even when a single customer matches.
        EXPECT_TRUE(reported.isEmpty());
    }
    useLanguage(QStringLiteral("fr"));
    auto field = make();
    // The balance is shown without decimals, so 1250.4 becomes 1250. A customer with neither phone
    // nor balance gets just a zero balance, with no separator before it.
    EXPECT_EQ(field->detailOf(customers[0]), QStringLiteral("22 45 10 10  \u2022  Solde: 1250"));
    EXPECT_EQ(field->detailOf(customers[6]), QStringLiteral("Solde: 0"));
}

TEST_F(CustomerNameFieldTest, TheSuggestionListIsAsTallAsItsRowsInATallColumn) {
    // A dialog's column gives the field more height than it needs (an error line shown above it):
    // the list keeps to its rows instead of growing into an empty box.
    auto field = make();
    field->resize(420, 600);
    kavlo_test::settle();
    QListWidget* list = field->suggestionList();
    for (const auto& [typed, rows] : std::vector<std::pair<const char*, int>>{{"brahim", 1}, {"ba", 2}}) {
        field->lineEdit()->setText(QString::fromUtf8(typed));
        // Resizing to the size it already has would do nothing, so the height goes one pixel up
        // and back to force a new layout with the new rows.
        field->resize(420, 601);
        field->resize(420, 600);
        kavlo_test::settle();
        ASSERT_EQ(list->count(), rows) << typed;
        EXPECT_TRUE(list->isVisible()) << typed;
        // The height must lie between the bare rows and the rows plus the frame on both sides,
        // which leaves no room for an empty strip.
        EXPECT_LE(list->height(), rows * list->sizeHintForRow(0) + 2 * list->frameWidth()) << typed;
        EXPECT_GE(list->height(), rows * list->sizeHintForRow(0)) << typed;
    }
}

TEST_F(CustomerNameFieldTest, OnlyTheFirstEightAreSuggested) {
    customers.clear();
    for (int i = 0; i < 20; ++i) customers.push_back(Json{{"id", "k" + std::to_string(i)}, {"name", "Client " + std::to_string(i)}});
    auto field = make();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("client"));
    ASSERT_EQ(field->suggestions().size(), 8u);
    // Suggestions are pointers to the elements of the customer list, in its order, so the list
    // must not be changed while a field still shows them.
    EXPECT_EQ(field->suggestions().front(), &customers[0]);
    EXPECT_EQ(field->suggestions().back(), &customers[7]);
}

TEST_F(CustomerNameFieldTest, PickingFillsNameAndPhoneAndEditingLosesThePick) {
    useLanguage(QStringLiteral("ar"));
    // Declared before the field that points to it, so it is destroyed after the field.
    QLineEdit phone;
    phone.setText(QStringLiteral("old"));
    auto field = make(&phone);
    QTest::keyClicks(field->lineEdit(), QStringLiteral("amin"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);  // the highlighted first row
    // The stored name has spaces around it; the pick fills in the trimmed one, and the cursor ends
    // after its 10 characters.
    EXPECT_EQ(field->text(), QStringLiteral("Aminata Ba"));
    EXPECT_EQ(field->lineEdit()->cursorPosition(), 10);
    EXPECT_EQ(phone.text(), QStringLiteral("22 45 10 10"));
    EXPECT_EQ(reported, QStringList{QStringLiteral("c1")});
    EXPECT_TRUE(field->suggestions().empty());

    // One more letter makes the text differ from the picked name, and the loss is reported once.
    QTest::keyClick(field->lineEdit(), Qt::Key_S);
    EXPECT_EQ(reported, (QStringList{QStringLiteral("c1"), QStringLiteral("none")}));
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);  // the name again: no pick comes back
    EXPECT_EQ(reported.size(), 2);
    EXPECT_FALSE(field->pickedName().has_value());

    // A second pick while one is held reports none, then the second.
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("b"));
    field->pick(0);
    // The log is emptied while the pick is still held, so the "none" expected below comes from
    // clearing the field, and it appears once although three more keys follow.
    reported.clear();
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("bra"));
    QListWidget* list = field->suggestionList();
    ASSERT_EQ(list->count(), 1);
    // An item view takes mouse input on its viewport, and visualItemRect gives coordinates in that
    // same viewport.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(reported, (QStringList{QStringLiteral("none"), QStringLiteral("c2")}));
    EXPECT_EQ(phone.text(), QStringLiteral("36 10 20 30"));

    // A customer without a phone leaves the phone field as it is.
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("oumar"));
    field->pick(0);
    EXPECT_EQ(phone.text(), QStringLiteral("36 10 20 30"));
    EXPECT_EQ(field->pickedName(), std::optional<QString>(QStringLiteral("Ba Oumar")));
}

TEST(LinkedCustomerIdTest, OnlyAnUneditedPickLinks) {
    const std::vector<Json> customers = rowsOf(R"([{"id":"c1","name":" Aminata Ba "},{"id":"c2","name":"Renamed"}])");
    // The typed name must equal the customer's present name, ignoring case and outer spaces:
    // "Aminata" is only a part, and c2 has been renamed since. Without a picked id nothing links
    // even if the name fits, and c9 is not in the list.
    const struct {
        const char* id;  // "" none
        const char* typed;
        const char* linked;  // "" none
    } cases[] = {
        {"c1", "aminata ba", "c1"}, {"c1", "  AMINATA BA  ", "c1"}, {"c1", "Aminata", ""},
        {"c2", "Brahim", ""},       {"", "Aminata Ba", ""},         {"c9", "Aminata Ba", ""},
    };
    for (const auto& c : cases) {
        const std::optional<QString> id = *c.id ? std::optional<QString>(QLatin1String(c.id)) : std::nullopt;
        const std::optional<QString> got = linkedCustomerId(customers, id, QLatin1String(c.typed));
        EXPECT_EQ(got.value_or(QString()), QLatin1String(c.linked)) << c.id << " " << c.typed;
    }
}
