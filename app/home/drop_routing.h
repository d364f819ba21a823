#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "desktop_qn/dt_drop_zone.h"

namespace qn {

// What a drop on the home window can reach; an absent service drops that path.
struct DropRouting {
    bool locked = false;
    bool editorIsReady = false;
    // Opens a new, unsaved entry (on the calendar's day in the calendar).
    std::function<void()> newEntry;
    // Saves the editor's pending text; not awaited.
    std::function<void()> flushEditor;
    // Photos for the open request; folders and non-images are refused there.
    std::function<void(const std::vector<DtDroppedFile> &)> addDroppedFiles;
    // Picks the archive again, tells when the rest was left out, imports.
    std::function<void(const std::vector<DtDroppedFile> &)> importBackupFile;
};

enum class DropRoute { ignored, photos, photosInNewEntry, backup };

// The first file (not folder) whose extension, after the last dot, is "zip" in any case.
std::optional<DtDroppedFile> findDroppedZip(const std::vector<DtDroppedFile> &files);
// A backup archive goes to the import, anything else to the open entry's photos.
DropRoute routeDroppedFiles(const std::vector<DtDroppedFile> &files, const DropRouting &routing);

} // namespace qn
