#pragma once

#include <QFile>
#include <QString>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <tuple>

namespace qn::test {

// A usual desktop's umask for as long as it lives, so that the modes a test sees are
// the ones the code asked for, not ones a strict umask took away.
class UsualUmask {
public:
    UsualUmask()
        : m_old(::umask(022)) {}
    ~UsualUmask() { ::umask(m_old); }
    UsualUmask(const UsualUmask &) = delete;
    UsualUmask &operator=(const UsualUmask &) = delete;

private:
    mode_t m_old;
};

// The permission bits of what is at the path (links followed) in octal, as "0600", or
// "none" when nothing is there.
inline std::string fileMode(const QString &path) {
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return "none";
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(st.st_mode & 07777));
    return text;
}

// What tells one write of the file at the path from the next (a file put in its place has
// another inode, and a write moves the time), or nothing when no file is there.
inline std::optional<std::tuple<ino_t, time_t, long>> fileWriteStamp(const QString &path) {
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return std::tuple(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

} // namespace qn::test
