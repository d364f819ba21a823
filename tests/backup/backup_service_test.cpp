#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "app/features/backup/backup_service.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_delegates.h"
#include "app/platform/platform_services.h"
#include "app/settings/preferences_access.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_sync_mark.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_progress_dialog.h"
#include "desktop_qn/dt_toast.h"
#include "tests/backup/backup_journal.h"
#include "tests/backup/backup_zips.h"

namespace qn {
namespace {

// Dialogs that answer what the test set, and count how often they were asked.
class ScriptedDialogs final : public FileDialogs {
public:
    // Both dialog coroutines finish without suspending, so an export or import gets its answer
    // with no trip through the event loop.
    QCoro::Task<QStringList> openFilesDialog(QString, QStringList) override {
        ++opened;
        co_return openPaths;
    }
    // The suggested name and the extensions are kept for the test to compare. An unset `savePath`
    // plays the user closing the dialog, which the service reports as cancelled.
    QCoro::Task<std::optional<QString>> saveFileDialog(QString, QStringList extensions,
                                                       QString suggested) override {
        ++saved;
        lastSuggested = suggested;
        lastExtensions = extensions;
        co_return savePath;
    }
    QStringList openPaths;
    std::optional<QString> savePath;
    QString lastSuggested;
    QStringList lastExtensions;
    int opened = 0, saved = 0;
};

// Opens nothing on the desktop. It notes the path and reports success, so a test can compare the
// whole list of folders asked for.
class RecordingLauncher final : public Launcher {
public:
    bool revealFolder(const QString &path) override {
        revealed << path;
        return true;
    }
    QStringList revealed;
};

// `depth` follows begin and end and must be back at 0 once an operation is over, while
// `suppressed` only grows and tells how often suppression began. One export gives `suppressed` 1
// and `depth` 0; a missed end would leave `depth` at 1.
class CountingLock final : public BackupLockAccess {
public:
    bool isLockEnabled() const override { return enabled; }
    QCoro::Task<LockAuthOutcome> authenticateForLock(QString) override { co_return outcome; }
    void beginSuppression() override { ++depth, ++suppressed; }
    void endSuppression() override { --depth; }
    bool enabled = false;
    LockAuthOutcome outcome = LockAuthOutcome::done;
    int depth = 0, suppressed = 0;
};

// Member order matters here. `settingsFile` is initialised from `tmp`, so `tmp` has to come first,
// and `service` follows the journal, the fakes and the window it works with, so it is destroyed
// before them.
struct BackupServiceTest : ::testing::Test {
    test::Journal journal;
    QTemporaryDir tmp, out;
    ScriptedDialogs dialogs;
    RecordingLauncher launcher;
    CountingLock lock;
    QString settingsFile = tmp.filePath("settings.ini");
    PendingSettingsSyncMark mark;
    QWidget window;
    std::unique_ptr<BackupService> service;

    BackupServiceTest() {
        BackupService::Parts parts{
            .makeArchiveBuilder =
                [this](QString temp) {
                    // The folder's state is noted before the builder exists, because the export
                    // empties the folder later. The link flag is stored separately since reading
                    // permissions follows a link and would describe its target.
                    buildFolders.push_back(
                        {temp, QFileInfo(temp).isSymLink(), QFile::permissions(temp)});
                    return std::make_unique<BuildBackupArchive>(
                        journal.entries, journal.tags, journal.prompts, journal.files, temp,
                        [this] { return journal.now; });
                },
            .makeImporter =
                [this] {
                    return std::make_unique<ImportBackup>(journal.runner, journal.files,
                                                          journal.replans,
                                                          [this] { return journal.now; });
                },
            .entries = journal.entries,
            .tags = journal.tags,
            .prompts = journal.prompts,
            .settings =
                [this] {
                    // A new store is made over the same ini file whenever the service asks for
                    // one, so settings are shared through `settingsFile` and not through an object
                    // the fixture holds.
                    return std::make_unique<SettingsStore>(
                        PreferencesAccess(std::make_shared<PreferenceStore>(settingsFile)), mark);
                },
            .clock = [this] { return journal.now; },
            .dialogs = dialogs,
            .launcher = launcher,
            .keepAwake = nullptr,
            .lock = lock,
            .temporaryFolder = [this] { return tmp.path(); },
        };
        service = std::make_unique<BackupService>(std::move(parts));
        // The tests compare toast texts word for word, so the window is fixed to English whatever
        // the language of the machine.
        installLocalization(&window, LocaleId{"en", {}});
        window.resize(1000, 700);
        window.show();
    }
    ~BackupServiceTest() override {
        // The toast service outlives a single test, so toasts left standing would turn up in the
        // next test's `toasts()`. The loop walks a copy because dismissing changes the list being
        // read.
        for (const DtToast &t : std::vector<DtToast>(toastService().visibleToasts()))
            toastService().dismissToast(t.id);
    }
    QStringList toasts() const {
        QStringList texts;
        for (const DtToast &t : toastService().visibleToasts())
            texts << t.message;
        return texts;
    }
    // Answers the dialog on top when it comes up: true presses the default action.
    // Answers the next question the service asks, whenever it comes: the progress
    // dialog of a slow phase is no question and stays.
    void answerDialog(QVariant value) {
        // Counts answers armed but not yet used. A test that finds 0 after its import knows that
        // the question really came up; a dialog that never appeared would leave it at 1.
        ++unanswered;
        // Being a child of the window, the timer goes away with it even when no question ever
        // comes.
        auto *poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, &window, [this, poll, value] {
            // Skips layers that are closed, are no dialog or have no content, and those whose
            // content is or contains a progress body. Without that last check the answer would be
            // spent on the progress dialog.
            for (DtOverlayLayer *layer : DtOverlayHost::of(&window)->layers()) {
                if (!layer->isOpen() || layer->kind() != DtLayerKind::dialog || !layer->content() ||
                    layer->content()->findChild<DtProgressDialogBody *>() ||
                    qobject_cast<DtProgressDialogBody *>(layer->content()))
                    continue;
                // The timer is inside its own timeout here, so it is deleted later and not at
                // once. Stopping it and lowering the count come before `close`, so whatever
                // closing sets off already finds this answer used up, and one call answers one
                // question.
                poll->deleteLater();
                poll->stop();
                --unanswered;
                layer->close(value);
                return;
            }
        });
        poll->start(5);
    }
    int unanswered = 0;
    // The folder each export built its archive in, as it stood then.
    struct BuildFolder {
        QString path;
        bool isLink = false;
        QFileDevice::Permissions permissions;
    };
    // Gets an entry whenever the service asks for an archive builder, so its size also tells how
    // many exports got as far as building.
    std::vector<BuildFolder> buildFolders;
    // The backup's folders left in the temporary folder, each with what it holds.
    QStringList leftInTemporary() const {
        // Each entry reads name, colon, contents joined by commas, so an empty folder ends in a
        // bare colon. `QDir::System` brings in broken links and `QDir::Hidden` dot files, which
        // would otherwise be missed as leftovers.
        QStringList left;
        for (const QFileInfo &f :
             QDir(tmp.path())
                 .entryInfoList({"quillnest_*"},
                                QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            left << f.fileName() + u':' +
                        QDir(f.filePath())
                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                            .join(u',');
        return left;
    }
};

TEST_F(BackupServiceTest, ExportSavesTheArchiveRemembersTheTimeAndNamesTheFolder) {
    journal.newEntry(QStringLiteral("kept"));
    QDir(out.path()).mkdir("Documents");
    dialogs.savePath = out.filePath("Documents/mine.zip");
    const BackupExportResult r = test::waitFor(service->exportBackup(&window));
    EXPECT_EQ(r.status, BackupExportStatus::saved);
    EXPECT_EQ(dialogs.lastSuggested, QStringLiteral("quillnest-backup-2025-01-01.zip"));
    EXPECT_EQ(dialogs.lastExtensions, QStringList{"zip"});
    EXPECT_EQ(lock.suppressed, 1);
    EXPECT_EQ(lock.depth, 0);
    EXPECT_EQ(openBackupArchive(*r.path).document.entries.size(), 1u);
    EXPECT_EQ(service->lastExport(), journal.now.toUTC());
    EXPECT_EQ(toasts(), QStringList{"Backup saved to Documents."});
    // Runs the toast's action as a press on it would. The launcher must then get the folder of the
    // saved file, not the file itself.
    toastService().visibleToasts().front().onAction();
    EXPECT_EQ(launcher.revealed, QStringList{out.filePath("Documents")});
    ASSERT_EQ(buildFolders.size(), 1u);
    // Nothing after the colon: the build folder itself stays, but it is empty.
    EXPECT_EQ(leftInTemporary(),
              QStringList{QFileInfo(buildFolders[0].path).fileName() + u':'}); // cleaned
    EXPECT_FALSE(service->busy());

    // Reads the time back through a separate store on the same ini file, so the check does not
    // lean on anything the service holds in memory.
    auto settings =
        SettingsStore(PreferencesAccess(std::make_shared<PreferenceStore>(settingsFile)), mark);
    EXPECT_EQ(settings.readSetting(QStringLiteral("last_export_at")),
              QStringLiteral("2025-01-01T00:00:00.000Z"));
}

// Another user of the computer may hold the usual names in the temporary folder, or point
// them at a folder of theirs: the archive is built in a folder of its own that only its
// owner can enter, and the saved backup is its owner's only.
TEST_F(BackupServiceTest, ExportBuildsInAPrivateFolderAndSavesAFileOnlyItsOwnerReads) {
    // Under this mask a file created with the usual 0666 ends up 0644, readable by everyone. The
    // checks below can therefore pass only if the export narrows the permissions itself, whatever
    // mask the machine runs with.
    const mode_t umaskBefore = ::umask(022);
    journal.newEntry(QStringLiteral("private"));
    QDir(out.path()).mkdir("theirs");
    // Both plain names are taken before the export: one by a link into a foreign folder, the other
    // by an ordinary file.
    ASSERT_TRUE(QFile::link(out.filePath("theirs"), tmp.filePath("quillnest_backup")));
    QFile taken(tmp.filePath("quillnest_export"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    dialogs.savePath = out.filePath("mine.zip");

    EXPECT_EQ(test::waitFor(service->exportBackup(&window)).status, BackupExportStatus::saved);
    ASSERT_EQ(buildFolders.size(), 1u);
    const BuildFolder &built = buildFolders[0];
    EXPECT_FALSE(built.isLink);
    // The build folder must sit directly in the temporary folder. Both sides are resolved, so a
    // temporary path that itself runs through a link still compares equal.
    EXPECT_EQ(QFileInfo(built.path).canonicalPath(), QFileInfo(tmp.path()).canonicalFilePath());
    // Together with the next check this means 0700: nothing for group and others, and read, write
    // and enter for the owner.
    EXPECT_EQ(built.permissions & test::kOthersOrGroup, QFileDevice::Permissions());
    EXPECT_TRUE(built.permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner));
    // An archive built through the planted link and left there would show up in this folder.
    EXPECT_TRUE(QDir(out.filePath("theirs")).isEmpty());
    // The same folder all along: emptied after the export, never made anew.
    EXPECT_EQ(QFile::permissions(built.path), built.permissions);
    EXPECT_TRUE(QDir(built.path).isEmpty());
    EXPECT_EQ(QFile::permissions(out.filePath("mine.zip")) & test::kOthersOrGroup,
              QFileDevice::Permissions());
    ::umask(umaskBefore);
}

// Folders an interrupted export left go at the next clean-up; nothing else is touched.
TEST_F(BackupServiceTest, CleanUpRemovesWhatAnEarlierRunLeft) {
    // The nested folder and the file below make the leftover non-empty, so removing it has to be
    // recursive.
    QDir(tmp.path()).mkpath("quillnest_backup-a1b2c3/sub");
    QFile left(tmp.filePath("quillnest_backup-a1b2c3/quillnest-backup-2024-12-31.zip"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    QDir(tmp.path()).mkpath("quillnest_export-d4e5f6");
    QDir(out.path()).mkdir("kept");
    ASSERT_TRUE(QFile::link(out.filePath("kept"), tmp.filePath("quillnest_backup-link")));
    QDir(tmp.path()).mkdir("unrelated");
    service->cleanBackupTemp();
    // The listing includes system entries, so a link left dangling would show too. The settings
    // file would live in this folder as well; it is absent because nothing here stores a setting.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"unrelated"});
    EXPECT_TRUE(QFileInfo(out.filePath("kept")).isDir()); // a link goes, never its target
}

TEST_F(BackupServiceTest, CancelledDialogOrAuthenticationShowsNothing) {
    dialogs.savePath.reset();
    EXPECT_EQ(test::waitFor(service->exportBackup(&window)).status, BackupExportStatus::cancelled);
    EXPECT_TRUE(toasts().isEmpty());
    EXPECT_FALSE(service->busy());

    lock.enabled = true;
    lock.outcome = LockAuthOutcome::cancelled;
    EXPECT_EQ(test::waitFor(service->exportBackup(&window)).status, BackupExportStatus::cancelled);
    // The count of 1 comes from the first export, whose dialog did open. Authentication is asked
    // before the save dialog, so cancelling it leaves the count alone.
    EXPECT_EQ(dialogs.saved, 1); // no dialog after a cancelled authentication
    lock.outcome = LockAuthOutcome::deviceNotSecured;
    EXPECT_EQ(test::waitFor(service->exportBackup(&window)).status,
              BackupExportStatus::notConfigured);
    // The whole list is compared, so this also shows that both cancelled exports stayed silent
    // while a computer that cannot authenticate is explained to the user.
    EXPECT_EQ(
        toasts(),
        QStringList{"This computer has no way to confirm it's you. The backup wasn't exported."});
}

TEST_F(BackupServiceTest, OneOperationAtATime) {
    journal.newEntry(QStringLiteral("kept"));
    dialogs.savePath = out.filePath("a.zip");
    // The task is kept without being waited for. The call runs up to its first suspension at once,
    // which is why the service is already busy on the next line.
    auto first = service->exportBackup(&window);
    EXPECT_TRUE(service->busy());
    EXPECT_EQ(test::waitFor(service->exportBackup(&window)).status, BackupExportStatus::busy);
    EXPECT_EQ(test::waitFor(service->chooseAndImportBackup(&window)), BackupImportStatus::busy);
    EXPECT_EQ(test::waitFor(service->importBackupFile(&window, {{out.filePath("a.zip"), false}})),
              BackupImportStatus::busy);
    // The refused calls must not disturb the running export: it still ends as saved, and only then
    // is the service free again.
    EXPECT_EQ(test::waitFor(std::move(first)).status, BackupExportStatus::saved);
    EXPECT_FALSE(service->busy());
}

TEST_F(BackupServiceTest, ImportRefusalsNothingNewAndConfirmation) {
    // A file that is no backup, whatever it is called.
    QFile notZip(out.filePath("photo.ZIP"));
    notZip.open(QIODevice::WriteOnly);
    notZip.write("\xFF\xD8\xFF photo");
    notZip.close();
    // A folder can carry a fitting name too. The flag passed with a path is true for this folder
    // and false for the files.
    QDir(out.path()).mkdir("x.zip");
    EXPECT_EQ(test::waitFor(service->importBackupFile(&window, {{out.filePath("x.zip"), true}})),
              BackupImportStatus::cancelled);
    EXPECT_EQ(
        test::waitFor(service->importBackupFile(&window, {{out.filePath("photo.ZIP"), false}})),
        BackupImportStatus::invalid);
    // One toast for two refusals: the unreadable file is explained, while the dropped folder is
    // passed over in silence.
    EXPECT_EQ(toasts(), QStringList{"This file isn't a Quillnest backup."});

    // A backup of this very journal brings nothing new.
    journal.newEntry(QStringLiteral("same"));
    dialogs.savePath = out.filePath("same.zip");
    ASSERT_EQ(test::waitFor(service->exportBackup(&window)).status, BackupExportStatus::saved);
    // Armed first because the wait below does not return until the import is over. The dialog
    // comes up even when there is nothing new, as the zero count afterwards shows.
    answerDialog(true);
    dialogs.openPaths = {out.filePath("same.zip")};
    EXPECT_EQ(test::waitFor(service->chooseAndImportBackup(&window)),
              BackupImportStatus::nothingNew);
    EXPECT_EQ(unanswered, 0);

    // Into another journal: declined, then confirmed.
    test::Journal other;
    const QString zip = out.filePath("same.zip");
    // This service only imports, so its archive builder stays empty. Entries, tags, prompts,
    // importer and clock belong to `other`, while dialogs, lock, settings file and temporary
    // folder are shared with the fixture.
    BackupService::Parts parts{
        .makeArchiveBuilder = {},
        .makeImporter =
            [&other] {
                return std::make_unique<ImportBackup>(other.runner, other.files, other.replans,
                                                      [&other] { return other.now; });
            },
        .entries = other.entries,
        .tags = other.tags,
        .prompts = other.prompts,
        .settings =
            [this] {
                return std::make_unique<SettingsStore>(
                    PreferencesAccess(std::make_shared<PreferenceStore>(settingsFile)), mark);
            },
        .clock = [&other] { return other.now; },
        .dialogs = dialogs,
        .launcher = launcher,
        .keepAwake = nullptr,
        .lock = lock,
        .temporaryFolder = [this] { return tmp.path(); }};
    BackupService into(std::move(parts));
    answerDialog(false);
    EXPECT_EQ(test::waitFor(into.importBackupFile(&window, {{zip, false}})),
              BackupImportStatus::cancelled);
    EXPECT_EQ(unanswered, 0);
    // Declining must leave the journal without a single row, so the question has to come before
    // any entry is written.
    EXPECT_EQ(other.count("entry_model"), 0);
    answerDialog(true);
    EXPECT_EQ(test::waitFor(into.importBackupFile(
                  &window, {{zip, false}, {out.filePath("photo.ZIP"), false}})),
              BackupImportStatus::imported);
    EXPECT_EQ(other.count("entry_model"), 1);
    // Looks for the text among the toasts instead of comparing the list, since earlier steps of
    // this test raised toasts of their own.
    EXPECT_TRUE(
        toasts().contains("Only the backup was opened; the rest you dropped was left out."));
    EXPECT_TRUE(toasts().contains("Import complete: 1 new entry, none updated."));
}

TEST_F(BackupServiceTest, ABackupJsonWithANumberBeyondRangeIsNoBackup) {
    const QString zip = out.filePath("huge.zip");
    // 1e400 is well-formed JSON but lies beyond the largest double, about 1.8e308. The app name
    // and version are in place, so the number is what the refusal turns on.
    test::writeZip(zip, {{"backup.json", R"({"app":"quillnest","version":1,"n":1e400})"}});
    EXPECT_EQ(test::waitFor(service->importBackupFile(&window, {{zip, false}})),
              BackupImportStatus::invalid);
    EXPECT_EQ(toasts(), QStringList{"This file isn't a Quillnest backup."});
}

// A zero delay is due at the next pass of the event loop: the cases run on passes of
// the loop, not on the clock.
TEST_F(BackupServiceTest, ProgressShowsOnlyAfterItsDelayAndInHundredths) {
    {
        EXPECT_EQ(ProgressOverlay::kShowAfterMs, 400);
        ProgressOverlay waiting(&window, "t", "m", false);
        QCoreApplication::processEvents();
        EXPECT_FALSE(waiting.isShown()) << "nothing shows before 400 ms";
    }
    {
        // With a delay of 0 the dialog is due at the next loop pass, yet it is closed before that
        // pass. Closing therefore has to call off a showing that is still pending.
        ProgressOverlay quick(&window, "t", "m", false, 0);
        quick.closeProgress();
        QCoreApplication::processEvents();
        EXPECT_FALSE(quick.isShown()); // a short phase never flashes a dialog
    }
    ProgressOverlay slow(&window, "t", "copying", true, 0);
    // Sent before the dialog is visible; the value must be kept and be there once it shows.
    slow.updateProgress("copying", 0.1);
    QCoreApplication::processEvents();
    ASSERT_TRUE(slow.isShown());
    EXPECT_EQ(slow.model()->value(), 0.1);
    // Only 0.005 past the shown 0.1, less than a hundredth, so the value stays. The next update,
    // 0.111, is 0.011 past it and goes through. The distance is measured from the value shown, not
    // from the last one sent.
    slow.updateProgress("copying", 0.105);
    EXPECT_EQ(slow.model()->value(), 0.1);
    slow.updateProgress("copying", 0.111);
    EXPECT_EQ(slow.model()->value(), 0.111);
    // The step from 0.111 is just 0.001, but a new text must come through however small the step.
    slow.updateProgress("saving", 0.112);
    EXPECT_EQ(slow.model()->status(), QStringLiteral("saving"));
    slow.updateProgress("saving", 1.0);
    EXPECT_EQ(slow.model()->value(), 1.0);
    // A cancel request does not keep the dialog open; closing still hides it.
    slow.model()->setCancelRequested(true);
    slow.closeProgress();
    EXPECT_FALSE(slow.isShown());
}

// Counts not set here stay at their defaults and read as "No new" or "No updated". The values 2
// and 1 cover the plural and the singular wording, and the list comparison fixes the order of the
// lines too.
TEST(ImportSummary, LinesFollowTheCounts) {
    QWidget view;
    installLocalization(&view, LocaleId{"en", {}});
    ImportPreview preview;
    preview.unchangedCount = 2;
    preview.photosLeftOut = 1;
    EXPECT_EQ(importSummaryLines(preview, *appLocalizationsOf(&view)),
              (QStringList{"No new entries · No updated entries · No new photos · No new tags · "
                           "nothing is removed from "
                           "your journal",
                           "2 unchanged entries", "1 photo isn't in the file and is left out",
                           "The file stays where it is."}));
}

} // namespace
} // namespace qn
