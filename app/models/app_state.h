#pragma once
// The one observable state object of the program: language, currency, theme, sign-in and
// section, the workspace handle and device id, the staff session and lock settings, the owner
// PIN and the paid-stamp settings. Every setter changes its field, writes the preferences, then
// emits `changed`; the state survives restarts through the preferences.

#include "models/user_role.h"
#include "security/owner_pin.h"
#include "models/paye_stamp.h"
#include "utils/json_util.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Clock;
class Preferences;
class AppConfig;

class AppState : public QObject {
    Q_OBJECT
public:
    AppState(Preferences& preferences, const AppConfig& config, const Clock& clock, QObject* parent = nullptr);

    // Reads every field from the preferences (making the device id and handle at first start).
    void loadPreferences();

    // Fields.
    QString locale() const { return locale_; }
    QString currency() const { return currency_; }
    bool darkMode() const { return darkMode_; }
    bool lockEnabled() const { return lockEnabled_; }
    bool isLoggedIn() const { return isLoggedIn_; }
    QStringList accountTypes() const { return accountTypes_; }
    std::optional<QString> activeSection() const { return activeSection_; }
    std::optional<QString> institutionType() const { return institutionType_; }
    std::optional<QString> lastAccountType() const { return lastAccountType_; }
    std::optional<QDateTime> lastSyncAt() const { return lastSyncAt_; }
    QString userHandle() const { return userHandle_; }
    QString deviceId() const { return deviceId_; }
    QString avatarPath() const { return avatarPath_; }
    QString userEmail() const { return userEmail_; }
    QString dataOwnerEmail() const { return dataOwnerEmail_; }
    UserRole role() const { return role_; }
    bool cashBoxGranted() const { return cashBoxGranted_; }
    QString currentUserName() const { return currentUserName_; }
    QString currentSellerId() const { return currentSellerId_; }
    QString staffSection() const { return staffSection_; }
    bool localUserSwitch() const { return localUserSwitch_; }
    bool userLocked() const { return userLocked_; }
    QString ownerPinHash() const { return ownerPinHash_; }
    int autoLockMinutes() const { return autoLockMinutes_; }
    bool payeStampOn() const { return payeStampOn_; }
    PayeStampMode payeStampMode() const { return payeStampMode_; }

    // Derived.
    bool isRTL() const { return locale_ == QLatin1String("ar"); }
    bool instHasProjects() const;
    bool instHasInventory() const;
    // Whether an institution of this type keeps an inventory ("commercial", "both").
    static bool typeHasInventory(const std::optional<QString>& type);
    bool isRemoteStaffSession() const { return role_ != UserRole::owner && !localUserSwitch_; }
    bool isLocalStaffSwitch() const { return role_ != UserRole::owner && localUserSwitch_; }
    AppUser currentUser() const { return AppUser(role_, cashBoxGranted_); }
    bool hasOwnerPin() const { return !ownerPinHash_.isEmpty(); }
    bool pinLockOnStart() const { return pinLockOnStart_ && hasOwnerPin(); }

    // Account-level setters.
    void setLanguage(const QString& code);
    void setCurrency(const QString& code);
    void setDarkMode(bool on);
    void setActiveSection(const QString& section);
    void setInstitutionType(const QString& type);
    void setLastSyncedNow();
    void restoreHandle(const QString& handle);
    QString regenerateHandle();
    void setDataOwnerEmail(const QString& email);
    void setLoggedIn(bool value);
    void clearForAccountSwitch();
    void setPayeStamp(std::optional<bool> on, std::optional<PayeStampMode> mode);
    void setAvatarPath(const QString& path);

    // Staff sessions and the user lock.
    void setOwnerSession();
    void setSellerSession(const QString& name, const QString& staffId);
    void setSupervisorSession(const QString& name, const QString& staffId, bool cashBoxGranted = false);
    void setStaffSection(const QString& section);
    void switchToStaffLocally(const QString& staffId, const QString& name, bool isSupervisor);
    void returnToOwnerLocally();
    void lockUser();
    void refreshSupervisorCashBoxGrant();

    // The owner PIN (kept as a salted slow hash; see services/owner_pin.h).
    void setOwnerPin(const QString& pin);
    // False when no PIN is set, while a wait after wrong tries runs, or for a wrong PIN. A right
    // PIN kept in the old form is re-stored in the new form.
    bool verifyOwnerPin(const QString& pin);
    // Milliseconds until the next PIN try is taken (0: now); the rule is owner_pin::Attempts.
    qint64 ownerPinRetryAfterMs() const;
    // Ends the wait after wrong PINs (a correct support code).
    void liftOwnerPinWait();
    QString pinResetNonce();
    void consumePinResetNonce();
    void setLockEnabled(bool on);
    void setAutoLockMinutes(int minutes);
    void setPinLockOnStart(bool on);

    // The staff accounts as stored (the list under "kavlo_app_users"), or nothing when they
    // cannot be read; used to refresh a supervisor's cash-box grant.
    using StaffAccountsReader = std::function<std::optional<Json>()>;
    void setStaffAccountsReader(StaffAccountsReader reader) { staffAccountsReader_ = std::move(reader); }

    // Where the acting staff member is published (id and name; both empty for the owner).
    using ActorPublisher = std::function<void(const QString& staffId, const QString& staffName)>;
    void setActorPublisher(ActorPublisher publisher) { actorPublisher_ = std::move(publisher); }

    // The stamp this state resolves once it has loaded its settings (the context's, at start-up).
    // The stamp resolves to nothing once this state is gone.
    void setPayeStampTarget(PayeStamp* stamp) { payeStampTarget_ = stamp; }

    // "KVL-" and two groups of four upper-case hexadecimal digits from the seed's hexadecimal
    // characters; a seed with fewer than eight gives random digits.
    static QString generateHandle(const QString& seed);

signals:
    void changed();

private:
    void syncActor();
    void unlockUser();
    std::optional<PayeStampMode> resolvePayeStamp() const;
    owner_pin::Attempts pinAttempts() const { return owner_pin::Attempts(prefs_, clock_); }

    Preferences& prefs_;
    const AppConfig& config_;
    const Clock& clock_;
    StaffAccountsReader staffAccountsReader_;
    ActorPublisher actorPublisher_;
    PayeStamp* payeStampTarget_ = nullptr;

    QString locale_ = QStringLiteral("ar");
    QString currency_ = QStringLiteral("USD");
    bool darkMode_ = false;
    bool lockEnabled_ = false;
    bool isLoggedIn_ = false;
    QStringList accountTypes_;
    std::optional<QString> activeSection_;
    std::optional<QString> institutionType_;
    std::optional<QString> lastAccountType_;
    std::optional<QDateTime> lastSyncAt_;
    QString userHandle_;
    QString deviceId_;
    QString avatarPath_;
    QString userEmail_;
    QString dataOwnerEmail_;
    UserRole role_ = UserRole::owner;
    bool cashBoxGranted_ = false;
    QString currentUserName_;
    QString currentSellerId_;
    QString staffSection_;
    bool localUserSwitch_ = false;
    bool userLocked_ = false;
    QString ownerPinHash_;
    int autoLockMinutes_ = 0;
    bool pinLockOnStart_ = false;
    bool payeStampOn_ = true;
    PayeStampMode payeStampMode_ = PayeStampMode::both;
};
