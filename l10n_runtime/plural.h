#pragma once

#include <QFlags>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace qn {

enum class PluralForm { zero = 0x1, one = 0x2, two = 0x4, few = 0x8, many = 0x10, other = 0x20 };
Q_DECLARE_FLAGS(PluralForms, PluralForm)
Q_DECLARE_OPERATORS_FOR_FLAGS(PluralForms)

// The CLDR plural category of a count for a locale name ("pt_BR", "ru"): the rules of
// the full name, else of its language, else "other". Esperanto has no rules of its own
// in the plural data the catalogues follow, so it always takes "other".
PluralForm pluralCategory(qint64 count, const QString &localeName);

// The form a message shows for a count, among the forms it defines: exact 0, 1 and 2
// first, then the category with its fallbacks (two -> few -> other, the rest -> other).
PluralForm selectPluralForm(qint64 count, const QString &localeName, PluralForms defined);

// The same choice over the texts themselves.
QString pluralMessage(qint64 count, const QString &localeName, const QString &other,
                      const std::optional<QString> &zero = {},
                      const std::optional<QString> &one = {},
                      const std::optional<QString> &two = {},
                      const std::optional<QString> &few = {},
                      const std::optional<QString> &many = {});

} // namespace qn
