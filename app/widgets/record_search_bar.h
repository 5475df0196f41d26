#pragma once
// The one search field of every list screen: it reports every change of its text at once,
// untrimmed, and the screen filters its list with RecordSearch::matches. SearchEmptyHint stands
// in for a list that a typed query left empty.

#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
struct DocSeries;

class RecordSearchBar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString language;
        std::function<void(const QString&)> onChanged;
        std::optional<QString> hint;
        const DocSeries* series = nullptr;  // adds " — " and the series' first number to the hint
        QString initialText;
        QMargins insets;
        bool autofocus = false;
    };

    explicit RecordSearchBar(Options options, QWidget* parent = nullptr);

    // "search_hint", or the given hint; with a series, " — SI-000001…" appended.
    static QString hintText(const Options& options);

    QString text() const;
    QLineEdit* field() const { return field_; }
    QToolButton* clearButton() const { return clear_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onTextEdited(const QString& text);

    Options options_;
    QLineEdit* field_;
    QToolButton* clear_;
    bool focusedOnce_ = false;
};

class SearchEmptyHint : public QWidget {
    Q_OBJECT
public:
    SearchEmptyHint(const QString& language, const QString& query, QWidget* parent = nullptr);
    QString queryText() const;  // "«query»", or "" when the trimmed query is empty

private:
    QLabel* query_ = nullptr;
};
