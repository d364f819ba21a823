#pragma once

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

namespace qn {

// A loading area: one highlight band sweeps across all its placeholders every
// 1.5 s (still with reduced motion). Assistive technology sees one node with
// the label instead of the placeholders.
class QnShimmerScope : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLoopMs = 1500;

    QnShimmerScope(QWidget *child, const QString &label, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    QString label() const { return m_label; }
    // The sweep's value (0..1), or none when motion is reduced.
    std::optional<double> phase() const;
    bool isAnimating() const { return m_loop != nullptr; }
    void setPhase(double t);
    QColor baseColour() const;
    QColor highlightColour() const;

    static QnShimmerScope *of(const QWidget *widget);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void updateLoop();
    QWidget *m_child;
    QString m_label;
    QVariantAnimation *m_loop = nullptr;
    double m_phase = 0;
};

// One grey placeholder box, radius 4, painted from its scope's sweep.
class QnSkeleton : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 4;
    // The flat colour outside any scope.
    static QColor fallbackColour() { return QColor(0xE0, 0xE0, 0xE0); }

    QnSkeleton(std::optional<double> width, double height, QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // The gradient's left edge in the box's coordinates, for a scope width W,
    // the box's x offset d in the scope and the phase t: −d + 2tW − W.
    static double bandLeft(double scopeWidth, double offset, double t);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<double> m_width;
    double m_height;
};

// Fills the rect inset by 2 px (radius 8) and draws its outline in 6 px dashes
// with 4 px gaps, 2 px wide. Used by the drop zone.
struct DashedOutlinePainter {
    QColor strokeColour;
    QColor fillColour;
    void paint(QPainter &painter, const QSizeF &size) const;
    // Repaint when either colour changes.
    bool shouldRepaint(const DashedOutlinePainter &old) const { return !(old == *this); }
    friend bool operator==(const DashedOutlinePainter &, const DashedOutlinePainter &) = default;
};

} // namespace qn
