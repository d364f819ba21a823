#include "app/l10n/app_locale.h"

#include <QLocale>
#include <QtGlobal>

namespace qn {
namespace {

std::optional<LocaleId> s_installedLocale;

} // namespace

QStringList systemPreferredLocales() {
    return QLocale::system().uiLanguages();
}

QString processLocaleName() {
    // The categories in the order POSIX gives them weight for messages.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("C");
}

void setInstalledAppLocale(const LocaleId &locale) {
    s_installedLocale = locale;
}

std::optional<LocaleId> installedAppLocale() {
    return s_installedLocale;
}

} // namespace qn
