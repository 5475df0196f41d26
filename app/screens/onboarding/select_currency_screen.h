#pragma once
// The second onboarding screen: the business currency, one of twelve. Every amount of the shop
// and the institution is shown with its code. It follows the language chosen one step earlier;
// its button stores the code and replaces this screen with the welcome screen.

#include "screens/onboarding/onboarding_look.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

class AppState;
class KavloButton;
class QLabel;

class SelectCurrencyScreen : public onboarding::Backdrop {
    Q_OBJECT
public:
    struct Currency {
        QString code;    // ISO 4217, the value that is stored
        QString flag;
        QString nameIn(const QString& language) const;    // "currency_name_<code>"; English outside the three
        QString symbolIn(const QString& language) const;  // "currency_symbol_<code>"
    };
    static const QVector<Currency>& currencies();

    // The screen's texts: "title", "subtitle", "next" and "note" ("onboarding_currency_<key>").
    static QString label(const QString& language, const QString& key);

    explicit SelectCurrencyScreen(AppState& state, OnboardingRoutes routes = {}, QWidget* parent = nullptr);

    std::optional<QString> selected() const { return selected_; }
    void select(const QString& code);
    // Stores the currency and replaces this screen with the welcome screen.
    void goNext();

    KavloButton* nextButton() const { return next_; }
    onboarding::ChoiceTile* row(const QString& code) const;
    QStringList rowCodes() const;
    QString rowName(const QString& code) const;
    QString title() const;
    QString subtitle() const;
    QString note() const;

private:
    void retranslate();
    void refresh();

    struct Row {
        QString code;
        onboarding::ChoiceTile* tile;
        QLabel* name;
        onboarding::CheckMark* check;
    };

    AppState& state_;
    OnboardingRoutes routes_;
    std::optional<QString> selected_;
    QVector<Row> rows_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    onboarding::Note* note_ = nullptr;
    KavloButton* next_ = nullptr;
};
