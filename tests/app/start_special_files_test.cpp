#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/desktop_app.h"
#include "app/settings/preferences_access.h"
#include "app/start_application.h"
#include "app/store/journal_database.h"
#include "core/log.h"
#include "core/service_registry.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// The whole start-up, once per process, with a FIFO as the settings file and the
// journal a link to a device: start-up neither hangs nor opens them, it shows the
// failure view, and once each is gone the journal opens.
TEST(StartApplication, RefusesSettingsAndJournalThatAreNotRegularFiles) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir prefs;
    const QString prefsFile = prefs.filePath("prefs.ini");
    ASSERT_EQ(::mkfifo(prefsFile.toLocal8Bit().constData(), 0600), 0);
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
    EXPECT_TRUE(lines.contains("app: falha ao preparar o diário: PreferencesError"))
        << lines.join("\n").toStdString();
    EXPECT_NE(root->findChild<QWidget *>("startup-failure"), nullptr);

    // The settings file is fixed; the journal is still a device.
    QFile::remove(prefsFile);
    lines.clear();
    root->retry();
    ASSERT_TRUE(test::waitUntil([&] { return root->status() == DesktopAppStatus::failed; }));
    EXPECT_EQ(lines.filter("app: falha ao preparar o diário: ").value(0),
              "app: falha ao preparar o diário: JournalFileError");
    EXPECT_FALSE(QFile::exists(dbPath + "-journal")) << "nothing was opened beside the device";

    QFile::remove(dbPath);
    root->retry();
    EXPECT_TRUE(test::waitUntil([&] { return root->status() == DesktopAppStatus::ready; }));
    EXPECT_TRUE(QFileInfo(dbPath).isFile());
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
