#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <map>
#include <qcoro/qcorotask.h>
#include <vector>

namespace qn {

// One frame of the window: build is the UI thread's work since the previous frame that
// led to it (events, state, layout), raster the painting of the window and its flush
// to the screen, both in microseconds.
struct FrameTiming {
    qint64 buildUs = 0;
    qint64 rasterUs = 0;
};

// The frames of the main window as the engine reports them: every paint of the
// window is one frame, timed as it happens.
class FrameClock : public QObject {
    Q_OBJECT
public:
    static FrameClock &instance();

    // Follows the frames of this window from now on (the last one given).
    void attach(QWindow *window);
    QWindow *window() const { return m_window; }

    using Listener = std::function<void(const FrameTiming &)>;
    int addTimingsListener(Listener listener);
    void removeTimingsListener(int id);
    qint64 framesSeen() const { return m_frames; }

    // Asks for a frame and resumes when the next one has ended; false when none came
    // within limitMs (a window that is not shown draws none).
    QCoro::Task<bool> waitEndOfFrame(int limitMs = 1000);

signals:
    void frameEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FrameClock();
    qint64 busyUsSinceFrame() const;

    QPointer<QWindow> m_window;
    QElapsedTimer m_clock;
    qint64 m_busyUs = 0;      // the thread's work since the last frame ended
    qint64 m_awakeSince = -1; // when the thread woke, or -1 while it waits
    bool m_painting = false;
    qint64 m_frames = 0;
    int m_nextId = 1;
    std::map<int, Listener> m_listeners;
};

// A signal to await, for waits on things that report through listeners.
class DevSignal : public QObject {
    Q_OBJECT
signals:
    void fired();
};

// The toolkit's frame: asks for one and waits for its end (see FrameClock).
QCoro::Task<> waitEndOfFrame();

// The bench's summaries: times sorted, with the median at n / 2; frames with the
// 99th percentile at round((n - 1) * 0.99) and those over a 60 Hz budget.
QJsonObject timingSummary(std::vector<qint64> times);
QJsonObject frameTimingReport(const std::vector<FrameTiming> &frames);

} // namespace qn
