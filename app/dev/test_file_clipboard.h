#pragma once

#include <QObject>
#include <QString>

#include "app/platform/platform_services.h"
#include "core/error.h"

class QFileSystemWatcher;

namespace qn {

QN_ERROR_TYPE(FileClipboardError, Error);

// In a test build: the clipboard is three files an automated driver can read and
// write, the text (shared with the text bridge below), a list of file paths (one a
// line) and the bytes of one image.
class TestFileClipboard final : public ClipboardAdapter {
public:
    explicit TestFileClipboard(QString testDataFolder);

    // Throws FileClipboardError when the files cannot be written.
    bool writeClipboardImage(const QByteArray &bytes) override;
    std::optional<QByteArray> readClipboardImage() override;
    // Throws FileClipboardError for a file that is not UTF-8.
    QStringList readClipboardFiles() override;

    QString textFile() const { return m_folder + QStringLiteral("/text.txt"); }
    QString filesFile() const { return m_folder + QStringLiteral("/files.txt"); }
    QString imageFile() const { return m_folder + QStringLiteral("/image"); }

private:
    QString m_folder;
};

// In a test build: the text the fields copy and paste lives in the clipboard's text
// file. A copy writes the file; a file written by the driver becomes the text that
// the next paste finds; an empty or missing file is an empty clipboard.
class FileClipboardText : public QObject {
    Q_OBJECT
public:
    explicit FileClipboardText(QString textFile, QObject *parent = nullptr);

    // Reads the file into the clipboard now (also done whenever the file changes).
    void loadFromFile();
    const QString &textFile() const { return m_file; }

private:
    void saveToFile();
    void watch();

    QString m_file;
    QFileSystemWatcher *m_watcher;
    QString m_last;
};

} // namespace qn
