// The account-type choice and the institution-type question: what is preselected, what is stored
// and in which order, and where the flow goes.

#include "await.h"
#include "ui/kavlo_tokens.h"
#include "onboarding_fixture.h"
#include "screens/kavlo_app.h"
#include "screens/onboarding/select_account_type_screen.h"
#include "screens/onboarding/select_institution_type_screen.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace onboarding_test;

// The tests drive the two questions as a signed-in user would, by clicking cards and buttons, and
// then check three things: the state, the stored preferences and the navigator's stack. open()
// puts the account-type choice at the bottom of the stack. Continuing either leads straight to the
// home or first pushes the institution question, whose answer comes back to the waiting flow.
// Because that flow is asynchronous, a test must wait for it or call settle() before it reads the
// outcome.
class AccountTypeTest : public OnboardingTest {
protected:
    AccountTypeTest() { state.setLoggedIn(true); }

    // The account-type choice at the bottom of a stack; the owner-home route gives a marked label.
    SelectAccountTypeScreen* open() {
        OnboardingRoutes routes;
        // A new label is made on each call, because the navigator takes over the widget. The
        // counter shows whether the route was used and how often.
        routes.ownerHome = [this] {
            ++homesMade;
            auto* l = new QLabel(QStringLiteral("home"));
            l->setObjectName(QStringLiteral("homeStandIn"));
            return l;
        };
        auto* screen = new SelectAccountTypeScreen(state, routes);
        host(screen);
        return screen;
    }

    SelectInstitutionTypeScreen* institutionScreen() const {
        // The cast gives null when another screen is on top, so the tests assert on the result
        // before using it.
        return qobject_cast<SelectInstitutionTypeScreen*>(nav->top());
    }

    int homesMade = 0;
};

TEST_F(AccountTypeTest, PreselectionFollowsTheLastAccountType) {
    struct Case {
        const char* last;  // nullptr: unset
        const char* expected;
    };
    // Only "institution" preselects the institution card. An unset value and the other values
    // tried, "personal" and "shop", end at "merchant".
    const Case cases[] = {
        {"institution", "institution"},
        {"merchant", "merchant"},
        {nullptr, "merchant"},
        {"personal", "merchant"},
        {"shop", "merchant"},
    };
    for (const Case& c : cases) {
        if (c.last) {
            preferences().setString(QStringLiteral("lastAccountType"), QString::fromLatin1(c.last));
        } else {
            preferences().remove(QStringLiteral("lastAccountType"));
        }
        // The preference was written behind the state's back, so the state must be loaded again
        // before the screen is built from it.
        reload();
        SelectAccountTypeScreen screen(state);
        const QString expected = QString::fromLatin1(c.expected);
        EXPECT_EQ(screen.selected(), expected) << (c.last ? c.last : "unset");
        EXPECT_TRUE(screen.card(expected)->isSelected());
        EXPECT_TRUE(screen.continueButton()->isActive());  // enabled from the first frame
    }
}

TEST_F(AccountTypeTest, CardContentTakesTheColoursOfItsLook) {
    auto* screen = open();
    // Finds the label by its displayed text, since a card may hold several. If none matches, the
    // colour returned is invalid and equals none of the expected ones.
    auto labelColour = [&](const QString& id) {
        const auto labels = screen->card(id)->findChildren<QLabel*>();
        for (QLabel* l : labels) {
            if (l->text() == screen->cardLabel(id)) return l->palette().color(QPalette::WindowText);
        }
        return QColor();
    };
    // Merchant is preselected, so it starts in the chosen look with accent-coloured text, while
    // the other card starts with white text.
    EXPECT_EQ(labelColour(QStringLiteral("merchant")), kavlo::color(kavlo::Token::accent));
    EXPECT_EQ(labelColour(QStringLiteral("institution")), QColor(Qt::white));
    click(screen->card(QStringLiteral("institution")));
    // While the card that lost the choice is still white, its text is not white yet.
    EXPECT_NE(labelColour(QStringLiteral("merchant")), QColor(Qt::white));
    // Until the 180 ms ease has ended (a loaded machine may take longer than its length).
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return labelColour(QStringLiteral("institution")) == kavlo::color(kavlo::Token::accent); }, 5000));
    // This has no wait of its own: it relies on both cards easing from the same click.
    EXPECT_EQ(labelColour(QStringLiteral("merchant")), QColor(Qt::white));
    EXPECT_EQ(screen->card(QStringLiteral("institution"))->targetLook().fill, QColor(Qt::white));
}

TEST_F(AccountTypeTest, TextsComeFromTheTable) {
    struct Case {
        const char* lang;
        const char* merchant;
        const char* institutionDesc;
        const char* button;
        const char* subtitle;
    };
    const Case cases[] = {
        {"ar", "تاجر", "موظفون، عقود، بنوك", "متابعة", "اختر نوعاً واحداً يناسب نشاطك"},
        {"en", "Merchant", "Employees, contracts & banks", "Continue", "Choose the one type that fits your activity"},
        {"fr", "Commerçant", "Employés, contrats et banques", "Continuer", "Choisissez le type qui correspond à votre activité"},
    };
    for (const Case& c : cases) {
        // The language is set before the screen is built, and a new screen is made for each case,
        // so no text is carried over.
        state.setLanguage(QString::fromUtf8(c.lang));
        SelectAccountTypeScreen screen(state);
        EXPECT_EQ(screen.cardLabel(QStringLiteral("merchant")), QString::fromUtf8(c.merchant)) << c.lang;
        EXPECT_EQ(screen.cardDescription(QStringLiteral("institution")), QString::fromUtf8(c.institutionDesc)) << c.lang;
        EXPECT_EQ(screen.continueButton()->label(), QString::fromUtf8(c.button)) << c.lang;
        EXPECT_EQ(screen.subtitle(), QString::fromUtf8(c.subtitle)) << c.lang;
    }
}

TEST_F(AccountTypeTest, MerchantStoresTheSectionAndOpensTheHome) {
    // Stored beforehand so that the check below can tell "left alone" from "never set".
    state.setInstitutionType(QStringLiteral("both"));
    auto* screen = open();
    click(screen->card(QStringLiteral("merchant")));
    click(screen->continueButton());
    // The click only starts the flow; storing the section and replacing the screen are finished
    // here.
    settle();
    EXPECT_EQ(state.activeSection(), QStringLiteral("merchant"));
    EXPECT_EQ(state.accountTypes(), QStringList{QStringLiteral("merchant")});
    EXPECT_EQ(state.lastAccountType(), QStringLiteral("merchant"));
    EXPECT_EQ(preferences().getString(QStringLiteral("activeSection")), QStringLiteral("merchant"));
    EXPECT_EQ(state.institutionType(), QStringLiteral("both"));  // untouched
    EXPECT_EQ(nav->top()->objectName(), QStringLiteral("homeStandIn"));
    // A depth of 1 means the home replaced the choice and was not pushed on top of it.
    EXPECT_EQ(nav->depth(), 1);  // Back cannot return to the choice
    EXPECT_EQ(homesMade, 1);
}

TEST_F(AccountTypeTest, InstitutionThenBackStoresNothing) {
    auto* screen = open();
    click(screen->card(QStringLiteral("institution")));
    // Called directly instead of through the button, so that the test holds the flow and can wait
    // for its end. The question is already on top when the call returns.
    auto flow = screen->proceed();
    auto* question = institutionScreen();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(nav->depth(), 2);
    click(question->backButton());
    // Going back without an answer must still end the flow; otherwise this wait would fail.
    EXPECT_TRUE(kavlo_test::awaitDone(std::move(flow)));
    settle();
    EXPECT_FALSE(state.activeSection());
    EXPECT_FALSE(state.institutionType());
    EXPECT_FALSE(preferences().contains(QStringLiteral("institutionType")));
    // The same screen object is on top again, which is why its selection is still "institution"
    // although nothing was stored.
    EXPECT_EQ(nav->top(), screen);
    EXPECT_EQ(screen->selected(), QStringLiteral("institution"));
    EXPECT_TRUE(screen->card(QStringLiteral("institution"))->isSelected());
    EXPECT_EQ(homesMade, 0);
}

TEST_F(AccountTypeTest, InstitutionTypeIsStoredBeforeTheSection) {
    QStringList order;
    // Each change notes both values as "type/section", with "-" for one that is unset, so the list
    // shows what a listener would see at every step.
    QObject::connect(&state, &AppState::changed, [&] {
        order << QStringLiteral("%1/%2").arg(state.institutionType().value_or(QStringLiteral("-")),
                                             state.activeSection().value_or(QStringLiteral("-")));
    });
    auto* screen = open();
    click(screen->card(QStringLiteral("institution")));
    auto flow = screen->proceed();
    auto* question = institutionScreen();
    ASSERT_NE(question, nullptr);
    click(question->card(QStringLiteral("services")));
    click(question->continueButton());
    EXPECT_TRUE(kavlo_test::awaitDone(std::move(flow)));
    settle();
    // Storing the section first would give "-/institution" as the first entry, and a listener
    // would see an institution without its type. The exact list also fixes the number of changes
    // at two.
    EXPECT_EQ(order, (QStringList{QStringLiteral("services/-"), QStringLiteral("services/institution")}));
    EXPECT_EQ(preferences().getString(QStringLiteral("institutionType")), QStringLiteral("services"));
    EXPECT_EQ(preferences().getString(QStringLiteral("activeSection")), QStringLiteral("institution"));
    EXPECT_EQ(nav->top()->objectName(), QStringLiteral("homeStandIn"));
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(AccountTypeTest, StoredInstitutionTypeIsOfferedAndCanBeChanged) {
    state.setInstitutionType(QStringLiteral("commercial"));
    auto* screen = open();
    click(screen->card(QStringLiteral("institution")));
    auto flow = screen->proceed();
    auto* question = institutionScreen();
    ASSERT_NE(question, nullptr);
    // The stored type is handed to the question as its starting choice, so its button is active
    // without a click on a card.
    EXPECT_EQ(question->selected(), QStringLiteral("commercial"));
    EXPECT_TRUE(question->card(QStringLiteral("commercial"))->isSelected());
    EXPECT_TRUE(question->continueButton()->isActive());
    // A different card is chosen on purpose: the answer must overwrite the stored "commercial" and
    // not merely confirm it.
    click(question->card(QStringLiteral("both")));
    click(question->continueButton());
    EXPECT_TRUE(kavlo_test::awaitDone(std::move(flow)));
    EXPECT_EQ(state.institutionType(), QStringLiteral("both"));
    EXPECT_EQ(state.activeSection(), QStringLiteral("institution"));
}

TEST_F(AccountTypeTest, SelectionSurvivesARedraw) {
    auto* screen = open();
    click(screen->card(QStringLiteral("institution")));
    // The change of language renews the texts of the living screen. The choice made by the click
    // must outlast that and not return to the preselected merchant.
    state.setLanguage(QStringLiteral("fr"));
    EXPECT_EQ(screen->selected(), QStringLiteral("institution"));
    EXPECT_TRUE(screen->card(QStringLiteral("institution"))->isSelected());
    EXPECT_FALSE(screen->card(QStringLiteral("merchant"))->isSelected());
    EXPECT_EQ(screen->title(), QStringLiteral("Choisir le type de compte"));
}

TEST_F(AccountTypeTest, UnderTheRootViewTheHomeComesFromTheRoot) {
    // Signed in without a section: the root shows the choice; once the section is stored the root
    // itself moves on to the owner's home, and the choice does not push a second one.
    QList<FirstScreen> made;
    OnboardingRoutes routes;
    routes.ownerHome = [this] {
        ++homesMade;
        return new QLabel(QStringLiteral("pushed home"));
    };
    // The root asks this factory for a screen whenever its first screen changes, and the list
    // records the order. Its label and the route's label differ, so the two ways to a home can be
    // told apart.
    KavloApp root(state, [&](FirstScreen s) -> QWidget* {
        made << s;
        if (s == FirstScreen::selectAccountType) return new SelectAccountTypeScreen(state, routes);
        return new QLabel(QStringLiteral("root home"));
    });
    root.resize(1280, 800);
    root.show();
    // The root has a navigator of its own, so the screen is looked up there and not in the
    // fixture's.
    auto* screen = qobject_cast<SelectAccountTypeScreen*>(root.navigator()->top());
    ASSERT_NE(screen, nullptr);
    // No card has to be clicked first, because merchant is already preselected.
    click(screen->continueButton());
    settle();
    EXPECT_EQ(state.activeSection(), QStringLiteral("merchant"));
    EXPECT_EQ(root.current(), FirstScreen::ownerHome);
    EXPECT_EQ(made, (QList<FirstScreen>{FirstScreen::selectAccountType, FirstScreen::ownerHome}));
    // The route would have raised this counter, so 0 shows that the choice left the move to the
    // root.
    EXPECT_EQ(homesMade, 0);
    EXPECT_EQ(root.navigator()->depth(), 1);
}

TEST_F(AccountTypeTest, InstitutionQuestionWithoutStoredType) {
    state.setLanguage(QStringLiteral("en"));
    auto* below = new QLabel(QStringLiteral("caller"));
    host(below);
    // The question is pushed onto the label directly, without the account-type screen, so its own
    // behaviour is tested alone. It is given no type and so has nothing to preselect.
    auto asked = nav->pushForResult<QString>(new SelectInstitutionTypeScreen(state, std::nullopt));
    auto* question = institutionScreen();
    ASSERT_NE(question, nullptr);
    // selected() is an optional: empty until a card is chosen, and the button stays inactive for
    // as long.
    EXPECT_FALSE(question->selected());
    EXPECT_FALSE(question->continueButton()->isActive());
    for (const QString& id : question->cardIds()) EXPECT_FALSE(question->card(id)->isSelected()) << id.toStdString();
    click(question->continueButton());  // disabled: nothing happens
    EXPECT_EQ(nav->top(), question);
    click(question->card(QStringLiteral("services")));
    EXPECT_TRUE(question->continueButton()->isActive());
    click(question->continueButton());
    // Continuing takes the question off the stack and delivers the chosen id to whoever pushed it;
    // the caller's label is on top again afterwards.
    const auto answer = kavlo_test::await(std::move(asked));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, QStringLiteral("services"));
    EXPECT_EQ(nav->top(), below);
    EXPECT_FALSE(state.institutionType());  // the question itself stores nothing
}

TEST_F(AccountTypeTest, InstitutionQuestionTexts) {
    struct Case {
        const char* lang;
        const char* title;
        const char* services;
        const char* bothDescription;
        const char* button;
    };
    // The last case uses a language without texts of its own, "es", and expects the Arabic ones.
    const Case cases[] = {
        {"ar", "حدّد نوع مؤسستك", "مقاولات وخدمات عامة", "كل ميزات النوعين مجتمعة (مخزون + مشاريع وعروض أسعار).", "متابعة"},
        {"en", "Choose your institution type", "Contracting & services",
         "All features combined (inventory + projects & quotes).", "Continue"},
        {"fr", "Type d'institution", "BTP & services", "Toutes les fonctionnalités (inventaire + projets & devis).",
         "Continuer"},
        {"es", "حدّد نوع مؤسستك", "مقاولات وخدمات عامة", "كل ميزات النوعين مجتمعة (مخزون + مشاريع وعروض أسعار).", "متابعة"},
    };
    for (const Case& c : cases) {
        state.setLanguage(QString::fromUtf8(c.lang));
        SelectInstitutionTypeScreen screen(state, std::nullopt);
        // The ids and their order are the same in every language; only the texts vary.
        EXPECT_EQ(screen.cardIds(), (QStringList{"commercial", "services", "both"})) << c.lang;
        EXPECT_EQ(screen.title(), QString::fromUtf8(c.title)) << c.lang;
        EXPECT_EQ(screen.cardLabel(QStringLiteral("services")), QString::fromUtf8(c.services)) << c.lang;
        EXPECT_EQ(screen.cardDescription(QStringLiteral("both")), QString::fromUtf8(c.bothDescription)) << c.lang;
        EXPECT_EQ(screen.continueButton()->label(), QString::fromUtf8(c.button)) << c.lang;
    }
    state.setLanguage(QStringLiteral("fr"));
    SelectInstitutionTypeScreen screen(state, QStringLiteral("both"));
    EXPECT_EQ(screen.subtitle(), QStringLiteral("Fixe après création — modifiable via le support uniquement."));
    // Here the screen is already alive when the language changes. Its label must follow at once,
    // while the type it was given, "both", stays selected.
    state.setLanguage(QStringLiteral("en"));  // follows the state
    EXPECT_EQ(screen.cardLabel(QStringLiteral("commercial")), QStringLiteral("Commercial"));
    EXPECT_EQ(screen.selected(), QStringLiteral("both"));
}

}  // namespace
