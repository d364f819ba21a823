#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "desktop_qn/dt_inline_editable.h"
#include <functional>
#include <optional>

#include "app/home/home_layout.h"
#include "app/home/sidebar_tags_controller.h"
#include "core/broadcast.h"

namespace qn {

class DtCollapsibleSection;
class DtInlineEditable;
class DtResizeHandle;
class DtSidebar;
class DtSidebarItem;
class DtVirtualList;

// The sidebar: the Journal section with Calendar and Timeline, the Tags section with
// one row per tag and its count, renamed in place or deleted after a question. The tag
// rows are a virtual list: row widgets exist only for the rows in view.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(HomeSection)> onSectionSelected;
        std::function<void(std::int64_t tagId)> onTagSelected;
        std::function<void()> onOpenSettings;
        std::function<void()> onOpenAccount;
        // The card at the sidebar's foot (the account); none: no footer.
        std::function<QWidget *(QWidget *parent)> makeFooter;
    };
    SidebarView(SidebarTagsController &controller, Callbacks callbacks, QWidget *parent = nullptr);
    ~SidebarView() override;

    void setInputs(HomeSection section, std::optional<std::int64_t> timelineTagId);
    std::optional<std::int64_t> renamingTagId() const { return m_renamingTagId; }
    void startRename(std::int64_t tagId);
    void confirmDelete(const Tag &tag);
    // The row of a tag while it has a widget (it is in view, or the keyboard is near it).
    DtSidebarItem *tagRow(std::int64_t tagId) const;
    DtVirtualList *tagList() const { return m_tagList; }
    DtInlineEditable *renameField() const { return m_renameField; }
    DtSidebarItem *calendarRow() const { return m_calendarRow; }
    DtSidebarItem *timelineRow() const { return m_timelineRow; }
    QWidget *emptyTagsCaption() const { return m_emptyCaption; }
    DtCollapsibleSection *tagsSection() const { return m_tagsSection; }
    DtCollapsibleSection *journalSection() const { return m_journalSection; }

protected:
    bool event(QEvent *event) override;

private:
    void rebuild();
    void rebuildTags();
    void bindTagRow(DtSidebarItem *row, int index);
    std::optional<Tag> tagOfRow(const QWidget *row) const;
    QWidget *makeRenameRow(const Tag &tag);
    void showFeedback(const SidebarTagsState &state);

    SidebarTagsController &m_controller;
    Callbacks m_callbacks;
    Subscription m_states;
    HomeSection m_section = HomeSection::calendar;
    std::optional<std::int64_t> m_tagId;
    std::optional<std::int64_t> m_renamingTagId;
    int m_feedbackRevision = 0;
    bool m_journalCollapsed = false;
    bool m_tagsCollapsed = false;
    DtSidebar *m_sidebar = nullptr;
    DtCollapsibleSection *m_journalSection = nullptr;
    DtCollapsibleSection *m_tagsSection = nullptr;
    DtSidebarItem *m_calendarRow = nullptr;
    DtSidebarItem *m_timelineRow = nullptr;
    QWidget *m_emptyCaption = nullptr;
    DtVirtualList *m_tagList = nullptr;
    QPointer<QWidget> m_renameRow;
    std::optional<std::int64_t> m_renameRowTagId;
    QPointer<DtInlineEditable> m_renameField;
};

// Where the split puts the sidebar for an available width W.
struct SidebarSplitGeometry {
    double width = 0; // the sidebar's laid-out width
    double shown = 0; // the part of it on screen
    bool divider = false;
    bool handle = false;
    double handleLeft = 0;
    friend bool operator==(const SidebarSplitGeometry &, const SidebarSplitGeometry &) = default;
};
// The ease-in-out cubic (0.645, 0.045, 0.355, 1.0) of the visibility.
double sidebarEase(double visibility);
SidebarSplitGeometry sidebarSplitGeometry(double availableWidth, double sidebarWidth,
                                          std::optional<double> dragWidth, double visibility);

// The sidebar beside the content: shown and hidden with a slide, its width dragged,
// hidden when dragged far enough left; the content keeps 480 whenever the window allows.
class SidebarSplit : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinWidth = 200;
    static constexpr double kMaxWidth = 480;
    static constexpr double kMinContent = 480;
    static constexpr double kCollapseBelow = 152;
    static constexpr int kAnimationMs = 180;
    struct Callbacks {
        std::function<void(double)> onSidebarWidthChanged;
        std::function<void(bool)> onSidebarVisibleChanged;
    };
    SidebarSplit(QWidget *sidebar, QWidget *content, Callbacks callbacks, double sidebarWidth,
                 bool sidebarVisible, QWidget *parent = nullptr);

    void setInputs(double sidebarWidth, bool sidebarVisible);
    double visibility() const { return m_visibility; }
    std::optional<double> dragWidth() const { return m_dragWidth; }
    bool collapsedByDrag() const { return m_collapsedByDrag; }
    SidebarSplitGeometry geometryNow() const;
    DtResizeHandle *handle() const { return m_handle; }
    QWidget *sidebarClip() const { return m_clip; }
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }

    // The drag, as the handle reports it.
    void dragStart();
    void dragUpdate(double dx);
    void dragEnd();

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    void place();

    QWidget *m_sidebar;
    QWidget *m_content;
    QWidget *m_clip;
    DtResizeHandle *m_handle;
    Callbacks m_callbacks;
    double m_width;
    bool m_visible;
    double m_visibility;
    std::optional<double> m_dragWidth;
    double m_dragStartWidth = 0;
    double m_dragDelta = 0;
    bool m_collapsedByDrag = false;
    bool m_dragMoved = false;
    QVariantAnimation m_animation;
};

} // namespace qn
