/*
 * Binds the steps of the staff login to a real device: each step is a closure over the context's
 * API client, store, outbox, sync, sellers or app state, gathered into one StaffLoginSteps for the
 * login flow to call. Building it runs none of the login; it only fills in the closures. They keep
 * references into the context, so the context must outlive the returned steps. The pairs of handle
 * and account verified online live in the preferences, where one step writes them and another
 * looks them up.
 */
#include "account/staff_login_live.h"

#include "account/seller_service.h"
#include "account/session_end.h"
#include "app_context.h"
#include "books/books.h"
#include "books/list_repository.h"
#include "books/map_repository.h"
#include "books/storage_keys.h"
#include "models/app_state.h"
#include "net/kavlo_api.h"
#include "security/owner_pin.h"
#include "storage/local_store.h"
#include "sync/server_sync_service.h"
#include "sync/sync_outbox.h"

#include <memory>

namespace kavlo::staff {

namespace keys = books::keys;

namespace {

// Blank text and values that are not strings count as nothing, so {"name": "  ", "size": 5} gives
// false.
bool anyNonBlank(const TextMap& map) {
    for (const auto& [k, v] : map.entries.items())
        if (v.is_string() && !QString::fromStdString(v.get<std::string>()).trimmed().isEmpty()) return true;
    return false;
}

// The one spelling of a remembered pair, shared by the step that looks it up and the one that
// stores it: handle "shop" and account "7" give "shop/7". Another format here would leave the
// stored pairs unmatched.
QString verifiedEntry(const QString& handle, const QString& accountId) { return handle + QLatin1Char('/') + accountId; }

}  // namespace

// The first hit decides: merchant data wins when both kinds are present, and books with neither
// also give "merchant". It judges only what is stored locally, so a pull has to come before it for
// the answer to fit the workspace.
QString detectOwnerSection(AppContext& context) {
    books::Books& books = *context.books;
    if (!books.list(keys::inventory).list().rows.empty()) return QStringLiteral("merchant");
    if (anyNonBlank(books.map(keys::shopInfo).load())) return QStringLiteral("merchant");
    if (!books.read(keys::instProducts).rows.empty()) return QStringLiteral("institution");
    if (anyNonBlank(books.map(keys::orgInfo).load())) return QStringLiteral("institution");
    return QStringLiteral("merchant");
}

StaffLoginSteps liveStaffLoginSteps(AppContext& context, std::function<QCoro::Task<std::optional<bool>>()> confirmSwitch,
                                    std::function<bool()> shown) {
    Preferences& prefs = *context.platform.preferences;
    // Three closures share this one counter, and the shared pointer keeps it alive after this
    // function returns.
    auto attempts = std::make_shared<owner_pin::Attempts>(prefs, *context.clock, QString::fromLatin1(kStaffTriesKey),
                                                          QString::fromLatin1(kStaffRetryKey));
    AppState& state = *context.appState;
    StaffLoginSteps s;
    s.attemptsWaitMs = [attempts] { return attempts->waitMs(); };
    s.noteWrong = [attempts] { attempts->noteWrong(); };
    s.clearAttempts = [attempts] { attempts->clear(); };
    s.serviceLogin = [&context, &state](QString handle, QString password) {
        return context.api.staffLogin(state.deviceId(), std::move(password), std::move(handle));
    };
    s.currentHandle = [&state] { return state.userHandle(); };
    s.hasAnyData = [&context] { return context.store.hasAnyData(); };
    s.hasUnsentChanges = [&context] { return !context.outbox.pending().empty(); };
    // The other workspace's books are wiped only as a logout wipes them: once pulls after the
    // upload showed the server holding every local change.
    s.pushUnsent = [&context]() -> QCoro::Task<bool> {
        const LogoutUpload upload = co_await session_end::syncBeforeLogout(context.sync);
        // A successful upload is not enough by itself: an entry still queued in the outbox
        // afterwards also gives false.
        co_return upload.ok && context.outbox.pending().empty();
    };
    s.confirmSwitch = std::move(confirmSwitch);
    s.wipeAndTakeHandle = [&context, &state](const QString& handle) {
        // The wipe goes first, so an error thrown by it leaves the old handle in place. The new
        // handle is set last, after the clearing of the old account's state.
        context.store.wipeAllDatabases();
        context.sync.resetForLogout();
        state.clearForAccountSwitch();
        state.restoreHandle(handle);
    };
    s.setSyncIdentity = [&context, &state](const QString& handle) { context.sync.setIdentity(handle, state.deviceId()); };
    s.pull = [&context] { return context.sync.pullAndMerge(); };
    s.hasStaff = [&context] { return context.sellers->hasAny(); };
    s.verify = [&context](const QString& password) { return context.sellers->verifyByPassword(password); };
    s.verifiedOnline = [&prefs](const QString& handle, const QString& id) {
        return prefs.getStringList(QString::fromLatin1(kStaffVerifiedKey)).value_or(QStringList{}).contains(verifiedEntry(handle, id));
    };
    s.rememberVerified = [&prefs](const QString& handle, const QString& id) {
        QStringList list = prefs.getStringList(QString::fromLatin1(kStaffVerifiedKey)).value_or(QStringList{});
        // Verifying the same pair again adds no second entry.
        if (!list.contains(verifiedEntry(handle, id))) list << verifiedEntry(handle, id);
        prefs.setStringList(QString::fromLatin1(kStaffVerifiedKey), list);
    };
    s.detectSection = [&context] { return detectOwnerSection(context); };
    s.signIn = [&state](const SellerAccount& account, const QString& section) {
        state.setStaffSection(section);
        state.setLoggedIn(true);
        if (account.isSupervisor()) state.setSupervisorSession(account.name, account.id, account.cashBox);
        else state.setSellerSession(account.name, account.id);
    };
    s.shown = std::move(shown);
    return s;
}

}  // namespace kavlo::staff
