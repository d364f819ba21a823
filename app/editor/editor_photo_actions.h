#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/photos/photo_importer.h"
#include "app/photos/photo_use_cases.h"
#include "app/store/journal_records.h"
#include "desktop_qn/dt_drop_zone.h"

class QWidget;

namespace qn {

class ClipboardAdapter;
class Clock;
class EntryEditorController;
class FileDialogs;
class SettingsStore;

// The clipboard's image and file operations, each failure logged and turned into a
// plain answer.
bool writeClipboardImageLogged(ClipboardAdapter &clipboard, const QByteArray &bytes);
std::optional<QByteArray> readClipboardImageLogged(ClipboardAdapter &clipboard);
QStringList readClipboardFilesLogged(ClipboardAdapter &clipboard);

// Copies a photo file to a destination through a ".part" file; across volumes through
// a sibling ".part" file next to the destination. Never leaves a ".part" behind.
bool writePhotoCopy(const QString &temporaryFolder, const QString &source,
                    const QString &destination);
void deletePhotoPartFile(const std::optional<QString> &file);
// "quillnest-2025-01-31-3.jpg" for the third photo of an entry of that day.
QString suggestedPhotoCopyName(const QDate &day, std::int64_t position);

// The screen side of the editor's photos: the sources (dialog, drop, clipboard), the
// add with its toasts, and remove, copy and save a copy of one photo.
class EditorPhotoActions {
public:
    struct Parts {
        EntryEditorController *editor = nullptr;
        std::function<std::int64_t()> requestSerial;
        FileDialogs *dialogs = nullptr;
        ClipboardAdapter *clipboard = nullptr;
        SettingsStore *settings = nullptr;
        Clock *clock = nullptr;
        // Where copies are staged; the process's private temporary folder when empty.
        QString temporaryFolder;
        // Whether the clipboard holds text; the toolkit's clipboard by default.
        std::function<bool()> clipboardHasText;
    };
    explicit EditorPhotoActions(Parts services);

    int photosLeftToAdd() const;
    std::optional<Photo> photoById(std::int64_t photoId) const;
    std::optional<QString> photoFileOf(const Photo &photo) const;

    QCoro::Task<std::optional<AddPhotosOutcome>> addPhotosFromDialog(QWidget *context);
    QCoro::Task<std::optional<AddPhotosOutcome>> addDroppedFiles(QWidget *context,
                                                                 std::vector<DtDroppedFile> items);
    QCoro::Task<std::optional<AddPhotosOutcome>>
    pasteIntoEditor(QWidget *context, bool inTextField, std::function<void()> fallback = {});
    QCoro::Task<std::optional<AddPhotosOutcome>> addPhotosToEntry(QWidget *context,
                                                                  std::vector<PhotoSource> sources);
    QCoro::Task<> explainPhotoCopyOnce(QWidget *context);

    QCoro::Task<bool> removePhotoWithConfirm(QWidget *context, std::int64_t photoId);
    QCoro::Task<bool> copyPhotoToClipboard(QWidget *context, std::int64_t photoId);
    QCoro::Task<bool> savePhotoCopy(QWidget *context, std::int64_t photoId);

private:
    struct PhotoFile {
        Photo photo;
        QString file;
    };
    // The photo and its file on this device; nothing when either is missing, telling the
    // user when the file has not reached this device yet.
    std::optional<PhotoFile> photoFileToUse(QWidget *context, std::int64_t photoId) const;

    Parts m_s;
};

} // namespace qn
