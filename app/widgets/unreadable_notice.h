#pragma once
// Tells the user, in their language, that a book could not be read: a text pulled from the server
// did not fit the book (the local book stayed as it was), or the stored text of a book could not
// be read (the book now opens empty and works on). Either way the text was kept aside and the next
// backup export carries it. Each book is named once per run.

#include <QList>
#include <QObject>
#include <QPair>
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

    // Books met before the window shows its screens are named once it does (a bar shown earlier
    // would lie under the first screen); call when the root view is in place.
    void showFromNowOn();

private:
    void tell(const QString& db, const QString& key, bool pulled);
    void show(const QString& name, bool pulled);

    QPointer<AppState> state_;
    QPointer<QWidget> window_;
    QSet<QString> told_;
    bool showing_ = false;
    QList<QPair<QString, bool>> waiting_;
};
