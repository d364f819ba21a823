#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

namespace qn {

// A focus ring outside a control, past a band in the surface colour, for a
// control whose fill or selection border has the ring's own colour, where a
// ring drawn on the control would not show. The ring is a widget beside the
// control, on the nearest ancestor with room for it (never past a scrolling
// content), so a row drawn tight around the control does not cut it.
class DtFocusHalo : public QObject {
public:
    // controlRadius: the corner radius of the control's outline.
    DtFocusHalo(QWidget *control, double controlRadius);
    ~DtFocusHalo() override;

    // Shows the ring at that strength (0 hides it) and follows the control.
    void setStrength(double strength);
    // Re-places and re-colours the ring (after a move or a palette change).
    void sync();
    // The outlined part of the control, in its own coordinates, where that is
    // not the whole control (a tile with its name below); default: all of it.
    void setBox(std::optional<QRect> box);

    // The ring's widget while it is shown; null otherwise. For tests.
    QWidget *ringWidget() const;
    // How far the ring reaches past the control's edges.
    static int reach();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Ring;
    QWidget *hostFor(QRect &ringRect) const;
    void watch(QWidget *host);

    QWidget *m_control;
    double m_radius;
    double m_strength = 0;
    std::optional<QRect> m_box;
    QPointer<Ring> m_ring;
    std::vector<QPointer<QWidget>> m_watched;
};

} // namespace qn
