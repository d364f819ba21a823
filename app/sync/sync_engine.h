#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/account/shared_result.h"
#include "app/sync/live_channel.h"
#include "app/sync/remote_applier.h"
#include "app/sync/sync_status.h"
#include "app/sync/sync_store.h"
#include "core/broadcast.h"
#include "core/enum_names.h"

namespace qn {

class AccountService;
class CloudSyncApi;
class HlcClock;
class JournalChangeNotifier;
class JournalDatabase;
class JournalWipe;
class OutboxNotifier;
class SettingsSyncSource;
class SyncEntitySource;
class SyncStore;

// The cycle failed because the service speaks a newer record format.
QN_ERROR_TYPE(SyncSchemaTooNewException, Error);

// Where the engine stands with the signed-in account and the journal's owner; cycles
// run only while `running`. A session reaction moves it, `stop` ends it for good.
//   starting: a reaction decides (the state before the first one, too)
//   signedOut: no account signed in
//   running: the journal belongs to the signed-in account
//   switchPending: another owner's unsent changes wait for the user's choice
//   clearFailed: emptying the journal for a new owner failed; the next request retries
//   stopped: quitting, whatever ends after
QN_ENUM(SyncPhase, starting, signedOut, running, switchPending, clearFailed, stopped)

struct SyncEngineTiming {
    std::chrono::milliseconds debounce{2000};
    std::chrono::milliseconds retryBase{2000};
    std::chrono::milliseconds retryMax{60000};
    LiveChannelTiming live;
};

// Runs sync cycles for the signed-in account: one at a time, after local changes
// (debounced), on request and after failures with back-off. Everything runs on the UI
// thread; the database work of each step goes to the journal's worker between the
// editor's own writes, so typing never waits for a cycle.
class SyncEngine : public QObject {
    Q_OBJECT
public:
    using DeviceIdLoader = std::function<QCoro::Task<QString>()>;
    struct Parts {
        JournalDatabase &database;
        SyncStore &store;
        HlcClock &clock;
        OutboxNotifier &outbox;
        AccountService &account;
        CloudSyncApi &api;
        std::vector<SyncEntitySource *> sources; // tag, prompt, entry, photo (, settings)
        JournalChangeNotifier *journalChanges = nullptr;
        DeviceIdLoader deviceId;
        // Empties the journal when it changes owner; none: another owner's journal
        // always waits for the user's choice.
        JournalWipe *wipe = nullptr;
        // Photos whose file no blob holds yet: unsent too when the owner changes.
        std::function<QCoro::Task<std::int64_t>()> unsentPhotos = {};
        // The synced settings: one more source of the journal stream, and the settings
        // family stream shared with the account's other applications.
        SettingsSyncSource *settings = nullptr;
    };
    using Timing = SyncEngineTiming;

    static constexpr int kBatchRecords = 100;
    static constexpr std::int64_t kBatchBytes = 262144;
    static constexpr std::int64_t kRecordBytes = 65536;
    static constexpr int kRestampAttempts = 2;
    // Conflicting batches are rebatched this often in one push step, then the cycle
    // ends and a retry comes later, so a busy account never loops.
    static constexpr int kConflictRebatches = 3;
    // A server's retry-after longer than this is taken as this.
    static constexpr std::chrono::seconds kRetryAfterCap{3600};
    static constexpr const char *kFamilyApp = "harbolin";
    // The family step's spacing when nothing asks for it sooner.
    static constexpr std::chrono::seconds kFamilySpacing{60};

    explicit SyncEngine(Parts parts, Timing timing = {}, QObject *parent = nullptr);
    ~SyncEngine() override;

    QCoro::Task<> initSyncEngine();
    bool isInitialised() const { return m_initialised; }

    // Queues a reaction to the session of this user (none: signed out).
    QCoro::Task<> startSync(std::optional<QString> userId, bool force = false);
    // Completes when the work asked for is done: the running cycle's rerun, or a
    // cycle started now; at once when sync cannot run.
    QCoro::Task<> requestSync();
    void onAppResumed();
    // The user's answer when the signed-in account differs from the journal's owner
    // and the owner left unsent changes: accept discards them and hands the journal
    // over; cancel signs the new account out and keeps everything.
    QCoro::Task<> acceptAccountSwitch();
    QCoro::Task<> cancelAccountSwitch();
    std::optional<std::int64_t> pendingAccountSwitch() const;
    SyncPhase phase() const { return m_phase; }
    bool isPaused() const;
    // The local journal was emptied (a new owner, a sign-out): nothing of the old one
    // is counted, shown or remembered any more.
    void journalWiped();
    // Held by the sign-out sequence from its final push to its end: no cycle may start
    // while the account is logged out and the journal emptied.
    void setSigningOut(bool on) { m_signingOut = on; }
    bool isSigningOut() const { return m_signingOut; }
    // Deletes the account and ends its session. The journal stays on this computer,
    // no longer owned: the next account to sign in takes it over as its own instead
    // of wiping it. Gives the deletion job's id.
    QCoro::Task<QString> deleteAccount(QString confirm);
    bool isDeleting() const { return m_deleting; }
    // Forgets the deleted account's cursor and marks, keeping the journal and the clock.
    QCoro::Task<> resetAfterAccountDeletion();
    // Every change this computer could not hand over yet: outbox rows, photos no blob
    // holds and records it could not send.
    QCoro::Task<std::int64_t> countUnsent();
    // Sign-out and quitting: no timer left, the running cycle awaited.
    QCoro::Task<> quiesce();
    QCoro::Task<> stop();

    const SyncStatus &status() const { return m_status; }
    Broadcast<SyncStatus> &statusStream() { return m_statusStream; }
    // Sequence numbers of the service's photo-file notices.
    Broadcast<std::int64_t> &mediaStream() { return m_mediaStream; }
    LiveChannel &live() { return *m_live; }
    std::int64_t cursor() const { return m_cursor; }
    const QString &deviceId() const { return m_deviceId; }
    std::chrono::milliseconds retryDelay() const { return m_retryDelay; }
    bool retryScheduled() const { return m_retryTimer.isActive(); }
    int cyclesRun() const { return m_cyclesRun; }
    bool isCycleRunning() const { return m_cycle.has_value(); }

    // The steps, public for tests that drive them one at a time.
    QCoro::Task<> enqueueAllForFirstSync();
    QCoro::Task<bool> pushOutbox();
    QCoro::Task<> pullChanges();
    QCoro::Task<> runSnapshot();
    // Tombstones older than 90 days that nothing waits to send; all of them when no
    // account ever owned this journal.
    QCoro::Task<> purgeTombstones();
    // The closing steps of a cycle: the settings family stream, then a new owner's
    // settings becoming the account's.
    QCoro::Task<> syncSettingsFamily();
    QCoro::Task<> adoptSettings();
    bool isFamilyDisabled() const { return m_familyDisabled; }

signals:
    void cycleFinished();

private:
    // Every phase change goes through here: nothing leaves `stopped`.
    void enterPhase(SyncPhase phase);
    void setStatus(SyncStatus status);
    template <class F> void updateStatus(F change) {
        SyncStatus next = m_status;
        change(next);
        setStatus(std::move(next));
    }
    QCoro::Task<> onSessionChanged(std::optional<QString> userId);
    // False when the wipe failed; the status then shows "clear_failed".
    QCoro::Task<bool> wipeForNewOwner();
    // The service holds less than this computer has seen (restored from an older
    // copy): everything local goes again and the stream is read from its start, so
    // nothing is deleted for what the service forgot.
    QCoro::Task<> resendAfterServiceLoss();
    // Puts every live journal record (not the settings) in the outbox.
    QCoro::Task<> enqueueJournalAsUnsent();
    // Reads the device id once a user is there, and makes it the clock's node.
    QCoro::Task<> adoptDeviceId();
    QCoro::Task<> chainSession(QCoro::Task<> previous, std::optional<QString> userId);
    bool hasSession() const;
    void startCycle();
    bool canRerun() const;
    void completeRerunWaiters();
    QCoro::Task<> runCycle(SharedResult<Done> waiters);
    QCoro::Task<> cycleBody();
    QCoro::Task<> finishFailedCycle(std::exception_ptr failure);
    void scheduleRetry(std::optional<std::chrono::milliseconds> serverDelay = std::nullopt);
    void onOutboxChanged();
    QCoro::Task<> refreshPendingCount();
    void cancelTimers();
    // sent: the server refused the version that went out, so a later edit still goes.
    QCoro::Task<> rejectOutboxRow(OutboxEntry row, QString reason, bool sent = false);
    QCoro::Task<> setCursor(std::int64_t cursor);
    // The push step's parts, in order.
    struct BuiltChange {
        OutboxEntry row;
        std::optional<SyncChange> change; // none: no source for the entity
    };
    struct PushBatch {
        QString id;
        bool resumed = false; // stored under its id before: it goes as it is
        std::vector<SyncChange> changes;
        std::vector<OutboxEntry> taken; // their outbox rows, in the same order
    };
    // What the step has met so far, across its batches.
    struct PushProgress {
        int restamps = 0;
        int conflicts = 0;
        bool pullNeeded = false;
    };
    struct SentBatch {
        std::optional<PushResponse> reply; // none: refused, and handled
        PushProgress progress;
        bool stop = false; // conflicts exhausted: the step ends
    };
    QCoro::Task<std::vector<BuiltChange>> buildPayloads(std::vector<OutboxEntry> rows);
    // The records of the next batch that can go, within the limits for a new batch; the
    // ones that never can are refused here.
    QCoro::Task<PushBatch> takeBatch(OutboxBatch next);
    QCoro::Task<> holdBatch(QString id, std::vector<OutboxEntry> taken);
    // Sends the batch; a refusal the step can answer (stamps from the future, a conflict,
    // one record refused) is answered here and gives no reply.
    QCoro::Task<SentBatch> sendBatch(PushBatch batch, PushProgress progress);
    // The accepted batch acknowledged, its refused records noted; whether a pull must
    // follow.
    QCoro::Task<bool> settleReply(PushBatch batch, PushResponse reply, bool pullNeeded);
    QCoro::Task<> restampRows(std::vector<OutboxEntry> rows);
    QCoro::Task<> purgeParkedIfDue();
    QCoro::Task<> retryParkedRecords();
    QCoro::Task<bool> isFamilyAllowed();
    QCoro::Task<> runFamilySync();
    // The family stream's new cursor; below 0 when it speaks a newer record format.
    QCoro::Task<std::int64_t> pullFamily(std::int64_t since);
    QCoro::Task<std::int64_t> snapshotFamily();
    QCoro::Task<> applyFamilyPage(std::vector<SyncChange> changes);

    Parts m_parts;
    Timing m_timing;
    std::unique_ptr<RemoteApplier> m_applier;
    SyncStatus m_status;
    Broadcast<SyncStatus> m_statusStream;
    Broadcast<std::int64_t> m_mediaStream;
    std::unique_ptr<LiveChannel> m_live;
    bool m_initialised = false;
    QString m_deviceId = QStringLiteral("00000000000000000000000000000000");
    bool m_deviceIdAdopted = false;
    std::int64_t m_cursor = 0;
    bool m_snapshotNeeded = false;
    std::optional<SharedResult<Done>> m_cycle;       // the running cycle
    std::optional<SharedResult<Done>> m_nextWaiters; // callers of its rerun
    bool m_rerunRequested = false;
    std::chrono::milliseconds m_retryDelay{0};
    QTimer m_retryTimer;
    QTimer m_debounceTimer;
    std::optional<SharedResult<Done>> m_sessionChain;
    bool m_startRequested = false;
    std::optional<QString> m_chainUserId;
    std::optional<QString> m_activeUserId;
    SyncPhase m_phase = SyncPhase::starting;
    std::int64_t m_switchUnsent = 0; // what the previous owner left, while switchPending
    std::optional<QString> m_acceptedUserId;
    // Holds by the sequences that must not run beside a cycle; each overlaps any phase
    // (they quiesce, sign out or wipe in their middle) and is lifted only by its owner.
    bool m_quiescing = false;
    bool m_signingOut = false;
    bool m_deleting = false;
    std::optional<QDateTime> m_lastParkedPurgeAt;
    std::optional<SyncError> m_cycleRejection;
    int m_cyclesRun = 0;
    QStringList m_refusedSettings; // settings uids the server refused in this push step
    bool m_familyDue = true;       // a settings record moved, or the step never ran
    bool m_familyDisabled = false;
    std::optional<QDateTime> m_lastFamilyStepAt;
    bool m_conflictsExhausted = false;
    QMetaObject::Connection m_outboxConnection;
    Subscription m_users;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
