#pragma once

#include <QVariantAnimation>
#include <QWidget>
#include <functional>

namespace qn {

// Runs a 250 ms entrance once, when first shown: the builder gets the
// progress (0..1) on every frame and a restart callback. With animate off,
// or with reduced motion, the progress is 1 from the first frame.
class DtEntranceAnimation : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<void(QWidget *content, double progress,
                                       const std::function<void()> &restart)>;
    static constexpr int kDurationMs = 250;

    DtEntranceAnimation(QWidget *content, bool animate, Builder builder, QWidget *parent = nullptr);

    double progress() const { return m_progress; }
    bool isRunning() const { return m_animation.state() == QAbstractAnimation::Running; }
    void restart();
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void apply();
    QWidget *m_content;
    bool m_animate;
    bool m_started = false;
    Builder m_builder;
    double m_progress;
    QVariantAnimation m_animation;
};

} // namespace qn
