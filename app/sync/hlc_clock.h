#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/sync/hlc_stamp.h"
#include "core/error.h"

namespace qn {

// The clock cannot issue a stamp: it already stands at the largest time the
// 13-digit text form holds.
QN_ERROR_TYPE(HlcClockExhausted, Error);

class SyncStore;

// The clock that issues this computer's stamps. It lives on the UI thread but now()
// is also called on the database worker inside journal transactions, so its fields
// are guarded by a mutex. Every change is persisted to the sync meta keys by one
// deferred write per UI step, never from inside a transaction.
class HlcClock : public QObject {
    Q_OBJECT
public:
    using SystemMs = std::function<std::int64_t()>;

    explicit HlcClock(SyncStore *store = nullptr, SystemMs systemMs = {},
                      QObject *parent = nullptr);

    // Throws HlcClockExhausted rather than issue a stamp past the largest 13-digit time.
    HlcStamp now();
    QString nowText() { return formatHlc(now()); }
    // Absorbs a stamp seen on an incoming record; a malformed text, or one that
    // would leave the clock no stamp to issue after it, changes nothing.
    void observe(const QString &remoteStamp);
    // Adopts the server's time after it refused stamps running ahead of it; a time
    // outside the text form's range changes nothing.
    void setOffset(std::int64_t serverMs);
    void restore(std::int64_t lastMs, int counter, std::int64_t offsetMs);

    QString node() const;
    void setNode(const QString &node);
    std::int64_t lastMs() const;
    int counter() const;
    std::int64_t offsetMs() const;

    // Writes "hlc_last", and "hlc_offset_ms" when it differs from the stored one;
    // failures are swallowed.
    QCoro::Task<> persist();
    // Sets the device id as node, restores the clock from the meta keys and writes
    // "hlc_device" (the engine's initialisation step). A stored value out of range
    // or a device id that is not 32 lower-case hex digits is replaced by a fresh
    // one, and logged.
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
    // Reads "hlc_last" back: decimal milliseconds within the 13-digit range, "-", and
    // a hex counter up to ffff. False (and 0, 0) for anything else.
    static bool parseLastText(const std::optional<QString> &text, std::int64_t &lastMs,
                              int &counter);
    // "hlc_offset_ms" back; none unless a decimal within the 13-digit range.
    static std::optional<std::int64_t> parseOffsetText(const std::optional<QString> &text);

    // The largest time the text form holds, and the largest counter.
    static constexpr std::int64_t kMaxPhysicalMs = 9'999'999'999'999;
    static constexpr int kMaxCounter = 0xFFFF;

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
    // A write of the clock is on its way to the database; changes meanwhile wait for it
    // and go in one more write, so a long transaction never queues one write per stamp.
    bool m_persistRunning = false;
    int m_batchDepth = 0;
    // The offset as last read from or written to the store; none: unknown.
    std::optional<std::int64_t> m_storedOffsetMs;
};

} // namespace qn
