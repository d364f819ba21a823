#pragma once

#include <QDir>
#include <QStandardPaths>
#include <QString>

namespace qn {

// The application's data folder, as the host and App both need it: the host locks
// it before App starts, App keeps the journal in it. The test build has a folder of
// its own, so automated runs never touch a user's journal.
inline QString dataFolderForBuild(bool testBuild, const char *testFolder) {
    if (!testBuild)
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (testFolder && *testFolder)
        return QString::fromUtf8(testFolder);
    return QDir::temp().filePath(QStringLiteral("quillnest-test"));
}

} // namespace qn
