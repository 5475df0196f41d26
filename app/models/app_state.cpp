#include "models/app_state.h"

#include "platform/preferences.h"
#include "security/owner_pin.h"
#include "security/pin_reset.h"
#include "utils/app_config.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/time_text.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QUuid>

namespace {
const QString kLanguage = QStringLiteral("language");
const QString kCurrency = QStringLiteral("currency");
const QString kDarkMode = QStringLiteral("darkMode");
const QString kLockEnabled = QStringLiteral("lockEnabled");
const QString kIsLoggedIn = QStringLiteral("isLoggedIn");
const QString kAccountTypes = QStringLiteral("accountTypes");
const QString kActiveSection = QStringLiteral("activeSection");
const QString kInstitutionType = QStringLiteral("institutionType");
const QString kSuperInstType = QStringLiteral("superInstType");
const QString kLastAccountType = QStringLiteral("lastAccountType");
const QString kLastSyncAt = QStringLiteral("lastSyncAt");
const QString kUserHandle = QStringLiteral("userHandle");
const QString kDeviceId = QStringLiteral("deviceId");
const QString kAvatarPath = QStringLiteral("avatarPath");
const QString kUserEmail = QStringLiteral("userEmail");
const QString kDataOwnerEmail = QStringLiteral("dataOwnerEmail");
const QString kUserRole = QStringLiteral("userRole");
const QString kCashBoxGranted = QStringLiteral("cashBoxGranted");
const QString kCurrentUserName = QStringLiteral("currentUserName");
const QString kCurrentSellerId = QStringLiteral("currentSellerId");
const QString kStaffSection = QStringLiteral("staffSection");
const QString kLocalUserSwitch = QStringLiteral("localUserSwitch");
const QString kUserLocked = QStringLiteral("userLocked");
const QString kOwnerPinHash = QStringLiteral("ownerPinHash");
const QString kAutoLockMinutes = QStringLiteral("autoLockMinutes");
const QString kPinLockOnStart = QStringLiteral("pinLockOnStart");
const QString kPayeStampOn = QStringLiteral("payeStampOn");
const QString kPayeStampMode = QStringLiteral("payeStampMode");
const QString kPinResetNonce = QStringLiteral("pinResetNonce");

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
}  // namespace

AppState::AppState(Preferences& preferences, const AppConfig& config, const Clock& clock, QObject* parent)
    : QObject(parent), prefs_(preferences), config_(config), clock_(clock) {}

bool AppState::instHasProjects() const {
    return !institutionType_ || *institutionType_ == QLatin1String("services") ||
           *institutionType_ == QLatin1String("both");
}

bool AppState::instHasInventory() const { return typeHasInventory(institutionType_); }

bool AppState::typeHasInventory(const std::optional<QString>& type) {
    return type && (*type == QLatin1String("commercial") || *type == QLatin1String("both"));
}

QString AppState::generateHandle(const QString& seed) {
    QString hex;
    for (const QChar c : seed) {
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')) hex += c.toUpper();
    }
    if (hex.size() < 8) {
        static const char digits[] = "0123456789ABCDEF";
        hex.clear();
        for (int i = 0; i < 8; ++i) hex += QLatin1Char(digits[QRandomGenerator::system()->bounded(16)]);
    }
    return QStringLiteral("KVL-") + hex.left(4) + u'-' + hex.mid(4, 4);
}

void AppState::loadPreferences() {
    locale_ = prefs_.getString(kLanguage).value_or(QStringLiteral("ar"));
    currency_ = prefs_.getString(kCurrency).value_or(QStringLiteral("USD"));
    darkMode_ = prefs_.getBool(kDarkMode).value_or(false);
    lockEnabled_ = prefs_.getBool(kLockEnabled).value_or(false);
    isLoggedIn_ = prefs_.getBool(kIsLoggedIn).value_or(false);
    accountTypes_ = prefs_.getStringList(kAccountTypes).value_or(QStringList{});
    institutionType_ = prefs_.getString(kInstitutionType);
    (void)prefs_.getString(kSuperInstType);  // a key of older builds: read, no effect
    lastAccountType_ = prefs_.getString(kLastAccountType);
    activeSection_ = prefs_.getString(kActiveSection);
    if (activeSection_ && *activeSection_ == QLatin1String("personal")) {
        activeSection_.reset();
        prefs_.remove(kActiveSection);
    }
    lastSyncAt_.reset();
    if (const auto text = prefs_.getString(kLastSyncAt)) {
        if (const auto t = timetext::parseIso(*text)) lastSyncAt_ = t->toLocal();
    }
    payeStampOn_ = prefs_.getBool(kPayeStampOn).value_or(true);
    payeStampMode_ = payeStampModeFromName(prefs_.getString(kPayeStampMode).value_or(QString()));

    if (payeStampTarget_) {
        payeStampTarget_->setResolver([self = QPointer<const AppState>(this)]() -> std::optional<PayeStampMode> {
            if (!self) return std::nullopt;
            return self->resolvePayeStamp();
        });
    }

    deviceId_ = prefs_.getString(kDeviceId).value_or(QString());
    if (deviceId_.isEmpty()) {
        deviceId_ = newUuid();
        prefs_.setString(kDeviceId, deviceId_);
    }
    userHandle_ = prefs_.getString(kUserHandle).value_or(QString());
    if (userHandle_.isEmpty()) {
        userHandle_ = generateHandle(deviceId_);
        prefs_.setString(kUserHandle, userHandle_);
    }

    avatarPath_ = prefs_.getString(kAvatarPath).value_or(QString());
    userEmail_ = prefs_.getString(kUserEmail).value_or(QString());
    dataOwnerEmail_ = prefs_.getString(kDataOwnerEmail).value_or(QString());
    role_ = userRoleFromName(prefs_.getString(kUserRole).value_or(QString()));
    currentUserName_ = prefs_.getString(kCurrentUserName).value_or(QString());
    currentSellerId_ = prefs_.getString(kCurrentSellerId).value_or(QString());
    cashBoxGranted_ = prefs_.getBool(kCashBoxGranted).value_or(false);
    staffSection_ = prefs_.getString(kStaffSection).value_or(QString());
    localUserSwitch_ = prefs_.getBool(kLocalUserSwitch).value_or(false);
    userLocked_ = prefs_.getBool(kUserLocked).value_or(false);
    ownerPinHash_ = prefs_.getString(kOwnerPinHash).value_or(QString());
    autoLockMinutes_ = static_cast<int>(prefs_.getInt(kAutoLockMinutes).value_or(0));
    pinLockOnStart_ = prefs_.getBool(kPinLockOnStart).value_or(false);

    // Lock at start (in memory only).
    if (pinLockOnStart() && isLoggedIn_) userLocked_ = true;

    syncActor();
    emit changed();
}

std::optional<PayeStampMode> AppState::resolvePayeStamp() const {
    if (!payeStampOn_) return std::nullopt;
    return payeStampMode_;
}

void AppState::syncActor() {
    if (!actorPublisher_) return;
    if (role_ == UserRole::owner) {
        actorPublisher_(QString(), QString());
    } else {
        actorPublisher_(currentSellerId_, currentUserName_);
    }
}

void AppState::setLanguage(const QString& code) {
    locale_ = code;
    prefs_.setString(kLanguage, code);
    emit changed();
}

void AppState::setCurrency(const QString& code) {
    currency_ = code;
    prefs_.setString(kCurrency, code);
    emit changed();
}

void AppState::setDarkMode(bool on) {
    darkMode_ = on;
    prefs_.setBool(kDarkMode, on);
    emit changed();
}

void AppState::setActiveSection(const QString& section) {
    if (section == QLatin1String("personal")) return;
    activeSection_ = section;
    accountTypes_ = QStringList{section};
    lastAccountType_ = section;
    prefs_.setString(kActiveSection, section);
    prefs_.setStringList(kAccountTypes, accountTypes_);
    prefs_.setString(kLastAccountType, section);
    emit changed();
}

void AppState::setInstitutionType(const QString& type) {
    if (type != QLatin1String("commercial") && type != QLatin1String("services") && type != QLatin1String("both")) return;
    institutionType_ = type;
    prefs_.setString(kInstitutionType, type);
    emit changed();
}

void AppState::setLastSyncedNow() {
    const auto now = clock_.now();
    lastSyncAt_ = now.toLocal();
    prefs_.setString(kLastSyncAt, timetext::localIso(now));
    emit changed();
}

void AppState::restoreHandle(const QString& handle) {
    userHandle_ = handle;
    prefs_.setString(kUserHandle, handle);
    emit changed();
}

QString AppState::regenerateHandle() {
    userHandle_ = generateHandle(newUuid());
    prefs_.setString(kUserHandle, userHandle_);
    emit changed();
    return userHandle_;
}

void AppState::setDataOwnerEmail(const QString& email) {
    dataOwnerEmail_ = email;
    prefs_.setString(kDataOwnerEmail, email);
}

void AppState::setLoggedIn(bool value) {
    isLoggedIn_ = value;
    prefs_.setBool(kIsLoggedIn, value);
    if (!value) {
        accountTypes_.clear();
        activeSection_.reset();
        prefs_.remove(kAccountTypes);
        prefs_.remove(kActiveSection);
        role_ = UserRole::owner;
        currentUserName_.clear();
        currentSellerId_.clear();
        cashBoxGranted_ = false;
        staffSection_.clear();
        localUserSwitch_ = false;
        userLocked_ = false;
        for (const QString& key : {kUserRole, kCurrentUserName, kCurrentSellerId, kCashBoxGranted, kStaffSection,
                                   kLocalUserSwitch, kUserLocked}) {
            prefs_.remove(key);
        }
        syncActor();
    }
    emit changed();
}

void AppState::clearForAccountSwitch() {
    institutionType_.reset();
    accountTypes_.clear();
    activeSection_.reset();
    lastAccountType_.reset();
    lastSyncAt_.reset();
    dataOwnerEmail_.clear();
    staffSection_.clear();
    for (const QString& key : {kStaffSection, kInstitutionType, kSuperInstType, kAccountTypes, kActiveSection,
                               kLastAccountType, kLastSyncAt, kDataOwnerEmail}) {
        prefs_.remove(key);
    }
    emit changed();
}

void AppState::setPayeStamp(std::optional<bool> on, std::optional<PayeStampMode> mode) {
    if (on) payeStampOn_ = *on;
    if (mode) payeStampMode_ = *mode;
    prefs_.setBool(kPayeStampOn, payeStampOn_);
    prefs_.setString(kPayeStampMode, payeStampModeName(payeStampMode_));
    emit changed();
}

void AppState::setAvatarPath(const QString& path) {
    avatarPath_ = path;
    if (path.isEmpty()) {
        prefs_.remove(kAvatarPath);
    } else {
        prefs_.setString(kAvatarPath, path);
    }
    emit changed();
}

void AppState::setOwnerSession() {
    role_ = UserRole::owner;
    currentUserName_.clear();
    currentSellerId_.clear();
    cashBoxGranted_ = false;
    localUserSwitch_ = false;
    prefs_.setString(kUserRole, userRoleName(UserRole::owner));
    prefs_.setBool(kCashBoxGranted, false);
    prefs_.remove(kCurrentUserName);
    prefs_.remove(kCurrentSellerId);
    prefs_.remove(kLocalUserSwitch);
    syncActor();
    emit changed();
}

void AppState::setSellerSession(const QString& name, const QString& staffId) {
    role_ = UserRole::employee;
    currentUserName_ = name;
    currentSellerId_ = staffId;
    cashBoxGranted_ = false;
    prefs_.setString(kUserRole, userRoleName(UserRole::employee));
    prefs_.setString(kCurrentUserName, name);
    prefs_.setString(kCurrentSellerId, staffId);
    prefs_.setBool(kCashBoxGranted, false);
    syncActor();
    emit changed();
}

void AppState::setSupervisorSession(const QString& name, const QString& staffId, bool cashBoxGranted) {
    role_ = UserRole::supervisor;
    currentUserName_ = name;
    currentSellerId_ = staffId;
    cashBoxGranted_ = cashBoxGranted;
    prefs_.setString(kUserRole, userRoleName(UserRole::supervisor));
    prefs_.setString(kCurrentUserName, name);
    prefs_.setString(kCurrentSellerId, staffId);
    prefs_.setBool(kCashBoxGranted, cashBoxGranted);
    syncActor();
    emit changed();
}

void AppState::setStaffSection(const QString& section) {
    staffSection_ = section;
    prefs_.setString(kStaffSection, section);
    emit changed();
}

void AppState::unlockUser() {
    userLocked_ = false;
    prefs_.remove(kUserLocked);
}

void AppState::switchToStaffLocally(const QString& staffId, const QString& name, bool isSupervisor) {
    localUserSwitch_ = true;
    prefs_.setBool(kLocalUserSwitch, true);
    unlockUser();
    staffSection_ = activeSection_ && *activeSection_ == QLatin1String("institution") ? QStringLiteral("institution")
                                                                                       : QStringLiteral("merchant");
    prefs_.setString(kStaffSection, staffSection_);
    if (isSupervisor) {
        setSupervisorSession(name, staffId, false);
        refreshSupervisorCashBoxGrant();
    } else {
        setSellerSession(name, staffId);
    }
}

void AppState::returnToOwnerLocally() {
    unlockUser();
    staffSection_.clear();
    prefs_.remove(kStaffSection);
    setOwnerSession();
}

void AppState::lockUser() {
    if (userLocked_) return;
    userLocked_ = true;
    prefs_.setBool(kUserLocked, true);
    emit changed();
}

void AppState::refreshSupervisorCashBoxGrant() {
    if (role_ != UserRole::supervisor || currentSellerId_.isEmpty() || !staffAccountsReader_) return;
    try {
        const std::optional<Json> accounts = staffAccountsReader_();
        if (!accounts || !accounts->is_array()) return;
        bool granted = false;
        for (const Json& a : *accounts) {
            if (json::idOf(a) == currentSellerId_) {
                granted = json::boolean(a, "cashBox");
                break;
            }
        }
        if (granted == cashBoxGranted_) return;
        cashBoxGranted_ = granted;
        prefs_.setBool(kCashBoxGranted, granted);
        emit changed();
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the staff accounts for the cash box grant failed:" << e.what();
        // An unreadable list leaves the grant as it is.
    }
}

void AppState::setOwnerPin(const QString& pin) {
    ownerPinHash_ = owner_pin::hash(pin);
    prefs_.setString(kOwnerPinHash, ownerPinHash_);
    pinAttempts().clear();
    emit changed();
}

qint64 AppState::ownerPinRetryAfterMs() const { return pinAttempts().waitMs(); }

void AppState::liftOwnerPinWait() { pinAttempts().clear(); }

bool AppState::verifyOwnerPin(const QString& pin) {
    owner_pin::Attempts attempts = pinAttempts();
    if (!hasOwnerPin() || attempts.waitMs() > 0) return false;
    const QString salt = config_.value(QLatin1String(owner_pin::kLegacySaltKey), QLatin1String(owner_pin::kLegacySaltDefault));
    const owner_pin::Check check = owner_pin::verify(ownerPinHash_, pin, salt);
    if (!check.ok) {
        attempts.noteWrong();
        return false;
    }
    attempts.clear();
    if (check.needsRehash) {
        ownerPinHash_ = owner_pin::hash(pin);
        prefs_.setString(kOwnerPinHash, ownerPinHash_);
    }
    return true;
}

QString AppState::pinResetNonce() {
    const QString stored = prefs_.getString(kPinResetNonce).value_or(QString());
    if (stored.size() == 6) return stored;
    const QString nonce = pin_reset::newNonce();
    prefs_.setString(kPinResetNonce, nonce);
    return nonce;
}

void AppState::consumePinResetNonce() { prefs_.remove(kPinResetNonce); }

void AppState::setLockEnabled(bool on) {
    lockEnabled_ = on;
    prefs_.setBool(kLockEnabled, on);
    emit changed();
}

void AppState::setAutoLockMinutes(int minutes) {
    autoLockMinutes_ = minutes;
    prefs_.setInt(kAutoLockMinutes, minutes);
    emit changed();
}

void AppState::setPinLockOnStart(bool on) {
    pinLockOnStart_ = on;
    prefs_.setBool(kPinLockOnStart, on);
    emit changed();
}
