#pragma once
// What a seller sees until the cash desk exists: a screen that says so (the role word, the
// seller's name, "coming soon") with the ways out that the cash desk will have. A seller switched
// in on the owner's device gets the user switch (the shared switch-user button: the owner takes the
// device back with the owner PIN, another staff member with their password); a seller on their own
// device gets the sign-out, which drops the server grant and signs out without a question, keeping
// the books, the outbox and the sync identity.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

struct AppContext;
class AppState;
class KavloButton;
class PlaceholderScreen;
class SwitchUserButton;

struct SellerFirstScreenInputs {
    // Opens the user switch over everything; none: SwitchUserScreen::open.
    std::function<void(QWidget* from)> openSwitchUser;
    // Forgets the server grant; none: the context's syncAuth.saveGrant(nothing).
    std::function<QCoro::Task<>()> dropGrant;
};

class SellerFirstScreen : public QWidget {
    Q_OBJECT
public:
    explicit SellerFirstScreen(AppContext& context, SellerFirstScreenInputs inputs = {}, QWidget* parent = nullptr);

    // The switch-user control drawn now (a seller switched in on the owner's device), or null.
    QWidget* switchUserAction() const;
    // The sign-out button, shown to a seller on their own device.
    KavloButton* signOutAction() const { return signOut_; }
    QString subtitle() const;

    QCoro::Task<> signOut();

private:
    void refresh();

    AppState& state_;
    SellerFirstScreenInputs inputs_;
    PlaceholderScreen* page_;
    SwitchUserButton* switchUser_;
    KavloButton* signOut_;
};
