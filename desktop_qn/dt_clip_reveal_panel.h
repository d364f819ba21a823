#pragma once

#include <QWidget>

namespace qn {

// Shows `width` of a child laid out at `fullWidth`, aligned to the top right,
// so a shrinking width hides the child from its left edge. While hidden the
// child takes no pointer input, no focus and leaves the accessibility tree.
class DtClipRevealPanel : public QWidget {
    Q_OBJECT
public:
    DtClipRevealPanel(QWidget *child, int width, int fullWidth, bool visible,
                      QWidget *parent = nullptr);
    void setWidths(int width, int fullWidth);
    void setRevealed(bool visible);
    bool isRevealed() const { return m_visible; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void place();
    QWidget *m_child;
    int m_width;
    int m_fullWidth;
    bool m_visible;
};

} // namespace qn
