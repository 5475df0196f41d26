#pragma once
// The "go to number" dialog: the user types a document number in any accepted form and sees the
// record that carries it (number, section, name, date and amount). It only shows the record;
// it opens nothing. Every keystroke that forms a valid number starts a lookup; only the newest
// lookup may change what is shown.

#include "search/doc_locator.h"
#include "ui/kavlo_card.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class Clipboard;
class QLabel;
class RecordSearchBar;
class DocNoChip;

class KavloSpinner;

// The card that shows a found record.
class DocResultCard : public KavloCard {
    Q_OBJECT
public:
    DocResultCard(const DocHit& hit, const QString& language, Clipboard& clipboard, QWidget* parent = nullptr);

    // "year-month-day" of a stored date text, when it reads as a date.
    static std::optional<QString> dateText(const QString& stored);

    DocNoChip* chip() const { return chip_; }
    QString sectionText() const;
    QString labelText() const;
    std::optional<QString> shownDate() const;
    std::optional<QString> shownAmount() const;

private:
    DocNoChip* chip_;
    QLabel* section_;
    QLabel* label_;
    QLabel* date_ = nullptr;
    QLabel* amount_ = nullptr;
};

// The dialog's content: the search field and, under it, one of four views.
class DocLookupView : public QWidget {
    Q_OBJECT
public:
    enum class Shown { busy, hit, prefixes, notFound };

    DocLookupView(QString language, Clipboard& clipboard, DocLocator::ListLoader load,
                  QWidget* parent = nullptr);

    // The prefixes shown as hints while nothing valid is typed.
    static const QStringList& hintPrefixes();

    RecordSearchBar* searchBar() const { return bar_; }
    const DocLookupState& state() const { return state_; }
    Shown shown() const;
    DocResultCard* resultCard() const { return card_; }
    QStringList shownPrefixTags() const;
    QString notFoundText() const;

    // A change of the typed text (the search bar calls it on every keystroke).
    void run(const QString& text);

signals:
    // The view changed (a lookup began or ended).
    void viewChanged();

private:
    QCoro::Task<> lookup(int request, QString text);
    void refresh();

    QString language_;
    Clipboard& clipboard_;
    DocLocator::ListLoader load_;
    DocLookupState state_;
    RecordSearchBar* bar_;
    QWidget* slot_;
    KavloSpinner* ring_;
    QWidget* tags_;
    QLabel* notFound_;
    DocResultCard* card_ = nullptr;
};

// Opens the dialog over the nearest navigation stack of `context`; completes when it closes.
// A click outside closes it, and so does its Close button. `load` reads the lists
// (DocLocator::booksLoader for the device's databases).
QCoro::Task<> showDocLookup(QWidget* context, QString language, Clipboard& clipboard, DocLocator::ListLoader load);
