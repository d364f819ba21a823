/*
 * Draws a horizontal bar in two modes: with a value, a segment from the start up to that fraction;
 * without one, a segment that travels along the track. setValue switches between them and animates
 * from the fraction on screen to the new one, while updateLoop creates or deletes the loop to suit
 * the value and the reduced motion setting. Both animations just store a number and request a
 * repaint, and segment() turns that state into the range to paint. The accessible interface reads
 * the target value, not the animated one.
 */
#include "component_qn/qn_progress_bar.h"

#include "component_qn/l10n/component_qn_localizations.h"
#include "component_qn/qn_phase_loop.h"
#include "component_qn/qn_scope.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <cmath>

namespace qn {

namespace {
// Starts fast and slows towards the end. The curve is built once and kept, as a bar with a value
// asks for it at each paint.
double easeOut(double t) {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(t);
}

// "45%" and "45" match; "45 %" and "4.5%" do not, and a bar with such a text is announced as an
// indicator without a numeric value.
bool isPercentNumber(const QString &text) {
    static const QRegularExpression number(QStringLiteral("^\\d+%?$"));
    return number.match(text).hasMatch();
}

class ProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressAccessible(QnProgressBar *bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}
    QnProgressBar *bar() const { return static_cast<QnProgressBar *>(widget()); }
    bool isNumeric() const { return bar()->value() && isPercentNumber(bar()->percentText()); }

    QAccessible::Role role() const override {
        if (!bar()->value())
            return QAccessible::Animation; // a loading spinner
        return isNumeric() ? QAccessible::ProgressBar : QAccessible::Indicator;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = !bar()->value();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return bar()->semanticsLabel();
        if (t == QAccessible::Value)
            return bar()->percentText();
        return QAccessibleWidget::text(t);
    }
    // The value interface is withheld while the bar is not numeric, so a loading bar does not pass
    // for one standing at 0.
    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && isNumeric())
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override {
        return qRound(QnProgressBar::clampFraction(bar()->value().value_or(0)) * 100.0);
    }
    // Progress is read-only to assistive tools, so a request to set it is ignored.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface *progressFactory(const QString &, QObject *object) {
    if (auto *bar = qobject_cast<QnProgressBar *>(object))
        return new ProgressAccessible(bar);
    // Null lets Qt go on to its other factories for objects of other classes.
    return nullptr;
}
} // namespace

double QnProgressBar::clampFraction(double v) {
    // Tested first because comparisons with NaN are false, and std::clamp would let it through.
    if (std::isnan(v))
        return 0.0;
    return std::clamp(v, 0.0, 1.0);
}

// The segment is 0.35 long and slides in from before the track. Phase 0 gives {0, 0}, 0.5 gives
// {0.325, 0.675} and 1 gives {1, 1}; being empty at both ends, it wraps round without a visible
// jump.
std::pair<double, double> QnProgressBar::loopSegment(double t) {
    const double x = 1.35 * t - 0.35;
    return {std::clamp(x, 0.0, 1.0), std::clamp(x + 0.35, 0.0, 1.0)};
}

QnProgressBar::QnProgressBar(std::optional<double> value, const QString &semanticsLabel,
                             QWidget *parent)
    : QWidget(parent)
    , m_label(semanticsLabel) {
    // A static initialiser runs once, so the first bar registers the factory for all later ones.
    static const bool installed = [] {
        QAccessible::installFactory(progressFactory);
        return true;
    }();
    (void)installed;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(semanticsLabel);
    // The controller runs over progress from 0 to 1, not over the value, so a new target changes
    // m_from and m_to and leaves these settings alone.
    m_controller.setDuration(kValueMs);
    m_controller.setStartValue(0.0);
    m_controller.setEndValue(1.0);
    connect(&m_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_controllerValue = v.toDouble();
        update();
    });
    if (value) {
        m_value = clampFraction(*value);
        m_from = m_to = *m_value;
    }
    updateLoop();
}

void QnProgressBar::setValue(std::optional<double> value) {
    if (value)
        value = clampFraction(*value);
    const std::optional<double> previous = m_value;
    m_value = value;
    if (value) {
        const double a = *value;
        // Coming from the loop there is no fraction to start from, so the bar goes straight to the
        // value.
        if (!previous) {
            m_from = m_to = a;
            m_controller.stop();
            m_controllerValue = 1.0;
        } else if (a != m_to) {
            if (isMotionReduced(this)) {
                m_from = m_to = a;
                m_controller.stop();
                m_controllerValue = 1.0;
            } else {
                // Must be read before m_to and m_controllerValue change, as displayedValue() uses
                // both. A run from 0.2 to 0.6 interrupted at 0.5 then goes on from 0.5 without a
                // jump.
                m_from = displayedValue();
                m_to = a;
                m_controller.stop();
                m_controllerValue = 0.0;
                m_controller.start();
            }
        }
    }
    updateLoop();
    update();
    QAccessibleValueChangeEvent event(this, qRound(clampFraction(m_value.value_or(0)) * 100.0));
    QAccessible::updateAccessibility(&event);
}

void QnProgressBar::setSemanticsLabel(const QString &label) {
    m_label = label;
    setAccessibleName(label);
}

double QnProgressBar::displayedValue() const {
    return m_from + (m_to - m_from) * easeOut(m_controllerValue);
}

std::pair<double, double> QnProgressBar::segment() const {
    if (m_value)
        return {0.0, displayedValue()};
    if (m_loop)
        return loopSegment(m_loopPhase);
    // The loop's segment at phase 0.5, held still when motion is reduced.
    return {0.325, 0.675};
}

void QnProgressBar::setLoopPhase(double t) {
    m_loopPhase = t;
    update();
}

QString QnProgressBar::percentText() const {
    if (!m_value)
        return QString();
    // Taken from the target, so the text is at the new percentage while the bar is still moving
    // there.
    const qint64 percent = std::llround(clampFraction(*m_value) * 100.0);
    return componentQnLocalizationsOf(this)->percentValue(percent);
}

// Can be called at any time: a loop already in the wanted state is left running. m_loop must be
// null after the delete, since segment() reads it to tell whether the loop runs.
void QnProgressBar::updateLoop() {
    const bool wanted = !m_value && !isMotionReduced(this);
    if (!wanted && m_loop) {
        delete m_loop;
        m_loop = nullptr;
    } else if (wanted && !m_loop) {
        m_loop = newPhaseLoop(this, kLoopMs, [this](double phase) { setLoopPhase(phase); });
        m_loop->start();
    }
}

//  track: skeletonBase, radius h / 2; segment: progressFill, clipped to the track.
void QnProgressBar::paintEvent(QPaintEvent *) {
    const ThemePalette &palette = themePaletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), height());
    const double radius = height() / 2.0;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    p.fillPath(trackPath, palette.skeletonBase());
    auto [start, end] = segment();
    if (start < end) {
        // Mirrors the range for right-to-left layouts: {0, 0.3} becomes {0.7, 1}. The pair is
        // computed in full before either end is assigned.
        if (layoutDirection() == Qt::RightToLeft)
            std::tie(start, end) = std::pair{1.0 - end, 1.0 - start};
        p.save();
        // A segment narrower than the bar's height gets smaller corners than the track and would
        // stick out of its round ends without the clip.
        p.setClipPath(trackPath);
        QPainterPath fill;
        fill.addRoundedRect(QRectF(start * width(), 0, (end - start) * width(), height()), radius,
                            radius);
        p.fillPath(fill, palette.progressFill());
        p.restore();
    }
    if (palette.highContrast) {
        p.setPen(QPen(palette.text, 1.0));
        p.setBrush(Qt::NoBrush);
        // The inset of half a pixel keeps the 1 px outline inside the widget, and the radius
        // shrinks with it.
        p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }
}

bool QnProgressBar::event(QEvent *event) {
    if (event->type() == kQnScopeChangedEvent) {
        updateLoop();
        update();
        return true;
    }
    return QWidget::event(event);
}

void QnProgressBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The motion setting is asked for again here, as the bar may have been given another parent
    // since it was constructed.
    updateLoop();
}

} // namespace qn
