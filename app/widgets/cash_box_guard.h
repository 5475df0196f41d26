#pragma once
// Keeps the money screens (the shop's cash boxes, the institution's bank and cash accounts) away
// from users who may not see them: shows the guarded screen when the current user may see the
// cash box, else a restricted-section notice. It follows the app state, but only the one answer
// it depends on: other changes leave the guarded screen alone.

#include <QPointer>
#include <QWidget>

class AppState;
class QStackedLayout;

class CashBoxGuard : public QWidget {
    Q_OBJECT
public:
    CashBoxGuard(QWidget* child, const QString& language, AppState& state, QWidget* parent = nullptr);

    bool showsChild() const;
    QWidget* child() const { return child_; }

    // The notice's text, which belongs to the guard (not the text table).
    static QString restrictedText(const QString& language);

private:
    void follow();

    AppState& state_;
    QPointer<QWidget> child_;
    QWidget* notice_;
    QStackedLayout* layout_;
    bool allowed_ = false;
};
