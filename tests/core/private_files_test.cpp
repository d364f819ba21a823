/*
 * Checks the permissions that the private file helpers leave on disk, read back as octal text by
 * fileMode. Each test works in its own temporary folder and covers paths that are new, paths that
 * already exist with wider modes, and paths that must be refused.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include "core/private_files.h"
#include "tests/support/file_modes.h"

namespace qn {
namespace {

using test::fileMode;

TEST(PrivateFiles, FoldersAreMadeAndTightenedToTheOwner) {
    test::UsualUmask umask;
    QTemporaryDir dir;
    // Two parents are missing as well, so the call has to make the whole chain.
    const QString fresh = dir.filePath("a/b/data");
    ASSERT_TRUE(makePrivateFolder(fresh));
    EXPECT_EQ(fileMode(fresh), "0700");

    // The bits of group and others go and the owner's stay: 0755 & 0700 is 0700, 0555 & 0700 is
    // 0500.
    const struct {
        const char *name;
        mode_t before;
        const char *after;
    } existing[] = {
        {"shared", 0755, "0700"},
        {"open to all", 0777, "0700"},
        {"read-only for its owner", 0555, "0500"}, // the owner's bits stay as they are
        {"private", 0700, "0700"},
    };
    for (const auto &c : existing) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(path));
        // chmod sets the exact mode, whereas a mode given at creation would be reduced by the
        // umask.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.before), 0);
        EXPECT_TRUE(makePrivateFolder(path)) << c.name;
        EXPECT_EQ(fileMode(path), c.after) << c.name;
        ::chmod(QFile::encodeName(path).constData(), 0700);
    }

    // A regular file in the folder's place, a path that runs through that file and an empty path
    // all give false.
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(makePrivateFolder(plain.fileName()));
    EXPECT_FALSE(makePrivateFolder(dir.filePath("plain/sub")));
    EXPECT_FALSE(makePrivateFolder(QString()));
}

TEST(PrivateFiles, FilesAreMadeAndTightenedToTheOwner) {
    test::UsualUmask umask;
    QTemporaryDir dir;
    const QString made = dir.filePath("made");
    EXPECT_TRUE(createPrivateFile(made));
    EXPECT_EQ(fileMode(made), "0600");
    EXPECT_TRUE(createPrivateFile(made)) << "one that is there is fine";

    const QString shared = dir.filePath("shared");
    {
        QFile f(shared);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("secret");
    }
    // Confirms that group and others can read the file at first, so the tightening below has
    // something to remove.
    ASSERT_EQ(fileMode(shared), "0644");
    // A missing parent is a failure here, whereas makePrivateFolder makes the parents.
    EXPECT_FALSE(createPrivateFile(dir.filePath("missing/file")));
    EXPECT_TRUE(restrictToOwner(shared));
    EXPECT_EQ(fileMode(shared), "0600");
    // An absent path counts as success.
    EXPECT_TRUE(restrictToOwner(dir.filePath("absent")));
    EXPECT_EQ(fileMode(dir.filePath("absent")), "none") << "nothing is made";

    // Only regular files: a link to a device is left alone.
    const QString device = dir.filePath("device");
    ASSERT_TRUE(QFile::link("/dev/null", device));
    // Taken before the call, so the check holds whatever mode this system reports for the device.
    const std::string deviceMode = fileMode(device);
    EXPECT_TRUE(restrictToOwner(device));
    EXPECT_EQ(fileMode(device), deviceMode);
}

} // namespace
} // namespace qn
