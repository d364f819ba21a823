#include "desktop_qn/dt_bars.h"

#include "component_qn/qn_colour.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/shortcut_label.h"

#include <QAccessible>
#include <QApplication>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace qn {

namespace {
constexpr int kToolbarHeight = 44;
constexpr int kBarPadding = 8;

QColor separatorOf(const ThemePalette &p) {
    return p.highContrast ? p.highContrastBorder() : p.separator();
}

void paintBottomLine(QPainter &p, const QWidget *w, const ThemePalette &palette) {
    p.fillRect(QRect(0, w->height() - 1, w->width(), 1), separatorOf(palette));
}

int wrappedTextHeight(const QFont &font, const QString &text, double width) {
    if (text.isEmpty())
        return 0;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(qMax(1.0, width));
        height += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(height));
}

void drawWrapped(QPainter &p, const QRectF &rect, const QString &text, const QnTextStyle &style) {
    p.setFont(style.font);
    p.setPen(style.colour);
    p.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere | Qt::TextWordWrap, text);
}
} // namespace

// --- DtToolbar ------------------------------------------------------------

DtToolbar::DtToolbar(QWidget *title, const std::vector<QWidget *> &leading,
                     const std::vector<QWidget *> &actions, QWidget *parent,
                     std::optional<DtWindowActions> windowActions)
    : QWidget(parent)
    , m_area(new DtTitleBarArea(this, std::move(windowActions))) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kBarPadding, 0, kBarPadding, 1);
    row->setSpacing(2);
    for (QWidget *w : leading)
        row->addWidget(w, 0, Qt::AlignVCenter);
    if (!leading.empty())
        row->addSpacing(4);
    if (title)
        row->addWidget(title, 1, Qt::AlignVCenter | Qt::AlignLeft);
    else
        row->addStretch(1);
    for (QWidget *w : actions)
        row->addWidget(w, 0, Qt::AlignVCenter);
}

QSize DtToolbar::sizeHint() const {
    return {QWidget::sizeHint().width(), kToolbarHeight};
}

void DtToolbar::paintEvent(QPaintEvent *) {
    const ThemePalette &palette = themePaletteOf(this);
    QPainter p(this);
    p.fillRect(rect(), palette.background);
    paintBottomLine(p, this, palette);
}

// --- DtMetaLine -------------------------------------------------------------

DtMetaLine::DtMetaLine(std::vector<DtMetaEntry> entries, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , m_entries(std::move(entries))
    , m_alignment(alignment) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DtMetaLine::setEntries(std::vector<DtMetaEntry> entries) {
    if (entries == m_entries)
        return;
    // A changed live entry is announced.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].live && (i >= m_entries.size() || m_entries[i].text != entries[i].text)) {
            QAccessibleEvent event(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    m_entries = std::move(entries);
    QStringList texts;
    for (const auto &e : m_entries)
        texts << e.text;
    setAccessibleName(texts.join(QLatin1Char(' ')));
    updateGeometry();
    update();
}

namespace {
constexpr int kSeparatorPadding = 4;
QnTextStyle entryStyle(const QWidget *w) {
    return dtTextStyle(w, 12, std::nullopt, 400).withTabularFigures();
}
QnTextStyle separatorStyle(const QWidget *w) {
    return dtTextStyle(w, 12, themePaletteOf(w).secondaryText, 400);
}
const QString kMiddot = QStringLiteral("\u00B7");
} // namespace

QSize DtMetaLine::sizeHint() const {
    const QFontMetricsF entry(entryStyle(this).font);
    const QFontMetricsF sep(separatorStyle(this).font);
    double width = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (i > 0)
            width += sep.horizontalAdvance(kMiddot) + 2 * kSeparatorPadding;
        width += entry.horizontalAdvance(m_entries[i].text);
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(entry.height()))};
}

QSize DtMetaLine::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

QStringList DtMetaLine::drawnTexts(int width) const {
    const QFontMetricsF entry(entryStyle(this).font);
    const QFontMetricsF sep(separatorStyle(this).font);
    const double separators =
        m_entries.empty()
            ? 0.0
            : (m_entries.size() - 1) * (sep.horizontalAdvance(kMiddot) + 2 * kSeparatorPadding);
    double available = qMax(0.0, width - separators);
    // Every entry may shrink: the room is shared in proportion to each text.
    double natural = 0;
    for (const auto &e : m_entries)
        natural += entry.horizontalAdvance(e.text);
    QStringList out;
    for (const auto &e : m_entries) {
        const double want = entry.horizontalAdvance(e.text);
        const double give =
            natural <= available ? want : available * (natural > 0 ? want / natural : 0);
        out << entry.elidedText(e.text, Qt::ElideRight, give + 0.5);
    }
    return out;
}

void DtMetaLine::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QnTextStyle entry = entryStyle(this);
    const QnTextStyle sep = separatorStyle(this);
    const QFontMetricsF em(entry.font);
    const QFontMetricsF sm(sep.font);
    const QStringList texts = drawnTexts(width());
    double total = 0;
    for (int i = 0; i < texts.size(); ++i)
        total += em.horizontalAdvance(texts[i]) +
                 (i > 0 ? sm.horizontalAdvance(kMiddot) + 2 * kSeparatorPadding : 0);
    double x = (m_alignment & Qt::AlignRight) ? width() - total : 0;
    for (int i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            x += kSeparatorPadding;
            p.setFont(sep.font);
            p.setPen(sep.colour);
            p.drawText(QRectF(x, 0, sm.horizontalAdvance(kMiddot), height()), Qt::AlignVCenter,
                       kMiddot);
            x += sm.horizontalAdvance(kMiddot) + kSeparatorPadding;
        }
        p.setFont(entry.font);
        p.setPen(entry.colour);
        const double w = em.horizontalAdvance(texts[i]);
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::TextSingleLine, texts[i]);
        x += w;
    }
}

// --- DtHeaderBar ------------------------------------------------------------

DtHeaderBar::DtHeaderBar(std::vector<DtMetaEntry> startEntries, std::vector<DtMetaEntry> endEntries,
                         QWidget *parent)
    : QWidget(parent)
    , m_start(new DtMetaLine(std::move(startEntries), Qt::AlignLeft, this))
    , m_end(new DtMetaLine(std::move(endEntries), Qt::AlignRight, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DtHeaderBar::sizeHint() const {
    return {m_start->sizeHint().width() + m_end->sizeHint().width() + 16 + 2 * kBarPadding,
            qMax(24, m_start->sizeHint().height() + 1)};
}

void DtHeaderBar::resizeEvent(QResizeEvent *) {
    const int w = width() - 2 * kBarPadding;
    const int h = height() - 1;
    if (m_end->entries().empty()) {
        m_end->hide();
        m_start->setGeometry(kBarPadding, 0, w, h);
        return;
    }
    m_end->show();
    const int endWidth = qMin(m_end->sizeHint().width(), static_cast<int>(std::floor(0.6 * w)));
    m_end->setGeometry(kBarPadding + w - endWidth, 0, endWidth, h);
    m_start->setGeometry(kBarPadding, 0, qMax(0, w - endWidth - 16), h);
}

void DtHeaderBar::paintEvent(QPaintEvent *) {
    const ThemePalette &palette = themePaletteOf(this);
    QPainter p(this);
    p.fillRect(rect(), palette.background);
    paintBottomLine(p, this, palette);
}

// --- DtSettingRow -----------------------------------------------------------

DtSettingRow::DtSettingRow(const QString &title, const QString &description, QWidget *control,
                           QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_description(description)
    , m_control(control) {
    if (control)
        control->setParent(this);
    setAccessibleName(description.isEmpty() ? title : title + QLatin1Char('\n') + description);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

DtSettingRow::Layout DtSettingRow::layoutFor(int width) const {
    constexpr int kPadY = 4;
    Layout l;
    const QnTextStyle title = bodyStyle(this);
    const QnTextStyle caption = captionStyle(this);
    const QSize control = m_control ? m_control->sizeHint() : QSize();
    if (width >= kBesideFrom) {
        const int controlWidth = qMin(control.width(), width / 2);
        const double textWidth = qMax(0, width - controlWidth - (m_control ? 16 : 0));
        const int titleH = wrappedTextHeight(title.font, m_title, textWidth);
        const int descH = m_description.isEmpty()
                              ? 0
                              : 2 + wrappedTextHeight(caption.font, m_description, textWidth);
        const int content = qMax(titleH + descH, control.height());
        l.height = qMax(36, content + 2 * kPadY);
        const double textTop = (l.height - titleH - descH) / 2.0;
        l.title = QRectF(0, textTop, textWidth, titleH);
        l.description = QRectF(0, textTop + titleH + 2, textWidth, descH - 2);
        l.control = QRect(width - controlWidth, (l.height - control.height()) / 2, controlWidth,
                          control.height());
    } else {
        const int titleH = wrappedTextHeight(title.font, m_title, width);
        const int descH =
            m_description.isEmpty() ? 0 : 2 + wrappedTextHeight(caption.font, m_description, width);
        l.title = QRectF(0, kPadY, width, titleH);
        l.description = QRectF(0, kPadY + titleH + 2, width, descH - 2);
        const int controlTop = kPadY + titleH + descH + (m_control ? 8 : 0);
        l.control = QRect(0, controlTop, qMin(control.width(), width), control.height());
        l.height = qMax(36, controlTop + control.height() + kPadY);
    }
    return l;
}

int DtSettingRow::heightForWidth(int width) const {
    return layoutFor(width).height;
}

QSize DtSettingRow::sizeHint() const {
    return {kBesideFrom, heightForWidth(kBesideFrom)};
}

QSize DtSettingRow::minimumSizeHint() const {
    return {120, 36};
}

void DtSettingRow::resizeEvent(QResizeEvent *) {
    if (m_control)
        m_control->setGeometry(layoutFor(width()).control);
}

bool DtSettingRow::event(QEvent *event) {
    if (event->type() == kQnScopeChangedEvent) {
        updateGeometry();
        if (m_control)
            m_control->setGeometry(layoutFor(width()).control);
    }
    return QWidget::event(event);
}

void DtSettingRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const Layout l = layoutFor(width());
    drawWrapped(p, l.title, m_title, bodyStyle(this));
    if (!m_description.isEmpty())
        drawWrapped(p, l.description, m_description, captionStyle(this));
}

// --- DtShortcutHint ---------------------------------------------------------

DtShortcutHint::DtShortcutHint(const ShortcutPair &shortcut, QWidget *parent,
                               std::optional<QnTextStyle> style)
    : QWidget(parent)
    , m_shortcut(shortcut)
    , m_style(std::move(style)) {
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString DtShortcutHint::text() const {
    return shortcutLabel(m_shortcut);
}

QnTextStyle DtShortcutHint::style() const {
    if (m_style)
        return *m_style;
    return dtTextStyle(this, 12, themePaletteOf(this).secondaryText, 400).withTabularFigures();
}

QSize DtShortcutHint::sizeHint() const {
    const QFontMetricsF metrics(style().font);
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 1,
            static_cast<int>(std::ceil(metrics.height()))};
}

void DtShortcutHint::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintStyledText(p, QRectF(rect()), text(), style(), Qt::AlignLeft | Qt::AlignVCenter);
}

// --- DtSurface --------------------------------------------------------------

// The outline is drawn over the content, so it is a child above the child.
class DtSurface::Outline : public QWidget {
public:
    explicit Outline(DtSurface *surface)
        : QWidget(surface)
        , m_surface(surface) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemePalette &palette = themePaletteOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = palette.highContrast ? 1.5 : 1.0;
        p.setPen(QPen(palette.highContrast ? palette.text : withAlpha(palette.text, 0.14), w));
        p.setBrush(Qt::NoBrush);
        const QRectF r = m_surface->surfaceRect().adjusted(w / 2, w / 2, -w / 2, -w / 2);
        p.drawRoundedRect(r, 8 - w / 2, 8 - w / 2);
    }

private:
    DtSurface *m_surface;
};

DtSurface::DtSurface(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_outline(new Outline(this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
    if (child)
        layout->addWidget(child);
    m_outline->raise();
}

QRectF DtSurface::surfaceRect() const {
    return QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

bool DtSurface::event(QEvent *event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
        m_outline->setGeometry(rect());
        m_outline->raise();
    }
    return QWidget::event(event);
}

void DtSurface::paintEvent(QPaintEvent *) {
    const ThemePalette &palette = themePaletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = surfaceRect();
    // Elevation 8: the shadow in text at 0.3, none in high contrast.
    paintShadow(
        p, r, 8,
        QnShadow{withAlpha(palette.text, palette.highContrast ? 0.0 : 0.3), QPointF(0, 4), 8, 0});
    p.setPen(Qt::NoPen);
    p.setBrush(palette.background);
    p.drawRoundedRect(r, 8, 8);
}

// --- DtClipRevealPanel ------------------------------------------------------

DtClipRevealPanel::DtClipRevealPanel(QWidget *child, int width, int fullWidth, bool visible,
                                     QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_width(width)
    , m_fullWidth(fullWidth)
    , m_visible(visible) {
    child->setParent(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setRevealed(visible);
}

void DtClipRevealPanel::setWidths(int width, int fullWidth) {
    m_width = width;
    m_fullWidth = fullWidth;
    updateGeometry();
    place();
}

void DtClipRevealPanel::setRevealed(bool visible) {
    m_visible = visible;
    // Hidden: no pointer input, no focus, out of the accessibility tree.
    m_child->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    m_child->setEnabled(visible);
    if (!visible && m_child->isAncestorOf(QApplication::focusWidget()))
        QApplication::focusWidget()->clearFocus();
    setAccessibleDescription(QString());
    m_child->setProperty("qnAccessibilityHidden", !visible);
}

QSize DtClipRevealPanel::sizeHint() const {
    return {m_width, m_child->sizeHint().height()};
}

void DtClipRevealPanel::resizeEvent(QResizeEvent *) {
    place();
}

void DtClipRevealPanel::place() {
    // Aligned to the top right: the left edge is what a narrower panel cuts.
    m_child->setGeometry(width() - m_fullWidth, 0, m_fullWidth, height());
}

// --- DtAnimatedResize -------------------------------------------------------

DtAnimatedResize::DtAnimatedResize(QWidget *child, bool animate, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_animate(animate)
    , m_shown(child->sizeHint()) {
    child->setParent(this);
    child->installEventFilter(this);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1), QPointF(1, 1));
    m_animation.setEasingCurve(curve);
    m_animation.setDuration(250);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shown = v.toSize();
        updateGeometry();
    });
}

QSize DtAnimatedResize::sizeHint() const {
    return m_animate ? m_shown : m_child->sizeHint();
}

bool DtAnimatedResize::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_child && event->type() == QEvent::LayoutRequest)
        retarget();
    return false;
}

void DtAnimatedResize::retarget() {
    const QSize target = m_child->sizeHint();
    if (!m_animate || !isVisible()) {
        m_animation.stop();
        m_shown = target;
        updateGeometry();
        return;
    }
    if (target == m_shown && m_animation.state() != QAbstractAnimation::Running)
        return;
    m_animation.stop();
    m_animation.setStartValue(m_shown);
    m_animation.setEndValue(target);
    m_animation.start();
}

void DtAnimatedResize::resizeEvent(QResizeEvent *) {
    // Top centre, clipped by this widget while the size changes.
    const QSize child = m_child->sizeHint().expandedTo(QSize(width(), 0));
    m_child->setGeometry((width() - child.width()) / 2, 0, child.width(),
                         qMax(height(), m_child->sizeHint().height()));
}

// --- DtTapArea --------------------------------------------------------------

DtTapArea::DtTapArea(std::function<void()> onTap, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_child(child) {
    if (child) {
        child->setParent(this);
        child->installEventFilter(this);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

bool DtTapArea::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_child && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            m_child->rect().contains(mouse->position().toPoint()) && m_onTap)
            m_onTap();
    }
    return false;
}

void DtTapArea::mouseReleaseEvent(QMouseEvent *event) {
    // A release that came up from the child was already counted by the filter.
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && rect().contains(pos) && !childAt(pos) && m_onTap)
        m_onTap();
}

void DtTapArea::resizeEvent(QResizeEvent *) {
    if (m_child)
        m_child->setGeometry(rect());
}

// --- DtListCaption ----------------------------------------------------------

DtListCaption::DtListCaption(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text) {
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int DtListCaption::heightForWidth(int width) const {
    return 2 + wrappedTextHeight(captionStyle(this).font, m_text, width - 16) + 4;
}

QSize DtListCaption::sizeHint() const {
    const QFontMetricsF metrics(captionStyle(this).font);
    const int w = static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))) + 16;
    return {w, heightForWidth(w)};
}

void DtListCaption::paintEvent(QPaintEvent *) {
    QPainter p(this);
    drawWrapped(p, QRectF(8, 2, width() - 16, height() - 6), m_text, captionStyle(this));
}

} // namespace qn
