/*
 * Feeds a builder callback with a progress value while an animation runs, and keeps the content as
 * large as this widget. The first show event starts the run, and restart() plays it again. Each
 * frame stores the progress before apply() hands it to the builder.
 */
#include "desktop_qn/dt_entrance_animation.h"

#include "component_qn/qn_scope.h"

namespace qn {

DtEntranceAnimation::DtEntranceAnimation(QWidget *content, bool animate, Builder builder,
                                         QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_animate(animate)
    , m_builder(std::move(builder))
    , m_progress(animate ? 0.0 : 1.0) {
    if (m_content)
        m_content->setParent(this);
    m_animation.setDuration(kDurationMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        apply();
    });
}

QSize DtEntranceAnimation::sizeHint() const {
    return m_content ? m_content->sizeHint() : QSize();
}

void DtEntranceAnimation::restart() {
    if (!m_animate)
        return;
    m_animation.stop();
    // Reduced motion is read once here, not listened to.
    if (isMotionReduced(this)) {
        m_progress = 1.0;
        apply();
        return;
    }
    m_progress = 0.0;
    apply();
    m_animation.start();
}

void DtEntranceAnimation::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Hiding and showing the widget again does not replay the entrance. With animate off, this is
    // where the builder gets its call with progress 1.
    if (!m_started) {
        m_started = true;
        if (m_animate)
            restart();
        else
            apply();
    }
}

void DtEntranceAnimation::resizeEvent(QResizeEvent *) {
    if (m_content)
        m_content->setGeometry(rect());
}

void DtEntranceAnimation::apply() {
    // The restart callback captures this widget, so a builder must not call it after the widget is
    // gone.
    if (m_builder)
        m_builder(m_content, m_progress, [this] { restart(); });
    update();
}

} // namespace qn
