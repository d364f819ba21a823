/*
 * Wraps the desktop services the application uses: file dialogs, links, clipboard and standard
 * folders through Qt, keep-awake requests and the data folder's lock through the host's method
 * channels. Dialogs, launcher and clipboard catch standard exceptions, log them and return an
 * empty or false result. ensureDataFolderLocked and AppSupportFolder throw instead, so a caller
 * cannot mistake an unusable data folder for a good one. The lock check has to pass before
 * anything in that folder is opened.
 */
#include "app/platform/platform_services.h"

#include <algorithm>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QThreadPool>
#include <QUrl>

#include "core/log.h"
#include "core/private_files.h"
#include "engine/method_channel.h"

namespace qn {
namespace {

// Builds the form in which Qt's dialogs look for patterns: the label "Fotos" with jpg and png
// gives "Fotos (*.jpg *.png)". Extensions come without their dot.
QString filterFor(const QString &label, const QStringList &extensions) {
    QStringList patterns;
    for (const QString &e : extensions)
        patterns.append(QStringLiteral("*.") + e);
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// This user's folders, read at each dialog: they can change while the program runs.
QString startFolderFor(const QStringList &extensions) {
    return fileDialogStartFolder(extensions,
                                 QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                 QDir::homePath());
}

EncodableValue oneEntryMap(const char *key, EncodableValue value) {
    EncodableMap map;
    map.emplace_back(EncodableValue(std::string(key)), std::move(value));
    return map;
}

} // namespace

// Nothing is awaited here: Qt's static dialog call runs its own event loop until the user closes
// the dialog, so the task is already finished when it returns to the caller.
QCoro::Task<QStringList> FileDialogs::openFilesDialog(QString typeGroupLabel,
                                                      QStringList extensions) {
    try {
        co_return runOpenDialog(filterFor(typeGroupLabel, extensions), startFolderFor(extensions));
    } catch (const std::exception &e) {
        logError("arquivos: o diálogo de abrir falhou: ", e);
    }
    co_return QStringList{};
}

QCoro::Task<std::optional<QString>>
FileDialogs::saveFileDialog(QString typeGroupLabel, QStringList extensions, QString suggestedName) {
    try {
        const QString path = runSaveDialog(filterFor(typeGroupLabel, extensions),
                                           startFolderFor(extensions), suggestedName);
        // Qt reports a cancelled save dialog as an empty string.
        if (path.isEmpty())
            co_return std::nullopt;
        co_return path;
    } catch (const std::exception &e) {
        logError("arquivos: o diálogo de salvar falhou: ", e);
    }
    co_return std::nullopt;
}

std::vector<std::function<void()>> fileDialogWarmUpSteps() {
    std::vector<std::function<void()>> steps;
    // This step only queues the reading and returns at once; the icon steps below run wherever the
    // caller runs them, which must be the UI thread because they use the style and make pixmaps.
    steps.push_back([] {
        QThreadPool::globalInstance()->start([] {
            // Both are safe off the UI thread and keep what they read for every thread.
            QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory"));
            QSettings(QSettings::UserScope, QStringLiteral("QtProject")).allKeys();
        });
    });
    // What QFileDialog's tool buttons, button box and sidebar ask the style for.
    for (const QStyle::StandardPixmap icon :
         {QStyle::SP_ArrowBack, QStyle::SP_ArrowForward, QStyle::SP_FileDialogToParent,
          QStyle::SP_FileDialogNewFolder, QStyle::SP_FileDialogListView,
          QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogOkButton, QStyle::SP_DialogOpenButton,
          QStyle::SP_DialogSaveButton, QStyle::SP_DialogCancelButton, QStyle::SP_DirIcon,
          QStyle::SP_DirHomeIcon, QStyle::SP_ComputerIcon, QStyle::SP_DriveHDIcon,
          QStyle::SP_FileIcon})
        steps.push_back([icon] {
            // Styles are the widgets' application's only.
            if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
                return;
            // Asking for a 16 by 16 pixmap makes the icon load now; a QIcon alone may put that off
            // until it is first painted.
            if (QStyle *style = QApplication::style())
                style->standardIcon(icon).pixmap(16, 16);
        });
    return steps;
}

// The pictures folder is chosen only if every extension is an image type, whatever its case: "JPG"
// and "png" open there, "jpg" and "pdf" open in the home folder.
QString fileDialogStartFolder(const QStringList &extensions, const QString &picturesFolder,
                              const QString &homeFolder) {
    static const QStringList kImages = {QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                        QStringLiteral("png"),  QStringLiteral("heic"),
                                        QStringLiteral("heif"), QStringLiteral("webp"),
                                        QStringLiteral("gif"),  QStringLiteral("bmp"),
                                        QStringLiteral("tif"),  QStringLiteral("tiff")};
    // all_of is true for an empty list, so without the first test a dialog with no extensions
    // would count as one for images.
    const bool images = !extensions.isEmpty() &&
                        std::all_of(extensions.begin(), extensions.end(),
                                    [](const QString &e) { return kImages.contains(e.toLower()); });
    // An empty path must be ruled out first, because QDir reads it as the working directory, which
    // would pass the exists() test.
    if (images && !picturesFolder.isEmpty() && QDir(picturesFolder).exists())
        return picturesFolder;
    return homeFolder;
}

QStringList FileDialogs::runOpenDialog(const QString &filter, const QString &startFolder) {
    return QFileDialog::getOpenFileNames(nullptr, QString(), startFolder, filter);
}

QString FileDialogs::runSaveDialog(const QString &filter, const QString &startFolder,
                                   const QString &suggestedName) {
    // Joining folder and name sets both where the dialog opens and the name it offers: "/home/u"
    // and "a.zip" give "/home/u/a.zip". QDir returns an absolute suggestedName unchanged.
    return QFileDialog::getSaveFileName(nullptr, QString(),
                                        QDir(startFolder).filePath(suggestedName), filter);
}

bool Launcher::openLink(const QString &address) {
    try {
        return openUrl(QUrl(address));
    } catch (const std::exception &e) {
        // Only the error's type is logged, which keeps the address out of the log.
        logText("lançador: o link não abriu (", QString::fromStdString(errorTypeName(e)) + ")");
    }
    return false;
}

bool Launcher::revealFolder(const QString &path) {
    try {
        // fromLocalFile escapes the path; parsed as a plain URL, a folder name with "#" or "?" in
        // it would be cut at that character.
        return openUrl(QUrl::fromLocalFile(path));
    } catch (const std::exception &e) {
        logText("lançador: a pasta não abriu (", QString::fromStdString(errorTypeName(e)) + ")");
    }
    return false;
}

bool Launcher::openUrl(const QUrl &url) {
    return QDesktopServices::openUrl(url);
}

// The throws inside the try reach the handler at the end, so undecodable bytes and a missing
// clipboard are logged in one place and the caller just gets false.
bool ClipboardAdapter::writeClipboardImage(const QByteArray &bytes) {
    try {
        const QImage image = QImage::fromData(bytes);
        if (image.isNull())
            throw ClipboardError("image bytes did not decode");
        auto *clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            throw ClipboardError("no clipboard");
        clipboard->setImage(image);
        return true;
    } catch (const std::exception &e) {
        logError("copiar: o sistema recusou a foto: ", e);
    }
    return false;
}

std::optional<QByteArray> ClipboardAdapter::readClipboardImage() {
    try {
        auto *clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            throw ClipboardError("no clipboard");
        const QMimeData *data = clipboard->mimeData();
        if (!data)
            return std::nullopt;
        // Prefer the original encoded bytes over a re-encode of the decoded image, and
        // any encoded picture over Qt's own decode: the photo converter measures what
        // a file claims before it decodes, Qt's clipboard would decode it as it stands.
        QStringList types = {"image/png", "image/jpeg", "image/heic", "image/webp"};
        // The four listed types come first, then other image types in the clipboard's own order.
        // For image/bmp, text/html and image/jpeg, the JPEG is tried before the BMP and the HTML
        // is never read.
        for (const QString &format : data->formats())
            if (format.startsWith(QLatin1String("image/")) && !types.contains(format))
                types.append(format);
        for (const QString &type : types) {
            if (data->hasFormat(type)) {
                QByteArray bytes = data->data(type);
                // A type can be announced and still deliver no bytes; the loop then goes on to the
                // next one.
                if (!bytes.isEmpty())
                    return bytes;
            }
        }
        // Reached when no image/ type gave bytes, for example when the data holds only Qt's own
        // application/x-qt-image. The decoded picture is then encoded as PNG, which is lossless,
        // so callers get encoded bytes either way.
        const QImage image = clipboard->image();
        if (image.isNull())
            return std::nullopt;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            throw ClipboardError("image did not encode");
        return png.isEmpty() ? std::nullopt : std::optional<QByteArray>(png);
    } catch (const std::exception &e) {
        logError("colar: o sistema não entregou a imagem: ", e);
    }
    return std::nullopt;
}

// Web addresses among the URLs are skipped. The paths are not checked, so they may name folders or
// files that no longer exist. An empty list can mean no files or a logged failure.
QStringList ClipboardAdapter::readClipboardFiles() {
    try {
        auto *clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            throw ClipboardError("no clipboard");
        const QMimeData *data = clipboard->mimeData();
        QStringList paths;
        if (data && data->hasUrls()) {
            for (const QUrl &url : data->urls()) {
                if (url.isLocalFile())
                    paths.append(url.toLocalFile());
            }
        }
        return paths;
    } catch (const std::exception &e) {
        logError("colar: o sistema não entregou os arquivos: ", e);
    }
    return {};
}

KeepAwakeService::KeepAwakeService(BinaryMessenger &messenger)
    : m_messenger(&messenger) {}

// The token in the reply is what endKeepAwake needs later to end this same request. A host without
// a handler is passed over in silence, while a refusal or an unreadable reply is logged; these
// cases all give none, and then there is nothing to end.
QCoro::Task<std::optional<qint64>> KeepAwakeService::beginKeepAwake(QString reason) {
    MethodChannel channel(*m_messenger, QStringLiteral("quillnest/activity"));
    try {
        const EncodableValue reply = co_await channel.invokeMethod(
            std::string("begin"), oneEntryMap("reason", reason.toStdString()));
        co_return reply.asInteger();
    } catch (const MissingPluginException &) {
    } catch (const PlatformException &e) {
        logText("sistema: o pedido para não dormir falhou: ", QString::fromStdString(e.code));
    } catch (const CodecError &e) {
        logText("sistema: o pedido para não dormir falhou: ", QString::fromStdString(e.typeName()));
    }
    co_return std::nullopt;
}

// These channel errors do not reach the caller, so ending a request cannot turn finished work into
// a failure.
QCoro::Task<> KeepAwakeService::endKeepAwake(qint64 token) {
    MethodChannel channel(*m_messenger, QStringLiteral("quillnest/activity"));
    try {
        co_await channel.invokeMethod(std::string("end"),
                                      oneEntryMap("token", std::int64_t{token}));
    } catch (const MissingPluginException &) {
    } catch (const PlatformException &e) {
        logText("sistema: o fim do pedido para não dormir falhou: ",
                QString::fromStdString(e.code));
    } catch (const CodecError &e) {
        logText("sistema: o fim do pedido para não dormir falhou: ",
                QString::fromStdString(e.typeName()));
    }
}

// The base message is the same for every reason; code that must tell the cases apart uses
// reason(), detail() and lockFile().
DataFolderLockError::DataFolderLockError(Reason reason, QString detail, QString lockFile)
    : Error("the data folder is not locked by this process")
    , m_reason(reason)
    , m_detail(std::move(detail))
    , m_lockFile(std::move(lockFile)) {}

// Only a missing handler is let through. Other channel errors pass to the caller, so a failed
// question is not taken for a held lock.
QCoro::Task<> ensureDataFolderLocked(BinaryMessenger *messenger) {
    MethodChannel channel(*messenger, QStringLiteral("quillnest/instance"));
    EncodableValue reply;
    try {
        reply = co_await channel.invokeMethod(std::string("dataFolderLock"));
    } catch (const MissingPluginException &) {
        co_return;
    }
    // A missing key or a value that is not a string reads as empty text, so a malformed reply has
    // no valid state and ends in the throw below.
    const auto text = [&reply](const char *key) {
        const EncodableValue *value = reply.find(key);
        const std::string *found = value ? value->as<std::string>() : nullptr;
        return found ? QString::fromStdString(*found) : QString();
    };
    using Reason = DataFolderLockError::Reason;
    const QString state = text("state");
    if (state == QLatin1String("held"))
        co_return;
    // States not known here become other and still throw; "held" is the one state that lets the
    // caller go on.
    const Reason reason = state == QLatin1String("inUse")        ? Reason::inUse
                          : state == QLatin1String("readOnly")   ? Reason::readOnly
                          : state == QLatin1String("notAllowed") ? Reason::notAllowed
                                                                 : Reason::other;
    throw DataFolderLockError(reason, text("detail"), text("lockFile"));
}

AppSupportFolder::AppSupportFolder(QString path)
    : m_path(std::move(path)) {}

QString AppSupportFolder::dataFolder() {
    // A path given to the constructor wins. Otherwise Qt builds the location from the
    // application's and organization's names, so these must be set before the first call.
    const QString path = m_path.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             : m_path;
    // Qt returns an empty string when it cannot determine the location; stopping here keeps an
    // empty path from reaching makePrivateFolder.
    if (path.isEmpty())
        throw FolderError("the platform gives no application-support folder");
    if (!makePrivateFolder(path))
        throw FolderError(("could not create " + path).toStdString());
    return path;
}

} // namespace qn
