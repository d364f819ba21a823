/*
 * Keeps clipboard content in files so that a driver can exchange it with the app.
 * TestFileClipboard goes to the files on each call and holds nothing but the folder, while
 * FileClipboardText mirrors one text file to and from QClipboard through signals. Both directions
 * of the mirror share m_last, the text last carried over, which stops a load from setting off a
 * save and the reverse. The mirror swallows FileClipboardError from the two helpers; the adapter
 * lets it through.
 */
#include "app/dev/test_file_clipboard.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QStringDecoder>

namespace qn {
namespace {

void writeFile(const QString &path, const QByteArray &bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw FileClipboardError("the clipboard folder cannot be made");
    // QFile buffers, so a failed write may show only at the flush; the destructor would drop that
    // error.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush())
        throw FileClipboardError("a clipboard file cannot be written");
}

// A missing file gives nullopt, an empty one an empty text.
std::optional<QString> readText(const QString &path) {
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw FileClipboardError("a clipboard file cannot be read");
    // Stateless makes a multi-byte character cut off at the end of the file an error; otherwise
    // the decoder would wait for the rest and report none.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(file.readAll());
    if (decoder.hasError())
        throw FileClipboardError("a clipboard file is not UTF-8");
    return text;
}

} // namespace

TestFileClipboard::TestFileClipboard(QString testDataFolder)
    : m_folder(std::move(testDataFolder) + QStringLiteral("/clipboard")) {}

bool TestFileClipboard::writeClipboardImage(const QByteArray &bytes) {
    writeFile(imageFile(), bytes);
    // An image replaces whatever text or files were on the clipboard.
    writeFile(filesFile(), {});
    writeFile(textFile(), {});
    return true;
}

std::optional<QByteArray> TestFileClipboard::readClipboardImage() {
    QFile file(imageFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QStringList TestFileClipboard::readClipboardFiles() {
    const auto text = readText(filesFile());
    QStringList paths;
    if (!text)
        return paths;
    for (QString line : text->split(u'\n')) {
        // Only the CR of a CRLF ending goes. Spaces around a path are kept, since trimmed() serves
        // just the blank test.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            paths << line;
    }
    return paths;
}

FileClipboardText::FileClipboardText(QString textFile, QObject *parent)
    : QObject(parent)
    , m_file(std::move(textFile))
    , m_watcher(new QFileSystemWatcher(this)) {
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &FileClipboardText::saveToFile);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { loadFromFile(); });
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { loadFromFile(); });
    watch();
    loadFromFile();
}

void FileClipboardText::watch() {
    // A file replaced by a rename drops off the watcher; the folder tells of it.
    m_watcher->addPath(QFileInfo(m_file).absolutePath());
    if (QFileInfo::exists(m_file) && !m_watcher->files().contains(m_file))
        m_watcher->addPath(m_file);
}

void FileClipboardText::loadFromFile() {
    watch();
    std::optional<QString> text;
    try {
        text = readText(m_file);
    } catch (const FileClipboardError &) {
        return; // the driver is still writing, or wrote no text: the clipboard stays
    }
    const QString value = text.value_or(QString());
    if (value == m_last)
        return;
    // Set before the clipboard is touched: clear() and setText() raise dataChanged, and saveToFile
    // must then find its text equal to m_last and leave the file alone.
    m_last = value;
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        if (value.isEmpty())
            clipboard->clear();
        else
            clipboard->setText(value);
    }
}

void FileClipboardText::saveToFile() {
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    // An unchanged text is still written when the file is gone.
    if (text == m_last && QFileInfo::exists(m_file))
        return;
    // Set before the write, so the load that the watcher starts afterwards finds nothing new.
    m_last = text;
    try {
        writeFile(m_file, text.toUtf8());
    } catch (const FileClipboardError &) {
        // The copy itself succeeded; only its file copy is missing.
    }
    watch();
}

} // namespace qn
