/*
 * Turns clock changes, synced settings and notification taps into replans and requests for a new
 * entry. startReminders records the clocks, starts the notifier, subscribes, and then starts the
 * minute tick, which compares each reading with the last. A tap raises the open-request count at
 * once, or after the unlock while the app is locked. Coroutines hold a copy of m_alive to notice
 * destruction during an await, and startReminders also checks m_started for a dispose.
 */
#include "app/features/reminders/reminder_controller.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdlib>
#include <qcoro/qcorofuture.h>

#include "app/features/reminders/in_process_reminder_scheduler.h"
#include "app/settings/settings_keys.h"
#include "app/store/day_keys.h"
#include "core/assert.h"

namespace qn {

// Accepts "reminder:" followed by repeat, test or a day key, and gives nothing for other text. The
// day is checked for its shape of 4, 2 and 2 digits only, so a one-digit month is refused.
std::optional<ReminderPayload> parseReminderPayload(const std::optional<QString> &text) {
    static const QString prefix = QStringLiteral("reminder:");
    if (!text || !text->startsWith(prefix))
        return std::nullopt;
    const QString rest = text->mid(prefix.size());
    if (rest == QLatin1String("repeat"))
        return ReminderPayload{ReminderPayload::Kind::repeat, {}};
    if (rest == QLatin1String("test"))
        return ReminderPayload{ReminderPayload::Kind::test, {}};
    static const QRegularExpression day(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (day.match(rest).hasMatch())
        return ReminderPayload{ReminderPayload::Kind::day, rest};
    return std::nullopt;
}

namespace {

// More than this between the two clocks over one tick is a jump, not drift.
constexpr qint64 kClockJumpMs = 2 * 60 * 1000;

} // namespace

ReminderController::ReminderController(Parts parts)
    : m_parts(std::move(parts)) {
    m_steady.start();
    m_tick.setInterval(60 * 1000);
    QObject::connect(&m_tick, &QTimer::timeout, [this] { reminderTick(); });
}

ReminderController::~ReminderController() {
    *m_alive = false;
    disposeReminders();
}

QCoro::Task<> ReminderController::startReminders() {
    if (m_started)
        co_return;
    m_started = true;
    // These first readings are the baseline for the first tick; with an empty day key that tick
    // would count as a day change and replan.
    m_lastTickWall = m_parts.now();
    m_lastTickSteady = steadyNow();
    m_lastDayKey = dayKeyOf(m_lastTickWall.date());
    const auto alive = m_alive;
    co_await m_parts.notifier->init();
    // A dispose during init clears m_started, and then nothing may be subscribed or started any
    // more.
    if (!*alive || !m_started)
        co_return;
    m_taps = m_parts.notifier->tapStream().subscribe(
        [this](const std::optional<QString> &payload) { handleReminderTap(payload); });
    if (m_parts.watchSyncedKeys)
        m_syncedKeys = m_parts.watchSyncedKeys([this](const QString &key) {
            if (key == settings_keys::reminderMinutes || key == settings_keys::reminderWeekdays ||
                key == settings_keys::reminderSkipIfWritten || key == settings_keys::appLanguage)
                replanWithReason(QStringLiteral("settings"));
        });
    m_tick.start();
    const std::optional<QString> launched = co_await m_parts.notifier->launchPayload();
    if (*alive && m_started && launched)
        co_await handleReminderTap(launched);
}

QFuture<void> ReminderController::replanWithReason(const QString &reason) {
    const auto it = m_reasonCounts.find(reason);
    // The reminders are planned again all the same; only the count goes without it.
    QN_ASSERT(it != m_reasonCounts.end(), return m_parts.replanner->requestReplan());
    ++it->second;
    return m_parts.replanner->requestReplan();
}

qint64 ReminderController::steadyNow() const {
    return m_parts.steadyMs ? m_parts.steadyMs() : m_steady.elapsed();
}

bool ReminderController::clockJumped(const QDateTime &now, qint64 steady) const {
    if (!m_lastTickWall.isValid())
        return false;
    const qint64 wall = m_lastTickWall.msecsTo(now);
    // After ten minutes of sleep within one tick the wall clock has moved 660,000 ms and the
    // steady one 60,000; the difference of 600,000 is above 120,000, so it is a jump. Setting the
    // clock back counts too, through abs. The offset is compared separately because msecsTo
    // measures real time and does not see a zone change.
    return std::abs(wall - (steady - m_lastTickSteady)) > kClockJumpMs ||
           now.offsetFromUtc() != m_lastTickWall.offsetFromUtc();
}

QCoro::Task<> ReminderController::reminderTick() {
    const auto alive = m_alive;
    const QDateTime now = m_parts.now();
    const qint64 steady = steadyNow();
    const bool jumped = clockJumped(now, steady);
    // Stored before any await, so a tick that runs during a slow replan does not find the same
    // jump again.
    m_lastTickWall = now;
    m_lastTickSteady = steady;
    const QString key = dayKeyOf(now.date());
    // A day change covers a jump in the same tick, so one tick asks for one replan at most.
    if (key != m_lastDayKey) {
        m_lastDayKey = key;
        co_await replanWithReason(QStringLiteral("midnight"));
        if (!*alive)
            co_return;
    } else if (jumped) {
        // Back from sleep, or the clock or the zone changed: the plan's times are
        // the wall clock's, so they are planned again.
        co_await replanWithReason(QStringLiteral("resume"));
        if (!*alive)
            co_return;
    }
    // Comes after the awaited replan and runs on ticks without one too; a back end without such a
    // scheduler gives null.
    if (InProcessReminderScheduler *scheduler = m_parts.scheduler ? m_parts.scheduler() : nullptr)
        co_await scheduler->fireDueReminders();
}

QCoro::Task<> ReminderController::handleReminderTap(std::optional<QString> payload) {
    const auto alive = m_alive;
    const std::optional<ReminderPayload> kind = parseReminderPayload(payload);
    // The window is shown even for a payload that parses to nothing; only a known one goes on to
    // open an entry.
    if (m_parts.showMainWindow)
        co_await m_parts.showMainWindow();
    if (!*alive || !kind)
        co_return;
    // Read after the window has been awaited, so it is the lock state of this moment. Without a
    // lock the app counts as unlocked.
    const bool locked = m_parts.lock.isLocked && m_parts.lock.isLocked();
    if (!locked) {
        raiseOpenRequests();
        co_return;
    }
    // Any number of taps during one locked period give one new entry after the unlock.
    if (m_waitingUnlock || !m_parts.lock.whenUnlocked)
        co_return;
    // Set before subscribing, so a callback that runs during whenUnlocked itself is not ignored.
    m_waitingUnlock = true;
    m_unlockSubscription = m_parts.lock.whenUnlocked([this] {
        if (!m_waitingUnlock)
            return;
        m_waitingUnlock = false;
        // The listener goes once it has run, outside its own call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive = m_alive] {
                // If a new tap started waiting before this queued call ran, the subscription
                // belongs to that tap and must stay.
                if (*alive && !m_waitingUnlock)
                    m_unlockSubscription.cancel();
            },
            Qt::QueuedConnection);
        raiseOpenRequests();
    });
}

void ReminderController::raiseOpenRequests() {
    ++m_openRequests;
    m_openRequestChanges.publish(m_openRequests);
}

// Also run by the destructor, and harmless to repeat. It drops a tap still waiting for the unlock,
// and clearing m_started lets startReminders run again.
void ReminderController::disposeReminders() {
    m_started = false;
    m_tick.stop();
    m_taps.cancel();
    m_syncedKeys.cancel();
    m_waitingUnlock = false;
    m_unlockSubscription.cancel();
}

} // namespace qn
