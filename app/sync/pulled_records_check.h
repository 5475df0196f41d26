#pragma once
// A pulled list whose records lost what their kind requires (books/record_requirements.h) against
// the records held here: a sale cut to its id, a customer without its balance. Such a text is not
// another device's change to merge but a book emptied elsewhere (a seller's device, a server that
// stores whatever it is sent): the pull keeps it aside as it keeps a text that does not fit its
// key, and the records here stay as they are.
//
// Only the rows whose text differs from the local row at the same place are read: the rows both
// lists share at their start and at their end are passed over by their bytes, and the keys of the
// rows between (store::bareRowKey) find each one's local record.

#include "store/stored_list.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace store {
class ListStore;
struct ScannedRows;
}  // namespace store

namespace pulled_check {

// The row keys of the pulled records that lost what their kind requires against the local record
// of the same key, in the pulled list's order. Rows are canonical texts, bookkeeping and all.
std::vector<std::string> emptiedRecords(std::string_view listKey, const std::vector<std::string_view>& local,
                                        const std::vector<std::string_view>& pulled);

// Whether the pulled text of a list empties a record the store holds under the key (read off the
// UI thread when either list is big). `pulledRows`: the pulled text already split, when the pull's
// check split it.
QCoro::Task<bool> emptiesLocalRecords(store::ListStore& lists, QString key, std::shared_ptr<const std::string> pulled,
                                      std::shared_ptr<store::ScannedRows> pulledRows);

}  // namespace pulled_check
