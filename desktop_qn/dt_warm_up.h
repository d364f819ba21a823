#pragma once

// Work done ahead of a window's first dialog, once its own first frame is up: the
// fonts a dialog draws with loaded into the UI thread's font cache (fontconfig's match
// and the font file's set-up, a few milliseconds each the first time), so a dialog's
// first layout and paint find them ready.
//
//   runIdleSteps(context, steps)   runs the steps one per pass of the event loop, a
//                                  short slice each, so frames and input go between two;
//                                  stops when the context goes.
//   warmFontStep(font, sample)     a step that lays out and draws the sample in the font
//   kitFontWarmUpSteps(context)    one such step for each of the kit's text styles
//   dialogShadowWarmUpSteps(context)  the blurred pieces of a dialog frame's shadow in
//                                  the context's palette, which the kit keeps once made

#include <QFont>
#include <QString>
#include <functional>
#include <vector>

class QObject;
class QWidget;

namespace qn {

using IdleStep = std::function<void()>;

void runIdleSteps(QObject *context, std::vector<IdleStep> steps);
IdleStep warmFontStep(const QFont &font, const QString &sample);
std::vector<IdleStep> kitFontWarmUpSteps(const QWidget *context);
std::vector<IdleStep> dialogShadowWarmUpSteps(const QWidget *context);

} // namespace qn
