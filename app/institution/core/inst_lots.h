#pragma once
// The dated stock lots of the institution's products ("inst_expiry", one JSON object
// {"tracked", "lots", "allocs"}): whether a product's expiry dates are tracked, every lot received
// with its expiry date and what was used of it ("consumed"), and which document took what from
// which lot. A product's stock itself is its "qty" (inst_products); the lots say how that stock
// divides into dated parts, and a part may have no known date.
//
// The object is read as stored and kept as it is: a lot, an allocation or a member of another shape
// is carried on unchanged (and counts for nothing), so a write never drops what this version could
// not read. A stored text that is not an object at all is `unreadable`: the lots then read empty and
// a write over it is refused (InstLots::text answers nothing).
//
// Every operation but `text` works in memory; the caller writes the text in its change.

#include "utils/json_util.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class Clock;

namespace kavlo::institution {

class InstLots {
public:
    InstLots() = default;
    // From the stored text (nothing: no text stored); `today` decides what is expired.
    InstLots(const std::optional<std::string>& stored, const QDate& today);

    bool unreadable() const { return unreadable_; }
    // The text to store; nothing when the stored text was unreadable (it must not be overwritten).
    std::optional<std::string> text() const;
    // Whether any operation changed the lots since they were read.
    bool changed() const { return changed_; }

    bool isTracked(const QString& productId) const;
    void setTracked(const QString& productId, bool tracked);
    // "qty" - "consumed" (a missing or non-number field counts 0).
    static double remainingOf(const Json& lot);
    // The product's lots with something remaining, earliest expiry (as text) first.
    std::vector<const Json*> lotsOf(const QString& productId) const;
    bool hasAnyLot(const QString& productId) const;  // of any remaining
    double datedRemaining(const QString& productId) const;
    // The stock without a known date: stock - datedRemaining, never below 0.
    double unknownQty(const QString& productId, double stock) const;
    // What may be sold: the stock when not tracked, else the smaller of it and the unexpired lots.
    double sellable(const QString& productId, double stock) const;

    // Takes `qty` from the lots, earliest expiry first (a tracked product skips expired lots),
    // recording each part under `key`; what the lots cannot cover is dropped.
    void consume(const QString& productId, const QString& key, double qty);
    // Gives back up to `qty` taken under `key`, newest allocation first.
    void restore(const QString& productId, const QString& key, double qty);
    // Raises "consumed" (earliest expiry first, expired lots too) until the dated remaining is at
    // most `qty`; records no allocation.
    void trimTo(const QString& productId, double qty);
    // A new lot; nothing for a date that does not exist or a quantity of 0 or less.
    std::optional<Json> addLot(const QString& productId, const QString& expiry, double qty, const Clock& clock,
                               const QString& lotNo = {});

    // lotsOf and isTracked of every product at once, in one walk over the lots (a list of thousands
    // of products asked one by one would walk every lot for each). The pointers are into these lots.
    struct Index {
        QHash<QString, std::vector<const Json*>> open;  // per product id, as lotsOf
        QSet<QString> tracked;
    };
    Index index() const;
    // The same for some products only (the rows a screen shows first of thousands): one walk over
    // the lots, and only theirs sorted.
    Index index(const QSet<QString>& products) const;

    // The allocations recorded under a key ({"lot", "qty"} each, oldest first); empty when none.
    std::vector<Json> allocationsOf(const QString& key) const;

    // Drops everything kept for a product that is gone: its lots, its tracking mark and the
    // allocations taken from those lots (a key left without any is dropped too).
    void forgetProduct(const QString& productId);

private:
    Json& lotsArray();
    Json& allocsObject();
    std::vector<Json*> lotsOfMutable(const QString& productId, bool withEmpty);
    Json* lotById(const std::string& id);
    Index indexOf(const QSet<QString>* only) const;

    static Json empty();
    Json root_ = empty();
    QDate today_;
    bool unreadable_ = false;
    bool changed_ = false;
};

}  // namespace kavlo::institution
