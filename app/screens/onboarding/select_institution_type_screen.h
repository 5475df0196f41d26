#pragma once
// Asks an owner who chose the institution section what kind of institution it is. It stores
// nothing: the button closes it with the chosen type id, the back arrow closes it with none.

#include "screens/onboarding/onboarding_look.h"

#include <QString>
#include <QVector>

#include <optional>

class AppState;
class QLabel;

class SelectInstitutionTypeScreen : public onboarding::Backdrop {
    Q_OBJECT
public:
    struct Choice {
        QString id;
        kavlo::Icon icon;
        QString label;
        QString description;
    };
    // "commercial", "services", "both", with their texts in a language ("fr" French, "en"
    // English, every other code Arabic).
    static QVector<Choice> choices(const QString& language);
    // "title", "subtitle" and "button" in a language, picked the same way.
    static QString text(const QString& language, const QString& key);

    SelectInstitutionTypeScreen(AppState& state, std::optional<QString> initialType, QWidget* parent = nullptr);

    std::optional<QString> selected() const { return selected_; }
    void select(const QString& id);
    // Closes the screen with the selected type (nothing without a selection).
    void confirm();
    // Closes the screen without a result.
    void goBack();

    onboarding::ChoiceTile* card(const QString& id) const;
    onboarding::WhiteButton* continueButton() const { return continue_; }
    onboarding::ChoiceTile* backButton() const { return back_; }
    QString title() const;
    QString subtitle() const;
    QStringList cardIds() const;
    QString cardLabel(const QString& id) const;
    QString cardDescription(const QString& id) const;

private:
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
    std::optional<QString> selected_;
    QVector<Card> cards_;
    onboarding::ChoiceTile* back_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    onboarding::WhiteButton* continue_ = nullptr;
};
