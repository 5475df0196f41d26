#pragma once

#include <QWidget>

class QHBoxLayout;

// A screen that only says what it is: stands where a screen of a later part of the program will go.
// Actions added to it (a way back, a sign-out ...) stand in one row under its texts.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    PlaceholderScreen(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    void addAction(QWidget* action);

private:
    QHBoxLayout* actions_;
};
