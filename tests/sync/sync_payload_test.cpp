/*
 * Pins down the JSON side of sync: the canonical text that decides between two versions, the field
 * readers, the decoders and writers of each payload, and the messages around them. Most tests are
 * tables, where input text goes through parse, one function runs, and the result is compared with
 * a literal. Two kinds of failure are kept apart: payload decoders name the unreadable field in a
 * SyncPayloadException, while message readers throw SyncReplyFormatError. Decoders take kNow as
 * their fallback time, so a result equal to kNow means the payload held no usable time. The last
 * test feeds both groups random values.
 */
#include <gtest/gtest.h>

#include <QTimeZone>
#include <random>

#include "app/store/day_keys.h"
#include "app/sync/sync_payload.h"
#include "app/sync/sync_wire.h"

namespace qn {
namespace {

using Json = SyncPayload;

Json parse(const char *text) {
    return Json::parse(text);
}

// Both uids have the form the checks accept, 32 lower-case hex digits. They differ from each
// other, so a photo written with its own uid and its entry's uid swapped would not match the
// expected text.
const QString kUid = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kEntryUid = QStringLiteral("fedcba9876543210fedcba9876543210");
// The digit is a letter on purpose: toUpper() then really changes the text, which the upper-case
// refusals below depend on.
const QString kSha = QString(64, QLatin1Char('a'));
// This is the UTC instant expressed in local time. QDateTime equality compares instants, so it can
// still be compared with results in another time spec.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()).toLocalTime();

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

TEST(CanonicalJson, SortsKeysEverywhereKeepsListsAndWritesNumbersOneWay) {
    // Equal numbers must give equal text, so 3.0 becomes 3 and -0.0 becomes 0. 1e20 is written out
    // in full, and 1e21 is where the exponent form starts. Integers at the 64-bit limits keep
    // every digit: by way of a double, 18446744073709551615 would be rounded to 2^64. In strings,
    // control characters below 0x20 stay escaped, while 0x7f, accents and U+2028 are written raw.
    const struct {
        const char *input;
        const char *canonical;
    } cases[] = {
        {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
        {R"([{"b":1,"a":[{"d":1,"c":2}]}])", R"([{"a":[{"c":2,"d":1}],"b":1}])"},
        {R"([3,1,2])", R"([3,1,2])"},
        {R"({"x": 3.0})", R"({"x":3})"},
        {R"(-0.0)", R"(0)"},
        {R"(3.5)", R"(3.5)"},
        {R"(0.1)", R"(0.1)"},
        {R"(1e21)", R"(1e+21)"},
        {R"(1e20)", R"(100000000000000000000)"},
        {R"(1.5e-7)", R"(1.5e-7)"},
        {R"(0.000001)", R"(0.000001)"},
        {R"(-2.5e-300)", R"(-2.5e-300)"},
        {R"(18446744073709551615)", R"(18446744073709551615)"},
        {R"(-9223372036854775808)", R"(-9223372036854775808)"},
        {R"({"t":true,"f":false,"n":null})", R"({"f":false,"n":null,"t":true})"},
        {R"("a/b")", R"("a/b")"},
        {R"("q\"b\\n\n\t\r\b\f\u0001\u001f\u007f")", R"("q\"b\\n\n\t\r\b\f\u0001\u001f)"
                                                     "\x7f\""},
        {"\"caf\xc3\xa9 \xe2\x80\xa8 \xe6\x97\xa5\"", "\"caf\xc3\xa9 \xe2\x80\xa8 \xe6\x97\xa5\""},
        // Keys order by UTF-16 code units: the emoji (a surrogate pair) before U+FFFD,
        // although its UTF-8 bytes sort after.
        {"{\"\xef\xbf\xbd\":1,\"\xf0\x9f\x98\x80\":2,\"b\":3,\"\xc3\xa9\":4,\"B\":5}",
         "{\"B\":5,\"b\":3,\"\xc3\xa9\":4,\"\xf0\x9f\x98\x80\":2,\"\xef\xbf\xbd\":1}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(canonicalJson(parse(c.input)), QString::fromUtf8(c.canonical)) << c.input;
}

TEST(CanonicalJson, InsertionOrderDoesNotMatterAndDepthIsBounded) {
    // The two objects hold the same members, inserted in opposite order at the top level and again
    // inside the array, so sorting the outer keys alone would not make the texts equal.
    Json a = Json::object();
    a["b"] = 1;
    a["a"] = Json::array({Json{{"y", 1}, {"x", 2}}});
    Json b = Json::object();
    b["a"] = Json::array({Json{{"x", 2}, {"y", 1}}});
    b["b"] = 1;
    EXPECT_EQ(canonicalJson(a), canonicalJson(b));

    Json deep = 1;
    // The loop wraps the number in kMaxPayloadDepth + 5 arrays, yet jsonDepth reports
    // kMaxPayloadDepth + 1. It stops counting one past the limit, which is enough to tell that a
    // value is too deep.
    for (int i = 0; i < kMaxPayloadDepth + 5; ++i)
        deep = Json::array({deep});
    EXPECT_EQ(jsonDepth(deep), kMaxPayloadDepth + 1);
    // A value that is too deep gets an exception and not a shortened text, since a shortened text
    // could make two different payloads compare as equal.
    EXPECT_THROW(canonicalJson(deep), Error);
}

TEST(CompareVersions, DeletionWinsThenCanonicalText) {
    // The names follow the numbers, but the order follows the text. In {"a":2} and {"a":10} the
    // first difference is '2' against '1', so the smaller number is the greater version.
    const Json small = parse(R"({"a":2})");
    const Json large = parse(R"({"a":10})");
    const struct {
        // A version is a deleted flag and a payload. A deletion beats any live payload here, and
        // two deletions tie. Pairs that differ are listed in both orders, because two sides that
        // hold them the other way round must still agree on the winner.
        LocalVersion a, b;
        int expected;
    } cases[] = {
        {{true, std::nullopt}, {false, small}, 1},
        {{false, small}, {true, std::nullopt}, -1},
        {{true, std::nullopt}, {true, std::nullopt}, 0},
        {{false, parse(R"({"a":1,"b":2})")}, {false, parse(R"({"b":2,"a":1})")}, 0},
        // Texts compare character by character: "2" is after "1".
        {{false, small}, {false, large}, 1},
        {{false, large}, {false, small}, -1},
        {{false, parse(R"({"a":3.0})")}, {false, parse(R"({"a":3})")}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected);
}

TEST(SettingUid, FirstHalfOfTheKeysHash) {
    EXPECT_EQ(sha256Hex(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // The uid is the first 32 of the hash's 64 hex digits, as the two literals show. It depends on
    // nothing but the key, so every device derives the same uid for the same setting.
    EXPECT_EQ(settingUid(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223"));
    for (const char *key : {"theme_mode", "", "reminder_weekdays"}) {
        EXPECT_EQ(settingUid(QString::fromLatin1(key)).size(), 32);
        EXPECT_TRUE(isUid(settingUid(QString::fromLatin1(key))));
    }
}

TEST(FieldReaders, IntegersTextsAndDates) {
    const Json p = parse(R"({"i":3,"r":3.0,"f":3.5,"s":"3","b":true,"n":null,"big":1e300,
                             "neg":-4.0,"u":18446744073709551615})");
    // A real number with no fraction counts as an integer, so 3.0 reads as 3 and -4.0 as -4. Null
    // and an absent key both give no value and are not errors.
    EXPECT_EQ(readIntField(p, "i"), 3);
    EXPECT_EQ(readIntField(p, "r"), 3);
    EXPECT_EQ(readIntField(p, "neg"), -4);
    EXPECT_EQ(readIntField(p, "n"), std::nullopt);
    EXPECT_EQ(readIntField(p, "missing"), std::nullopt);
    // These are present but unusable, and they throw: a fraction, a text that looks like a number,
    // a bool, and two numbers beyond the signed 64-bit range, whose top is 9223372036854775807.
    for (const char *key : {"f", "s", "b", "big", "u"}) {
        // EXPECT_THROW would check only the type. The exception is caught by hand because the
        // field it names is part of the contract.
        try {
            readIntField(p, key);
            // Without this line a call that wrongly succeeds would pass unnoticed.
            ADD_FAILURE() << key;
        } catch (const SyncPayloadException &e) {
            EXPECT_EQ(e.field(), QString::fromLatin1(key));
            EXPECT_EQ(std::string(e.what()), "SyncPayloadException(" + std::string(key) + ")");
        }
    }
    // Texts are not converted either way: "3" stays a text, and the number 3 is refused as one.
    EXPECT_EQ(readTextField(p, "s"), QStringLiteral("3"));
    EXPECT_EQ(readTextField(p, "n"), std::nullopt);
    EXPECT_THROW(readTextField(p, "i"), SyncPayloadException);

    const Json d = parse(R"({"plain":"2025-01-31T10:00:00","zone":"2025-01-31T10:00:00+01:00",
                             "padded":"  2025-01-31T10:00:00.250Z  ","num":12,"bad":"31.01.2025"})");
    // A time without a zone is taken as UTC, whatever zone the machine is in.
    EXPECT_EQ(readDateField(d, "plain"), utc(2025, 1, 31, 10, 0));
    // The value comes back in local time although it was read as UTC. The comparison above cannot
    // show that, because it looks at the instant alone.
    EXPECT_EQ(readDateField(d, "plain")->timeSpec(), Qt::LocalTime);
    // 10:00 at +01:00 is 09:00 UTC.
    EXPECT_EQ(readDateField(d, "zone"), utc(2025, 1, 31, 9, 0));
    // Surrounding spaces are ignored and the milliseconds are kept.
    EXPECT_EQ(readDateField(d, "padded"), utc(2025, 1, 31, 10, 0).addMSecs(250));
    // Unlike the integer and text readers, the date reader does not throw on a wrong type or
    // format; it gives no value. That lets decoders fall back to another time where the date is
    // optional.
    EXPECT_EQ(readDateField(d, "num"), std::nullopt);
    EXPECT_EQ(readDateField(d, "bad"), std::nullopt);
    EXPECT_EQ(readDateField(d, "missing"), std::nullopt);

    EXPECT_TRUE(isSha256Text(kSha));
    // The form is strict: upper-case digits are refused even though they stand for the same
    // number, and so is a text one digit short.
    EXPECT_FALSE(isSha256Text(kSha.toUpper()));
    EXPECT_FALSE(isSha256Text(kSha.left(63)));
    EXPECT_TRUE(isBlobIdText(kUid));
}

// Turns a decoder's outcome into a value that tables can compare: the name of the field that could
// not be read, or nullopt if the payload was read. Other exception types are not caught, so they
// fail the test.
std::optional<QString> unreadableField(const std::function<void()> &decode) {
    try {
        decode();
    } catch (const SyncPayloadException &e) {
        return e.field();
    }
    return std::nullopt;
}

TEST(EntryPayload, DecodeTable) {
    // entryAt is the one field an entry cannot do without, and it must be a real date: 30 February
    // is refused. A title, content or prompt of the wrong type also fails the entire entry, unlike
    // the mood, tags and times tested further down, which are dropped or replaced.
    const struct {
        const char *payload;
        const char *unreadable; // nullptr: reads
    } cases[] = {
        {R"({"title":"t"})", "entryAt"},
        {R"({"entryAt":20250131})", "entryAt"},
        {R"({"entryAt":"31.01.2025"})", "entryAt"},
        {R"({"entryAt":"2025-02-30T10:00"})", "entryAt"},
        {R"({"entryAt":"2025-01-31T09:05","title":5})", "title"},
        {R"({"entryAt":"2025-01-31T09:05","content":[]})", "content"},
        {R"({"entryAt":"2025-01-31T09:05","prompt":{}})", "prompt"},
        {R"({"entryAt":"2025-01-31T09:05"})", nullptr},
    };
    for (const auto &c : cases) {
        const auto field = unreadableField([&] { decodeEntryPayload(parse(c.payload), kNow); });
        EXPECT_EQ(field,
                  c.unreadable ? std::optional(QString::fromLatin1(c.unreadable)) : std::nullopt)
            << c.payload;
    }

    const RemoteEntryValues full = decodeEntryPayload(
        parse(
            R"({"uid":"ignored","entryAt":"2025-01-31T09:05:07.900","title":"\ufeffT","content":"\ufeffC",
                  "prompt":"  Why?  ","mood":4,"tags":["a",5,"","a","b"],
                  "createdAt":"2025-01-31T08:00:00.000Z","updatedAt":"2025-01-31T09:00:00"})"),
        kNow);
    // The entry's own time has no zone and is kept to whole seconds, so 09:05:07.900 becomes
    // 09:05:07.
    EXPECT_EQ(full.entryAt, LocalDateTime(2025, 1, 31, 9, 5, 7));
    // A leading U+FEFF is part of the text, not a byte-order mark to drop.
    EXPECT_EQ(full.title, QChar(0xFEFF) + QStringLiteral("T"));
    EXPECT_EQ(full.content, QChar(0xFEFF) + QStringLiteral("C"));
    EXPECT_EQ(full.promptText, QStringLiteral("Why?"));
    EXPECT_EQ(full.mood, QnMood::good);
    // Tags that are no text or are empty are skipped and repeats collapse in the set, so
    // ["a",5,"","a","b"] leaves a and b.
    EXPECT_EQ(full.tagUids, (QSet<QString>{"a", "b"}));
    EXPECT_EQ(full.createdAt, utc(2025, 1, 31, 8, 0));
    EXPECT_EQ(full.updatedAt, utc(2025, 1, 31, 9, 0)); // no zone: UTC

    // Every optional field here is null, blank, of the wrong type or absent, and the entry still
    // reads. The tags field is a plain text and not a list, so it gives no tags instead of the tag
    // "a".
    const RemoteEntryValues sparse = decodeEntryPayload(
        parse(R"({"entryAt":"2025-01-31T09:05","title":null,"prompt":"   ","mood":3.0,"tags":"a",
                  "updatedAt":"2025-01-31T09:00:00Z"})"),
        kNow);
    EXPECT_EQ(sparse.entryAt, LocalDateTime(2025, 1, 31, 9, 5, 0));
    // Null and absent both end as empty text. QString treats null and empty as equal, so this does
    // not tell them apart.
    EXPECT_EQ(sparse.title, QString());
    EXPECT_EQ(sparse.content, QString());
    EXPECT_EQ(sparse.promptText, std::nullopt);
    EXPECT_EQ(sparse.mood, std::nullopt); // an integral real is no mood
    EXPECT_TRUE(sparse.tagUids.isEmpty());
    EXPECT_EQ(sparse.createdAt, utc(2025, 1, 31, 9, 0)); // from updatedAt
    EXPECT_EQ(sparse.updatedAt, sparse.createdAt);

    // A bad mood costs only the mood; the entry still decodes. 0 and 6 are out of range, "3" is a
    // text, and the last value does not fit a signed 64-bit integer.
    for (const char *mood : {"0", "6", "\"3\"", "-1", "18446744073709551615"})
        EXPECT_EQ(
            decodeEntryPayload(
                parse(
                    (std::string(R"({"entryAt":"2025-01-31T09:05","mood":)") + mood + "}").c_str()),
                kNow)
                .mood,
            std::nullopt)
            << mood;
    // With an unreadable createdAt and no updatedAt to take its place, both times become the
    // current time passed in.
    const RemoteEntryValues timeless =
        decodeEntryPayload(parse(R"({"entryAt":"2025-01-31T09:05","createdAt":"soon"})"), kNow);
    EXPECT_EQ(timeless.createdAt, kNow);
    EXPECT_EQ(timeless.updatedAt, kNow);
}

TEST(TagAndPromptPayloads, DecodeTables) {
    EXPECT_EQ(unreadableField([] { decodeTagPayload(parse(R"({})"), kNow); }),
              QStringLiteral("name"));
    // The name is trimmed before it is checked, so a blank name fails just like an absent one.
    EXPECT_EQ(unreadableField([] { decodeTagPayload(parse(R"({"name":"   "})"), kNow); }),
              QStringLiteral("name"));
    EXPECT_EQ(unreadableField([] { decodeTagPayload(parse(R"({"name":7})"), kNow); }),
              QStringLiteral("name"));
    // Each run of white space inside the name, tabs included, becomes a single space, and the ends
    // are trimmed.
    const RemoteTagValues tag = decodeTagPayload(
        parse(R"({"name":"  Work \t  Life ","createdAt":"2025-01-31T10:00:00Z"})"), kNow);
    EXPECT_EQ(tag.name, QStringLiteral("Work Life"));
    EXPECT_EQ(tag.createdAt, utc(2025, 1, 31, 10, 0));
    EXPECT_EQ(decodeTagPayload(parse(R"({"name":"x","createdAt":5})"), kNow).createdAt, kNow);

    EXPECT_EQ(unreadableField([] { decodePromptPayload(parse(R"({"position":1})"), kNow); }),
              QStringLiteral("text"));
    // A position that is present must be a whole number. Falling back to 0, as for an absent one,
    // would quietly move the prompt.
    EXPECT_EQ(
        unreadableField([] { decodePromptPayload(parse(R"({"text":"q","position":1.5})"), kNow); }),
        QStringLiteral("position"));
    EXPECT_EQ(
        unreadableField([] { decodePromptPayload(parse(R"({"text":"q","position":"1"})"), kNow); }),
        QStringLiteral("position"));
    const RemotePromptValues prompt = decodePromptPayload(
        parse(R"({"text":" What  went well? ","position":2.0,"createdAt":"2025-01-31T10:00:00"})"),
        kNow);
    EXPECT_EQ(prompt.text, QStringLiteral("What went well?"));
    EXPECT_EQ(prompt.position, 2);
    EXPECT_EQ(prompt.createdAt, utc(2025, 1, 31, 10, 0));
    // The fallback runs from createdAt to updatedAt here, the opposite of the sparse entry above.
    EXPECT_EQ(prompt.updatedAt, prompt.createdAt);
    EXPECT_EQ(decodePromptPayload(parse(R"({"text":"q"})"), kNow).position, 0);
    // A text that is too long is cut and not refused: 300 characters come back as 200.
    EXPECT_EQ(
        decodePromptPayload(
            parse(QString(R"({"text":"%1"})").arg(QString(300, 'x')).toUtf8().constData()), kNow)
            .text.size(),
        200);
}

TEST(PhotoPayload, DecodeTable) {
    const std::string entry = kEntryUid.toStdString();
    // Adds the braces, so that each row lists nothing but its fields.
    const auto photo = [&](const std::string &fields) {
        return parse(("{" + fields + "}").c_str());
    };
    // The photo's uid comes as an argument beside the payload, but it is checked too and reported
    // as the field "uid". Only the lower-case hex form passes. An empty entryUid counts as
    // unreadable, since a photo must belong to an entry.
    const struct {
        QString uid;
        std::string fields;
        const char *unreadable;
    } cases[] = {
        {QStringLiteral("../../etc/passwd"), R"("entryUid":")" + entry + "\"", "uid"},
        {kUid.toUpper(), R"("entryUid":")" + entry + "\"", "uid"},
        {kUid, R"("width":1)", "entryUid"},
        {kUid, R"("entryUid":"")", "entryUid"},
        {kUid, R"("entryUid":12)", "entryUid"},
        {kUid, R"("entryUid":")" + entry + R"(","height":"x")", "height"},
        {kUid, R"("entryUid":")" + entry + R"(","position":0.5)", "position"},
        {kUid, R"("entryUid":")" + entry + R"(","width":640.0,"height":480)", nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(unreadableField([&] { decodePhotoPayload(c.uid, photo(c.fields), kNow); }),
                  c.unreadable ? std::optional(QString::fromLatin1(c.unreadable)) : std::nullopt)
            << c.fields;

    const RemotePhotoValues sized = decodePhotoPayload(
        kUid, photo(R"("entryUid":")" + entry + R"(","width":640.0,"height":480)"), kNow);
    EXPECT_EQ(sized.width, 640);
    EXPECT_EQ(sized.height, 480);
    EXPECT_EQ(sized.position, 0);
    EXPECT_EQ(sized.createdAt, kNow);

    const std::string sha = kSha.toStdString();
    const std::string blob = kUid.toStdString();
    // blobId and sha256 are kept or dropped as a pair. If one is absent or malformed, the other
    // goes as well, though the photo itself still decodes, so code that finds a blobId can count
    // on a hash to check it with.
    const struct {
        std::string fields;
        bool kept;
    } blobs[] = {
        {R"("blobId":")" + blob + R"(","sha256":")" + sha + "\"", true},
        {R"("blobId":")" + blob + "\"", false},
        {R"("blobId":")" + blob + R"(","sha256":")" + kSha.toUpper().toStdString() + "\"", false},
        {R"("blobId":"x/../y","sha256":")" + sha + "\"", false},
        {R"("blobId":5,"sha256":")" + sha + "\"", false},
    };
    for (const auto &b : blobs) {
        const RemotePhotoValues v =
            decodePhotoPayload(kUid, photo(R"("entryUid":")" + entry + "\"," + b.fields), kNow);
        EXPECT_EQ(v.blobId.has_value(), b.kept) << b.fields;
        EXPECT_EQ(v.sha256.has_value(), b.kept) << b.fields;
    }
}

TEST(Payloads, WrittenFromRows) {
    PhotoModelData photo;
    photo.uid = kUid;
    photo.entryUid = kEntryUid;
    photo.position = 2;
    photo.width = 640;
    photo.height = 480;
    photo.createdAt = utc(2025, 1, 31, 10, 0);
    const Json p = photoPayload(photo);
    // With no blob yet, the two blob fields are left out and not written as null. Setting both
    // below raises the count from 6 to 8.
    EXPECT_EQ(p.size(), 6u);
    // plainJson keeps the order in which the writer added the keys, so this literal also fixes
    // that order. Times are written in UTC with milliseconds.
    EXPECT_EQ(plainJson(p),
              QStringLiteral(R"({"uid":"0123456789abcdef0123456789abcdef","entryUid":)"
                             R"("fedcba9876543210fedcba9876543210","position":2,"width":640,)"
                             R"("height":480,"createdAt":"2025-01-31T10:00:00.000Z"})"));
    photo.blobId = kUid;
    photo.sha256 = kSha;
    EXPECT_EQ(photoPayload(photo).size(), 8u);

    EntryModelData entry;
    entry.uid = kEntryUid;
    // A year below 1000 shows the padding to four digits: 987 is written as 0987. The zero seconds
    // do not appear in the text.
    entry.entryAt = LocalDateTime(987, 3, 5, 9, 5, 0);
    entry.createdAt = utc(2025, 1, 31, 10, 0);
    entry.updatedAt = utc(2025, 1, 31, 11, 0);
    // An empty mood and prompt are written as explicit nulls, unlike a photo's blob fields. The
    // keys appear sorted because this goes through canonicalJson.
    EXPECT_EQ(
        canonicalJson(entryPayload(entry, {})),
        QStringLiteral(
            R"({"content":"","createdAt":"2025-01-31T10:00:00.000Z","entryAt":"0987-03-05T09:05",)"
            R"("mood":null,"prompt":null,"tags":[],"title":"",)"
            R"("uid":"fedcba9876543210fedcba9876543210","updatedAt":"2025-01-31T11:00:00.000Z"})"));
    // What is written reads back to the same values.
    entry.title = QStringLiteral("T");
    entry.promptText = QStringLiteral("Q");
    entry.mood = 5;
    // The tag uids are a separate argument, as the entry row does not carry them.
    const RemoteEntryValues back = decodeEntryPayload(entryPayload(entry, {kUid}), kNow);
    EXPECT_EQ(back.entryAt, entry.entryAt);
    // The row stores the mood as the number 5, and the decoder gives it back as the enum value.
    EXPECT_EQ(back.mood, QnMood::great);
    EXPECT_EQ(back.tagUids, QSet<QString>{kUid});
    EXPECT_EQ(back.updatedAt, entry.updatedAt);

    // The members are set by position and three neighbours are strings, so reordering them in the
    // struct would still compile and swap their meaning. The row number and the lower-case name do
    // not appear in the payload.
    TagModelData tag{
        1, kUid, QStringLiteral("Work"), QStringLiteral("work"), utc(2025, 1, 31, 10, 0), {}};
    EXPECT_EQ(
        plainJson(tagPayload(tag)),
        QStringLiteral(
            R"({"uid":"0123456789abcdef0123456789abcdef","name":"Work","createdAt":"2025-01-31T10:00:00.000Z"})"));
    // updatedAt is one second after createdAt, so a writer or decoder that mixed them up, or fell
    // back from one to the other, would be caught by the comparison below.
    PromptModelData prompt{1,
                           kUid,
                           QStringLiteral("Q?"),
                           QStringLiteral("q?"),
                           3,
                           utc(2025, 1, 31, 10, 0),
                           utc(2025, 1, 31, 10, 0, 1),
                           {}};
    EXPECT_EQ(decodePromptPayload(promptPayload(prompt), kNow),
              (RemotePromptValues{QStringLiteral("Q?"), 3, prompt.createdAt, prompt.updatedAt}));
}

TEST(WireReaders, PushReplyPagesAndChanges) {
    // The list of rejections is read leniently: of the four items only {"index":2} has an integer
    // index, and the other three are skipped without failing the reply.
    const PushResponse push =
        readPushResponse(parse(R"({"rejected":[{"index":2},{"index":"3"},{},7],
        "accepted_until_seq":10,"first_seq":8,"max_schema_version":1,"server_time":5,"replayed":false})"));
    EXPECT_EQ(push.rejectedIndexes, std::vector<std::int64_t>{2});
    EXPECT_EQ(push.acceptedUntilSeq, 10);
    EXPECT_EQ(push.firstSeq, 8);
    // A rejected field that is no list counts as no rejections.
    EXPECT_TRUE(readPushResponse(parse(R"({"rejected":"none","accepted_until_seq":1,"first_seq":1,
        "max_schema_version":1,"server_time":5,"replayed":true})"))
                    .rejectedIndexes.empty());
    // The fixed fields are strict: this reply lacks replayed and the next lacks server_time, and
    // each is refused as a whole.
    EXPECT_THROW(
        readPushResponse(parse(R"({"accepted_until_seq":10,"first_seq":8,"max_schema_version":1,
        "server_time":5})")),
        SyncReplyFormatError);
    EXPECT_THROW(
        readPushResponse(parse(R"({"accepted_until_seq":10,"first_seq":8,"max_schema_version":1,
        "replayed":true})")),
        SyncReplyFormatError);

    // A payload that is no object becomes no payload, and the change around it still reads.
    const SyncChange arrayPayload = readSyncChange(parse(
        R"({"entity":"entry","uid":"u","hlc":"h","deleted":false,"schema_version":1,"payload":[1]})"));
    EXPECT_EQ(arrayPayload.payload, std::nullopt);
    std::string deep =
        R"({"entity":"entry","uid":"u","hlc":"h","deleted":false,"schema_version":1,"payload":)";
    // Builds 10000 nested objects as text, far too deep for a payload. The reader must drop that
    // payload without an exception and without exhausting the stack.
    for (int i = 0; i < 10000; ++i)
        deep += R"({"a":)";
    deep += "1";
    deep += std::string(10000, '}');
    deep += "}";
    EXPECT_EQ(readSyncChange(Json::parse(deep)).payload, std::nullopt);
    // The change's own fields are matched by exact type: 0 is no bool, and 1.0 is no integer even
    // though readIntField would take it. The first row has no entity at all.
    for (const char *bad :
         {R"({"uid":"u","hlc":"h","deleted":false,"schema_version":1})",
          R"({"entity":"e","uid":"u","hlc":"h","deleted":0,"schema_version":1})",
          R"({"entity":"e","uid":"u","hlc":"h","deleted":false,"schema_version":1.0})",
          R"({"entity":"e","uid":7,"hlc":"h","deleted":false,"schema_version":1})"})
        EXPECT_THROW(readSyncChange(parse(bad)), SyncReplyFormatError) << bad;

    const PullPage pull =
        readPullPage(parse(R"({"changes":[{"entity":"tag","uid":"u","hlc":"h","deleted":true,
        "schema_version":1,"payload":null,"seq":4,"device_id":"d"}],"next_cursor":4,"has_more":false,
        "max_schema_version":1})"));
    ASSERT_EQ(pull.changes.size(), 1u);
    EXPECT_EQ(pull.changes[0].deviceId, QStringLiteral("d"));
    EXPECT_TRUE(pull.changes[0].change.deleted);
    EXPECT_EQ(pull.nextCursor, 4);
    // The change is the one from the page above without its seq. One bad change refuses the whole
    // page, whereas a bad rejection in a push reply is merely skipped.
    EXPECT_THROW(
        readPullPage(parse(R"({"changes":[{"entity":"tag","uid":"u","hlc":"h","deleted":true,
        "schema_version":1,"device_id":"d"}],"next_cursor":4,"has_more":false,"max_schema_version":1})")),
        SyncReplyFormatError);
    EXPECT_THROW(readPullPage(parse(
                     R"({"changes":[5],"next_cursor":4,"has_more":false,"max_schema_version":1})")),
                 SyncReplyFormatError);

    // next_after may be null, but the key has to be there: the reply below leaves it out and is
    // refused.
    const SnapshotPage snap = readSnapshotPage(parse(
        R"({"state":[],"next_after":null,"has_more":true,"cursor":9,"max_schema_version":1})"));
    EXPECT_EQ(snap.nextAfter, std::nullopt);
    EXPECT_EQ(snap.cursor, 9);
    EXPECT_THROW(readSnapshotPage(
                     parse(R"({"state":[],"has_more":true,"cursor":9,"max_schema_version":1})")),
                 SyncReplyFormatError);
}

TEST(WireWriters, ChangeAndPushRequestKeepTheirKeyOrder) {
    // A deletion has no payload, and the writer states that with an explicit null.
    SyncChange del{QStringLiteral("photo"), kUid, QStringLiteral("h"), true, 1, std::nullopt};
    EXPECT_EQ(
        plainJson(writeSyncChange(del)),
        QStringLiteral(R"({"entity":"photo","uid":"0123456789abcdef0123456789abcdef","hlc":"h",)"
                       R"("deleted":true,"schema_version":1,"payload":null})"));
    PushRequest request{QStringLiteral("b"), 7, {del}};
    const Json written = writePushRequest(request);
    // Looks at the first key because the order of writing is kept; a sorted object would pass this
    // too, so the literal above is the stronger check of order.
    EXPECT_EQ(written.begin().key(), "batch_id");
    EXPECT_EQ(written["cursor"], 7);
    EXPECT_EQ(readSyncChange(written["changes"][0]), del);

    const QString id = newBatchId();
    EXPECT_TRUE(isUid(id));
    EXPECT_NE(id, newBatchId());
}

TEST(ParentUids, SingleAndListReferences) {
    // The third member marks a list and prints as []. The fourth, when false, prints as a question
    // mark, as the toString results below show.
    const SyncParent entry{QStringLiteral("entry"), QStringLiteral("entryUid"), false, true};
    const SyncParent tags{QStringLiteral("tag"), QStringLiteral("tags"), true, false};
    // A reference that is empty, of the wrong shape or in an absent payload names no parent, and
    // none of these throws. In a list just the bad items go, so ["t",5,""] still gives t.
    EXPECT_TRUE(parentUids(entry, parse(R"({"entryUid":""})")).isEmpty());
    EXPECT_EQ(parentUids(entry, parse(R"({"entryUid":"e"})")), QStringList{"e"});
    EXPECT_TRUE(parentUids(entry, parse(R"({"entryUid":["e"]})")).isEmpty());
    EXPECT_EQ(parentUids(tags, parse(R"({"tags":["t",5,""]})")), QStringList{"t"});
    EXPECT_TRUE(parentUids(tags, parse(R"({"tags":"t"})")).isEmpty());
    EXPECT_TRUE(parentUids(tags, std::nullopt).isEmpty());
    EXPECT_EQ(tags.toString(), QStringLiteral("SyncParent(tag.tags[]?)"));
    EXPECT_EQ(entry.toString(), QStringLiteral("SyncParent(entry.entryUid)"));
    EXPECT_EQ(entityTable(QStringLiteral("prompt")), QStringLiteral("prompt_model"));
    // An unknown entity throws, so no SQL can be built on a made-up table name; settings have no
    // table here.
    EXPECT_THROW(entityTable(QStringLiteral("settings")), std::invalid_argument);
}

// Random values of every JSON type, nested, with the keys the readers look for.
Json randomValue(std::mt19937 &rng, int depth) {
    static const char *keys[] = {"entryAt",        "title",       "content",   "prompt",
                                 "mood",           "tags",        "createdAt", "updatedAt",
                                 "name",           "text",        "position",  "width",
                                 "height",         "entryUid",    "blobId",    "sha256",
                                 "entity",         "uid",         "hlc",       "deleted",
                                 "schema_version", "payload",     "seq",       "device_id",
                                 "changes",        "next_cursor", "has_more",  "max_schema_version",
                                 "state",          "next_after",  "cursor",    "rejected",
                                 "index"};
    // Kinds 7 and 8 are the containers. Below depth 4 they are no longer drawn, which ends the
    // recursion and keeps values shallow enough for canonicalJson.
    std::uniform_int_distribution<int> kind(0, depth > 4 ? 6 : 8);
    switch (kind(rng)) {
    case 0:
        return nullptr;
    case 1:
        return bool(rng() & 1);
    case 2:
        return std::int64_t(rng()) - 2'000'000'000;
    case 3:
        // The factor 1e-30 brings the largest magnitude from 1e25 down to 1e-5, so both very large
        // and very small numbers are formatted.
        return std::uniform_real_distribution<double>(-1e25, 1e25)(rng) * ((rng() & 1) ? 1 : 1e-30);
    case 4:
        // Real numbers without a fraction, which some readers take as integers and others refuse.
        return double(int(rng() % 100));
    case 5: {
        static const char *texts[] = {
            "",           "2025-01-31T09:05", "2025-01-31T10:00:00+01:00",
            "x\n\"y",     "\xf0\x9f\x98\x80", "0123456789abcdef0123456789abcdef",
            "99999-99-99"};
        // The 7 is the number of texts above and has to change with them.
        return texts[rng() % 7];
    }
    case 6:
        // The shift moves bit 30 of the draw to bit 63, so about half of these values are too
        // large for a signed 64-bit integer.
        return std::uint64_t(rng()) << 33;
    case 7: {
        Json a = Json::array();
        for (int i = int(rng() % 4); i > 0; --i)
            a.push_back(randomValue(rng, depth + 1));
        return a;
    }
    default: {
        Json o = Json::object();
        // A key drawn twice overwrites its earlier value, so an object may end up with fewer
        // members than passes.
        for (int i = int(rng() % 6); i > 0; --i)
            o[keys[rng() % (sizeof keys / sizeof *keys)]] = randomValue(rng, depth + 1);
        return o;
    }
    }
}

TEST(PayloadReaders, RandomInputOnlyEverFailsAsUnreadable) {
    // The fixed seed makes the engine repeat its sequence, so a failure can be reproduced.
    std::mt19937 rng(20261231);
    for (int i = 0; i < 3000; ++i) {
        Json v = randomValue(rng, 0);
        // The readers expect an object, so other values are wrapped under "payload" instead of
        // being thrown away.
        if (!v.is_object()) {
            Json wrapped = Json::object();
            wrapped["payload"] = v;
            v = wrapped;
        }
        // Success and SyncPayloadException are both fine here. Any other exception escapes the
        // catch and fails the test, which is the point of the loop.
        for (const auto &decode : std::initializer_list<std::function<void()>>{
                 [&] { decodeEntryPayload(v, kNow); }, [&] { decodeTagPayload(v, kNow); },
                 [&] { decodePromptPayload(v, kNow); },
                 [&] { decodePhotoPayload(kUid, v, kNow); }}) {
            try {
                decode();
            } catch (const SyncPayloadException &) {
            }
        }
        // The same rule for the message readers, with their own exception type: a
        // SyncPayloadException escaping from one of them would fail the test.
        for (const auto &read : std::initializer_list<std::function<void()>>{
                 [&] { readSyncChange(v); }, [&] { readIncomingChange(v); },
                 [&] { readPullPage(v); }, [&] { readSnapshotPage(v); },
                 [&] { readPushResponse(v); }}) {
            try {
                read();
            } catch (const SyncReplyFormatError &) {
            }
        }
        // The canonical text is stable and reads back as the same text.
        const QString text = canonicalJson(v);
        EXPECT_EQ(canonicalJson(*parseJsonText(text)), text);
    }
}

} // namespace
} // namespace qn
