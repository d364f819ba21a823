/*
 * Turns the editor's state into one short status text and paints it, with a warning icon and a
 * retry button after a failed save. render() stores the state, the text and the failed flag, and
 * the size hints, textRect() and paintEvent() work from the text and the flag. sizeHint() and
 * paintEvent() break the text with the same function, so at a given width the height asked for
 * matches the lines painted. The stored state lets a new time format, scope or parent render again
 * without the editor sending anything.
 */
#include "app/editor/editor_footer.h"

#include <QPainter>
#include <QTextLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_icon.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_button.h"

namespace qn {
namespace {

constexpr int kIconSize = 16;
constexpr int kGap = 6;
constexpr int kTextSize = 12;
constexpr int kMaxLines = 2;

QnTextStyle footerStyle(const QWidget *w, bool failed) {
    const QnTextStyle style = dtTextStyle(w, kTextSize, themePaletteOf(w).secondaryText);
    // Equal-width digits keep the text from shifting when only the time in it changes; the failure
    // text goes without them.
    return failed ? style : style.withTabularFigures();
}

// The text laid out in at most two lines, the last one cut with an ellipsis.
QStringList linesOf(const QString &text, const QFont &font, double width) {
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With kMaxLines at 2, the first line is taken as laid out and the second gets all the
        // remaining text, elided to the width. simplified() turns line breaks in that rest into
        // spaces, so it stays one line.
        if (lines.size() == kMaxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines << QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

// The first case that holds wins, so a pending or failed save hides the saved and edited times. A
// saved status without savedAt falls through to the entry's own dates, and an entry without
// updatedAt gives an empty text.
QString editorFooterText(const EntryEditorState &state, const AppLocalizations &app,
                         const QuillnestCoreLocalizations &core,
                         const EntryTextFormatter &formatter) {
    if (state.save == EditorSaveStatus::pending)
        return app.saving();
    if (state.save == EditorSaveStatus::failed)
        return app.couldntSave();
    if (state.save == EditorSaveStatus::saved && state.savedAt)
        return app.saved(formatEntryTime(formatter, LocalDateTime::fromLocal(*state.savedAt)));
    if (!state.entryId)
        return app.newEntryLabel();
    if (!state.updatedAt)
        return QString();
    const LocalDateTime edited = LocalDateTime::fromLocal(*state.updatedAt);
    // Counts calendar days, not hours: edited at 23:59 and read at 00:01 gives 1, hence yesterday.
    // A date after today gives a negative number and ends at the dated text.
    const qint64 days = edited.date.daysTo(formatter.now.toLocalTime().date());
    if (days == 0)
        return core.editedToday(formatEntryTime(formatter, edited));
    if (days == 1)
        return core.editedYesterday(formatEntryTime(formatter, edited));
    return core.editedOn(formatEntryDay(formatter, edited));
}

EditorFooter::EditorFooter(QWidget *parent)
    : QWidget(parent)
    , m_warning(new QnIcon(QnIcons::warning, kIconSize, std::nullopt, this))
    , m_retryButton(new DtButton(DtButtonKind::text, QString(), this)) {
    setObjectName(QStringLiteral("editor-footer"));
    m_retryButton->setObjectName(QStringLiteral("editor-retry"));
    m_retryButton->setOnPressed([this] {
        // Looked up at the press, so the action may be set or replaced after construction.
        if (m_retry)
            m_retry();
    });
    m_warning->hide();
    m_retryButton->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void EditorFooter::setRetryAction(std::function<void()> retry) {
    m_retry = std::move(retry);
}
// Takes effect at the next render(); unlike setTimeFormat(), it does not refresh the current text.
void EditorFooter::setNow(std::function<QDateTime()> now) {
    m_now = std::move(now);
}

void EditorFooter::setTimeFormat(TimeFormat format) {
    m_timeFormat = format;
    if (m_state)
        render(*m_state);
}

bool EditorFooter::showsRetry() const {
    return m_failed;
}

void EditorFooter::render(const EntryEditorState &state) {
    m_state = state;
    const auto app = appLocalizationsOf(this);
    const auto core = quillnestCoreLocalizationsOf(this);
    // Without both catalogues the text is empty for now; event() renders the stored state again
    // when the widget is shown, reparented or its scope changes.
    if (!app || !core) {
        m_text.clear();
    } else {
        EntryTextFormatter formatter;
        formatter.localeName = app->localeName();
        formatter.timeFormat = m_timeFormat;
        formatter.now = m_now ? m_now() : QDateTime::currentDateTime();
        m_text = editorFooterText(state, *app, *core, formatter);
        m_retryButton->setLabel(app->tryAgain());
    }
    m_failed = state.save == EditorSaveStatus::failed;
    m_warning->setVisible(m_failed);
    m_warning->setColour(themePaletteOf(this).secondaryText);
    m_retryButton->setVisible(m_failed);
    setAccessibleName(m_text);
    // No layout manages the children, and the button's size may change with its label, so they are
    // placed again here.
    relayout();
    updateGeometry();
    update();
}

QSize EditorFooter::sizeHint() const {
    const QFontMetrics metrics(footerStyle(this, m_failed).font);
    // With no text or no width linesOf() returns an empty list, and one line is still reserved.
    const int lines = std::max<qsizetype>(
        1, linesOf(m_text, footerStyle(this, m_failed).font, textRect().width()).size());
    const int textHeight = metrics.lineSpacing() * int(lines);
    const int height =
        std::max({textHeight, kIconSize, m_failed ? m_retryButton->sizeHint().height() : 0});
    return {metrics.horizontalAdvance(m_text) +
                (m_failed ? kIconSize + m_retryButton->sizeHint().width() + 2 * kGap : 0),
            height};
}

// Width 0 lets a layout make the footer narrower than its text, which is then wrapped and elided.
QSize EditorFooter::minimumSizeHint() const {
    const QFontMetrics metrics(footerStyle(this, m_failed).font);
    return {0, std::max(metrics.lineSpacing(), m_failed ? m_retryButton->sizeHint().height() : 0)};
}

QRect EditorFooter::textRect() const {
    //  [warning] 6 [text ............] 6 [Try again]   (icon and button only when failed)
    int left = 0;
    int right = width();
    // With a width of 300 and a button 80 wide, the text runs from 22 to 214, which is 192. Too
    // little room gives a width of 0, not a negative one.
    if (m_failed) {
        left = kIconSize + kGap;
        right -= m_retryButton->sizeHint().width() + kGap;
    }
    return QRect(left, 0, std::max(0, right - left), height());
}

void EditorFooter::relayout() {
    const int mid = height() / 2;
    m_warning->setGeometry(0, mid - kIconSize / 2, kIconSize, kIconSize);
    const QSize button = m_retryButton->sizeHint();
    m_retryButton->setGeometry(width() - button.width(), mid - button.height() / 2, button.width(),
                               button.height());
}

void EditorFooter::resizeEvent(QResizeEvent *) {
    relayout();
}

bool EditorFooter::event(QEvent *e) {
    // The catalogues and palette are found up the parent chain, which may come later.
    if ((e->type() == kQnScopeChangedEvent || e->type() == QEvent::Show ||
         e->type() == QEvent::ParentChange) &&
        m_state)
        render(*m_state);
    return QWidget::event(e);
}

void EditorFooter::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QnTextStyle style = footerStyle(this, m_failed);
    const QRect area = textRect();
    const QStringList lines = linesOf(m_text, style.font, area.width());
    const int lineHeight = QFontMetrics(style.font).lineSpacing();
    // Centres the block: two lines of 15 in a height of 40 start at 5.
    int y = area.top() + (area.height() - lineHeight * int(lines.size())) / 2;
    QnTextStyle single = style;
    single.ellipsis = true;
    for (const QString &line : lines) {
        paintStyledText(p, QRectF(area.left(), y, area.width(), lineHeight), line, single);
        y += lineHeight;
    }
}

} // namespace qn
