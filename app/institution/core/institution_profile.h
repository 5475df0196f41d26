#pragma once
// The organisation profile's name and logo path, as the institution's home shows them.

#include <QString>

namespace kavlo::books {
class Books;
}

namespace kavlo::institution {

struct InstitutionProfileHead {
    QString name;
    QString logoPath;
};

// From the institution's books; "" for what is absent or unreadable.
InstitutionProfileHead loadInstitutionProfileHead(books::Books& books);

}  // namespace kavlo::institution
