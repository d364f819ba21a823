#pragma once

#include "component_qn/qn_icons.h"

#include <QWidget>
#include <optional>
#include <vector>

namespace qn {

// What stands in place of an empty list: an optional icon, a title, an
// optional message and actions, centred, at most 400 wide.
class DtEmptyState : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 400;

    DtEmptyState(const QString &title, std::optional<QString> message = std::nullopt,
                 std::optional<QnIcons> icon = std::nullopt, std::vector<QWidget *> actions = {},
                 QWidget *parent = nullptr);

    // As wide as it may be: a layout that aligns it gives it the room up to that.
    QSize sizeHint() const override;

    QWidget *titleView() const { return m_title; }
    QWidget *messageView() const { return m_message; }
    QWidget *iconView() const { return m_icon; }
    const std::vector<QWidget *> &actions() const { return m_actions; }

private:
    QWidget *m_title = nullptr;
    QWidget *m_message = nullptr;
    QWidget *m_icon = nullptr;
    std::vector<QWidget *> m_actions;
};

} // namespace qn
