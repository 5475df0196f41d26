#pragma once
// Where a signed-in owner chooses the section of the account: a shop ("merchant") or an
// institution ("institution"), the latter with its institution type first. The choice becomes the
// active section and the owner's home follows with nothing below it.

#include "screens/onboarding/onboarding_look.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVector>

#include <optional>

class AppState;
class QLabel;

class SelectAccountTypeScreen : public onboarding::Backdrop {
    Q_OBJECT
public:
    struct TypeDef {
        QString id;
        kavlo::Icon icon;
    };
    // "merchant" (shop front), then "institution" (office building).
    static const QVector<TypeDef>& types();

    explicit SelectAccountTypeScreen(AppState& state, OnboardingRoutes routes = {}, QWidget* parent = nullptr);

    // Never empty once built: the last account type when it is one of the two, else "merchant".
    std::optional<QString> selected() const { return selected_; }
    void select(const QString& id);
    // The button's action: for an institution asks for its type first (Back stores nothing),
    // then stores the section and opens the owner's home.
    QCoro::Task<> proceed();

    onboarding::ChoiceTile* card(const QString& id) const;
    onboarding::WhiteButton* continueButton() const { return continue_; }
    QString title() const;
    QString subtitle() const;
    QString cardLabel(const QString& id) const;
    QString cardDescription(const QString& id) const;

private:
    void ensureInit();
    void retranslate();
    void refresh();

    struct Card {
        QString id;
        onboarding::ChoiceTile* tile;
        kavlo::IconView* icon;
        QLabel* label;
        QLabel* description;
        onboarding::CheckMark* check;
    };

    AppState& state_;
    OnboardingRoutes routes_;
    std::optional<QString> selected_;
    bool initialised_ = false;
    QVector<Card> cards_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    onboarding::WhiteButton* continue_ = nullptr;
};
