#pragma once
// Tells the user, in their language, that a book could not be read: a text pulled from the server
// did not fit the book (the local book stayed as it was), or the stored text of a book could not
// be read (the book now opens empty and works on). Either way the text was kept aside and the next
// backup export carries it. Each book is named once per run.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

class AppState;
class LocalStore;

class UnreadableNotice : public QObject {
    Q_OBJECT
public:
    // Listens to `store` from here on; belongs to `window`. The store may go first (the context
    // ends before the window): its listener then finds the notice gone and does nothing.
    UnreadableNotice(LocalStore& store, AppState& state, QWidget* window);

private:
    void tell(const QString& db, const QString& key, bool pulled);

    QPointer<AppState> state_;
    QPointer<QWidget> window_;
    QSet<QString> told_;
};
