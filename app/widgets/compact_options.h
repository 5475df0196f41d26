#pragma once
// showCompactOptions: pick one value from a list. A few fixed choices open a small menu at the
// clicked control; searchable or long lists open a compact dialog with a search field. Completes
// with the picked value, or nothing when the picker was dismissed.

#include <QCoro/QCoroTask>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <optional>

template <typename T>
struct CompactOption {
    T value;
    QString label;
    QString detail;  // optional, shown under the label in the dialog and searched
    QIcon leadingIcon;  // the leading control: an icon ...
    QString leadingText;  // ... or a text (a flag)
    std::optional<QColor> color;  // label colour (a delete option is red)
};

struct CompactOptionsArgs {
    QString title;  // empty: the search label is the title
    bool searchable = false;
    QString searchLabel;
    QString emptyLabel;
    bool useDialog = false;
};

// One option as the picker shows it (the value written as text for the search).
struct CompactOptionView {
    QString label;
    QString detail;
    QIcon leadingIcon;
    QString leadingText;
    std::optional<QColor> color;
    QString valueText;
    bool selected = false;
};

// The popup menu's width: 180 at least, the widest label (measured in the kit's 13 px face) plus 92,
// at most 300 and at most the overlay width less 32.
int compactMenuWidth(const QStringList& labels, qreal overlayWidth);
int compactMenuWidth(const QStringList& labels, const QFont& font, qreal overlayWidth);
// Whether an option matches the query: "label detail value" in lower case contains the trimmed,
// lower-cased query; an empty query matches all.
bool compactOptionMatches(const CompactOptionView& option, const QString& query);
// The dialog's height bound for a screen height and a keyboard height.
int compactDialogMaxHeight(int screenHeight, int keyboardHeight);

// Index of the picked view, or nothing.
QCoro::Task<std::optional<int>> showCompactOptionsIndex(QWidget* anchor, QVector<CompactOptionView> options, CompactOptionsArgs args);

namespace compact_detail {
template <typename T>
QString valueText(const T& v) {
    if constexpr (std::is_arithmetic_v<T>) return QString::number(v);
    else if constexpr (std::is_convertible_v<T, QString>) return QString(v);
    else return QVariant::fromValue(v).toString();
}
}  // namespace compact_detail

template <typename T>
QCoro::Task<std::optional<T>> showCompactOptions(QWidget* anchor, QVector<CompactOption<T>> options, std::optional<T> selected = std::nullopt,
                                                 CompactOptionsArgs args = {}) {
    QVector<CompactOptionView> views;
    views.reserve(options.size());
    for (const auto& o : options) {
        views.push_back({o.label, o.detail, o.leadingIcon, o.leadingText, o.color, compact_detail::valueText(o.value),
                         selected.has_value() && *selected == o.value});
    }
    const auto picked = co_await showCompactOptionsIndex(anchor, std::move(views), std::move(args));
    if (!picked || *picked < 0 || *picked >= options.size()) co_return std::optional<T>{};
    co_return std::optional<T>(options[*picked].value);
}
