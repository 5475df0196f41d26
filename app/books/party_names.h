#pragma once
// The names of the parties: one customer or supplier name may not stand for two accounts. Every
// write of "kavlo_customers" or "kavlo_suppliers" checks it inside its own transaction (a
// BooksChange or PreparedChange that holds either list runs `validate` by itself), with the lists
// as stored before and after the write: a write that creates or enlarges an ambiguous name group
// is refused (StateError accountNameInUse) and nothing of it is stored. It reads only the stored
// lists, so the books keep it below every module.

#include "books/list_validator.h"
#include "books/storage_keys.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace kavlo::books {

class PartyNames {
public:
    // Arabic marks, tatweel and direction or zero-width marks removed, alef forms made one,
    // trimmed, blanks collapsed, lower case. Empty for a name of blanks and marks.
    static QString key(const QString& name);
    // The key of a stored record's "name" (remembered: every checked write reads every name twice).
    static QString keyOf(const Json& record);
    // Neither "deleted" nor "trashed", read from the stored text without making a QString.
    static bool activeStored(const Json& record);

    // The lists the rule reads: the customers and the suppliers.
    static bool namesParties(StorageKey key);
    static QStringList lists();
    // The only members of a party the rule reads (the store parses no more of each row).
    static const std::vector<std::string>& fields();
    // Throws StateError("Account name already in use") when `written` creates or enlarges an
    // ambiguous name group of `stored`: a name key held by two accounts of other ids, by one id
    // twice on one side, or an empty name added.
    static void validate(const ListsByKey& stored, const ListsByKey& written);

    // The check of a write: this rule first when the write holds the customers or the suppliers,
    // then the writer's own check (`own`, which may be none), on the lists and members both read.
    static ListValidation checkOf(bool writesParties, ListValidation own);
};

}  // namespace kavlo::books
