// The account group: the account, sync and journal counts, and the cloud state of every
// photo. The account screens' own actions (sign-in, sign-out and the account switch)
// are driven through those screens' commands where the build has them.
#include <QCryptographicHash>
#include <QFile>
#include <QJsonObject>

#include "app/account/account_actions.h"
#include "app/account/account_service.h"
#include "app/account/cloud_api_client.h"
#include "app/features/account/account_commands.h"
#include "app/features/account/account_dialogs.h"
#include "app/features/account/account_flows.h"
#include "app/harness/dev_harness.h"
#include "app/home/home_window.h"
#include "app/photo_sync/photo_blob_sync.h"
#include "app/photos/photo_file_store.h"
#include "app/store/journal_database.h"
#include "app/sync/sync_engine.h"
#include "app/sync/sync_service.h"
#include "app/sync/sync_store.h"
#include "core/log.h"

namespace qn {
namespace {

QString stateName(SyncState state) {
    // Keeps what follows the first dot, so a text "a.b" gives "b".
    return syncStateText(state).section(u'.', 1);
}

QString availabilityName(const std::optional<BlobAvailability> &value) {
    if (!value)
        return QStringLiteral("notAsked");
    switch (*value) {
    case BlobAvailability::ready:
        return QStringLiteral("ready");
    case BlobAvailability::downloading:
        return QStringLiteral("downloading");
    case BlobAvailability::failed:
        return QStringLiteral("failed");
    case BlobAvailability::notArrived:
        return QStringLiteral("notArrived");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can point out a new enumerator that is not handled.
    return QStringLiteral("notAsked");
}

// Gathers the reply of the account command. The context is taken by value because the coroutine
// suspends several times and its frame must own what it reads.
QCoro::Task<QJsonObject> accountReport(DevHarnessContext ctx) {
    const std::optional<AccountSession> &session = ctx.account->currentSession();
    // A session whose user has no id counts as signed out. The session is last read before the
    // first co_await, so signedIn and provider describe the same moment even if the account
    // changes while the counts run.
    const bool signedIn = session && !session->user.id.isEmpty();
    DevObject report;
    report.insert("signedIn", signedIn);
    report.insert("provider",
                  signedIn ? QJsonValue(session->provider) : QJsonValue(QJsonValue::Null));
    SyncEngine &engine = ctx.sync->engine();
    report.insert("syncState", stateName(engine.status().state));
    report.insert("pending", static_cast<qint64>(co_await ctx.syncStore->countOutbox()));
    report.insert("started", engine.isInitialised());
    // Pairs of report key and table name. SQL cannot bind a table name as a parameter, so the name
    // is joined into the text; it comes only from this list.
    for (const auto &[key, table] : std::vector<std::pair<const char *, const char *>>{
             {"entries", "entry_model"},
             {"photos", "photo_model"},
             {"tags", "tag_model"},
             {"prompts", "prompt_model"},
             {"tombstones", "sync_tombstone_model"}}) {
        const QString sql = QStringLiteral("SELECT count(*) AS n FROM ") + QLatin1String(table);
        // count(*) without GROUP BY gives exactly one row, even for an empty table, so the result
        // is read without a test.
        const std::int64_t n = co_await ctx.database->run(
            [sql](db::Connection &c) { return c.queryOne(sql)->integer(QStringLiteral("n")); });
        report.insert(QString::fromLatin1(key), static_cast<qint64>(n));
    }
    // Null means unknown, when signed out or when the list could not be read, and so differs from
    // a count of 0.
    QJsonValue devices(QJsonValue::Null), desktops(QJsonValue::Null), listed(QJsonValue::Null);
    if (signedIn) {
        std::exception_ptr failure;
        std::vector<AccountDevice> all;
        try {
            all = co_await loadDevices(ctx.account, ctx.cloud);
        } catch (...) {
            failure = std::current_exception();
        }
        // A failed read is only logged: the three device values stay null and the rest of the
        // report still goes out.
        if (failure) {
            logError("prova: falha ao ler os aparelhos: ", failure);
        } else {
            qint64 count = 0, desk = 0;
            bool current = false;
            for (const AccountDevice &d : all) {
                // The account's devices under another app id are left out of all three values.
                if (d.appId != QLatin1String("quillnest"))
                    continue;
                ++count;
                // A device without a platform counts as a device but not as a desktop: a macOS
                // one, a Windows one and one without a platform give devices 3 and desktops 2.
                if (d.platform && (*d.platform == DevicePlatform::macos ||
                                   *d.platform == DevicePlatform::windows ||
                                   *d.platform == DevicePlatform::linux_))
                    ++desk;
                current = current || d.current;
            }
            devices = count;
            desktops = desk;
            listed = current;
        }
    }
    report.insert("devices", devices);
    report.insert("desktops", desktops);
    report.insert("thisComputerListed", listed);
    // The cast gives null for any other kind of client; refusedWrites is then null, not 0.
    auto *readOnly = dynamic_cast<ReadOnlyCloudApiClient *>(ctx.cloud);
    report.insert("readOnly", readOnly != nullptr);
    report.insert("refusedWrites",
                  readOnly ? QJsonValue(static_cast<qint64>(readOnly->refusedRequests().size()))
                           : QJsonValue(QJsonValue::Null));
    co_return report;
}

// What cloudPhotos keeps of a row, copied out of the query so that it can be used after the
// database call ends. hasBlob needs both blob_id and sha256 in the table; sha256 is empty where
// the column is null.
struct PhotoRow {
    QString uid;
    QString fileName;
    bool hasBlob = false;
    QString sha256;
};

} // namespace

// Registers both commands, or neither when one of these five services is absent, so the handlers
// use them without a test. The account screens and the photo services are optional and are tested
// inside the commands.
void registerAccountDevExtensions(DevExtensions &ext, const DevHarnessContext &ctx) {
    if (!ctx.account || !ctx.sync || !ctx.syncStore || !ctx.cloud || !ctx.database)
        return;
    ext.registerCommand("account", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        // The inner lambda captures nothing and takes the context and arguments as parameters,
        // which are stored in the coroutine's frame. Captures would live in the closure object
        // instead, and that may be gone when the coroutine resumes.
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            const QString what = args.text("do", QStringLiteral("state"));
            if (what == u"signIn" || what == u"signOut" || what == u"resolve" ||
                what == u"delete" || what == u"info") {
                if (!ctx.accountScreens)
                    co_return DevReply::error(QStringLiteral("no account screens in this build"));
                HomeWindow *home = findHomeWindow(ctx);
                if (!home)
                    co_return DevReply::error(QStringLiteral("no home window"));
                // A QCoro task starts at once and runs on after its Task object is destroyed, so
                // dropping run below does not end the flow.
                const AccountScreenParts s = ctx.accountScreens();
                // The dialogs stay open for the driver; nothing waits for them here.
                if (what == u"signIn")
                    auto run = signInOver(home, s);
                else if (what == u"signOut")
                    auto run = signOutOver(home, s);
                else if (what == u"resolve")
                    auto run = confirmAccountSwitchOver(home, s);
                else if (what == u"info")
                    auto run = showAccountInfo(home);
                else
                    auto run = deleteAccountOver(home, s);
            } else if (what == u"syncNow") {
                // Goes through the screens' own flow where there is one, else straight to the
                // engine. Both are awaited, unlike the dialogs above, so the report is read after
                // the call has finished.
                if (ctx.accountScreens)
                    co_await ctx.accountScreens().flows.syncNow();
                else
                    co_await ctx.sync->engine().requestSync();
            } else if (what != u"state") {
                co_return DevReply::error(QStringLiteral("unknown do: ") + what);
            }
            // Gives a dialog or a state change time to appear: 300 ms, then 8 frames unless the
            // frames argument says otherwise. The report is read only after that.
            co_await waitMs(300);
            co_await waitFrames(static_cast<int>(args.number("frames").value_or(8)));
            co_return DevReply::json(co_await accountReport(ctx));
        }(ctx, std::move(args));
    });

    ext.registerCommand("cloudPhotos", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            if (!ctx.photoSync || !ctx.photoFiles)
                co_return DevReply::error(QStringLiteral("no photo sync in this build"));
            // The rows are read once, before the downloads, so the stored hashes and blob flags
            // below are those from the start of the command.
            const std::vector<PhotoRow> rows = co_await ctx.database->run([](db::Connection &c) {
                std::vector<PhotoRow> out;
                for (const db::Row &row : c.query(QStringLiteral(
                         "SELECT uid, file_name, blob_id, sha256 FROM photo_model ORDER BY id")))
                    out.push_back({row.text(QStringLiteral("uid")),
                                   row.text(QStringLiteral("file_name")),
                                   !row.isNull(QStringLiteral("blob_id")) &&
                                       !row.isNull(QStringLiteral("sha256")),
                                   row.isNull(QStringLiteral("sha256"))
                                       ? QString()
                                       : row.text(QStringLiteral("sha256"))});
                return out;
            });
            // ensure=all requests the photos one after another, waiting for each; without it the
            // command downloads nothing itself.
            if (args.text("ensure") == QStringLiteral("all")) {
                for (const PhotoRow &row : rows) {
                    try {
                        co_await ctx.photoSync->ensureDownload(row.uid);
                    } catch (const std::exception &) {
                        // One failed download does not stop the others.
                    }
                }
            }
            qint64 withFile = 0, withBlob = 0, matches = 0;
            std::map<QString, qint64> states;
            for (const PhotoRow &row : rows) {
                QFile file(ctx.photoFiles->photoFile(row.fileName));
                const bool exists = file.exists();
                withFile += exists ? 1 : 0;
                withBlob += row.hasBlob ? 1 : 0;
                // A photo is hashed only if its file exists, a hash is stored and the file opens.
                // Otherwise it just does not count as a match, which is no error.
                if (exists && !row.sha256.isEmpty() && file.open(QIODevice::ReadOnly)) {
                    QCryptographicHash hash(QCryptographicHash::Sha256);
                    hash.addData(&file);
                    // toHex writes lower-case digits and the comparison minds case, so the stored
                    // hash must be lower-case hex too.
                    if (QString::fromLatin1(hash.result().toHex()) == row.sha256)
                        ++matches;
                }
                // Each row adds one to exactly one state, so the counts in states add up to
                // photos.
                ++states[availabilityName(ctx.photoSync->availabilityOf(row.uid).state())];
            }
            QJsonObject stateCounts;
            for (const auto &[name, n] : states)
                stateCounts.insert(name, n);
            co_return DevReply::json({{"photos", static_cast<qint64>(rows.size())},
                                      {"withFile", withFile},
                                      {"withoutFile", static_cast<qint64>(rows.size()) - withFile},
                                      {"withBlob", withBlob},
                                      {"sha256Matches", matches},
                                      {"states", stateCounts}});
        }(ctx, std::move(args));
    });
}

} // namespace qn
