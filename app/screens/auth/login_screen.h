#pragma once
// The sign-in screen at the end of onboarding: asks who signs in. Staff go to the staff login;
// the owner signs in with Google or restores an account by its handle or through Google. Shows,
// once, the notice that another device took this device's place.

#include "screens/auth/owner_sign_in.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

struct AppContext;
class AppState;
class KavloButton;
class QLabel;
class QStackedWidget;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    // The screen's own texts (English, French, Arabic for any other language).
    static QString text(const QString& language, const char* key);

    explicit LoginScreen(AppContext& context, LoginRoutes routes = {}, QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    // "" (the role chooser) or "owner".
    QString role() const { return role_; }
    bool desktopLayout() const;

    void chooseOwner();
    // Pushes the staff login (the route's, else a screen that says it is still to come).
    void chooseStaff();
    void back();
    // The owner's Google sign-in (not awaited by the button).
    QCoro::Task<> signIn();
    void cancelConsent();
    QCoro::Task<> showRestoreDialog();
    QCoro::Task<> signInRestore();

    KavloButton* signInButton() const { return signInButton_; }
    KavloButton* cancelButton() const { return cancelButton_; }
    KavloButton* restoreButton() const { return restoreButton_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QString t(const char* key) const;
    QWidget* brandPane();
    QWidget* signInPane();
    QWidget* roleChooser();
    QWidget* ownerOptions();
    // Keeps `label` for the texts set again at each change of language.
    QLabel* translated(QLabel* label, const char* key);
    QWidget* staffLoginPlaceholder() const;
    void setBusy(bool busy);
    void refresh();
    void maybeShowEvictedNotice();

    AppContext& context_;
    AppState& state_;
    LoginRoutes routes_;
    bool busy_ = false;
    QString role_;
    QWidget* brandPane_ = nullptr;
    QWidget* narrowHeader_ = nullptr;
    QStackedWidget* card_ = nullptr;
    QWidget* chooser_ = nullptr;
    QWidget* ownerOptions_ = nullptr;
    QList<QWidget*> roleCards_;
    KavloButton* backButton_ = nullptr;
    KavloButton* signInButton_ = nullptr;
    KavloButton* cancelButton_ = nullptr;
    KavloButton* createButton_ = nullptr;
    KavloButton* restoreButton_ = nullptr;
    QList<QPair<QLabel*, const char*>> texts_;
};
