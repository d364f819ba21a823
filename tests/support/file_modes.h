#pragma once

#include <QFile>
#include <QString>
#include <cstdio>
#include <string>
#include <sys/stat.h>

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

} // namespace qn::test
