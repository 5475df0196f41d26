#pragma once
// The inventory password: whether the shop's products are protected, the password's hash and a
// recovery phone with its country code, kept whole in one record "kavlo_inv_lock" of the main
// database, which syncs like every other key (so every device of the workspace shares it), read
// and written through the books.
//
// The hash is SHA-256 of "mendal_stk_gate_w7:" followed by the password as typed, in lower-case
// hexadecimal: the form every device of a workspace compares against, so it cannot change here.
// Neither the password nor its hash is ever logged or shown.
//
// Every change reads the record, changes one field and writes it back; changes run strictly one
// after another (a queue inside the service), so two changes asked for in a row both survive.
// Setters answer whether the record was stored; reads that fail give the empty record.
// Earlier versions kept the same data in the secure storage; the first read that finds no record
// moves it here once per device ("inv_lock_migrated").

#include "books/storage_keys.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kavlo::books {
class Books;
}
class Preferences;
class SecureStorage;

class InventoryPasswordService : public QObject {
    Q_OBJECT
public:
    static constexpr auto storageKey = kavlo::books::keys::inventoryLock.key;
    static constexpr auto migratedKey = "inv_lock_migrated";
    static constexpr auto salt = "mendal_stk_gate_w7";
    // The country code a recovery starts on when none was stored with the phone.
    static constexpr auto recoveryDefaultCode = "+966";
    // The secure-storage entries of earlier versions.
    static constexpr auto legacyEnabled = "inv_pwd_enabled";
    static constexpr auto legacyValue = "inv_pwd_value";
    static constexpr auto legacyPhone = "inv_pwd_phone";
    static constexpr auto legacyPhoneCode = "inv_pwd_phone_code";

    // The application context owns the one object of a run; `configure` gives it the stores (start-up, tests).
    // `books` (the record is in their main database) must outlive this object.
    explicit InventoryPasswordService(kavlo::books::Books& books) : books_(books) {}
    void configure(Preferences* preferences, SecureStorage* secure);

    QCoro::Task<bool> isEnabled();
    QCoro::Task<bool> setEnabled(bool on);
    QCoro::Task<bool> setPassword(QString password);
    // False without a stored hash; does not look at "enabled".
    QCoro::Task<bool> verify(QString password);
    QCoro::Task<bool> clearPassword();
    QCoro::Task<std::optional<QString>> getPhone();
    QCoro::Task<bool> setPhone(QString phone);
    QCoro::Task<std::optional<QString>> getPhoneCode();
    QCoro::Task<bool> setPhoneCode(QString code);
    // Both in one write (the recovery phone changes as a pair).
    QCoro::Task<bool> setRecoveryPhone(QString phone, QString code);
    // The stored country code, recoveryDefaultCode when the record has none.
    QCoro::Task<QString> recoveryCountryCode();

    static QString hash(const QString& password);

signals:
    void turnDone();

private:
    kavlo::books::Books& books_;
    QCoro::Task<> acquire();
    void release();
    // The record under the queue (callers hold their turn).
    QCoro::Task<Json> read();
    bool write(const Json& record);
    QCoro::Task<std::optional<Json>> migrateFromLegacy();
    using Change = std::function<void(Json&)>;
    QCoro::Task<bool> change(Change apply);
    QCoro::Task<Json> snapshot();

    Preferences* prefs_ = nullptr;
    SecureStorage* secure_ = nullptr;
    quint64 nextTicket_ = 0;
    quint64 serving_ = 0;
};
