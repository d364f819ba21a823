/*
 * Turns a string and a style function into wrapped or elided lines, paints them, and presents the
 * text to assistive technology as one node. Measuring and painting both go through layoutText with
 * the current style and line cap, so the height reported for a width matches what is drawn at that
 * width. No layout is kept between calls, so a change of text, style or cap needs just new
 * geometry and a repaint. The accessible node reads text and role from the widget when asked, so
 * it holds no copy that could go stale.
 */
#include "desktop_qn/dt_text_block.h"

#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_line_breaks.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace qn {

namespace {
class TextBlockAccessible : public QAccessibleWidget {
public:
    explicit TextBlockAccessible(DtTextBlock *block)
        : QAccessibleWidget(block, QAccessible::StaticText) {}
    // The role may be set after the node was first asked for.
    QAccessible::Role role() const override {
        return static_cast<DtTextBlock *>(widget())->role() == DtTextBlock::Role::heading
                   ? QAccessible::Heading
                   : QAccessible::StaticText;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<DtTextBlock *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// Returning null for other objects leaves them to the other accessibility factories; the type
// check here is also what makes the static casts in TextBlockAccessible valid.
QAccessibleInterface *textBlockFactory(const QString &, QObject *object) {
    if (auto *block = qobject_cast<DtTextBlock *>(object))
        return new TextBlockAccessible(block);
    return nullptr;
}

struct LaidOut {
    std::vector<std::pair<QPointF, QString>> lines;
    double height = 0;
};

// Lines of the text at a width; with a line cap the last shown line is elided.
LaidOut layoutText(const QString &given, const QnTextStyle &style, double width,
                   std::optional<int> maxLines) {
    LaidOut out;
    if (given.isEmpty())
        return out;
    // Japanese wraps between phrases, not inside a word.
    const QString text = dtKeepPhrasesTogether(given);
    const QFontMetricsF metrics(style.font);
    // One-line mode ignores the line cap. The 1.0 px of tolerance keeps rounding from eliding text
    // that just fits: at width 100, an advance of 100.6 is shown whole and 101.2 is elided.
    if (style.ellipsis) {
        out.lines.push_back(
            {QPointF(0, metrics.ascent()), metrics.horizontalAdvance(text) <= width + 1.0
                                               ? text
                                               : metrics.elidedText(text, Qt::ElideRight, width)});
        out.height = metrics.height();
        return out;
    }
    QTextLayout layout(text, style.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Widths of zero or below are raised to 1, so a widget not yet given a size can still be
        // laid out.
        line.setLineWidth(qMax(1.0, width));
        const int index = static_cast<int>(out.lines.size());
        QString part = text.mid(line.textStart(), line.textLength());
        // The last permitted line takes the whole remaining text, not just its own part, so that
        // elision has something to cut. With a cap of 2 and text needing 4 lines, index 0 is kept
        // as laid out and index 1 receives everything from its start. simplified() turns breaks in
        // that remainder into spaces, which keeps it on one line.
        if (maxLines && index == *maxLines - 1 &&
            line.textStart() + line.textLength() < text.size()) {
            part =
                metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            out.lines.push_back({QPointF(0, y + line.ascent()), part});
            y += line.height();
            break;
        }
        // A line's range can include the break character that ended it; it is dropped so that it
        // is neither painted nor returned by shownLines.
        while (part.endsWith(QLatin1Char('\n')) || part.endsWith(QChar::LineSeparator))
            part.chop(1);
        out.lines.push_back({QPointF(0, y + line.ascent()), part});
        y += line.height();
    }
    layout.endLayout();
    out.height = y;
    return out;
}
} // namespace

DtTextBlock::DtTextBlock(const QString &text, StyleFn style, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(std::move(style)) {
    // The static initialiser runs once per process, so the factory is installed with the first
    // block however many follow.
    static const bool installed = [] {
        QAccessible::installFactory(textBlockFactory);
        return true;
    }();
    (void)installed;
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DtTextBlock::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
    // Setting the same text returned earlier, so a live block does not announce a repeat; a hidden
    // one sends no event from here either.
    if (m_role == Role::live && isVisible()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void DtTextBlock::setRole(Role role) {
    m_role = role;
}

void DtTextBlock::setMaxLines(std::optional<int> maxLines) {
    m_maxLines = maxLines;
    updateGeometry();
    update();
}

void DtTextBlock::setStyle(StyleFn style) {
    m_style = std::move(style);
    updateGeometry();
    update();
}

QnTextStyle DtTextBlock::textStyle() const {
    // Calling an empty std::function would throw, so a block without a style function falls back
    // to the body style.
    return m_style ? m_style(this) : bodyStyle(this);
}

int DtTextBlock::heightForWidth(int width) const {
    const QnTextStyle style = textStyle();
    if (m_text.isEmpty())
        return 0;
    return static_cast<int>(std::ceil(layoutText(m_text, style, width, m_maxLines).height));
}

bool DtTextBlock::fitsWidth(int width) const {
    const QnTextStyle style = textStyle();
    if (m_text.isEmpty())
        return true;
    // Uses the same 1.0 px tolerance as layoutText, so the answer agrees with whether the line
    // gets elided.
    if (style.ellipsis)
        return QFontMetricsF(style.font).horizontalAdvance(m_text) <= width + 1.0;
    // Wrapping text without a cap shows in full at any width. With a cap, the text is laid out
    // uncapped and its lines counted: 3 lines against a cap of 2 gives false.
    return !m_maxLines ||
           static_cast<int>(layoutText(m_text, style, width, std::nullopt).lines.size()) <=
               *m_maxLines;
}

QSize DtTextBlock::sizeHint() const {
    const QFontMetricsF metrics(textStyle().font);
    // Rounding up and adding one pixel keeps the text from wrapping at its own preferred width: an
    // advance of 99.3 gives 101.
    const int w = static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))) + 1;
    return {w, heightForWidth(w)};
}

QStringList DtTextBlock::shownLines(int width) const {
    QStringList lines;
    for (const auto &[at, line] : layoutText(m_text, textStyle(), width, m_maxLines).lines)
        lines << dtWithoutPhraseJoiners(line);
    return lines;
}

QSize DtTextBlock::minimumSizeHint() const {
    // A minimum width of 0 lets a layout squeeze the block and make it wrap or elide; one line of
    // height is still kept for text that is not empty.
    return {0, m_text.isEmpty() ? 0 : QFontMetrics(textStyle().font).height()};
}

void DtTextBlock::paintEvent(QPaintEvent *) {
    const QnTextStyle style = textStyle();
    QPainter p(this);
    p.setFont(style.font);
    p.setPen(style.colour);
    for (const auto &[at, line] : layoutText(m_text, style, width(), m_maxLines).lines)
        p.drawText(at, line);
}

bool DtTextBlock::event(QEvent *event) {
    // The style is worked out anew on every use, so a scope change needs no stored value
    // refreshed, just a new measurement and repaint.
    if (event->type() == kQnScopeChangedEvent) {
        updateGeometry();
        update();
        return true;
    }
    return QWidget::event(event);
}

} // namespace qn
