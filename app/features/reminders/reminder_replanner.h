#pragma once

#include <QFuture>
#include <QPromise>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

#include "app/features/reminders/reminder_notifier.h"
#include "app/settings/language_choice.h"
#include "app/store/replan_requester.h"

namespace qn {

NotificationRequest buildReminderRequest(const ReminderTexts &texts, const PlannedReminder &item);
NotificationRequest buildTestReminderRequest(const ReminderTexts &texts);
// "reminder:repeat" for a repeating item, else "reminder:" and the day key of its time.
QString reminderPayloadFor(const PlannedReminder &item);

// Brings the reminder's notifications in line with the settings and the journal. At
// most one run at a time; requests made while one waits join it, so a burst of saves
// costs one more run. A run never lets an error escape, so the chain never breaks.
class ReminderReplanner {
public:
    struct Parts {
        ReminderNotifier *notifier = nullptr;
        std::function<QDateTime()> now;
        std::function<ReminderSettings()> settings;
        std::function<ReminderTexts()> texts;
        // Day keys from first to last (both included) that hold an entry.
        std::function<QCoro::Task<QSet<QString>>(QString first, QString last)> writtenDays;
        // The creation instants of the entries of one day.
        std::function<QCoro::Task<std::vector<QDateTime>>(QString day)> creationTimesOfDay;
    };

    explicit ReminderReplanner(Parts parts);
    ~ReminderReplanner();

    // Completes when the run serving this request has ended, well or after logging.
    QFuture<void> requestReplan();
    // Shows the test reminder at once, outside the chain of runs.
    QCoro::Task<> showTestReminder();

    ReminderNotifier &notifier() const { return *m_parts.notifier; }
    int runCount() const { return m_runs; }
    // Whether the reminder is on, as the last run found it; published when it changes.
    Broadcast<bool> &enabledChanges() { return m_enabledChanges; }
    std::optional<bool> lastEnabled() const { return m_lastEnabled; }

private:
    struct Run {
        QPromise<void> promise;
    };
    QCoro::Task<> runAfter(QFuture<void> previous, std::shared_ptr<Run> run);
    QCoro::Task<> replanReminders();

    Parts m_parts;
    QFuture<void> m_tail;
    std::shared_ptr<Run> m_queued;
    int m_runs = 0;
    std::optional<bool> m_lastEnabled;
    Broadcast<bool> m_enabledChanges;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The store's replan requests, handed to the replanner on the UI thread.
class ReminderReplanRequests final : public ReplanRequester {
public:
    explicit ReminderReplanRequests(ReminderReplanner &replanner)
        : m_replanner(replanner) {}
    void requestReplan() override;

private:
    ReminderReplanner &m_replanner;
};

} // namespace qn
