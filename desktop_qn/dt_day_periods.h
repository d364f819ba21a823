#pragma once

#include <QString>

namespace qn {

// The AM and PM abbreviations of a locale and whether the period comes
// before the hour on the 12-hour clock.
struct DtDayPeriods {
    QString am;
    QString pm;
    bool periodFirst = false;
    friend bool operator==(const DtDayPeriods &, const DtDayPeriods &) = default;
};

// From the locale's own data through ICU (the locale's 12-hour pattern puts
// the period first, or the language is Japanese, Chinese or Korean), unless
// the locale's language has data registered below.
DtDayPeriods dtDayPeriodsFor(const QString &localeName);

// Data of the application's own for a language whose ICU data it does not
// use (Esperanto): registered before the first frame, kept for the process.
void registerDtDayPeriods(const QString &language, const DtDayPeriods &periods);

} // namespace qn
