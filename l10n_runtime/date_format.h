#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace qn {

// Locale-aware date and time formatting through ICU, by CLDR skeleton ("MMMEd",
// "yMd", "jm") or by pattern ("HH:mm", "hh:mm a"). A QDateTime is formatted in its
// own time spec, so a local wall-clock value shows its own fields.
//
// The locale name is a catalogue locale name or any ICU one ("pt_BR", "de_AT");
// a locale the formatter has no data for formats as "en". Esperanto is served
// from our own symbols and patterns once registerEsperantoDateFormats() ran (ICU's
// Esperanto data differs from ours and is never used).
QString formatDateSkeleton(const QDateTime &value, const QString &skeleton,
                           const QString &localeName);
QString formatDateSkeleton(const QDate &value, const QString &skeleton, const QString &localeName);
QString formatDatePattern(const QDateTime &value, const QString &pattern,
                          const QString &localeName);
QString formatDatePattern(const QDate &value, const QString &pattern, const QString &localeName);

// The weekday's name over a month grid: the narrow letter where it tells the days
// apart, the short form where the narrow letters repeat (Polish, Russian, Ukrainian).
QString weekdayHeader(const QDate &day, const QString &localeName);
// The pattern `weekdayHeader` formats with; empty where it writes the names itself.
QString weekdayHeaderPattern(const QString &localeName);

// The pattern a skeleton stands for in a locale (after the same fallback to "en").
QString datePatternForSkeleton(const QString &skeleton, const QString &localeName);

// Works out the skeletons' patterns for the locale (after the same fallback) and makes a
// formatter of each of them and of `patterns`, each kept for the first format of its
// pattern and locale on any thread to take. A thread beside the UI thread can so save the
// first frame's dates their making.
void prepareDateFormats(const QStringList &skeletons, const QStringList &patterns,
                        const QString &localeName);

// The views' date locale: the name itself when the formatter holds data for it,
// else "en".
QString dateLocaleName(const QString &localeName);
bool dateFormatterKnows(const QString &localeName);

// Adds the Esperanto symbols and skeleton patterns under "eo". Called once by the
// entry routine before the first frame; calling it again changes nothing.
void registerEsperantoDateFormats();

// The Esperanto data, in the order of its tables.
struct EsperantoDateSymbols {
    QString localeName;
    QStringList eras, eraNames, narrowMonths, months, shortMonths;
    QStringList weekdays, shortWeekdays, narrowWeekdays; // Sunday first
    QStringList shortQuarters, quarters, amPms;
};
const EsperantoDateSymbols &esperantoDateSymbols();
const QList<std::pair<QString, QString>> &esperantoDatePatterns();

} // namespace qn
