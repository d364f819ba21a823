/*
 * Maps a menu's opening progress to eased height, row opacity and panel alpha, with no state
 * beyond two curves built on first use.
 */
#include "desktop_qn/dt_menu_reveal.h"

#include <QEasingCurve>
#include <QPointF>
#include <QtGlobal>

namespace qn {

namespace {
QEasingCurve cubic(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}
} // namespace

double menuRevealHeightFactor(double t) {
    if (t >= 1.0)
        return 1.0;
    if (t <= 0.0)
        return 0.0;
    static const QEasingCurve curve = cubic(0.05, 0.7, 0.1, 1.0);
    return curve.valueForProgress(t);
}

double menuRevealItemOpacity(int index, int count, double t) {
    if (t >= 1.0)
        return 1.0;
    if (t <= 0.0)
        return 0.0;
    // Four rows start at 0, 0.2, 0.4 and 0.6, so the last fade ends at t = 1; a single row would
    // divide by zero.
    const double start = count >= 2 ? index * 0.6 / (count - 1) : 0.0;
    const double local = qBound(0.0, (t - start) / 0.4, 1.0);
    static const QEasingCurve curve = cubic(0.0, 0.0, 0.58, 1.0);
    return curve.valueForProgress(local);
}

double menuRevealStyleFactor(double t) {
    return qBound(0.0, 3.0 * t, 1.0);
}

} // namespace qn
