#pragma once

// A floating panel next to a control (a picker opened from a button): a popup
// layer whose transparent barrier dismisses it on a press outside. It sits
// 4 px below the anchor, or above it when only there it fits, always 8 px
// inside the window.
//
//   auto chosen = co_await showDtPopover(this, anchorGlobalRect,
//       [](QWidget *) { return new Picker; }, {.semanticLabel = …, .width = 300});
//   // inside the content: closeDtPopover(this, value);

#include "desktop_qn/dt_button_kind.h"
#include "desktop_qn/dt_overlay_host.h"

#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace qn {

class DtSurface;

struct DtPopoverOptions {
    QString semanticLabel = {};
    double width = 300;
    double maxHeight = 480;
    DtPopoverPlacement placement = DtPopoverPlacement::below;
};

// The panel's rect for a content height, in an area of the given size, from
// an anchor rect in the same coordinates.
QRect dtPopoverRect(const QRect &anchor, const QSize &area, double width, double maxHeight,
                    int contentHeight);
// The panel's width and its height limit in such an area.
int dtPopoverWidth(const QSize &area, double width);
int dtPopoverMaxHeight(const QSize &area, double maxHeight);

// The layer's content: the floating surface holding the built content, and
// the reveal (growing down from the top while it fades in).
class DtPopoverFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRevealMs = 200;

    DtPopoverFrame(QWidget *content, QRect anchor, DtPopoverOptions options, bool animate,
                   QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }
    // The panel (without the shadow margin) in the frame's parent.
    QRect panelGeometry() const;
    bool animates() const { return m_animate; }
    double reveal() const { return m_reveal; }
    // Where the frame goes in an area: the panel rect grown by the surface's shadow margin.
    QRect placeIn(const QRect &area) const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void setReveal(double t);
    QWidget *m_content;
    DtSurface *m_surface;
    QRect m_anchor;
    DtPopoverOptions m_options;
    bool m_animate;
    double m_reveal = 1.0;
    QVariantAnimation m_animation;
};

// Opens the popover; anchorRect is in screen coordinates. The builder is
// called with the layer as context (the caller's palette and catalogues).
DtOverlayLayer *openDtPopover(QWidget *context, const QRect &anchorRect,
                              const std::function<QWidget *(QWidget *)> &builder,
                              DtPopoverOptions options);
// The value the content closes it with, or none when dismissed.
QCoro::Task<std::optional<QVariant>> showDtPopover(QWidget *context, QRect anchorRect,
                                                   std::function<QWidget *(QWidget *)> builder,
                                                   DtPopoverOptions options);
// Closes the popover (or any layer) that widget lies in, with value.
void closeDtPopover(QWidget *inside, const QVariant &value);

} // namespace qn
