#pragma once

#include <QWidget>

// A screen that only says what it is: stands where a screen of a later part of the program will go.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    PlaceholderScreen(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
};
