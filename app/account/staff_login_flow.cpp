/*
 * Decides a staff sign-in through a fixed order of checks, where a failed check ends the run with
 * its own outcome. run() reaches storage, network and screen only through the functions in steps_:
 * the service's answer comes first, then a possible change of workspace, the pull, the local
 * password check and signIn. After each awaited step it asks shown() and ends without a result
 * once the screen has gone.
 */
#include "account/staff_login_flow.h"

#include "utils/log.h"

#include <QRegularExpression>

namespace kavlo::staff {

bool isOwnerHandle(const QString& handle) {
    // Lower case does not match, so run() normalises first: "kvl-12ab-00ff" passes only as
    // "KVL-12AB-00FF".
    static const QRegularExpression shape(QStringLiteral("^KVL-[0-9A-F]{4}-[0-9A-F]{4}$"));
    return shape.match(handle).hasMatch();
}

QString normaliseHandle(const QString& typed) { return typed.trimmed().toUpper(); }

QCoro::Task<std::optional<StaffLoginResult>> StaffLoginFlow::run(QString typedHandle, QString password) {
    using O = StaffLoginOutcome;
    const QString handle = normaliseHandle(typedHandle);
    auto result = [](O outcome) { return std::optional<StaffLoginResult>(StaffLoginResult{outcome, 0, {}, {}}); };
    if (handle.isEmpty() || password.isEmpty()) co_return result(O::empty);
    if (!isOwnerHandle(handle)) co_return result(O::badHandle);
    // Checked before the service is asked, so a device that must wait sends no request.
    if (const qint64 wait = steps_.attemptsWaitMs(); wait > 0) {
        StaffLoginResult r{O::waiting, wait, {}, {}};
        co_return r;
    }

    try {
        // 1. The account service checks the pair; its staff grant replaces the stored one.
        const kavlo::Result<void, StaffLoginError> answer = co_await steps_.serviceLogin(handle, password);
        if (!steps_.shown()) co_return std::nullopt;
        const bool confirmed = answer.ok();
        if (!confirmed) {
            switch (answer.error()) {
            case StaffLoginError::invalid:
                steps_.noteWrong();
                co_return result(O::wrongPassword);
            case StaffLoginError::refused:
                co_return result(O::refused);
            case StaffLoginError::rateLimited:
                co_return result(O::rateLimited);
            case StaffLoginError::serverError:
                co_return result(O::serverError);
            case StaffLoginError::unsupported:
                co_return result(O::unsupported);
            // The one error that goes on: confirmed stays false, and the checks below then demand
            // the same workspace and an earlier online verification.
            case StaffLoginError::offline:
                break;
            }
        }
        const bool sameWorkspace = normaliseHandle(steps_.currentHandle()) == handle;
        // Offline, only a device of this workspace may decide from what it holds.
        if (!confirmed && !sameWorkspace) co_return result(O::offline);

        // 2. Another workspace's books: only now, after the service confirmed the credentials.
        if (!sameWorkspace) {
            if (steps_.hasUnsentChanges()) {
                const bool pushed = co_await steps_.pushUnsent();
                if (!steps_.shown()) co_return std::nullopt;
                // Asked again even after a successful push, so a change still unsent at this point
                // also prevents the wipe.
                if (!pushed || steps_.hasUnsentChanges()) co_return result(O::unsentChanges);
            }
            if (steps_.hasAnyData()) {
                const std::optional<bool> yes = co_await steps_.confirmSwitch();
                if (!steps_.shown()) co_return std::nullopt;
                // A dialog closed without an answer counts as a no.
                if (!yes.value_or(false)) co_return result(O::switchDeclined);
            }
            steps_.wipeAndTakeHandle(handle);
        }

        // 3. The owner's books, with the staff accounts.
        steps_.setSyncIdentity(handle);
        const bool pulled = co_await steps_.pull();
        if (!steps_.shown()) co_return std::nullopt;
        // A failed pull does not end the login by itself: staff accounts already on the device are
        // enough, and pulled only chooses which outcome is reported when there are none.
        if (!steps_.hasStaff()) co_return result(pulled ? O::noStaff : O::noConnection);

        // 4. The password against the synced accounts.
        const std::optional<SellerAccount> account = steps_.verify(password);
        if (!account) {
            steps_.noteWrong();
            co_return result(O::wrongPassword);
        }
        // An online confirmation is remembered for this handle and account id. An offline login
        // needs that same pair, so a correct password for an account never confirmed here still
        // ends as offline, with the count of wrong tries left uncleared.
        if (confirmed) {
            steps_.rememberVerified(handle, account->id);
        } else if (!steps_.verifiedOnline(handle, account->id)) {
            co_return result(O::offline);
        }
        steps_.clearAttempts();

        StaffLoginResult done;
        done.account = account;
        done.section = steps_.detectSection();
        steps_.signIn(*account, done.section);
        done.outcome = account->isSupervisor() ? O::signedInSupervisor : O::signedInSeller;
        co_return done;
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "the staff login failed:" << e.what();
        co_return result(O::failed);
    }
}

QCoro::Task<std::optional<StaffLoginResult>> runStaffLogin(StaffLoginSteps steps, QString handle, QString password) {
    // The flow lives in this coroutine's frame until run() finishes, which run() needs because it
    // uses steps_ after every wait.
    StaffLoginFlow flow(std::move(steps));
    co_return co_await flow.run(std::move(handle), std::move(password));
}

}  // namespace kavlo::staff
