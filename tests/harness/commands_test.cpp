/*
 * Runs the harness commands in process, through DevExtensions::call instead of the socket, and
 * checks the reply together with its effect on real widgets. The Bare fixture registers five
 * command groups over a context whose native window is null; the root widget is looked up through
 * a lambda, so a test can supply a window after set-up. The tests outside the fixture call the
 * helper functions directly or build a smaller context of their own. Commands are coroutines, so
 * each reply is waited for with test::waitFor before anything is examined.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/dev/test_file_dialogs.h"
#include "app/harness/dev_harness.h"
#include "app/harness/dev_input.h"
#include "app/shell/window_close_controller.h"
#include "app/shell/window_controller.h"
#include "desktop_qn/dt_menu_entry.h"
#include "engine/binary_messenger.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// The groups over a process without a home window, a native window or a host.
struct Bare : ::testing::Test {
    // Declaration order matters: window is built from messenger and close from window, so each
    // must come after what it uses. ext is declared after them and so is destroyed first, along
    // with the handlers registered over them.
    QTemporaryDir dir;
    BinaryMessenger messenger;
    WindowController window{[]() -> NativeWindow * { return nullptr; }, messenger};
    WindowCloseController close{window};
    DevExtensions ext;
    // Not owned. It stays null unless a test points it at a window of its own.
    QWidget *root = nullptr;

    void SetUp() override {
        DevHarnessContext ctx;
        ctx.config.dataFolder = dir.path();
        ctx.window = &window;
        ctx.closeController = &close;
        ctx.messenger = &messenger;
        // Captures the fixture and reads root at the time of the call, so a test may assign root
        // after SetUp and need not register the commands again.
        ctx.rootWindow = [this] { return root; };
        registerWindowDevExtensions(ext, ctx);
        registerInputDevExtensions(ext, ctx);
        registerEditorDevExtensions(ext, ctx);
        registerPhotoDevExtensions(ext, ctx);
        registerSettingsDevExtensions(ext, ctx);
    }
    // Takes the short command name and blocks until the handler has finished, so a test can check
    // widgets and files as soon as this returns.
    DevReply call(const QString &name, QMap<QString, QString> args = {}) {
        return test::waitFor(ext.call(name, DevArgs(std::move(args))));
    }
};

// The list holds short names while has() is asked for full ones, so this checks the prefix as well
// as the registration. The command is streamed into the failure text, since a loop would otherwise
// hide which one is missing.
TEST_F(Bare, EveryGroupRegistersItsCommands) {
    for (const char *command :
         {"capture",   "window",  "close",     "maximize", "quit",       "requestExit", "reopen",
          "menuState", "menu",    "focus",     "seed",     "key",        "type",        "click",
          "scroll",    "state",   "semantics", "editor",   "remote",     "clipboard",   "pick",
          "drop",      "paste",   "photos",    "viewer",   "photoBench", "settings",    "choose",
          "pop",       "reorder", "errors",    "backup",   "searchIndex"})
        EXPECT_TRUE(ext.has(QStringLiteral("ext.quillnest.dev.") + command)) << command;
}

// Some commands appear more than once to reach different refusals: seed gets an archive that does
// not exist, a bare ".zip" and no argument at all; drop gets a list that trims down to nothing and
// then a real path with no window to drop it on.
TEST_F(Bare, MissingHooksAndTargetsGiveErrorReplies) {
    // Each of these needs a home window, a view, a focused field or a valid argument.
    const std::vector<std::pair<QString, QMap<QString, QString>>> refused = {
        {"capture", {}},
        {"menuState", {}},
        {"menu", {{"path", "File/New entry"}}},
        {"editor", {}},
        {"scroll", {{"to", "end"}}},
        {"type", {{"text", "x"}}},
        {"click", {{"text", "Save"}}},
        {"key", {{"key", "keyNope"}}},
        {"seed", {{"zip", dir.filePath("missing.zip")}}},
        {"seed", {{"zip", ".zip"}}},
        {"seed", {}},
        {"remote", {{"content", "x"}}},
        {"pick", {{"paths", "/a.png"}}},
        {"drop", {{"paths", " | "}}},
        {"drop", {{"paths", "/a.png"}}},
        {"paste", {{"kind", "text"}}},
        {"viewer", {{"open", "0"}}},
        {"photoBench", {}},
        {"photoBench", {{"path", "/a.png"}, {"rounds", "0"}}},
        {"settings", {}},
        {"settings", {{"select", "journal"}}},
        {"choose", {{"key", "settings-theme"}, {"value", "dark"}}},
        {"choose", {}},
        {"pop", {}},
        {"reorder", {{"from", "0"}, {"to", "1"}}},
        {"reorder", {{"from", "x"}}},
        {"backup", {}},
        {"searchIndex", {{"hold", "true"}}},
    };
    for (const auto &[command, args] : refused) {
        // EXPECT keeps the loop going after a failure, so one run shows every row that was not
        // refused or came back without a message.
        const DevReply reply = call(command, args);
        EXPECT_FALSE(reply.ok) << command.toStdString();
        EXPECT_FALSE(reply.message.isEmpty()) << command.toStdString();
    }
    // Here state differs from the commands above: it reports the lack of a window as data, and
    // that is the reply's only key.
    EXPECT_EQ(call("state").plain(), (QJsonObject{{"window", false}}));
}

// The toolkit's warnings are kept until a call clears them.
TEST_F(Bare, ErrorsReportsTheToolkitsWarningsAndClears) {
    // Qt's message handling is shared by the whole process, so warnings from tests run earlier
    // could already be held. Clearing first makes the count of 2 below depend on this test alone.
    call("errors", {{"clear", "true"}});
    qWarning("QLayout: a layout went wrong");
    qWarning("A RenderFlex overflowed by 12 pixels");
    // The held warnings are put in the reply before they are cleared: this call still returns
    // both, and the next one counts 0.
    const DevReply first = call("errors", {{"clear", "true"}});
    ASSERT_TRUE(first.ok);
    // Warnings come back in the order they were raised. The first gains its message type as a
    // prefix, while the overflow message is passed on unchanged.
    EXPECT_EQ(first.plain(),
              (QJsonObject{{"count", 2},
                           {"errors", QJsonArray{"QtWarningMsg: QLayout: a layout went wrong",
                                                 "A RenderFlex overflowed by 12 pixels"}}}));
    EXPECT_EQ(call("errors").plain().value("count"), 0);
    // Without clear they stay.
    qWarning("again");
    EXPECT_EQ(call("errors").plain().value("count"), 1);
    EXPECT_EQ(call("errors").plain().value("count"), 1);
}

// The missing window shows up as values in the replies (null bounds, an empty title, sent false),
// whereas the commands in the refusal table answer with an error.
TEST_F(Bare, WithoutANativeWindowOrHostTheWindowCommandsReportNothingThere) {
    const DevReply window = call("window");
    ASSERT_TRUE(window.ok);
    EXPECT_TRUE(window.result.value("bounds").isNull());
    EXPECT_EQ(window.result.value("visible"), false);
    EXPECT_EQ(window.result.value("title"), "");
    EXPECT_FALSE(window.result.contains("nativeVisible")); // no host keys
    EXPECT_TRUE(call("maximize").result.value("bounds").isNull());
    EXPECT_EQ(call("requestExit").plain(), (QJsonObject{{"sent", false}}));
    EXPECT_EQ(call("reopen").plain(), (QJsonObject{{"sent", false}, {"visible", false}}));
}

TEST_F(Bare, QuitLogsTheCommandAndTheFlushHooksLine) {
    // Attached before quit is called, because the second line expected in the log comes from the
    // flush hook and not from the command.
    close.attachCloseController();
    ASSERT_TRUE(call("quit").ok);
    QFile log(dir.filePath("flushers.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Trimming removes the newline after the last entry, which would otherwise split off an empty
    // third element. The size is asserted because both lines are indexed below.
    const QStringList lines = QString::fromUtf8(log.readAll()).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(" comando: quit"));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" gravou (visível=false)")));
}

// The phases share one window and run in order. The click counters are running totals, and each
// overlay is deleted before the next phase, so moving a phase changes the numbers expected after
// it.
TEST_F(Bare, TypeReplacesTheFocusedFieldAndClickHitsTheViewUnderThePoint) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(QStringLiteral("old text"));
    auto *button = new QPushButton(QStringLiteral("Save"));
    button->setObjectName(QStringLiteral("save-button"));
    layout->addWidget(field);
    layout->addWidget(button);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    root = &window;
    int edits = 0;
    QObject::connect(field, &QLineEdit::textEdited, [&edits] { ++edits; });
    field->setFocus();
    window.activateWindow();
    // Focus arrives through the window system some time after it is requested. The type command
    // writes to the focused widget, so calling it earlier could find no field.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == field; }));

    const DevReply typed = call("type", {{"text", QStringLiteral("día")}});
    ASSERT_TRUE(typed.ok) << typed.message.toStdString();
    // Counts characters and not encoded bytes: "día" is 3, though it takes 4 bytes in UTF-8.
    EXPECT_EQ(typed.result.value("typed"), 3);
    EXPECT_EQ(field->text(), QStringLiteral("día"));
    // QLineEdit emits textEdited for user edits but not for setText, so a count of 1 shows that
    // the old text was replaced as typing would do it, in a single edit.
    EXPECT_EQ(edits, 1);
    // Without a text argument the field is emptied, and the reply is still a success with a count
    // of 0.
    EXPECT_EQ(call("type").result.value("typed"), 0);
    EXPECT_EQ(field->text(), "");

    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    // key is matched against the object name and text against the label. Both lead to the same
    // button, so both replies must give the same centre, in window coordinates.
    for (const auto &args : {QMap<QString, QString>{{"key", "save-button"}},
                             QMap<QString, QString>{{"text", "Save"}}}) {
        const DevReply clicked = call("click", args);
        ASSERT_TRUE(clicked.ok) << clicked.message.toStdString();
        const QPoint centre = button->mapTo(&window, button->rect().center());
        EXPECT_EQ(clicked.result.value("at").toArray(), (QJsonArray{centre.x(), centre.y()}));
    }
    EXPECT_EQ(clicks, 2);
    // No key and no text name no view: nothing is clicked, whatever lies at the centre.
    button->setGeometry(window.rect());
    for (const auto &args : {QMap<QString, QString>{}, QMap<QString, QString>{{"key", ""}},
                             QMap<QString, QString>{{"text", ""}}}) {
        EXPECT_FALSE(call("click", args).ok);
    }
    // The button now fills the window, so a click sent to the centre by mistake would have raised
    // this count.
    EXPECT_EQ(clicks, 2);

    // A view its parent clips in part is clicked in the part that shows; one clipped away
    // entirely is not clicked at all.
    auto *clip = new QWidget(&window);
    // The clip shows y 0 to 39 and the button inside it starts at 20 and is 60 high, so only its
    // top 20 pixels are visible. Its own middle, near y 50, lies outside the clip; a click there
    // would miss it, hence the check that the reported y is below 40.
    clip->setGeometry(0, 0, 300, 40);
    auto *half = new QPushButton(QStringLiteral("Half"), clip);
    half->setObjectName(QStringLiteral("half-button"));
    half->setGeometry(0, 20, 300, 60);
    // A child added to a window that is already visible stays hidden until it is shown itself.
    clip->show();
    clip->raise();
    int halfClicks = 0;
    QObject::connect(half, &QPushButton::clicked, [&halfClicks] { ++halfClicks; });
    const DevReply partly = call("click", {{"key", "half-button"}});
    ASSERT_TRUE(partly.ok) << partly.message.toStdString();
    EXPECT_LT(partly.result.value("at").toArray().at(1).toInt(), 40);
    EXPECT_EQ(halfClicks, 1);
    // Starting at y 50 inside a parent 40 high, the button has no visible pixel left.
    half->move(0, 50);
    EXPECT_FALSE(call("click", {{"key", "half-button"}}).ok);
    EXPECT_EQ(halfClicks, 1);
    // Deletes half as well, since clip is its parent.
    delete clip;

    // A view below the fold of a scrolled page is scrolled to, then clicked.
    auto *page = new QScrollArea(&window);
    page->setGeometry(0, 0, 300, 120);
    auto *tall = new QWidget;
    tall->resize(280, 1200);
    auto *deep = new QPushButton(QStringLiteral("Deep"), tall);
    deep->setObjectName(QStringLiteral("deep-button"));
    // The page is 120 high and the button starts at 1100, so the scroll bar has to pass 980 before
    // any of it shows. That is why a value above 0 is expected after the click.
    deep->setGeometry(10, 1100, 200, 30);
    page->setWidget(tall);
    page->show();
    page->raise();
    int deepClicks = 0;
    QObject::connect(deep, &QPushButton::clicked, [&deepClicks] { ++deepClicks; });
    const DevReply deepClick = call("click", {{"key", "deep-button"}});
    ASSERT_TRUE(deepClick.ok) << deepClick.message.toStdString();
    EXPECT_EQ(deepClicks, 1);
    EXPECT_GT(page->verticalScrollBar()->value(), 0);
    // setWidget gave tall to the page, so this deletes tall and deep too and uncovers the field
    // again.
    delete page;

    // A key the field uses is taken by it.
    field->setFocus();
    // setText leaves the cursor at the end, so backspace removes the "c". The unknown modifier in
    // the call does not make the command fail.
    field->setText("abc");
    const DevReply key = call("key", {{"key", "backspace"}, {"mods", "nonsense"}});
    ASSERT_TRUE(key.ok);
    EXPECT_EQ(key.result.value("handled"), true);
    EXPECT_EQ(field->text(), "ab");
    // Printable keys give their character, as a keyboard's do; with Control they give none.
    for (const auto &[name, mods] : {std::pair{"keyC", ""}, std::pair{"keyZ", "shift"},
                                     std::pair{"digit4", ""}, std::pair{"keyX", "control"}}) {
        const DevReply pressed = call("key", {{"key", name}, {"mods", mods}});
        ASSERT_TRUE(pressed.ok);
    }
    // Starting from "ab": keyC adds "c", keyZ with shift adds "Z", digit4 adds "4", and keyX with
    // control adds nothing.
    EXPECT_EQ(field->text(), "abcZ4");

    // The count covers the matches themselves and not the nodes returned, so a limit of 0 asks how
    // many there are without listing them.
    const DevReply all = call("semantics", {{"contains", "Save"}, {"limit", "0"}});
    EXPECT_GE(all.result.value("count").toInt(), 1);
    EXPECT_TRUE(all.result.value("nodes").toArray().isEmpty());
}

// Shift makes a letter a capital but leaves a digit without text, as the symbol on a shifted digit
// depends on the keyboard layout. Control and Alt suppress the text, and Return and the arrows
// have none.
TEST(DevInput, KeysGiveTheTextOfTheirCharacterWithoutCommandModifiers) {
    EXPECT_EQ(keyText(Qt::Key_A, Qt::NoModifier), "a");
    EXPECT_EQ(keyText(Qt::Key_Q, Qt::ShiftModifier), "Q");
    EXPECT_EQ(keyText(Qt::Key_3, Qt::NoModifier), "3");
    EXPECT_EQ(keyText(Qt::Key_Minus, Qt::NoModifier), "-");
    EXPECT_EQ(keyText(Qt::Key_BracketLeft, Qt::NoModifier), "[");
    for (const auto &[key, mods] :
         {std::pair{Qt::Key_N, Qt::KeyboardModifiers(Qt::ControlModifier)},
          std::pair{Qt::Key_4, Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)},
          std::pair{Qt::Key_4, Qt::KeyboardModifiers(Qt::ShiftModifier)},
          std::pair{Qt::Key_F, Qt::KeyboardModifiers(Qt::AltModifier)},
          std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_Up, Qt::KeyboardModifiers()}})
        EXPECT_TRUE(keyText(key, mods).isEmpty()) << key << " " << mods.toInt();
}

TEST(DevPhotos, PickAnswersTheNextOpenDialogWithTheNonBlankPaths) {
    TestFileDialogs dialogs(std::nullopt, std::nullopt);
    BinaryMessenger messenger;
    WindowController window{[]() -> NativeWindow * { return nullptr; }, messenger};
    WindowCloseController close{window};
    DevExtensions ext;
    DevHarnessContext ctx;
    ctx.window = &window;
    ctx.closeController = &close;
    ctx.messenger = &messenger;
    ctx.fileDialogs = &dialogs;
    registerPhotoDevExtensions(ext, ctx);
    // The list splits into three pieces and the blank one is dropped, which gives the 2 in the
    // reply. The call has to come before the dialog opens, as it sets the answer that the next
    // dialog will return.
    const DevReply reply =
        test::waitFor(ext.call("pick", DevArgs({{"paths", "/p/a.jpg| |/p/b.heic"}})));
    ASSERT_TRUE(reply.ok) << reply.message.toStdString();
    EXPECT_EQ(reply.plain(), (QJsonObject{{"next", 2}}));
    // The answer is not filtered by the requested types: the .heic path comes back although only
    // jpg was asked for.
    const QStringList answered = test::waitFor(dialogs.openFilesDialog("Images", {"jpg"}));
    EXPECT_EQ(answered, (QStringList{"/p/a.jpg", "/p/b.heic"}));
}

TEST(DevPhotos, TheBenchMedianIsTheUpperMiddleAndResidentMemoryIsRead) {
    // The element at half the count of the sorted values: {4, 1, 3, 2} sorts to 1, 2, 3, 4, and
    // index 2 holds 3. The two middle values are not averaged.
    EXPECT_EQ(benchMedian({12, 30}), 30);
    EXPECT_EQ(benchMedian({9, 3, 5}), 5);
    EXPECT_EQ(benchMedian({4, 1, 3, 2}), 3);
    EXPECT_GT(residentBytes(), 0);
}

TEST(DevMenus, PathsFollowLabelsAndReportsShowEachKind) {
    int ran = 0;
    DtSubmenu file(
        QStringLiteral("File"),
        {DtMenuItem{QStringLiteral("New entry"), [&ran] { ++ran; }, primaryPair(Qt::Key_N)},
         DtMenuSeparator{}, DtMenuItem{QStringLiteral("Export backup…")},
         DtSubmenu(QStringLiteral("Recent"),
                   {DtMenuItem{QStringLiteral("Yesterday"), [&ran] { ran += 10; }}}),
         DtProvidedMenuItem{DtProvidedMenuItemType::quit}});
    const std::vector<DtSubmenu> menus = {file};
    std::vector<DtMenuEntry> top;
    const DtMenuEntry *item = findMenuItem(menus, "File/New entry", top);
    ASSERT_TRUE(item && item->item());
    item->item()->action();
    EXPECT_EQ(ran, 1);
    const DtMenuEntry *nested = findMenuItem(menus, "File/Recent/Yesterday", top);
    ASSERT_TRUE(nested && nested->item());
    EXPECT_TRUE(findMenuItem(menus, "File/Recent", top)->submenu());
    // Labels must match whole, so "File/New" does not find "New entry". An empty piece matches
    // nothing, and a path cannot go on below a plain item.
    for (const char *missing :
         {"", "/", "File/", "File/New", "Edit/New entry", "File/New entry/More"})
        EXPECT_EQ(findMenuItem(menus, missing, top), nullptr) << missing;

    const QJsonArray report = menusReport(menus);
    ASSERT_EQ(report.size(), 1);
    const QJsonArray items = report[0].toObject().value("items").toArray();
    ASSERT_EQ(items.size(), 4); // the separator is left out
    EXPECT_EQ(items[0].toObject().value("enabled"), true);
    EXPECT_FALSE(items[0].toObject().value("shortcut").toString().isEmpty());
    // An item without an action is reported as disabled, and one without a shortcut has no
    // shortcut key at all.
    EXPECT_EQ(withoutKeyOrder(items[1].toObject()),
              (QJsonObject{{"label", QStringLiteral("Export backup…")}, {"enabled", false}}));
    EXPECT_EQ(items[2].toObject().value("items").toArray().size(), 1);
    EXPECT_EQ(withoutKeyOrder(items[3].toObject()), (QJsonObject{{"provided", "quit"}}));
}

} // namespace
} // namespace qn
