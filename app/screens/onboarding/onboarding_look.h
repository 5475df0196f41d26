#pragma once
// The look the onboarding screens share (language, currency, welcome, account type, institution
// type): the dark green background, the brand row, the
// selectable choice tiles, the white call-to-action button of the dark screens, flags, and the
// navigation helpers of the flow.

#include "ui/kavlo_icons.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_text.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class Navigator;

// Where the flow leaves onboarding. Screens of later parts of the program are handed in by whoever
// builds the first screen; an unset route opens a screen that only says what it is.
struct OnboardingRoutes {
    std::function<QWidget*()> signIn;     // after the welcome screen
    std::function<QWidget*()> ownerHome;  // after the account-type choice
};

namespace onboarding {


// Whether some installed face draws colour emoji; without one they show as empty boxes.
bool hasEmojiFont();
// `text` as it can be drawn here: emoji are left out when no face draws them.
QString drawable(const QString& text);
// The region letters of a flag emoji ("🇸🇦" -> "SA"); empty when it is not one.
QString flagLetters(const QString& flag);

// A flag: the emoji where a face draws it, else its region letters on a small badge.
class FlagView : public QWidget {
    Q_OBJECT
public:
    FlagView(const QString& flag, int size, QWidget* parent = nullptr);
    QString flag() const { return flag_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString flag_;
    int size_;
};

// The logo (optionally on a tile) with the product name "Kavlo" in white, weight 900, beside it
// (`vertical` false) or under it.
QWidget* brand(int logoSize, qreal nameSize, bool onTile, bool vertical, QWidget* parent = nullptr);

// What a choice tile shows in one state.
struct ChoiceLook {
    QColor fill;
    QColor border;
    qreal borderWidth = 0;
    bool operator==(const ChoiceLook&) const = default;
};
ChoiceLook kavloLerp(const ChoiceLook& a, const ChoiceLook& b, qreal t);

// A selectable card: rounded box whose fill and border ease between the unselected and the
// selected look; a click, Enter or Space runs its action. Its content is laid out by the caller.
class ChoiceTile : public QWidget {
    Q_OBJECT
public:
    ChoiceTile(ChoiceLook normal, ChoiceLook selected, qreal radius, int ms, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
    // Called with 0 (unselected) .. 1 (selected) as the look eases, so the content's colours can
    // change in step with the fill (white text must not sit on a still-white card).
    void setOnBlend(std::function<void(qreal)> onBlend);
    ChoiceLook targetLook() const { return look_.target(); }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void activate();
    ChoiceLook normal_;
    ChoiceLook selectedLook_;
    qreal radius_;
    bool selected_ = false;
    bool pressed_ = false;
    bool hovered_ = false;
    std::function<void()> onTap_;
    std::function<void(qreal)> onBlend_;
    kavlo::Transition<ChoiceLook> look_;
    QVariantAnimation* blend_;
};

// The check mark of a selected choice (a filled circle) or the empty radio circle of the others.
class CheckMark : public QWidget {
    Q_OBJECT
public:
    CheckMark(int size, QWidget* parent = nullptr);
    // `radioWhenOff`: draw the empty circle when not checked (else nothing).
    void setState(bool checked, const QColor& on, const QColor& off, bool radioWhenOff);
    bool isChecked() const { return checked_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool checked_ = false;
    bool radio_ = false;
    QColor on_;
    QColor off_;
};

// The call-to-action of the dark screens: white with dark teal text; translucent white with pale
// text while it has no action.
class WhiteButton : public QWidget {
    Q_OBJECT
public:
    explicit WhiteButton(const QString& label, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return label_; }
    // No action means disabled.
    void setOnPressed(std::function<void()> onPressed);
    bool isActive() const { return static_cast<bool>(onPressed_) && isEnabled(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void activate();
    QString label_;
    std::function<void()> onPressed_;
    bool hovered_ = false;
    bool pressed_ = false;
};

// The full-window dark green gradient every onboarding screen stands on.
class Backdrop : public QWidget {
    Q_OBJECT
public:
    explicit Backdrop(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A scroll area without frame or background of its own. `fit`: it asks for the height of its
// content (so a layout can centre it) and scrolls only when it gets less.
QScrollArea* plainScrollArea(QWidget* content, QWidget* parent = nullptr, bool fit = false);

// A rounded box with a fill and an optional hairline border (notes, translucent highlight cards).
class Panel : public QWidget {
    Q_OBJECT
public:
    Panel(const QColor& fill, const QColor& border, qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor fill_;
    QColor border_;
    qreal radius_;
};

// A note: the information icon and a wrapped text on a light teal box.
class Note : public Panel {
    Q_OBJECT
public:
    explicit Note(const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

private:
    QLabel* label_;
};

// True while `screen` is the top of its navigation stack and, when its window is on screen, is
// itself visible (a root view that moved on to another stack hides the old one).
bool stillShown(QWidget* screen);

// Pushes `next` and removes every screen below it, so Back cannot return into onboarding.
void pushAndClear(Navigator* navigator, QWidget* next);

// A screen that only says what it is, for a route nobody has set.
QWidget* placeholder(const QString& title, const QString& subtitle);

}  // namespace onboarding
