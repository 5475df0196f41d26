#pragma once
// A money figure the user can mask with an eye button. The choice is remembered per figure
// ("amount_visibility." + its privacy id, true = masked) and shared by every place that shows a
// figure with the same id.

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

class Preferences;
class PrivateAmountEye;

// The amount text: left to right, shrunk to fit its room (never enlarged), at the start.
class FittedAmountText : public QWidget {
public:
    FittedAmountText(QFont font, QColor color, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    // The font actually drawn at the current width.
    QFont fittedFont() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font_;
    QColor color_;
    QString text_;
};

class PrivateAmount : public QWidget {
    Q_OBJECT
public:
    struct Style {
        QFont font;
        std::optional<QColor> color;  // none: the palette's text colour
    };
    static constexpr auto keyPrefix = "amount_visibility.";
    static QString masked() { return QStringLiteral("******"); }

    PrivateAmount(QString amount, QString label, QString privacyId, Style style, Preferences& preferences,
                  QWidget* parent = nullptr);

    void setAmount(const QString& amount);
    bool loaded() const { return loaded_; }
    // Masked until the stored choice is read, then as stored.
    bool masking() const { return !loaded_ || hidden_; }
    QString shownText() const;
    QString accessibleText() const;
    QString toggleTooltip() const;
    QWidget* toggleButton() const;

    void toggle();

private:
    void load();
    void refresh();

    QString amount_;
    QString label_;
    QString privacyId_;
    Style style_;
    Preferences& prefs_;
    bool hidden_ = true;
    bool loaded_ = false;
    FittedAmountText* text_;
    PrivateAmountEye* button_;
};
