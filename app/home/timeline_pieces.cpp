/*
 * Turns an entry into the short texts of its timeline row and paints that row, along with the day
 * headers between rows. The texts are worked out first by entryRowTexts and then handed to both
 * the painter and the accessible label, so neither derives the title or time again. Text painted
 * here goes through drawLine, which cuts it to its rectangle with elideRowLine. Nothing is kept
 * between calls: palette and text styles are looked up from the context widget on each paint.
 */
#include "app/home/timeline_pieces.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QWidget>

#include "app/editor/mood_picker.h"
#include "app/home/home_pane_services.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "component_qn/qn_scope.h"
#include "l10n_runtime/date_format.h"

namespace qn {

// Stored value 1 reads index 0 and 5 reads index 4, so a new mood needs a matching colour in both
// the dark and the light set.
QColor moodColour(QnMood mood, bool dark) {
    // The kit's colours run from awful to great, as the moods' stored values 1 to 5 do.
    return moodColours(dark).at(std::size_t(moodStoredValue(mood) - 1));
}

// With no tags and no title, the content "Walk\n\nRain later" gives the title "Walk" and the
// second line "Rain later".
EntryRowTexts entryRowTexts(const EntryWithDetails &e, const QString &untitled,
                            const QString &localeName, bool twelveHour) {
    EntryRowTexts t;
    t.time = formatDatePattern(e.entry.entryAt.toLocal(),
                               twelveHour ? QStringLiteral("hh:mm a") : QStringLiteral("HH:mm"),
                               dateLocaleName(localeName));
    const QString title = e.entry.title.trimmed();
    // The content is trimmed before the split, so the first line is blank only when the whole
    // content is, and the untitled text then stands in.
    const QStringList lines = e.entry.content.trimmed().split(QLatin1Char('\n'));
    const QString firstLine = lines.isEmpty() ? QString() : lines.front().trimmed();
    t.title = !title.isEmpty() ? title : !firstLine.isEmpty() ? firstLine : untitled;
    if (!e.tags.empty()) {
        QStringList names;
        for (const Tag &tag : e.tags)
            names << tag.name;
        t.second = names.join(QStringLiteral(", "));
    } else if (!title.isEmpty()) {
        t.second = firstLine;
    } else {
        // The first line already serves as the title here, so the search starts at index 1 and
        // skips blank lines; otherwise the row could show the same text twice.
        for (int i = 1; i < lines.size(); ++i)
            if (!lines[i].trimmed().isEmpty()) {
                t.second = lines[i].trimmed();
                break;
            }
    }
    if (t.second.isEmpty())
        t.second = QStringLiteral(" ");
    return t;
}

// The parts follow the row from left to right, with the tags last. An absent mood, photo count or
// tag list adds no part, so the label has no empty gaps between separators. The second line is
// read out only when it holds tags, not when it comes from the content.
QString entryRowAccessibleLabel(const EntryWithDetails &e, const EntryRowTexts &texts,
                                const AppLocalizations &app,
                                const ComponentQnLocalizations &component) {
    QStringList parts{texts.time};
    if (e.entry.mood)
        parts << app.moodValue(moodLabel(component, *e.entry.mood));
    parts << texts.title;
    if (!e.photos.empty())
        parts << app.photos(static_cast<qint64>(e.photos.size()));
    if (!e.tags.empty()) {
        QStringList names;
        for (const Tag &tag : e.tags)
            names << tag.name;
        parts << names.join(QStringLiteral(", "));
    }
    return parts.join(app.listSeparator());
}

QString timelineDayTitle(const QDate &day, const QDate &today, const AppLocalizations &app,
                         const QuillnestCoreLocalizations &core) {
    const QString date = formatLongDate(day, today, app.localeName());
    // The count is positive for past days: 9 March seen on 10 March gives 1, hence yesterday. A
    // day after today gives a negative count and falls through to the plain date.
    const auto d = day.daysTo(today);
    if (d == 0)
        return app.dotJoin(core.todayAltLabel(), date);
    if (d == 1)
        return app.dotJoin(core.yesterday(), date);
    return date;
}

namespace {

void drawLine(QPainter &p, const QRectF &r, const QnTextStyle &style, const QString &text,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    // Qt 6.4 sets no OpenType features; the times still line up in their 40 px column.
    const QFont font = style.font;
    p.setFont(font);
    p.setPen(style.colour);
    // Plain text, one line: a title with markup characters shows them as typed.
    const QString shown = elideRowLine(QFontMetricsF(font), text, r.width());
    p.drawText(r, int(align | Qt::TextSingleLine), shown);
}

} // namespace

QString elideRowLine(const QFontMetricsF &metrics, const QString &text, qreal width) {
    // Eliding shapes the whole text, and a row's line holds up to 500 characters where a
    // hundred show: a prefix some times wider than the room is elided instead. Its cut
    // is far past where the line ends, so every glyph before that end is shaped as in
    // the whole text, and the result is the same.
    constexpr qsizetype kPastTheEnd = 24;
    const qreal average = metrics.averageCharWidth();
    if (average > 0 && width > 0) {
        // With a width of 200 and an average character of 7, the cut is 85 + 48 = 133 characters,
        // so a 500-character line is shaped only that far. A width or average of zero or less
        // never gets here and takes the full call below.
        qsizetype cut = qsizetype(3 * width / average) + 2 * kPastTheEnd;
        if (cut < text.size()) {
            // A cut between the two halves of a surrogate pair would leave a broken character at
            // the prefix's end, so the second half is taken in too.
            if (text.at(cut - 1).isHighSurrogate())
                ++cut;
            const QString prefix = text.first(cut);
            // The prefix must run in the text's direction, which its first strong
            // letter sets.
            if (prefix.isRightToLeft() == text.isRightToLeft()) {
                // With the cut at 133, the result counts only if it is shorter than 109
                // characters. A prefix of very narrow letters may fit whole and come back without
                // an ellipsis, though more text follows; the length test sends that case to the
                // full call.
                const QString shown = metrics.elidedText(prefix, Qt::ElideRight, width);
                // Elided well before the cut: otherwise the whole line is elided after all.
                if (shown.size() < cut - kPastTheEnd)
                    return shown;
            }
        }
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

// ┌──────────────────────────────────────────────────────┐
// │ 8 time(≥40) 8 (mood16) 8 title……………………   (img16 4 n) 8 │
// │                           second line……               │
// └──────────────────────────────────────────────────────┘
void paintEntryRow(QPainter &p, const QWidget *context, const QRectF &rect,
                   const EntryWithDetails &e, const EntryRowTexts &texts, EntryRowPaint state) {
    const ThemePalette palette = themePaletteOf(context);
    // One pixel is left free above and below, so the tints of neighbouring rows do not touch.
    const QRectF box = rect.adjusted(0, 1, 0, -1);
    p.setRenderHint(QPainter::Antialiasing);
    if (state.selected || state.hovered) {
        p.setPen(Qt::NoPen);
        // Selection wins over hover when both are set.
        p.setBrush(state.selected ? selectedTint(palette) : hoverTint(palette));
        p.drawRoundedRect(box, tokens::kControlRadius, tokens::kControlRadius);
    }
    if (state.focusRing)
        paintFocusRing(p, box, focusRing(context, tokens::kControlRadius));

    const QnTextStyle timeStyle =
        dtTextStyle(context, 12, palette.secondaryText).withTabularFigures();
    const QnTextStyle titleStyle = dtTextStyle(context, 14, palette.text, 600);
    const QnTextStyle secondStyle = dtTextStyle(context, 12, palette.secondaryText);
    double x = box.left() + 8;
    // The extra pixel leaves room for rounding, since drawLine would otherwise elide a time that
    // just fits. A time wider than 40 widens the column and moves the rest of its row to the
    // right.
    const double timeWidth =
        std::max(40.0, QFontMetricsF(timeStyle.font).horizontalAdvance(texts.time) + 1);
    drawLine(p, QRectF(x, box.top(), timeWidth, box.height()), timeStyle, texts.time);
    x += timeWidth + 8;
    if (e.entry.mood)
        paintQnIcon(p, QPointF(x, box.center().y() - 8), 16, moodIcon(*e.entry.mood),
                    moodColour(*e.entry.mood, palette.isDark()), componentSettingsOf(context));
    // The icon's room is kept even without a mood, so titles line up: with a 40-pixel time column
    // they start 80 pixels from the left edge in both cases.
    x += 16 + 8;
    double right = box.right() - 8;
    if (!e.photos.empty()) {
        const QString count = QString::number(e.photos.size());
        const double w = QFontMetricsF(secondStyle.font).horizontalAdvance(count) + 1;
        drawLine(p, QRectF(right - w, box.top(), w, box.height()), secondStyle, count);
        // The right side is laid out from the edge inwards, and right ends up where the title must
        // stop. A count 8 pixels wide takes 8 + 4 + 16 for itself and the icon, then 8 more as a
        // gap.
        right -= w + 4 + 16;
        paintQnIcon(p, QPointF(right, box.center().y() - 8), 16, QnIcons::image,
                    palette.secondaryText, componentSettingsOf(context));
        right -= 8;
    }
    const double titleH = QFontMetricsF(titleStyle.font).height();
    const double secondH = QFontMetricsF(secondStyle.font).height();
    // The two lines are centred as one block with 2 pixels between them. For heights of 19 and 16
    // the block is 37, so it starts 18.5 above the middle.
    const double top = box.center().y() - (titleH + 2 + secondH) / 2;
    drawLine(p, QRectF(x, top, right - x, titleH), titleStyle, texts.title);
    drawLine(p, QRectF(x, top + titleH + 2, right - x, secondH), secondStyle, texts.second);
}

void paintDayHeader(QPainter &p, const QWidget *context, const QRectF &rect, const QString &title) {
    // The 8-pixel side margin matches the one in paintEntryRow, so the day title starts level with
    // the times below it.
    const ThemePalette palette = themePaletteOf(context);
    const QnTextStyle style = dtTextStyle(context, 13, palette.secondaryText, 500);
    drawLine(p, rect.adjusted(8, 4, -8, 0), style, title, Qt::AlignLeft | Qt::AlignBottom);
}

} // namespace qn
