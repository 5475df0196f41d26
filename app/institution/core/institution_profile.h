#pragma once
// The organisation profile ("org_info", institution database): a map of texts, the letterhead and
// numbering settings of the institution's documents. Its logo, stamp and signature are local image
// paths; each image crosses to the other devices only as a synced blob of its own
// ("inst_org_logo", "inst_org_stamp", "inst_org_signature"). A device writes another device's image
// into its documents folder ("org_<member>_synced_...") and keeps that path in its own copy of the
// profile, never pushed; a path is read and its image pushed only when it names a file of this
// device's documents folder.

#include "books/map_repository.h"
#include "books/storage_keys.h"
#include "books/write_error.h"
#include "storage/record_list.h"

#include <QString>

#include <array>
#include <map>

namespace kavlo::books {
class Books;
}

namespace kavlo::institution {

// The three images of the profile, in the order they are kept in step.
inline constexpr std::array<books::MapRepository::Logo, 3> kOrgImages{{
    {books::keys::instOrgLogo, "org_logo_synced", "logo"},
    {books::keys::instOrgStamp, "org_stamp_synced", "stamp"},
    {books::keys::instOrgSignature, "org_signature_synced", "signature"},
}};

struct InstitutionProfileHead {
    QString name;
    QString logoPath;
};

// From the institution's books; "" for what is absent or unreadable.
InstitutionProfileHead loadInstitutionProfileHead(books::Books& books);

// The profile with its image paths valid on this device (an image another device stored is
// written here first); an absent or unreadable profile reads empty. Store errors are thrown.
TextMap loadOrgInfo(books::Books& books);

// What the profile editor shows and saves. Texts are stored trimmed.
struct OrgProfileForm {
    // The text members, by key: "name", "city", "branch", "nif", "rc", "email", "phone", "whatsapp",
    // "iban", "legalRep", "legalNote", "paymentTerms", "serialPrefix", "defaultTaxRate".
    std::map<QString, QString> texts;
    bool taxEnabled = false;
    QString logo;  // local paths; "" for none
    QString stamp;
    QString signature;
    QString nextSerial = QStringLiteral("1");  // as the editor loaded it

    static const QStringList& textKeys();
    static OrgProfileForm of(const TextMap& profile);
};

// Saves the form over the profile as stored now (so counters taken meanwhile and keys the editor
// does not know survive): its texts trimmed, "taxEnabled" "1" or "0" and "defaultTaxRate" only with
// the tax on, the three image paths (each image pushed as its blob, an empty one for a removed or
// missing image), and "nextSerial" as stored, else the form's.
books::WriteResult saveOrgProfile(books::Books& books, const OrgProfileForm& form);

}  // namespace kavlo::institution
