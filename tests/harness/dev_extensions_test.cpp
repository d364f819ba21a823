/*
 * Covers the way of a harness command from its text form to its reply: decoding a request, reading
 * its arguments, running the registered handler and encoding the result as one line of JSON. The
 * later tests put the same parts behind a real local socket and then check the helpers for capture
 * names, the flushers log and the clipboard report. Failures are expected to come back as replies
 * with ok false, so that one bad command does not stop the next.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/harness/dev_extensions.h"
#include "app/harness/dev_harness.h"
#include "core/error.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// Text that is not a JSON object gives an empty object, so a broken reply fails the checks on its
// keys instead of stopping the test here.
QJsonObject replyOf(const QByteArray &wire) {
    return QJsonDocument::fromJson(wire).object();
}

TEST(DevArgs, ReadsNumbersTruthEnumsAndPathLists) {
    const DevArgs args(QMap<QString, QString>{{"n", "42"},
                                              {"neg", "-7"},
                                              {"blank", " 4"},
                                              {"hex", "0x10"},
                                              {"word", "ten"},
                                              {"big", "99999999999999999999"},
                                              {"t", "true"},
                                              {"T", "True"},
                                              {"one", "1"},
                                              {"mode", "timeline"},
                                              {"dotted", "HomeSection.timeline"}});
    struct Case {
        const char *key;
        std::optional<qint64> number;
    };
    // The whole text must be a decimal number: " 4" fails for its blank and "0x10" for its prefix.
    // The value of twenty nines is beyond qint64, whose largest value has 19 digits. A missing key
    // gives the same nullopt as a malformed one.
    for (const Case &c :
         {Case{"n", 42}, Case{"neg", -7}, Case{"blank", std::nullopt}, Case{"hex", std::nullopt},
          Case{"word", std::nullopt}, Case{"big", std::nullopt}, Case{"missing", std::nullopt}})
        EXPECT_EQ(args.number(c.key), c.number) << c.key;

    // Truth is the exact lower-case word "true"; other spellings, "1" and a missing key all count
    // as false.
    EXPECT_TRUE(args.truth("t"));
    for (const char *key : {"T", "one", "missing", "n"})
        EXPECT_FALSE(args.truth(key)) << key;

    enum class Section { calendar, timeline };
    // The names stand in the order of the enumerators, with timeline at index 1 in both, so a
    // matched name leads to the right member. Keep the two in step when adding a section.
    static const std::array<const char *, 2> names = {"calendar", "timeline"};
    EXPECT_EQ(args.member<Section>("mode", names), Section::timeline);
    EXPECT_EQ(args.member<Section>("dotted", names), std::nullopt);
    EXPECT_EQ(args.member<Section>("word", names), std::nullopt);
    EXPECT_EQ(args.member<Section>("missing", names), std::nullopt);

    EXPECT_EQ(args.text("missing", "fallback"), "fallback");
    EXPECT_EQ(args.text("n"), QStringLiteral("42"));
}

TEST(DevArgs, PathListsDropEmptyPiecesAndTrim) {
    struct Case {
        QString text;
        QStringList paths;
    };
    // Blanks are trimmed around a piece but kept inside it: "/a.jpg| /b c.png ||  |/d.heic" has
    // five pieces, of which the empty one and the blank one are dropped.
    for (const Case &c : {Case{"", {}}, Case{"|", {}}, Case{" /a/b.jpg ", {"/a/b.jpg"}},
                          Case{"/a.jpg| /b c.png ||  |/d.heic", {"/a.jpg", "/b c.png", "/d.heic"}}})
        EXPECT_EQ(parsePathList(c.text), c.paths) << c.text.toStdString();
}

TEST(DevExtensions, NamesNeedTheExtensionPrefixAndAreRegisteredOnce) {
    DevExtensions ext;
    auto ok = [](DevArgs) -> QCoro::Task<DevReply> { co_return DevReply::json({{"a", 1}}); };
    EXPECT_TRUE(ext.registerCommand("state", ok));
    EXPECT_TRUE(ext.has("ext.quillnest.dev.state"));
    // A second registration under the same name is turned down with false, and the return value is
    // the only sign of it.
    EXPECT_FALSE(ext.registerCommand("state", ok));
    EXPECT_FALSE(ext.registerExtension("quillnest.dev.other", ok));
    EXPECT_FALSE(ext.has("quillnest.dev.other"));
    // Called by its short name or its full name.
    EXPECT_TRUE(test::waitFor(ext.call("state", {})).ok);
    EXPECT_TRUE(test::waitFor(ext.call("ext.quillnest.dev.state", {})).ok);
    // An unknown command is answered with an error reply that gives the full name, even though the
    // caller used the short one.
    const DevReply unknown = test::waitFor(ext.call("nothing", {}));
    EXPECT_FALSE(unknown.ok);
    EXPECT_TRUE(unknown.message.contains("ext.quillnest.dev.nothing"));
}

// A type of the test's own, so that the class name expected in the reply below is known exactly.
QN_ERROR_TYPE(BrokenThing, Error);

TEST(DevExtensions, AHandlerThatThrowsGivesAnErrorReplyAndTheNextCommandRuns) {
    DevExtensions ext;
    int ran = 0;
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is therefore stored in the task and surfaces when the task is awaited, not when
    // the handler is called.
    ext.registerCommand("refuse", [](DevArgs) -> QCoro::Task<DevReply> {
        throw DevCommandError(QStringLiteral("needs a path"));
        co_return DevReply::json({});
    });
    ext.registerCommand("crash", [](DevArgs) -> QCoro::Task<DevReply> {
        throw BrokenThing("inside");
        co_return DevReply::json({});
    });
    // The outer lambda is not a coroutine; it passes the pointer to an inner one as a parameter.
    // Parameters are copied into the coroutine's frame, while captures stay in the lambda object
    // and would dangle if that object went away before the coroutine finished.
    ext.registerCommand("count", [&ran](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto *ran) -> QCoro::Task<DevReply> {
            ++*ran;
            co_return DevReply::json({{"ran", *ran}});
        }(&ran);
    });
    const DevReply refused = test::waitFor(ext.call("refuse", {}));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "needs a path");
    const DevReply crashed = test::waitFor(ext.call("crash", {}));
    EXPECT_FALSE(crashed.ok);
    // Only the type name is sent for an unexpected error, and its text "inside" is left out; a
    // DevCommandError above sends its message.
    EXPECT_EQ(crashed.message, "BrokenThing");
    EXPECT_TRUE(test::waitFor(ext.call("count", {})).ok);
    EXPECT_EQ(ran, 1);
}

TEST(DevWire, RequestsAreOneObjectWithTextArguments) {
    QString name;
    DevArgs args;
    ASSERT_TRUE(decodeDevRequest(R"({"command":"click","args":{"key":"x","double":"true"}})", &name,
                                 &args));
    EXPECT_EQ(name, "click");
    EXPECT_TRUE(args.truth("double"));
    // args may be left out altogether.
    EXPECT_TRUE(decodeDevRequest(R"({"command":"state"})", &name, &args));
    for (const char *bad :
         {"", "nonsense", "[1]", R"({"args":{}})", R"({"command":""})", R"({"command":3})",
          R"({"command":"key","args":{"key":5}})", R"({"command":"key","args":[]})"}) {
        EXPECT_FALSE(decodeDevRequest(bad, &name, &args)) << bad;
        // A refused request also clears the name, so the command of an earlier request cannot be
        // run again by accident.
        EXPECT_TRUE(name.isEmpty()) << bad;
    }
    const QJsonObject ok = replyOf(encodeDevReply(DevReply::json({{"width", 3}})));
    EXPECT_EQ(ok.value("ok"), true);
    EXPECT_EQ(ok.value("result").toObject().value("width"), 3);
    const QJsonObject error = replyOf(encodeDevReply(DevReply::error("no hooks")));
    EXPECT_EQ(error.value("ok"), false);
    EXPECT_EQ(error.value("error").toObject().value("message"), "no hooks");
    // The newline ends a reply on the wire; a client waits for a complete line before it parses.
    EXPECT_TRUE(encodeDevReply(DevReply::json({})).endsWith('\n'));

    // Keys come out in the order the command gave them, at every depth.
    const DevObject inner{{"width", 2}, {"height", 1}};
    EXPECT_EQ(
        encodeDevReply(
            DevReply::json({{"zeta", "z"}, {"alpha", QJsonArray{inner, 3}}, {"mid", inner}})),
        R"({"ok":true,"result":{"zeta":"z","alpha":[{"width":2,"height":1},3],"mid":{"width":2,"height":1}}})"
        "\n");
    EXPECT_EQ(encodeDevReply(DevReply::error("x")),
              R"({"ok":false,"error":{"code":"extension-failed","message":"x"}})"
              "\n");
    // plain() gives an ordinary QJsonObject, nested objects included, so this comparison does not
    // depend on key order.
    EXPECT_EQ(DevReply::json({{"zeta", 1}, {"alpha", inner}}).plain(),
              (QJsonObject{{"zeta", 1}, {"alpha", QJsonObject{{"width", 2}, {"height", 1}}}}));
}

// One request over the socket, the reply read back.
QJsonObject ask(const QString &path, const QByteArray &line) {
    // Gives an empty object when there is no connection or no reply in time, so callers see the
    // failure as missing keys.
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(line);
    socket.flush();
    // The server runs in this same thread, so the wait has to let events through; a blocking read
    // would keep the server from ever answering.
    const bool replied = test::waitUntil([&] { return socket.canReadLine(); });
    return replied ? replyOf(socket.readLine()) : QJsonObject{};
}

TEST(DevServer, ServesInAPrivateFolderAndReplacesOnlyAStaleSocket) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("runtime/quillnest-dev");
    const QString path = folder + "/x.socket";
    DevExtensions ext;
    ext.registerCommand("echo", [](DevArgs args) -> QCoro::Task<DevReply> {
        co_return DevReply::json({{"said", args.text("word", "")}});
    });

    // A socket file nobody listens at, as a killed process leaves it.
    QDir().mkpath(folder);
    {
        // Binding creates the file, and closing the descriptor does not remove it. With no listen
        // call in between, connections to the path are refused, just as after a killed process.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the array holds; the zeroed structure then supplies
        // the terminator.
        std::strncpy(address.sun_path, QFile::encodeName(path).constData(),
                     sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFile::exists(path));

    DevServer server(ext);
    ASSERT_TRUE(server.listen(path));
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // mkpath above was given no mode, so the owner-only access has to come from listen, even for a
    // folder that already exists.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const QJsonObject reply = ask(path, R"({"command":"echo","args":{"word":"hi"}})"
                                        "\n");
    EXPECT_EQ(reply.value("result").toObject().value("said"), "hi");
    // A malformed line is answered, not dropped, and the server goes on serving: the request after
    // the second listen still gets its reply.
    const QJsonObject malformed = ask(path, "not json\n");
    EXPECT_EQ(malformed.value("ok"), false);

    // A second server never takes over a socket that answers.
    DevServer second(ext);
    // The stale file above was replaced because nothing answered there. Here the first server
    // does, so listen fails and leaves the socket to it.
    EXPECT_FALSE(second.listen(path));
    EXPECT_EQ(ask(path, R"({"command":"echo","args":{"word":"still"}})"
                        "\n")
                  .value("result")
                  .toObject()
                  .value("said"),
              "still");
}

TEST(DevHarness, CaptureNamesKeepOnlySafeCharacters) {
    EXPECT_EQ(safeCaptureName("home window/1"), "home_window_1");
    EXPECT_EQ(safeCaptureName("a-b_c.d"), "a-b_c.d");
    // Dots are kept, and the slash and the accented letter each become one underscore, so the
    // result can no longer name a parent folder.
    EXPECT_EQ(safeCaptureName(QStringLiteral("../é")), "..__");
}

TEST(DevHarness, FlushersLogLinesCarryATimeAndTheEvent) {
    QTemporaryDir dir;
    FlushersLog log(dir.filePath("flushers.log"));
    log.append("comando: quit");
    log.append(QStringLiteral("gravou (visível=true)"));
    QFile file(log.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // Each entry ends with a newline, so two entries split into three pieces, the last of them
    // empty.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].isEmpty());
    const QRegularExpression stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} )");
    EXPECT_TRUE(stamp.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" comando: quit"));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" gravou (visível=true)")));
}

TEST(DevHarness, ClipboardReportCountsUnitsAndLines) {
    QTemporaryDir dir;
    // Without a clipboard file both values are null, which sets this case apart from an empty
    // file, reported as length 0 and one line.
    EXPECT_EQ(withoutKeyOrder(clipboardReport(dir.path())),
              (QJsonObject{{"length", QJsonValue::Null}, {"lines", QJsonValue::Null}}));
    QDir().mkpath(dir.filePath("clipboard"));
    QFile file(dir.filePath("clipboard/text.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(withoutKeyOrder(clipboardReport(dir.path())),
              (QJsonObject{{"length", 0}, {"lines", 1}}));
    // Opening with WriteOnly truncates the file, so each case starts from empty content.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("día\n😀\n").toUtf8());
    file.close();
    // Length is in UTF-16 units: 3 for "día", 2 for the emoji and 2 newlines make 7. Lines are the
    // newlines plus one, here 3.
    EXPECT_EQ(withoutKeyOrder(clipboardReport(dir.path())),
              (QJsonObject{{"length", 7}, {"lines", 3}}));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The byte 0xff never occurs in UTF-8, so the report refuses the file instead of counting
    // replacement characters.
    file.write("\xff\xfe bad");
    file.close();
    EXPECT_THROW(clipboardReport(dir.path()), DevCommandError);
}

} // namespace
} // namespace qn
