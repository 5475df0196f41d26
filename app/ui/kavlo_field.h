#pragma once
// The kit's text field: a line edit with the kit decoration (hint inside the empty field, a leading
// icon, borders by state, and an assistive or error line under it).

#include "ui/kavlo_paint.h"

#include <QLineEdit>
#include <QWidget>

class QLabel;

// What kavloInputDecoration describes: the hint and the leading icon; the rest of the look is fixed.
struct KavloInputDecoration {
    QString hint;
    QIcon icon;
};
KavloInputDecoration kavloInputDecoration(const QString& hint, const QIcon& icon = {});

// The border of a decorated field in a state: colour and width.
struct KavloFieldBorder {
    QColor color;
    qreal width;
};
KavloFieldBorder kavloFieldBorder(bool enabled, bool focused, bool hasError);

// Selects the whole text of a field each time it takes the focus (a tap on it included), so a typed
// amount replaces the one shown.
void selectAllOnFocus(QLineEdit* edit);

class KavloField : public QWidget {
    Q_OBJECT
public:
    explicit KavloField(const KavloInputDecoration& decoration = {}, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    QString text() const { return edit_->text(); }
    void setText(const QString& text) { edit_->setText(text); }
    void setDecoration(const KavloInputDecoration& decoration);
    // Assistive text under the field (empty hides it).
    void setHelperText(const QString& text);
    // Error text under the field; a non-empty one turns the border red.
    void setErrorText(const QString& text);
    QString errorText() const { return error_; }

    KavloFieldBorder currentBorder() const;
    // Takes the active theme's colours; every field on screen does when the theme changes.
    void applyTheme();
    static void applyThemeToAll();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void updateCaption();
    void fitHint();
    QRectF boxRect() const;

    KavloInputDecoration decoration_;
    QLineEdit* edit_;
    QWidget* iconArea_;
    QLabel* caption_ = nullptr;
    QString helper_;
    QString error_;
    QString overflowHint_;  // the hint, shown under the field because it is longer than the field
};
