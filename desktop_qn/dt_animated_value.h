#pragma once

#include <QVariantAnimation>
#include <QWidget>
#include <functional>

namespace qn {

// A number a control animates towards a target, restarting from the value on
// screen. Hidden controls, controls not drawn since they were shown and zero durations
// jump: what was never on screen has nothing to move from.
class DtAnimatedValue : public QObject {
    Q_OBJECT
public:
    DtAnimatedValue(QWidget *owner, double initial = 0.0);

    double value() const { return m_value; }
    double target() const { return m_target; }
    void animateTo(double target, int durationMs);
    // An entrance: from start, what a control just shown stands for before it is drawn
    // (nothing, for a fade-in), whether drawn yet or not.
    void animateFrom(double start, double target, int durationMs);
    void jumpTo(double target);
    // Jumps to the current target (a theme change never animates).
    void finish();
    void setEasing(const QEasingCurve &curve) { m_animation.setEasingCurve(curve); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // From start towards target, or there at once.
    void run(double start, double target, int durationMs);

    QWidget *m_owner;
    bool m_drawn = false;
    double m_value;
    double m_target;
    QVariantAnimation m_animation;
};

} // namespace qn
