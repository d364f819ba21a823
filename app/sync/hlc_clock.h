#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>
#include <qcoro/qcorotask.h>

#include "app/sync/hlc_stamp.h"

namespace qn {

class SyncStore;

// The clock that issues this computer's stamps. It lives on the UI thread but now()
// is also called on the database worker inside journal transactions, so its fields
// are guarded by a mutex. Every change is persisted to the sync meta keys by one
// deferred write per UI step, never from inside a transaction.
class HlcClock : public QObject {
    Q_OBJECT
public:
    using SystemMs = std::function<std::int64_t()>;

    explicit HlcClock(SyncStore *store = nullptr, SystemMs systemMs = {}, QObject *parent = nullptr);

    HlcStamp now();
    QString nowText() { return formatHlc(now()); }
    // Absorbs a stamp seen on an incoming record; a malformed text changes nothing.
    void observe(const QString &remoteStamp);
    // Adopts the server's time after it refused stamps running ahead of it.
    void setOffset(std::int64_t serverMs);
    void restore(std::int64_t lastMs, int counter, std::int64_t offsetMs);

    QString node() const;
    void setNode(const QString &node);
    std::int64_t lastMs() const;
    int counter() const;
    std::int64_t offsetMs() const;

    // Writes "hlc_last" and "hlc_offset_ms"; failures are swallowed.
    QCoro::Task<> persist();
    // Sets the device id as node, restores the clock from the meta keys and writes
    // "hlc_device" (the engine's initialisation step).
    QCoro::Task<> restoreFromStore(QString deviceId);

    // Defers persistence while op runs; one write after it, whether it fails or not.
    template <class T> QCoro::Task<T> runInClockBatch(std::function<QCoro::Task<T>()> op) {
        enterBatch();
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await op();
                result = true;
            } else {
                auto value = co_await op();
                result.emplace(std::move(value));
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (leaveBatch())
            co_await persist();
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            co_return std::move(*result);
    }

    // "hlc_last": milliseconds, "-", the counter in hex without padding.
    static QString lastText(std::int64_t lastMs, int counter);
    // Reads "hlc_last" back; anything malformed reads as 0.
    static void parseLastText(const std::optional<QString> &text, std::int64_t &lastMs, int &counter);

private:
    std::int64_t wallMsLocked() const;
    // Marks the clock dirty and tells whether a deferred persist must be scheduled.
    bool changedLocked();
    void schedulePersist();
    void runDeferredPersist();
    void enterBatch();
    bool leaveBatch(); // true when a persist is due

    SyncStore *m_store;
    SystemMs m_systemMs;
    mutable std::mutex m_lock;
    QString m_node;
    std::int64_t m_lastMs = 0;
    int m_counter = 0;
    std::int64_t m_offsetMs = 0;
    bool m_clockDirty = false;
    bool m_persistScheduled = false;
    int m_batchDepth = 0;
};

} // namespace qn
