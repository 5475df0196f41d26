#pragma once
// The root view: follows the app state, lays the program out in the language's direction and
// shows the first screen that fits the state. Each first screen gets its own navigation stack,
// made anew when the choice changes (sign-out shows the language choice, locking shows the
// lock screen, choosing a section shows the owner's home ...).
//
// The user lock is the one exception: it lies over the screen it locks, which stays as it was
// (a sale being typed, a dialog open) and comes back when the same user unlocks; another user, or
// any other change, takes it off for good.

#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;
#include "navigation/navigator.h"
class QStackedLayout;

enum class FirstScreen {
    selectLanguage,     // signed out: onboarding, then sign-in
    switchUserLock,     // the user switch screen in its lock mode
    supervisorHome,
    sellerHome,
    selectAccountType,  // signed in, no section chosen yet
    ownerHome,
};

// The first match of: signed out; locked; supervisor; seller; no section; owner.
FirstScreen firstScreenFor(const AppState& state);

class KavloApp : public QWidget {
    Q_OBJECT
public:
    // Makes the first screen for a choice; the root puts it at the bottom of a new navigator.
    using ScreenFactory = std::function<QWidget*(FirstScreen)>;

    // Wraps every navigation stack the root makes (the app lock gate, the idle lock ...):
    // given the navigator, returns the widget to show, which holds it.
    using Wrapper = std::function<QWidget*(QWidget* content)>;

    KavloApp(AppState& state, ScreenFactory factory, Wrapper wrapper = {}, QWidget* parent = nullptr);

    FirstScreen current() const { return current_; }
    Navigator* navigator() const { return navigator_; }
    void setWrapper(Wrapper wrapper);

signals:
    void firstScreenChanged(FirstScreen screen);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void follow();
    void rebuild();
    // Makes the first screen's navigator and wraps it; it becomes the one shown.
    void showNew();
    void takeOff(QWidget* screen);
    void coverIfLocked();
    // Who is at work: the role and the staff member.
    QString userKey() const;

    AppState& state_;
    ScreenFactory factory_;
    Wrapper wrapper_;
    QStackedLayout* layout_;
    QPointer<Navigator> navigator_;
    QPointer<QWidget> shown_;
    // The screen under the user lock, kept for the user who locked it.
    QPointer<QWidget> underLock_;
    QPointer<Navigator> underLockNavigator_;
    FirstScreen underLockScreen_ = FirstScreen::selectLanguage;
    QString underLockUser_;
    FirstScreen current_ = FirstScreen::selectLanguage;
    bool built_ = false;
};
