// The institution's profile head: the name and logo its home shows, read from the institution's
// store.

#include "institution/core/institution_profile.h"
#include "storage/local_store.h"

#include "../services/store_fixture.h"

#include <gtest/gtest.h>

namespace {

using kavlo::institution::loadInstitutionProfileHead;

// Each table row puts its text in the store under org_info, or clears that key, then loads the
// head through the fixture's books and compares both fields.
class InstitutionProfileTest : public kavlo_test::StoreTest {};

TEST_F(InstitutionProfileTest, NameAndLogoAsStoredAndEmptyWhenAbsentOrUnreadable) {
    struct Case {
        const char* name;
        const char* stored;  // nullptr: nothing stored
        const char* expectedName;
        const char* expectedLogo;
    };
    const Case cases[] = {
        {"stored", R"({"name":"Clinic Atlas","logo":"/tmp/logo.png"})", "Clinic Atlas", "/tmp/logo.png"},
        {"no logo", R"({"name":"Clinic"})", "Clinic", ""},
        {"nothing stored", nullptr, "", ""},
        {"unreadable", "{not json", "", ""},
    };
    for (const Case& c : cases) {
        auto& institution = context.store.named(QStringLiteral("institution"));
        // The rows share one store, so the null row must remove the key: otherwise it would read
        // the "Clinic" left by the row before. The branch also keeps a null pointer out of
        // std::string.
        if (c.stored) institution.setString(QStringLiteral("org_info"), std::string(c.stored));
        else institution.remove(QStringLiteral("org_info"));
        const auto head = loadInstitutionProfileHead(*context.books);
        // EXPECT rather than ASSERT lets the later rows run after a mismatch, and c.name tells
        // which row failed.
        EXPECT_EQ(head.name, QString::fromUtf8(c.expectedName)) << c.name;
        EXPECT_EQ(head.logoPath, QString::fromUtf8(c.expectedLogo)) << c.name;
    }
}

}  // namespace
