#pragma once
// Catalogues: named groups of products (drinks, cleaning, spare parts) that a person makes to
// filter long product lists. A product may sit in any number of them. The shop keeps its list
// under "kavlo_catalogs" of the main database, the institution under "inst_catalogs" of its own;
// a product names its catalogues by id in "catalogs" (the institution's in its side records).
//
// A catalogue record: {"name" (trimmed), "createdAt", "id", then "status": "deleted" and
// "modifiedAt" once deleted or renamed}. Catalogues are deleted softly and never leave the list;
// one is live unless its status is "deleted" (a "trashed" one is live). Names are compared by
// their name key (trimmed, lower case, runs of white space one blank) and are unique among the
// live ones.
//
// CatalogBook holds nothing: a screen loads a list, changes it with these calls and saves it.
// Filter values of the product lists: "*" all products, "-" the products in no live catalogue,
// otherwise one catalogue id.

#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <vector>

class Clock;

namespace kavlo::books {
class Books;
}

namespace kavlo::stock {

// How many products pass each filter value: every product, those in no live catalogue, and those
// in each live catalogue (a product in two counts in both).
struct CatalogCounts {
    int all = 0;
    int general = 0;
    QHash<QString, int> byCatalog;

    int of(const QString& filter) const;
};

class CatalogBook {
public:
    CatalogBook() = delete;

    static constexpr const char* kAll = "*";
    static constexpr const char* kGeneral = "-";

    // The stored list, read afresh; an unreadable stored text reads as an empty list that no save may
    // write over (the save throws and the text stays). Store errors are thrown.
    static RecordList load(books::Books& books, bool institution = false);
    // Gives every entry without a non-empty text "id" a new id, then saves it as a change of the list
    // alone (merging with what was stored since the list was loaded). Store errors are thrown.
    static void save(books::Books& books, RecordList& catalogs, bool institution = false, const Clock* clock = nullptr);

    // Copies of the live catalogues ordered by their "name" in plain character-code order (upper
    // case before lower case, no folding).
    static std::vector<Json> live(const std::vector<Json>& catalogs);
    // The ids (in their text form) of the live catalogues.
    static QSet<QString> liveIdSet(const std::vector<Json>& catalogs);
    // The first live catalogue whose name key is the name's key, or null.
    static const Json* byName(const std::vector<Json>& catalogs, const QString& name);
    static Json* byName(std::vector<Json>& catalogs, const QString& name);
    // Whether a live catalogue other than the one of `exceptId` has the name's key (a rename that
    // may change only the letters' case of its own name passes its own id).
    static bool nameTaken(const std::vector<Json>& catalogs, const QString& name, const QString& exceptId = {});
    // The live catalogue whose id (in its text form) is `id`, or null: the one a product list has open.
    static const Json* liveById(const std::vector<Json>& catalogs, const QString& id);
    // Appends {"name", "createdAt", "id"} and returns a copy of it; nothing for a blank name or a
    // name a live catalogue already has. A deleted catalogue does not hold its name. The caller saves.
    static std::optional<Json> create(std::vector<Json>& catalogs, const QString& name, const Clock* clock = nullptr);
    // Deletes softly: "status" = "deleted", "modifiedAt" = now. The caller saves.
    static void remove(Json& catalog, const Clock* clock = nullptr);
    // A rename as the inventory screens do it, after the name dialog accepted the name: "name" and
    // "modifiedAt" = now. The caller saves.
    static void rename(Json& catalog, const QString& name, const Clock* clock = nullptr);

    // The non-empty text entries of the product's "catalogs", in stored order (duplicates kept).
    static QStringList idsOf(const Json& product);
    // The product's ids that are in `liveIds`.
    static QSet<QString> liveIdsOf(const Json& product, const QSet<QString>& liveIds);
    // "catalogs" = the distinct non-empty ids in first-seen order; removed when there are none.
    static void setIds(Json& product, const QStringList& ids);
    static void addTo(Json& product, const QString& catalogId);
    static void removeFrom(Json& product, const QString& catalogId);
    // "*" passes every product; "-" a product without a live catalogue; an id a product whose live
    // catalogues include it.
    static bool matches(const Json& product, const QString& filter, const QSet<QString>& liveIds);
    // The counts of every filter value in one walk over the products (what `matches` would count).
    static CatalogCounts counts(std::span<const Json> products, const QSet<QString>& liveIds);

    // The name key of catalogues and shelves: trimmed, lower case, every run of white space one blank.
    static QString norm(const QString& name);
};

// Whether a record is live for the catalogue and shelf rules: its status is not "deleted".
bool isLive(const Json& record);

// The position of a product in a list: by its non-empty text "id"; failing that by its trimmed
// name, a product that is not deleted first, then any; -1 when neither finds it.
int indexOfItem(const std::vector<Json>& items, const Json& item);

// The products a catalogue's add picker shows for a typed text: all for a blank text; otherwise
// those whose name (lower case) contains the trimmed text in lower case, or whose "barcode"
// contains it exactly as typed.
bool pickerShows(const Json& item, const QString& typed);
// Units on hand the picker shows: the whole part of "quantity" minus that of "sold".
qint64 pickerRemaining(const Json& item);

}  // namespace kavlo::stock
