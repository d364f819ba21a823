/*
 * Runs the account operations as coroutines that ask through the prompts, act through the services
 * in Parts and report the outcome as a notice. A window can close during a co_await, so signing
 * out, deleting the account and revoking a device check isShown again before acting on an answer.
 * The prompts arrive as a raw pointer and must outlive the task. A false result covers a refusal,
 * a failure and a closed window alike.
 */
#include "app/features/account/account_flows.h"

#include "app/account/account_service.h"
#include "app/account/cloud_errors.h"
#include "app/photo_sync/sync_sign_out.h"
#include "app/store/journal_database.h"
#include "app/sync/sync_engine.h"
#include "app/sync/sync_store.h"
#include "core/log.h"

namespace qn {

AccountFlows::AccountFlows(Parts parts)
    : m_parts(parts) {}

// Blank values are skipped, not just absent ones: an e-mail of spaces with the name "Quill" gives
// "Quill", and with neither, the id "a1b2c3d4e5" gives "a1b2c3d4". The text is returned untrimmed
// because the comparison trims both sides.
QString AccountFlows::deleteConfirmationText(const AccountUser &user) {
    if (user.email && !user.email->trimmed().isEmpty())
        return *user.email;
    if (user.displayName && !user.displayName->trimmed().isEmpty())
        return *user.displayName;
    return user.id.left(8);
}

bool AccountFlows::deleteConfirmationMatches(const QString &typed, const QString &expected) {
    return typed.trimmed().compare(expected.trimmed(), Qt::CaseInsensitive) == 0;
}

QCoro::Task<std::vector<UnsendableEntry>> AccountFlows::unsendableEntries() {
    const std::vector<RefusedRecord> refused = co_await m_parts.store.listRefused();
    QStringList uids;
    std::vector<UnsendableEntry> entries;
    for (const RefusedRecord &r : refused)
        if (r.entity == QLatin1String("entry")) {
            uids << r.uid;
            entries.push_back({QString(), r.reason});
        }
    if (uids.isEmpty())
        co_return entries;
    // The lambda owns a copy of the uids. It adds one title per uid, empty when the row or its
    // title is missing, so index i here still matches entries[i] below.
    const QStringList titles = co_await m_parts.store.database().run([uids](db::Connection &c) {
        QStringList out;
        for (const QString &uid : uids) {
            const auto row =
                c.queryOne(QStringLiteral("SELECT title FROM entry_model WHERE uid = ?"), {uid});
            out << (row ? row->optionalText(QStringLiteral("title")).value_or(QString())
                        : QString());
        }
        return out;
    });
    for (qsizetype i = 0; i < titles.size() && i < qsizetype(entries.size()); ++i)
        entries[std::size_t(i)].title = titles[i].trimmed();
    co_return entries;
}

QCoro::Task<std::int64_t> AccountFlows::unsentCount() {
    co_return co_await m_parts.signOut.countUnsent();
}

QCoro::Task<bool> AccountFlows::signOutFlow(AccountPrompts *prompts) {
    if (!co_await prompts->confirmSignOut() || !prompts->isShown())
        co_return false;
    // The editor writes what was typed and lets go of its entry first, so nothing lands
    // in the journal after it was counted, and nothing after it was emptied.
    if (!co_await m_parts.actions.runPreSignOutChecks()) {
        if (prompts->isShown())
            prompts->notify(AccountNotice::checkFailed);
        co_return false;
    }
    if (!prompts->isShown())
        co_return false;
    // Stays false until the loss is confirmed. With 3 changes unsent, retry calls
    // signOutSync(false) again and may come back with a new count; a confirmed discard calls
    // signOutSync(true).
    bool discard = false;
    for (;;) {
        SignOutResult result;
        try {
            result = co_await m_parts.signOut.signOutSync(discard);
        } catch (const std::exception &e) {
            logError("conta: falha ao sair: ", e);
            if (prompts->isShown())
                prompts->notify(AccountNotice::failed);
            co_return false;
        }
        if (result.status != SignOutStatus::unsentChanges)
            break;
        if (!prompts->isShown())
            co_return false;
        const auto cannotSync = co_await unsendableEntries();
        const auto choice = co_await prompts->askUnsentChanges(result.unsent, cannotSync);
        if (!choice || !prompts->isShown())
            co_return false;
        if (*choice == UnsentChoice::discard) {
            // Declining this second question ends the whole flow; it does not go back to the first
            // one.
            if (!co_await prompts->confirmLosingUnsent(result.unsent) || !prompts->isShown())
                co_return false;
            discard = true;
        }
    }
    if (prompts->isShown())
        prompts->notify(AccountNotice::signedOut);
    co_return true;
}

QCoro::Task<bool> AccountFlows::confirmAccountSwitch(AccountPrompts *prompts) {
    SyncEngine &engine = m_parts.engine;
    if (engine.isInitialised())
        co_await engine.startSync(m_parts.account.userId());
    const auto pending = engine.pendingAccountSwitch();
    // An empty optional means no switch waits. A held 0 is still a switch and is asked about, with
    // nothing unsent for the previous account.
    if (!pending)
        co_return true;
    if (!prompts->isShown())
        co_return false;
    if (!co_await prompts->confirmAccountSwitch(*pending)) {
        co_await engine.cancelAccountSwitch();
        if (prompts->isShown())
            prompts->notify(AccountNotice::signInUndone);
        co_return false;
    }
    // The checks run after the consent and before the engine accepts, so the open entry is dealt
    // with while the switch is still undecided. If they fail, the switch is neither accepted nor
    // cancelled here.
    if (!co_await m_parts.actions.runPreSignOutChecks()) {
        if (prompts->isShown())
            prompts->notify(AccountNotice::checkFailed);
        co_return false;
    }
    co_await engine.acceptAccountSwitch();
    co_return true;
}

QCoro::Task<bool> AccountFlows::deleteAccountFlow(AccountPrompts *prompts) {
    const auto session = m_parts.account.currentSession();
    if (!session)
        co_return false;
    const AccountUser user = session->user;
    if (!co_await prompts->askDeleteAccount(deleteConfirmationText(user)) || !prompts->isShown())
        co_return false;
    // What the person types and what the engine receives can differ: without an e-mail they type
    // the name or the first 8 characters of the id, but the full id is sent.
    const QString confirm = user.email.value_or(user.id);
    try {
        co_await m_parts.engine.deleteAccount(confirm);
    } catch (const std::exception &e) {
        logError("conta: falha ao excluir a conta: ", e);
        if (prompts->isShown())
            prompts->notify(AccountNotice::failed);
        co_return false;
    }
    if (prompts->isShown())
        prompts->notify(AccountNotice::accountDeleted);
    co_return true;
}

QCoro::Task<bool> AccountFlows::revokeDevice(AccountPrompts *prompts, AccountDevice device) {
    if (!co_await prompts->confirmRevokeDevice(device.name) || !prompts->isShown())
        co_return false;
    try {
        co_await m_parts.account.deleteDevice(device.id);
    } catch (const std::exception &e) {
        logError("conta: falha ao sair de outro aparelho: ", e);
        if (prompts->isShown())
            prompts->notify(AccountNotice::failed);
        co_return false;
    }
    if (prompts->isShown())
        prompts->notify(AccountNotice::deviceSignedOut, device.name);
    co_return true;
}

// Failures are only logged, so a caller can await this without a try block and still run the lines
// after it.
QCoro::Task<> AccountFlows::syncNow() {
    if (!m_parts.account.currentSession())
        co_return;
    try {
        co_await m_parts.engine.requestSync();
    } catch (const std::exception &e) {
        logError("conta: falha ao sincronizar agora: ", e);
    }
}

QCoro::Task<std::vector<AccountDevice>> AccountFlows::loadDevices() {
    std::vector<AccountDevice> devices =
        co_await qn::loadDevices(&m_parts.account, &m_parts.client);
    std::erase_if(devices, [](const AccountDevice &d) { return d.appId != u"quillnest"; });
    // The current device comes first, then the most recently seen. The id settles equal times, so
    // the rows keep one order between loads.
    std::sort(devices.begin(), devices.end(), [](const AccountDevice &a, const AccountDevice &b) {
        if (a.current != b.current)
            return a.current;
        if (a.lastSeenAt != b.lastSeenAt)
            return a.lastSeenAt > b.lastSeenAt;
        return a.id < b.id;
    });
    co_return devices;
}

} // namespace qn
