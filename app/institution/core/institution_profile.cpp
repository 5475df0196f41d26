#include "institution/core/institution_profile.h"

#include "books/books.h"
#include "books/records.h"
#include "books/storage_keys.h"
#include "utils/log.h"

namespace kavlo::institution {

InstitutionProfileHead loadInstitutionProfileHead(books::Books& books) {
    InstitutionProfileHead head;
    try {
        const TextMap info = books.map(books::keys::orgInfo).load();
        const books::ProfileView profile(info);
        head.name = profile.name();
        head.logoPath = profile.logoPath();
    } catch (...) {
        qCWarning(kavloUi) << "reading the institution profile failed";
        // an unreadable profile shows the generic title and the icon
    }
    return head;
}

}  // namespace kavlo::institution
