#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "l10n_runtime/locale_id.h"

namespace qn {

// The system's preferred locales in its own order ("de-DE", "en"), and the process
// locale name as the environment gives it ("pt_BR.UTF-8", "C").
QStringList systemPreferredLocales();
QString processLocaleName();

// The locale the application root installed last; the root records it on every build.
void setInstalledAppLocale(const LocaleId &locale);
std::optional<LocaleId> installedAppLocale();

} // namespace qn
