/*
 * Picks which text of a message fits a count. pluralMessage turns the texts it was given into
 * flags, selectPluralForm tries exact numbers and then the category, and pluralCategory asks ICU
 * through rules cached per thread. A locale without usable rules ends in "other", the one text
 * that must be present.
 */
#include "l10n_runtime/plural.h"

#include "l10n_runtime/icu_locale_name.h"

#include <map>
#include <memory>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

namespace qn {
namespace {

// Plural rules are immutable once built; one per locale name and thread.
const icu::PluralRules *rulesFor(const QString &localeName) {
    // The raw pointer handed out lasts until a later call on the same thread clears the cache, so
    // use it at once and do not store it.
    thread_local std::map<QString, std::unique_ptr<icu::PluralRules>> cache;
    auto found = cache.find(localeName);
    if (found != cache.end())
        return found->second.get();
    // Names come from outside; a flood of distinct ones must not grow the cache
    // for good.
    if (cache.size() >= 64)
        cache.clear();
    // The catalogues' "pt" is European Portuguese, whose rules differ from ICU's
    // plain "pt" (Brazilian): there 0 takes the plural.
    const QByteArray name = localeName == u"pt" ? QByteArray("pt_PT") : icuLocaleName(localeName);
    // A rejected name is remembered as null, as is a failed load below, so asking again costs one
    // lookup and pluralCategory answers "other".
    if (name.isEmpty())
        return cache.emplace(localeName, nullptr).first->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale(name.constData()), status));
    if (U_FAILURE(status))
        rules.reset();
    return cache.emplace(localeName, std::move(rules)).first->second.get();
}

PluralForm categoryFromKeyword(const icu::UnicodeString &keyword) {
    if (keyword == u"zero")
        return PluralForm::zero;
    if (keyword == u"one")
        return PluralForm::one;
    if (keyword == u"two")
        return PluralForm::two;
    if (keyword == u"few")
        return PluralForm::few;
    if (keyword == u"many")
        return PluralForm::many;
    return PluralForm::other;
}

} // namespace

PluralForm pluralCategory(qint64 count, const QString &localeName) {
    // Compares the part before the first underscore, so "eo_001" counts as Esperanto too.
    const QString language = localeName.section(u'_', 0, 0);
    if (language == u"eo")
        return PluralForm::other;
    const icu::PluralRules *rules = rulesFor(localeName);
    if (!rules)
        return PluralForm::other;
    // In Russian 21 gives "one" and 5 gives "many".
    return categoryFromKeyword(rules->select(static_cast<double>(count)));
}

PluralForm selectPluralForm(qint64 count, const QString &localeName, PluralForms defined) {
    // Exact numbers come before the rules: Japanese has no "one" category, yet a message that
    // defines that form shows it for 1.
    if (count == 0 && defined.testFlag(PluralForm::zero))
        return PluralForm::zero;
    if (count == 1 && defined.testFlag(PluralForm::one))
        return PluralForm::one;
    if (count == 2 && defined.testFlag(PluralForm::two))
        return PluralForm::two;
    const PluralForm category = pluralCategory(count, localeName);
    switch (category) {
    // Reached when 2 has no form of its own, or for other counts in this category: Slovenian 102
    // takes two if defined, else few, else other.
    case PluralForm::two:
        if (defined.testFlag(PluralForm::two))
            return PluralForm::two;
        return defined.testFlag(PluralForm::few) ? PluralForm::few : PluralForm::other;
    case PluralForm::zero:
    case PluralForm::one:
    case PluralForm::few:
    case PluralForm::many:
        return defined.testFlag(category) ? category : PluralForm::other;
    case PluralForm::other:
        break;
    }
    return PluralForm::other;
}

QString pluralMessage(qint64 count, const QString &localeName, const QString &other,
                      const std::optional<QString> &zero, const std::optional<QString> &one,
                      const std::optional<QString> &two, const std::optional<QString> &few,
                      const std::optional<QString> &many) {
    // A form apart from other is returned only when its flag is set here, so the optionals
    // dereferenced below hold a text.
    PluralForms defined = PluralForm::other;
    defined.setFlag(PluralForm::zero, zero.has_value());
    defined.setFlag(PluralForm::one, one.has_value());
    defined.setFlag(PluralForm::two, two.has_value());
    defined.setFlag(PluralForm::few, few.has_value());
    defined.setFlag(PluralForm::many, many.has_value());
    switch (selectPluralForm(count, localeName, defined)) {
    case PluralForm::zero:
        return *zero;
    case PluralForm::one:
        return *one;
    case PluralForm::two:
        return *two;
    case PluralForm::few:
        return *few;
    case PluralForm::many:
        return *many;
    case PluralForm::other:
        break;
    }
    return other;
}

} // namespace qn
