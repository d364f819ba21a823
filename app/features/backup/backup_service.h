#pragma once

#include "app/features/lock/lock_auth.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/features/backup/backup_export.h"
#include "app/features/backup/backup_import.h"
#include "desktop_qn/dt_drop_zone.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_progress_dialog.h"

class QTemporaryDir;
class QWidget;

namespace qn {

class AppLocalizations;
class FileDialogs;
class KeepAwakeService;
class Launcher;
class SettingsStore;

enum class BackupExportStatus { saved, cancelled, failed, noSpace, notConfigured, busy };
struct BackupExportResult {
    BackupExportStatus status = BackupExportStatus::cancelled;
    std::optional<QString> path; // the chosen file, when saved
    friend bool operator==(const BackupExportResult &, const BackupExportResult &) = default;
};

enum class BackupImportStatus {
    cancelled,
    busy,
    failed,
    newerVersion,
    invalid,
    nothingNew,
    imported
};

// What the backup asks of the app lock: whether it is on, the system authentication,
// and the suppression around system dialogs. Until the lock exists, the lock is off.
class BackupLockAccess {
public:
    virtual ~BackupLockAccess() = default;
    virtual bool isLockEnabled() const { return false; }
    virtual QCoro::Task<LockAuthOutcome> authenticateForLock(QString reason);
    // A system dialog is up between these two.
    virtual void beginSuppression() {}
    virtual void endSuppression() {}
};

// A long phase's progress: nothing is shown before 400 ms, then the progress dialog,
// updated only in steps of at least 0.01 unless the message changes or it reaches 1.
class ProgressOverlay : public QObject {
    Q_OBJECT
public:
    static constexpr int kShowAfterMs = 400;
    ProgressOverlay(QWidget *context, QString title, QString message, bool cancellable,
                    int showAfterMs = kShowAfterMs);
    ~ProgressOverlay() override;
    void updateProgress(const QString &message, std::optional<double> fraction);
    void closeProgress();
    bool cancelRequested() const { return m_cancelled->load(); }
    // Read by workers between chunks.
    std::shared_ptr<std::atomic<bool>> cancelFlag() const { return m_cancelled; }
    bool isShown() const { return m_layer != nullptr; }
    ProgressDialogModel *model() const { return m_model; }
    const QString &message() const { return m_message; }

private:
    void show();
    QPointer<QWidget> m_context;
    QString m_title, m_message;
    std::optional<double> m_fraction;
    std::optional<double> m_lastShownFraction;
    bool m_cancellable;
    bool m_closed = false;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    QTimer m_timer;
    QPointer<ProgressDialogModel> m_model;
    QPointer<DtOverlayLayer> m_layer;
};

// The summary texts of an import's confirmation, in order: the body line, then the
// caption lines (only those whose count is above 0), then "The file stays where it is."
QStringList importSummaryLines(const ImportPreview &preview, const AppLocalizations &l10n);
QCoro::Task<bool> confirmImport(QWidget *context, ImportPreview preview);
QCoro::Task<> showNothingNewDialog(QWidget *context, int unchangedCount);

// The one controller of backup export and import; one runs at a time.
class BackupService : public QObject {
    Q_OBJECT
public:
    struct Parts {
        std::function<std::unique_ptr<BuildBackupArchive>(QString tempFolder)> makeArchiveBuilder;
        std::function<std::unique_ptr<ImportBackup>()> makeImporter;
        EntryRepository entries;
        TagRepository tags;
        PromptRepository prompts;
        std::function<std::unique_ptr<SettingsStore>()> settings;
        StoreClock clock;
        FileDialogs &dialogs;
        Launcher &launcher;
        KeepAwakeService *keepAwake = nullptr;
        BackupLockAccess &lock;
        // The application's own temporary folder, which no other user writes in.
        std::function<QString()> temporaryFolder;
    };
    explicit BackupService(Parts parts, QObject *parent = nullptr);
    ~BackupService() override;

    bool busy() const { return m_busy; }
    std::optional<QDateTime> lastExport() const { return m_lastExport; }

    QCoro::Task<BackupExportResult> exportBackup(QWidget *context);
    QCoro::Task<BackupImportStatus> chooseAndImportBackup(QWidget *context);
    QCoro::Task<BackupImportStatus> importBackupFile(QWidget *context,
                                                     std::vector<DtDroppedFile> items);

    // Opens and compares a backup; a refused file gives its kind instead of a preview.
    struct PreviewResult {
        std::optional<ImportPreview> preview;
        std::optional<BackupFileError> rejection;
    };
    // progress gets the share of the archive read, on the UI thread.
    QCoro::Task<PreviewResult> previewBackup(QString path,
                                             std::function<void(double)> progress = {});
    // Writes a preview's plan into the journal (no dialogs, no toasts); progress gets the
    // share of the entries written, on the UI thread.
    QCoro::Task<ImportCounts> importPreviewed(QString path, ImportPreview preview,
                                              std::function<void(double)> progress = {});

    // A folder of this run's own inside the temporary folder, made on first use with a
    // fresh name and closed to everyone else; throws when it cannot be made.
    QString backupTempFolder();
    // Empties it, and removes what an earlier run's export left; never throws.
    void cleanBackupTemp();
    QCoro::Task<> readLastExport();

signals:
    void busyChanged(bool busy);
    void lastExportChanged();

private:
    QCoro::Task<BackupExportResult> exportFlow(QPointer<QWidget> context);
    QCoro::Task<BackupImportStatus> runImport(QPointer<QWidget> context, QString path);
    template <class T> QCoro::Task<T> withKeepAwake(std::function<QCoro::Task<T>()> step);
    void setBusy(bool busy);

    Parts m_parts;
    bool m_busy = false;
    std::optional<QDateTime> m_lastExport;
    std::unique_ptr<QTemporaryDir> m_tempFolder;
};

} // namespace qn
