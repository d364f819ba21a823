/*
 * Answers file dialogs from folders on disk and records links and folders instead of opening them.
 * Dialog calls are counted first and then resolved without suspending. Launcher records go both to
 * memory and to a tab-separated log.
 */
#include "app/dev/test_file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qn {

TestFileDialogs::TestFileDialogs(std::optional<QString> openFolder,
                                 std::optional<QString> saveFolder)
    : m_openFolder(std::move(openFolder))
    , m_saveFolder(std::move(saveFolder)) {}

QCoro::Task<QStringList> TestFileDialogs::openFilesDialog(QString, QStringList extensions) {
    ++m_openCalls;
    // The exchange spends the scripted answer, so the next call falls back to the folder. A
    // scripted empty list still counts as an answer.
    if (m_nextOpenAnswer)
        co_return *std::exchange(m_nextOpenAnswer, std::nullopt);
    QStringList paths;
    if (m_openFolder && QDir(*m_openFolder).exists()) {
        QDir dir(*m_openFolder);
        QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (QString &e : entries)
            e = dir.filePath(e);
        entries.sort();
        for (const QString &path : entries) {
            const QFileInfo info(path);
            // suffix() is the part after the last dot, so extensions must come in lower case
            // without a dot: "Photo.PNG" matches "png".
            if (info.isFile() && extensions.contains(info.suffix().toLower()))
                paths.append(path);
        }
    }
    co_return paths;
}

QCoro::Task<std::optional<QString>> TestFileDialogs::saveFileDialog(QString, QStringList,
                                                                    QString suggestedName) {
    ++m_saveCalls;
    if (!m_saveFolder)
        co_return std::nullopt;
    QDir dir(*m_saveFolder);
    dir.mkpath(QStringLiteral("."));
    QString candidate = dir.filePath(suggestedName);
    const qsizetype dot = suggestedName.lastIndexOf(u'.');
    // A leading dot belongs to the name: "a.txt" becomes "a (2).txt", but ".env" becomes ".env
    // (2)".
    const QString base = dot > 0 ? suggestedName.left(dot) : suggestedName;
    const QString extension = dot > 0 ? suggestedName.mid(dot) : QString();
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = dir.filePath(base + QStringLiteral(" (%1)").arg(n) + extension);
    co_return candidate;
}

TestLauncher::TestLauncher(QString logFile)
    : m_logFile(std::move(logFile)) {}

// A log that cannot be opened is passed over; the record is still in m_records.
void TestLauncher::appendLauncherRecord(const QString &record) {
    m_records.append(record);
    QDir().mkpath(QFileInfo(m_logFile).absolutePath());
    QFile file(m_logFile);
    if (file.open(QIODevice::Append | QIODevice::WriteOnly)) {
        file.write((record + QLatin1Char('\n')).toUtf8());
        file.flush();
    }
}

bool TestLauncher::openLink(const QString &address) {
    appendLauncherRecord(QStringLiteral("url\t") + address);
    return true;
}

bool TestLauncher::revealFolder(const QString &path) {
    appendLauncherRecord(QStringLiteral("folder\t") + path);
    return true;
}

} // namespace qn
