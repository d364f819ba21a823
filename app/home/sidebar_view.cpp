/*
 * Shows the sidebar and the split that sets it beside the content. The view builds two section
 * rows and a virtual list of tags; controller states bind that list again, and user actions go out
 * through callbacks or as controller events. Its sections are built anew only when the scope or
 * the parent changes. The split turns width, drag and visibility into a geometry through one
 * function, which layout and painting both read. It reports a dragged width or a collapse to its
 * owner and takes the resulting values back as inputs.
 */
#include "app/home/sidebar_view.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "app/home/home_commands.h"
#include "app/l10n/app_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_icon.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_collapsible_section.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_inline_editable.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_resize_handle.h"
#include "desktop_qn/dt_sidebar.h"
#include "desktop_qn/dt_sidebar_item.h"
#include "desktop_qn/dt_toast.h"
#include "desktop_qn/dt_virtual_list.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"
#include "desktop_qn/shortcut_label.h"

namespace qn {

// --- view ----------------------------------------------------------------------------

SidebarView::SidebarView(SidebarTagsController &controller, Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("sidebar"));
    // Feedback from before this view existed counts as seen and brings no toast.
    m_feedbackRevision = m_controller.state().feedbackRevision;
    QPointer<SidebarView> self(this);
    m_states = m_controller.listen([self](const SidebarTagsState &) {
        if (!self)
            return;
        // Read from the controller and not from the argument, so this check and rebuildTags(),
        // which reads the same place, work on one state.
        const SidebarTagsState &s = self->m_controller.state();
        self->showFeedback(s);
        // The rename row goes when its tag does.
        if (self->m_renamingTagId &&
            std::none_of(s.tags->begin(), s.tags->end(),
                         [&](const Tag &t) { return t.id == *self->m_renamingTagId; }))
            self->m_renamingTagId.reset();
        // Comes after the reset above, so the rename row of a deleted tag goes in the same pass.
        self->rebuildTags();
    });
    // Does nothing while the localizations are not found; event() tries again on a new scope or
    // parent.
    rebuild();
}

SidebarView::~SidebarView() {
    m_states.cancel();
}

// Moves the selected marks only and builds no widget.
void SidebarView::setInputs(HomeSection section, std::optional<std::int64_t> timelineTagId) {
    if (section == m_section && timelineTagId == m_tagId)
        return;
    m_section = section;
    m_tagId = timelineTagId;
    if (m_calendarRow)
        m_calendarRow->setSelected(m_section == HomeSection::calendar);
    // The timeline row is marked only without a tag. With tag 7 chosen, the mark is on that tag's
    // row instead.
    if (m_timelineRow)
        m_timelineRow->setSelected(m_section == HomeSection::timeline && !m_tagId);
    // The count stays the same; setting it binds the rows in view again, which moves their
    // selected mark.
    if (m_tagList)
        m_tagList->setRowCount(m_tagList->rowCount());
}

// Null when the list is not built, when no tag has the id, or when the row's widget is not a
// DtSidebarItem, which the rename row is not.
DtSidebarItem *SidebarView::tagRow(std::int64_t tagId) const {
    if (!m_tagList)
        return nullptr;
    const std::vector<Tag> &tags = *m_controller.state().tags;
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (tags[i].id == tagId)
            return qobject_cast<DtSidebarItem *>(m_tagList->rowWidget(static_cast<int>(i)));
    return nullptr;
}

// Handlers ask here at the moment they run, since a row can be bound to another index after it was
// made. The index is checked against the current tags, and the tag is returned as a copy that
// stays valid when the state is replaced.
std::optional<Tag> SidebarView::tagOfRow(const QWidget *row) const {
    const int index = m_tagList ? m_tagList->indexOfRow(row) : -1;
    const std::vector<Tag> &tags = *m_controller.state().tags;
    if (index < 0 || index >= static_cast<int>(tags.size()))
        return std::nullopt;
    return tags[std::size_t(index)];
}

// Makes the section rows again with the current texts and starts the tags section over. The
// collapsed flags are read from the old sections first, so a section the user closed stays closed.
void SidebarView::rebuild() {
    const auto app = appLocalizationsOf(this);
    const auto desktop = desktopQnLocalizationsOf(this);
    if (!app || !desktop)
        return;
    if (m_journalSection)
        m_journalCollapsed = m_journalSection->isCollapsed();
    const bool isApple = DtInteractive::isApplePlatform(this);
    m_calendarRow = new DtSidebarItem(app->calendar(), QnIcons::calendar);
    m_calendarRow->setObjectName(QStringLiteral("sidebar-calendar"));
    m_calendarRow->setTooltip(shortcutLabel(
        homeShortcut(HomeIntent{HomeIntentKind::showCalendar, std::nullopt}), isApple));
    m_calendarRow->setSelected(m_section == HomeSection::calendar);
    m_calendarRow->setOnTap([this] {
        if (m_callbacks.onSectionSelected)
            m_callbacks.onSectionSelected(HomeSection::calendar);
    });
    m_timelineRow = new DtSidebarItem(app->timeline(), QnIcons::timeline);
    m_timelineRow->setObjectName(QStringLiteral("sidebar-timeline"));
    m_timelineRow->setTooltip(shortcutLabel(
        homeShortcut(HomeIntent{HomeIntentKind::showTimeline, std::nullopt}), isApple));
    m_timelineRow->setSelected(m_section == HomeSection::timeline && !m_tagId);
    m_timelineRow->setOnTap([this] {
        if (m_callbacks.onSectionSelected)
            m_callbacks.onSectionSelected(HomeSection::timeline);
    });
    const DtCollapseTexts texts{desktop->expand(), desktop->collapse()};
    m_journalSection =
        new DtCollapsibleSection(app->journal(), {m_calendarRow, m_timelineRow}, texts);
    m_journalSection->setObjectName(QStringLiteral("sidebar-journal"));
    // A new section starts open, so one toggle restores the collapsed state.
    if (m_journalCollapsed)
        m_journalSection->toggle();
    // Made once, so the footer callback runs only the first time; later rebuilds replace the
    // sidebar's children.
    if (!m_sidebar) {
        QWidget *footer = m_callbacks.makeFooter ? m_callbacks.makeFooter(this) : nullptr;
        m_sidebar = new DtSidebar({}, footer, false, app->sidebar(), this);
        auto *fill = new QVBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(m_sidebar);
    }
    if (m_tagsSection)
        m_tagsCollapsed = m_tagsSection->isCollapsed();
    // The null section makes rebuildTags() build everything in it again. m_renamingTagId is left
    // set, so a rename under way gets a new row.
    m_tagsSection = nullptr;
    m_tagList = nullptr;
    m_emptyCaption = nullptr;
    m_renameRow = nullptr;
    m_renameRowTagId.reset();
    rebuildTags();
}

// Runs for each new state and when a rename starts or ends. The order is: build the section if
// missing, find the row being renamed, drop an outdated rename row, set the row count, lay out,
// and put the rename row in place.
void SidebarView::rebuildTags() {
    const auto app = appLocalizationsOf(this);
    const auto desktop = desktopQnLocalizationsOf(this);
    if (!app || !desktop || !m_sidebar)
        return;
    const SidebarTagsState &s = m_controller.state();
    if (!m_tagsSection) {
        // Built once a scope: new states only bind the rows in view again.
        auto *box = new QWidget();
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *caption = new QLabel(app->noTagsYet(), box);
        caption->setObjectName(QStringLiteral("sidebar-no-tags"));
        caption->setTextFormat(Qt::PlainText);
        caption->setWordWrap(true);
        caption->setContentsMargins(8, 4, 8, 4);
        const QnTextStyle style = captionStyle(this);
        caption->setFont(style.font);
        QPalette pal = caption->palette();
        pal.setColor(QPalette::WindowText, themePaletteOf(this).secondaryText);
        caption->setPalette(pal);
        caption->hide();
        m_emptyCaption = caption;
        column->addWidget(caption);
        QPointer<SidebarView> self(this);
        m_tagList = new DtVirtualList(
            {.createRow = [this, app, self](QWidget *parent) -> QWidget * {
                 // Made without a label, which bindTagRow() fills in. The handlers capture the row
                 // and not a tag, because the tag a row shows can change.
                 auto *row = new DtSidebarItem(QString(), QnIcons::tags, parent);
                 row->setOnTap([this, row] {
                     if (const auto tag = tagOfRow(row); tag && m_callbacks.onTagSelected)
                         m_callbacks.onTagSelected(tag->id);
                 });
                 row->setMenuEntries(
                     {DtMenuItem{.label = app->rename(),
                                 .action =
                                     [self, row] {
                                         // Null if the view has gone by the time the menu entry is
                                         // chosen.
                                         if (!self)
                                             return;
                                         if (const auto tag = self->tagOfRow(row))
                                             self->startRename(tag->id);
                                     }},
                      DtMenuItem{.label = app->deleteTagEllipsis(), .action = [self, row] {
                                     if (!self)
                                         return;
                                     if (const auto tag = self->tagOfRow(row))
                                         self->confirmDelete(*tag);
                                 }}});
                 return row;
             },
             .bindRow =
                 [this](QWidget *row, int index) {
                     bindTagRow(static_cast<DtSidebarItem *>(row), index);
                 }},
            box);
        column->addWidget(m_tagList);
        m_tagsSection = new DtCollapsibleSection(
            app->tags(), {box}, DtCollapseTexts{desktop->expand(), desktop->collapse()});
        m_tagsSection->setObjectName(QStringLiteral("sidebar-tags"));
        if (m_tagsCollapsed)
            m_tagsSection->toggle();
        m_sidebar->setChildren({m_journalSection, m_tagsSection});
    }
    // Waits for the first load to end, so the caption does not appear while the tags are still
    // being read.
    m_emptyCaption->setVisible(s.loaded && s.tags->empty());

    // Looked up by id each time, because the tag's index can differ in every new list.
    std::optional<int> renaming;
    if (m_renamingTagId)
        for (std::size_t i = 0; i < s.tags->size(); ++i)
            if ((*s.tags)[i].id == *m_renamingTagId)
                renaming = static_cast<int>(i);
    // A rename row that still belongs to the tag is kept, so text being typed survives a new
    // state. If the row is for tag 3 and tag 5 is now renamed, it goes here and one for 5 is made
    // below.
    if (!renaming || m_renameRowTagId != m_renamingTagId) {
        // Detached from the list first. deleteLater() then leaves the widget alive until the event
        // loop is back, in case one of its handlers is still running.
        m_tagList->setRowOverride(std::nullopt, nullptr);
        if (m_renameRow)
            m_renameRow->deleteLater();
        m_renameRow = nullptr;
        m_renameField = nullptr;
        m_renameRowTagId.reset();
    }
    m_tagList->setRowCount(static_cast<int>(s.tags->size()));
    // The list's new height is laid out up to the sidebar's scroll area now, from the list
    // up: a frame between the steps shows the section squeezed into its old room, its
    // header moved up and its first row cut.
    for (QWidget *w = m_tagList->parentWidget(); w && w != this; w = w->parentWidget()) {
        // Sent and not posted: each parent is laid out before the next one up measures it.
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(w, &request);
    }
    if (renaming && !m_renameRow) {
        m_renameRowTagId = m_renamingTagId;
        m_renameRow = makeRenameRow((*s.tags)[std::size_t(*renaming)]);
        m_tagList->setRowOverride(renaming, m_renameRow);
        QPointer<DtInlineEditable> field = m_renameField;
        // Editing starts once the event loop is back, with the row already in the list. The field
        // may be gone by then, or already in editing, and both are checked.
        QTimer::singleShot(0, this, [field] {
            if (field && !field->isEditing())
                field->startEditing();
        });
    } else if (renaming) {
        // The same row at a possibly new index: a tag added above it moves it from 4 to 5.
        m_tagList->setRowOverride(renaming, m_renameRow);
    }
}

// Rows are reused, so every property that depends on the tag is set each time. Skipping one, such
// as the selected mark, would leave the previous tag's value on the row. An index outside the tags
// leaves the row as it is.
void SidebarView::bindTagRow(DtSidebarItem *row, int index) {
    const auto app = appLocalizationsOf(this);
    const SidebarTagsState &s = m_controller.state();
    if (!app || index < 0 || index >= static_cast<int>(s.tags->size()))
        return;
    const Tag &tag = (*s.tags)[std::size_t(index)];
    // A tag without a count shows 0.
    const auto found = s.counts->find(tag.id);
    const auto count = found != s.counts->end() ? found->second : 0;
    row->setObjectName(QStringLiteral("sidebar-tag-%1").arg(tag.id));
    row->setLabel(tag.name);
    row->setCountLabel(app->entries(count));
    row->setCount(static_cast<int>(count));
    row->setSelected(m_section == HomeSection::timeline && m_tagId == tag.id);
}

// Returned without a parent; rebuildTags() hands it to the list as the override of the tag's row.
// It also sets m_renameField, through which the editing is started.
QWidget *SidebarView::makeRenameRow(const Tag &tag) {
    const auto app = appLocalizationsOf(this);
    const auto desktop = desktopQnLocalizationsOf(this);
    auto *row = new QWidget();
    // The same name that bindTagRow() gives the tag's ordinary row.
    row->setObjectName(QStringLiteral("sidebar-tag-%1").arg(tag.id));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(8, 0, 8, 0);
    h->setSpacing(8);
    h->addWidget(new QnIcon(QnIcons::tags, 16, std::nullopt, row));
    // Copied, because `tag` refers into a state that a reload can replace before the text is
    // committed.
    const std::int64_t id = tag.id;
    DtInlineEditable::Options options;
    options.semanticLabel = app->newNameForTag(tag.name);
    options.editHint = desktop->doubleClickOrPress();
    options.onCommit = [this, id](const QString &text) {
        // Only asks for the rename: the state's tags change with a later load.
        m_controller.add(SidebarTagRenameRequested{id, text});
    };
    QPointer<SidebarView> self(this);
    options.onEditingChanged = [self](bool editing) {
        if (editing || !self)
            return;
        // Leave rename mode after this event, not from inside the field's own handler.
        QTimer::singleShot(0, self, [self] {
            // Checked again, since the view may have gone or the rename been cleared before the
            // timer ran.
            if (self && self->m_renamingTagId) {
                self->m_renamingTagId.reset();
                self->rebuildTags();
            }
        });
    };
    auto *field = new DtInlineEditable(tag.name, options, row);
    h->addWidget(field, 1);
    m_renameField = field;
    // As high as an ordinary row, so the rows below do not move when a rename starts or ends.
    row->setFixedHeight(DtSidebarItem::kRowHeight);
    return row;
}

// If another tag is being renamed, rebuildTags() sees that the ids differ and replaces its row.
void SidebarView::startRename(std::int64_t tagId) {
    m_renamingTagId = tagId;
    rebuildTags();
}

void SidebarView::confirmDelete(const Tag &tag) {
    const auto app = appLocalizationsOf(this);
    if (!app)
        return;
    QPointer<SidebarView> self(this);
    // A coroutine lambda without captures. What it needs after the wait comes in as parameters,
    // which its frame keeps; captures would go with the lambda object at the end of this
    // statement, while the dialog is still open.
    [](QPointer<SidebarView> self, DtConfirmDialog dialog,
       std::int64_t id) -> QCoro::Task<> {
        auto asking = confirmDialog(self, dialog);
        // The view can go during this wait, so `self` is tested again before the controller is
        // used.
        const bool yes = co_await std::move(asking);
        if (yes && self)
            self->m_controller.add(SidebarTagDeleteRequested{id});
    }(self,
                        {.title = app->deleteTagQuestion(tag.name),
                         .message = app->entriesStayInYour(),
                         .confirmLabel = app->deleteTagLabel(),
                         .destructive = true},
                        tag.id);
}

// Compares revisions and not the feedback, which a reload carries over. With revision 4 handled,
// another state with 4 shows nothing and one with 5 shows its toast once.
void SidebarView::showFeedback(const SidebarTagsState &s) {
    if (s.feedbackRevision == m_feedbackRevision)
        return;
    // Recorded before the returns below, so feedback that cannot be shown now does not turn up
    // later.
    m_feedbackRevision = s.feedbackRevision;
    const auto app = appLocalizationsOf(this);
    if (!app || !s.feedback)
        return;
    switch (*s.feedback) {
    case SidebarTagsFeedback::nameTaken:
        showToast(this, app->thereAlreadyTagWith(), DtToastKind::error);
        break;
    case SidebarTagsFeedback::nameRequired:
        showToast(this, app->tagNeedsName(), DtToastKind::error);
        break;
    case SidebarTagsFeedback::failed:
        showToast(this, app->couldntChangeTag(), DtToastKind::error);
        break;
    // Success brings no toast.
    case SidebarTagsFeedback::renamed:
    case SidebarTagsFeedback::deleted:
        break;
    }
}

// The texts and colours come from the scope, and a new parent can bring another scope, so both
// events build the sections again.
bool SidebarView::event(QEvent *event) {
    if (event->type() == kQnScopeChangedEvent || event->type() == QEvent::ParentChange)
        rebuild();
    return QWidget::event(event);
}

// --- split ---------------------------------------------------------------------------

double sidebarEase(double t) {
    // Built on the first call and shared by all later ones.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.645, 0.045), QPointF(0.355, 1.0), QPointF(1, 1));
        return c;
    }();
    // The ends are given exactly and not read from the curve: sidebarSplitGeometry() tests for
    // more than 0, and a fully open sidebar must get its whole width.
    return t <= 0 ? 0 : t >= 1 ? 1 : curve.valueForProgress(t);
}

// Works from its arguments alone. A drag width, if there is one, takes the place of the stored
// width, and either is clamped to the allowed range.
SidebarSplitGeometry sidebarSplitGeometry(double W, double sidebarWidth,
                                          std::optional<double> dragWidth, double visibility) {
    const double f = sidebarEase(visibility);
    double w = std::clamp(dragWidth.value_or(sidebarWidth), SidebarSplit::kMinWidth,
                          SidebarSplit::kMaxWidth);
    // With W = 700, a width of 240 and full visibility, 240 + 2 + 480 = 722 is 22 too much, so the
    // width falls to 218 if the minimum allows it. The excess is divided by f because only w * f
    // is on screen: at f = 0.5, 10 too much takes 20 off w.
    const double need = w * f + 2 + SidebarSplit::kMinContent;
    // The sidebar yields first, down to its minimum, so the content keeps its 480.
    if (need > W && f > 0)
        w -= std::min((need - W) / f, w - SidebarSplit::kMinWidth);
    SidebarSplitGeometry g;
    g.width = w;
    g.shown = w * f;
    // The divider is there during the whole slide, the handle only when the sidebar is fully open,
    // so no drag can begin on a moving edge.
    g.divider = visibility > 0;
    g.handle = visibility == 1.0;
    // Centres the 8 px handle on the middle of the divider. With 240 shown, the divider runs from
    // 240 to 241, its middle is 240.5 and the handle starts at 236.5.
    g.handleLeft = w * f + 0.5 - 4;
    return g;
}

SidebarSplit::SidebarSplit(QWidget *sidebar, QWidget *content, Callbacks callbacks,
                           double sidebarWidth, bool sidebarVisible, QWidget *parent)
    : QWidget(parent)
    , m_sidebar(sidebar)
    , m_content(content)
    , m_callbacks(std::move(callbacks))
    , m_width(sidebarWidth)
    , m_visible(sidebarVisible)
    , m_visibility(sidebarVisible ? 1 : 0) {
    setObjectName(QStringLiteral("sidebar-split"));
    m_clip = new QWidget(this);
    m_clip->setObjectName(QStringLiteral("sidebar-clip"));
    // Both widgets become children of the split here, so they are deleted with it. The sidebar
    // goes into the clip, which cuts off the part that has slid out.
    m_sidebar->setParent(m_clip);
    m_content->setParent(this);
    DtResizeHandle::Callbacks handle;
    handle.onResizeStart = [this] { dragStart(); };
    handle.onResize = [this](double dx) { dragUpdate(dx); };
    handle.onResizeEnd = [this] { dragEnd(); };
    m_handle = new DtResizeHandle(handle, QString(), this);
    m_handle->setObjectName(QStringLiteral("sidebar-resize"));
    m_animation.setDuration(kAnimationMs);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Each animation step changes the visibility alone; place() derives the rest.
        m_visibility = v.toDouble();
        place();
    });
    place();
}

SidebarSplitGeometry SidebarSplit::geometryNow() const {
    return sidebarSplitGeometry(width(), m_width, m_dragWidth, m_visibility);
}

void SidebarSplit::setInputs(double sidebarWidth, bool sidebarVisible) {
    if (sidebarWidth != m_width) {
        m_width = sidebarWidth;
        // The owner's new width replaces the dragged one. Until it comes the dragged width stays
        // in force, so the edge does not jump back when the drag ends.
        m_dragWidth.reset();
    }
    m_visible = sidebarVisible;
    const double target = sidebarVisible ? 1.0 : 0.0;
    // Already at the target and at rest. It is still laid out, because the width may have changed.
    if (m_visibility == target && m_animation.state() != QAbstractAnimation::Running) {
        place();
        return;
    }
    const int duration = motionDuration(this, kAnimationMs);
    m_animation.stop();
    // No motion wanted: go straight to the end state.
    if (duration <= 0) {
        m_visibility = target;
        place();
        return;
    }
    m_animation.setDuration(duration);
    // Starts from where the sidebar is now, so hiding it while it is 0.6 open runs from 0.6 to 0
    // without a jump to 1.
    m_animation.setStartValue(m_visibility);
    m_animation.setEndValue(target);
    m_animation.start();
}

// Starts from the width in use, which a narrow window can have pushed below the stored one; the
// edge would jump at the first move otherwise.
void SidebarSplit::dragStart() {
    m_dragStartWidth = geometryNow().width;
    m_dragDelta = 0;
    m_collapsedByDrag = false;
    m_dragMoved = false;
}

void SidebarSplit::dragUpdate(double dx) {
    if (m_collapsedByDrag)
        return;
    // The sum is kept unclamped. After a pull 50 past the maximum, the pointer must come back 50
    // before the width changes, so edge and pointer stay together.
    m_dragDelta += dx;
    const double d = m_dragStartWidth + m_dragDelta;
    // Tested on the unclamped width, as the clamped one stops at kMinWidth. The flag makes the
    // collapse be reported once and the rest of this drag ignored.
    if (d < kCollapseBelow) {
        m_collapsedByDrag = true;
        if (m_callbacks.onSidebarVisibleChanged)
            m_callbacks.onSidebarVisibleChanged(false);
        return;
    }
    m_dragWidth = std::clamp(d, kMinWidth, kMaxWidth);
    m_dragMoved = true;
    place();
}

// A press without movement reports nothing, nor does a drag that collapsed the sidebar.
// m_dragWidth is kept after the report, until setInputs() brings a different width.
void SidebarSplit::dragEnd() {
    if (m_collapsedByDrag || !m_dragWidth || !m_dragMoved)
        return;
    m_dragMoved = false;
    if (m_callbacks.onSidebarWidthChanged)
        m_callbacks.onSidebarWidthChanged(*m_dragWidth);
}

void SidebarSplit::resizeEvent(QResizeEvent *) {
    place();
}

// Places every child from one geometry. The shown width is rounded once and used for both the clip
// and the content, so no gap or overlap opens between them.
void SidebarSplit::place() {
    const SidebarSplitGeometry g = geometryNow();
    const int shown = static_cast<int>(std::lround(g.shown));
    const int full = static_cast<int>(std::lround(g.width));
    // Anchored at its right edge, so it slides in from the left; gone entirely at 0.
    m_clip->setGeometry(0, 0, shown, height());
    m_clip->setVisible(m_visibility > 0);
    // The sidebar keeps its full width and is moved instead of squeezed: with 240 full and 100
    // shown it sits at -140, and its right 100 px are seen.
    m_sidebar->setGeometry(shown - full, 0, full, height());
    const int divider = g.divider ? 1 : 0;
    // The content gets what is left, but not less than 0 when the split is very narrow.
    m_content->setGeometry(shown + divider, 0, std::max(0, width() - shown - divider), height());
    m_handle->setVisible(g.handle);
    m_handle->setGeometry(static_cast<int>(std::lround(g.handleLeft)), 0, 8, height());
    // The handle overlaps the sidebar and the content, so it must lie on top to receive the mouse.
    m_handle->raise();
    update();
}

// Draws the divider in the 1 px column that place() leaves free between the clip and the content.
void SidebarSplit::paintEvent(QPaintEvent *) {
    const SidebarSplitGeometry g = geometryNow();
    if (!g.divider)
        return;
    const ThemePalette palette = themePaletteOf(this);
    QPainter p(this);
    p.fillRect(QRectF(g.shown, 0, 1, height()),
               palette.highContrast ? palette.highContrastBorder() : palette.separator());
}

} // namespace qn
