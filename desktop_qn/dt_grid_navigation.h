#pragma once

#include "desktop_qn/dt_button_kind.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace qn {

// The move a key stands for, when it is one of the grid keys.
std::optional<DtGridMove> dtGridMoveForKey(int key);
// The cell a move leads to from cell p in a grid of cellCount cells, seven
// columns wide; a row step keeps the column, pulled in on a short last row.
int dtApplyGridMove(DtGridMove move, int p, int cellCount);

// Keyboard movement over a seven-column grid of cells (the days of a month):
// turns keys that reach it from the grid or from inside it into moves and
// activations for its owner, which keeps the current cell.
class DtGridNavigation : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 7;

    struct Callbacks {
        std::function<void(int index, bool extend)> onMove;
        std::function<void(int index)> onActivate;
    };

    DtGridNavigation(QWidget *child, Callbacks callbacks, QWidget *parent = nullptr);

    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    void setCellCount(int cellCount);
    void setCurrentIndex(std::optional<int> index);
    int cellCount() const { return m_cellCount; }
    std::optional<int> currentIndex() const { return m_current; }
    QWidget *child() const { return m_child; }

    // Handles one key; true when it was handled (it stops here).
    bool handleKey(const QKeyEvent *event);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Whether the key is the grid's; with act, also runs the move or activation.
    bool process(const QKeyEvent *event, bool act);
    QWidget *m_child;
    Callbacks m_callbacks;
    int m_cellCount = 0;
    std::optional<int> m_current;
};

} // namespace qn
