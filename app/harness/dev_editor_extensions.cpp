#include <QFile>
#include <QStringDecoder>

#include "app/editor/editor_photo_pipeline.h"
#include "app/editor/entry_editor_controller.h"
#include "app/features/lock/app_lock_controller.h"
#include "app/harness/dev_harness.h"
#include "app/home/home_layout.h"
#include "app/home/home_window.h"
#include "app/store/journal_database.h"
#include "app/store/qn_mood.h"
#include "app/store/record_times.h"
#include "app/sync/hlc_stamp.h"
#include "app/sync/journal_change_notifier.h"
#include "app/sync/sync_journal_access.h"

namespace qn {

const EntryEditorController *findEditor(const DevHarnessContext &context) {
    return context.editor ? context.editor() : nullptr;
}

namespace {

QJsonValue optionalNumber(const std::optional<std::int64_t> &value) {
    return value ? QJsonValue(static_cast<qint64>(*value)) : QJsonValue(QJsonValue::Null);
}

// The simulated other device's clock node.
constexpr auto kRemoteNode = "beefbeefbeefbeefbeefbeefbeefbeef";

QN_ERROR_TYPE(StateError, Error);
QN_ERROR_TYPE(RemoteWriteError, Error);

struct RemoteChange {
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<QString> mood;
    bool remove = false;
};

struct RemoteResult {
    DevObject reply;
    std::vector<std::optional<QString>> notes;
};

// The stamp of the other device orders after every stamp the entry has.
QString remoteStamp(const std::optional<LocalRecord> &local) {
    const std::int64_t localMs = local ? parseHlc(local->hlc).physicalMs : 0;
    const std::int64_t nowMs = QDateTime::currentMSecsSinceEpoch();
    return formatHlc(
        HlcStamp{localMs < nowMs ? nowMs : localMs + 1, 0, QString::fromLatin1(kRemoteNode)});
}

QJsonValue payloadTextLength(const SyncPayload &payload, const char *key) {
    const auto it = payload.find(key);
    if (it == payload.end() || !it->is_string())
        return QJsonValue::Null;
    return static_cast<qint64>(QString::fromStdString(it->get<std::string>()).size());
}

// Writes the entry's change as the sync side writes a received record, in one
// transaction, and hands over the journal notes to announce after the commit.
RemoteResult applyRemoteEntryChange(db::Connection &c, std::int64_t entryId,
                                    const RemoteChange &change) {
    const auto row = c.queryOne(QStringLiteral("SELECT uid FROM entry_model WHERE id = ?"),
                                {db::SqlValue(entryId)});
    if (!row)
        throw StateError("a entrada não existe");
    const QString uid = row->text(QStringLiteral("uid"));
    SyncWriteScope scope = SyncWriteScope::at(c);
    const std::optional<LocalRecord> local =
        SyncJournalAccess::readLocalRecord(scope, QStringLiteral("entry"), uid);
    const QString stamp = remoteStamp(local);
    RemoteResult result;
    if (change.remove) {
        if (!SyncJournalAccess::writeRemoteRecord(scope, QStringLiteral("entry"), uid, true, stamp,
                                                  std::nullopt))
            throw RemoteWriteError("the deletion was not written");
        result.reply.insert("deleted", true);
        result.reply.insert("entryId", static_cast<qint64>(entryId));
        result.notes = std::move(scope.notes);
        return result;
    }
    SyncPayload payload = local && local->payload && local->payload->is_object()
                              ? *local->payload
                              : SyncPayload::object();
    if (change.title)
        payload["title"] = change.title->toStdString();
    if (change.content)
        payload["content"] = change.content->toStdString();
    if (change.mood) {
        const auto value = parseDevNumber(*change.mood);
        const auto mood = *change.mood == QStringLiteral("none") || !value
                              ? std::nullopt
                              : moodFromValue(std::optional<std::int64_t>(*value));
        payload["mood"] = mood ? SyncPayload(moodStoredValue(*mood)) : SyncPayload(nullptr);
    }
    payload["updatedAt"] = toUtcIsoString(QDateTime::currentDateTime()).toStdString();
    if (!SyncJournalAccess::writeRemoteRecord(scope, QStringLiteral("entry"), uid, false, stamp,
                                              payload))
        throw RemoteWriteError("the record was not written");
    result.reply.insert("applied", true);
    result.reply.insert("entryId", static_cast<qint64>(entryId));
    result.reply.insert("titleLength", payloadTextLength(payload, "title"));
    result.reply.insert("contentLength", payloadTextLength(payload, "content"));
    result.notes = std::move(scope.notes);
    return result;
}

} // namespace

QJsonObject editorReport(const EntryEditorController &editor, const HomeLayout *layout) {
    const EntryEditorState &state = editor.state();
    DevObject report;
    report.insert("status", enumName(state.status));
    report.insert("entryId", optionalNumber(state.entryId));
    report.insert("isNew", state.isNew);
    report.insert("save", enumName(state.save));
    report.insert("savedAt", state.savedAt ? QJsonValue(state.savedAt->toString(Qt::ISODateWithMs))
                                           : QJsonValue(QJsonValue::Null));
    report.insert("pending", editor.hasUnsavedText());
    report.insert("titleLength", static_cast<qint64>(editor.currentTitle().size()));
    report.insert("contentLength", static_cast<qint64>(editor.currentContent().size()));
    report.insert("mood", state.draft && state.draft->mood
                              ? QJsonValue(moodStoredValue(*state.draft->mood))
                              : QJsonValue(QJsonValue::Null));
    report.insert("hasPrompt",
                  state.draft && state.draft->promptText && !state.draft->promptText->isEmpty());
    report.insert("tags", static_cast<qint64>(state.tags.size()));
    report.insert("photos", static_cast<qint64>(state.photos.size()));
    report.insert("notice", state.notice ? QJsonValue(enumName(state.notice->kind))
                                         : QJsonValue(QJsonValue::Null));
    report.insert("noticeDevice", state.notice && state.notice->deviceName
                                      ? QJsonValue(*state.notice->deviceName)
                                      : QJsonValue(QJsonValue::Null));
    report.insert("textRevision", static_cast<qint64>(state.textRevision));
    report.insert("requestSerial", static_cast<qint64>(state.requestSerial));
    report.insert("workspaceSerial",
                  layout ? QJsonValue(layout->openRevision()) : QJsonValue(QJsonValue::Null));
    report.insert("textScale",
                  layout ? QJsonValue(layout->editorTextScale()) : QJsonValue(QJsonValue::Null));
    return report;
}

// The clipboard's text file: its length in UTF-16 code units and its line count,
// both null before anything was copied. Bytes that are not UTF-8 are an error.
QJsonObject clipboardReport(const QString &dataFolder) {
    QFile file(dataFolder + QStringLiteral("/clipboard/text.txt"));
    if (!file.exists())
        return DevObject{{"length", QJsonValue::Null}, {"lines", QJsonValue::Null}};
    if (!file.open(QIODevice::ReadOnly))
        throw DevCommandError(QStringLiteral("cannot read the clipboard file"));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(file.readAll());
    if (decoder.hasError())
        throw DevCommandError(QStringLiteral("the clipboard file is not UTF-8"));
    return DevObject{{"length", static_cast<qint64>(text.size())},
                     {"lines", static_cast<qint64>(text.count(u'\n') + 1)}};
}

void registerEditorDevExtensions(DevExtensions &ext, const DevHarnessContext &ctx) {
    ext.registerCommand("editor", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx) -> QCoro::Task<DevReply> {
            const EntryEditorController *editor = findEditor(ctx);
            HomeWindow *home = findHomeWindow(ctx);
            if (!editor || !home)
                co_return DevReply::error(QStringLiteral("no entry editor in the home window"));
            co_return DevReply::json(editorReport(*editor, &home->layout()));
        }(ctx);
    });
    ext.registerCommand("remote", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            const EntryEditorController *editor = findEditor(ctx);
            if (!editor || !ctx.database)
                co_return DevReply::error(QStringLiteral("no entry editor in the home window"));
            const QString id = args.text("id", QStringLiteral("open"));
            std::optional<std::int64_t> entryId;
            if (id == QStringLiteral("open"))
                entryId = editor->state().entryId;
            else if (const auto parsed = parseDevNumber(id))
                entryId = *parsed;
            if (!entryId)
                co_return DevReply::error(QStringLiteral("no entry to change"));
            RemoteChange change{args.text("title"), args.text("content"), args.text("mood"),
                                args.truth("delete")};
            // The editor's notice names the simulated device by the label given.
            if (const auto device = args.text("device"))
                if (auto *names = dynamic_cast<TestDeviceNames *>(ctx.deviceNames))
                    names->nameDevice(QString::fromLatin1(kRemoteNode), *device);
            const std::int64_t target = *entryId;
            QString failure;
            RemoteResult result;
            try {
                auto write = [target, change](db::Connection &c) {
                    return applyRemoteEntryChange(c, target, change);
                };
                RemoteResult written = co_await ctx.database->transaction(std::move(write));
                result = std::move(written);
            } catch (const Error &error) {
                failure = QString::fromLatin1(error.typeName());
            } catch (const std::exception &) {
                failure = QStringLiteral("exception");
            }
            if (!failure.isEmpty())
                co_return DevReply::error(QStringLiteral("não deu para aplicar: ") + failure);
            if (ctx.journalChanges)
                for (const std::optional<QString> &note : result.notes)
                    ctx.journalChanges->notifyChanged(note);
            co_await waitFrames(3);
            co_return DevReply::json(result.reply.object());
        }(ctx, std::move(args));
    });
    ext.registerCommand("lock", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            if (!ctx.lock)
                co_return DevReply::error(QStringLiteral("no app lock"));
            AppLockState &state = ctx.lock->state();
            const QString reason = QStringLiteral("prova");
            if (args.truth("off")) {
                if (state.locked())
                    co_await state.unlock(reason);
                if (state.enabled())
                    co_await state.disableLock(reason);
                co_await waitFrames(3);
            } else {
                if (!state.enabled())
                    co_await state.enableLock(reason);
                state.markLocked();
                co_await waitMs(300);
                co_await waitFrames(3);
            }
            co_return DevReply::json({{"enabled", state.enabled()}, {"locked", state.locked()}});
        }(ctx, std::move(args));
    });
    ext.registerCommand("clipboard", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx) -> QCoro::Task<DevReply> {
            co_return DevReply::json(clipboardReport(ctx.config.dataFolder));
        }(ctx);
    });
}

} // namespace qn
