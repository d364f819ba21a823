#pragma once

#include <QByteArray>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_export.h"

namespace qn {

// Qt asks fontconfig for a match with every font engine it makes, and it makes its engines
// again on every thread. Each match weighs every installed font: 1.5–2 ms on a machine
// with 1,868 fonts, and a dozen of them lie on the UI thread's way to the first frame.
// The engine answers fontconfig's matches and sorts itself, keeping fontconfig's answers
// by the whole pattern asked (every value and its binding) until fontconfig's fonts or
// configuration change, so each pattern is matched once per process. A start can match
// the last run's patterns ahead, on other threads, while Qt's font database fills.

struct FontMatchCounts {
    int served = 0;           // answered from what was kept
    int matched = 0;          // passed on to fontconfig
    int listsServed = 0;      // lists of every font served from one made ahead
    int listsInParts = 0;     // lists made ahead in parts, from the order of one before
    int facesServedAhead = 0; // fonts in memory whose pattern was worked out ahead
    int langAnswersKept = 0;  // a served list's language asks answered from one before
    int servedListsKept = 0;  // served lists kept for their fill's thread to destroy
};
// Since the process started; the patterns matched ahead count in neither.
QN_ENGINE_EXPORT FontMatchCounts fontMatchCounts();

// The patterns asked for since the process started, in the order first asked, one line
// each in the form `matchFontPatternsAhead` reads; a pattern that a line cannot hold
// exactly is left out. Recording ends with the first call, which later calls return again.
QN_ENGINE_EXPORT QByteArray recordedFontPatterns();

// Matches the patterns of `lines` (as `recordedFontPatterns` wrote them) on up to `threads`
// threads of Qt's global pool and keeps the answers. Lines that do not read back are
// skipped, and at most the first 96 are taken. Returns at once.
QN_ENGINE_EXPORT void matchFontPatternsAhead(const QByteArray &lines, int threads);

// Lists the system's fonts as Qt's font database asks for them when it fills, so that its
// list takes only the application's own fonts (`listsServed` counts it). Called once, on a
// thread of its own, once fontconfig is initialised; `expectFontListAhead` before that
// thread starts makes a list asked meanwhile wait for this one instead of listing anew.
// `orderFile` keeps the list's order for the next start, which lists its parts on threads
// of their own when the order still holds (`listsInParts`); none is kept without it.
QN_ENGINE_EXPORT void expectFontListAhead();
QN_ENGINE_EXPORT void listFontsAhead(const std::string &orderFile = {});

// Registering a font reads it whole to work out fontconfig's pattern of it (its characters
// and languages): 0.5 ms for each of the kit's fonts, one after the other under Qt's font
// database lock, on the way to the font database's fill. Works out the pattern of face 0
// of each font given by its bytes in memory, which must stay in place, on a thread of its
// own; the query of the same bytes then takes it (`facesServedAhead`). Returns at once.
QN_ENGINE_EXPORT void
queryFontFacesAhead(const std::vector<std::pair<const void *, std::size_t>> &fonts);

// Qt destroys the list served once its fill has registered it, and a pool thread frees it
// then (2 to 3 ms). The fill's thread holds that heap's lock through its own mallocs, and
// on the warm-up's thread (font_warm_up.h), which lists much of it, those frees contended
// with the family's fallbacks just after the fill: 4.1 ms instead of 2.7. After
// `keepServedFontListHere`, a list this thread destroys is kept until this thread calls
// `destroyServedFontListKept`, once its work is done.
QN_ENGINE_EXPORT void keepServedFontListHere();
QN_ENGINE_EXPORT void destroyServedFontListKept();

// What is kept goes, as when fontconfig's fonts change; for tests.
QN_ENGINE_EXPORT void forgetFontMatches();

} // namespace qn
