#pragma once
// KavloButton: the push button of every screen and dialog (kit look in three variants and two
// tones, or the form look that follows the theme), and KavloIconButton, its square icon-only
// companion. Both react to the pointer, to Enter and Space while focused, show hover, press,
// keyboard-focus, disabled and (the push button) loading states, and ease every change over 120 ms.

#include "ui/kavlo_icons.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_tokens.h"

#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <functional>

enum class KavloButtonVariant { filled = 0, soft = 1, outline = 2 };
enum class KavloButtonSize { md };

// The measures of a button size.
struct KavloButtonMetrics {
    int height;
    int sideInset;
    qreal fontSize;
    int iconSize;
    static KavloButtonMetrics of(KavloButtonSize size);
};

// What a push button shows at one moment (also the target of its transition).
struct KavloButtonLook {
    QColor fill;
    QColor border;  // transparent when there is none
    QColor content;  // label, icon and spinner
    qreal raised = 0;  // 0 resting shadow, 1 raised shadow
    qreal elevation = 0;  // 0 no elevation shadow, 1 full
    qreal ring = 0;  // focus ring, 0..1
    qreal scale = 1;
    bool operator==(const KavloButtonLook&) const = default;
};
KavloButtonLook kavloLerp(const KavloButtonLook& a, const KavloButtonLook& b, qreal t);

// The kit look of a button in a state (pure; the painter and the tests use it).
struct KavloButtonState {
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
};
KavloButtonLook kavloButtonLook(KavloButtonVariant variant, KavloTone tone, const KavloButtonState& state);

// What the kit's buttons share: hover, a press that a drag off the button cancels, the focus ring
// shown for keyboard focus only, and activation by click, Enter or Space. Without a callback the
// button is disabled; a subclass paints its state in refresh().
class KavloPressable : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // No callback means disabled.
    void setOnPressed(std::function<void()> onPressed);
    virtual bool isActive() const;
    // What a click does, for a key handled elsewhere (a dialog's Enter); nothing while inactive.
    void press() { activate(); }
    bool isHovered() const { return hovered_; }
    bool isPressed() const { return pressed_; }
    bool showsFocus() const { return focused_; }
    // The icon is flipped left to right in a right-to-left layout: arrows that point to the start
    // edge (a back button) or to the end edge. Read when painting, so it follows a language switch.
    void setMirroredInRtl(bool on);
    bool mirroredInRtl() const { return mirrorInRtl_; }
    // Whether the icon is drawn flipped now.
    bool iconMirrored() const { return mirrorInRtl_ && layoutDirection() == Qt::RightToLeft; }

signals:
    void clicked();

protected:
    virtual void refresh(bool animate = true) = 0;
    void activate();

    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent*) override;

    std::function<void()> onPressed_;
    bool hovered_ = false;
    bool pressed_ = false;
    bool focused_ = false;
    bool mirrorInRtl_ = false;
};

class KavloButton : public KavloPressable {
    Q_OBJECT
public:
    explicit KavloButton(const QString& label = {}, QWidget* parent = nullptr);
    KavloButton(const QString& label, std::function<void()> onPressed, QWidget* parent = nullptr);

    QString label() const { return label_; }
    void setLabel(const QString& label);
    void setIcon(const QIcon& icon);
    void setIcon(kavlo::Icon glyph) { setIcon(kavlo::icon(glyph)); }
    void setVariant(KavloButtonVariant variant);
    void setTone(KavloTone tone);
    void setLoading(bool loading);
    void setForm(bool form);
    void setExtended(bool extended);

    KavloButtonVariant variant() const { return variant_; }
    KavloTone tone() const { return tone_; }
    bool loading() const { return loading_; }
    bool form() const { return form_; }
    // Enabled exactly when it has a callback, is not loading and the widget is enabled.
    bool isActive() const override;
    // Where the look is heading (the painted look reaches it after 120 ms).
    KavloButtonLook targetLook() const { return look_.target(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void refresh(bool animate = true) override;

private:
    void paintKit(QPainter& p, const KavloButtonLook& look);
    void paintForm(QPainter& p);
    void paintOutside(QPainter& p);
    QColor formContent() const;

    QString label_;
    QIcon icon_;
    KavloButtonVariant variant_ = KavloButtonVariant::filled;
    KavloTone tone_ = KavloTone::primary;
    bool loading_ = false;
    bool form_ = false;
    bool extended_ = false;
    qreal spinPhase_ = 0;
    QTimer spinTimer_;
    kavlo::Transition<KavloButtonLook> look_;
};

struct KavloIconButtonLook {
    QColor fill;
    QColor icon;
    qreal ring = 0;
    qreal scale = 1;
    bool operator==(const KavloIconButtonLook&) const = default;
};
KavloIconButtonLook kavloLerp(const KavloIconButtonLook& a, const KavloIconButtonLook& b, qreal t);
// Neutral: a grey icon that turns ink under the pointer; danger and primary keep the icon in their
// colour token (a delete in red, a confirm in teal) with a pale fill of it under the pointer.
KavloIconButtonLook kavloIconButtonLook(const KavloButtonState& state, KavloTone tone = KavloTone::neutral);

class KavloIconButton : public KavloPressable {
    Q_OBJECT
public:
    KavloIconButton(const QIcon& icon, QWidget* parent = nullptr);
    KavloIconButton(kavlo::Icon glyph, QWidget* parent = nullptr) : KavloIconButton(kavlo::icon(glyph), parent) {}

    void setIcon(const QIcon& icon);
    // Empty: no tooltip.
    void setTooltip(const QString& text);
    void setTone(KavloTone tone);
    void setBoxSize(int size);
    void setIconSize(int size);

    KavloIconButtonLook targetLook() const { return look_.target(); }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void refresh(bool animate = true) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;

private:
    QIcon icon_;
    QString tooltip_;
    KavloTone tone_ = KavloTone::neutral;
    int size_ = 32;
    int iconSize_ = 18;
    kavlo::Transition<KavloIconButtonLook> look_;
};
