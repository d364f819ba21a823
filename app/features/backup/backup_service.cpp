/*
 * Runs backup export and import as coroutines on behalf of a widget that may vanish at any
 * suspension point, so the view is held in a QPointer and looked at again after waits. An export
 * goes from the lock check to the save dialog, builds an archive in a private temporary folder,
 * copies it to the chosen place and then records the time. An import reads the archive once to
 * plan it, asks the user, and hands the same path and plan to the importer. Both flows share one
 * busy flag, which refuses a second operation while the first runs. Slow steps run inside a
 * keep-awake request and report through a delayed progress overlay.
 */
#include "app/features/backup/backup_service.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "app/features/backup/backup_zip.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_services.h"
#include "app/settings/settings_store.h"
#include "app/store/record_times.h"
#include "component_qn/design_tokens.h"
#include "core/log.h"
#include "core/worker.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_progress_dialog.h"
#include "desktop_qn/dt_text_block.h"
#include "desktop_qn/dt_toast.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {
namespace {

// The error's type name as text for the log lines below, which record the kind of failure and
// leave out the exception's own message.
QString typeName(const std::exception &e) {
    return QString::fromStdString(errorTypeName(e));
}

// The catalogue of a view that is still there; none once it is gone.
std::shared_ptr<const AppLocalizations> textsOf(const QPointer<QWidget> &context) {
    if (!context)
        return nullptr;
    return appLocalizationsOf(context.data());
}

// Does nothing once the view is gone, so flows can report an outcome after a wait without a check
// of their own.
void toast(const QPointer<QWidget> &context, const QString &message, DtToastKind kind) {
    if (context)
        showToast(context.data(), message, kind);
}

} // namespace

// Ignores the reason and reports success at once, so an export that gets this implementation goes
// on to the save dialog without a prompt.
QCoro::Task<LockAuthOutcome> BackupLockAccess::authenticateForLock(QString) {
    co_return LockAuthOutcome::done;
}

// Only starts a timer: the dialog appears after showAfterMs, and work that closes the overlay
// sooner never flashes one on screen. The timer needs the event loop, so the work has to suspend
// or run elsewhere for the dialog to appear.
ProgressOverlay::ProgressOverlay(QWidget *context, QString title, QString message, bool cancellable,
                                 int showAfterMs)
    : m_context(context)
    , m_title(std::move(title))
    , m_message(std::move(message))
    , m_cancellable(cancellable) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ProgressOverlay::show);
    m_timer.start(showAfterMs);
}

ProgressOverlay::~ProgressOverlay() {
    closeProgress();
}

// Opens the dialog with whatever message and fraction arrived during the delay, since
// updateProgress stores both even while there is no model. A closed overlay or a vanished view
// opens nothing.
void ProgressOverlay::show() {
    if (m_closed || !m_context)
        return;
    m_model = new ProgressDialogModel(this);
    m_model->setStatus(m_message);
    m_model->setValue(m_fraction);
    std::function<void()> onCancel;
    // The handler holds its own copy of the flag pointer and not this, so a press only raises the
    // flag. The work that was given the flag through cancelFlag has to notice it and stop; without
    // the cancellable option the handler stays empty.
    if (m_cancellable)
        onCancel = [flag = m_cancelled] { flag->store(true); };
    m_layer = openDtProgressDialog(m_context.data(), m_model, m_title, std::move(onCancel));
    m_lastShownFraction = m_fraction;
}

// Stores the newest values first, then decides whether the dialog needs repainting.
void ProgressOverlay::updateProgress(const QString &message, std::optional<double> fraction) {
    const bool sameMessage = message == m_message;
    m_message = message;
    m_fraction = fraction;
    // Steps under one percent with the same message are not shown. With 0.500 on screen, 0.506 is
    // skipped, and 0.512 is shown because the comparison is with the last shown value, not the
    // last received one. A new message, an unknown fraction and exactly 1.0 get through whatever
    // the distance, so the bar can restart for a new phase and can reach its end.
    if (sameMessage && m_lastShownFraction && fraction &&
        std::abs(*fraction - *m_lastShownFraction) < 0.01 && *fraction != 1.0)
        return;
    m_lastShownFraction = fraction;
    if (m_model) {
        m_model->setStatus(message);
        m_model->setValue(fraction);
    }
}

// May be called more than once: the flows close the overlay early, before their toasts, and the
// destructor calls it again. The closed mark and the stopped timer keep a late timeout from
// opening a dialog after the work has ended, and the cleared layer makes the second call do
// nothing.
void ProgressOverlay::closeProgress() {
    m_closed = true;
    m_timer.stop();
    if (m_layer)
        m_layer->close({});
    m_layer = nullptr;
}

// The first and last lines are present in every summary; the ones between appear only when their
// count is above zero. A preview with 3 unchanged entries, no new prompts and no photos left out
// gives three lines. confirmImport relies on the totals being at index 0.
QStringList importSummaryLines(const ImportPreview &preview, const AppLocalizations &l10n) {
    QStringList lines{l10n.nothingIsRemovedFrom(
        l10n.newEntries(qint64(preview.newEntryCount)),
        l10n.updatedEntries(qint64(preview.updatedEntryCount)),
        l10n.newPhotos(preview.newPhotoCount), l10n.newTags(qint64(preview.newTags.size())))};
    if (!preview.newPrompts.empty())
        lines << l10n.newQuestions(qint64(preview.newPrompts.size()));
    if (preview.unchangedCount > 0)
        lines << l10n.unchangedEntries(preview.unchangedCount);
    if (preview.photosLeftOut > 0)
        lines << l10n.photosArentInFile(preview.photosLeftOut);
    lines << l10n.fileStaysWhereIt();
    return lines;
}

// Takes the preview by value because the coroutine outlives the call. True comes only from the
// import button.
QCoro::Task<bool> confirmImport(QWidget *context, ImportPreview preview) {
    const auto l10n = appLocalizationsOf(context);
    auto *summary = new QWidget;
    auto *column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    const QStringList lines = importSummaryLines(preview, *l10n);
    for (int i = 0; i < lines.size(); ++i) {
        // The summary's phrases are long in some languages: they wrap, never cut.
        const DtTextBlock::StyleFn style =
            i == 0
                ? DtTextBlock::StyleFn([](const QWidget *w) { return bodyStyle(w).withWrapping(); })
                : DtTextBlock::StyleFn(
                      [](const QWidget *w) { return captionStyle(w).withWrapping(); });
        auto *text = new DtTextBlock(lines[i], style, summary);
        if (i == 0)
            text->setObjectName(QStringLiteral("import-preview-summary"));
        column->addWidget(text);
    }
    const std::optional<QVariant> answer = co_await showDtDialog(
        context, {.title = l10n->importThisBackup(),
                  .content = summary,
                  .actions = {DtDialogAction::closing(
                                  desktopQnLocalizationsOf(context)->cancelLabel(), false),
                              DtDialogAction::closing(l10n->importLabel(), true,
                                                      DtButtonKind::primary, true)},
                  .size = DtDialogSize::medium});
    // No answer at all, as opposed to the cancel button's false, also counts as a refusal.
    co_return answer && answer->toBool();
}

// The answer is ignored, but waiting for it keeps the service busy until the dialog is dismissed.
QCoro::Task<> showNothingNewDialog(QWidget *context, int unchangedCount) {
    const auto l10n = appLocalizationsOf(context);
    co_await showDtDialog(
        context, {.title = l10n->nothingNewInThis(),
                  .message = l10n->thisBackupEntriesAre(unchangedCount),
                  .actions = {DtDialogAction::closing(desktopQnLocalizationsOf(context)->okLabel(),
                                                      true, DtButtonKind::primary, true)}});
}

BackupService::BackupService(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts)) {}

// Emits only on a real change, so listeners never hear the same state twice in a row.
void BackupService::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

// Runs one step between a begin and an end of the keep-awake request and passes on its result or
// its exception. Without a keep-awake service, or when it gives no token, the step runs all the
// same and nothing is released afterwards.
template <class T>
QCoro::Task<T> BackupService::withKeepAwake(std::function<QCoro::Task<T>()> step) {
    std::optional<qint64> token;
    if (m_parts.keepAwake)
        token = co_await m_parts.keepAwake->beginKeepAwake(QStringLiteral("Quillnest: backup"));
    // C++ does not allow co_await inside a catch handler, so the exception is parked here, the
    // request is released below, and only then is the failure thrown again. Without this detour a
    // failing step would leave the request open.
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        result.emplace(co_await step());
    } catch (...) {
        failure = std::current_exception();
    }
    if (token && m_parts.keepAwake)
        co_await m_parts.keepAwake->endKeepAwake(*token);
    if (failure)
        std::rethrow_exception(failure);
    // Reached only when the step returned normally, so the result is present.
    co_return std::move(*result);
}

namespace {

// The direct entries of folder that match the filters (all when there are none), each as
// a whole, except the one named keep; a link goes as a link, its target is never walked.
// False at the first that stays.
bool removeEntries(const QString &folder, const QStringList &filters, const QString &keep = {}) {
    QDirIterator it(folder, filters,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!keep.isEmpty() && info.fileName() == keep)
            continue;
        // The link test comes first because isDir follows links: a link to a folder would
        // otherwise be taken for the folder itself and sent to the recursive removal.
        const bool removed = info.isSymLink() || !info.isDir()
                                 ? QFile::remove(info.filePath())
                                 : QDir(info.filePath()).removeRecursively();
        if (!removed) {
            logText("backup: não deu para limpar a pasta temporária: ", info.filePath());
            return false;
        }
    }
    return true;
}

} // namespace

// Destroying the QTemporaryDir held in m_tempFolder also removes that folder from the disk, since
// auto-removal is its default.
BackupService::~BackupService() = default;

// Creates the folder on first use and returns the same path from then on. Throws
// BackupFileException when there is no usable base or the folder cannot be made; nothing is kept
// in that case, so the next call tries again.
QString BackupService::backupTempFolder() {
    if (!m_tempFolder) {
        // A folder of this run's own, made fresh and closed to everyone else: a name that
        // another user of the computer made first is never used.
        const QString base = m_parts.temporaryFolder();
        if (base.isEmpty() || !QDir().mkpath(base))
            throw BackupFileException("no temporary folder");
        // QTemporaryDir replaces the six X characters with a unique part. The prefix in front is
        // what cleanBackupTemp searches for in later runs.
        auto folder = std::make_unique<QTemporaryDir>(
            QDir(base).filePath(kBackupFolderPrefix + QStringLiteral("XXXXXX")));
        if (!folder->isValid())
            throw BackupFileException(("cannot create a folder in " + base).toStdString());
        m_tempFolder = std::move(folder);
    }
    return m_tempFolder->path();
}

// Empties this run's folder but keeps the folder itself, because backupTempFolder goes on
// returning its path to later exports. If something in it cannot be removed, the sweep of older
// folders is skipped as well.
void BackupService::cleanBackupTemp() {
    if (m_tempFolder && !removeEntries(m_tempFolder->path(), {}))
        return;
    // The folders of an earlier run that ended in the middle of an export.
    const QString base = m_parts.temporaryFolder();
    // Only names with one of the two prefixes are touched in the base folder, which other programs
    // may share. This run's own folder matches the first prefix too, so its name is passed as the
    // one to keep.
    if (!base.isEmpty() && QFileInfo(base).isDir())
        removeEntries(base, {kBackupFolderPrefix + u'*', kExportFolderPrefix + u'*'},
                      m_tempFolder ? QFileInfo(m_tempFolder->path()).fileName() : QString());
}

// Text that is missing or does not parse clears the last export time, while an exception during
// reading leaves the former value in place and is only logged.
QCoro::Task<> BackupService::readLastExport() {
    try {
        auto settings = m_parts.settings();
        const QString text =
            settings->readSetting(QStringLiteral("last_export_at")).value_or(QString());
        const std::optional<QDateTime> at = parseInstantText(text);
        m_lastExport = at ? std::optional<QDateTime>(at->toUTC()) : std::nullopt;
        emit lastExportChanged();
    } catch (const std::exception &e) {
        logText("backup: falha ao ler o último backup (", typeName(e) + QLatin1Char(')'));
    }
    co_return;
}

// Holds the busy flag for the whole flow, dialogs included, and lowers it on the exception path
// too; a flag left up would refuse every later export and import.
QCoro::Task<BackupExportResult> BackupService::exportBackup(QWidget *context) {
    if (m_busy)
        co_return BackupExportResult{BackupExportStatus::busy, std::nullopt};
    setBusy(true);
    BackupExportResult result;
    try {
        result = co_await exportFlow(QPointer<QWidget>(context));
    } catch (...) {
        setBusy(false);
        throw;
    }
    setBusy(false);
    co_return result;
}

// Each early return carries a status for the caller, and cancelling at the lock or in the save
// dialog shows no toast.
QCoro::Task<BackupExportResult> BackupService::exportFlow(QPointer<QWidget> context) {
    const auto cancelled = BackupExportResult{BackupExportStatus::cancelled, std::nullopt};
    // Authentication comes before the save dialog, so no place is asked for until the user has
    // been confirmed. With the lock disabled this block is skipped.
    if (m_parts.lock.isLockEnabled()) {
        const auto l10n = textsOf(context);
        const QString reason = l10n ? l10n->confirmItYouTo() : QString();
        const LockAuthOutcome outcome = co_await m_parts.lock.authenticateForLock(reason);
        if (outcome == LockAuthOutcome::cancelled)
            co_return cancelled;
        if (outcome == LockAuthOutcome::deviceNotSecured) {
            if (const auto t = textsOf(context))
                toast(context, t->thisComputerHasNoWay(), DtToastKind::error);
            co_return BackupExportResult{BackupExportStatus::notConfigured, std::nullopt};
        }
        if (outcome == LockAuthOutcome::failed) {
            if (const auto t = textsOf(context))
                toast(context, t->couldntExportBackup(), DtToastKind::error);
            co_return BackupExportResult{BackupExportStatus::failed, std::nullopt};
        }
    }
    if (!context)
        co_return cancelled;
    // Suppression spans exactly the time the save dialog is open. Begin and end have to stay
    // paired, which is why the handler ends it before rethrowing.
    m_parts.lock.beginSuppression();
    std::optional<QString> destination;
    try {
        destination = co_await m_parts.dialogs.saveFileDialog(
            QStringLiteral("ZIP"), {QStringLiteral("zip")}, backupFileName(m_parts.clock()));
    } catch (...) {
        m_parts.lock.endSuppression();
        throw;
    }
    m_parts.lock.endSuppression();
    if (!destination || !context)
        co_return cancelled;

    const auto l10n = textsOf(context);
    ProgressOverlay overlay(context.data(), l10n->exportingBackup(), l10n->preparingFile(), true);
    const QString saving = l10n->savingToChosenPlace();
    BackupWriteResult written = BackupWriteResult::failed;
    try {
        const QString temp = backupTempFolder();
        const QString target = *destination;
        QPointer<ProgressOverlay> guard(&overlay);
        written = co_await withKeepAwake<BackupWriteResult>(
            [this, temp, target, guard, saving]() -> QCoro::Task<BackupWriteResult> {
                // The inner lambda captures nothing and takes its values as parameters. A
                // coroutine copies its parameters into its own frame, whereas captures stay in the
                // lambda object and would dangle if that object went away while the coroutine was
                // suspended.
                return [](auto *self, auto temp, auto target, auto guard,
                          auto saving) -> QCoro::Task<BackupWriteResult> {
                    auto builder = self->m_parts.makeArchiveBuilder(temp);
                    const QString preparing = guard ? guard->message() : QString();
                    BuildHooks hooks{guard->cancelFlag(),
                                     [guard, preparing](const ExportProgress &p) {
                                         if (guard)
                                             guard->updateProgress(preparing, p.fraction());
                                     }};
                    ExportArchiveResult archive;
                    try {
                        archive = co_await builder->build(hooks);
                    } catch (const BackupCancelledException &) {
                        co_return BackupWriteResult::cancelled;
                    }
                    // A cancel pressed just as the build finished is honoured here, before
                    // anything is written to the destination.
                    if (!guard || guard->cancelRequested())
                        co_return BackupWriteResult::cancelled;
                    // The bar goes back from the end of the build to 0 for the copy. The changed
                    // message is what lets this drop through the one percent filter.
                    guard->updateProgress(saving, 0.0);
                    const BackupWriteResult r = co_await writeExportToDestination(
                        self->m_parts.temporaryFolder(), guard->cancelFlag(),
                        [guard, saving](double f) {
                            if (guard)
                                guard->updateProgress(saving, f);
                        },
                        archive.zipPath, target);
                    co_return r;
                }(this, temp, target, guard, saving);
            });
    } catch (const std::exception &e) {
        logText("backup: falha ao exportar (", typeName(e) + QLatin1Char(')'));
        written = BackupWriteResult::failed;
    }
    overlay.closeProgress();
    // Runs after success, cancellation and a caught failure alike. It has to follow the copy,
    // which reads the archive from archive.zipPath.
    cleanBackupTemp();

    // Every outcome but saved returns from the switch, so the code after it runs only when the
    // file is in place.
    switch (written) {
    case BackupWriteResult::noSpace:
        if (const auto t = textsOf(context))
            toast(context, t->thereIsNoSpace(), DtToastKind::error);
        co_return BackupExportResult{BackupExportStatus::noSpace, std::nullopt};
    case BackupWriteResult::failed:
        if (const auto t = textsOf(context))
            toast(context, t->couldntExportBackup(), DtToastKind::error);
        co_return BackupExportResult{BackupExportStatus::failed, std::nullopt};
    case BackupWriteResult::cancelled:
        if (const auto t = textsOf(context))
            toast(context, t->exportCancelled(), DtToastKind::info);
        co_return cancelled;
    case BackupWriteResult::saved:
        break;
    }
    const QDateTime now = m_parts.clock();
    // The backup already exists at this point, so a failure to record its time is logged and the
    // result stays saved. The member and the signal follow the write, so the interface does not
    // announce a time that was not stored.
    try {
        auto settings = m_parts.settings();
        co_await writeLastExport(settings.get(), now);
        m_lastExport = now.toUTC();
        emit lastExportChanged();
    } catch (const std::exception &e) {
        logText("backup: falha ao gravar o último backup (", typeName(e) + QLatin1Char(')'));
    }
    if (const auto t = textsOf(context)) {
        const QString folder = QFileInfo(*destination).absolutePath();
        // The toast can outlive this coroutine, so its action captures the launcher's address and
        // a copy of the folder rather than locals by reference. For a destination of
        // /data/out/b.zip the folder is /data/out and the message names only "out".
        Launcher *launcher = &m_parts.launcher;
        toastService().showToast(
            context.data(), t->backupSavedTo(QFileInfo(folder).fileName()),
            {.actionLabel = t->showInFolder(),
             .onAction = [launcher, folder] { launcher->revealFolder(folder); },
             .kind = DtToastKind::success});
    }
    co_return BackupExportResult{BackupExportStatus::saved, destination};
}

// The drop is examined before the busy flag: one without a zip is cancelled silently even while
// another operation runs.
QCoro::Task<BackupImportStatus> BackupService::importBackupFile(QWidget *context,
                                                                std::vector<DtDroppedFile> items) {
    const std::optional<DtDroppedFile> dropped =
        firstDroppedFileWithExtension(items, QStringLiteral("zip"));
    if (!dropped)
        co_return BackupImportStatus::cancelled;
    if (m_busy)
        co_return BackupImportStatus::busy;
    QPointer<QWidget> guard(context);
    // Counts all dropped items, not just archives, so a zip dropped together with a picture also
    // brings up the notice.
    if (items.size() > 1)
        if (const auto t = textsOf(guard))
            toast(guard, t->onlyBackupWasOpened(), DtToastKind::info);
    setBusy(true);
    BackupImportStatus status = BackupImportStatus::failed;
    try {
        status = co_await runImport(guard, dropped->path);
    } catch (...) {
        setBusy(false);
        throw;
    }
    setBusy(false);
    co_return status;
}

// Takes the busy flag before the dialog opens, so a second request cannot open another one
// meanwhile.
QCoro::Task<BackupImportStatus> BackupService::chooseAndImportBackup(QWidget *context) {
    if (m_busy)
        co_return BackupImportStatus::busy;
    setBusy(true);
    QPointer<QWidget> guard(context);
    BackupImportStatus status = BackupImportStatus::cancelled;
    try {
        std::optional<QString> path;
        m_parts.lock.beginSuppression();
        try {
            const QStringList chosen = co_await m_parts.dialogs.openFilesDialog(
                QStringLiteral("ZIP"), {QStringLiteral("zip")});
            if (!chosen.isEmpty())
                path = chosen.first();
        } catch (const std::exception &e) {
            // A dialog that fails is treated like one that was dismissed: the path stays empty and
            // the status keeps its initial cancelled value.
            logText("backup: o diálogo de abrir falhou (", typeName(e) + QLatin1Char(')'));
        }
        m_parts.lock.endSuppression();
        if (path && guard)
            status = co_await runImport(guard, *path);
    } catch (...) {
        setBusy(false);
        throw;
    }
    setBusy(false);
    co_return status;
}

namespace {

// A progress report from a worker's thread, told on the UI thread; reports that come
// faster than the UI thread takes them are folded into the newest.
std::function<void(double)> reportOnUiThread(std::function<void(double)> onUi) {
    // An empty callback stays empty instead of being wrapped, so the worker posts nothing.
    if (!onUi)
        return {};
    struct Latest {
        std::atomic<double> fraction{0};
        std::atomic<bool> posted{false};
    };
    auto latest = std::make_shared<Latest>();
    QPointer<QCoreApplication> app(QCoreApplication::instance());
    return [latest, app, onUi](double fraction) {
        // The value is stored before the posted flag is tested, so a call already in the queue
        // will pick it up. If 0.1 posts a call and 0.2 and 0.3 arrive before it runs, the UI gets
        // a single call with 0.3.
        latest->fraction = fraction;
        if (!app || latest->posted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            app,
            [latest, onUi] {
                // The flag has to drop before the fraction is read. A report landing between the
                // two then posts a fresh call; in the opposite order it could be stored after the
                // read, find the flag still up and never be shown.
                latest->posted = false;
                onUi(latest->fraction);
            },
            Qt::QueuedConnection);
    };
}

} // namespace

// Returns either a preview or the kind of refusal, never both. Only BackupFormatException becomes
// a refusal; other errors pass through to runImport, which reports that the file could not be
// opened.
QCoro::Task<BackupService::PreviewResult>
BackupService::previewBackup(QString path, std::function<void(double)> progress) {
    // The archive is read as a stream on the database worker, which compares each batch of
    // entries with the journal as it comes.
    const auto report = reportOnUiThread(std::move(progress));
    try {
        ImportPreview preview = co_await m_parts.entries.dao().read(
            [path, report](db::Connection &c) { return previewBackupArchive(c, path, report); });
        co_return PreviewResult{std::move(preview), std::nullopt};
    } catch (const BackupFormatException &e) {
        logText("backup: arquivo recusado: ", QString::fromUtf8(e.what()));
        co_return PreviewResult{std::nullopt, e.kind()};
    }
}

QCoro::Task<ImportCounts> BackupService::importPreviewed(QString path, ImportPreview preview,
                                                         std::function<void(double)> progress) {
    // The importer lives in this coroutine's frame and so stays alive until its task has finished.
    auto importer = m_parts.makeImporter();
    const ImportCounts counts =
        co_await importer->importBackup(path, preview, reportOnUiThread(std::move(progress)));
    co_return counts;
}

// Shared by the drop and the file dialog; the caller holds the busy flag. The plan made by the
// first reading drives both the confirmation and the import itself.
QCoro::Task<BackupImportStatus> BackupService::runImport(QPointer<QWidget> context, QString path) {
    if (!context)
        co_return BackupImportStatus::cancelled;
    auto l10n = textsOf(context);
    PreviewResult result;
    {
        // The block gives this overlay its own lifetime, so it is gone before any of the dialogs
        // below open. It offers no cancel button, as the false at the end says.
        ProgressOverlay opening(context.data(), l10n->openingBackup(), l10n->readingFile(), false);
        QPointer<ProgressOverlay> guard(&opening);
        const QString reading = l10n->readingFile();
        try {
            result = co_await withKeepAwake<PreviewResult>([this, path, guard, reading] {
                return previewBackup(path, [guard, reading](double f) {
                    if (guard)
                        guard->updateProgress(reading, f);
                });
            });
        } catch (const std::exception &e) {
            opening.closeProgress();
            logText("backup: falha na prévia (", typeName(e) + QLatin1Char(')'));
            if (const auto t = textsOf(context))
                toast(context, t->couldntOpenThisFile(), DtToastKind::error);
            co_return BackupImportStatus::failed;
        }
        opening.closeProgress();
    }
    if (!context)
        co_return BackupImportStatus::cancelled;
    // A backup from a newer format gets its own message and status; every other kind of refusal is
    // reported as a file that is not a valid backup.
    if (result.rejection) {
        const bool newer = *result.rejection == BackupFileError::futureVersion;
        toast(context, newer ? l10n->thisBackupIsFrom() : l10n->thisFileIsntQuillnest(),
              DtToastKind::error);
        co_return newer ? BackupImportStatus::newerVersion : BackupImportStatus::invalid;
    }
    // The preview is present here because previewBackup leaves it out only along with a rejection,
    // which has returned above.
    const ImportPreview preview = *result.preview;
    if (!hasSomethingNew(preview)) {
        co_await showNothingNewDialog(context.data(), preview.unchangedCount);
        co_return BackupImportStatus::nothingNew;
    }
    const bool confirmed = co_await confirmImport(context.data(), preview);
    if (!confirmed || !context)
        co_return BackupImportStatus::cancelled;

    ProgressOverlay importing(context.data(), l10n->importingBackup(), l10n->withPhotosThisCan(),
                              false);
    ImportCounts counts;
    QPointer<ProgressOverlay> guard(&importing);
    const QString withPhotos = l10n->withPhotosThisCan();
    try {
        // From here on the view is needed only for messages: if it goes away the import still runs
        // to its end and the closing toast is skipped.
        counts = co_await withKeepAwake<ImportCounts>([this, path, preview, guard, withPhotos] {
            return importPreviewed(path, preview, [guard, withPhotos](double f) {
                if (guard)
                    guard->updateProgress(withPhotos, f);
            });
        });
    } catch (const std::exception &e) {
        importing.closeProgress();
        logText("backup: falha ao importar (", typeName(e) + QLatin1Char(')'));
        if (const auto t = textsOf(context))
            toast(context, t->couldntImportBackup(), DtToastKind::error);
        co_return BackupImportStatus::failed;
    }
    importing.closeProgress();
    if (const auto t = textsOf(context))
        toast(context, t->importCompleteSummary(counts.newEntries, counts.updatedEntries),
              DtToastKind::success);
    co_return BackupImportStatus::imported;
}

} // namespace qn
