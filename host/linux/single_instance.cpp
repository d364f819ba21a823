/*
 * Takes an exclusive flock on a file in the data folder and names the socket through which later
 * launches reach the holder. The open descriptor is the lock: acquire() keeps it in m_fd, and the
 * destructor closes it. The socket's name depends only on the folder's path, so a launch that
 * fails to get the lock still works out the same one.
 */
#include "host/linux/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/private_files.h"

namespace qn::host {

SingleInstance::SingleInstance(QString dataFolder)
    : m_dataFolder(std::move(dataFolder)) {}

SingleInstance::~SingleInstance() {
    if (m_fd >= 0)
        ::close(m_fd);
}

QString SingleInstance::lockFilePath() const {
    return QDir(m_dataFolder).filePath(QStringLiteral("quillnest.lock"));
}

SingleInstance::Outcome SingleInstance::acquire() {
    // A flock belongs to one opening of the file, so opening it again here would collide with our
    // own lock and report busy.
    if (m_fd >= 0)
        return Outcome::held;
    if (m_dataFolder.isEmpty() || !makePrivateFolder(m_dataFolder))
        return Outcome::unavailable;
    const QByteArray path = QFile::encodeName(lockFilePath());
    // O_CLOEXEC keeps a program started from here from inheriting the lock and holding it after we
    // end. O_NOFOLLOW makes a symbolic link at this path fail, which ends as refused.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_failureCode = errno;
        m_failure = QString::fromLocal8Bit(std::strerror(m_failureCode));
        return Outcome::refused;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, as close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Outcome::busy;
        m_failureCode = error;
        m_failure = QString::fromLocal8Bit(std::strerror(error));
        return Outcome::refused;
    }
    m_fd = fd;
    return Outcome::held;
}

bool SingleInstance::isPrivateFolder(const QString &folder) {
    struct stat st{};
    if (folder.isEmpty() || ::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    // Any right for group or others disqualifies the folder: 0750 leaves 050 under the mask, 0700
    // leaves 0. Because of lstat, a symbolic link does not count as a folder.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QString SingleInstance::socketPath() const {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!isPrivateFolder(runtime))
        return {};
    // One socket per data folder, so a launch with another data folder is its own instance.
    const QString folder = QDir(m_dataFolder).absolutePath();
    const QByteArray hash =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir(runtime).filePath(
        QStringLiteral("quillnest-%1.socket").arg(QString::fromLatin1(hash)));
}

} // namespace qn::host
