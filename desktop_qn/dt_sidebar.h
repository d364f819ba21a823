#pragma once

#include <QWidget>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace qn {

// The panel-coloured sidebar column: an optional drag strip under the window's
// title bar, the scrolling navigation rows, a divider and the footer.
class DtSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleBarStrip = 28;

    // contentUnderTitleBar: the window draws its content under the title bar,
    // so the top strip belongs to the window's drag region.
    DtSidebar(std::vector<QWidget *> children, QWidget *footer, bool contentUnderTitleBar,
              const QString &semanticLabel, QWidget *parent = nullptr);

    void setChildren(std::vector<QWidget *> children);
    void setContentUnderTitleBar(bool under);
    QWidget *titleBarStrip() const { return m_strip; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *footer() const { return m_footer; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *m_strip;
    QScrollArea *m_scroll;
    QVBoxLayout *m_rows;
    QWidget *m_divider;
    QWidget *m_footer;
    std::vector<QWidget *> m_children;
};

} // namespace qn
