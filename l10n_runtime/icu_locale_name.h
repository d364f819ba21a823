#pragma once

#include <QByteArray>
#include <QString>

namespace qn {

// The longest locale name handed to ICU. Real names ("sr_Latn_RS@numbers=latn")
// are far shorter; ICU aborts on names near its fixed buffer of 157.
inline constexpr int kMaxIcuLocaleName = 64;

// A locale name as ICU may take it: cut to kMaxIcuLocaleName characters, and
// empty (ICU's root locale, which every caller treats as unknown) when it holds
// anything but ASCII letters, digits and "_-@=;.".
QByteArray icuLocaleName(const QString &localeName);

} // namespace qn
