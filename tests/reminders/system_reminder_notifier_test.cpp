#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/features/reminders/in_process_reminder_scheduler.h"
#include "app/features/reminders/system_reminder_notifier.h"
#include "core/log.h"
#include "tests/reminders/fake_notification_server.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

using test::FakeNotificationServer;

NotificationRequest reminder(int id, QString payload) {
    NotificationRequest r;
    r.id = id;
    r.title = QStringLiteral("Time to write");
    r.body = QStringLiteral("How was your day?");
    r.payload = std::move(payload);
    return r;
}

TEST(SystemReminderNotifier, showsClosesAndTurnsTheDefaultActionIntoATap) {
    FakeNotificationServer server;
    if (const auto why = server.start())
        GTEST_SKIP() << why->toStdString();
    SystemReminderNotifier notifier;
    EXPECT_EQ(test::waitFor(notifier.notificationService()), NotificationService::available);
    EXPECT_EQ(test::waitFor(notifier.permissionStatus(false)),
              NotificationPermissionStatus::granted);
    // The scheduler the program rings its reminders through answers as the desktop does.
    {
        InProcessReminderScheduler scheduler(notifier, [] { return QDateTime::currentDateTime(); });
        EXPECT_EQ(test::waitFor(scheduler.permissionStatus(false)),
                  NotificationPermissionStatus::granted);
        EXPECT_TRUE(test::waitFor(scheduler.requestPermission()));
    }

    test::waitFor(notifier.show(reminder(1100, QStringLiteral("reminder:2026-03-02"))));
    test::waitFor(notifier.show(reminder(1900, QStringLiteral("reminder:test"))));
    ASSERT_EQ(server.notified.size(), 2u);
    EXPECT_EQ(server.notified[0].summary, QStringLiteral("Time to write"));
    EXPECT_EQ(server.notified[0].body, QStringLiteral("How was your day?"));
    EXPECT_EQ(server.notified[0].actions.value(0), QStringLiteral("default"));
    const uint first = server.notified[0].givenId;
    const uint second = server.notified[1].givenId;
    // Our ids are not the server's.
    EXPECT_EQ(notifier.serverIdOf(1100), first);
    EXPECT_NE(first, 1100u);
    const auto delivered = test::waitFor(notifier.delivered());
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], (DeliveredNotification{1100, QStringLiteral("reminder:2026-03-02")}));

    // Showing the same id again replaces the shown one.
    test::waitFor(notifier.show(reminder(1100, QStringLiteral("reminder:2026-03-02"))));
    EXPECT_EQ(server.notified.back().replacesId, first);

    // A press on the notification is a tap with its payload.
    std::vector<std::optional<QString>> taps;
    Subscription listening = notifier.tapStream().subscribe(
        [&taps](const std::optional<QString> &p) { taps.push_back(p); });
    server.invokeAction(second, QStringLiteral("default"));
    ASSERT_TRUE(test::waitUntil([&] { return !taps.empty(); }));
    EXPECT_EQ(taps.front(), QStringLiteral("reminder:test"));

    // Withdrawing closes the shown one on the server.
    test::waitFor(notifier.cancel(1100));
    EXPECT_EQ(server.closed, std::vector<uint>{first});
    EXPECT_FALSE(notifier.serverIdOf(1100));
    // The server closing one (the user dismissed it) takes it out of the shown ones.
    server.closeByServer(second);
    ASSERT_TRUE(test::waitUntil([&] { return !notifier.serverIdOf(1900); }));
    EXPECT_TRUE(test::waitFor(notifier.delivered()).empty());
}

// The desktop finds the notification's icon, name and settings through the desktop
// entry the hint names: the installed one, named as the program names itself.
TEST(SystemReminderNotifier, namesTheProgramsDesktopEntryAndItsIcon) {
    FakeNotificationServer server;
    if (const auto why = server.start())
        GTEST_SKIP() << why->toStdString();
    const QString before = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QStringLiteral("com.ostrowerk.Quillnest"));
    SystemReminderNotifier notifier;
    test::waitFor(notifier.show(reminder(1100, QStringLiteral("reminder:2026-03-02"))));
    QGuiApplication::setDesktopFileName(before);
    ASSERT_EQ(server.notified.size(), 1u);
    EXPECT_EQ(server.notified[0].hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("com.ostrowerk.Quillnest"));
    EXPECT_EQ(server.notified[0].appIcon, QStringLiteral("com.ostrowerk.Quillnest"));
}

TEST(SystemReminderNotifier, withoutAServiceNothingBreaksAndTheStatusSaysSo) {
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.Notifications")));
    QStringList lines;
    setLogSink([&lines](const QString &line) { lines << line; });
    SystemReminderNotifier notifier;
    EXPECT_EQ(test::waitFor(notifier.notificationService()), NotificationService::missing);
    EXPECT_EQ(test::waitFor(notifier.permissionStatus(true)), NotificationPermissionStatus::denied);
    EXPECT_FALSE(test::waitFor(notifier.requestPermission()));
    // Nor does the scheduler over it call notifications allowed: a test reminder would
    // say it was sent while nothing can show it.
    {
        InProcessReminderScheduler scheduler(notifier, [] { return QDateTime::currentDateTime(); });
        EXPECT_EQ(test::waitFor(scheduler.permissionStatus(true)),
                  NotificationPermissionStatus::denied);
        EXPECT_FALSE(test::waitFor(scheduler.requestPermission()));
    }
    test::waitFor(notifier.show(reminder(1100, QStringLiteral("reminder:repeat"))));
    test::waitFor(notifier.cancel(1100));
    setLogSink({});
    EXPECT_TRUE(test::waitFor(notifier.delivered()).empty());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.back().startsWith(
        QStringLiteral("lembrete: falha ao mostrar 1100: NotificationServiceError")))
        << lines.back().toStdString();
}

} // namespace
} // namespace qn
