#include <gtest/gtest.h>

#include "l10n_runtime/plural.h"

namespace qn {
namespace {

struct PluralRow {
    const char *locale;
    qint64 count;
    const char *form;
};

// Every language but Japanese defines zero, one and other; Polish, Russian and
// Ukrainian add few and many; Japanese has zero and other only.
QString select(const QString &locale, qint64 count) {
    const bool fewMany = locale == u"pl" || locale == u"ru" || locale == u"uk";
    const bool hasOne = locale != u"ja";
    return pluralMessage(count, locale, "other", QString("zero"),
                         hasOne ? std::optional<QString>("one") : std::nullopt, std::nullopt,
                         fewMany ? std::optional<QString>("few") : std::nullopt,
                         fewMany ? std::optional<QString>("many") : std::nullopt);
}

class PluralSelection : public testing::TestWithParam<PluralRow> {};

TEST_P(PluralSelection, PicksTheFormOfTheCount) {
    const PluralRow &row = GetParam();
    EXPECT_EQ(select(row.locale, row.count), QString(row.form)) << row.locale << " " << row.count;
}

constexpr PluralRow kRows[] = {
    {"en", 0, "zero"},     {"en", 1, "one"},      {"en", 2, "other"},   {"en", 5, "other"},
    {"en", 12, "other"},   {"en", 21, "other"},   {"en", 22, "other"},  {"en", 25, "other"},
    {"en", 1000, "other"}, {"ja", 0, "zero"},     {"ja", 1, "other"},   {"ja", 2, "other"},
    {"ja", 5, "other"},    {"ja", 12, "other"},   {"ja", 21, "other"},  {"ja", 22, "other"},
    {"ja", 25, "other"},   {"ja", 1000, "other"}, {"pl", 0, "zero"},    {"pl", 1, "one"},
    {"pl", 2, "few"},      {"pl", 5, "many"},     {"pl", 12, "many"},   {"pl", 21, "many"},
    {"pl", 22, "few"},     {"pl", 25, "many"},    {"pl", 1000, "many"}, {"ru", 0, "zero"},
    {"ru", 1, "one"},      {"ru", 2, "few"},      {"ru", 5, "many"},    {"ru", 12, "many"},
    {"ru", 21, "one"},     {"ru", 22, "few"},     {"ru", 25, "many"},   {"ru", 1000, "many"},
    {"uk", 0, "zero"},     {"uk", 1, "one"},      {"uk", 2, "few"},     {"uk", 5, "many"},
    {"uk", 12, "many"},    {"uk", 21, "one"},     {"uk", 22, "few"},    {"uk", 25, "many"},
    {"uk", 1000, "many"},  {"eo", 0, "zero"},     {"eo", 1, "one"},     {"eo", 2, "other"},
    {"eo", 5, "other"},    {"eo", 12, "other"},   {"eo", 21, "other"},  {"eo", 22, "other"},
    {"eo", 25, "other"},   {"eo", 1000, "other"},
};
INSTANTIATE_TEST_SUITE_P(Languages, PluralSelection, testing::ValuesIn(kRows),
                         [](const auto &info) {
                             return std::string(info.param.locale) + "_" +
                                    std::to_string(info.param.count);
                         });

TEST(PluralSelection, ExplicitFormsComeBeforeTheCategory) {
    // Russian 0 is "many" by its rules, but an explicit zero form wins.
    EXPECT_EQ(selectPluralForm(0, "ru", PluralForm::zero | PluralForm::many | PluralForm::other),
              PluralForm::zero);
    // Without a zero form the rules decide.
    EXPECT_EQ(selectPluralForm(0, "ru", PluralForm::one | PluralForm::many | PluralForm::other),
              PluralForm::many);
    // A category whose form is missing falls back to other.
    EXPECT_EQ(selectPluralForm(22, "pl", PluralForm::one | PluralForm::other), PluralForm::other);
    // Exact two only when the message defines it.
    EXPECT_EQ(selectPluralForm(2, "en", PluralForm::two | PluralForm::other), PluralForm::two);
}

TEST(PluralSelection, LocaleNamesFallBackToTheirLanguageThenToOther) {
    EXPECT_EQ(pluralCategory(22, "ru_RU"), PluralForm::few);
    EXPECT_EQ(pluralCategory(1, "pt_BR"), PluralForm::one);
    // Brazilian 0 takes the singular, European 0 the plural.
    EXPECT_EQ(pluralCategory(0, "pt_BR"), PluralForm::one);
    EXPECT_EQ(pluralCategory(0, "pt"), PluralForm::other);
    EXPECT_EQ(pluralCategory(1, "pt"), PluralForm::one);
    EXPECT_EQ(pluralCategory(5, "xx"), PluralForm::other);
    // Esperanto takes the default rule: even 1 is "other" without an explicit form.
    EXPECT_EQ(pluralCategory(1, "eo"), PluralForm::other);
    EXPECT_EQ(selectPluralForm(1, "eo", PluralForm::other), PluralForm::other);
}

} // namespace
} // namespace qn
