/*
 * Gives the panes what they share: access to the home window's actions, the entry context menu,
 * row heights, long dates and the divider that resizes the list. Actions are found by walking up
 * the widget tree, so a pane needs no pointer to the window. The divider stores no list width of
 * its own; it reads and reports the width through callbacks.
 */
#include "app/home/home_pane_services.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "app/l10n/app_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_resize_handle.h"
#include "l10n_runtime/date_format.h"

namespace qn {

// Starts at the context itself, and a null context gives null. The dynamic_cast is needed because
// a provider is not a QWidget by type. The result points into the provider, so it must not be kept
// longer than that view.
const HomeActions *readHomeActions(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (const auto *provider = dynamic_cast<const HomeActionsProvider *>(w))
            return &provider->homeActions();
    return nullptr;
}

std::vector<DtMenuEntry> entryContextMenu(QWidget *context, const AppLocalizations &texts,
                                          std::int64_t entryId, std::function<void()> onOpen) {
    const HomeActions *actions = readHomeActions(context);
    // Becomes null when the widget is destroyed while the menu is open; the lookup then finds no
    // actions and the choice does nothing.
    QPointer<QWidget> guard(context);
    DtMenuItem open;
    open.label = texts.open();
    open.action = std::move(onOpen);
    DtMenuItem copy;
    copy.label = texts.copyAsText();
    copy.disabledReason = texts.comingInFutureVersion();
    DtMenuItem remove;
    remove.label = texts.deleteEntryLabel();
    remove.disabledReason = texts.comingInFutureVersion();
    if (actions) {
        // Looked up again when chosen: the actions read the screen as it is then.
        copy.action = [guard, entryId] {
            if (const HomeActions *a = readHomeActions(guard); a && a->copyEntry)
                a->copyEntry(guard, entryId);
        };
        remove.action = [guard, entryId] {
            if (const HomeActions *a = readHomeActions(guard); a && a->requestDeleteEntry)
                a->requestDeleteEntry(guard, entryId);
        };
    }
    return {open, DtMenuSeparator{}, copy, remove};
}

namespace {
double lineHeight(const QnTextStyle &style, double scale) {
    QFont font = style.font;
    // pixelSize() is -1 for a font set in points, which takes the other branch. Pixel sizes are
    // whole: 13 at scale 1.6 is 20.8, so 21.
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * scale))));
    else
        font.setPointSizeF(font.pointSizeF() * scale);
    // The line that "Ag" takes, ascent to descent with the leading.
    return QFontMetricsF(font).height();
}
} // namespace

ListRowMetrics dayListMetrics(const QWidget *context, double textScale) {
    const double strong = lineHeight(bodyStrongStyle(context), textScale);
    const double caption = lineHeight(captionStyle(context), textScale);
    const double label = lineHeight(buttonLabelStyle(context), textScale);
    // Rounded up so that the text is not cut: lines of 18 and 15.5 give 49.5, so a row of 50.
    return {std::ceil(strong + caption + 12 + 2 + 2), std::ceil(label + 12 + 4 + 1)};
}

QString capitalizeFirst(const QString &text) {
    if (text.isEmpty())
        return text;
    QString out = text;
    out[0] = out[0].toUpper();
    return out;
}

QString formatLongDate(const QDate &day, const QDate &reference, const QString &localeName) {
    // Only the years are compared: 31 December seen from 1 January shows its year, though it is
    // one day away.
    const QString skeleton =
        day.year() == reference.year() ? QStringLiteral("MMMMEEEEd") : QStringLiteral("yMMMMEEEEd");
    return capitalizeFirst(formatDateSkeleton(day, skeleton, dateLocaleName(localeName)));
}

ListPaneDivider::ListPaneDivider(std::function<double()> listWidth,
                                 std::function<void(double)> onChanged,
                                 std::function<void()> onDragEnd, const QString &semanticLabel,
                                 QWidget *parent)
    : QWidget(parent)
    , m_listWidth(std::move(listWidth))
    , m_onChanged(std::move(onChanged))
    , m_onDragEnd(std::move(onDragEnd)) {
    setObjectName(QStringLiteral("list-divider"));
    setFixedWidth(kWidth);
    DtResizeHandle::Callbacks callbacks;
    callbacks.onResizeStart = [this] {
        m_dragStartWidth = m_listWidth();
        m_dragDelta = 0;
    };
    callbacks.onResize = [this](double dx) {
        m_dragDelta += dx;
        // Adds the whole movement to the starting width, so travel past a limit is not lost. From
        // 340, moves of +150 and -60 ask for 490 and then 430, even if the receiver stopped at
        // 440.
        if (m_onChanged)
            m_onChanged(m_dragStartWidth.value_or(m_listWidth()) + m_dragDelta);
    };
    callbacks.onResizeEnd = [this] {
        m_dragStartWidth.reset();
        if (m_onDragEnd)
            m_onDragEnd();
    };
    m_handle = new DtResizeHandle(std::move(callbacks), semanticLabel, this);
}

void ListPaneDivider::resizeEvent(QResizeEvent *) {
    // The divider has no layout, so the handle is stretched over it by hand.
    m_handle->setGeometry(rect());
}

void ListPaneDivider::paintEvent(QPaintEvent *) {
    const ThemePalette palette = themePaletteOf(this);
    QPainter p(this);
    p.fillRect(QRect(width() / 2, 0, 1, height()),
               palette.highContrast ? palette.highContrastBorder() : palette.separator());
}

} // namespace qn
