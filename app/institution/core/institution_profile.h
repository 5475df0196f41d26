#pragma once
// The organisation profile's name and logo path, as the institution's home shows them.

#include <QString>

class LocalStore;

namespace kavlo::institution {

struct InstitutionProfileHead {
    QString name;
    QString logoPath;
};

// From the institution's store; "" for what is absent or unreadable.
InstitutionProfileHead loadInstitutionProfileHead(LocalStore& store);

}  // namespace kavlo::institution
