/*
 * Builds a column of placeholder rows and lays them out by hand. A resize goes from the list to
 * the shimmer scope, from there to the column, and then to the boxes and bars, which share the row
 * number as their index.
 */
#include "desktop_qn/dt_skeleton_list.h"

#include "component_qn/qn_shimmer.h"

#include <array>
#include <cmath>

namespace qn {

namespace {
constexpr int kPadX = 8;
constexpr int kBox = 16;
constexpr int kGap = 8;
constexpr int kBarHeight = 10;
constexpr std::array<double, 6> kFractions{0.72, 0.5, 0.86, 0.6, 0.4, 0.78};
} // namespace

double DtSkeletonList::barFraction(int row) {
    // Row 6 starts the cycle again, since 6 % 6 = 0 gives 0.72. The row must not be negative: the
    // remainder would become a huge index.
    return kFractions[static_cast<std::size_t>(row % static_cast<int>(kFractions.size()))];
}

DtSkeletonList::DtSkeletonList(int count, const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_count(std::max(0, count)) {
    // Has no parent yet; it is handed to the scope once its rows exist.
    m_column = new QWidget;
    for (int j = 0; j < m_count; ++j) {
        m_boxes.push_back(new QnSkeleton(kBox, kBox, m_column));
        m_bars.push_back(new QnSkeleton(std::nullopt, kBarHeight, m_column));
    }
    m_scope = new QnShimmerScope(m_column, label, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DtSkeletonList::sizeHint() const {
    // Counts no width for the bars, which take whatever room the layout gives beyond this.
    return {2 * kPadX + kBox + kGap, m_count * kRowHeight};
}

void DtSkeletonList::resizeEvent(QResizeEvent *) {
    m_scope->setGeometry(rect());
    m_column->setGeometry(m_scope->rect());
    placeRows();
}

void DtSkeletonList::placeRows() {
    // At a width of 232 the room is 232 - 16 - 16 - 8 = 192, so the bar in row 0 is 192 * 0.72 =
    // 138 px after rounding.
    const int room = std::max(0, width() - 2 * kPadX - kBox - kGap);
    for (int j = 0; j < m_count; ++j) {
        const int top = j * kRowHeight;
        m_boxes[j]->setGeometry(kPadX, top + (kRowHeight - kBox) / 2, kBox, kBox);
        const int barWidth = static_cast<int>(std::round(room * barFraction(j)));
        m_bars[j]->setGeometry(kPadX + kBox + kGap, top + (kRowHeight - kBarHeight) / 2, barWidth,
                               kBarHeight);
    }
}

} // namespace qn
