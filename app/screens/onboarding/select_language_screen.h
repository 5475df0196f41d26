#pragma once
// The first onboarding screen: the interface language, among Arabic, English and French. No
// language has been chosen yet, so its texts stand in Arabic and English side by side whatever the
// current language is. Next stores the choice and opens the currency choice with nothing below it.

#include "screens/onboarding/onboarding_look.h"

#include <QString>
#include <QVector>

#include <optional>

class AppState;
class KavloButton;
class QLabel;

class SelectLanguageScreen : public onboarding::Backdrop {
    Q_OBJECT
public:
    struct Choice {
        QString code;
        QString name;
        QString flag;
    };
    // Arabic, English, French, in this order.
    static const QVector<Choice>& choices();

    explicit SelectLanguageScreen(AppState& state, OnboardingRoutes routes = {}, QWidget* parent = nullptr);

    // Unset until the user taps a language; the stored language is not preselected.
    std::optional<QString> selected() const { return selected_; }
    void select(const QString& code);
    // Stores the language and moves on to the currency choice (nothing without a selection).
    void goNext();

    KavloButton* nextButton() const { return next_; }
    onboarding::ChoiceTile* card(const QString& code) const;

private:
    QWidget* buildWelcomePanel();
    QWidget* buildCardContent();
    QWidget* syncHighlight();
    QWidget* feature(kavlo::Icon icon, const QString& arabic, const QString& english);
    void refresh();

    AppState& state_;
    OnboardingRoutes routes_;
    std::optional<QString> selected_;
    struct Card {
        QString code;
        onboarding::ChoiceTile* tile;
        QLabel* name;
        onboarding::CheckMark* check;
    };
    QVector<Card> cards_;
    KavloButton* next_ = nullptr;
};
