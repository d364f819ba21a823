/*
 * Checks the services between the app and its desktop: accessibility flags, appearance, the data
 * folder lock, keep-awake, file dialogs, links, clipboard and the data folder itself. The host
 * side is played by a MethodChannel handler on a messenger, and dialogs and launcher by subclasses
 * that override the protected call to the system. A recurring rule is that a missing host or a
 * cancelled dialog is quiet, while a real failure gives a neutral result and one log line. Two
 * services throw instead, the lock check and the data folder, because the journal cannot open
 * without them.
 */
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "app/platform/accessibility.h"
#include "app/platform/platform_services.h"
#include "core/log.h"
#include "engine/method_channel.h"
#include "tests/support/file_modes.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// Collects log lines for as long as it lives. The sink holds a pointer to this object, so the
// destructor must take it out. It installs an empty sink and not the earlier one, so two captures
// must not be nested.
struct LogCapture {
    QStringList lines;
    LogCapture() {
        setLogSink([this](const QString &l) { lines.append(l); });
    }
    ~LogCapture() { setLogSink({}); }
};

TEST(Accessibility, OverridesDecodeAndCombine) {
    EXPECT_EQ(accessibilityOverrides("contrast, motion"), (AccessibilityFlags{true, true}));
    EXPECT_EQ(accessibilityOverrides("contrast"), (AccessibilityFlags{true, false}));
    EXPECT_EQ(accessibilityOverrides(""), (AccessibilityFlags{false, false}));
    // Names are trimmed around the commas, and an unknown one such as x is skipped without
    // spoiling the rest.
    EXPECT_EQ(accessibilityOverrides(" motion ,x"), (AccessibilityFlags{false, true}));

    EXPECT_EQ(decodeAccessibilityFlags(
                  EncodableMap{{"increaseContrast", true}, {"reduceMotion", false}, {"other", 1}}),
              (AccessibilityFlags{true, false}));
    // Only a real boolean counts: the string "true" is read as false, and a value that is no map
    // gives the default flags.
    EXPECT_EQ(decodeAccessibilityFlags(EncodableMap{{"increaseContrast", "true"}}),
              (AccessibilityFlags{false, false}));
    EXPECT_EQ(decodeAccessibilityFlags(EncodableValue("not a map")), (AccessibilityFlags{}));
    EXPECT_EQ(combineAccessibilityFlags({true, false}, {false, true}),
              (AccessibilityFlags{true, true}));
}

TEST(Accessibility, HostWithoutHandlerLeavesOverrides) {
    BinaryMessenger messenger;
    AccessibilityNotifier notifier({false, true});
    // Nobody answers on this messenger. The watch must still finish without throwing and leave the
    // notifier as it was built.
    test::waitFor(watchHostAccessibility(&messenger, &notifier));
    EXPECT_EQ(notifier.current(), (AccessibilityFlags{false, true}));
}

TEST(Accessibility, HostFlagsAndChangesCombineWithOverrides) {
    BinaryMessenger messenger, hostSide;
    // Joins the two messengers, so that what one side sends arrives at the handlers of the other.
    // That lets both sides use the same channel name, each as caller and as receiver.
    BinaryMessenger::pair(messenger, hostSide);
    MethodChannel host(hostSide, "quillnest/appearance");
    host.setMethodCallHandler([](MethodCall call) -> QCoro::Task<EncodableValue> {
        if (call.method == "accessibility")
            co_return EncodableMap{{"increaseContrast", true}, {"reduceMotion", false}};
        throw MissingPluginException("unknown");
    });
    // The override asks for reduced motion only and the host reports contrast only; together they
    // give both flags.
    AccessibilityNotifier notifier({false, true});
    test::waitFor(watchHostAccessibility(&messenger, &notifier));
    EXPECT_EQ(notifier.current(), (AccessibilityFlags{true, true}));
    // The host tells of a change over the same channel; the app answers null.
    EXPECT_EQ(test::waitFor(host.invokeMethod(
                  "accessibilityChanged",
                  EncodableMap{{"increaseContrast", false}, {"reduceMotion", false}})),
              EncodableValue());
    // The new host flags replace the earlier host flags and are then combined with the overrides.
    // Contrast, which came from the host, drops out; reduced motion, which came from the override,
    // stays.
    EXPECT_EQ(notifier.current(), (AccessibilityFlags{false, true})) << "reduced motion stays on";
    // A method name other than accessibilityChanged must be ignored, even with arguments that
    // would otherwise switch contrast on.
    onHostAccessibilityChanged(notifier, "somethingElse", EncodableMap{{"increaseContrast", true}});
    EXPECT_EQ(notifier.current(), (AccessibilityFlags{false, true}));
}

TEST(Accessibility, OneSetPerBrightnessChange) {
    BinaryMessenger messenger;
    MethodChannel host(messenger, "quillnest/appearance");
    QStringList sent;
    host.setMethodCallHandler([&sent](MethodCall call) -> QCoro::Task<EncodableValue> {
        // The inner lambda is the coroutine and gets its data as parameters, which are copied into
        // the coroutine frame. Captures would live in the lambda object and could be gone when the
        // body resumes.
        return [](auto *sent, MethodCall call) -> QCoro::Task<EncodableValue> {
            sent->append(
                QString::fromStdString(call.method + ":" + *call.arguments.as<std::string>()));
            co_return EncodableValue();
        }(&sent, std::move(call));
    });
    HostAppearanceReporter reporter(messenger, true);
    reporter.themeBrightnessChanged(Brightness::dark);
    reporter.themeBrightnessChanged(Brightness::dark);
    reporter.themeBrightnessChanged(Brightness::light);
    // The reporter returns before the host has its message, so the test waits for the count. Dark,
    // dark, light must arrive as two messages, since the second dark changes nothing.
    ASSERT_TRUE(test::waitUntil([&] { return sent.size() == 2; }));
    EXPECT_EQ(sent, (QStringList{"set:dark", "set:light"}));

    // Built with false, the reporter must send nothing. Events are processed once so that a
    // message wrongly queued would still have a chance to arrive before the count is read.
    HostAppearanceReporter silent(messenger, false);
    silent.themeBrightnessChanged(Brightness::dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(sent.size(), 2);
}

// Only the holder of the data folder's lock opens the journal; the host says whether
// this process is it.
TEST(DataFolderLock, TheHostsAnswerDecidesWhetherTheJournalMayOpen) {
    BinaryMessenger messenger;
    EXPECT_NO_THROW(test::waitFor(ensureDataFolderLocked(&messenger))) << "no host takes no lock";
    MethodChannel host(messenger, "quillnest/instance");
    // The handler reads this map through a pointer at each call, so a new answer can be set below
    // without registering the handler again.
    EncodableMap answer;
    host.setMethodCallHandler([&answer](MethodCall call) -> QCoro::Task<EncodableValue> {
        return [](auto *answer, MethodCall call) -> QCoro::Task<EncodableValue> {
            EXPECT_EQ(call.method, "dataFolderLock");
            co_return EncodableValue(*answer);
        }(&answer, std::move(call));
    });
    answer = {{"state", "held"}};
    EXPECT_NO_THROW(test::waitFor(ensureDataFolderLocked(&messenger)));
    using Reason = DataFolderLockError::Reason;
    // Each state the host can name has its reason; a state the app does not know falls back to
    // other and still keeps the journal shut.
    const struct {
        const char *state;
        Reason reason;
    } cases[] = {{"inUse", Reason::inUse},
                 {"readOnly", Reason::readOnly},
                 {"notAllowed", Reason::notAllowed},
                 {"other", Reason::other},
                 {"somethingNew", Reason::other}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        answer = {{"state", c.state},
                  {"detail", "Read-only file system"},
                  {"lockFile", "/data/quillnest.lock"}};
        // Returning normally is the failure here, hence ADD_FAILURE after the call. Only
        // DataFolderLockError is caught; another exception type would leave the loop and fail the
        // test.
        try {
            test::waitFor(ensureDataFolderLocked(&messenger));
            ADD_FAILURE() << "no lock, yet the journal may open";
        } catch (const DataFolderLockError &e) {
            EXPECT_EQ(e.reason(), c.reason);
            EXPECT_EQ(e.detail(), "Read-only file system");
            EXPECT_EQ(e.lockFile(), "/data/quillnest.lock");
            EXPECT_STREQ(e.typeName(), "DataFolderLockError");
        }
    }
}

TEST(KeepAwake, NoHostGivesNoTokenAndNoLine) {
    BinaryMessenger messenger;
    KeepAwakeService keepAwake(messenger);
    LogCapture log;
    EXPECT_EQ(test::waitFor(keepAwake.beginKeepAwake("Quillnest: backup")), std::nullopt);
    // Token 3 was never handed out. With no host, ending it must be as quiet as beginning.
    test::waitFor(keepAwake.endKeepAwake(3));
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(KeepAwake, TokensAndPlatformErrors) {
    BinaryMessenger messenger;
    MethodChannel host(messenger, "quillnest/activity");
    // Flipped halfway through the test, so that the same handler first grants the request and then
    // refuses it.
    bool refuse = false;
    EncodableValue lastEnd;
    host.setMethodCallHandler([&refuse, &lastEnd](MethodCall call) -> QCoro::Task<EncodableValue> {
        return [](auto *refuse, auto *lastEnd, MethodCall call) -> QCoro::Task<EncodableValue> {
            if (*refuse)
                throw PlatformException("inhibit_failed");
            if (call.method == "begin") {
                EXPECT_EQ(*call.arguments.find("reason")->as<std::string>(), "Quillnest: fotos");
                // The host picks the token; the service must hand back this number and send it
                // again when keep-awake ends.
                co_return std::int64_t{41};
            }
            *lastEnd = call.arguments;
            co_return EncodableValue();
        }(&refuse, &lastEnd, std::move(call));
    });
    KeepAwakeService keepAwake(messenger);
    EXPECT_EQ(test::waitFor(keepAwake.beginKeepAwake("Quillnest: fotos")), 41);
    test::waitFor(keepAwake.endKeepAwake(41));
    EXPECT_EQ(lastEnd.find("token")->asInteger(), 41);
    refuse = true;
    // Capturing starts after the calls that succeed, so the two lines expected below belong to the
    // refused begin and the refused end. Unlike a missing host, a host that refuses is logged.
    LogCapture log;
    EXPECT_EQ(test::waitFor(keepAwake.beginKeepAwake("Quillnest: fotos")), std::nullopt);
    test::waitFor(keepAwake.endKeepAwake(41));
    EXPECT_EQ(log.lines,
              (QStringList{"sistema: o pedido para não dormir falhou: inhibit_failed",
                           "sistema: o fim do pedido para não dormir falhou: inhibit_failed"}));
}

// Stands in for the system's dialogs. The base class works out the filter text and start folder
// and passes them to these two overrides, which record them and return the scripted answer. The
// empty defaults for open and save act as a cancelled dialog.
class ScriptedDialogs : public FileDialogs {
public:
    bool fail = false;
    QStringList open;
    QString save;
    QString lastFilter;
    QString lastFolder;
    QString lastName;

protected:
    QStringList runOpenDialog(const QString &filter, const QString &startFolder) override {
        // The arguments are recorded before the possible throw, so they can be read after a
        // failure too.
        lastFilter = filter;
        lastFolder = startFolder;
        if (fail)
            throw std::runtime_error("portal gone");
        return open;
    }
    QString runSaveDialog(const QString &filter, const QString &startFolder,
                          const QString &suggestedName) override {
        lastFilter = filter;
        lastFolder = startFolder;
        lastName = suggestedName;
        if (fail)
            throw std::runtime_error("portal gone");
        return save;
    }
};

// The dialogs open where such files live, never in the program's working folder:
// photos in the pictures folder (the home folder when there is none), the rest at home.
TEST(FileDialogs, PhotosStartInPicturesAndBackupsAtHome) {
    struct Case {
        QStringList extensions;
        bool picturesExists;
        const char *expect; // "pictures" or "home"
    };
    const Case cases[] = {
        {{"jpg", "jpeg", "png", "heic"}, true, "pictures"},
        {{"JPG"}, true, "pictures"},
        {{"jpg", "png"}, false, "home"},
        {{"zip"}, true, "home"},
        {{}, true, "home"},
    };
    QTemporaryDir tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extensions.join(',').toStdString() + (c.picturesExists ? " +" : " -"));
        // Pictures is created on the next line and Nowhere never is, so the second name stands for
        // a user without a pictures folder.
        const QString pictures = tmp.filePath(c.picturesExists ? "Pictures" : "Nowhere");
        QDir().mkpath(tmp.filePath("Pictures"));
        const QString expected = QString(c.expect) == "home" ? tmp.path() : pictures;
        EXPECT_EQ(fileDialogStartFolder(c.extensions, pictures, tmp.path()), expected);
    }

    // The real dialogs are asked with the folders of this user.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // The pictures folder is looked up from the user's environment. Pointing HOME and the config
    // folder into tmp makes it tmp/Pictures, and keeps the settings of whoever runs the tests out
    // of the result.
    qputenv("HOME", QFile::encodeName(tmp.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(".config")));
    ScriptedDialogs dialogs;
    test::waitFor(dialogs.openFilesDialog("Photos", {"jpg", "png"}));
    EXPECT_EQ(dialogs.lastFolder, tmp.filePath("Pictures"));
    test::waitFor(dialogs.saveFileDialog("Photos", {"jpg"}, "trip.jpg"));
    EXPECT_EQ(dialogs.lastFolder, tmp.filePath("Pictures"));
    EXPECT_EQ(dialogs.lastName, "trip.jpg");
    test::waitFor(dialogs.openFilesDialog("Backup", {"zip"}));
    EXPECT_EQ(dialogs.lastFolder, tmp.path());
    test::waitFor(dialogs.saveFileDialog("Backup", {"zip"}, "a.zip"));
    EXPECT_EQ(dialogs.lastFolder, tmp.path());
    qputenv("HOME", oldHome);
    // A null value means the variable was not set before, so it is removed again; putting it back
    // as an empty string would be a different state for later tests.
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST(FileDialogs, CancelAndFailureGiveNeutralResults) {
    ScriptedDialogs dialogs;
    LogCapture log;
    // open and save are still empty here: opening gives an empty list and saving gives nullopt,
    // not an empty path.
    EXPECT_TRUE(test::waitFor(dialogs.openFilesDialog("Backup", {"zip"})).isEmpty());
    EXPECT_EQ(dialogs.lastFilter, "Backup (*.zip)");
    EXPECT_EQ(test::waitFor(dialogs.saveFileDialog("Backup", {"zip"}, "a.zip")), std::nullopt);
    EXPECT_TRUE(log.lines.isEmpty()) << "cancelling is not a failure";

    dialogs.open = {"/a.jpg", "/b.jpg"};
    dialogs.save = "/tmp/a.zip";
    EXPECT_EQ(test::waitFor(dialogs.openFilesDialog("Photos", {"jpg", "png"})),
              (QStringList{"/a.jpg", "/b.jpg"}));
    EXPECT_EQ(dialogs.lastFilter, "Photos (*.jpg *.png)");
    EXPECT_EQ(test::waitFor(dialogs.saveFileDialog("Backup", {"zip"}, "a.zip")), "/tmp/a.zip");

    dialogs.fail = true;
    EXPECT_TRUE(test::waitFor(dialogs.openFilesDialog("Photos", {"jpg"})).isEmpty());
    EXPECT_EQ(test::waitFor(dialogs.saveFileDialog("Backup", {"zip"}, "a.zip")), std::nullopt);
    // The line names the type of the exception and leaves out its message, "portal gone".
    EXPECT_EQ(log.lines, (QStringList{"arquivos: o diálogo de abrir falhou: std::runtime_error",
                                      "arquivos: o diálogo de salvar falhou: std::runtime_error"}));
}

// Both openLink and revealFolder end in openUrl, so this one override makes both fail.
class ThrowingLauncher : public Launcher {
protected:
    bool openUrl(const QUrl &) override { throw std::runtime_error("no handler"); }
};

TEST(Launcher, FailureIsFalseWithItsLine) {
    ThrowingLauncher launcher;
    LogCapture log;
    EXPECT_FALSE(launcher.openLink("https://example.org"));
    EXPECT_FALSE(launcher.revealFolder("/tmp"));
    // The lines say which action failed and why, but repeat neither the link nor the folder path.
    EXPECT_EQ(log.lines, (QStringList{"lançador: o link não abriu (std::runtime_error)",
                                      "lançador: a pasta não abriu (std::runtime_error)"}));
}

TEST(Clipboard, ImagesAndFiles) {
    ClipboardAdapter clipboard;
    LogCapture log;
    // Bytes that do not decode as an image are refused before anything is placed on the clipboard,
    // and the log gets one line.
    EXPECT_FALSE(clipboard.writeClipboardImage("not an image"));
    EXPECT_EQ(log.lines, (QStringList{"copiar: o sistema recusou a foto: ClipboardError"}));

    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    ASSERT_TRUE(clipboard.writeClipboardImage(png));
    const auto back = clipboard.readClipboardImage();
    ASSERT_TRUE(back.has_value());
    // Compares the size of the decoded picture and not the bytes, since the image may be encoded
    // again on its way through the clipboard.
    EXPECT_EQ(QImage::fromData(*back).size(), QSize(4, 3));

    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile("/tmp/a.jpg"), QUrl("https://example.org/b.jpg")});
    // The clipboard takes ownership of the mime data, so it is not deleted here. Of the two
    // addresses only the local file may come back; the web link is dropped.
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_EQ(clipboard.readClipboardFiles(), QStringList{"/tmp/a.jpg"});
    // A picture offered only in another encoding goes on as its bytes, for the
    // converter to measure before anything decodes it.
    auto *bmp = new QMimeData;
    bmp->setData("image/bmp", "BM claims of a huge bitmap");
    QGuiApplication::clipboard()->setMimeData(bmp);
    EXPECT_EQ(clipboard.readClipboardImage(), QByteArray("BM claims of a huge bitmap"));
    // After clearing, no image reads as nullopt and no files as an empty list.
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(clipboard.readClipboardImage(), std::nullopt);
    EXPECT_TRUE(clipboard.readClipboardFiles().isEmpty());
}

TEST(AppSupportFolder, CreatedOnFirstUse) {
    test::UsualUmask umask;
    QTemporaryDir dir;
    const QString path = dir.filePath("a/b/Quillnest");
    AppSupportFolder folder(path);
    // Asking for the folder is what creates it, missing parents included, so the mode can only be
    // read after this call.
    EXPECT_EQ(folder.dataFolder(), path);
    EXPECT_EQ(test::fileMode(path), "0700") << "the user's alone";
    // A plain file in the middle of the path makes it impossible to create the folder below it,
    // which must surface as FolderError.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppSupportFolder blocked(dir.filePath("file/sub"));
    EXPECT_THROW(blocked.dataFolder(), FolderError);
}

} // namespace
} // namespace qn
