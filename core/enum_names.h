#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace qn {

namespace enum_names_detail {

constexpr std::size_t countNames(std::string_view list) {
    std::size_t n = 1;
    for (char c : list)
        if (c == ',')
            ++n;
    return n;
}

template <std::size_t N>
constexpr std::array<std::string_view, N> splitNames(std::string_view list) {
    std::array<std::string_view, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        out[i] = item;
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
    return out;
}

inline QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace enum_names_detail

// QN_ENUM(Name, a, b, c) declares `enum class Name { a, b, c }` and, from the same list,
// the names its members are shown and stored by: enumName(Name::b) is "b" and
// enumText(Name::b) is "Name.b". Members take the values 0, 1, 2, … (no "= value").
#define QN_ENUM(Name, ...)                                                                         \
    enum class Name { __VA_ARGS__ };                                                               \
    [[maybe_unused]] constexpr std::string_view qnEnumType(Name) {                                 \
        return #Name;                                                                              \
    }                                                                                              \
    [[maybe_unused]] constexpr auto qnEnumNames(Name) {                                            \
        return ::qn::enum_names_detail::splitNames<::qn::enum_names_detail::countNames(            \
            #__VA_ARGS__)>(#__VA_ARGS__);                                                          \
    }

// The member's name, for an enum declared with QN_ENUM.
template <class E> QString enumName(E value) {
    return enum_names_detail::latin1(qnEnumNames(E{})[static_cast<std::size_t>(value)]);
}

// The type's name, a dot and the member's name: "Name.member".
template <class E> QString enumText(E value) {
    return enum_names_detail::latin1(qnEnumType(E{})) + QLatin1Char('.') + enumName(value);
}

// The member whose name equals the text; with cutAtDot only the part after the last "."
// counts, so both "dark" and "QnThemeMode.dark" name dark.
template <class E> std::optional<E> enumFromName(QStringView text, bool cutAtDot = true) {
    if (cutAtDot) {
        const qsizetype dot = text.lastIndexOf(u'.');
        if (dot >= 0)
            text = text.mid(dot + 1);
    }
    const auto names = qnEnumNames(E{});
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == enum_names_detail::latin1(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// Enum members stored by name, for enums declared elsewhere (a library's): names[i] is
// the name of the member with value i.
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
