#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/desktop_app.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/preferences_access.h"
#include "app/start_application.h"
#include "app/store/journal_database.h"
#include "core/log.h"
#include "core/service_registry.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_toast.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// The whole start-up, once per process, with a settings file that is no regular file
// (a FIFO, or a folder in another program) and the journal a link to a device.
// Start-up neither hangs nor opens them: the settings are the defaults, the journal
// is refused with the failure view, and once the journal is gone it opens and says
// that the settings could not be read.
TEST(StartApplication, SettingsThatCannotBeReadGiveDefaultsAndTheJournalStillOpens) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir prefs;
    const QString prefsFile = prefs.filePath("prefs.ini");
#ifdef QN_SETTINGS_FOLDER
    ASSERT_TRUE(QDir().mkpath(prefsFile));
#else
    ASSERT_EQ(::mkfifo(prefsFile.toLocal8Bit().constData(), 0600), 0);
#endif
    PreferenceStore::useFileForProcess(prefsFile);

    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir(dataFolder).removeRecursively();
    QDir().mkpath(dataFolder);
    const QString dbPath = QDir(dataFolder).filePath("quillnest.sqlite");
    ASSERT_TRUE(QFile::link("/dev/zero", dbPath));

    QStringList lines;
    setLogSink([&](const QString &l) { lines << l; });
    EngineView view;
    Engine::instance().setView(&view);
    test::waitFor(startApplication());
    auto *root = qobject_cast<DesktopAppRoot *>(view.root());
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return root->status() == DesktopAppStatus::failed; }));
    EXPECT_EQ(lines.filter("app: falha ao preparar o diário: ").join("\n").toStdString(),
              "app: falha ao preparar o diário: JournalFileError")
        << "the settings do not fail the journal";
    EXPECT_TRUE(lines.contains("sementes: falha ao ler o tema: PreferencesError"));
    EXPECT_NE(root->findChild<QWidget *>("startup-failure"), nullptr);
    EXPECT_FALSE(QFile::exists(dbPath + "-journal")) << "nothing was opened beside the device";
    EXPECT_TRUE(toastService().visibleToasts().empty()) << "said once the journal is open";

    QFile::remove(dbPath);
    root->retry();
    EXPECT_TRUE(test::waitUntil([&] { return root->status() == DesktopAppStatus::ready; }));
    EXPECT_TRUE(QFileInfo(dbPath).isFile());
    const auto texts = appLocalizationsOf(root);
    ASSERT_NE(texts, nullptr);
    const auto &toasts = toastService().visibleToasts();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.front().message, texts->couldntReadSettingsFile(prefsFile));
    EXPECT_EQ(toasts.front().kind, DtToastKind::error);
#ifdef QN_SETTINGS_FOLDER
    EXPECT_TRUE(QFileInfo(prefsFile).isDir()) << "the settings folder is left as it is";
#else
    EXPECT_FALSE(QFileInfo(prefsFile).isFile()) << "the FIFO is left as it is";
#endif
    setLogSink({});

    // At quit, once the view is gone, the services are released: the journal closes.
    QPointer<JournalDatabase> journal =
        &ServiceRegistry::instance().locateService<JournalDatabase>();
    delete view.root();
    Engine::instance().setView(nullptr);
    stopApplication();
    EXPECT_TRUE(journal.isNull());
}

} // namespace
} // namespace qn
