/*
 * Reads and writes the organisation profile, a text map stored under one key. An editor's form is
 * filled from that map by OrgProfileForm::of and goes back through saveOrgProfile, which loads the
 * map again and lays the form's values over it. The head is a lighter read for display that falls
 * back to its defaults, whereas a failed save is logged and answered as an error.
 */
#include "institution/core/institution_profile.h"

#include "books/books.h"
#include "books/records.h"
#include "utils/log.h"

namespace kavlo::institution {

// Loads the map without its images, since only the name and the logo's path are wanted. A failure
// of whatever type is caught, and fields already read keep their values.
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

// Nothing is caught here: a failed read reaches the caller, and saveOrgProfile turns it into its
// error answer. The image set must stay the one saveWithImages is given there.
TextMap loadOrgInfo(books::Books& books) { return books.map(books::keys::orgInfo).loadWithImages(kOrgImages); }

// One list drives both directions: a key added here is read by `of` and written by saveOrgProfile
// without further code.
const QStringList& OrgProfileForm::textKeys() {
    static const QStringList kKeys{
        QStringLiteral("name"),         QStringLiteral("city"),     QStringLiteral("nif"),
        QStringLiteral("rc"),           QStringLiteral("email"),    QStringLiteral("phone"),
        QStringLiteral("whatsapp"),     QStringLiteral("branch"),   QStringLiteral("iban"),
        QStringLiteral("legalRep"),     QStringLiteral("legalNote"), QStringLiteral("paymentTerms"),
        QStringLiteral("serialPrefix"), QStringLiteral("defaultTaxRate"),
    };
    return kKeys;
}

OrgProfileForm OrgProfileForm::of(const TextMap& profile) {
    OrgProfileForm form;
    for (const QString& key : textKeys()) form.texts[key] = profile.valueOr(key);
    // Only a stored "1" counts as on; a missing value or "true" reads as off.
    form.taxEnabled = profile.valueOr(QStringLiteral("taxEnabled")) == QLatin1String("1");
    form.logo = profile.valueOr(QStringLiteral("logo"));
    form.stamp = profile.valueOr(QStringLiteral("stamp"));
    form.signature = profile.valueOr(QStringLiteral("signature"));
    form.nextSerial = profile.valueOr(QStringLiteral("nextSerial"), QStringLiteral("1"));
    return form;
}

books::WriteResult saveOrgProfile(books::Books& books, const OrgProfileForm& form) {
    try {
        books::MapRepository repository = books.map(books::keys::orgInfo);
        // Starts from the stored map, not an empty one, so that entries the form does not know
        // survive the save.
        TextMap profile = loadOrgInfo(books);
        for (const QString& key : OrgProfileForm::textKeys()) {
            // Left for below, because its value depends on whether tax is enabled.
            if (key == QLatin1String("defaultTaxRate")) continue;
            const auto it = form.texts.find(key);
            // A key missing from the form overwrites the stored text with an empty one, so a
            // caller must start from a complete form, as `of` gives.
            profile.set(key, it == form.texts.end() ? QString() : it->second.trimmed());
        }
        profile.set(QStringLiteral("taxEnabled"), form.taxEnabled ? QStringLiteral("1") : QStringLiteral("0"));
        const auto rate = form.texts.find(QStringLiteral("defaultTaxRate"));
        // Saving with tax off drops the rate: a stored "19" becomes empty, and enabling tax later
        // does not bring it back.
        profile.set(QStringLiteral("defaultTaxRate"),
                    form.taxEnabled && rate != form.texts.end() ? rate->second.trimmed() : QString());
        profile.set(QStringLiteral("logo"), form.logo);
        profile.set(QStringLiteral("stamp"), form.stamp);
        profile.set(QStringLiteral("signature"), form.signature);
        // A serial taken while the editor was open is the stored counter: never set back.
        if (!profile.value(QStringLiteral("nextSerial"))) profile.set(QStringLiteral("nextSerial"), form.nextSerial);
        repository.saveWithImages(kOrgImages, profile);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "saving the organisation profile failed:" << e.what();
        return fail(books::writeErrorOf(e));
    }
    return success;
}

}  // namespace kavlo::institution
