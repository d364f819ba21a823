/*
 * Exercises one SettingsSyncSource against a real preference file, journal database, sync store
 * and clock, with no network. A local write goes through SettingsStore to the source, which stamps
 * it, notes the value it saw and queues the uid in the outbox. A received record enters through
 * writeLocal or applyFamilyChange inside a database transaction and comes back to the test's
 * thread as an announcement. The decisions rest on four meta rows per key: settings_hlc,
 * settings_seen, family_hlc and family_dirty. Stamping starts with attachSyncContext; a write made
 * before it waits as a pending key.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "app/store/journal_database.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/hlc_stamp.h"
#include "app/sync/journal_wipe.h"
#include "app/sync/outbox_notifier.h"
#include "app/sync/remote_applier.h"
#include "app/sync/settings_sync_source.h"
#include "app/sync/sync_store.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// A key on the synced list. The tests use window_width as its opposite, a key that is stored but
// does not sync.
const QString kTheme = QStringLiteral("theme_mode");
const QString kNode = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
// Milliseconds since the epoch, in the past, so a stamp built with a small offset is older than
// one the rig's clock takes from the present time.
constexpr std::int64_t kBaseMs = 1'738'000'000'000;

// The counter and node are the same in each stamp built here, so two of them order by their offset
// alone: stampAt(5) is older than stampAt(10).
QString stampAt(std::int64_t offsetMs) {
    return formatHlc(HlcStamp{kBaseMs + offsetMs, 0, kNode});
}

// Members are built in the order they are declared, and later ones take references to earlier
// ones, so the order below must hold. The constructor body runs after all of them, which is why
// the tables can be created there.
struct SettingsRig {
    SettingsRig() { test::waitFor(syncStore.ensureTables()); }
    // The database closes first, as at quit: a write still waiting resumes into a clock
    // that lives.
    ~SettingsRig() { db.close(); }
    std::optional<QString> meta(const QString &key) {
        return test::waitFor(syncStore.getMeta(key));
    }
    // An empty optional is passed on as it is; the outgoing table uses that for a stamp the case
    // does not have.
    void setMeta(const QString &key, const std::optional<QString> &value) {
        test::waitFor(syncStore.setMeta(key, value));
    }
    // Kept out of the constructor so that a test can write settings before sync starts. It waits
    // until the attach is done, so the pending keys are already stamped when it returns.
    void attach() { test::waitFor(source.attachSyncContext(&syncStore, &clock, &outbox)); }
    // Runs fn in one database transaction, with a write scope made from that connection, and hands
    // its result back. The callers' lambdas capture locals by reference; that holds because
    // waitFor blocks until the transaction has finished. A caller with nothing to report returns
    // 0.
    template <class F> auto onWorker(F fn) {
        return test::waitFor(db.transaction([fn](db::Connection &c) {
            SyncWriteScope scope = SyncWriteScope::at(c);
            return fn(scope);
        }));
    }
    // A set, so it tells which uids are queued but not their order.
    QSet<QString> outboxed() {
        return test::waitFor(syncStore.outboxUids(QStringLiteral("settings")));
    }

    // Every key the source announced, in order.
    QStringList announced;
    // Waits until the announcements queued so far have arrived (they come through the
    // event loop): a key announced now is the barrier.
    QStringList announcedAfterBarrier(const QString &barrier = QStringLiteral("home_view")) {
        // The barrier goes through the same queue as the real announcements, so once it has
        // arrived the earlier ones have too. It must not be a key under test, because each
        // occurrence of it is removed from the result.
        source.notifySettingChanged(barrier);
        EXPECT_TRUE(test::waitUntil([&] { return announced.contains(barrier); }));
        QStringList before = announced;
        before.removeAll(barrier);
        // Emptied so that the next call reports only what came after this one.
        announced.clear();
        return before;
    }

    // Declared first, so it is destroyed last: the settings file and the database both live in
    // this directory.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs =
        std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("settings.ini")));
    SettingsSyncSource source{PreferencesAccess(prefs)};
    // Shares the preference file with the source and with the tests. A write through settings
    // tells the source about the change; a write straight to prefs does not.
    SettingsStore settings{PreferencesAccess(prefs), source};
    JournalDatabase db{dir.path()};
    SyncStore syncStore{db};
    HlcClock clock{&syncStore};
    OutboxNotifier outbox{syncStore};
    // Declared last because its callback uses announced and it subscribes to source, so both must
    // exist by now.
    Subscription announcements =
        source.changes().subscribe([this](const QString &key) { announced.append(key); });
};

// The uid that is sent is the first 32 hex digits of the key's SHA-256, and the lookup also takes
// all 64. It is strict otherwise: upper case, 31 digits, or the hash of a key that does not sync
// give no key.
TEST(SettingsSyncSource, UidsAreShortWhenSentAndBothFormsAreReadOnReceipt) {
    const QString shortUid = settingUid(kTheme);
    ASSERT_EQ(shortUid.size(), 32);
    EXPECT_EQ(sha256Hex(kTheme).left(32), shortUid);
    EXPECT_EQ(SettingsSyncSource::syncedKeyForUid(shortUid), kTheme);
    EXPECT_EQ(SettingsSyncSource::syncedKeyForUid(sha256Hex(kTheme)), kTheme);
    EXPECT_EQ(SettingsSyncSource::syncedKeyForUid(sha256Hex(QStringLiteral("window_width"))),
              std::nullopt);
    EXPECT_EQ(SettingsSyncSource::syncedKeyForUid(shortUid.toUpper()), std::nullopt);
    EXPECT_EQ(SettingsSyncSource::syncedKeyForUid(shortUid.left(31)), std::nullopt);

    SettingsRig rig;
    rig.attach();
    test::waitFor(rig.settings.writeSetting(kTheme, QStringLiteral("dark")));
    EXPECT_EQ(rig.outboxed(), QSet<QString>{shortUid});
    // A peer's long-form record lands on the same key.
    const bool wrote = rig.onWorker([&](SyncWriteScope &s) {
        return rig.source.writeLocal(s, sha256Hex(kTheme), false, stampAt(5000),
                                     SyncPayload{{"key", "theme_mode"}, {"value", "light"}});
    });
    EXPECT_TRUE(wrote);
    EXPECT_EQ(rig.settings.readSetting(kTheme), QStringLiteral("light"));
    EXPECT_EQ(rig.meta(QStringLiteral("settings_hlc:") + kTheme), stampAt(5000));
}

// Before the attach a write only notes its key. Two writes of the theme leave one pending entry,
// and window_width leaves none because it does not sync.
TEST(SettingsSyncSource, WritesBeforeSyncAreStampedOnceWhenItStarts) {
    SettingsRig rig;
    test::waitFor(rig.settings.writeSetting(kTheme, QStringLiteral("dark")));
    test::waitFor(rig.settings.writeSetting(kTheme, QStringLiteral("dark")));
    test::waitFor(rig.settings.writeSetting(QStringLiteral("window_width"), QStringLiteral("900")));
    EXPECT_EQ(rig.source.pendingKeys(), QStringList{kTheme});
    rig.attach();
    EXPECT_TRUE(rig.source.pendingKeys().isEmpty());
    EXPECT_EQ(rig.outboxed(), QSet<QString>{settingUid(kTheme)});
    const auto stamp = rig.meta(QStringLiteral("settings_hlc:") + kTheme);
    ASSERT_TRUE(stamp);
    // The seen value is kept as JSON, quotes included. A stored text therefore cannot be mistaken
    // for the bare null that stands for an unstored setting.
    EXPECT_EQ(rig.meta(QStringLiteral("settings_seen:") + kTheme), QStringLiteral("\"dark\""));
    // A local write moves both streams' stamps to the same value. Equal stamps alone would mean
    // the family has it already, so it is the dirty mark that gets this write sent.
    EXPECT_EQ(rig.meta(QStringLiteral("family_hlc:") + kTheme), stamp);
    EXPECT_EQ(rig.meta(QStringLiteral("family_dirty:") + kTheme), QStringLiteral("1"));

    // The same value again changes nothing; a new one takes a newer stamp.
    test::waitFor(rig.settings.writeSetting(kTheme, QStringLiteral("dark")));
    EXPECT_EQ(rig.meta(QStringLiteral("settings_hlc:") + kTheme), stamp);
    test::waitFor(rig.settings.writeSetting(kTheme, QStringLiteral("light")));
    const auto later = rig.meta(QStringLiteral("settings_hlc:") + kTheme);
    ASSERT_TRUE(later);
    // Only the order is checked, since both stamps come from the running clock and their exact
    // values are not known here.
    EXPECT_GT(compareStamps(*later, *stamp), 0);
}

TEST(SettingsSyncSource, AnUnstoredSettingTravelsAsADeletion) {
    SettingsRig rig;
    rig.attach();
    // Nothing is stored under the key, so the change that is marked is its absence. It still gets
    // a seen row, holding null, which differs from having no row at all.
    EXPECT_TRUE(test::waitFor(rig.source.markLocalSettingChange(kTheme)));
    EXPECT_EQ(rig.meta(QStringLiteral("settings_seen:") + kTheme), QStringLiteral("null"));
    const auto record = rig.onWorker(
        [&](SyncWriteScope &s) { return rig.source.readLocalRecord(s, settingUid(kTheme)); });
    // Looked up by uid, the record still exists without a value: it is a deletion with no payload,
    // which is how a peer learns that the setting went back to its default.
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->deleted);
    EXPECT_FALSE(record->payload);
    // Without the family mark nothing is dirty for the family.
    EXPECT_EQ(rig.meta(QStringLiteral("family_dirty:") + kTheme), std::nullopt);
}

TEST(SettingsSyncSource, ReceivedValuesAreStoredAsTextsAndDeletionsRemoveThem) {
    SettingsRig rig;
    rig.attach();
    const QString key = QStringLiteral("reminder_minutes");
    // The payload holds a JSON number while the preference store keeps texts. 1260.0 has to become
    // 1260 without a fraction, or it would differ from the text a local write stores.
    rig.onWorker([&](SyncWriteScope &s) {
        return rig.source.writeLocal(s, settingUid(key), false, stampAt(1),
                                     SyncPayload{{"key", "reminder_minutes"}, {"value", 1260.0}});
    });
    EXPECT_EQ(rig.settings.readSetting(key), QStringLiteral("1260"));
    EXPECT_TRUE(rig.outboxed().isEmpty()); // an applied value is no local change
    rig.onWorker([&](SyncWriteScope &s) {
        return rig.source.writeLocal(s, settingUid(key), true, stampAt(2), std::nullopt);
    });
    EXPECT_EQ(rig.settings.readSetting(key), std::nullopt);
    // The value is gone but its stamp stays, so the record still reads as a deletion at stampAt(2)
    // and can be compared with whatever arrives later.
    const auto record = rig.onWorker(
        [&](SyncWriteScope &s) { return rig.source.readLocalRecord(s, settingUid(key)); });
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->deleted);
    EXPECT_EQ(record->hlc, stampAt(2));
    // A damaged live record changes nothing.
    const bool damaged = rig.onWorker([&](SyncWriteScope &s) {
        return rig.source.writeLocal(s, settingUid(key), false, stampAt(3),
                                     SyncPayload{{"key", "x"}});
    });
    EXPECT_FALSE(damaged);
}

// The family stream's decision: a received record against the local stamp, the family
// stamp and the dirty mark.
TEST(SettingsSyncSource, FamilyApplyDecisionTable) {
    // The numbers are offsets for stampAt. An empty local or family means that the row is not
    // written at all, which is not the same as an old stamp.
    struct Case {
        const char *name;
        std::optional<std::int64_t> local, family;
        bool dirty;
        std::int64_t incoming;
        bool applied;
        std::int64_t familyAfter; // -1: absent
        bool dirtyAfter;
    };
    // The family stamp rises whenever the incoming one is newer, whether or not the value is
    // taken. In the last case 10 beats the family's 5 but not the local 30: the value stays dark,
    // the family stamp becomes 10 and the mark goes. The local value still reaches the family
    // later, since 30 is newer than 10. In the third case 10 is older than 20, so the stamp and
    // the mark both stay.
    const Case cases[] = {
        {"nothing known", std::nullopt, std::nullopt, false, 10, true, 10, false},
        {"newer than both", 5, 5, true, 10, true, 10, false},
        {"older than the family", 5, 20, true, 10, false, 20, true},
        {"equal to the family", 5, 10, false, 10, false, 10, false},
        {"newer family, newer local", 30, 5, true, 10, false, 10, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRig rig;
        rig.attach();
        // Written past SettingsStore on purpose: the source makes no stamp and no mark, so the
        // meta rows are exactly those the case sets below.
        rig.prefs->write(kTheme, QStringLiteral("dark"));
        if (c.local)
            rig.setMeta(QStringLiteral("settings_hlc:") + kTheme, stampAt(*c.local));
        if (c.family)
            rig.setMeta(QStringLiteral("family_hlc:") + kTheme, stampAt(*c.family));
        if (c.dirty)
            rig.setMeta(QStringLiteral("family_dirty:") + kTheme, QStringLiteral("1"));
        // Uses the full 64-digit hash, so each case also goes through the long form of the uid.
        const SyncChange change{QStringLiteral("settings"),
                                sha256Hex(kTheme),
                                stampAt(c.incoming),
                                false,
                                1,
                                SyncPayload{{"key", "theme_mode"}, {"value", "light"}}};
        const bool applied = rig.onWorker(
            [&](SyncWriteScope &s) { return rig.source.applyFamilyChange(s, change); });
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(rig.settings.readSetting(kTheme),
                  c.applied ? QStringLiteral("light") : QStringLiteral("dark"));
        EXPECT_EQ(rig.meta(QStringLiteral("family_hlc:") + kTheme), stampAt(c.familyAfter));
        // Comparing with 1 treats a missing row as clean, so cases that start without the mark
        // need no separate check.
        EXPECT_EQ(rig.meta(QStringLiteral("family_dirty:") + kTheme) == QStringLiteral("1"),
                  c.dirtyAfter);
        if (c.applied) {
            EXPECT_EQ(rig.meta(QStringLiteral("settings_hlc:") + kTheme), stampAt(c.incoming));
            // The seen value has to follow the received one. Otherwise writing light here again
            // would look like a change and get a new stamp.
            EXPECT_EQ(rig.meta(QStringLiteral("settings_seen:") + kTheme),
                      QStringLiteral("\"light\""));
        }
    }
}

TEST(SettingsSyncSource, FamilyRecordsThatDoNotHashToTheirUidChangeNothing) {
    SettingsRig rig;
    rig.attach();
    rig.prefs->write(kTheme, QStringLiteral("dark"));
    // The uid and the payload each name a synced key, but not the same one. The second record is
    // the other way round: uid and payload agree on window_width, which does not sync.
    const SyncChange wrongUid{QStringLiteral("settings"),
                              settingUid(QStringLiteral("font_family")),
                              stampAt(10),
                              false,
                              1,
                              SyncPayload{{"key", "theme_mode"}, {"value", "light"}}};
    const SyncChange notSynced{QStringLiteral("settings"),
                               sha256Hex(QStringLiteral("window_width")),
                               stampAt(10),
                               false,
                               1,
                               SyncPayload{{"key", "window_width"}, {"value", "1"}}};
    for (const SyncChange &change : {wrongUid, notSynced})
        EXPECT_FALSE(rig.onWorker(
            [&](SyncWriteScope &s) { return rig.source.applyFamilyChange(s, change); }));
    EXPECT_EQ(rig.settings.readSetting(kTheme), QStringLiteral("dark"));
    EXPECT_EQ(rig.prefs->read(QStringLiteral("window_width")), std::nullopt);
}

// What goes to the family: newer local stamps and dirty keys; never an adopted baseline.
TEST(SettingsSyncSource, FamilyOutgoingDecisionTable) {
    // The stamps are given whole rather than as offsets, because the zero stamp of a baseline is
    // not one stampAt makes. An empty sentHlc means that nothing is collected.
    struct Case {
        const char *name;
        std::optional<QString> local, family;
        bool dirty;
        std::optional<QString> sentHlc;
    };
    const QString zero = kZeroSettingStamp;
    // Without the mark a key goes out only if its local stamp is newer than the family's, and a
    // baseline's zero stamp does not count even when the family has none. With the mark it goes
    // out regardless, under the later of the two stamps: local 10 and family 30 send 30, and a
    // baseline with family 5 sends 5.
    const Case cases[] = {
        {"local newer", stampAt(20), stampAt(10), false, stampAt(20)},
        {"never sent", stampAt(20), std::nullopt, false, stampAt(20)},
        {"seen by the family", stampAt(10), stampAt(10), false, std::nullopt},
        {"family newer, dirty", stampAt(10), stampAt(30), true, stampAt(30)},
        {"baseline only", zero, std::nullopt, false, std::nullopt},
        {"baseline, dirty", zero, stampAt(5), true, stampAt(5)},
        {"nothing stamped", std::nullopt, std::nullopt, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRig rig;
        rig.attach();
        rig.prefs->write(kTheme, QStringLiteral("dark"));
        rig.setMeta(QStringLiteral("settings_hlc:") + kTheme, c.local);
        rig.setMeta(QStringLiteral("family_hlc:") + kTheme, c.family);
        if (c.dirty)
            rig.setMeta(QStringLiteral("family_dirty:") + kTheme, QStringLiteral("1"));
        const auto out =
            rig.onWorker([&](SyncWriteScope &s) { return rig.source.collectFamilyChanges(s); });
        if (!c.sentHlc) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        // The value comes from the preference file at the time of collecting; the meta rows supply
        // only the stamp.
        EXPECT_EQ(out[0], (FamilySettingChange{kTheme, *c.sentHlc, QStringLiteral("dark")}));
        // The mark is set here even in the cases that began without it, such as local newer.
        // Collecting marks the key itself, so it stays due until clearFamilyDirty is called for
        // the stamp that was pushed.
        EXPECT_EQ(rig.meta(QStringLiteral("family_dirty:") + kTheme), QStringLiteral("1"));
        // A write during the push keeps its mark; the pushed stamp clears it.
        rig.onWorker([&](SyncWriteScope &s) {
            // No case sends stampAt(1), so this stands for a push whose stamp is no longer the
            // key's current one.
            rig.source.clearFamilyDirty(s, FamilySettingChange{kTheme, stampAt(1), std::nullopt});
            return 0;
        });
        EXPECT_EQ(rig.meta(QStringLiteral("family_dirty:") + kTheme), QStringLiteral("1"));
        rig.onWorker([&](SyncWriteScope &s) {
            rig.source.clearFamilyDirty(s, out[0]);
            return 0;
        });
        EXPECT_EQ(rig.meta(QStringLiteral("family_dirty:") + kTheme), std::nullopt);
    }
}

TEST(SettingsSyncSource, ReceivedValuesAreAnnouncedOnTheOwnersThreadAndLocalWritesAreNot) {
    SettingsRig rig;
    rig.attach();
    const QString language = QStringLiteral("app_language");
    test::waitFor(rig.settings.writeSetting(kTheme, QStringLiteral("dark")));
    // The code that writes a setting here knows of it already, so only the barrier arrives.
    EXPECT_EQ(rig.announcedAfterBarrier(), QStringList{});

    // The journal stream's apply and the family's, on the database worker.
    const QThread *owner = QThread::currentThread();
    std::vector<const QThread *> threads;
    // This listener also hears the barrier key, so the thread check below covers directly notified
    // keys as well as applied ones.
    Subscription where = rig.source.changes().subscribe(
        [&](const QString &) { threads.push_back(QThread::currentThread()); });
    rig.onWorker([&](SyncWriteScope &s) {
        return rig.source.writeLocal(s, settingUid(kTheme), false, stampAt(10),
                                     SyncPayload{{"key", "theme_mode"}, {"value", "light"}});
    });
    const SyncChange family{QStringLiteral("settings"),
                            sha256Hex(language),
                            stampAt(20),
                            false,
                            1,
                            SyncPayload{{"key", "app_language"}, {"value", "deutsch"}}};
    rig.onWorker([&](SyncWriteScope &s) { return rig.source.applyFamilyChange(s, family); });
    // The order is that of the two transactions, although the first came by writeLocal and the
    // second by applyFamilyChange.
    EXPECT_EQ(rig.announcedAfterBarrier(), (QStringList{kTheme, language}));
    for (const QThread *thread : threads)
        EXPECT_EQ(thread, owner);

    // A local version written again under a new stamp received nothing; a family record
    // that changes nothing here announces nothing.
    rig.onWorker([&](SyncWriteScope &s) {
        // Tells writeLocal that the value is this computer's own and only its stamp is new. The
        // write goes through but is not announced.
        s.restamping = true;
        return rig.source.writeLocal(s, settingUid(kTheme), false, stampAt(30),
                                     SyncPayload{{"key", "theme_mode"}, {"value", "light"}});
    });
    // The same record a second time: its stamp equals the family stamp the first one left, so it
    // is refused as in the decision table.
    rig.onWorker([&](SyncWriteScope &s) { return rig.source.applyFamilyChange(s, family); });
    EXPECT_EQ(rig.announcedAfterBarrier(), QStringList{});

    // Closed: nothing more.
    rig.source.closeChanges();
    rig.onWorker([&](SyncWriteScope &s) {
        return rig.source.writeLocal(s, settingUid(kTheme), true, stampAt(40), std::nullopt);
    });
    rig.source.notifySettingChanged(kTheme);
    // The barrier cannot be used after closing, since it would not arrive either. Two rounds of
    // the event loop give a wrongly queued announcement the chance to show up.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.announced.isEmpty());
    // Closing stops the announcements only; the deletion above was still stored.
    EXPECT_EQ(rig.settings.readSetting(kTheme), std::nullopt);
}

// A new owner's wipe: the synced settings go back to their defaults except the
// reminder's, every stamp and family mark goes, the baselines of what stays are kept.
TEST(SettingsSyncSource, AWipeResetsTheSettingsButTheRemindersAndKeepsTheirBaselines) {
    SettingsRig rig;
    rig.attach();
    // The order counts: the announcements at the end are compared with this list as a sequence.
    const QStringList reset = {kTheme, QStringLiteral("app_language"),
                               QStringLiteral("editor_bar_hidden")};
    const QStringList reminder = {QStringLiteral("reminder_minutes"),
                                  QStringLiteral("reminder_weekdays"),
                                  QStringLiteral("reminder_skip_if_written")};
    for (const QString &key : reset + reminder)
        test::waitFor(rig.settings.writeSetting(key, QStringLiteral("1")));
    rig.setMeta(QStringLiteral("family_cursor"), QStringLiteral("7"));
    rig.setMeta(QStringLiteral("family_schema"), QStringLiteral("1"));
    rig.setMeta(QStringLiteral("owner_user_id"), QStringLiteral("old-owner"));
    // One entry for each of the three reset and three reminder keys, which also proves that all
    // six sync.
    ASSERT_EQ(rig.outboxed().size(), 6);
    EXPECT_EQ(rig.announcedAfterBarrier(), QStringList{});

    QStringList synced;
    for (const auto &key : settings_keys::settingsSyncKeys)
        synced.append(QString(key));
    // The wipe does not know the settings source. It gets the reset as a callback and the full
    // list of synced keys, from which it can find the meta rows to remove.
    JournalWipe wipe({.db = rig.db,
                      .store = rig.syncStore,
                      .clock = rig.clock,
                      .notifier = nullptr,
                      .wipePhotoFiles = {},
                      .resetSyncedSettings = [&] { return rig.source.resetSyncedSettings(); },
                      .syncedSettingKeys = synced,
                      .stepProbe = {}});
    ASSERT_TRUE(test::waitFor(wipe.clearLocalJournal()));

    for (const QString &key : reset) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(rig.settings.readSetting(key), std::nullopt);
        EXPECT_EQ(rig.meta(QStringLiteral("settings_seen:") + key), std::nullopt);
    }
    for (const QString &key : reminder) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(rig.settings.readSetting(key), QStringLiteral("1"));
        // The seen row stays while the stamps go. The value is thus still known as seen, and the
        // next sync does not take it for a fresh local change.
        EXPECT_EQ(rig.meta(QStringLiteral("settings_seen:") + key), QStringLiteral("\"1\""));
    }
    for (const QString &key : reset + reminder)
        for (const char *prefix : {"settings_hlc:", "family_hlc:", "family_dirty:"})
            EXPECT_EQ(rig.meta(QLatin1String(prefix) + key), std::nullopt) << prefix;
    for (const char *key : {"family_cursor", "family_schema", "owner_user_id", "clear_pending"})
        EXPECT_EQ(rig.meta(QLatin1String(key)), std::nullopt) << key;
    // These are left for the next start. With settings_left_by_owner set, what is still stored
    // becomes a baseline instead of the new owner's own choice.
    for (const char *key : {"settings_adopt", "settings_left_by_owner", "snapshot_pending"})
        EXPECT_EQ(rig.meta(QLatin1String(key)), QStringLiteral("1")) << key;
    // Nothing goes to the next owner as a change of this computer.
    EXPECT_TRUE(rig.outboxed().isEmpty());
    // The reminder keys are missing here because their values did not change.
    EXPECT_EQ(rig.announcedAfterBarrier(), reset);
}

// A peer may name a setting by the full hash: it is the same record as the short uid
// this computer sends, so it is never kept, parked or sent under a second uid.
TEST(SettingsSyncSource, TheLongUidIsTheSameRecordAsTheShortOne) {
    SettingsRig rig;
    rig.attach();
    rig.prefs->write(kTheme, QStringLiteral("dark"));
    // Puts the key in the state of an adopted value: stored, but with a stamp that a real change
    // outranks.
    rig.setMeta(QStringLiteral("settings_hlc:") + kTheme, kZeroSettingStamp);
    // After the clock's own stamps, which the tie below takes.
    const std::int64_t later = QDateTime::currentMSecsSinceEpoch() + 60'000 - kBaseMs;
    const auto stampAt = [later](std::int64_t offsetMs) {
        return formatHlc(HlcStamp{kBaseMs + later + offsetMs, 0, kNode});
    };
    std::vector<SyncEntitySource *> sources{&rig.source};
    RemoteApplier applier(sources, rig.clock, rig.syncStore, rig.outbox);
    const QString longUid = sha256Hex(kTheme);
    const QString font = QStringLiteral("font_family");
    // No payload makes the record a deletion. The braces evaluate from left to right, so the
    // payload is tested before it is moved away.
    auto change = [](const QString &uid, const QString &hlc, std::optional<SyncPayload> payload) {
        return SyncChange{QStringLiteral("settings"), uid, hlc, !payload, 1, std::move(payload)};
    };

    // A tie with the adopted baseline that the local value wins: sent again under the
    // short uid only.
    PageOutcome page = test::waitFor(applier.applyPage(
        &rig.db,
        {change(longUid, kZeroSettingStamp, SyncPayload{{"key", "theme_mode"}, {"value", "a"}})},
        nullptr));
    EXPECT_EQ(page.outcomes, std::vector<ApplyOutcome>{ApplyOutcome::tieKeptLocal});
    EXPECT_EQ(rig.outboxed(), QSet<QString>{settingUid(kTheme)});
    EXPECT_EQ(rig.settings.readSetting(kTheme), QStringLiteral("dark"));

    // A newer value applies to the key; an older one under the other form is older.
    page = test::waitFor(applier.applyPage(
        &rig.db,
        {change(longUid, stampAt(10), SyncPayload{{"key", "theme_mode"}, {"value", "light"}}),
         change(settingUid(kTheme), stampAt(5),
                SyncPayload{{"key", "theme_mode"}, {"value", "system"}})},
        nullptr));
    // The second record is measured against the first of the same page: 5 is older than 10. That
    // works only if both uid forms lead to the same stamp row.
    EXPECT_EQ(page.outcomes,
              (std::vector<ApplyOutcome>{ApplyOutcome::applied, ApplyOutcome::skippedOlder}));
    EXPECT_EQ(rig.settings.readSetting(kTheme), QStringLiteral("light"));
    EXPECT_EQ(rig.meta(QStringLiteral("settings_hlc:") + kTheme), stampAt(10));

    // A deletion of a key this computer never stored waits under the short uid, and
    // keeps an older version of either form out.
    page = test::waitFor(
        applier.applyPage(&rig.db,
                          {change(sha256Hex(font), stampAt(20), std::nullopt),
                           change(settingUid(font), stampAt(15),
                                  SyncPayload{{"key", "font_family"}, {"value", "serif"}})},
                          nullptr));
    // The parked deletion has the stamp 20, so the live record with 15 loses to it although it
    // arrives under the other form.
    EXPECT_EQ(page.outcomes,
              (std::vector<ApplyOutcome>{ApplyOutcome::parked, ApplyOutcome::skippedOlder}));
    EXPECT_TRUE(
        test::waitFor(rig.syncStore.getParked(QStringLiteral("settings"), settingUid(font))));
    EXPECT_FALSE(
        test::waitFor(rig.syncStore.getParked(QStringLiteral("settings"), sha256Hex(font))));
    EXPECT_EQ(rig.settings.readSetting(font), std::nullopt);
    // Still the entry from the tie. Neither the applied value nor the parked deletion queued
    // anything.
    EXPECT_EQ(rig.outboxed(), QSet<QString>{settingUid(kTheme)});
}

} // namespace
} // namespace qn
