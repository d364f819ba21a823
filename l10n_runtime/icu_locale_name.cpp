/*
 * Copies a locale name into bytes for ICU, cutting it to the limit before checking it, so a
 * forbidden character past the cut does not make the result empty.
 */
#include "l10n_runtime/icu_locale_name.h"

namespace qn {

QByteArray icuLocaleName(const QString &localeName) {
    const QStringView cut = QStringView(localeName).left(kMaxIcuLocaleName);
    QByteArray out;
    out.reserve(cut.size());
    for (QChar c : cut) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                             (u >= '0' && u <= '9') || u == '_' || u == '-' || u == '@' ||
                             u == '=' || u == ';' || u == '.';
        if (!allowed)
            return {};
        out.append(static_cast<char>(u));
    }
    return out;
}

} // namespace qn
