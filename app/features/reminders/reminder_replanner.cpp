/*
 * Runs the planner and carries its result over to the notifier. Requests form a chain: each new
 * run waits for the future of the one before it, and m_queued marks the run that hasn't started
 * yet. A run reads the clock, settings and journal, builds a plan, withdraws outdated reminders,
 * cancels pending ones that are no longer planned and schedules the rest. The chain's state has no
 * lock, so requests from other threads are posted to the application's thread.
 */
#include "app/features/reminders/reminder_replanner.h"

#include <QCoreApplication>
#include <QThread>
#include <qcoro/qcorofuture.h>

#include "app/l10n/quillnest_core_localizations.h"
#include "app/store/day_keys.h"
#include "core/error.h"
#include "core/log.h"

namespace qn {
namespace {

// Gives the chain an already finished tail, so the first run has nothing to wait for.
QFuture<void> finishedFuture() {
    QPromise<void> done;
    done.start();
    done.finish();
    return done.future();
}

// The error's type and its own text: these two lines carry what went wrong.
QString describeError(const std::exception_ptr &error) {
    QString text = QString::fromStdString(errorTypeName(error));
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        text += QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        // Not a std::exception: the type name is all there is to say.
    }
    return text;
}

// Both ends count. Ids outside this range are left alone when a run cancels notifications.
bool inReminderRange(int id) {
    return id >= kReminderIdFirst && id <= kReminderIdLast;
}

NotificationChannelTexts channelTexts(const ReminderTexts &texts) {
    return {texts.core->dailyReminder(), texts.core->reminderToWriteIn()};
}

} // namespace

QString reminderPayloadFor(const PlannedReminder &item) {
    if (item.repeat != PlannedRepeat::none)
        return QStringLiteral("reminder:repeat");
    return QStringLiteral("reminder:") + dayKeyOf(item.at.date());
}

NotificationRequest buildReminderRequest(const ReminderTexts &texts, const PlannedReminder &item) {
    return NotificationRequest{.id = item.id,
                               .title = texts.core->timeToWrite(),
                               .body = texts.core->howWasYourDay(),
                               .payload = reminderPayloadFor(item),
                               .channel = channelTexts(texts),
                               .at = item.at,
                               .repeat = item.repeat};
}

NotificationRequest buildTestReminderRequest(const ReminderTexts &texts) {
    return NotificationRequest{.id = kTestReminderId,
                               .title = texts.core->thisIsHowQuillnest(),
                               .body = texts.core->tapToWrite(),
                               .payload = QStringLiteral("reminder:test"),
                               .channel = channelTexts(texts),
                               .at = std::nullopt,
                               .repeat = PlannedRepeat::none};
}

ReminderReplanner::ReminderReplanner(Parts parts)
    : m_parts(std::move(parts))
    , m_tail(finishedFuture()) {}

// m_alive is shared with the coroutines, so a run still waiting for its turn sees the change and
// leaves without touching the members.
ReminderReplanner::~ReminderReplanner() {
    *m_alive = false;
    // That waiting run won't reach its own finish, so its callers are released here with a normal
    // finish; a dropped QPromise would report a cancelled future instead.
    if (m_queued)
        m_queued->promise.finish();
}

QFuture<void> ReminderReplanner::requestReplan() {
    if (m_queued)
        return m_queued->promise.future();
    auto next = std::make_shared<Run>();
    next->promise.start();
    const QFuture<void> previous = m_tail;
    // Both members must be set before runAfter, which starts at once and may go straight past its
    // await if the previous run has ended. Otherwise the started run would stay marked as queued,
    // and later requests would join it.
    m_queued = next;
    m_tail = next->promise.future();
    runAfter(previous, next);
    return next->promise.future();
}

QCoro::Task<> ReminderReplanner::runAfter(QFuture<void> previous, std::shared_ptr<Run> run) {
    const auto alive = m_alive;
    co_await previous;
    if (!*alive)
        co_return;
    // Cleared before the work begins: a request made from here on may follow a change this run has
    // already read past, so it needs a run of its own.
    if (m_queued == run)
        m_queued.reset();
    ++m_runs;
    co_await replanReminders();
    run->promise.finish();
}

QCoro::Task<> ReminderReplanner::replanReminders() {
    const auto alive = m_alive;
    std::exception_ptr failure;
    try {
        ReminderNotifier &notifier = *m_parts.notifier;
        // Comes before the clock is read, so that now is taken after the zone has been refreshed.
        co_await notifier.refreshTimeZone();
        const QDateTime now = m_parts.now();
        const QString today = dayKeyOf(now.date());
        const ReminderSettings settings = m_parts.settings();
        // m_lastEnabled is empty before the first run, and an empty optional differs from both
        // true and false, so that run publishes too. The value is stored first so that listeners
        // asking lastEnabled() get the new one.
        if (m_lastEnabled != settings.enabled) {
            m_lastEnabled = settings.enabled;
            m_enabledChanges.publish(settings.enabled);
        }
        // Fifteen days ahead matches the furthest day nextOneShotsOfWeekday looks at. When
        // reminders are off the plan is empty anyway, so the journal isn't asked.
        QSet<QString> written;
        if (settings.enabled)
            written = co_await m_parts.writtenDays(today, dayKeyOf(now.date().addDays(15)));
        const ReminderPlan plan =
            supportsRepeating(notifier)
                ? planRepeatingReminders(dailyRepeatAllowed(notifier), now, settings, written)
                : planOneShotReminders(now, settings, written);
        std::set<int> planned;
        for (const PlannedReminder &item : plan)
            planned.insert(item.id);

        std::vector<int> delivered;
        for (const DeliveredNotification &d : co_await notifier.delivered())
            if (inReminderRange(d.id) && d.id != kTestReminderId)
                delivered.push_back(d.id);
        if (!delivered.empty()) {
            std::vector<QDateTime> times;
            // Left empty if today has no entry, which makes shouldWithdrawDelivered keep the shown
            // reminders while reminders are on.
            if (settings.enabled && written.contains(today))
                times = co_await m_parts.creationTimesOfDay(today);
            if (shouldWithdrawDelivered(settings, now, times))
                for (const int id : delivered)
                    co_await notifier.cancel(id);
        }
        // Ids still in the plan are kept, since the loop below schedules each of them again with
        // its current time and texts.
        for (const int id : co_await notifier.pendingIds())
            if (inReminderRange(id) && !planned.contains(id))
                co_await notifier.cancel(id);
        if (!plan.empty()) {
            const ReminderTexts texts = m_parts.texts();
            for (const PlannedReminder &item : plan)
                co_await notifier.schedule(buildReminderRequest(texts, item));
        }
    } catch (...) {
        // An error skips the remaining steps; cancels and schedules already made stay as they are.
        failure = std::current_exception();
    }
    if (failure)
        logText("notificações: falha ao replanejar: ", describeError(failure) + QLatin1Char('\n'));
    Q_UNUSED(alive);
}

// Errors are logged and not passed on, so a completed task doesn't prove that the notification was
// shown.
QCoro::Task<> ReminderReplanner::showTestReminder() {
    std::exception_ptr failure;
    try {
        const ReminderTexts texts = m_parts.texts();
        co_await m_parts.notifier->show(buildTestReminderRequest(texts));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logText("notificações: falha ao mostrar o teste: ", describeError(failure));
}

void ReminderReplanRequests::requestReplan() {
    // Writers ask from the UI thread; one that asks from elsewhere is handed over.
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        m_replanner.requestReplan();
        return;
    }
    // The lambda holds a reference to the replanner, which must still exist when the event loop
    // gets to the call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&r = m_replanner] { r.requestReplan(); },
        Qt::QueuedConnection);
}

} // namespace qn
