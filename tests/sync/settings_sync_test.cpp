/*
 * Runs complete devices against a fake cloud and follows settings from one computer to another. A
 * local write leaves in the journal push and again in the family push, and a device can receive it
 * from either stream. The devices meet only in the cloud, so the tests compare stored values, meta
 * rows, announcements and the requests the cloud recorded. start() already runs a first cycle with
 * a family step, and sync() runs another, so seeded records and injected faults must be in place
 * before the call that is to meet them. Request counts add up over a cloud's life, which is why
 * loops that compare them build a fresh one each round.
 */
#include <gtest/gtest.h>

#include "app/l10n/app_languages.h"
#include "app/settings/app_preferences_controller.h"
#include "app/settings/settings_keys.h"
#include "app/sync/hlc_stamp.h"
#include "app/sync/sync_service.h"
#include "tests/sync/sync_device.h"

namespace qn {
namespace {

using test::FakeReply;
using test::Fault;
using Json = nlohmann::ordered_json;

const QString kUser = QStringLiteral("user-1");
// Device ids double as the node part of a stamp, as the test with another owner's journal shows.
const QString kDeviceA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kDeviceB = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
const QString kTheme = QStringLiteral("theme_mode");
const QString kLanguage = QStringLiteral("app_language");
const QString kPull = QStringLiteral("/v1/sync/quillnest/pull");
const QString kPush = QStringLiteral("/v1/sync/quillnest/push");
// The family stream's own paths. A device without a family cursor asks for the snapshot; with one
// it asks for the pull.
const QString kFamilyPush = QStringLiteral("/v1/sync/harbolin/push");
const QString kFamilyPull = QStringLiteral("/v1/sync/harbolin/pull");
const QString kFamilySnapshot = QStringLiteral("/v1/sync/harbolin/snapshot");

// The cloud belongs to the fixture and the devices to the test bodies, so the devices are gone
// before the cloud they refer to.
struct SettingsSyncTest : ::testing::Test {
    SettingsSyncTest() {
        cloud.addUser({kUser, QStringLiteral("Ana"), std::nullopt}, QStringLiteral("id-ana"));
    }
    std::unique_ptr<test::SyncDevice> device(const QString &id) {
        return std::make_unique<test::SyncDevice>(cloud, kUser, id, SyncEngineTiming{}, true);
    }
    static std::optional<QString> meta(test::SyncDevice &d, const QString &key) {
        return test::waitFor(d.store.getMeta(key));
    }
    // Counts the requests of all devices together; familyPullsBy tells them apart.
    int familyRequests() {
        return cloud.http().count(QStringLiteral("GET"), kFamilySnapshot) +
               cloud.http().count(QStringLiteral("GET"), kFamilyPull) +
               cloud.http().count(QStringLiteral("POST"), kFamilyPush);
    }
    // The family pulls and snapshots one computer asked for.
    int familyPullsBy(const QString &deviceId) {
        int n = 0;
        for (const auto &r : cloud.http().requests()) {
            if (r.method != u"GET" || (r.path != kFamilyPull && r.path != kFamilySnapshot))
                continue;
            const auto token = r.bearer();
            // A request carries only its bearer token, so the device is found through the cloud's
            // token table. A request without a token becomes end(), the same as an unknown token,
            // and the one check below skips both.
            const auto holder =
                token ? cloud.state().accessTokens.find(*token) : cloud.state().accessTokens.end();
            if (holder != cloud.state().accessTokens.end() && holder->second.deviceId == deviceId)
                ++n;
        }
        return n;
    }
    // The settings records of the journal pushes, by uid.
    std::vector<std::string> pushedSettingUids(const QString &path = kPush) {
        std::vector<std::string> out;
        for (const auto &r : cloud.http().requests())
            if (r.method == u"POST" && r.path == path) {
                const Json body = r.json();
                for (const auto &c : body["changes"])
                    if (c["entity"] == "settings")
                        out.push_back(c["uid"].get<std::string>());
            }
        return out;
    }

    // Tests also write straight into its state, to seed records that no device here has sent.
    test::FakeCloud cloud;
};

// Every key a device's settings source announced.
struct Announced {
    explicit Announced(SettingsSyncSource &source)
        : subscription(source.changes().subscribe([this](const QString &key) { keys << key; })) {}
    // Declared before the subscription, whose callback appends to it.
    QStringList keys;
    Subscription subscription;
};

// A live settings record in the form the streams carry. The uid is separate from the key so that a
// test can choose the short or the long form.
Json settingRecord(const QString &uid, const QString &key, const QString &hlc,
                   const QString &value) {
    return Json{{"entity", "settings"},
                {"uid", uid.toStdString()},
                {"hlc", hlc.toStdString()},
                {"deleted", false},
                {"schema_version", 1},
                {"payload", {{"key", key.toStdString()}, {"value", value.toStdString()}}}};
}

TEST_F(SettingsSyncTest, ASettingReachesAnotherComputerThroughBothStreams) {
    auto a = device(kDeviceA);
    auto b = device(kDeviceB);
    a->start();
    test::waitFor(a->settings.writeSetting(kTheme, QStringLiteral("dark")));
    a->sync();
    // Both streams name the setting by the short uid, so one expected value serves for both
    // pushes.
    const std::string uid = settingUid(kTheme).toStdString();
    EXPECT_EQ(pushedSettingUids(), std::vector<std::string>{uid});
    EXPECT_EQ(pushedSettingUids(kFamilyPush), std::vector<std::string>{uid});
    // The accepted family push removed the mark, so the next family step has nothing to send for
    // this key.
    EXPECT_EQ(meta(*a, QStringLiteral("family_dirty:") + kTheme), std::nullopt);
    EXPECT_TRUE(meta(*a, QStringLiteral("family_cursor")).has_value());
    EXPECT_EQ(cloud.state().family[kUser].log.size(), 1u);

    b->start();
    b->sync();
    EXPECT_EQ(b->settings.readSetting(kTheme), QStringLiteral("dark"));
    // B keeps the stamp it received instead of making its own. The same record arriving by the
    // other stream is then equal, not newer, and the two computers do not answer each other.
    EXPECT_EQ(meta(*b, QStringLiteral("settings_hlc:") + kTheme),
              meta(*a, QStringLiteral("settings_hlc:") + kTheme));
    EXPECT_EQ(b->pending(), 0);
}

TEST_F(SettingsSyncTest, AValueSetByAnotherAppOfTheFamilyIsApplied) {
    auto a = device(kDeviceA);
    // One second ahead of the present, so it is newer than a stamp this test's device could have
    // made so far.
    const QString stamp = formatHlc(HlcStamp{QDateTime::currentMSecsSinceEpoch() + 1000, 0,
                                             QStringLiteral("cccccccccccccccccccccccccccccccc")});
    // Another app sends the full-length uid.
    cloud.state().family[kUser].log.push_back(
        {1,
         Json{{"entity", "settings"},
              {"uid", sha256Hex(kTheme).toStdString()},
              {"hlc", stamp.toStdString()},
              {"deleted", false},
              {"schema_version", 1},
              {"payload", {{"key", "theme_mode"}, {"value", "light"}}}},
         QStringLiteral("cccccccccccccccccccccccccccccccc")});
    a->start();
    EXPECT_EQ(a->settings.readSetting(kTheme), QStringLiteral("light"));
    EXPECT_EQ(meta(*a, QStringLiteral("settings_hlc:") + kTheme), stamp);
    // The seeded record has sequence number 1, and the cursor takes that position.
    EXPECT_EQ(meta(*a, QStringLiteral("family_cursor")), QStringLiteral("1"));
    // Received, not written here: nothing to send anywhere.
    EXPECT_TRUE(pushedSettingUids(kFamilyPush).empty());
}

TEST_F(SettingsSyncTest, ARefusedSettingStaysQueuedAndIsSentAgain) {
    auto a = device(kDeviceA);
    a->start();
    test::waitFor(a->settings.writeSetting(kTheme, QStringLiteral("dark")));
    // The request itself succeeds with 200; the refusal is in the body, where index 0 is the only
    // change sent.
    const Json refusal{{"accepted_until_seq", 0},
                       {"first_seq", 1},
                       {"rejected", Json::array({Json{{"index", 0}, {"reason", "invalid"}}})},
                       {"server_time", 0},
                       {"max_schema_version", 1},
                       {"replayed", false}};
    // The fault answers one request. The next push reaches the cloud's normal handling and is
    // accepted, which is why the second sync empties the queue.
    cloud.http().injectFault(QStringLiteral("POST"), kPush,
                             Fault::answer(FakeReply::json(200, refusal)), 1);
    a->sync();
    EXPECT_EQ(pushedSettingUids().size(), 1u);
    EXPECT_EQ(a->pending(), 1);
    a->sync();
    EXPECT_EQ(pushedSettingUids().size(), 2u);
    EXPECT_EQ(a->pending(), 0);
    // The refused try left nothing in the log, so the resend is the first record and not a
    // duplicate.
    EXPECT_EQ(cloud.state().sync[kUser].log.size(), 1u);
}

TEST_F(SettingsSyncTest, AFamilyPushRefusalKeepsTheKeyDirty) {
    auto a = device(kDeviceA);
    a->start();
    test::waitFor(a->settings.writeSetting(kTheme, QStringLiteral("dark")));
    const Json refusal{{"accepted_until_seq", 0},
                       {"first_seq", 1},
                       {"rejected", Json::array({Json{{"index", 0}, {"reason", "invalid"}}})},
                       {"server_time", 0},
                       {"max_schema_version", 1},
                       {"replayed", false}};
    cloud.http().injectFault(QStringLiteral("POST"), kFamilyPush,
                             Fault::answer(FakeReply::json(200, refusal)), 1);
    a->sync();
    // With the mark still set, the next family step collects the key again even though both of its
    // stamps are equal.
    EXPECT_EQ(meta(*a, QStringLiteral("family_dirty:") + kTheme), QStringLiteral("1"));
}

TEST_F(SettingsSyncTest, NotFoundOnTheFamilyStreamTurnsItOffAndTheJournalGoesOn) {
    // 404 and 403 are taken as lasting and switch the family stream off; 503 is taken as passing.
    // In all three cases the journal stream ends idle and sends the setting.
    for (const int status : {404, 403, 503}) {
        SCOPED_TRACE(status);
        test::FakeCloud fresh;
        fresh.addUser({kUser, QStringLiteral("Ana"), std::nullopt}, QStringLiteral("id-ana"));
        // Must be set before start(), because the first family step already asks for the snapshot.
        fresh.http().injectFault(QStringLiteral("GET"), kFamilySnapshot, Fault::status(status), 1);
        test::SyncDevice a(fresh, kUser, kDeviceA, {}, true);
        a.start();
        EXPECT_EQ(a.engine->isFamilyDisabled(), status != 503);
        EXPECT_EQ(a.engine->status().state, SyncState::idle);
        test::waitFor(a.settings.writeSetting(kTheme, QStringLiteral("dark")));
        a.sync();
        EXPECT_EQ(a.pending(), 0);
        // Off: no more family calls; a passing failure: tried again at the next cycle.
        EXPECT_EQ(fresh.http().count(QStringLiteral("GET"), kFamilySnapshot),
                  status == 503 ? 2 : 1);
        // After a 503 the second step succeeds and pushes the one setting. After a 404 or 403
        // there is no second step, so the family log stays empty.
        EXPECT_EQ(fresh.state().family[kUser].log.size(), status == 503 ? 1u : 0u);
    }
}

TEST_F(SettingsSyncTest, ANewerFamilyFormatStopsTheFamilyStep) {
    auto a = device(kDeviceA);
    // The page is valid and empty; only its schema version 2 is above the 1 that this device's
    // records carry.
    const Json page{{"state", Json::array()},
                    {"next_after", nullptr},
                    {"has_more", false},
                    {"cursor", 0},
                    {"max_schema_version", 2}};
    cloud.http().injectFault(QStringLiteral("GET"), kFamilySnapshot,
                             Fault::answer(FakeReply::json(200, page)), 1);
    // Written before the start so that there is something to push, and the empty push list below
    // means something.
    test::waitFor(a->settings.writeSetting(kTheme, QStringLiteral("dark")));
    a->start();
    EXPECT_EQ(meta(*a, QStringLiteral("family_schema")), QStringLiteral("2"));
    // With no cursor stored, the stream counts as not yet read. The format number is kept instead,
    // and it holds back the later step.
    EXPECT_EQ(meta(*a, QStringLiteral("family_cursor")), std::nullopt);
    const int before = familyRequests();
    // A changed setting normally makes the family step due at once, so an unchanged request count
    // shows that the format stops it.
    test::waitFor(a->settings.writeSetting(kTheme, QStringLiteral("light")));
    a->sync();
    EXPECT_EQ(familyRequests(), before);
    EXPECT_TRUE(pushedSettingUids(kFamilyPush).empty());
}

TEST_F(SettingsSyncTest, TheFamilyStepWaitsUnlessASettingMovedAndAGoneCursorSnapshots) {
    auto a = device(kDeviceA);
    a->start();
    // The first step has no cursor yet, so it is a snapshot and not a pull.
    EXPECT_EQ(cloud.http().count(QStringLiteral("GET"), kFamilySnapshot), 1);
    const int afterStart = familyRequests();
    a->sync(); // nothing due, and the last step was moments ago
    EXPECT_EQ(familyRequests(), afterStart);

    cloud.http().injectFault(
        QStringLiteral("GET"), kFamilyPull,
        Fault::status(410, QStringLiteral("gone"), QStringLiteral("cursor_expired")), 1);
    test::waitFor(a->settings.writeSetting(kTheme, QStringLiteral("dark")));
    a->sync(); // a settings record went out: the step runs at once
    EXPECT_EQ(cloud.http().count(QStringLiteral("GET"), kFamilyPull), 1);
    // The second snapshot follows the expired pull within the same cycle: one from the start and
    // one as the replacement. The push comes after it, so the recovery does not lose the setting.
    EXPECT_EQ(cloud.http().count(QStringLiteral("GET"), kFamilySnapshot), 2);
    EXPECT_EQ(pushedSettingUids(kFamilyPush).size(), 1u);
    EXPECT_EQ(meta(*a, QStringLiteral("family_cursor")), QStringLiteral("1"));
    // Lets the engine finish before its state is read. An expired cursor is handled inside the
    // step and must not appear as an error.
    a->settle();
    EXPECT_EQ(a->engine->status().state, SyncState::idle);
    EXPECT_FALSE(a->engine->status().error.has_value());
}

TEST_F(SettingsSyncTest, ANewOwnersStoredSettingsBecomeTheAccountsOrBaselinesAfterAWipe) {
    // Both rounds have the same stored values and an account without settings; they differ only in
    // the flag a wipe leaves. Without it the two values get real stamps and are sent, 2 records.
    // With it they get the zero stamp and none is sent.
    for (const bool leftByOwner : {false, true}) {
        SCOPED_TRACE(leftByOwner);
        test::FakeCloud fresh;
        fresh.addUser({kUser, QStringLiteral("Ana"), std::nullopt}, QStringLiteral("id-ana"));
        test::SyncDevice a(fresh, kUser, kDeviceA, {}, true);
        // Written past SettingsStore, so the values have no stamps, like settings from before the
        // first sign-in.
        a.prefs->write(kTheme, QStringLiteral("dark"));
        a.prefs->write(QStringLiteral("font_family"), QStringLiteral("serif"));
        if (leftByOwner) {
            // start() has not run yet, so the tables for the flag must be created first.
            test::waitFor(a.store.ensureTables());
            test::waitFor(
                a.store.setMeta(QStringLiteral("settings_left_by_owner"), QStringLiteral("1")));
        }
        a.start();
        a.sync();
        // Both flags are used up by the first start. If one stayed, a later start would decide
        // about the stored settings again.
        EXPECT_EQ(meta(a, QStringLiteral("settings_adopt")), std::nullopt);
        EXPECT_EQ(meta(a, QStringLiteral("settings_left_by_owner")), std::nullopt);
        const auto stamp = meta(a, QStringLiteral("settings_hlc:") + kTheme);
        ASSERT_TRUE(stamp);
        EXPECT_EQ(*stamp == kZeroSettingStamp, leftByOwner);
        EXPECT_EQ(meta(a, QStringLiteral("settings_seen:") + kTheme), QStringLiteral("\"dark\""));
        std::size_t settingsRecords = 0;
        for (const auto &rec : fresh.state().sync[kUser].log)
            settingsRecords += rec.change["entity"] == "settings" ? 1 : 0;
        EXPECT_EQ(settingsRecords, leftByOwner ? 0u : 2u);
        EXPECT_EQ(a.pending(), 0);
    }
}

TEST_F(SettingsSyncTest, AReceivedSettingTakesEffectWithoutARestartAndALocalWriteIsNotAnnounced) {
    auto a = device(kDeviceA);
    auto b = device(kDeviceB);
    Announced onA(a->settingsSource);
    Announced onB(b->settingsSource);
    // Computer B's preferences as its window reads them, re-read for each received key.
    AppPreferencesController preferencesB(
        std::make_unique<SettingsStore>(PreferencesAccess(b->prefs), b->settingsSource));
    // Gives the controller its defaults. The theme is system here, so a later dark can only come
    // from the store.
    preferencesB.add(AppStarted{QnThemeMode::system, AppLanguages::english,
                                QnThemeVariant::standard, QnThemeVariant::standard,
                                TimeFormat::half, QnWeekFirstDay::sunday, QnFontFamily::notoSans,
                                HomeView::calendar});
    Subscription refresh = b->settingsSource.changes().subscribe(
        [&](const QString &) { preferencesB.add(AppRefreshRequested{}); });
    a->start();
    b->start();
    // The subscription above asks for a refresh, so the first load has to be finished before the
    // received values are expected.
    ASSERT_TRUE(
        test::waitUntil([&] { return preferencesB.state().status == AppStateStatus::loaded; }));
    EXPECT_EQ(preferencesB.state().themeModeSetting, QnThemeMode::system);

    test::waitFor(a->settings.writeSetting(kTheme, QStringLiteral("dark")));
    test::waitFor(a->settings.writeSetting(kLanguage, appLanguageName(AppLanguages::deutsch)));
    a->sync();
    // B's own write comes before what it receives, so its event would come first.
    test::waitFor(
        b->settings.writeSetting(QStringLiteral("home_view"), QStringLiteral("timeline")));
    b->sync();
    // Waits for at least two keys and then compares the whole list, so a third announcement that
    // arrived by then would fail the check.
    ASSERT_TRUE(test::waitUntil([&] { return onB.keys.size() >= 2; }));
    EXPECT_EQ(onB.keys, (QStringList{kTheme, kLanguage}));
    // A hears only of what B wrote (the live channel may have told it already).
    EXPECT_FALSE(onA.keys.contains(kTheme) || onA.keys.contains(kLanguage));
    EXPECT_TRUE(test::waitUntil([&] {
        return preferencesB.state().themeModeSetting == QnThemeMode::dark &&
               preferencesB.state().language == AppLanguages::deutsch;
    }));

    // The value that comes back from the family stream changes nothing more.
    b->sync();
    a->sync();
    EXPECT_TRUE(
        test::waitUntil([&] { return onA.keys == QStringList{QStringLiteral("home_view")}; }));
    EXPECT_EQ(onB.keys, (QStringList{kTheme, kLanguage}));
}

TEST_F(SettingsSyncTest, ASettingReceivedInTheJournalStreamRunsTheFamilyStepAtOnce) {
    auto a = device(kDeviceA);
    auto b = device(kDeviceB);
    a->start();
    b->start();
    const int started = familyPullsBy(kDeviceB);
    // The one family snapshot of the start. Later checks count from here.
    EXPECT_EQ(started, 1);
    b->sync(); // nothing moved, and B's last family step was moments ago
    EXPECT_EQ(familyPullsBy(kDeviceB), started);

    test::waitFor(a->settings.writeSetting(kTheme, QStringLiteral("dark")));
    a->sync();
    // B applies the record from the journal stream (told by the live channel, or now):
    // its family step is due at once.
    b->settle();
    // Whether the live channel brought the record earlier or this cycle does, the total must be
    // one more family request and not two.
    b->sync();
    EXPECT_EQ(b->settings.readSetting(kTheme), QStringLiteral("dark"));
    EXPECT_EQ(familyPullsBy(kDeviceB), started + 1);
    b->sync(); // and done: the spacing holds again
    EXPECT_EQ(familyPullsBy(kDeviceB), started + 1);
}

TEST_F(SettingsSyncTest, AResumeOrANewSessionRunsTheFamilyStepAtOnce) {
    // Two events that override the spacing between family steps: the app coming back to the front,
    // and a new session for the same user.
    for (const bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "resume" : "session");
        test::FakeCloud fresh;
        fresh.addUser({kUser, QStringLiteral("Ana"), std::nullopt}, QStringLiteral("id-ana"));
        test::SyncDevice a(fresh, kUser, kDeviceA, {}, true);
        a.start();
        const auto familyPulls = [&] {
            return fresh.http().count(QStringLiteral("GET"), kFamilyPull) +
                   fresh.http().count(QStringLiteral("GET"), kFamilySnapshot);
        };
        const int started = familyPulls();
        a.sync();
        // Shows that the spacing is in force. Without this check the extra request below could be
        // an ordinary step.
        EXPECT_EQ(familyPulls(), started);
        if (resume)
            a.engine->onAppResumed();
        else
            test::waitFor(a.engine->startSync(kUser, true));
        a.settle();
        EXPECT_EQ(familyPulls(), started + 1);
    }
}

// A peer that names a setting by the full hash: its record lands on the key, is never
// parked, and nothing of it goes back under that uid, also when a snapshot brings it.
TEST_F(SettingsSyncTest, ASettingUnderItsLongUidLandsOnItsKeyAndIsNeverSentBack) {
    const QString peer = QStringLiteral("cccccccccccccccccccccccccccccccc");
    const QString stamp = formatHlc(HlcStamp{QDateTime::currentMSecsSinceEpoch() + 1000, 0, peer});
    cloud.state().sync[kUser].log.push_back(
        {1, settingRecord(sha256Hex(kTheme), kTheme, stamp, QStringLiteral("light")), peer});
    // The first round reads the record with a normal pull. In the second the pull answers that its
    // cursor has expired, so another device gets the same record from a snapshot.
    for (const bool snapshot : {false, true}) {
        SCOPED_TRACE(snapshot ? "snapshot" : "pull");
        auto d = device(snapshot ? kDeviceB : kDeviceA);
        Announced announced(d->settingsSource);
        if (snapshot)
            cloud.http().injectFault(
                QStringLiteral("GET"), kPull,
                Fault::status(410, QStringLiteral("gone"), QStringLiteral("cursor_expired")), 1);
        d->start();
        d->sync();
        EXPECT_EQ(d->settings.readSetting(kTheme), QStringLiteral("light"));
        EXPECT_EQ(meta(*d, QStringLiteral("settings_hlc:") + kTheme), stamp);
        // If the long uid were not recognised as a known key, the record would have no place to go
        // and would wait as a parked one.
        EXPECT_TRUE(test::waitFor(d->store.listLiveParked()).empty());
        EXPECT_EQ(d->pending(), 0);
        EXPECT_TRUE(test::waitUntil([&] { return announced.keys == QStringList{kTheme}; }));
    }
    EXPECT_TRUE(pushedSettingUids().empty());
    // Neither round added to the log, so it still holds just the seeded record.
    EXPECT_EQ(cloud.state().sync[kUser].log.size(), 1u);

    // A change here goes under the short uid, and the other computer takes it.
    auto a = device(kDeviceA);
    a->start();
    test::waitFor(a->settings.writeSetting(kTheme, QStringLiteral("dark")));
    a->sync();
    EXPECT_EQ(pushedSettingUids(), std::vector<std::string>{settingUid(kTheme).toStdString()});
    auto b = device(kDeviceB);
    b->start();
    // The peer's stamp began one second ahead of the wall clock. A hybrid logical clock moves past
    // the stamps it has received, so the new value is newer than the peer's and wins here too,
    // although the two records have different uids.
    EXPECT_EQ(b->settings.readSetting(kTheme), QStringLiteral("dark"));
}

// Another account's journal on this computer, with nothing left to send: it is
// emptied, and of its settings only the reminder's stay, as baselines the new
// account's values replace; nothing of the previous owner's goes to the new account.
TEST_F(SettingsSyncTest, AnotherOwnersSettingsGoBackToTheirDefaultsButTheRemindersStay) {
    const QString reminder = QStringLiteral("reminder_minutes");
    test::SyncDevice d(cloud, kUser, kDeviceA, {}, true, true);
    Announced announced(d.settingsSource);
    // Written straight to the preferences; the meta rows below then make the values look as if
    // they had been synced for user-0.
    d.prefs->write(kTheme, QStringLiteral("dark"));
    d.prefs->write(reminder, QStringLiteral("1260"));
    test::waitFor(d.store.ensureTables());
    // Real stamps, only very old ones: millisecond 1 and not the zero stamp. The zero stamp
    // expected on the reminder afterwards must therefore come from the adoption.
    for (const auto &[key, value] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("owner_user_id"), QStringLiteral("user-0")},
             {QStringLiteral("settings_hlc:") + kTheme, formatHlc(HlcStamp{1, 0, kDeviceA})},
             {QStringLiteral("settings_seen:") + kTheme, QStringLiteral("\"dark\"")},
             {QStringLiteral("settings_hlc:") + reminder, formatHlc(HlcStamp{1, 0, kDeviceA})},
             {QStringLiteral("settings_seen:") + reminder, QStringLiteral("\"1260\"")},
             {QStringLiteral("family_cursor"), QStringLiteral("9")}})
        test::waitFor(d.store.setMeta(key, value));
    d.start();
    d.sync();
    EXPECT_EQ(meta(d, QStringLiteral("owner_user_id")), kUser);
    EXPECT_EQ(d.settings.readSetting(kTheme), std::nullopt);
    EXPECT_EQ(meta(d, QStringLiteral("settings_hlc:") + kTheme), std::nullopt);
    EXPECT_EQ(meta(d, QStringLiteral("settings_seen:") + kTheme), std::nullopt);
    EXPECT_EQ(d.settings.readSetting(reminder), QStringLiteral("1260"));
    // The reminder keeps its value but loses its rank, so a value from the new account replaces
    // it.
    EXPECT_EQ(meta(d, QStringLiteral("settings_hlc:") + reminder), kZeroSettingStamp);
    EXPECT_EQ(meta(d, QStringLiteral("settings_seen:") + reminder), QStringLiteral("\"1260\""));
    // The previous owner's position 9 is gone. The new account's family stream is empty, so its
    // snapshot puts the cursor at 0.
    EXPECT_EQ(meta(d, QStringLiteral("family_cursor")), QStringLiteral("0"));
    EXPECT_TRUE(pushedSettingUids().empty());
    EXPECT_TRUE(pushedSettingUids(kFamilyPush).empty());
    EXPECT_EQ(d.pending(), 0);
    // Only the theme's value changed. The reminder was kept, so it is not announced.
    EXPECT_TRUE(test::waitUntil([&] { return announced.keys == QStringList{kTheme}; }));
}

// A first sign-in on a computer whose settings the account has never seen, to an account
// that already holds settings: what this computer had becomes a baseline, not the
// account's value.
TEST_F(SettingsSyncTest, AnAccountsOwnSettingsWinOverANewComputersWhenAnyArrive) {
    const QString peer = QStringLiteral("cccccccccccccccccccccccccccccccc");
    const QString font = QStringLiteral("font_family");
    // The account holds one setting, the theme. That single record is enough to turn the font into
    // a baseline too, while an account with none would have taken both values as its own.
    cloud.state().sync[kUser].log.push_back(
        {1,
         settingRecord(settingUid(kTheme), kTheme,
                       formatHlc(HlcStamp{QDateTime::currentMSecsSinceEpoch(), 0, peer}),
                       QStringLiteral("light")),
         peer});
    auto d = device(kDeviceA);
    d->prefs->write(kTheme, QStringLiteral("dark"));
    d->prefs->write(font, QStringLiteral("serif"));
    d->start();
    d->sync();
    EXPECT_EQ(d->settings.readSetting(kTheme), QStringLiteral("light"));
    EXPECT_EQ(d->settings.readSetting(font), QStringLiteral("serif"));
    // The font stays in use on this computer with the zero stamp, so it is not sent and a font set
    // elsewhere replaces it.
    EXPECT_EQ(meta(*d, QStringLiteral("settings_hlc:") + font), kZeroSettingStamp);
    EXPECT_EQ(meta(*d, QStringLiteral("settings_adopt")), std::nullopt);
    EXPECT_EQ(meta(*d, QStringLiteral("settings_adopt_received")), std::nullopt);
    EXPECT_TRUE(pushedSettingUids().empty());
    // The family hears of the account's value, never of the baseline.
    EXPECT_EQ(pushedSettingUids(kFamilyPush),
              std::vector<std::string>{settingUid(kTheme).toStdString()});
}

// The sync service passes each received setting on as a change sync made here, and
// stops the stream when it stops.
TEST_F(SettingsSyncTest, TheSyncServiceCountsAReceivedSettingAsAChangeOfSync) {
    test::SyncDevice d(cloud, kUser, kDeviceA, {}, true);
    SyncService service(d.serviceParts());
    int changes = 0;
    Subscription counted = service.journalChanges().addListener([&] { ++changes; });
    test::waitFor(service.ensureSyncServiceStarted(), 60000);
    ASSERT_TRUE(service.engine().isInitialised());
    test::waitFor(d.settings.writeSetting(kTheme, QStringLiteral("dark")));
    // A local write is not announced, so the announcement of a received value is raised by hand.
    d.settingsSource.notifySettingChanged(kTheme);
    // Waits for exactly one, so the local write above must not have been counted as well.
    EXPECT_TRUE(test::waitUntil([&] { return changes == 1; }));

    test::waitFor(service.stop());
    // Subscribed after the stop, so silence here shows that the source itself is closed and not
    // just that the service has stopped listening.
    Announced after(d.settingsSource);
    d.settingsSource.notifySettingChanged(kTheme);
    // There is no event to wait for when nothing should come, so the loop runs twice to let a
    // stray one through.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(after.keys.isEmpty());
}

} // namespace
} // namespace qn
