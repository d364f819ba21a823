/*
 * Runs the photo commands of the entry editor's screen and tells the user how each one ended.
 * Dialog, drop and paste each turn their input into a list of PhotoSource values and meet in
 * addPhotosToEntry, which sends one request to the editor, waits on a completer and shows the
 * refusals as toasts. Removal uses the same request and completer pattern after a confirmation,
 * while copy and save read the photo's file directly through photoFileToUse. The widget can be
 * destroyed while a coroutine is suspended, so it is held in a QPointer and tested again before
 * use after a wait.
 */
#include "app/editor/editor_photo_actions.h"

#include <cstdio>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUuid>

#include "app/editor/entry_editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_services.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "core/log.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_toast.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"
#include "imaging/photo_kind.h"

namespace qn {

QN_ERROR_TYPE(PhotoFileError, Error);

namespace {

// Id128 gives 32 hexadecimal digits without braces or dashes, so the result can go straight into a
// file name.
QString freshUid() {
    return QUuid::createUuid().toString(QUuid::Id128);
}

void toast(QWidget *context, const QString &message, DtToastKind kind,
           std::optional<std::chrono::milliseconds> duration = std::nullopt) {
    showToast(context, message, kind, duration);
}

} // namespace

// A false answer has two sources: the adapter returned false, which is not logged here, or it
// threw, which is.
bool writeClipboardImageLogged(ClipboardAdapter &clipboard, const QByteArray &bytes) {
    try {
        return clipboard.writeClipboardImage(bytes);
    } catch (const std::exception &e) {
        logError("copiar: o sistema recusou a foto: ", e);
        return false;
    }
}

std::optional<QByteArray> readClipboardImageLogged(ClipboardAdapter &clipboard) {
    try {
        std::optional<QByteArray> bytes = clipboard.readClipboardImage();
        // An empty array counts as no image, so a caller that gets a value knows it holds bytes.
        if (!bytes || bytes->isEmpty())
            return std::nullopt;
        return bytes;
    } catch (const std::exception &e) {
        logError("colar: o sistema não entregou a imagem: ", e);
        return std::nullopt;
    }
}

QStringList readClipboardFilesLogged(ClipboardAdapter &clipboard) {
    try {
        return clipboard.readClipboardFiles();
    } catch (const std::exception &e) {
        logError("colar: o sistema não entregou os arquivos: ", e);
        return {};
    }
}

// The suffix test keeps a wrong path from costing the user a finished photo: a name without
// ".part" is left alone. An absent value or a file that is already gone is passed over silently,
// so cleanup code can call this without knowing how far the copy got.
void deletePhotoPartFile(const std::optional<QString> &file) {
    if (!file || !file->endsWith(QLatin1String(".part")))
        return;
    if (QFileInfo::exists(*file) && !QFile::remove(*file))
        logError("fotos: não deu para apagar um .part: ", PhotoFileError("a .part file stayed"));
}

namespace {

// Renaming cannot cross file systems, so a false result is an expected case that writePhotoCopy
// handles with its second route.
bool replaceFile(const QString &from, const QString &to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

// Tries two routes. The first copies into the export folder and renames that file onto the
// destination; if the rename fails for whatever reason, the bytes are written to a sibling of the
// destination, which shares its folder and so can normally be renamed there. Both names are
// declared outside the try block so that the handler can remove whichever were set.
bool writePhotoCopy(const QString &temporaryFolder, const QString &source,
                    const QString &destination) {
    std::optional<QString> staging;
    std::optional<QString> sibling;
    try {
        if (temporaryFolder.isEmpty())
            throw PhotoFileError("no temporary folder");
        const QString root = QDir(temporaryFolder).filePath(QLatin1String(kExportRootName));
        // mkpath also succeeds when the folder already exists, so only a real failure to create it
        // throws.
        if (!QDir().mkpath(root))
            throw PhotoFileError("no export folder");
        staging = QDir(root).filePath(freshUid() + QStringLiteral(".part"));
        if (!QFile::copy(source, *staging))
            throw PhotoFileError("copy failed");
        // The user chose to replace a file standing there; it goes only once the copy is
        // whole (QFile::rename never replaces, the system's rename does so atomically).
        if (!replaceFile(*staging, destination)) {
            // For "a.jpg" the sibling is "a.jpg." followed by 12 hexadecimal digits and ".part".
            // It must keep that ending, because deletePhotoPartFile ignores other names.
            sibling =
                destination + QLatin1Char('.') + freshUid().left(12) + QStringLiteral(".part");
            // Mode 0600, as the photo it copies.
            QFile out(*sibling);
            if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                throw PhotoFileError("sibling exists");
            QFile in(source);
            if (!in.open(QIODevice::ReadOnly))
                throw PhotoFileError("source unreadable");
            const QByteArray bytes = in.readAll();
            // QFile buffers its writes, so a full count from write() does not yet mean the system
            // took the bytes. The flush brings an error such as a full disk to light before the
            // old destination is replaced.
            if (out.write(bytes) != bytes.size() || !out.flush())
                throw PhotoFileError("short write");
            out.close();
            if (!replaceFile(*sibling, destination))
                throw PhotoFileError("rename failed");
            // The first rename failed, so the staged copy is still in the export folder and has to
            // be removed. On the direct route the rename has already moved it away.
            deletePhotoPartFile(staging);
        }
        return true;
    } catch (const std::exception &e) {
        logError("fotos: não deu para salvar a cópia: ", e);
        // The QFile objects were destroyed, and so closed, when the exception left the try block;
        // the partial files are no longer open here.
        deletePhotoPartFile(staging);
        deletePhotoPartFile(sibling);
        return false;
    }
}

// Positions count from 0 and the name counts from 1, so position 2 ends in "-3.jpg".
QString suggestedPhotoCopyName(const QDate &day, std::int64_t position) {
    return QStringLiteral("quillnest-") + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QLatin1Char('-') + QString::number(position + 1) + QStringLiteral(".jpg");
}

EditorPhotoActions::EditorPhotoActions(Parts services)
    : m_s(std::move(services)) {
    // Copies are staged in the process's private temporary folder unless told otherwise.
    if (m_s.temporaryFolder.isEmpty())
        m_s.temporaryFolder = TemporaryFolders::ofProcess().appTemporary;
    // The default asks for non-empty text, since a clipboard can offer a text format with nothing
    // in it. A caller's own function is kept as given.
    if (!m_s.clipboardHasText)
        m_s.clipboardHasText = [] {
            const QMimeData *data = QGuiApplication::clipboard()->mimeData();
            return data && data->hasText() && !data->text().isEmpty();
        };
}

// An editor that is not ready gives 0, the same answer as a full entry, so callers that must tell
// the two apart check the status first. The clamp keeps an entry already above the limit from
// giving a negative number.
int EditorPhotoActions::photosLeftToAdd() const {
    const EntryEditorState &s = m_s.editor->state();
    if (s.status != EntryEditorStatus::ready)
        return 0;
    return std::clamp(kMaxPhotosPerEntry - int(s.photos.size()), 0, kMaxPhotosPerEntry);
}

// Returns a copy, which stays valid when the editor's state is later replaced.
std::optional<Photo> EditorPhotoActions::photoById(std::int64_t photoId) const {
    for (const Photo &p : m_s.editor->state().photos)
        if (p.id == photoId)
            return p;
    return std::nullopt;
}

// The record holds only a file name; the folder comes from the editor's state and may not be known
// yet. A directory of that name does not count as the photo.
std::optional<QString> EditorPhotoActions::photoFileOf(const Photo &photo) const {
    const auto &folder = m_s.editor->state().photosFolder;
    if (!folder)
        return std::nullopt;
    const QString file = QDir(*folder).filePath(photo.fileName);
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    return file;
}

std::optional<EditorPhotoActions::PhotoFile>
EditorPhotoActions::photoFileToUse(QWidget *context, std::int64_t photoId) const {
    const std::optional<Photo> photo = photoById(photoId);
    if (!photo)
        return std::nullopt;
    const std::optional<QString> file = photoFileOf(*photo);
    // An unknown id ends silently above, while a known photo without its file gets a message,
    // because the user can still see that photo in the entry.
    if (!file) {
        if (const auto app = appLocalizationsOf(context))
            toast(context, app->thisPhotoHasntReached(), DtToastKind::info);
        return std::nullopt;
    }
    return PhotoFile{*photo, *file};
}

QCoro::Task<std::optional<AddPhotosOutcome>>
EditorPhotoActions::addPhotosFromDialog(QWidget *context) {
    QPointer<QWidget> view(context);
    // This has to come before the room check: photosLeftToAdd is also 0 when the editor is not
    // ready, and the user would be told that the entry is full.
    if (m_s.editor->state().status != EntryEditorStatus::ready)
        co_return std::nullopt;
    const auto app = appLocalizationsOf(context);
    if (photosLeftToAdd() == 0) {
        if (app)
            toast(context, app->entryHoldsUpToTenPhotos(), DtToastKind::info);
        co_return std::nullopt;
    }
    // The dialog service holds the app lock off while the dialog is up.
    const QStringList paths = co_await m_s.dialogs->openFilesDialog(app ? app->images() : QString(),
                                                                    imageFileExtensions());
    if (paths.isEmpty() || !view)
        co_return std::nullopt;
    std::vector<PhotoSource> sources;
    // The choice is not cut to the free room here. The editor works out the room when it handles
    // the request, and the outcome's leftOut count feeds the message about the limit.
    for (const QString &p : paths)
        sources.push_back(PhotoFileSource{p, false});
    co_return co_await addPhotosToEntry(view, std::move(sources));
}

QCoro::Task<std::optional<AddPhotosOutcome>>
EditorPhotoActions::addDroppedFiles(QWidget *context, std::vector<DtDroppedFile> items) {
    std::vector<PhotoSource> sources;
    // Folders are passed on with their flag instead of being dropped here, so that they can be
    // refused and counted for the message about folders.
    for (const DtDroppedFile &item : items)
        sources.push_back(PhotoFileSource{item.path, item.isDirectory});
    co_return co_await addPhotosToEntry(context, std::move(sources));
}

// Looks at the clipboard's files first, then its image, and finally calls the fallback in a text
// field or shows a message elsewhere. Paths that no longer exist are ignored, so a clipboard
// holding only such paths is treated as having no files.
QCoro::Task<std::optional<AddPhotosOutcome>>
EditorPhotoActions::pasteIntoEditor(QWidget *context, bool inTextField,
                                    std::function<void()> fallback) {
    QPointer<QWidget> view(context);
    QStringList kept;
    for (const QString &p : readClipboardFilesLogged(*m_s.clipboard))
        if (QFileInfo::exists(p))
            kept << p;
    if (!view)
        co_return std::nullopt;
    bool anyImage = false;
    if (inTextField)
        for (const QString &p : kept)
            anyImage = anyImage || isImageFile(p);
    // Outside a text field, existing files are taken whatever their type. Inside one, at least one
    // must be an image: "a.txt" alone goes on to the image and text checks, while "a.txt" with
    // "b.jpg" sends both as sources.
    const bool imageRoute = kept.isEmpty() || (inTextField && !anyImage);
    const bool ready = m_s.editor->state().status == EntryEditorStatus::ready;
    if (!imageRoute) {
        if (!ready)
            co_return std::nullopt;
        std::vector<PhotoSource> sources;
        for (const QString &p : kept)
            sources.push_back(PhotoFileSource{p, QFileInfo(p).isDir()});
        co_return co_await addPhotosToEntry(view, std::move(sources));
    }
    const std::optional<QByteArray> bytes = readClipboardImageLogged(*m_s.clipboard);
    if (!view)
        co_return std::nullopt;
    // In a text field, text wins over an image, because some programs put both on the clipboard
    // for one copy. Outside a text field the text is not even asked for.
    const bool hasText = inTextField && m_s.clipboardHasText();
    if (bytes && !hasText && m_s.editor->state().status == EntryEditorStatus::ready)
        co_return co_await addPhotosToEntry(view, {PastedImageSource{*bytes}});
    if (!inTextField) {
        if (m_s.editor->state().status == EntryEditorStatus::ready)
            if (const auto app = appLocalizationsOf(view))
                toast(view, app->thereNoImageTo(), DtToastKind::info);
    } else if (fallback) {
        // Reached in a text field whenever no photo was taken from the clipboard, including when
        // the editor is not ready.
        fallback();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<AddPhotosOutcome>>
EditorPhotoActions::addPhotosToEntry(QWidget *context, std::vector<PhotoSource> sources) {
    if (sources.empty())
        co_return std::nullopt;
    QPointer<QWidget> view(context);
    auto done = makeCompleter<AddPhotosOutcome>();
    // The serial is read at the moment of the request and ties the photos to the entry open now.
    // If another entry is open by the time they are ready, the editor answers notOpen instead of
    // attaching them there.
    m_s.editor->add(
        AddPhotosRequested{std::move(sources), m_s.requestSerial ? m_s.requestSerial() : 0, done});
    const AddPhotosOutcome outcome = co_await *done;
    // The add has already finished at this point; a closed view only loses the messages, and the
    // caller still gets the outcome.
    if (!view)
        co_return outcome;
    if (const auto app = appLocalizationsOf(view)) {
        // The map holds only refusals that occurred, so a missing key means 0.
        const auto count = [&](PhotoRefusal r) {
            const auto it = outcome.refusals.find(r);
            return it == outcome.refusals.end() ? 0 : it->second;
        };
        // One add can have several results, such as two photos added, one folder refused and one
        // file too large. Each kind gets its own toast, and they do not exclude one another.
        QStringList messages;
        if (outcome.status == PutPhotosStatus::failed ||
            outcome.status == PutPhotosStatus::notOpen ||
            outcome.status == PutPhotosStatus::entryGone)
            messages << app->couldntAddPhotos();
        // A photo the disk would not keep is no fault of its file.
        if (count(PhotoRefusal::notSaved) > 0)
            messages << app->couldntSaveTry();
        if (count(PhotoRefusal::folder) > 0)
            messages << app->dropPhotosNotFolders();
        if (const int n = count(PhotoRefusal::notImage); n > 0)
            messages << app->filesArentImages(n);
        if (const int n = count(PhotoRefusal::format); n > 0)
            messages << app->filesAreInFormat(n);
        if (const int n = count(PhotoRefusal::tooLarge); n > 0)
            messages << app->imagesAreTooLarge(n);
        if (outcome.leftOut > 0)
            messages << app->entryHoldsUpTo(outcome.leftOut);
        for (const QString &m : messages)
            toast(view, m, DtToastKind::error);
    }
    if (outcome.added > 0)
        co_await explainPhotoCopyOnce(view);
    co_return outcome;
}

// The setting is written before the notice is shown. If reading or writing fails, nothing is shown
// and a later add tries again, so a setting that cannot be saved does not bring the notice back
// after every add.
QCoro::Task<> EditorPhotoActions::explainPhotoCopyOnce(QWidget *context) {
    QPointer<QWidget> view(context);
    const QString key(settings_keys::desktopPhotosCopyExplained);
    try {
        if (m_s.settings->readSetting(key) == QStringLiteral("true"))
            co_return;
        co_await m_s.settings->writeSetting(key, QStringLiteral("true"));
    } catch (const std::exception &e) {
        logError("fotos: falha ao gravar o aviso da primeira vez: ", e);
        co_return;
    }
    if (!view)
        co_return;
    if (const auto app = appLocalizationsOf(view))
        toast(view, app->quillnestKeepsCopyOf(), DtToastKind::info, std::chrono::seconds(8));
}

QCoro::Task<bool> EditorPhotoActions::removePhotoWithConfirm(QWidget *context,
                                                             std::int64_t photoId) {
    QPointer<QWidget> view(context);
    // An id that is not in the entry ends here, before the user is asked about a photo that is not
    // there.
    if (!photoById(photoId))
        co_return false;
    const auto app = appLocalizationsOf(context);
    const bool confirmed =
        co_await askBeforeDeleting(context, {.title = app ? app->removeThisPhoto() : QString(),
                                             .message = app ? app->itWillBeRemoved() : QString(),
                                             .deleteLabel = app ? app->remove() : QString()});
    if (!confirmed || !view)
        co_return false;
    // The editor completes this with false when the removal fails, so the wait also ends on
    // errors.
    auto done = makeCompleter<bool>();
    m_s.editor->add(RemovePhotoRequested{photoId, done});
    const bool removed = co_await *done;
    if (view && app)
        toast(view, removed ? app->photoRemoved() : app->couldntRemovePhoto(),
              removed ? DtToastKind::success : DtToastKind::error);
    co_return removed;
}

QCoro::Task<bool> EditorPhotoActions::copyPhotoToClipboard(QWidget *context, std::int64_t photoId) {
    QPointer<QWidget> view(context);
    const auto app = appLocalizationsOf(context);
    const std::optional<PhotoFile> photo = photoFileToUse(context, photoId);
    if (!photo)
        co_return false;
    bool ok = false;
    QFile f(photo->file);
    // The stored bytes go to the clipboard as they are, without being decoded or encoded again.
    if (f.open(QIODevice::ReadOnly))
        ok = writeClipboardImageLogged(*m_s.clipboard, f.readAll());
    else
        logError("fotos: falha ao copiar: ", PhotoFileError("unreadable"));
    if (view && app)
        toast(view, ok ? app->photoCopied() : app->couldntCopyPhoto(),
              ok ? DtToastKind::success : DtToastKind::error);
    co_return ok;
}

QCoro::Task<bool> EditorPhotoActions::savePhotoCopy(QWidget *context, std::int64_t photoId) {
    QPointer<QWidget> view(context);
    const auto app = appLocalizationsOf(context);
    const std::optional<PhotoFile> photo = photoFileToUse(context, photoId);
    if (!photo)
        co_return false;
    // This reference points into the editor's state, so the day is copied out before the dialog
    // suspends the coroutine. The entry's own date comes first, and today's date serves only when
    // there is no draft.
    const auto &draft = m_s.editor->state().draft;
    const QDate day = draft ? draft->entryAt.date
                            : (m_s.clock ? m_s.clock->now() : QDateTime::currentDateTime()).date();
    const std::optional<QString> destination = co_await m_s.dialogs->saveFileDialog(
        app ? app->images() : QString(), {QStringLiteral("jpg"), QStringLiteral("jpeg")},
        suggestedPhotoCopyName(day, photo->photo.position));
    if (!destination || !view)
        co_return false;
    const bool ok = writePhotoCopy(m_s.temporaryFolder, photo->file, *destination);
    if (view && app)
        toast(view,
              ok ? app->copySavedTo(QFileInfo(*destination).absoluteDir().dirName())
                 : app->couldntSaveCopy(),
              ok ? DtToastKind::success : DtToastKind::error);
    co_return ok;
}

} // namespace qn
