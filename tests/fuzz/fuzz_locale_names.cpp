// Locale names as the system or a stored setting may give them: plural rules,
// date formatting and the catalogue lookup take any name without crashing and
// answer with one of their known values.
#include "tests/fuzz/fuzz_check.h"

#include "app/l10n/app_localizations.h"
#include "l10n_runtime/catalogue_language.h"
#include "l10n_runtime/date_format.h"
#include "l10n_runtime/icu_locale_name.h"
#include "l10n_runtime/plural.h"

using namespace qn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool registered = (registerEsperantoDateFormats(), true);
    (void)registered;
    const QString name =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QN_FUZZ_CHECK(icuLocaleName(name).size() <= kMaxIcuLocaleName);
    for (qint64 count : {0, 1, 2, 5, 21, 1000})
        pluralCategory(count, name);
    const QDateTime monday(QDate(2025, 1, 6), QTime(21, 5), Qt::UTC);
    const QString locale = dateLocaleName(name);
    QN_FUZZ_CHECK(locale == name || locale == QStringLiteral("en"));
    QN_FUZZ_CHECK(!formatDateSkeleton(monday, QStringLiteral("yMMMEd"), name).isEmpty());
    QN_FUZZ_CHECK(!formatDatePattern(monday, QStringLiteral("HH:mm"), name).isEmpty());
    datePatternForSkeleton(QStringLiteral("MMMEd"), name);
    // The catalogues cover their 15 languages and refuse any other clearly.
    const LocaleId id{name.section(u'_', 0, 0), name.section(u'_', 1)};
    try {
        const auto catalogue = lookupAppLocalizations(id);
        QN_FUZZ_CHECK(catalogue != nullptr);
        QN_FUZZ_CHECK(!catalogue->photos(21).isEmpty());
    } catch (const UnsupportedLocaleError &) {
    }
    return 0;
}
