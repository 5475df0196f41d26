/*
 * Keeps the lock settings as one JSON object in the books and offers them through asynchronous
 * getters and setters. A getter works on a snapshot() of the object; a setter hands change() a
 * small function that edits it, and change() writes the result back whole. Both hold a turn
 * between acquire() and release() while they work. When read() finds no usable object, it may
 * first build one from the older secure-storage entries, which needs the preferences given to
 * configure().
 */
#include "security/inventory_password.h"

#include "books/books.h"
#include "books/books_change.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "utils/log.h"

#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QPointer>

namespace {
QString key(const char* k) { return QString::fromLatin1(k); }

// Gives nullopt for a missing field and for one that is not text, while a stored empty text comes
// back as an empty string.
std::optional<QString> textField(const Json& record, const char* name) {
    const Json* v = json::field(record, name);
    if (!v || !v->is_string()) return std::nullopt;
    return QString::fromStdString(v->get<std::string>());
}
}  // namespace

// Both pointers are kept but not owned, so the objects must outlive their use here. Either may be
// null: without preferences no old entries are moved, and without secure storage the move is
// simply marked as done.
void InventoryPasswordService::configure(Preferences* preferences, SecureStorage* secure) {
    prefs_ = preferences;
    secure_ = secure;
}

// Shared by setPassword(), verify() and the move from the old entries, so a stored and a typed
// password pass through the same steps. The password is neither trimmed nor case-folded.
QString InventoryPasswordService::hash(const QString& password) {
    const QByteArray text = (QString::fromLatin1(salt) + u':' + password).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

// Takes the next ticket and suspends until serving_ reaches it. With tickets 0, 1 and 2, ticket 0
// passes at once; after its release serving_ is 1, so ticket 1 goes on while ticket 2 finds 1 != 2
// and waits for the next signal. Each acquire() needs one release(), or later tickets wait
// forever.
QCoro::Task<> InventoryPasswordService::acquire() {
    const quint64 mine = nextTicket_++;
    while (serving_ != mine) co_await qCoro(this, &InventoryPasswordService::turnDone);
}

void InventoryPasswordService::release() {
    // The count must go up before the signal, because a resumed waiter compares serving_ with its
    // ticket again.
    ++serving_;
    emit turnDone();
}

// A text that is missing, empty or not a JSON object leads on to the second block. Standard
// exceptions are logged and absorbed in both, so callers get an object and go on to their
// release().
QCoro::Task<Json> InventoryPasswordService::read() {
    try {
        const auto text = books_.text(kavlo::books::keys::inventoryLock);
        if (text && !text->empty()) {
            const auto parsed = json::parse(*text);
            if (parsed && parsed->is_object()) co_return *parsed;
        }
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the inventory password record failed:" << e.what();
    }
    try {
        // Without preferences there is no telling whether the move was already made, so it is not
        // tried. This check also lets migrateFromLegacy() use prefs_ without testing it.
        if (!prefs_ || prefs_->getBool(key(migratedKey)).value_or(false)) co_return Json::object();
        const auto migrated = co_await migrateFromLegacy();
        co_return migrated.value_or(Json::object());
    } catch (const std::exception& e) {
        qCWarning(kavloPlatform).noquote() << "moving the old inventory password entries failed:" << e.what();
        co_return Json::object();
    }
}

// Replaces the stored text whole and ignores its previous value, so a field left out of the record
// is gone afterwards. Callers must therefore pass the complete object, not just the changed field.
bool InventoryPasswordService::write(const Json& record) {
    try {
        kavlo::books::BooksChange change(books_);
        change.putText(kavlo::books::keys::inventoryLock,
                       [text = json::dump(record)](const std::optional<std::string>&) { return std::optional<std::string>(text); });
        change.commit();
        return true;
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "storing the inventory password record failed:" << e.what();
        return false;
    }
}

// Runs inside the turn its caller holds, so it calls write() directly; going through change()
// would wait for a turn that cannot come.
QCoro::Task<std::optional<Json>> InventoryPasswordService::migrateFromLegacy() {
    if (!secure_) {
        prefs_->setBool(key(migratedKey), true);
        co_return std::nullopt;
    }
    std::optional<QString> enabled, value, phone, code;
    try {
        enabled = co_await secure_->read(key(legacyEnabled));
        value = co_await secure_->read(key(legacyValue));
        phone = co_await secure_->read(key(legacyPhone));
        code = co_await secure_->read(key(legacyPhoneCode));
    } catch (const std::exception& e) {
        qCWarning(kavloPlatform).noquote() << "reading the old inventory password entries failed:" << e.what();
        co_return std::nullopt;  // unreadable: nothing produced, nothing deleted, tried again later
    }
    if (!enabled && !value && !phone && !code) {
        prefs_->setBool(key(migratedKey), true);
        co_return std::nullopt;
    }
    Json record = Json::object();
    // Only the exact text "true" switches the lock on; "1", "True" or no entry gives false. The
    // field is written as a boolean because isEnabled() accepts nothing else.
    record["enabled"] = enabled && *enabled == QLatin1String("true");
    // The old entry goes through hash() so that verify() can compare against it. An empty one
    // leaves "pwdHash" out, and verify() then answers false.
    if (value && !value->isEmpty()) record["pwdHash"] = hash(*value).toStdString();
    if (phone) record["phone"] = phone->toStdString();
    if (code) record["phoneCode"] = code->toStdString();
    // Only a stored record lets the old entries go; otherwise the next read tries again.
    if (!write(record)) co_return record;
    // Set before the removals: if one of them fails, an old entry stays behind, but the move is
    // not repeated over newer settings.
    prefs_->setBool(key(migratedKey), true);
    for (const char* k : {legacyEnabled, legacyValue, legacyPhone, legacyPhoneCode}) {
        // Each removal has its own try, so one failure does not keep the remaining entries from
        // being removed.
        try {
            co_await secure_->remove(key(k));
        } catch (const std::exception& e) {
            qCWarning(kavloPlatform).noquote() << "removing an old inventory password entry failed:" << e.what();
        }
    }
    co_return record;
}

// Takes a turn even for reading, because read() may itself store a moved record. A getter also
// waits for changes queued before it and sees their result.
QCoro::Task<Json> InventoryPasswordService::snapshot() {
    co_await acquire();
    Json record = co_await read();
    release();
    co_return record;
}

// One turn covers read, edit and write. If setPhone() and setPhoneCode() are started together, the
// second reads an object that already holds the new phone.
QCoro::Task<bool> InventoryPasswordService::change(Change apply) {
    co_await acquire();
    Json record = co_await read();
    apply(record);
    const bool stored = write(record);
    release();
    co_return stored;
}

QCoro::Task<bool> InventoryPasswordService::isEnabled() {
    const Json record = co_await snapshot();
    const Json* v = json::field(record, "enabled");
    co_return v && v->is_boolean() && v->get<bool>();
}

QCoro::Task<bool> InventoryPasswordService::setEnabled(bool on) {
    Change apply = [on](Json& r) { r["enabled"] = on; };
    const bool stored = co_await change(std::move(apply));
    co_return stored;
}

// Only the digest is captured for the queued edit. The "enabled" field stays as it was, so setting
// a password does not switch the lock on.
QCoro::Task<bool> InventoryPasswordService::setPassword(QString password) {
    const std::string digest = hash(password).toStdString();
    Change apply = [digest](Json& r) { r["pwdHash"] = digest; };
    const bool stored = co_await change(std::move(apply));
    co_return stored;
}

QCoro::Task<bool> InventoryPasswordService::verify(QString password) {
    const Json record = co_await snapshot();
    const auto stored = textField(record, "pwdHash");
    co_return stored && *stored == hash(password);
}

// Erasing an absent key does nothing, so clearing twice is harmless; "enabled" and the recovery
// phone stay.
QCoro::Task<bool> InventoryPasswordService::clearPassword() {
    Change apply = [](Json& r) { r.erase("pwdHash"); };
    const bool stored = co_await change(std::move(apply));
    co_return stored;
}

QCoro::Task<std::optional<QString>> InventoryPasswordService::getPhone() {
    const Json record = co_await snapshot();
    co_return textField(record, "phone");
}

QCoro::Task<bool> InventoryPasswordService::setPhone(QString phone) {
    const std::string value = phone.toStdString();
    Change apply = [value](Json& r) { r["phone"] = value; };
    const bool stored = co_await change(std::move(apply));
    co_return stored;
}

QCoro::Task<std::optional<QString>> InventoryPasswordService::getPhoneCode() {
    const Json record = co_await snapshot();
    co_return textField(record, "phoneCode");
}

QCoro::Task<bool> InventoryPasswordService::setPhoneCode(QString code) {
    const std::string value = code.toStdString();
    Change apply = [value](Json& r) { r["phoneCode"] = value; };
    const bool stored = co_await change(std::move(apply));
    co_return stored;
}

QCoro::Task<bool> InventoryPasswordService::setRecoveryPhone(QString phone, QString code) {
    const std::string p = phone.toStdString();
    const std::string c = code.toStdString();
    Change apply = [p, c](Json& r) {
        r["phone"] = p;
        r["phoneCode"] = c;
    };
    const bool stored = co_await change(std::move(apply));
    co_return stored;
}

QCoro::Task<QString> InventoryPasswordService::recoveryCountryCode() {
    const auto code = co_await getPhoneCode();
    // A code of blanks counts as none, but a usable one is returned untrimmed: " +20" keeps its
    // leading space.
    if (code && !code->trimmed().isEmpty()) co_return *code;
    co_return QString::fromLatin1(recoveryDefaultCode);
}
