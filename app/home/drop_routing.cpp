/*
 * Chooses where files dropped on the home window go and runs the matching callbacks, skipping
 * unset ones; the returned route names the branch taken, even when its callback was unset.
 */
#include "app/home/drop_routing.h"

#include <QFileInfo>

namespace qn {

std::optional<DtDroppedFile> findDroppedZip(const std::vector<DtDroppedFile> &files) {
    return firstDroppedFileWithExtension(files, QStringLiteral("zip"));
}

DropRoute routeDroppedFiles(const std::vector<DtDroppedFile> &files, const DropRouting &r) {
    // Nothing reaches the journal behind the lock screen.
    if (r.locked || files.empty())
        return DropRoute::ignored;
    // One zip among photos sends the whole list here, so no photo is added.
    if (findDroppedZip(files)) {
        if (r.flushEditor)
            r.flushEditor();
        if (r.importBackupFile)
            r.importBackupFile(files);
        return DropRoute::backup;
    }
    const bool needsEntry = !r.editorIsReady;
    if (needsEntry && r.newEntry)
        r.newEntry();
    if (r.addDroppedFiles)
        r.addDroppedFiles(files);
    return needsEntry ? DropRoute::photosInNewEntry : DropRoute::photos;
}

} // namespace qn
