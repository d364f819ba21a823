/*
 * Checks how a change notifier calls its listeners and holds a changed flag and a set of removed
 * file names until they are taken, and which meta keys are kept for a list of synced settings.
 * Notifying runs the listeners directly, so results can be checked right after the call. The take
 * functions hand over the state and clear it.
 */
#include <gtest/gtest.h>

#include "app/settings/settings_keys.h"
#include "app/sync/journal_change_notifier.h"
#include "core/log.h"

namespace qn {
namespace {

TEST(JournalChangeNotifier, CallsListenersInOrderAndKeepsEachFileNameOnce) {
    JournalChangeNotifier notifier;
    QStringList calls;
    Subscription first = notifier.addListener([&] { calls << "first"; });
    Subscription second = notifier.addListener([&] { calls << "second"; });
    EXPECT_FALSE(notifier.changed());

    notifier.notifyChanged(QStringLiteral("a.jpg"));
    notifier.notifyChanged(QStringLiteral("a.jpg"));
    notifier.notifyChanged();
    // A repeated name and a call without one still notify, so three calls reach both listeners
    // three times.
    EXPECT_EQ(calls, (QStringList{"first", "second", "first", "second", "first", "second"}));
    EXPECT_EQ(notifier.removedFileNames(), QSet<QString>{"a.jpg"});

    EXPECT_TRUE(notifier.takeChanged());
    EXPECT_FALSE(notifier.takeChanged());
    EXPECT_EQ(notifier.takeRemovedFileNames(), QSet<QString>{"a.jpg"});
    EXPECT_TRUE(notifier.removedFileNames().isEmpty());

    first.cancel();
    calls.clear();
    notifier.notifyChanged();
    EXPECT_EQ(calls, QStringList{"second"});
}

TEST(JournalChangeNotifier, AListenerThatChangesTheListEndsTheNotificationWithALogLine) {
    JournalChangeNotifier notifier;
    int later = 0;
    Subscription added;
    // Adding a listener from within a notification changes the list being walked. The walk stops
    // there, so the counter after it is not reached, yet the changed flag is set.
    Subscription meddler = notifier.addListener([&] { added = notifier.addListener([] {}); });
    Subscription counter = notifier.addListener([&] { ++later; });
    QStringList lines;
    setLogSink([&lines](const QString &line) { lines << line; });
    notifier.notifyChanged();
    setLogSink({});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("afirmação falhou: ")))
        << lines[0].toStdString();
    EXPECT_EQ(later, 0);
    EXPECT_TRUE(notifier.changed());
}

TEST(KeptMetaKeys, ClockKeysAndTheSeenValueOfEachSyncedSetting) {
    EXPECT_EQ(keptMetaKeys({}), (QStringList{"hlc_last", "hlc_offset_ms", "hlc_device"}));
    QStringList synced;
    for (const auto &key : settings_keys::settingsSyncKeys)
        synced << QString(key);
    const QStringList kept = keptMetaKeys(synced);
    // Three clock keys plus one for each of the 22 synced settings; a new synced setting raises
    // this number.
    EXPECT_EQ(kept.size(), 25);
    EXPECT_TRUE(kept.contains(QStringLiteral("settings_seen:theme_mode")));
    EXPECT_TRUE(kept.contains(QStringLiteral("settings_seen:account_bar_menu_order")));
    EXPECT_FALSE(kept.contains(QStringLiteral("settings_hlc:theme_mode")));
}

} // namespace
} // namespace qn
