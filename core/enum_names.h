#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace qn {

// Enum members stored by name: names[i] is the name of the member with value i.
template <class E, std::size_t N>
QString enumName(const std::array<const char *, N> &names, E value) {
    return QString::fromLatin1(names[static_cast<std::size_t>(value)]);
}

// The member whose name equals the text; with cutAtDot only the part after the
// last "." counts, so both "dark" and "QnThemeMode.dark" name dark.
template <class E, std::size_t N>
std::optional<E> enumFromName(const std::array<const char *, N> &names, QStringView text,
                              bool cutAtDot = true) {
    if (cutAtDot) {
        const qsizetype dot = text.lastIndexOf(u'.');
        if (dot >= 0)
            text = text.mid(dot + 1);
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (text == QLatin1String(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

} // namespace qn
