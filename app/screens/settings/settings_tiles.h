#pragma once
// The controls the settings are made of: the tile (a rounded card with a tinted icon square,
// title, optional subtitle and a forward arrow), the switch row, the small heading, the teal
// switch itself, and the round avatar of the header card.

#include "ui/kavlo_card.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_text.h"
#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace settings {


// Labels of the settings are the kit's.
using kavlo::label;

// The kit's flat card with corners 16 and a faint border; it lifts under the pointer like every
// clickable card.
class SettingsTile : public KavloCard {
    Q_OBJECT
public:
    struct Spec {
        QString icon;
        QString title;
        QString subtitle;  // empty: no subtitle line
        std::function<void()> onTap;
        std::function<void(QWidget* tile)> onTapAnchored;  // called instead of onTap when set
        QRgb color = kavlo::rgba(kavlo::Token::accent);
    };
    explicit SettingsTile(Spec spec, QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    QColor titleColor() const;
    QRgb color() const { return spec_.color; }

private:
    Spec spec_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
};

// The on/off switch in the primary teal; the knob sits at the end edge when on.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 24}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A row with an icon, title, optional subtitle and a switch; toggling reports the wanted value
// and leaves the switch as it was (the row is redrawn from the stored value).
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString& icon, const QString& title, const QString& subtitle, bool value,
              std::function<void(bool)> onToggle, QWidget* parent = nullptr);
    bool value() const;
    SettingsSwitch* switchButton() const { return switch_; }
    QString title() const;

private:
    SettingsSwitch* switch_ = nullptr;
    QLabel* title_ = nullptr;
};

// The round profile photo with a camera badge; a person icon when there is no readable photo.
class AvatarView : public QWidget {
    Q_OBJECT
public:
    explicit AvatarView(QWidget* parent = nullptr);
    void setPath(const QString& path);
    bool showsPhoto() const { return !photo_.isNull(); }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QPixmap photo_;
};

}  // namespace settings
