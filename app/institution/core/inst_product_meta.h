#pragma once
// What the institution keeps beside each product ("inst_product_meta", one JSON object keyed by
// product id): its shelf ("shelfId"), the catalogues it belongs to ("catalogs", distinct ids, never
// empty) and, when it is counted by the carton, the pieces per carton ("cartonSize", 2 or more).
// The products themselves carry none of these; readers merge them into a product's map with
// `decorate`.
//
// The object is read as stored and kept: an entry that is not an object is carried on unchanged
// (it reads as no entry and refuses a change), so a write never drops what this version could not
// read. A stored text that is not an object at all is `unreadable`: it reads empty and a write over
// it is refused (`text` answers nothing).
//
// Every operation but `text` works in memory; the caller writes the text in its change.

#include "utils/json_util.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace kavlo::institution {

class InstProductMeta {
public:
    InstProductMeta() = default;
    // From the stored text (nothing: no text stored).
    explicit InstProductMeta(const std::optional<std::string>& stored);

    bool unreadable() const { return unreadable_; }
    // The text to store, entries left empty dropped; nothing when the stored text was unreadable.
    std::optional<std::string> text() const;
    bool changed() const { return changed_; }

    // The entry's "shelfId" as text; nothing without an entry or a shelf.
    std::optional<QString> shelfIdOf(const QString& productId) const;
    // The entry's "cartonSize" when it is a whole number above 1.
    std::optional<qint64> cartonSizeOf(const QString& productId) const;
    // The entry's "catalogs", each as text; empty without an entry or when it is not a list.
    QStringList catalogsOf(const QString& productId) const;
    // The product's map with the entry's "shelfId" and "catalogs" set (keys the entry lacks keep
    // what the map had); the map itself without an entry.
    Json decorate(const Json& product) const;

    // The setters answer false, changing nothing, when the product's stored entry is not an object.
    // The distinct non-empty ids, first seen first; "catalogs" removed when none is left.
    bool setCatalogs(const QString& productId, const QStringList& ids);
    // A size stores "cartonSize" (making the entry); nothing removes it (and makes no entry).
    bool setCartonSize(const QString& productId, std::optional<qint64> size);
    // A non-empty id stores "shelfId" (making the entry); nothing or an empty id removes it.
    bool setShelf(const QString& productId, const std::optional<QString>& shelfId);
    // Drops the product's entry, whatever its shape (the product itself is gone).
    void forgetProduct(const QString& productId);

private:
    const Json* entryOf(const QString& productId) const;
    // The product's entry to change (made when missing); null when the stored one is not an object.
    Json* editable(const QString& productId, bool make);

    Json root_ = Json::object();
    bool unreadable_ = false;
    bool changed_ = false;
};

}  // namespace kavlo::institution
