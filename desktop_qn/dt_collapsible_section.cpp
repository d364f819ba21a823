/*
 * Shows a titled group whose children can be hidden by pressing its header. The section owns the
 * collapsed flag: toggle() flips it, passes it to the header and then shows or hides the children.
 * The header keeps its own copy of the flag to turn the chevron, choose the action hint and answer
 * assistive technology. Without texts the section gives its header no callback, and the header
 * then has no chevron, hover tint or hint.
 */
#include "desktop_qn/dt_collapsible_section.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_icons.h"
#include "component_qn/qn_scope.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace qn {

namespace {
constexpr int kPadX = 8;
constexpr int kChevronGap = 4;
constexpr int kSectionPad = 4;
// A fraction of a full turn: -0.25 * 360 = -90 degrees, which swings the downward chevron to point
// right.
constexpr double kCollapsedTurn = -0.25;

QnTextStyle headerStyle(const QWidget *context) {
    return dtTextStyle(context, 14, themePaletteOf(context).secondaryText, 600);
}

// The header's node: a heading that reports expanded or collapsed and, when
// it toggles, carries the expand or collapse hint.
class HeaderAccessible : public DtInteractiveAccessible {
public:
    explicit HeaderAccessible(DtCollapsibleHeader *header)
        : DtInteractiveAccessible(header) {}
    DtCollapsibleHeader *header() const { return static_cast<DtCollapsibleHeader *>(widget()); }
    QAccessible::Role role() const override { return QAccessible::Heading; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return header()->title();
        if (t == QAccessible::Description)
            return header()->actionHint();
        return DtInteractiveAccessible::text(t);
    }
    // The expand and collapse flags are set just for a header that toggles, so a static heading is
    // not announced as something that can open. Expanded and collapsed are read from the same flag
    // and so cannot both be set.
    QAccessible::State state() const override {
        QAccessible::State st = DtInteractiveAccessible::state();
        if (header()->isToggle()) {
            st.expandable = true;
            st.expanded = !header()->isCollapsed();
            st.collapsed = header()->isCollapsed();
        }
        return st;
    }
    QString localizedActionDescription(const QString &name) const override {
        if (name == QAccessibleActionInterface::pressAction())
            return header()->actionHint();
        return DtInteractiveAccessible::localizedActionDescription(name);
    }
};

QAccessibleInterface *headerFactory(const QString &, QObject *object) {
    if (auto *header = qobject_cast<DtCollapsibleHeader *>(object))
        return new HeaderAccessible(header);
    // Null tells Qt that this factory does not serve the object, and the search goes on with other
    // factories.
    return nullptr;
}
} // namespace

DtCollapsibleHeader::DtCollapsibleHeader(const QString &title, bool collapsed,
                                         DtCollapseTexts texts, std::function<void()> onToggle,
                                         QWidget *parent)
    : DtInteractive(parent)
    , m_title(title)
    , m_collapsed(collapsed)
    , m_texts(std::move(texts))
    , m_anim(this, tokens::kHoverMs)
    , m_turn(this, collapsed ? kCollapsedTurn : 0.0) {
    // The factory is global to the process, so a static initialiser installs it with the first
    // header and later headers skip it.
    static const bool installed = [] {
        QAccessible::installFactory(headerFactory);
        return true;
    }();
    (void)installed;
    m_turn.setEasing(QEasingCurve::Linear);
    setSemanticLabel(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setOnTap(std::move(onToggle));
    // A static header reacts to no press, so it shows the plain arrow.
    if (!hasOnTap())
        setMouseCursor(Qt::ArrowCursor);
}

void DtCollapsibleHeader::setCollapsed(bool collapsed) {
    if (collapsed == m_collapsed)
        return;
    // The flag changes before the accessibility event is sent, because a listener may ask for
    // state() while handling it and must read the new value.
    m_collapsed = collapsed;
    m_turn.animateTo(collapsed ? kCollapsedTurn : 0.0, motionDuration(this, tokens::kHoverMs));
    QAccessible::State changed;
    // These bits name which states changed, not their new values; both are set because expanded
    // and collapsed always switch together.
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

QString DtCollapsibleHeader::actionHint() const {
    if (!isToggle())
        return {};
    return m_collapsed ? m_texts.expand : m_texts.collapse;
}

QSize DtCollapsibleHeader::sizeHint() const {
    const QFontMetricsF metrics(headerStyle(this).font);
    int width = 2 * kPadX + static_cast<int>(std::ceil(metrics.horizontalAdvance(m_title)));
    if (isToggle())
        width += kChevronGap + tokens::kIconSize;
    return {width, kHeight};
}

QSize DtCollapsibleHeader::minimumSizeHint() const {
    return {2 * kPadX, kHeight};
}

//  +----------------------------------------------+ 28 high, radius 6
//  | 8 | title (14/600, secondaryText) | 4 | v | 8 |
//  +----------------------------------------------+
void DtCollapsibleHeader::paintContent(QPainter &p, DtInteractionStates) {
    const ThemePalette &palette = themePaletteOf(this);
    const QRectF box = QRectF(rect());
    if (isToggle() && m_anim.hovered() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(hoverTint(palette), hoverTint(palette).alphaF() * m_anim.hovered()));
        p.drawRoundedRect(box, tokens::kControlRadius, tokens::kControlRadius);
    }
    // The right edge of the title moves left past whatever is drawn there. With a 16 px icon and a
    // width of 200 it goes from 192 to 176 for the chevron and to 172 for the gap, so the title
    // may fill 8 to 172.
    double right = width() - kPadX;
    if (isToggle()) {
        right -= tokens::kIconSize;
        const QPointF centre(right + tokens::kIconSize / 2.0, height() / 2.0);
        p.save();
        // The origin moves to the chevron's centre and the icon is drawn half its size back from
        // it, so the turn spins the icon in place.
        p.translate(centre);
        p.rotate(m_turn.value() * 360.0);
        paintQnIcon(p, QPointF(-tokens::kIconSize / 2.0, -tokens::kIconSize / 2.0),
                    tokens::kIconSize, QnIcons::chevronDown, palette.secondaryText,
                    componentSettingsOf(this));
        p.restore();
        right -= kChevronGap;
    }
    paintStyledText(p, QRectF(kPadX, 0, std::max(0.0, right - kPadX), height()), m_title,
                    headerStyle(this));
    if (m_anim.focused() > 0)
        paintFocusRing(p, box, focusRing(this, tokens::kControlRadius));
}

DtCollapsibleSection::DtCollapsibleSection(const QString &title, std::vector<QWidget *> children,
                                           std::optional<DtCollapseTexts> texts, QWidget *parent)
    : QWidget(parent)
    , m_children(std::move(children)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kSectionPad, kSectionPad, kSectionPad, kSectionPad);
    column->setSpacing(0);
    // Stays empty without texts, and an empty callback is what makes the header static.
    std::function<void()> onToggle;
    if (texts)
        onToggle = [this] { toggle(); };
    m_header = new DtCollapsibleHeader(title, false, texts.value_or(DtCollapseTexts{}),
                                       std::move(onToggle), this);
    column->addWidget(m_header);
    // Adding a child to the column also makes this section its parent, so the section deletes it.
    for (QWidget *child : m_children)
        column->addWidget(child);
}

void DtCollapsibleSection::toggle() {
    m_collapsed = !m_collapsed;
    m_header->setCollapsed(m_collapsed);
    // The layout gives hidden children no room, so the section's preferred height falls to the
    // header and its padding.
    for (QWidget *child : m_children)
        child->setVisible(!m_collapsed);
}

} // namespace qn
