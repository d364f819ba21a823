#pragma once

#include "desktop_qn/dt_settings_section.h"

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qn {

class DtIconButton;
class DtNavItem;

// The settings dialog's size in a window: 880 × 600, each limited to the
// window's size minus 48 (never below 0).
QSize dtSettingsDialogSize(QSize window);

// The two panes of the settings dialog: the section list on the left, with
// keyboard movement among the enabled sections, and the shown section's
// title, close button, content and optional footer on the right. It keeps no
// selection of its own: the owner passes the selected id and rebuilds on change.
class DtSettingsLayout : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        std::function<void(const QString &id)> onSelect;
        std::function<void()> onClose;
        // The close button's tooltip: the Desktop catalogue's close message.
        QString closeTooltip;
        double sidebarWidth = 220;
    };

    explicit DtSettingsLayout(Options options, QWidget *parent = nullptr);

    void setSections(std::vector<DtSettingsSection> sections);
    void setSelectedId(const QString &id);
    // The shown section's view; the layout takes it (and drops the one before).
    void setContent(QWidget *content);
    void setFooter(QWidget *footer);

    const std::vector<DtSettingsSection> &sections() const { return m_sections; }
    QString selectedId() const { return m_selectedId; }
    // selectedId when that section is enabled, else the first enabled one.
    std::optional<QString> currentId() const;
    // The row of a section ("DtSettingsLayout " + id), or null.
    DtNavItem *navItem(const QString &id) const;
    QScrollArea *contentScroll() const { return m_contentScroll; }
    QLabel *contentTitle() const { return m_contentTitle; }
    DtIconButton *closeButton() const { return m_close; }
    QWidget *footer() const { return m_footer; }
    QWidget *sectionList() const { return m_list; }

    // Arrow Up and Down, Home and End in the section list.
    bool handleListKey(QKeyEvent *event);
    // Tab stops (in the focus chain's order) in the frame's order: the section
    // list, the section's form, the footer, then the close button, so the
    // first Tab from the list reaches the form.
    std::vector<QWidget *> orderTabStops(const std::vector<QWidget *> &chain) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *) override;

private:
    void rebuildNodes();
    void applyTabOrder();
    void refresh();
    std::vector<QString> enabledIds() const;

    Options m_options;
    std::vector<DtSettingsSection> m_sections;
    QString m_selectedId;
    std::map<QString, DtNavItem *> m_nodes;
    QWidget *m_left;
    QScrollArea *m_listScroll;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    QLabel *m_contentTitle;
    DtIconButton *m_close;
    QScrollArea *m_contentScroll;
    QWidget *m_content = nullptr;
    QWidget *m_footerBox;
    QWidget *m_footerSeparator;
    QWidget *m_footer = nullptr;
};

} // namespace qn
