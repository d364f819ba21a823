#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

namespace qn {

// A started one-shot timer; destroying it cancels it.
class EditorTimer {
public:
    virtual ~EditorTimer() = default;
};

// The editor's sense of time passing: one-shot timers (autosave, the waits with a time
// limit) and a monotonic stopwatch reading. Tests hand in a clock they move by hand.
class EditorTimers {
public:
    virtual ~EditorTimers() = default;
    [[nodiscard]] virtual std::unique_ptr<EditorTimer> singleShot(int ms,
                                                                  std::function<void()> fire) = 0;
    virtual std::int64_t elapsedMs() const = 0;
};

// The real ones: QTimer on the UI thread and a steady clock.
class QtEditorTimers final : public EditorTimers {
public:
    QtEditorTimers() { m_started.start(); }
    std::unique_ptr<EditorTimer> singleShot(int ms, std::function<void()> fire) override;
    std::int64_t elapsedMs() const override { return m_started.elapsed(); }

private:
    QElapsedTimer m_started;
};

} // namespace qn
