#pragma once

#include <optional>

#include "app/platform/platform_services.h"

namespace qn {

// In a test build: open dialogs answer from a script or a configured folder, save
// dialogs pick a free name in a configured folder; no system dialog ever opens.
class TestFileDialogs final : public FileDialogs {
public:
    TestFileDialogs(std::optional<QString> openFolder, std::optional<QString> saveFolder);

    QCoro::Task<QStringList> openFilesDialog(QString typeGroupLabel,
                                             QStringList extensions) override;
    QCoro::Task<std::optional<QString>>
    saveFileDialog(QString typeGroupLabel, QStringList extensions, QString suggestedName) override;
    void setNextOpenAnswer(QStringList paths) { m_nextOpenAnswer = std::move(paths); }
    int openCalls() const { return m_openCalls; }
    int saveCalls() const { return m_saveCalls; }

private:
    std::optional<QString> m_openFolder;
    std::optional<QString> m_saveFolder;
    std::optional<QStringList> m_nextOpenAnswer;
    int m_openCalls = 0;
    int m_saveCalls = 0;
};

// In a test build: writes down what would have been opened, one record a line.
class TestLauncher final : public Launcher {
public:
    explicit TestLauncher(QString logFile);
    bool openLink(const QString &address) override;
    bool revealFolder(const QString &path) override;
    const QStringList &records() const { return m_records; }

private:
    void appendLauncherRecord(const QString &record);
    QString m_logFile;
    QStringList m_records;
};

} // namespace qn
