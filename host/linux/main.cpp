#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSessionManager>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/app_version.h"
#include "engine/data_folder.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/font_warm_up.h"
#include "engine/icon_cache_style.h"
#include "host/linux/activity_channel.h"
#include "host/linux/app_icon.h"
#include "host/linux/app_library_preload.h"
#include "host/linux/appearance_channel.h"
#include "host/linux/dev_channel.h"
#include "host/linux/exit_signals.h"
#include "host/linux/instance_channel.h"
#include "host/linux/main_window_policy.h"
#include "host/linux/photos_channel.h"
#include "host/linux/single_instance.h"
#include "host/linux/window_channel.h"

#ifdef QN_TEST_BUILD
constexpr bool kTestBuild = true;
#else
constexpr bool kTestBuild = false;
#endif

namespace {

// How long the flush hooks may take when the system asks the process to end; the
// editor's own wait is 10 s, and a session ends us not much later anyway.
constexpr int kExitLimitMs = 12000;
// When the window's icon is looked up in the desktop's icon theme: well after the first
// frame, which takes a fraction of this.
constexpr int kThemedIconDelayMs = 1000;

// A test build may shorten the limit, so a test waits for the end itself rather
// than for the full limit.
int exitLimitMs() {
    if constexpr (kTestBuild) {
        bool ok = false;
        const int ms = qEnvironmentVariableIntValue("QUILLNEST_TEST_EXIT_LIMIT_MS", &ok);
        if (ok && ms >= 0)
            return ms;
    }
    return kExitLimitMs;
}

// Ends the event loop for good. QCoreApplication::quit() would first ask every window
// to close, and the window that hides instead of closing would cancel it.
void endProcess() {
    QCoreApplication::exit(0);
}

// The session manager's logout is answered like any exit request; a "cancel"
// asks it to stop the logout.
void commitDataForLogout(QSessionManager &manager) {
    const bool agreed = qn::host::answerLogout(
        exitLimitMs(), [] { return qn::Engine::instance().requestAppExit(); });
    if (!agreed && manager.allowsInteraction())
        manager.cancel();
}

// App lies next to the program in the build tree, and in its own library folder once
// installed. Found before the QApplication exists, so the program's own path comes from
// the system, as Qt reads it too.
QString appLibraryPath() {
    const QDir programFolder(
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath());
    const QString beside = programFolder.filePath(QStringLiteral(QN_APP_LIBRARY_NAME));
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(programFolder.filePath(
        QStringLiteral(QN_APP_LIBRARY_INSTALLED_DIR "/" QN_APP_LIBRARY_NAME)));
}

// "--version" answers without a display or a data folder.
bool asksForVersion(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv) {
    // The version the build was made with, as the about dialog shows it; nothing starts.
    if (asksForVersion(argc, argv)) {
        std::printf("Quillnest %s (%s)\n", qPrintable(qn::quillnestVersion()), QN_BUILD_NUMBER);
        return 0;
    }
    // Named before the application object: the font warm-up keeps a record in its cache.
    QCoreApplication::setApplicationName(QStringLiteral("Quillnest"));
    qn::startFontconfigWarmUp();
    // App loads beside the QApplication and the host's set-up instead of after them.
    const QString library = appLibraryPath();
    qn::host::AppLibraryPreload preload(library);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillnest");
    QApplication::setApplicationVersion(qn::quillnestVersion());
    // The desktop matches the window, its icon and its notifications to the installed
    // desktop file by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(qn::host::kApplicationId));
    // The drawing in the program first; the icon theme's own, when it has one, replaces it
    // once the first frame is long drawn, as looking into the theme would delay that frame.
    QApplication::setWindowIcon(qn::host::drawnAppIcon());
    QTimer::singleShot(kThemedIconDelayMs, &app, [] {
        QApplication::setWindowIcon(qn::host::themedAppIcon(QApplication::windowIcon()));
    });
    // The process ends when the main window closes and App agrees, never because some
    // other window was the last one shown.
    QApplication::setQuitOnLastWindowClosed(false);
    // Before the first widget, which would be polished again.
    qn::installIconCacheStyle();

    // One process per data folder, decided by its lock before anything else.
    qn::host::SingleInstance instance(qn::dataFolderForBuild(kTestBuild, QN_TEST_DATA_FOLDER));
    const QString socketPath = instance.socketPath();
    const auto lock = instance.acquire();
    qn::host::DataFolderLock folderLock;
    if (lock == qn::host::SingleInstance::Outcome::busy) {
        // Another process holds the data folder: bring its window back, then end.
        if (qn::host::WindowChannel::askRunningInstanceToReopen(socketPath))
            return 0;
        // One that cannot be reached (another login, another computer on a shared
        // folder) keeps it: App says so in its window and opens no journal.
        std::fprintf(stderr, "quillnest: the data folder is in use by another process\n");
        folderLock = {qn::host::DataFolderLock::State::inUse, QString(), instance.lockFilePath()};
    }
    if (lock == qn::host::SingleInstance::Outcome::refused) {
        // Without the lock a second launch would write the same journal: App shows why
        // and opens none.
        std::fprintf(stderr,
                     "quillnest: cannot lock the data folder through %s (%s); the journal stays "
                     "closed, so that no other process writes it at the same time\n",
                     qPrintable(instance.lockFilePath()), qPrintable(instance.failure()));
        folderLock = {qn::host::lockStateOfError(instance.failureCode()), instance.failure(),
                      instance.lockFilePath()};
    }
    // A data folder that cannot be made is App's to report, with its failure view.
    const bool ownsDataFolder = lock == qn::host::SingleInstance::Outcome::held;

    qn::host::ExitSignals exitSignals;
    bool exiting = false;
    QObject::connect(&exitSignals, &qn::host::ExitSignals::exitRequested, &app, [&exiting](int) {
        // A second signal while the first is being handled ends the process at once.
        if (std::exchange(exiting, true)) {
            endProcess();
            return;
        }
        // The system asked: the process ends when the app has answered or at the
        // limit, whatever the answer and whatever the window does.
        qn::host::exitWithin(
            exitLimitMs(), [] { return qn::Engine::instance().requestAppExit(); }, endProcess);
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, commitDataForLogout,
                     Qt::DirectConnection);

    auto &engine = qn::Engine::instance();
    int result = 0;
    {
        qn::EngineView view;
        view.setWindowTitle(QStringLiteral("Quillnest"));
        // Without a size the layout would shrink the window to nothing, and an empty
        // window is never mapped; the app's window set-up sizes and shows it.
        view.resize(1280, 820);
        engine.setView(&view);

        // A test run in the background: the window exists and works, unseen.
        if (qn::host::backgroundOnly())
            qn::host::applyBackgroundOnlyLook(view);

        // The host's channels are served before App starts, as it asks them at once.
        qn::host::AppearanceChannel appearance(engine.hostMessenger());
        qn::host::ActivityChannel activity(engine.hostMessenger());
        qn::host::PhotosChannel photos(engine.hostMessenger());
        qn::host::InstanceChannel instanceChannel(engine.hostMessenger(), folderLock);
        // Served in every build; only a developer build of App calls it.
        qn::host::DevChannel dev(engine.hostMessenger(), socketPath,
                                 [&view]() -> QWidget * { return view.window(); });
        // The host's end of the channel App serves: reopen and exit requests.
        qn::host::WindowChannel window(engine.hostMessenger());
        if (ownsDataFolder && !window.listen(socketPath))
            std::fprintf(stderr, "quillnest: later launches cannot reach this one (%s)\n",
                         qPrintable(socketPath.isEmpty()
                                        ? QStringLiteral("no private runtime folder")
                                        : socketPath));
        // Before App's own filter on the window, so only the closes App lets through
        // end the process; QCoreApplication::quit() would ask the windows again.
        qn::host::MainWindowClosing closing(
            view, [&window] { return window.askExit(); }, endProcess);

        QString error;
        preload.wait();
        if (!engine.loadApplication(library, &error)) {
            std::fprintf(stderr, "quillnest: %s\n", qPrintable(error));
            return 1;
        }
        result = app.exec();
        engine.setView(nullptr);
    }
    // The view and everything in it are gone; now App releases its services (the
    // journal database closes cleanly).
    engine.stopApplication();
    return result;
}
