#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "core/error.h"

namespace qn {

class BinaryMessenger;

QN_ERROR_TYPE(ClipboardError, Error);
QN_ERROR_TYPE(FolderError, Error);

// The program holds no lock on its data folder, so another process may be writing the
// journal: it is not opened.
class DataFolderLockError : public Error {
public:
    enum class Reason { inUse, readOnly, notAllowed, other };
    DataFolderLockError(Reason reason, QString detail, QString lockFile);
    const char *typeName() const noexcept override { return "DataFolderLockError"; }
    Reason reason() const { return m_reason; }
    // The system's words for what went wrong; empty where another process holds the lock.
    const QString &detail() const { return m_detail; }
    const QString &lockFile() const { return m_lockFile; }

private:
    Reason m_reason;
    QString m_detail;
    QString m_lockFile;
};

// Asks the host whether this process holds the data folder's lock, and throws
// DataFolderLockError when it does not. A host that does not take the lock (no host
// at all, in tests) leaves the folder to App.
QCoro::Task<> ensureDataFolderLocked(BinaryMessenger *messenger);

// The system's open and save dialogs. Cancelling is not a failure: an empty list
// or none, and nothing logged.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual QCoro::Task<QStringList> openFilesDialog(QString typeGroupLabel,
                                                     QStringList extensions);
    virtual QCoro::Task<std::optional<QString>>
    saveFileDialog(QString typeGroupLabel, QStringList extensions, QString suggestedName);

protected:
    // The platform calls, kept apart so a double can fail them; the dialog opens in
    // startFolder.
    virtual QStringList runOpenDialog(const QString &filter, const QString &startFolder);
    virtual QString runSaveDialog(const QString &filter, const QString &startFolder,
                                  const QString &suggestedName);
};

// Steps (one short slice each, for an idle queue) that ready what Qt's own file dialog
// reads the first time it is made: its buttons' and tools' icons from the style and the
// icon theme; the type database and Qt's file dialog settings are read on a pool thread.
// A platform's native dialog needs none of it; nothing is shown.
std::vector<std::function<void()>> fileDialogWarmUpSteps();

// Where a file dialog for these extensions opens: the pictures folder for images
// (the home folder when it does not exist), else the home folder.
QString fileDialogStartFolder(const QStringList &extensions, const QString &picturesFolder,
                              const QString &homeFolder);

// Opens addresses in the browser and folders in the file manager.
class Launcher {
public:
    virtual ~Launcher() = default;
    virtual bool openLink(const QString &address);
    virtual bool revealFolder(const QString &path);

protected:
    virtual bool openUrl(const QUrl &url);
};

// Photos and files on the clipboard; text goes through the toolkit's own clipboard.
class ClipboardAdapter {
public:
    virtual ~ClipboardAdapter() = default;
    virtual bool writeClipboardImage(const QByteArray &bytes);
    virtual std::optional<QByteArray> readClipboardImage();
    virtual QStringList readClipboardFiles();
};

// Keep-awake activities through the host's "quillnest/activity" channel.
class KeepAwakeService {
public:
    explicit KeepAwakeService(BinaryMessenger &messenger);
    virtual ~KeepAwakeService() = default;
    // A token, or none when the host has no handler or refused.
    virtual QCoro::Task<std::optional<qint64>> beginKeepAwake(QString reason);
    virtual QCoro::Task<> endKeepAwake(qint64 token);

private:
    BinaryMessenger *m_messenger;
};

// The application-support folder, created with its parents when missing.
class AppSupportFolder {
public:
    // An empty path means the platform's own application-support folder.
    explicit AppSupportFolder(QString path = {});
    virtual ~AppSupportFolder() = default;
    virtual QString dataFolder();

private:
    QString m_path;
};

// "Now" for everything that needs it, so tests can hold time still.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
};

} // namespace qn
