// Day keys and stored times: a day key is accepted only in its one form, and
// any stored time reads as a value that is stored again unchanged; the date
// lines of those values format in every way the app shows them.
#include "tests/fuzz/fuzz_check.h"

#include "app/store/day_keys.h"
#include "app/store/entry_text.h"
#include "app/store/format_error.h"
#include "l10n_runtime/date_format.h"

#include <algorithm>
#include <cstring>

using namespace qn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool registered = (registerEsperantoDateFormats(), true);
    (void)registered;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const QDate day = parseDayKey(text);
        QN_FUZZ_CHECK(dayKeyOf(day) == text);
    } catch (const FormatError &) {
    }

    // The first eight bytes as a stored time.
    std::int64_t stored = 0;
    std::memcpy(&stored, data, std::min(size, sizeof stored));
    const LocalDateTime at = entryAtFromSql(stored);
    QN_FUZZ_CHECK(at.isValid());
    QN_FUZZ_CHECK(entryAtToSql(at) == clampTimeSql(stored));
    QN_FUZZ_CHECK(instantToSql(instantFromSql(stored)) == clampTimeSql(stored));

    EntryTextFormatter formatter;
    formatter.now = QDateTime(QDate(2025, 6, 1), QTime(9, 0));
    for (const char *locale : {"en", "eo", "ja", "uk"}) {
        formatter.localeName = QString::fromLatin1(locale);
        formatter.timeFormat = (stored & 1) ? TimeFormat::half : TimeFormat::full;
        QN_FUZZ_CHECK(!formatEntryDay(formatter, at).isEmpty());
        QN_FUZZ_CHECK(!formatEntryTime(formatter, at).isEmpty());
    }
    return 0;
}
