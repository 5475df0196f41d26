#pragma once
// Remembered free lines: after a sale, a quote or a cash-desk sale is saved, the names of its free
// lines are remembered with their last price, cost and unit under "kavlo_free_items" of the main
// database, so the free-line dialog can suggest them next time.
//
// An entry: {"name" (as first remembered, trimmed), "uses", "price" (double or null), "cost" and
// "unit" when a line had them, "lastUsed", "id"}. Entries are removed outright; one whose status
// is "deleted" (written elsewhere) is still passed over. Names are compared folded: trimmed, lower
// case, the alef forms with hamza or madda as the bare alef, teh marbuta as heh, alef maksura as
// yeh, runs of white space one blank.

#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QString>

#include <vector>

class Clock;

namespace kavlo::books {
class Books;
}

namespace kavlo::stock {

class FreeItemsBook {
public:
    FreeItemsBook() = delete;

    static constexpr int kMaxSuggestions = 8;

    // The stored list (an unreadable text reads as an empty list that no save may write over).
    // Store errors are thrown.
    static RecordList load(books::Books& books);
    // Remembers the free lines among `lines` (maps whose "tracked" is false and whose name is not
    // blank), in one load and one save; nothing is read or written when there are none. Store
    // errors are thrown (a stored text that is not a list stays as it is).
    static void rememberLines(books::Books& books, const std::vector<Json>& lines, const Clock* clock = nullptr);
    // At most 8 live entries for a typed text: those whose folded name starts with the folded
    // text, then those that contain it elsewhere, each group by "uses", most first (ties keep the
    // stored order). Nothing for a blank text.
    static std::vector<Json> suggest(const std::vector<Json>& items, const QString& query);
    // Removes every entry with this id and saves. Store errors are thrown.
    static void remove(books::Books& books, const QString& id);

    static QString norm(const QString& text);
};

}  // namespace kavlo::stock
