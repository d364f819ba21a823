/*
 * Times the paints of one window and condenses lists of timings into JSON summaries. The event
 * dispatcher's awake and aboutToBlock signals add up the thread's busy time, while an event filter
 * on the window delivers each UpdateRequest itself to measure it. The filter then resets the busy
 * time, hands the timing to the listeners and emits frameEnded, the signal waitEndOfFrame awaits.
 */
#include "app/harness/dev_frames.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <qcoro/qcorosignal.h>

#include "app/harness/dev_extensions.h"
#include "app/harness/dev_harness.h"

namespace qn {

// The first call must come from the UI thread once its event dispatcher exists, since the
// constructor connects to the calling thread's dispatcher. The clock is never deleted, so no
// destructor runs during exit.
FrameClock &FrameClock::instance() {
    static FrameClock *clock = new FrameClock;
    return *clock;
}

FrameClock::FrameClock() {
    m_clock.start();
    // The thread's busy time is what lies between waking and going back to wait.
    if (auto *dispatcher = QAbstractEventDispatcher::instance()) {
        // Only the first wake after a wait sets the mark; a later one would otherwise cut off work
        // already under way.
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
            if (m_awakeSince < 0)
                m_awakeSince = m_clock.nsecsElapsed() / 1000;
        });
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (m_awakeSince >= 0)
                m_busyUs += m_clock.nsecsElapsed() / 1000 - m_awakeSince;
            m_awakeSince = -1;
        });
    }
}

void FrameClock::attach(QWindow *window) {
    if (m_window == window)
        return;
    // The QPointer is null once the old window is destroyed, and then there is no filter to
    // remove.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

int FrameClock::addTimingsListener(Listener listener) {
    const int id = m_nextId++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void FrameClock::removeTimingsListener(int id) {
    m_listeners.erase(id);
}

qint64 FrameClock::busyUsSinceFrame() const {
    const qint64 now = m_clock.nsecsElapsed() / 1000;
    // With 3000 us stored, awake since 10000 and now at 12500, the answer is 5500.
    return m_busyUs + (m_awakeSince >= 0 ? now - m_awakeSince : 0);
}

bool FrameClock::eventFilter(QObject *watched, QEvent *event) {
    // m_painting lets the nested delivery below pass through this same filter to the window;
    // without it the filter would call itself endlessly.
    if (watched != m_window || event->type() != QEvent::UpdateRequest || m_painting)
        return false;
    // The window paints inside this one delivery; timing it means delivering it here.
    const qint64 build = busyUsSinceFrame();
    const qint64 start = m_clock.nsecsElapsed() / 1000;
    m_painting = true;
    QCoreApplication::sendEvent(watched, event);
    m_painting = false;
    const qint64 end = m_clock.nsecsElapsed() / 1000;
    const FrameTiming timing{.buildUs = std::max<qint64>(0, build), .rasterUs = end - start};
    // The next frame's build starts counting now.
    m_busyUs = 0;
    // The paint just timed must not count again as build time of the next frame. Time spent in the
    // listeners below does count there.
    if (m_awakeSince >= 0)
        m_awakeSince = end;
    ++m_frames;
    // Iterating a copy lets a listener add or remove listeners; one removed meanwhile is still
    // called for this frame.
    const auto listeners = m_listeners;
    for (const auto &[id, listener] : listeners)
        listener(timing);
    emit frameEnded();
    // The window has already had the event, so Qt must not deliver it again.
    return true;
}

QCoro::Task<bool> FrameClock::waitEndOfFrame(int limitMs) {
    QPointer<QWindow> window = m_window;
    // The short wait still yields to the event loop, so a caller that loops on a hidden window
    // does not spin.
    if (!window || !window->isExposed()) {
        co_await waitMs(16);
        co_return false;
    }
    window->requestUpdate();
    const auto ended =
        co_await qCoro(this, &FrameClock::frameEnded, std::chrono::milliseconds(limitMs));
    co_return ended.has_value();
}

QCoro::Task<> waitEndOfFrame() {
    co_await FrameClock::instance().waitEndOfFrame();
}

QJsonObject timingSummary(std::vector<qint64> times) {
    std::sort(times.begin(), times.end());
    if (times.empty())
        return DevObject{{"n", 0}};
    const auto n = static_cast<qint64>(times.size());
    // For 9, 1, 5, 3 the sorted index 4 / 2 = 2 gives 5, the upper of the two middle values.
    return DevObject{{"n", n},
                     {"minMs", times.front()},
                     {"medianMs", times[static_cast<std::size_t>(n / 2)]},
                     {"maxMs", times.back()}};
}

namespace {

qint64 percentile99(std::vector<qint64> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // 100 values give 99 * 0.99 = 98.01, so index 98; 10 values give 8.91, so index 9, the
    // largest.
    const auto index = static_cast<std::size_t>(std::llround((double(values.size()) - 1) * 0.99));
    return values[std::min(index, values.size() - 1)];
}

} // namespace

QJsonObject frameTimingReport(const std::vector<FrameTiming> &frames) {
    std::vector<qint64> build, raster;
    qint64 over = 0;
    for (const FrameTiming &f : frames) {
        build.push_back(f.buildUs);
        raster.push_back(f.rasterUs);
        // Each part is held against the limit by itself and a frame counts once: 10000 and 10000
        // is not over, 17000 and 17000 adds one.
        if (f.buildUs > 16700 || f.rasterUs > 16700)
            ++over;
    }
    const auto max = [](const std::vector<qint64> &v) {
        return v.empty() ? qint64(0) : *std::max_element(v.begin(), v.end());
    };
    return DevObject{{"frames", static_cast<qint64>(frames.size())},
                     {"buildMaxUs", max(build)},
                     {"buildP99Us", percentile99(build)},
                     {"rasterMaxUs", max(raster)},
                     {"rasterP99Us", percentile99(raster)},
                     {"overBudget", over}};
}

} // namespace qn
