#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/harness/dev_extensions.h"

namespace qn {

struct AccountScreenParts;
class BackupService;
class AccountService;
class AppLockController;
class SystemAuthenticator;
class BinaryMessenger;
class CloudApiClient;
class PhotoBlobSync;
class PhotoFileStore;
class SyncService;
class DeviceNameLookup;
class SyncStore;
class DevMetrics;
class ClipboardAdapter;
class FileDialogs;
class JournalChangeNotifier;
class JournalDatabase;
class PhotoTranscoder;
class ReminderController;
class EntryEditorController;
class HomeWindow;
class WindowCloseController;
class WindowController;

// What the command groups reach of the running application.
struct DevHarnessContext {
    DevHarnessConfig config;
    WindowController *window = nullptr;
    WindowCloseController *closeController = nullptr;
    BinaryMessenger *messenger = nullptr;
    // The top-level window the application draws in (none before it exists).
    std::function<QWidget *()> rootWindow;
    // "ready": waits until the journal's preparation has ended and answers how it
    // ended ("ready" or "failed"); the home window exists from then on.
    std::function<QCoro::Task<QString>()> preparation;
    // The entry editor of the home window; empty (or none) while the home window
    // publishes none.
    std::function<const EntryEditorController *()> editor;
    // "seed": the backup import without its dialogs, and the journal's entry count.
    BackupService *backup = nullptr;
    std::function<QCoro::Task<std::int64_t>()> countEntries;
    // The photos group: the test build's dialog and clipboard doubles (others count as
    // missing) and the registered photo transcoder.
    FileDialogs *fileDialogs = nullptr;
    ClipboardAdapter *clipboard = nullptr;
    PhotoTranscoder *transcoder = nullptr;
    // "remote": records go in through the sync side's writer and are announced as a
    // pull announces them.
    JournalDatabase *database = nullptr;
    JournalChangeNotifier *journalChanges = nullptr;
    // The test build's device names, where "remote" names its device.
    DeviceNameLookup *deviceNames = nullptr;
    // The development metrics of this run (none: nothing is recorded), and the
    // milliseconds since the start-up began.
    DevMetrics *metrics = nullptr;
    // The account group: the session, sync and its tables, the cloud client, the photos.
    AccountService *account = nullptr;
    SyncService *sync = nullptr;
    SyncStore *syncStore = nullptr;
    CloudApiClient *cloud = nullptr;
    PhotoBlobSync *photoSync = nullptr;
    PhotoFileStore *photoFiles = nullptr;
    std::function<qint64()> startupElapsed;
    // The account's screens, where the build has them: sign-in, sign-out, the switch.
    std::function<AccountScreenParts()> accountScreens;
    // The reminder commands; they answer with an error outside a test build.
    ReminderController *reminders = nullptr;
    // The lock group and the editor's "lock": the lock and its authenticator.
    AppLockController *lock = nullptr;
    SystemAuthenticator *authenticator = nullptr;
};

const EntryEditorController *findEditor(const DevHarnessContext &context);

// The home window of this moment, or none while another screen is shown.
HomeWindow *findHomeWindow(const DevHarnessContext &context);

// quillnest/dev of the host: false (or the empty map) without a host handler.
QCoro::Task<bool> invokeDevChannel(BinaryMessenger *messenger, QString method);
QCoro::Task<std::vector<std::pair<QString, QJsonValue>>>
readHostWindowState(BinaryMessenger *messenger);

// Asks for n frames, 30 ms apart, so what a command changed is laid out and painted.
QCoro::Task<> waitFrames(int count);
QCoro::Task<> waitMs(int ms);

// "capture": every character outside A-Z, a-z, 0-9, "_", "." and "-" becomes "_".
QString safeCaptureName(const QString &name);

// The flushers log: one line per quit-related command and flush, never awaited.
class FlushersLog {
public:
    explicit FlushersLog(QString path)
        : m_path(std::move(path)) {}
    void append(const QString &event);
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

void registerWindowDevExtensions(DevExtensions &extensions, const DevHarnessContext &context);
void registerInputDevExtensions(DevExtensions &extensions, const DevHarnessContext &context);
void registerEditorDevExtensions(DevExtensions &extensions, const DevHarnessContext &context);
void registerPhotoDevExtensions(DevExtensions &extensions, const DevHarnessContext &context);
// The settings group; registering it installs the recorder of the toolkit's errors.
void registerSettingsDevExtensions(DevExtensions &extensions, const DevHarnessContext &context);

// Records the toolkit's warnings and errors from now on (once per process), passing
// each on to the handler installed before.
void installFrameworkErrorRecorder();
// The recorded texts, oldest first; clear empties the list afterwards.
QStringList takeFrameworkErrors(bool clear);
void registerAccountDevExtensions(DevExtensions &extensions, const DevHarnessContext &context);
// The lock's commands and the reminders' (these only in a test build).
void registerLockAndReminderDevExtensions(DevExtensions &extensions,
                                          const DevHarnessContext &context);
void registerReminderDevExtensions(DevExtensions &extensions, const DevHarnessContext &context);

// Whether the lock screen stands over the window now.
bool isLockScreenShown(const DevHarnessContext &context);
// The lock's report: its state, its timer and its counts, and the authenticator's.
QJsonObject lockReport(const DevHarnessContext &context);
// "bench", of the input and state group.
void registerBenchCommand(DevExtensions &extensions, const DevHarnessContext &context);

// The median of the photo bench: the element at count / 2 of the sorted times.
qint64 benchMedian(std::vector<qint64> times);
// The resident size of this process in bytes, from /proc/self/statm; 0 when unreadable.
qint64 residentBytes();

// The menu item at the end of a path of labels joined by "/", or none; topLevel
// holds the menus as entries while the result is used.
const struct DtMenuEntry *findMenuItem(const std::vector<struct DtSubmenu> &menus,
                                       const QString &path,
                                       std::vector<struct DtMenuEntry> &topLevel);
// The reports of the menus: submenus with their items, plain items with "enabled"
// and "shortcut", the system's items as "provided"; separators are left out.
QJsonArray menusReport(const std::vector<struct DtSubmenu> &menus);
// "clipboard": length and lines of the clipboard text file, null before any copy.
QJsonObject clipboardReport(const QString &dataFolder);

// The editor report of the editor controller (workspace keys from the layout when given).
QJsonObject editorReport(const EntryEditorController &editor, const class HomeLayout *layout);

// A developer build: registers every group and opens the channel. Does nothing
// without the developer configuration.
void startDevHarness(DevHarnessContext context);

} // namespace qn
