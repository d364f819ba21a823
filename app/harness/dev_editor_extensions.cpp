#include <QFile>
#include <QStringDecoder>

#include "app/editor/entry_editor_controller.h"
#include "app/harness/dev_harness.h"
#include "app/home/home_layout.h"
#include "app/home/home_window.h"
#include "app/store/qn_mood.h"

namespace qn {

const EntryEditorController *findEditor(const DevHarnessContext &context) {
    return context.editor ? context.editor() : nullptr;
}

namespace {

QJsonValue optionalNumber(const std::optional<std::int64_t> &value) {
    return value ? QJsonValue(static_cast<qint64>(*value)) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject editorReport(const EntryEditorController &editor, const HomeLayout *layout) {
    static const std::array<const char *, 5> statuses = {"none", "loading", "ready", "gone",
                                                         "error"};
    static const std::array<const char *, 4> saves = {"idle", "pending", "saved", "failed"};
    static const std::array<const char *, 2> notices = {"changedElsewhere", "deletedElsewhere"};
    const EntryEditorState &state = editor.state();
    DevObject report;
    report.insert("status", enumName(statuses, state.status));
    report.insert("entryId", optionalNumber(state.entryId));
    report.insert("isNew", state.isNew);
    report.insert("save", enumName(saves, state.save));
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
    report.insert("notice", state.notice ? QJsonValue(enumName(notices, state.notice->kind))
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
        const EntryEditorController *editor = findEditor(ctx);
        HomeWindow *home = findHomeWindow(ctx);
        if (!editor || !home)
            co_return DevReply::error(QStringLiteral("no entry editor in the home window"));
        co_return DevReply::json(editorReport(*editor, &home->layout()));
    });
    ext.registerCommand("clipboard", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        co_return DevReply::json(clipboardReport(ctx.config.dataFolder));
    });
}

} // namespace qn
