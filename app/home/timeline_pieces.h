#pragma once

#include <QColor>
#include <QDate>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>
#include <optional>

#include "app/store/journal_records.h"
#include "component_qn/qn_icons.h"

class QPainter;
class QWidget;

namespace qn {

class AppLocalizations;
class ComponentQnLocalizations;
class QuillnestCoreLocalizations;
struct ThemePalette;

// The mood's text and icon colour; the calendar's dots use the same.
QColor moodColour(QnMood mood, bool dark);

struct EntryRowTexts {
    QString time;
    QString title;
    QString second; // a single space when empty, so the row keeps its height
};
// Title: the title, else the content's first line, else the untitled text. Second line:
// the tags, else the content's first line (with a title) or its next non-blank line.
EntryRowTexts entryRowTexts(const EntryWithDetails &entry, const QString &untitled,
                            const QString &localeName, bool twelveHour = false);
QString entryRowAccessibleLabel(const EntryWithDetails &entry, const EntryRowTexts &texts,
                                const AppLocalizations &app,
                                const ComponentQnLocalizations &component);
// "Today · Tuesday, 10 March", "Yesterday · …", else the long date alone.
QString timelineDayTitle(const QDate &day, const QDate &today, const AppLocalizations &app,
                         const QuillnestCoreLocalizations &core);

struct EntryRowPaint {
    bool selected = false;
    bool hovered = false;
    bool focusRing = false;
};
// One entry row inside rect:  [time 40+] [mood 16] [title / second line] [image 16 count]
void paintEntryRow(QPainter &p, const QWidget *context, const QRectF &rect,
                   const EntryWithDetails &entry, const EntryRowTexts &texts, EntryRowPaint state);
// The line elided at its right end to width, as QFontMetricsF::elidedText does, at a
// cost that follows the width rather than the text's length.
QString elideRowLine(const QFontMetricsF &metrics, const QString &text, qreal width);
void paintDayHeader(QPainter &p, const QWidget *context, const QRectF &rect, const QString &title);

} // namespace qn
