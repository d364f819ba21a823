/*
 * Issues stamps from the system time corrected by a server offset, with a counter that keeps them
 * rising while that time stands still or falls behind. Stamps of remote records push the clock
 * forward, and a server time can pull it back when it has run too far ahead. Such changes mark the
 * clock dirty under the mutex, and those that pile up while a write is queued, running or held
 * back by a batch share the next one. restoreFromStore replaces time, counter, offset and node, so
 * it belongs before the first stamp.
 */
#include "app/sync/hlc_clock.h"

#include <QDateTime>
#include <algorithm>

#include "app/store/day_keys.h"
#include "app/sync/sync_store.h"
#include "core/log.h"

namespace qn {
namespace {
// How far the clock may stand ahead of the server's time before setOffset pulls it back.
constexpr std::int64_t kOneHourMs = 3'600'000;
constexpr std::int64_t kMaxMs = HlcClock::kMaxPhysicalMs;
constexpr const char *kBadStoredValue = "sync: valor guardado do relógio inválido, usado um novo: ";

// QChar::isDigit would also accept the digits of other scripts.
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool isLowerHexDigit(QChar c) {
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f');
}

// Decimal digits only, at most 13 of them, so the value always fits the text form.
std::optional<std::int64_t> parseMs(QStringView text) {
    if (text.isEmpty() || text.size() > 13)
        return std::nullopt;
    // A sign is refused too, which is why parseOffsetText takes the minus off before it calls
    // this.
    for (QChar c : text)
        if (!isAsciiDigit(c))
            return std::nullopt;
    return text.toLongLong();
}
} // namespace

// The node from newUid serves until restoreFromStore sets the device id. Without a store the clock
// works in memory only and persist writes nothing.
HlcClock::HlcClock(SyncStore *store, SystemMs systemMs, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_systemMs(std::move(systemMs))
    , m_node(newUid()) {
    if (!m_systemMs)
        m_systemMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

std::int64_t HlcClock::wallMsLocked() const {
    // Both terms are kept within the text form's range, so the sum cannot overflow.
    const std::int64_t system = std::clamp<std::int64_t>(m_systemMs(), 0, kMaxMs);
    // A system time of 1000 with an offset of -5000 gives 0, since a negative time has no place in
    // the text form. The caller holds m_lock.
    return std::clamp<std::int64_t>(system + m_offsetMs, 0, kMaxMs);
}

HlcStamp HlcClock::now() {
    HlcStamp stamp;
    bool schedule = false;
    {
        std::lock_guard lock(m_lock);
        const std::int64_t w = wallMsLocked();
        // With the wall time at 1000 and the last stamp at 900, this gives 1000 with counter 0. A
        // second call in the same millisecond gives counter 1, and if the wall time drops to 990
        // the next stamp is still 1000, with counter 2.
        if (m_lastMs < w) {
            m_lastMs = w;
            m_counter = 0;
        } else if (m_counter >= kMaxCounter) {
            // One more millisecond would need a 14th digit and sort below every stamp.
            if (m_lastMs >= kMaxMs)
                throw HlcClockExhausted("relógio HLC no fim do intervalo");
            // A full counter borrows the next millisecond: 1000 with ffff is followed by 1001 with
            // 0. The clock then runs ahead until the wall time catches up.
            ++m_lastMs;
            m_counter = 0;
        } else {
            ++m_counter;
        }
        schedule = changedLocked();
        // Built under the lock, so two threads cannot get the same time and counter.
        stamp = HlcStamp{m_lastMs, m_counter, m_node};
    }
    if (schedule)
        schedulePersist();
    return stamp;
}

void HlcClock::observe(const QString &remoteStamp) {
    // Tested first because parseHlc throws on malformed text.
    if (!isHlcText(remoteStamp))
        return;
    const HlcStamp r = parseHlc(remoteStamp);
    // The very last stamp of the range would leave nothing to issue after it.
    if (r.physicalMs >= kMaxMs && r.counter >= kMaxCounter)
        return;
    bool schedule = false;
    {
        std::lock_guard lock(m_lock);
        // Keeps the greater pair of time and counter. From 1000 with counter 5, a remote 1000 with
        // counter 9 raises the counter to 9, so the next stamp sorts after it; a remote 999
        // changes nothing, whatever its counter.
        if (m_lastMs < r.physicalMs) {
            m_lastMs = r.physicalMs;
            m_counter = r.counter;
            schedule = changedLocked();
        } else if (r.physicalMs == m_lastMs && m_counter < r.counter) {
            m_counter = r.counter;
            schedule = changedLocked();
        }
    }
    if (schedule)
        schedulePersist();
}

void HlcClock::setOffset(std::int64_t serverMs) {
    if (serverMs < 0 || serverMs > kMaxMs)
        return;
    bool schedule = false;
    {
        std::lock_guard lock(m_lock);
        // The system time is clamped as in wallMsLocked, so at this moment the corrected wall time
        // equals serverMs.
        m_offsetMs = serverMs - std::clamp<std::int64_t>(m_systemMs(), 0, kMaxMs);
        // A clock ahead by an hour or less stays where it is, so recent stamps are not issued
        // again. With the server at 5,000,000, a last time of 8,600,000 is kept and 8,600,001 goes
        // back to 5,000,000.
        if (m_lastMs < serverMs || m_lastMs > serverMs + kOneHourMs) {
            m_lastMs = serverMs;
            m_counter = 0;
        }
        schedule = changedLocked();
    }
    if (schedule)
        schedulePersist();
}

// Out-of-range values are clamped, not refused, and the clock is not marked dirty, so restoring
// alone causes no write.
void HlcClock::restore(std::int64_t lastMs, int counter, std::int64_t offsetMs) {
    std::lock_guard lock(m_lock);
    m_lastMs = std::clamp<std::int64_t>(lastMs, 0, kMaxMs);
    m_counter = std::clamp(counter, 0, kMaxCounter);
    m_offsetMs = std::clamp<std::int64_t>(offsetMs, -kMaxMs, kMaxMs);
}

QString HlcClock::node() const {
    std::lock_guard lock(m_lock);
    return m_node;
}

// Taken without a check: a node that is not 32 lower-case hex digits would give stamps that
// isHlcText refuses.
void HlcClock::setNode(const QString &node) {
    std::lock_guard lock(m_lock);
    m_node = node;
}

std::int64_t HlcClock::lastMs() const {
    std::lock_guard lock(m_lock);
    return m_lastMs;
}

int HlcClock::counter() const {
    std::lock_guard lock(m_lock);
    return m_counter;
}

std::int64_t HlcClock::offsetMs() const {
    std::lock_guard lock(m_lock);
    return m_offsetMs;
}

bool HlcClock::changedLocked() {
    m_clockDirty = true;
    // When this returns false, someone else picks up the dirty mark: leaveBatch, the queued run or
    // the end of persist. When it returns true, the caller must call schedulePersist, because the
    // flag set here blocks further scheduling until runDeferredPersist clears it.
    if (m_batchDepth < 1 && !m_persistScheduled && !m_persistRunning) {
        m_persistScheduled = true;
        return true;
    }
    return false;
}

void HlcClock::schedulePersist() {
    // Queued to the clock's own thread, so a stamp taken on the worker inside a
    // transaction never writes from there.
    QMetaObject::invokeMethod(this, [this] { runDeferredPersist(); }, Qt::QueuedConnection);
}

void HlcClock::runDeferredPersist() {
    bool due = false;
    {
        std::lock_guard lock(m_lock);
        m_persistScheduled = false;
        // A batch opened since the call was queued keeps the dirty mark and writes at its end; an
        // earlier persist may also have cleared it.
        due = m_batchDepth == 0 && m_clockDirty;
    }
    if (due)
        persist();
}

QCoro::Task<> HlcClock::persist() {
    QString last;
    std::optional<QString> offset; // none: the stored one still holds
    std::int64_t offsetMs = 0;
    {
        std::lock_guard lock(m_lock);
        // Cleared together with taking the copy, so a change made during the write sets it again
        // and is noticed afterwards.
        m_clockDirty = false;
        m_persistRunning = true;
        last = lastText(m_lastMs, m_counter);
        offsetMs = m_offsetMs;
        // An unknown stored offset compares unequal to every number, so it is written even when
        // the offset is 0.
        if (m_storedOffsetMs != m_offsetMs)
            offset = QString::number(m_offsetMs);
    }
    if (!m_store) {
        std::lock_guard lock(m_lock);
        m_persistRunning = false;
        co_return;
    }
    // Both keys in one job; a failure stays inside it.
    SyncStore *store = m_store;
    // The job works on copies, so it reads no field of the clock and needs no lock on it.
    auto write = [store, last, offset](db::Connection &c) {
        store->setMeta(c, QStringLiteral("hlc_last"), last);
        if (offset)
            store->setMeta(c, QStringLiteral("hlc_offset_ms"), *offset);
    };
    const bool written = co_await store->database().attempt(std::move(write));
    // A failed write is forgotten: the clock in memory stays authoritative and the next
    // change persists again.
    bool again = false;
    {
        std::lock_guard lock(m_lock);
        m_persistRunning = false;
        // The copy is recorded, not m_offsetMs, which may have changed while the write ran.
        if (written)
            m_storedOffsetMs = offsetMs;
        if (m_clockDirty && m_batchDepth < 1 && !m_persistScheduled) {
            m_persistScheduled = true;
            again = true;
        }
    }
    if (again)
        schedulePersist();
}

QCoro::Task<> HlcClock::restoreFromStore(QString deviceId) {
    if (!m_store)
        co_return;
    const QString lastKey = QStringLiteral("hlc_last");
    const QString offsetKey = QStringLiteral("hlc_offset_ms");
    const QString deviceKey = QStringLiteral("hlc_device");
    if (!isUid(deviceId)) {
        // Anything else would make every later stamp malformed.
        logText(kBadStoredValue, deviceKey);
        deviceId = newUid();
    }
    const std::optional<QString> device = deviceId;
    const std::optional<QString> last = co_await m_store->getMeta(lastKey);
    const std::optional<QString> offsetText = co_await m_store->getMeta(offsetKey);
    std::int64_t lastMs = 0;
    int counter = 0;
    // A missing value is no error and is not logged; one that is present but unreadable is. Both
    // leave 0 and 0.
    if (!parseLastText(last, lastMs, counter) && last)
        logText(kBadStoredValue, lastKey);
    const std::optional<std::int64_t> offset = parseOffsetText(offsetText);
    if (!offset && offsetText)
        logText(kBadStoredValue, offsetKey);
    // Overwrites whatever the clock did during the two reads above, so no stamp should be taken
    // until this has finished.
    restore(lastMs, counter, offset.value_or(0));
    {
        std::lock_guard lock(m_lock);
        // Stays empty for a missing or unreadable offset, so the next persist writes a good one.
        m_storedOffsetMs = offset;
    }
    setNode(deviceId);
    co_await m_store->setMeta(deviceKey, device);
}

void HlcClock::enterBatch() {
    std::lock_guard lock(m_lock);
    ++m_batchDepth;
}

bool HlcClock::leaveBatch() {
    std::lock_guard lock(m_lock);
    --m_batchDepth;
    // Batches nest: leaving an inner one, from depth 2 to 1, reports nothing due even if the clock
    // is dirty.
    return m_batchDepth == 0 && m_clockDirty;
}

// For example, 1700000000000 with counter 255 gives "1700000000000-ff".
QString HlcClock::lastText(std::int64_t lastMs, int counter) {
    return QString::number(lastMs) + QLatin1Char('-') + QString::number(counter, 16);
}

bool HlcClock::parseLastText(const std::optional<QString> &text, std::int64_t &lastMs,
                             int &counter) {
    lastMs = 0;
    counter = 0;
    if (!text)
        return false;
    // Splits at the first dash, so a text with a leading minus has an empty time part and is
    // refused.
    const qsizetype dash = text->indexOf(QLatin1Char('-'));
    if (dash < 0)
        return false;
    const std::optional<std::int64_t> ms = parseMs(QStringView(*text).left(dash));
    const QStringView counterText = QStringView(*text).mid(dash + 1);
    if (!ms || counterText.isEmpty() || counterText.size() > 4)
        return false;
    for (QChar c : counterText)
        if (!isLowerHexDigit(c))
            return false;
    // Set only after all checks, so a refused text leaves both at 0. Four hex digits reach at most
    // ffff, which is kMaxCounter.
    lastMs = *ms;
    counter = counterText.toInt(nullptr, 16);
    return true;
}

std::optional<std::int64_t> HlcClock::parseOffsetText(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    const QStringView view(*text);
    // Takes off one minus only: "-1500" gives -1500, while "-" and "--5" fail in parseMs.
    if (view.startsWith(u'-')) {
        const std::optional<std::int64_t> magnitude = parseMs(view.mid(1));
        return magnitude ? std::optional<std::int64_t>(-*magnitude) : std::nullopt;
    }
    return parseMs(view);
}

} // namespace qn
