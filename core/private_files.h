#pragma once

#include <QString>

namespace qn {

// The journal and the settings are the user's alone, also on a computer that other
// people log in to: their folders are 0700 and their files 0600, whatever the umask.

// Creates the folder and any missing parents; the folder itself is made 0700, and an
// existing one loses any access for group and others. False when there is no folder
// at the path afterwards.
bool makePrivateFolder(const QString &path);

// Takes group and other access away from a regular file, if there is one at the path.
// False when a file is there and keeps such access.
bool restrictToOwner(const QString &path);

// Creates an empty file that only its owner may read and write, unless something is
// at the path already; false when nothing could be made.
bool createPrivateFile(const QString &path);

} // namespace qn
