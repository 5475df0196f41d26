#include "books/records.h"

namespace kavlo::books {

QString StaffAccountRecord::id() const {
    const Json* v = json::field(*record_, "id");
    if (!v || v->is_null()) return {};
    if (v->is_string()) return json::qstr(v->get<std::string>());
    return json::qstr(json::dump(*v));
}

}  // namespace kavlo::books
