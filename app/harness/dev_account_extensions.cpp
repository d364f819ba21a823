#include <QJsonValue>

#include "app/account/account_actions.h"
#include "app/account/account_service.h"
#include "app/features/account/account_commands.h"
#include "app/features/account/account_flows.h"
#include "app/harness/dev_harness.h"
#include "app/home/home_window.h"
#include "app/store/journal_database.h"
#include "app/sync/sync_engine.h"
#include "app/sync/sync_status.h"
#include "app/sync/sync_store.h"
#include "core/log.h"

namespace qn {

namespace {

const char *syncStateName(SyncState state) {
    switch (state) {
    case SyncState::off:
        return "off";
    case SyncState::signedOut:
        return "signedOut";
    case SyncState::idle:
        return "idle";
    case SyncState::syncing:
        return "syncing";
    case SyncState::offline:
        return "offline";
    case SyncState::error:
        return "error";
    case SyncState::needsUpdate:
        return "needsUpdate";
    case SyncState::accountSwitchPending:
        return "accountSwitchPending";
    }
    return "";
}

QCoro::Task<QJsonObject> accountReport(const DevHarnessContext &ctx) {
    const AccountScreenServices s = ctx.account();
    const auto &session = s.account.currentSession();
    DevObject report;
    report.insert(QStringLiteral("signedIn"), session.has_value());
    report.insert(QStringLiteral("provider"),
                  session ? QJsonValue(session->provider) : QJsonValue(QJsonValue::Null));
    report.insert(QStringLiteral("syncState"),
                  QString::fromLatin1(syncStateName(s.engine.status().state)));
    report.insert(QStringLiteral("pending"), qint64(co_await ctx.syncStore->countOutbox()));
    report.insert(QStringLiteral("started"), s.engine.isInitialised());
    const auto counts = co_await ctx.database->read([](db::Connection &c) {
        std::vector<qint64> out;
        for (const char *table :
             {"entry_model", "photo_model", "tag_model", "prompt_model", "sync_tombstone_model"})
            out.push_back(
                c.queryOne(QStringLiteral("SELECT count(*) AS n FROM ") + QLatin1String(table))
                    ->integer(QStringLiteral("n")));
        return out;
    });
    const char *names[] = {"entries", "photos", "tags", "prompts", "tombstones"};
    for (std::size_t i = 0; i < counts.size(); ++i)
        report.insert(QString::fromLatin1(names[i]), counts[i]);
    QJsonValue devices(QJsonValue::Null), desktops(QJsonValue::Null), listed(QJsonValue::Null);
    if (session) {
        try {
            const auto list = co_await s.flows.loadDevices();
            qint64 desktopCount = 0;
            bool current = false;
            for (const AccountDevice &d : list) {
                if (d.platform && (*d.platform == DevicePlatform::macos ||
                                   *d.platform == DevicePlatform::windows ||
                                   *d.platform == DevicePlatform::linux_))
                    ++desktopCount;
                current = current || d.current;
            }
            devices = qint64(list.size());
            desktops = desktopCount;
            listed = current;
        } catch (const std::exception &e) {
            logError("prova: falha ao ler os aparelhos: ", e);
        }
    }
    report.insert(QStringLiteral("devices"), devices);
    report.insert(QStringLiteral("desktops"), desktops);
    report.insert(QStringLiteral("thisComputerListed"), listed);
    report.insert(QStringLiteral("readOnly"), false);
    report.insert(QStringLiteral("refusedWrites"), QJsonValue(QJsonValue::Null));
    co_return report.object();
}

} // namespace

void registerAccountDevExtensions(DevExtensions &ext, const DevHarnessContext &ctx) {
    ext.registerCommand("account", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        const QString action = args.text(QStringLiteral("do"), QStringLiteral("state"));
        const qint64 frames = args.number(QStringLiteral("frames")).value_or(8);
        const AccountScreenServices s = ctx.account();
        if (action == u"signIn" || action == u"signOut" || action == u"resolve" ||
            action == u"delete") {
            QWidget *home = ctx.rootWindow ? ctx.rootWindow() : nullptr;
            if (!home || !findHomeWindow(ctx))
                co_return DevReply::error(QStringLiteral("no home window"));
            // The dialogs stay open for the driver; nothing waits for them here.
            if (action == u"signIn")
                auto run = signInOver(findHomeWindow(ctx), s);
            else if (action == u"signOut")
                auto run = signOutOver(findHomeWindow(ctx), s);
            else if (action == u"resolve")
                auto run = confirmAccountSwitchOver(findHomeWindow(ctx), s);
            else
                auto run = deleteAccountOver(findHomeWindow(ctx), s);
        } else if (action == u"syncNow") {
            co_await s.flows.syncNow();
        } else if (action != u"state") {
            co_return DevReply::error(QStringLiteral("unknown do: ") + action);
        }
        co_await waitMs(300);
        co_await waitFrames(int(frames));
        co_return DevReply::json(co_await accountReport(ctx));
    });
}

} // namespace qn
