/*
 * Checks textFromUtf8 with both byte types it takes: valid text comes back unchanged, byte order
 * marks included, and malformed bytes become replacement characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/utf8_text.h"

namespace qn {
namespace {

// EF BB BF in UTF-8. A decoder may drop it at the start of a text, which the cases below rule out.
const QChar kBom(0xFEFF);

TEST(Utf8Text, GivesBackEveryCharacterAsWritten) {
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QString(kBom),
        kBom + QStringLiteral("Title"),
        QString(kBom) + kBom + QStringLiteral("two marks"),
        QStringLiteral("in the ") + kBom + QStringLiteral("middle"),
        QString(QChar(0xFFFE)) + QStringLiteral("reversed mark"),
        QStringLiteral("Café ひとこと ✓ \U0001F600"),
    };
    for (const QString &text : texts) {
        const QByteArray bytes = text.toUtf8();
        EXPECT_EQ(textFromUtf8(bytes), text) << bytes.toHex().constData();
        EXPECT_EQ(textFromUtf8(bytes.toStdString()), text) << bytes.toHex().constData();
    }
}

TEST(Utf8Text, MalformedBytesBecomeReplacementCharacters) {
    // A byte UTF-8 never uses, a sequence cut after its first byte, a whole mark before a stray
    // byte, and a mark cut short, which gives one replacement for each of its two bytes.
    const std::string cases[] = {"\xFF", "a\xC3", "\xEF\xBB\xBF\xFFz", "\xEF\xBB"};
    // Matched to cases by index, so both lists must keep the same length and order.
    const QString wanted[] = {
        QString(QChar::ReplacementCharacter),
        QStringLiteral("a") + QChar::ReplacementCharacter,
        kBom + QChar::ReplacementCharacter + QStringLiteral("z"),
        QString(2, QChar::ReplacementCharacter),
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(textFromUtf8(cases[i]), wanted[i]) << i;
}

} // namespace
} // namespace qn
