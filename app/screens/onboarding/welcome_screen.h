#pragma once
// The last onboarding screen before sign-in: greets the user, lists what the program offers and
// leads to the sign-in screen, which replaces it. It stores nothing and follows the language.

#include "screens/onboarding/onboarding_look.h"

#include <QString>
#include <QVector>

class AppState;
class KavloButton;
class QLabel;

class WelcomeFeaturesScreen : public onboarding::Backdrop {
    Q_OBJECT
public:
    struct Feature {
        kavlo::Icon icon;
        QString title;
        QString description;
    };
    // The four texts "title", "subtitle", "footer" and "cta" of a language: "en" English, "fr"
    // French, every other code Arabic.
    static QString text(const QString& language, const QString& key);
    // The feature rows of a language, in their fixed order.
    static QVector<Feature> features(const QString& language);

    explicit WelcomeFeaturesScreen(AppState& state, OnboardingRoutes routes = {}, QWidget* parent = nullptr);

    // Replaces this screen with the sign-in screen.
    void goNext();

    KavloButton* ctaButton() const { return cta_; }
    QString titleText() const { return title_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* subtitleLabel() const { return subtitleLabel_; }
    QString footer() const;
    // The title and description shown in each feature row, in order.
    QVector<QPair<QString, QString>> featureTexts() const;

private:
    void retranslate();

    struct Row {
        kavlo::IconView* icon;
        QLabel* title;
        QLabel* description;
    };

    AppState& state_;
    OnboardingRoutes routes_;
    QString title_;
    QLabel* titleLabel_ = nullptr;
    QLabel* subtitleLabel_ = nullptr;
    QVector<Row> rows_;
    onboarding::Note* footer_ = nullptr;
    KavloButton* cta_ = nullptr;
};
