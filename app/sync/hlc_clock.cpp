#include "app/sync/hlc_clock.h"

#include <QDateTime>

#include "app/store/day_keys.h"
#include "app/sync/sync_store.h"

namespace qn {
namespace {
constexpr int kMaxCounter = 0xFFFF;
constexpr std::int64_t kOneHourMs = 3'600'000;
} // namespace

HlcClock::HlcClock(SyncStore *store, SystemMs systemMs, QObject *parent)
    : QObject(parent), m_store(store), m_systemMs(std::move(systemMs)), m_node(newUid()) {
    if (!m_systemMs)
        m_systemMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

std::int64_t HlcClock::wallMsLocked() const { return m_systemMs() + m_offsetMs; }

HlcStamp HlcClock::now() {
    HlcStamp stamp;
    bool schedule = false;
    {
        std::lock_guard lock(m_lock);
        const std::int64_t w = wallMsLocked();
        if (m_lastMs < w) {
            m_lastMs = w;
            m_counter = 0;
        } else if (m_counter >= kMaxCounter) {
            ++m_lastMs;
            m_counter = 0;
        } else {
            ++m_counter;
        }
        schedule = changedLocked();
        stamp = HlcStamp{m_lastMs, m_counter, m_node};
    }
    if (schedule)
        schedulePersist();
    return stamp;
}

void HlcClock::observe(const QString &remoteStamp) {
    if (!isHlcText(remoteStamp))
        return;
    const HlcStamp r = parseHlc(remoteStamp);
    bool schedule = false;
    {
        std::lock_guard lock(m_lock);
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
    bool schedule = false;
    {
        std::lock_guard lock(m_lock);
        m_offsetMs = serverMs - m_systemMs();
        if (m_lastMs < serverMs || m_lastMs > serverMs + kOneHourMs) {
            m_lastMs = serverMs;
            m_counter = 0;
        }
        schedule = changedLocked();
    }
    if (schedule)
        schedulePersist();
}

void HlcClock::restore(std::int64_t lastMs, int counter, std::int64_t offsetMs) {
    std::lock_guard lock(m_lock);
    m_lastMs = lastMs;
    m_counter = counter;
    m_offsetMs = offsetMs;
}

QString HlcClock::node() const {
    std::lock_guard lock(m_lock);
    return m_node;
}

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
    if (m_batchDepth < 1 && !m_persistScheduled) {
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
        due = m_batchDepth == 0 && m_clockDirty;
    }
    if (due)
        persist();
}

QCoro::Task<> HlcClock::persist() {
    QString last;
    QString offset;
    {
        std::lock_guard lock(m_lock);
        m_clockDirty = false;
        last = lastText(m_lastMs, m_counter);
        offset = QString::number(m_offsetMs);
    }
    if (!m_store)
        co_return;
    // Both keys in one job; a failure stays inside it.
    SyncStore *store = m_store;
    auto write = [store, last, offset](db::Connection &c) {
        store->setMeta(c, QStringLiteral("hlc_last"), last);
        store->setMeta(c, QStringLiteral("hlc_offset_ms"), offset);
    };
    const bool written = co_await store->database().attempt(std::move(write));
    // A failed write is forgotten: the clock in memory stays authoritative and the next
    // change persists again.
    Q_UNUSED(written);
}

QCoro::Task<> HlcClock::restoreFromStore(QString deviceId) {
    if (!m_store)
        co_return;
    const QString lastKey = QStringLiteral("hlc_last");
    const QString offsetKey = QStringLiteral("hlc_offset_ms");
    const QString deviceKey = QStringLiteral("hlc_device");
    const std::optional<QString> device = deviceId;
    const std::optional<QString> last = co_await m_store->getMeta(lastKey);
    const std::optional<QString> offsetText = co_await m_store->getMeta(offsetKey);
    std::int64_t lastMs = 0;
    int counter = 0;
    parseLastText(last, lastMs, counter);
    bool ok = false;
    const std::int64_t offset = offsetText ? offsetText->toLongLong(&ok) : 0;
    restore(lastMs, counter, ok ? offset : 0);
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
    return m_batchDepth == 0 && m_clockDirty;
}

QString HlcClock::lastText(std::int64_t lastMs, int counter) {
    return QString::number(lastMs) + QLatin1Char('-') + QString::number(counter, 16);
}

void HlcClock::parseLastText(const std::optional<QString> &text, std::int64_t &lastMs, int &counter) {
    lastMs = 0;
    counter = 0;
    if (!text || !text->contains(QLatin1Char('-')))
        return;
    const qsizetype dash = text->indexOf(QLatin1Char('-'));
    bool ok = false;
    const std::int64_t ms = QStringView(*text).left(dash).toLongLong(&ok);
    lastMs = ok ? ms : 0;
    const int c = QStringView(*text).mid(dash + 1).toInt(&ok, 16);
    counter = ok ? c : 0;
}

} // namespace qn
