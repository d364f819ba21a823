#pragma once

#include <QVariantAnimation>

namespace qn {

// An endless animation of a phase from 0 to 1 every durationMs, owned by owner, that hands
// each phase to onPhase while owner lives; the caller starts it.
template <class OnPhase>
QVariantAnimation *newPhaseLoop(QObject *owner, int durationMs, OnPhase onPhase) {
    auto *loop = new QVariantAnimation(owner);
    loop->setDuration(durationMs);
    loop->setStartValue(0.0);
    loop->setEndValue(1.0);
    loop->setLoopCount(-1);
    QObject::connect(loop, &QVariantAnimation::valueChanged, owner,
                     [onPhase](const QVariant &v) { onPhase(v.toDouble()); });
    return loop;
}

} // namespace qn
