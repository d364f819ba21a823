#pragma once

#include <QWidget>
#include <vector>

namespace qn {

class QnShimmerScope;
class QnSkeleton;

// Placeholder rows shown while a list loads: a 16 px box and a bar whose
// width cycles through six fractions, all under one shimmer sweep.
class DtSkeletonList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28;

    // label: the Desktop catalogue's loading message.
    DtSkeletonList(int count, const QString &label, QWidget *parent = nullptr);

    // The bar's share of the room beside the box in row j.
    static double barFraction(int row);
    int count() const { return m_count; }
    QnShimmerScope *scope() const { return m_scope; }
    // The bars, row by row.
    const std::vector<QnSkeleton *> &bars() const { return m_bars; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void placeRows();
    int m_count;
    QnShimmerScope *m_scope;
    QWidget *m_column;
    std::vector<QnSkeleton *> m_boxes;
    std::vector<QnSkeleton *> m_bars;
};

} // namespace qn
