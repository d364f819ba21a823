#include "core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qn {
namespace {

constexpr mode_t kGroupAndOthers = S_IRWXG | S_IRWXO;

// Clears the group and other bits; the owner's stay as they are, so a folder the user
// made read-only stays read-only.
bool clearGroupAndOthers(const QByteArray &native, const struct stat &st) {
    if ((st.st_mode & kGroupAndOthers) == 0)
        return true;
    return ::chmod(native.constData(), st.st_mode & 07777 & ~kGroupAndOthers) == 0;
}

} // namespace

bool makePrivateFolder(const QString &path) {
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QByteArray native = QFile::encodeName(clean);
    struct stat st{};
    if (::stat(native.constData(), &st) != 0) {
        if (errno != ENOENT || !QDir().mkpath(QFileInfo(clean).absolutePath()))
            return false;
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (::stat(native.constData(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode))
        return false;
    // A folder of someone else's cannot be changed; it stays usable as it is.
    clearGroupAndOthers(native, st);
    return true;
}

bool restrictToOwner(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st{};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    return clearGroupAndOthers(native, st);
}

bool createPrivateFile(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST;
}

} // namespace qn
