#pragma once
// KavloSectionHeader: the small muted heading above a group of cards ("Support", "Devices"), with
// an optional action at its end side.

#include <QWidget>

class QLabel;

class KavloSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit KavloSectionHeader(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    QLabel* titleLabel() const { return title_; }
    // A control at the end side (a "see all" button); the header owns it.
    void setAction(QWidget* action);
    QWidget* action() const { return action_; }

private:
    QLabel* title_ = nullptr;
    QWidget* action_ = nullptr;
};
