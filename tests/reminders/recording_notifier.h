/*
 * Gives the reminder tests a notification back end that lives in memory, and a short way to build
 * requests for it. What is scheduled or shown lands in maps keyed by id, cancelling removes from
 * both, and the pending and delivered queries read those same maps, so a test may also insert
 * entries directly. Nothing here suspends except the time-zone refresh while the gate is held:
 * call hold() before the run to be paused and release() to let it go on.
 */
#pragma once

#include <QFuture>
#include <QPromise>
#include <map>
#include <optional>
#include <qcoro/qcorofuture.h>

#include "app/features/reminders/reminder_notifier.h"

namespace qn::test {

inline NotificationRequest requestFor(int id, std::optional<QDateTime> at = std::nullopt,
                                      QString payload = {}) {
    NotificationRequest r;
    r.id = id;
    r.at = std::move(at);
    r.payload = std::move(payload);
    return r;
}

// A back end that keeps what it is asked in memory, with a gate that can hold the
// start of every replan (its time-zone refresh) until the test opens it.
class RecordingNotifier final : public ReminderNotifier {
public:
    ReminderPlatform profile() const override { return m_profile; }
    QCoro::Task<> init() override { co_return; }
    QCoro::Task<std::optional<QString>> launchPayload() override { co_return std::nullopt; }
    Broadcast<std::optional<QString>> &tapStream() override { return m_taps; }
    QCoro::Task<> refreshTimeZone() override {
        ++refreshes;
        if (m_gate) {
            // The wait is on a local future and not on m_gate, because release() resets m_gate.
            QFuture<void> gate = m_gate->future();
            co_await gate;
        }
    }
    QCoro::Task<bool> requestPermission() override {
        ++permissionRequests;
        co_return service == NotificationService::available;
    }
    QCoro::Task<NotificationPermissionStatus> permissionStatus(bool) override {
        co_return service == NotificationService::available ? NotificationPermissionStatus::granted
                                                            : NotificationPermissionStatus::denied;
    }
    QCoro::Task<NotificationService> notificationService() override { co_return service; }
    QCoro::Task<> openNotificationSettings() override { co_return; }
    QCoro::Task<> show(NotificationRequest request) override {
        shown[request.id] = request;
        co_return;
    }
    QCoro::Task<> schedule(NotificationRequest request) override {
        // Without a time the request is shown at once and adds nothing to the pending ids.
        if (!request.at) {
            co_await show(std::move(request));
            co_return;
        }
        scheduled[request.id] = request;
    }
    QCoro::Task<> cancel(int id) override {
        // Recorded even when no entry has this id, so this is a log of calls and not of removals.
        cancelled.push_back(id);
        scheduled.erase(id);
        shown.erase(id);
        co_return;
    }
    QCoro::Task<std::set<int>> pendingIds() override {
        std::set<int> ids;
        for (const auto &[id, r] : scheduled)
            ids.insert(id);
        co_return ids;
    }
    QCoro::Task<std::vector<DeliveredNotification>> delivered() override {
        std::vector<DeliveredNotification> list;
        for (const auto &[id, r] : shown)
            list.push_back({id, r.payload});
        co_return list;
    }

    void hold() {
        m_gate.emplace();
        m_gate->start();
    }
    void release() {
        // Finish comes before the reset: a QPromise destroyed unfinished cancels its future.
        // Without a held gate this does nothing.
        if (m_gate)
            m_gate->finish();
        m_gate.reset();
    }
    void setProfile(ReminderPlatform p) { m_profile = p; }

    std::map<int, NotificationRequest> scheduled;
    std::map<int, NotificationRequest> shown;
    std::vector<int> cancelled;
    int refreshes = 0;
    int permissionRequests = 0;
    // Permission answers derive from this one field: anything but available reads as denied.
    NotificationService service = NotificationService::available;

private:
    ReminderPlatform m_profile = ReminderPlatform::linux_;
    Broadcast<std::optional<QString>> m_taps;
    std::optional<QPromise<void>> m_gate;
};

} // namespace qn::test
