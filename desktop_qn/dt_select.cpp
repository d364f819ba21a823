/*
 * Draws a drop-down field and opens its options as a context menu beneath it. The choice callback
 * decides whether the field is enabled: applyEnabled() sets or removes the tap handler, and the
 * colours and painting read that back through hasOnTap(). Picking an option only calls the
 * callback; the field shows the new choice once its owner passes it back in. The menu layer is
 * held through a QPointer, so a menu that has been destroyed reads as closed.
 */
#include "desktop_qn/dt_select.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_context_menu.h"
#include "desktop_qn/dt_disabled_look.h"
#include "desktop_qn/dt_overlay_host.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qn {

namespace {
// These paddings are shared by the size hints and paintContent(); changing the drawing without the
// hints would cut the label short.
constexpr int kPadStart = 10;
constexpr int kPadEnd = 8;
constexpr int kGap = 8;

// The field's node: its label, and the chosen option's label as its value.
class SelectAccessible : public DtInteractiveAccessible {
public:
    explicit SelectAccessible(DtSelectField *field)
        : DtInteractiveAccessible(field) {}
    DtSelectField *field() const { return static_cast<DtSelectField *>(widget()); }
    QAccessible::Role role() const override { return QAccessible::ComboBox; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return field()->chosenLabel();
        return DtInteractiveAccessible::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State st = DtInteractiveAccessible::state();
        st.expandable = true;
        st.expanded = field()->isMenuOpen();
        return st;
    }
};

// The cast goes by inheritance, so the DtSelect<T> templates, which have no Q_OBJECT of their own,
// get this node too. Null leaves other objects to the remaining factories.
QAccessibleInterface *selectFactory(const QString &, QObject *object) {
    if (auto *field = qobject_cast<DtSelectField *>(object))
        return new SelectAccessible(field);
    return nullptr;
}
} // namespace

DtSelectField::DtSelectField(QWidget *parent)
    : DtInteractive(parent)
    , m_anim(this, tokens::kHoverMs) {
    // A function-local static runs the installation once per process, at the first field, however
    // many are made.
    static const bool installed = [] {
        QAccessible::installFactory(selectFactory);
        return true;
    }();
    (void)installed;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setExcludeContentSemantics(true);
    applyEnabled();
}

// The menu is a layer of its own, so it is told to go when its field does.
DtSelectField::~DtSelectField() {
    if (m_menu)
        m_menu->dismiss();
}

// chosen must be empty or an index into choices, since sizeHint() and paintContent() look up the
// icon with it directly. Both are replaced together, so an old index never meets a new list.
void DtSelectField::setChoices(std::vector<DtSelectChoice> choices, std::optional<int> chosen) {
    m_choices = std::move(choices);
    m_chosen = chosen;
    updateGeometry();
    update();
    QAccessibleValueChangeEvent event(this, chosenLabel());
    QAccessible::updateAccessibility(&event);
}

// An index outside the list counts as no choice: with three choices, 3 and -1 both clear it. An
// unchanged choice returns early, which spares a repaint and a repeated accessibility
// announcement.
void DtSelectField::setChosen(std::optional<int> chosen) {
    if (chosen && (*chosen < 0 || *chosen >= static_cast<int>(m_choices.size())))
        chosen.reset();
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    updateGeometry();
    update();
    QAccessibleValueChangeEvent event(this, chosenLabel());
    QAccessible::updateAccessibility(&event);
}

void DtSelectField::setOnChosen(std::function<void(int)> onChosen) {
    m_onChosen = std::move(onChosen);
    applyEnabled();
}

void DtSelectField::setSelectSemanticLabel(const QString &label) {
    setSemanticLabel(label);
}

void DtSelectField::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    update();
}

void DtSelectField::applyEnabled() {
    if (m_onChosen)
        setOnTap([this] { toggleSelectMenu(); });
    else
        setOnTap(nullptr);
    // A menu left open would offer options that can no longer be picked.
    if (!m_onChosen && m_menu)
        m_menu->dismiss();
}

QString DtSelectField::chosenLabel() const {
    if (!m_chosen || *m_chosen < 0 || *m_chosen >= static_cast<int>(m_choices.size()))
        return {};
    return m_choices[static_cast<std::size_t>(*m_chosen)].label;
}

// Calls the callback without touching m_chosen, as a menu press does. With three choices, 0 to 2
// are accepted and 3 returns false.
bool DtSelectField::chooseIndex(int index) {
    if (!m_onChosen || index < 0 || index >= static_cast<int>(m_choices.size()))
        return false;
    m_onChosen(index);
    return true;
}

bool DtSelectField::isMenuOpen() const {
    return m_menu && m_menu->isOpen();
}

// An open menu is closed before the other checks, so a second activation closes it whatever the
// choices are by then.
void DtSelectField::toggleSelectMenu() {
    if (isMenuOpen()) {
        m_menu->dismiss();
        return;
    }
    if (!m_onChosen || m_choices.empty())
        return;
    std::vector<DtMenuEntry> entries;
    entries.reserve(m_choices.size());
    for (std::size_t i = 0; i < m_choices.size(); ++i) {
        const int index = static_cast<int>(i);
        // The entry's action may run after the field is gone, so it holds a guarded pointer
        // instead of a bare this.
        QPointer<DtSelectField> self(this);
        entries.push_back(DtMenuItem{
            .label = m_choices[i].label,
            .action =
                [self, index] {
                    // Checked again at the press, because the callback may have been removed since
                    // the menu was built.
                    if (self && self->m_onChosen)
                        self->m_onChosen(index);
                },
            .icon = m_choices[i].icon,
            .iconColour = m_choices[i].iconColour,
            .checked = m_chosen == index,
        });
    }
    DtContextMenuOptions options;
    // Every opening plays the reveal; the chosen option (else the first) has the focus.
    options.animate = true;
    options.focusedRow = m_chosen.value_or(0);
    // As wide as the field (wider only for a longer option), so it stays within
    // the dialog the field sits in.
    options.minWidth = width();
    options.rowMinWidth = 0;
    // The menu's origin is the field's lower left corner plus the gap: y = 32 + 2 = 34 in field
    // coordinates for a field 32 high.
    m_menu = openDtContextMenu(this, std::move(entries),
                               mapToGlobal(QPoint(0, height() + kMenuGap)), options);
    update();
}

// The muted colour serves two cases: nothing is chosen, or the field is disabled.
QColor DtSelectField::labelColour() const {
    const ThemePalette &palette = themePaletteOf(this);
    return !m_chosen || !hasOnTap() ? palette.secondaryText : palette.text;
}

// Layers are blended from the bottom up: the base, the selected tint when active, then the hover
// tint. The hover tint's alpha is scaled by the animation, so a tint of alpha 0.1 is laid on at
// 0.05 when hovered() is 0.5.
QColor DtSelectField::fillColour() const {
    const ThemePalette &palette = themePaletteOf(this);
    QColor base = hasOnTap() ? palette.background : palette.disabledControlBackground();
    if (m_active)
        base = blendOver(base, selectedTint(palette));
    const QColor hover = hoverTint(palette);
    return blendOver(base, withAlpha(hover, hover.alphaF() * m_anim.hovered()));
}

// In high contrast the border has the text colour whether active or not, so borderWidth() marks
// the active state with 2 px instead of 1.
QColor DtSelectField::borderColour() const {
    const ThemePalette &palette = themePaletteOf(this);
    if (palette.highContrast)
        return palette.text;
    return m_active ? palette.accent : palette.controlBorder();
}

double DtSelectField::borderWidth() const {
    return m_active && themePaletteOf(this).highContrast ? 2.0 : 1.0;
}

// Follows the chosen label, which is why the setters call updateGeometry(). With 16 px icons, a 50
// px label takes 10 + 8 + 50 + 8 + 16 = 92, and an option icon adds 16 + 8 for 116.
QSize DtSelectField::sizeHint() const {
    const QFontMetricsF metrics(bodyStyle(this).font);
    double width =
        kPadStart + kPadEnd + metrics.horizontalAdvance(chosenLabel()) + kGap + tokens::kIconSize;
    if (m_chosen && m_choices[static_cast<std::size_t>(*m_chosen)].icon)
        width += tokens::kIconSize + kGap;
    return {static_cast<int>(std::ceil(width)), kHeight};
}

// Leaves no room for the label, which is the part that shrinks.
QSize DtSelectField::minimumSizeHint() const {
    return {kPadStart + kPadEnd + kGap + tokens::kIconSize, kHeight};
}

//  +----------------------------------------------+ 32 high, radius 6, 1 px border
//  | 10 | icon 16 | 8 | label (shrinks) | 8 | ⇕ | 8 |
//  +----------------------------------------------+
void DtSelectField::paintContent(QPainter &p, DtInteractionStates) {
    const ThemePalette &palette = themePaletteOf(this);
    const bool enabled = hasOnTap();
    const double bw = borderWidth();
    // The pen is centred on the path, so insetting by half its width keeps the whole border inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setPen(QPen(borderColour(), bw));
    p.setBrush(fillColour());
    p.drawRoundedRect(box, tokens::kControlRadius, tokens::kControlRadius);

    // Set after the frame is drawn, so only the icon, label and chevron fade.
    if (!enabled)
        p.setOpacity(dtDisabledContentOpacity(palette.text, palette.secondaryText));
    double x = kPadStart;
    const double chevronX = width() - kPadEnd - tokens::kIconSize;
    const double iconY = (height() - tokens::kIconSize) / 2.0;
    if (m_chosen && m_choices[static_cast<std::size_t>(*m_chosen)].icon) {
        const DtSelectChoice &choice = m_choices[static_cast<std::size_t>(*m_chosen)];
        paintQnIcon(p, QPointF(x, iconY), tokens::kIconSize, *choice.icon,
                    enabled ? choice.iconColour.value_or(palette.iconColour())
                            : palette.secondaryText,
                    componentSettingsOf(this));
        x += tokens::kIconSize + kGap;
    }
    // At width 200 with an option icon the label runs from x = 34 to 168, as the chevron starts at
    // 176. The lower bound of 0 keeps a very narrow field from producing a negative width.
    paintStyledText(p, QRectF(x, 0, std::max(0.0, chevronX - kGap - x), height()), chosenLabel(),
                    bodyStyle(this).withColour(labelColour()));
    paintQnIcon(p, QPointF(chevronX, iconY), tokens::kIconSize, QnIcons::chevronUpDown,
                enabled ? palette.iconColour() : palette.secondaryText, componentSettingsOf(this));
    // The focus ring is drawn at full strength.
    p.setOpacity(1.0);
    if (m_anim.focused() > 0)
        paintFocusRing(p, QRectF(rect()), focusRing(this, tokens::kControlRadius));
}

} // namespace qn
