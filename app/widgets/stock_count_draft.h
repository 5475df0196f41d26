#pragma once
// The stock count a product form edits: whole packs per pack size plus a loose rest, added back
// up into a total in base units. Counts are typed by people, so every figure is checked and any
// overflow gives "no total" rather than a wrapped number.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

struct StockCountUnit {
    QString key;                    // identifies the pack row (the institution form uses "carton")
    QString label;                  // the pack's name, shown in the field label
    std::optional<qint64> size;     // base units in one pack; none while not filled in
};

// A count in base units: whole for ordinary drafts, decimal for fractional ones.
using StockQuantity = std::variant<qint64, double>;

double stockQuantityValue(const StockQuantity& q);

class StockCountDraft {
public:
    StockCountDraft(std::optional<StockQuantity> total, const QList<StockCountUnit>& units, bool fractional = false);

    bool fractional() const { return fractional_; }
    int revision() const { return revision_; }
    bool edited() const { return edited_; }
    void setEdited(bool edited) { edited_ = edited; }

    // The text typed for a unit; nothing when there is no entry.
    std::optional<QString> packText(const QString& unitKey) const;
    void setPackText(const QString& unitKey, const QString& text) { packTexts_.insert(unitKey, text); }
    bool hasPackEntry(const QString& unitKey) const { return packTexts_.contains(unitKey); }
    QString looseText() const { return looseText_; }
    void setLooseText(const QString& text) { looseText_ = text; }

    // The loose text read as a count; none when invalid.
    std::optional<StockQuantity> looseValue() const;
    // The count over these units plus the loose pieces; none when any figure is invalid or the
    // sum does not fit a 64-bit integer.
    std::optional<StockQuantity> total(const QList<StockCountUnit>& units) const;
    // Folds the unit's packs into the loose count and drops its entry.
    void removeUnit(const StockCountUnit& unit);

    // Shortest plain text without a trailing ".0": 12.0 -> "12", 12.5 -> "12.5".
    static QString format(const StockQuantity& number);
    static QString format(double number);

private:
    std::optional<qint64> packed(const StockCountUnit& unit) const;

    bool fractional_ = false;
    QHash<QString, QString> packTexts_;
    QString looseText_;
    int revision_ = 0;
    bool edited_ = false;
};
