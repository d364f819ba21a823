/*
 * Tests settings from the preference file up to the state the app shows. PreferenceStore reads and
 * writes the file, SettingsStore adds sync marks on top, and AppPreferencesController and
 * readStartupSeeds turn the stored texts into typed values with defaults. Fixture joins these
 * layers over one temporary file; its put() writes below the SettingsStore, so tests can plant
 * malformed values without a mark. Failures are made with real file system changes, mostly by
 * putting a folder where the file should be or a file where its folder should be. Tests that
 * capture log lines install a sink and clear it before the captured list goes away.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/settings/app_preferences_controller.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_sync_mark.h"
#include "app/settings/startup_seeds.h"
#include "core/log.h"
#include "tests/support/file_modes.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

namespace k = settings_keys;
namespace v = setting_values;

// Stands in for a sync side that cannot record a key, so that a test can see what becomes of a
// value already written.
class FailingMark final : public SettingsSyncMark {
public:
    QCoro::Task<> mark(QString) override {
        throw std::runtime_error("sync side down");
        // Not reached, but it makes the body a coroutine. The exception is therefore kept in the
        // task and comes out when the task is awaited, not from the call to mark() itself.
        co_return;
    }
};

// The initialisers run in declaration order: file needs dir, and prefs needs file. Stores made
// here refer to mark, so the fixture must outlive them.
struct Fixture {
    QTemporaryDir dir;
    QString file = dir.filePath("prefs.ini");
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(file);
    PendingSettingsSyncMark mark;
    // Each call builds a new SettingsStore over the same preferences and mark. A test can thus
    // give one store away to a controller and still change the values beneath it.
    std::unique_ptr<SettingsStore> store() {
        return std::make_unique<SettingsStore>(PreferencesAccess(prefs), mark);
    }
    // Bypasses the SettingsStore, so nothing is marked for sync.
    void put(const QString &key, const QString &value) { prefs->write(key, value); }
};

TEST(SettingsStore, SyncedKeysAreMarkedLocalKeysAreNot) {
    Fixture f;
    auto s = f.store();
    test::waitFor(s->writeSetting(QString(k::themeMode), "dark"));
    // Goes through the same method as theme_mode but leaves no mark: the key decides whether a
    // write is synced, not the call alone.
    test::waitFor(s->writeSetting(QString(k::reminderEnabled), "true"));
    s->writeLocalSetting(QString(k::desktopWindowBounds), "1,2,3,4");
    EXPECT_EQ(s->readSetting(QString(k::themeMode)), "dark");
    EXPECT_EQ(s->readSetting(QString(k::reminderEnabled)), "true");
    EXPECT_EQ(f.mark.pendingKeys(), QStringList{"theme_mode"});
    // Fails when a key joins or leaves the synced set, so such a change has to be made here as
    // well.
    EXPECT_EQ(k::settingsSyncKeys.size(), 22u);
    // A new store sees every earlier write: nothing is cached.
    EXPECT_EQ(f.store()->readSetting(QString(k::desktopWindowBounds)), "1,2,3,4");
    EXPECT_EQ(f.store()->readSetting("absent"), std::nullopt);
}

// The value is written first and marked second. An error from the mark reaches the caller through
// the awaited task, but the write is not rolled back.
TEST(SettingsStore, FailingMarkFailsTheWriteButKeepsTheValue) {
    Fixture f;
    FailingMark failing;
    SettingsStore s(PreferencesAccess(f.prefs), failing);
    EXPECT_THROW(test::waitFor(s.writeSetting(QString(k::fontFamily), "manrope")),
                 std::runtime_error);
    EXPECT_EQ(s.readSetting(QString(k::fontFamily)), "manrope");
}

TEST(SettingsStore, WriteThatDoesNotReachTheFileFails) {
    // The store's folder is replaced by a plain file: no write can reach the disk,
    // whoever runs the test.
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    auto prefs = std::make_shared<PreferenceStore>(dir.filePath("sub/prefs.ini"));
    // This write succeeds while the folder exists, so the failures below come from the blocked
    // path and not from a store that could not write in the first place.
    prefs->write("x", "1");
    QDir(dir.filePath("sub")).removeRecursively();
    QFile blocker(dir.filePath("sub"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PendingSettingsSyncMark mark;
    SettingsStore s(PreferencesAccess(prefs), mark);
    EXPECT_THROW(s.writeLocalSetting("y", "2"), PreferencesError);
    // The same failure arrives through the task here. The write comes before the mark, so a failed
    // write leaves the list of pending keys empty.
    EXPECT_THROW(test::waitFor(s.writeSetting(QString(k::themeMode), "dark")), PreferencesError);
    EXPECT_TRUE(mark.pendingKeys().isEmpty()) << "no mark for a write that failed";
}

// A folder at the file's path is an error and not an absent setting. The block covers both the
// constructor and the read, so either of them may throw.
TEST(SettingsStore, UnreadableFileFailsTheRead) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("folder.ini");
    EXPECT_THROW(
        {
            PreferenceStore store(dir.filePath("folder.ini"));
            store.read("theme_mode");
        },
        PreferencesError);
}

// One store object lives through broken and repaired folders. An error must not stick to it: a
// later access that works has to succeed, and one that fails has to throw.
TEST(PreferenceStore, EachAccessReportsItsOwnOutcome) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    const QString file = dir.filePath("sub/prefs.ini");
    PreferenceStore store(file);
    store.write("x", "1");
    // The folder becomes a plain file: writes fail.
    QDir(dir.filePath("sub")).removeRecursively();
    {
        // The inner scope closes the blocker before the write is tried.
        QFile blocker(dir.filePath("sub"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_THROW(store.write("y", "2"), PreferencesError);
    // The folder is back: the next write reaches the disk and says so.
    QFile::remove(dir.filePath("sub"));
    QDir(dir.path()).mkdir("sub");
    EXPECT_NO_THROW(store.write("z", "3"));
    // A second store on the same path has to read the file, so the answer cannot come from values
    // that the first store holds in memory.
    EXPECT_EQ(PreferenceStore(file).read("z"), "3") << "the write reached the file";
    // A read that fails does not spoil the later ones either.
    QFile::remove(file);
    // Now a folder takes the place of the file itself, which makes the read fail instead of the
    // write.
    QDir(dir.path()).mkdir("sub/prefs.ini");
    EXPECT_THROW(store.read("z"), PreferencesError);
    QDir(dir.filePath("sub/prefs.ini")).removeRecursively();
    // With the folder gone there is no file at all. That counts as an absent value, not an error,
    // and the "3" written earlier must not come back from memory.
    EXPECT_EQ(store.read("z"), std::nullopt);
    EXPECT_NO_THROW(store.write("z", "4"));
    EXPECT_EQ(store.read("z"), "4");
}

// Returns bare file names, so callers join them with the directory again. The filter leaves
// folders out.
QStringList keptAside(const QTemporaryDir &dir) {
    return QDir(dir.path()).entryList({"prefs.ini.unreadable-*"}, QDir::Files);
}

TEST(PreferenceStore, BrokenFileIsReadAsFarAsItCanAndKeptBeforeTheFirstWrite) {
    // A line without "=" and a section header cut off.
    const QByteArray broken =
        "[General]\ngood=1\nno equals sign here\nlater=2\n[theme\nmode=dark\n";
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.ini");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(broken);
    }
    QStringList lines;
    // The sink holds a reference to lines and so must be cleared before lines goes out of scope.
    setLogSink([&](const QString &l) { lines << l; });
    PreferenceStore store(file);
    EXPECT_EQ(store.read("good"), "1");
    EXPECT_EQ(store.read("later"), "2");
    EXPECT_TRUE(keptAside(dir).isEmpty()) << "reading alone changes nothing";
    EXPECT_TRUE(lines.isEmpty());
    // The first write would replace the damaged text, so the copy has to be made before it. The
    // second write finds the copy made and adds no other.
    store.write("theme_mode", "light");
    store.write("font_family", "manrope");
    setLogSink({});
    const QStringList aside = keptAside(dir);
    ASSERT_EQ(aside.size(), 1) << "one copy, before the first write only";
    QFile copy(dir.filePath(aside.first()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy is compared byte for byte, damaged lines included, because a rewritten version
    // would have lost what could not be parsed.
    EXPECT_EQ(copy.readAll(), broken);
    EXPECT_EQ(lines, QStringList{"preferências: arquivo ilegível guardado à parte: " +
                                 dir.filePath(aside.first())});
    // The values that could be read are carried into the rewritten file beside the new ones.
    EXPECT_EQ(store.read("good"), "1");
    EXPECT_EQ(store.read("theme_mode"), "light");
}

// The file type must be checked before opening. Opening a FIFO for reading waits for a writer, and
// /dev/zero has no end, so a store that opened first could hang here.
TEST(PreferenceStore, FileThatIsNotARegularFileIsRefusedWithoutOpeningIt) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString device = dir.filePath("device.ini");
    // The path is a symbolic link, so the check has to judge the target and not the link.
    ASSERT_TRUE(QFile::link("/dev/zero", device));
    for (const QString &path : {fifo, device}) {
        try {
            PreferenceStore store(path);
            // Reached when the constructor does not throw. The try block is used instead of
            // EXPECT_THROW because the message is compared too.
            ADD_FAILURE() << path.toStdString();
        } catch (const PreferencesError &e) {
            EXPECT_STREQ(e.what(), "preference store open: not a regular file");
        }
    }
}

TEST(PreferenceStore, FileTooLargeToBeSettingsIsMovedAsideAndTheStoreStartsEmpty) {
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.ini");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\ntheme_mode=dark\n");
        // Each filler line is 1 + 1000 + 3 = 1004 bytes and well formed, so size alone is what
        // rules the file out. The loop stops at the first size above the limit, which it passes by
        // at most one line.
        const QByteArray filler = "k" + QByteArray(1000, 'x') + "=v\n";
        while (f.size() <= PreferenceStore::kMaxFileBytes)
            f.write(filler);
    }
    QStringList lines;
    setLogSink([&](const QString &l) { lines << l; });
    // The file is moved while the store opens, unlike a damaged one, which is copied at the first
    // write. That is why the sink can be cleared on the next line and still have caught the
    // message.
    PreferenceStore store(file);
    setLogSink({});
    EXPECT_EQ(store.read("theme_mode"), std::nullopt);
    ASSERT_EQ(keptAside(dir).size(), 1);
    // The file set aside still exceeds the limit, so it was moved whole and not cut down.
    EXPECT_GT(QFileInfo(dir.filePath(keptAside(dir).first())).size(),
              PreferenceStore::kMaxFileBytes);
    EXPECT_EQ(lines.size(), 1);
    store.write("theme_mode", "light");
    // Fewer than 1000 bytes cannot hold even one filler line, so nothing of the old content came
    // along.
    EXPECT_LT(QFileInfo(file).size(), 1000);
}

// The settings hold the configured client secret: on a computer that others log in to,
// the file is 0600 and its folder 0700, also where an older build left them open.
TEST(PreferenceStore, FileAndFolderAreTheUsersAlone) {
    test::UsualUmask umask;
    QTemporaryDir dir;
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to "".
    // The isNull() test at the end relies on this to restore the right one of the two.
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    // Must come before nativeFileName(), which derives its path from this variable.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    const QString native = PreferenceStore::nativeFileName();
    const QString nativeFolder = QFileInfo(native).absolutePath();
    // Fatal on purpose: if the path were not inside the temporary directory, the writes and chmod
    // calls below would touch the real settings of whoever runs the test.
    ASSERT_EQ(native, dir.filePath("config/Quillnest/Quillnest.conf"));
    const QString secret = k::googleDesktopClientSecret;
    {
        // The store is closed before the modes are looked at, so they are those of the finished
        // file.
        PreferenceStore store;
        store.write(secret, "s1");
    }
    EXPECT_EQ(test::fileMode(nativeFolder), "0700");
    EXPECT_EQ(test::fileMode(native), "0600");

    ::chmod(QFile::encodeName(nativeFolder).constData(), 0755);
    ::chmod(QFile::encodeName(native).constData(), 0644);
    {
        PreferenceStore store;
        // Checked before any write, so opening alone must have changed the modes.
        EXPECT_EQ(test::fileMode(nativeFolder), "0700") << "tightened when the store opens";
        EXPECT_EQ(test::fileMode(native), "0600") << "tightened when the store opens";
        store.write(secret, "s2");
        // Saving may replace the file with a new one, which must not bring the default mode back.
        EXPECT_EQ(test::fileMode(native), "0600") << "and kept by the next write";
        EXPECT_EQ(store.read(secret), "s2");
    }
    if (configHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configHome);

    // A given file: a missing folder is made as the store's own, one that is there is the
    // caller's and stays as it is.
    const QString made = dir.filePath("made/prefs.ini");
    // The folder "made" does not exist yet, so the store creates it and gives it the narrow mode.
    PreferenceStore(made).write(secret, "s");
    EXPECT_EQ(test::fileMode(QFileInfo(made).absolutePath()), "0700");
    EXPECT_EQ(test::fileMode(made), "0600");
    const QString shared = dir.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ::chmod(QFile::encodeName(shared).constData(), 0755);
    PreferenceStore(shared + "/prefs.ini").write(secret, "s");
    // Here the folder was there first, so its 0755 is kept while the file inside still becomes
    // 0600.
    EXPECT_EQ(test::fileMode(shared), "0755");
    EXPECT_EQ(test::fileMode(shared + "/prefs.ini"), "0600");
}

TEST(SettingValues, Encodings) {
    // The days come out in ascending order whatever order they were given in, so the same set
    // gives the same text.
    EXPECT_EQ(v::encodeWeekdays({5, 1, 3}), "1,3,5");
    EXPECT_TRUE(v::decodeBool(QString("true")));
    // The comparison is case sensitive. The optional second argument applies when no value is
    // stored.
    EXPECT_FALSE(v::decodeBool(QString("TRUE")));
    EXPECT_FALSE(v::decodeBool(std::nullopt));
    EXPECT_TRUE(v::decodeBool(std::nullopt, true));
    EXPECT_EQ(v::decodeInt(QString("1260"), 0, 1439, 7), 1260);
    // The range includes both ends, and a value outside it is not clamped: 1440 is one above 1439
    // and gives the fallback 7, as the unparsable "12x" does.
    EXPECT_EQ(v::decodeInt(QString("1440"), 0, 1439, 7), 7);
    EXPECT_EQ(v::decodeInt(QString("12x"), 0, 1439, 7), 7);
    // A whole number that arrives as a double is written without a decimal part, so that decodeInt
    // can read it again; 12.5 keeps its fraction.
    EXPECT_EQ(v::syncedValueText(QVariant(1260.0)), "1260");
    EXPECT_EQ(v::syncedValueText(QVariant(12.5)), "12.5");
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1735689600123, Qt::UTC);
    // The instant ends in 123 milliseconds, so the equality also shows that the text form keeps
    // them.
    EXPECT_EQ(v::decodeInstant(v::encodeInstant(t)), t);
    // An instant beyond the years the text form holds is written as the
    // nearest one it holds, never as "".
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    // Covers both sides and both edges: 9999-12-31 23:30 plus two days falls in year 10000 and
    // becomes last, year -5 becomes first, and the two limits map to themselves.
    for (const auto &[instant, stored] :
         {std::pair{QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC), last},
          std::pair{QDateTime(QDate(9999, 12, 31), QTime(23, 30), Qt::UTC).addDays(2), last},
          std::pair{QDateTime(QDate(-5, 3, 1), QTime(12, 0), Qt::UTC), first},
          std::pair{last, last}, std::pair{first, first}}) {
        const QString text = v::encodeInstant(instant);
        EXPECT_FALSE(text.isEmpty()) << qPrintable(instant.toString());
        EXPECT_EQ(v::decodeInstant(text), stored) << qPrintable(text);
    }
    // A text whose offset moves it past those years is refused, as it could
    // not be written back.
    EXPECT_EQ(v::decodeInstant(QString("9999-12-31T23:00:00-05:00")), std::nullopt);
    EXPECT_EQ(v::decodeInstant(QString("0001-01-01T00:30:00+01:00")), std::nullopt);
    EXPECT_TRUE(v::decodeInstant(QString("2025-01-01T05:00:00+05:00")).has_value());
}

// The default is for an absent value alone. A stored text that is not a JSON list of strings gives
// an empty list, and a single wrong element, as in ["a",1], discards the whole list. Unknown names
// such as "nope" pass, since no set of valid names is given here.
TEST(SettingValues, Lists) {
    const QStringList def{"search", "filter"};
    struct Case {
        std::optional<QString> stored;
        QStringList expected;
    } cases[] = {
        {std::nullopt, def},
        {QString("[]"), {}},
        {QString(R"(["filter","nope"])"), {"filter", "nope"}},
        {QString("not json"), {}},
        {QString(R"(["a",1])"), {}},
        {QString(R"({"a":1})"), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(v::decodeList(c.stored, def), c.expected)
            << c.stored.value_or("<absent>").toStdString();
}

// Every key the preferences read, with a stored, a missing and a malformed value.
TEST(AppPreferences, KeyTable) {
    struct Case {
        const char *key;
        const char *stored; // nullptr: absent
        // The lambdas take auto &, which deduces const AppState, so a check can read the state but
        // not change it.
        std::function<bool(const AppState &)> check;
    };
    // Where a prefix such as "QnThemeMode." is accepted, the part after the dot counts.
    // week_first_day differs: it is compared whole, so "QnWeekFirstDay.monday" is not recognised
    // and gives Sunday.
    const std::vector<Case> cases = {
        {"theme_mode", "dark", [](auto &s) { return s.themeModeSetting == QnThemeMode::dark; }},
        {"theme_mode", "QnThemeMode.light",
         [](auto &s) { return s.themeModeSetting == QnThemeMode::light; }},
        {"theme_mode", "purple", [](auto &s) { return s.themeModeSetting == QnThemeMode::system; }},
        {"theme_mode", nullptr, [](auto &s) { return s.themeModeSetting == QnThemeMode::system; }},
        {"light_theme_variant", "ocean",
         [](auto &s) { return s.lightVariant == QnThemeVariant::ocean; }},
        {"light_theme_variant", "purple",
         [](auto &s) { return s.lightVariant == QnThemeVariant::standard; }},
        {"dark_theme_variant", "QnThemeVariant.moss",
         [](auto &s) { return s.darkVariant == QnThemeVariant::moss; }},
        {"font_family", "manrope", [](auto &s) { return s.fontFamily == QnFontFamily::manrope; }},
        {"font_family", "purple", [](auto &s) { return s.fontFamily == QnFontFamily::notoSans; }},
        {"app_language", "brazillianPortuguese",
         [](auto &s) { return s.language == AppLanguages::brazillianPortuguese; }},
        {"app_language", "AppLanguages.french",
         [](auto &s) { return s.language == AppLanguages::french; }},
        {"app_language", "klingon", [](auto &s) { return s.language == AppLanguages::english; }},
        {"time_format", "full", [](auto &s) { return s.timeFormat == TimeFormat::full; }},
        {"time_format", "odd", [](auto &s) { return s.timeFormat == TimeFormat::half; }},
        {"week_first_day", "monday",
         [](auto &s) { return s.weekFirstDay == QnWeekFirstDay::monday; }},
        {"week_first_day", "QnWeekFirstDay.monday",
         [](auto &s) { return s.weekFirstDay == QnWeekFirstDay::sunday; }},
        {"home_view", "timeline", [](auto &s) { return s.homeView == HomeView::timeline; }},
        {"home_view", "purple", [](auto &s) { return s.homeView == HomeView::calendar; }},
        {"home_bar_actions", nullptr,
         [](auto &s) {
             // An absent list takes this default pair, while "[]" is a stored choice and stays
             // empty. Names that are no HomeBarAction are dropped one by one, so ["filter","zoom"]
             // leaves just filter.
             return s.homeBarActions == std::vector{HomeBarAction::search, HomeBarAction::filter};
         }},
        {"home_bar_actions", "[]", [](auto &s) { return s.homeBarActions.empty(); }},
        {"home_bar_actions", R"(["filter","zoom"])",
         [](auto &s) { return s.homeBarActions == std::vector{HomeBarAction::filter}; }},
        {"home_bar_actions", "nope", [](auto &s) { return s.homeBarActions.empty(); }},
        {"editor_bar_actions", nullptr,
         [](auto &s) { return s.editorBar.actions == QStringList{"mood", "photo"}; }},
        {"editor_bar_actions", "garbage", [](auto &s) { return s.editorBar.actions.isEmpty(); }},
        {"editor_bar_hidden", R"(["mood"])",
         [](auto &s) { return s.editorBar.hidden == QStringList{"mood"}; }},
        {"editor_bar_keep_in_menu", "true", [](auto &s) { return s.editorBar.keepInMenu; }},
        {"editor_bar_menu_order", R"(["b","a"])",
         [](auto &s) { return s.editorBar.menuOrder == QStringList{"b", "a"}; }},
        {"account_bar_actions", nullptr,
         [](auto &s) { return s.accountBar.actions == QStringList{"sync"}; }},
        {"account_bar_hidden", R"(["sync"])",
         [](auto &s) { return s.accountBar.hidden == QStringList{"sync"}; }},
        {"account_bar_keep_in_menu", "yes", [](auto &s) { return !s.accountBar.keepInMenu; }},
        {"account_bar_menu_order", R"(["x"])",
         [](auto &s) { return s.accountBar.menuOrder == QStringList{"x"}; }},
        {"scrolling_hide_floating_buttons", "true",
         [](auto &s) { return s.scrolling.hideFloatingButtons; }},
        {"scrolling_hide_app_bar", "True", [](auto &s) { return !s.scrolling.hideAppBar; }},
    };
    for (const auto &c : cases) {
        // A new fixture per row keeps a value stored by one row from reaching the next.
        Fixture f;
        if (c.stored)
            f.put(c.key, c.stored);
        AppPreferencesController controller(f.store());
        // A refresh is finished when add() returns, so the state can be checked at once, without
        // the wait that AppStarted needs.
        controller.add(AppRefreshRequested{});
        EXPECT_EQ(controller.state().status, AppStateStatus::loaded);
        EXPECT_TRUE(c.check(controller.state()))
            << c.key << " = " << (c.stored ? c.stored : "<absent>");
    }
}

TEST(AppPreferences, StartedPublishesSeedsFirstThenTheLoadedState) {
    Fixture f;
    f.put("app_language", "portuguese");
    AppPreferencesController controller(f.store());
    std::vector<AppState> seen;
    // Keeps a copy of each published state, because the order of the states matters here and
    // controller.state() shows just the latest.
    auto sub = controller.listen([&](const AppState &s) { seen.push_back(s); });
    controller.add(AppStarted{QnThemeMode::system, AppLanguages::english, QnThemeVariant::standard,
                              QnThemeVariant::standard, TimeFormat::half, QnWeekFirstDay::sunday,
                              QnFontFamily::notoSans, HomeView::timeline});
    // Fatal, because seen[0] and seen[1] are read below.
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0].status, AppStateStatus::initial);
    // The seed says timeline and nothing is stored, so this value can come from the event alone.
    // The loaded state then replaces it with the default, calendar.
    EXPECT_EQ(seen[0].homeView, HomeView::timeline);
    EXPECT_EQ(seen[1].status, AppStateStatus::loaded);
    EXPECT_EQ(seen[1].language, AppLanguages::portuguese);
    // The event's defaults were set: the stored language does not replace them.
    EXPECT_EQ(seen[1].timeFormat, TimeFormat::half);
    EXPECT_EQ(seen[1].weekFirstDay, QnWeekFirstDay::sunday);
    EXPECT_EQ(seen[1].homeView, HomeView::calendar); // nothing stored under home_view
}

// No AppStarted comes first, so no format defaults are in force and the stored language supplies
// them: Portuguese gives full and Monday. In the test above, the event's values took precedence
// over the same language.
TEST(AppPreferences, LanguageDefaultsForFormats) {
    Fixture f;
    f.put("app_language", "portuguese");
    AppPreferencesController controller(f.store());
    controller.add(AppRefreshRequested{});
    EXPECT_EQ(controller.state().timeFormat, TimeFormat::full);
    EXPECT_EQ(controller.state().weekFirstDay, QnWeekFirstDay::monday)
        << "an absent first weekday is the language's";
    EXPECT_EQ(defaultWeekFirstDay(AppLanguages::portuguese), QnWeekFirstDay::monday);
    EXPECT_EQ(defaultWeekFirstDay(AppLanguages::japanese), QnWeekFirstDay::sunday);
    EXPECT_EQ(defaultTimeFormat(AppLanguages::english), TimeFormat::half);
    EXPECT_EQ(defaultTimeFormat(AppLanguages::deutsch), TimeFormat::full);
}

// Light runs from 8:00 up to but not including 18:00. The four rows sit on both sides of each
// switch: 7:59 is dark and 8:00 light, 17:59 is light and 18:00 dark.
TEST(AppPreferences, ScheduledThemeSwitchesAtEightAndSix) {
    struct Case {
        int h, m;
        ToolkitThemeMode expected;
    } cases[] = {{8, 0, ToolkitThemeMode::light},
                 {17, 59, ToolkitThemeMode::light},
                 {18, 0, ToolkitThemeMode::dark},
                 {7, 59, ToolkitThemeMode::dark}};
    for (const auto &c : cases) {
        Fixture f;
        f.put("theme_mode", "scheduled");
        // The second argument replaces the clock, so the result does not depend on when the test
        // runs. themeMode is the resolved mode, whereas themeModeSetting would still say
        // scheduled.
        AppPreferencesController controller(
            f.store(), [&] { return QDateTime(QDate(2026, 3, 1), QTime(c.h, c.m)); });
        controller.add(AppRefreshRequested{});
        EXPECT_EQ(controller.state().themeMode, c.expected) << c.h << ":" << c.m;
    }
}

// A synced key that another device removed takes its start-up default at the next
// reload, as it would at the next start; the language goes back to the system's.
TEST(AppPreferences, RemovedKeysTakeTheirStartDefaultsAtOnce) {
    // before proves that the stored value was in force; otherwise after could pass merely because
    // the key had no effect.
    struct Case {
        const char *key;
        const char *stored;
        std::function<bool(const AppState &)> before;
        std::function<bool(const AppState &)> after;
    } cases[] = {
        {"theme_mode", "dark", [](auto &s) { return s.themeModeSetting == QnThemeMode::dark; },
         [](auto &s) {
             return s.themeModeSetting == QnThemeMode::system &&
                    s.themeMode == ToolkitThemeMode::system;
         }},
        {"app_language", "deutsch", [](auto &s) { return s.language == AppLanguages::deutsch; },
         [](auto &s) { return s.language == AppLanguages::japanese; }},
        {"time_format", "full", [](auto &s) { return s.timeFormat == TimeFormat::full; },
         [](auto &s) { return s.timeFormat == TimeFormat::half; }},
        {"week_first_day", "monday",
         [](auto &s) { return s.weekFirstDay == QnWeekFirstDay::monday; },
         [](auto &s) { return s.weekFirstDay == QnWeekFirstDay::sunday; }},
        {"font_family", "manrope", [](auto &s) { return s.fontFamily == QnFontFamily::manrope; },
         [](auto &s) { return s.fontFamily == QnFontFamily::notoSans; }},
    };
    for (const auto &c : cases) {
        Fixture f;
        // English gives the 12-hour clock and Sunday; the system speaks Japanese.
        f.put("app_language", "english");
        // Comes after the line above so that the app_language row replaces english with its own
        // value.
        f.put(c.key, c.stored);
        // The third argument supplies the system's language, which is used once app_language is
        // gone. Japanese differs from both english and deutsch, so the fallback cannot be mistaken
        // for a value kept from before.
        AppPreferencesController controller(f.store(), {}, [] { return AppLanguages::japanese; });
        controller.add(AppStarted{QnThemeMode::system, AppLanguages::english,
                                  QnThemeVariant::standard, QnThemeVariant::standard,
                                  TimeFormat::half, QnWeekFirstDay::sunday, QnFontFamily::notoSans,
                                  HomeView::calendar});
        // The start loads the stored values later, so the test must wait for them before it checks
        // and removes the key.
        ASSERT_TRUE(
            test::waitUntil([&] { return controller.state().status == AppStateStatus::loaded; }));
        EXPECT_TRUE(c.before(controller.state())) << c.key;
        // Removes the key beneath the controller, which learns of it at the refresh. In the rows
        // for other keys app_language stays english, so its formats, half and Sunday, are the ones
        // that return.
        f.prefs->remove(c.key);
        controller.add(AppRefreshRequested{});
        EXPECT_TRUE(c.after(controller.state())) << c.key;
    }
}

// A store whose reads all fail: its file is replaced by a folder after opening.
struct BrokenStore {
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs;
    PendingSettingsSyncMark mark;
    // The order matters: the store has to open and write a regular file first, as a folder at that
    // path from the start would fail earlier. The value manrope is written so that a read answered
    // from memory would show up as a font other than the default.
    BrokenStore() {
        const QString path = dir.filePath("prefs.ini");
        prefs = std::make_shared<PreferenceStore>(path);
        prefs->write("font_family", "manrope");
        QFile::remove(path);
        QDir(dir.path()).mkdir("prefs.ini");
    }
    // The returned store refers to mark, so the BrokenStore must outlive it.
    std::unique_ptr<SettingsStore> store() {
        return std::make_unique<SettingsStore>(PreferencesAccess(prefs), mark);
    }
};

TEST(AppPreferences, ReadFailureLogsTheErrorTextAndKeepsDefaults) {
    BrokenStore broken;
    QStringList lines;
    setLogSink([&](const QString &l) { lines.append(l); });
    AppPreferencesController controller(broken.store());
    // The failed reads do not stop the refresh: it still ends in the loaded state, with the
    // default font in place of the manrope written before the break.
    controller.add(AppRefreshRequested{});
    setLogSink({});
    EXPECT_EQ(controller.state().status, AppStateStatus::loaded);
    EXPECT_EQ(controller.state().fontFamily, QnFontFamily::notoSans);
    // Without this, the loop below would pass with no log line at all.
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines) {
        EXPECT_TRUE(line.startsWith("app_bloc: falha ao ler uma preferência: "));
        EXPECT_FALSE(line.endsWith("PreferencesError")) << "the error's own text, not its type";
    }
}

// A failed read is not the same as an absent key. An absent key falls back to its default, while a
// failure leaves the value from the last successful load, so a passing disk error does not reset
// what the user sees.
TEST(AppPreferences, FailedReadsDuringARefreshKeepTheValuesInForce) {
    Fixture f;
    f.put("light_theme_variant", "sage");
    f.put("dark_theme_variant", "ocean");
    f.put("font_family", "manrope");
    f.put("home_view", "timeline");
    f.put("time_format", "half");
    AppPreferencesController controller(f.store());
    controller.add(AppRefreshRequested{});
    // Makes sure the first refresh took the stored values; the checks at the end mean nothing
    // unless they were loaded before the break.
    ASSERT_EQ(controller.state().fontFamily, QnFontFamily::manrope);
    // From now on every read fails: the file has become a folder.
    QFile::remove(f.file);
    ASSERT_TRUE(QDir(f.dir.path()).mkdir("prefs.ini"));
    // Swallows the lines that the failing reads are expected to log.
    setLogSink([](const QString &) {});
    controller.add(AppRefreshRequested{});
    setLogSink({});
    const AppState &s = controller.state();
    EXPECT_EQ(s.lightVariant, QnThemeVariant::sage);
    EXPECT_EQ(s.darkVariant, QnThemeVariant::ocean);
    EXPECT_EQ(s.fontFamily, QnFontFamily::manrope);
    EXPECT_EQ(s.homeView, HomeView::timeline);
    EXPECT_EQ(s.timeFormat, TimeFormat::half);
}

// Seeds: stored values, preferred locales and POSIX names.
TEST(StartupSeeds, ResolutionTable) {
    struct Case {
        // Key and value pairs to store before the read; an empty list means nothing is stored. The
        // rows follow the same order of candidates as the controller's language: a known stored
        // name beats the lists, and "nonsense" is passed over in favour of "uk-UA".
        std::vector<std::pair<const char *, const char *>> stored;
        QStringList preferred;
        const char *process;
        AppLanguages language;
    } cases[] = {
        {{}, {"ja-JP"}, "C", AppLanguages::japanese},
        {{}, {"zh-CN", "de-DE"}, "C", AppLanguages::deutsch},
        {{}, {}, "pt_BR.UTF-8", AppLanguages::brazillianPortuguese},
        {{}, {}, "pt_PT.UTF-8@euro", AppLanguages::portuguese},
        {{}, {}, "pt", AppLanguages::portuguese},
        {{}, {}, "C", AppLanguages::english},
        {{}, {}, "POSIX", AppLanguages::english},
        {{}, {}, "", AppLanguages::english},
        {{}, {"pt-br"}, "C", AppLanguages::brazillianPortuguese},
        {{{"app_language", "portuguese"}}, {"en-US"}, "en_US.UTF-8", AppLanguages::portuguese},
        {{{"app_language", "AppLanguages.french"}}, {}, "C", AppLanguages::french},
        {{{"app_language", "nonsense"}}, {"uk-UA"}, "C", AppLanguages::ukrainian},
    };
    for (const auto &c : cases) {
        Fixture f;
        for (const auto &[key, value] : c.stored)
            f.put(key, value);
        // The temporary store lives until the end of this full expression, so it is still there
        // while the seeds are read. The result holds values of its own and can be used afterwards.
        const StartupSeeds s = readStartupSeeds(*f.store(), c.preferred, c.process);
        EXPECT_EQ(s.language, c.language)
            << c.process << " " << c.preferred.join(",").toStdString();
    }
}

TEST(StartupSeeds, DefaultsWhenNothingIsStored) {
    Fixture f;
    const StartupSeeds s = readStartupSeeds(*f.store(), {"ja-JP"}, "ja_JP.UTF-8");
    // Starts from the struct's own defaults and changes the language alone. Comparing whole
    // structs then catches a default in readStartupSeeds that differs from the one in
    // StartupSeeds.
    StartupSeeds expected;
    expected.language = AppLanguages::japanese;
    EXPECT_EQ(s, expected);
}

TEST(StartupSeeds, StoredValues) {
    Fixture f;
    // The prefixed form is accepted for the theme but not for week_first_day below.
    f.put("theme_mode", "QnThemeMode.dark");
    f.put("light_theme_variant", "sage");
    f.put("dark_theme_variant", "ocean");
    f.put("font_family", "ibmPlexSans");
    f.put("time_format", "half");
    f.put("week_first_day", "QnWeekFirstDay.monday");
    f.put("home_view", "timeline");
    const StartupSeeds s = readStartupSeeds(*f.store(), {}, "C");
    EXPECT_EQ(s.themeMode, QnThemeMode::dark);
    EXPECT_EQ(s.lightVariant, QnThemeVariant::sage);
    EXPECT_EQ(s.darkVariant, QnThemeVariant::ocean);
    EXPECT_EQ(s.fontFamily, QnFontFamily::ibmPlexSans);
    EXPECT_EQ(s.timeFormat, TimeFormat::half);
    // The seed stays empty instead of becoming Sunday, so "nothing usable stored" can be told
    // apart from a real choice. The controller resolves the same text to a concrete day.
    EXPECT_EQ(s.weekFirstDay, std::nullopt) << "week_first_day is compared whole";
    EXPECT_EQ(s.homeView, HomeView::timeline);
}

TEST(StartupSeeds, UnreadableStoreGivesDefaultsAndOneLinePerSeed) {
    BrokenStore broken;
    // The unique_ptr is kept in a variable because the reference below is used after this
    // statement.
    auto storePtr = broken.store();
    SettingsStore &store = *storePtr;
    QStringList lines;
    setLogSink([&](const QString &l) { lines.append(l); });
    const StartupSeeds s = readStartupSeeds(store, {"de-DE"}, "C");
    setLogSink({});
    StartupSeeds expected;
    // The language does not depend on the store alone: when its read fails, the preferred "de-DE"
    // still decides.
    expected.language = AppLanguages::deutsch;
    EXPECT_EQ(s, expected);
    // The lines come in the order in which the groups are read. Settings read together share one
    // line: both theme variants, and likewise the formats, so six lines cover more than six keys.
    const QStringList prefixes = {
        "sementes: falha ao ler o tema: ",      "sementes: falha ao ler as variantes do tema: ",
        "sementes: falha ao ler a fonte: ",     "sementes: falha ao ler o idioma: ",
        "sementes: falha ao ler os formatos: ", "sementes: falha ao ler a tela inicial: "};
    // Fatal, so that the loop does not index past the captured lines; the message prints them all.
    ASSERT_EQ(lines.size(), prefixes.size()) << lines.join("\n").toStdString();
    for (int i = 0; i < prefixes.size(); ++i)
        EXPECT_EQ(lines[i], prefixes[i] + "PreferencesError");
}

} // namespace
} // namespace qn
