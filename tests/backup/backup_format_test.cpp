/*
 * Checks the backup.json format from both ends: what the parser refuses and accepts, what the
 * streaming writer gives against a document built in one piece, and the date texts both rely on.
 * Much of it compares two routes to one result: readBackupJsonOnce is held against
 * readBackupJsonByParser, readBackupJsonAside against readBackupJsonOnce, and the date functions
 * on the writer's own forms against their pattern route. The readers take bytes from a
 * BackupByteSource built over a byte array, and hand what they find to a header callback and an
 * entry callback.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/features/backup/backup_format.h"
#include "app/store/day_keys.h"
#include "app/store/record_times.h"

namespace qn {
namespace {

// Gives the outcome of parsing as one string. A futureVersion refusal gets the prefix "future:",
// so that its kind is checked along with its message: version 2 gives "future:2". Exceptions other
// than BackupFormatException pass through and fail the test.
QString refusal(const QString &json) {
    try {
        parseBackupJson(json);
    } catch (const BackupFormatException &e) {
        return (e.kind() == BackupFileError::futureVersion ? QStringLiteral("future:")
                                                           : QString()) +
               e.message();
    }
    return QStringLiteral("accepted");
}

// A uid in the form the reader gives back: 32 lower-case hex digits. The tests change its case or
// put spaces round it to see it brought back to this.
const QString kUid = QStringLiteral("0123456789abcdef0123456789abcdef");

// Wraps the given fields in a document with one entry. The title is there so that the entry is not
// blank, since a blank one could vanish before its other fields are checked.
QString withEntry(const QString &entryFields) {
    return QStringLiteral(R"({"app":"quillnest","version":1,"entries":[{"title":"t",%1}]})")
        .arg(entryFields);
}

TEST(BackupJson, RefusalsNameTheirReason) {
    struct Case {
        QString json;
        QString message;
    };
    // The version must be a whole JSON number: "1" and 1.0 are refused just as 0 is, while 2 is
    // refused as a later version. 2025-02-29 is no date because 2025 is no leap year. The 200
    // nested lists in the last case are refused for their depth, although their root is no object
    // either.
    const Case cases[] = {
        {"[]", "a raiz não é um objeto"},
        {R"({"version":1})", "sem \"app\""},
        {R"({"app":"Quillnest","version":1})", "outro app: Quillnest"},
        {R"({"app":"quillnest"})", "versão"},
        {R"({"app":"quillnest","version":0})", "versão"},
        {R"({"app":"quillnest","version":"1"})", "versão"},
        {R"({"app":"quillnest","version":1.0})", "versão"},
        {R"({"app":"quillnest","version":2})", "future:2"},
        {R"({"app":"quillnest","version":1,"tags":{}})", "\"tags\" não é uma lista"},
        {R"({"app":"quillnest","version":1,"entries":[3]})",
         "um item de \"entries\" não é um objeto"},
        {R"({"app":"quillnest","version":1,"tags":[{"name":5}]})", "\"name\" não é texto"},
        {R"({"app":"quillnest","version":1,"prompts":[{"text":"Why?","position":1.5}]})",
         "\"position\" não é um número inteiro"},
        {R"({"app":"quillnest","version":1,"exportedAt":"yesterday"})",
         "\"exportedAt\" não é uma data"},
        {R"({"app":"quillnest","version":1,"entries":[{"title":"t"}]})", "entrada sem \"entryAt\""},
        {withEntry(R"("entryAt":"2025-02-29T10:00")"), "\"entryAt\" não é uma data"},
        {withEntry(R"("entryAt":"2025-01-01T10:00","content":7)"), "\"content\" não é texto"},
        {withEntry(R"("entryAt":"2025-01-01T10:00","prompt":[])"), "\"prompt\" não é texto"},
        {withEntry(R"("entryAt":"2025-01-01T10:00","tags":"a")"), "\"tags\" não é uma lista"},
        {withEntry(
             QStringLiteral(R"("entryAt":"2025-01-01T10:00","photos":[{"uid":"%1","width":"9"}])")
                 .arg(kUid)),
         "\"width\" não é um número inteiro"},
        {withEntry(R"("entryAt":"2025-01-01T10:00","createdAt":12)"),
         "\"createdAt\" não é uma data"},
        // Blank things vanish before their other fields are looked at.
        {R"({"app":"quillnest","version":1,"prompts":[{"text":"  ","createdAt":"bad"}]})",
         "accepted"},
        {R"({"app":"quillnest","version":1,"tags":[{"name":"   "}]})", "accepted"},
        {QString(200, '[') + QString(200, ']'), "backup.json fundo demais"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(refusal(c.json), c.message) << c.json.left(120).toStdString();
    // Malformed text comes out with nlohmann's own message. Only its start is compared, as the
    // rest tells the position and what was expected there.
    EXPECT_TRUE(refusal(R"({"app":)").startsWith("[json.exception.parse_error"));
    // Numbers no double holds are no backup either, wherever they stand.
    for (const QString json : {R"({"app":"quillnest","version":1,"n":1e400})",
                               R"({"app":"quillnest","version":-1e400})", R"([1E+999])"})
        EXPECT_TRUE(refusal(json).startsWith("[json.exception.out_of_range")) << json.toStdString();
}

TEST(BackupJson, ReadsWhatTheFormatAllows) {
    const QString other = QStringLiteral("fedcba9876543210fedcba9876543210");
    // Here %1 is kUid in capitals, %2 is kUid as it is and %3 is the other uid in capitals. The
    // document mixes what is normalised, what is skipped and what is filled in, and none of it may
    // be a refusal.
    const QString json = QStringLiteral(R"({"app":"quillnest","version":1,
        "tags":[{"uid":" %1 ","name":"  Road   trip "},{"name":"no uid"}],
        "prompts":[{"text":"  Why? ","updatedAt":"2025-01-31T20:15:03"}],
        "entries":[
          {"uid":"%2","entryAt":"2024-02-29 10:00:07.5+01:00","title":"\ufeffa","mood":4.0,
           "tags":["%3", 5, "%3", "bad"],
           "photos":[{"uid":"%3","position":2},{"uid":"%2","position":1},{"uid":"nope"}]},
          {"entryAt":"2025-01-01T09:00","photos":[{"uid":"%3"}]},
          {"entryAt":"2025-01-01T09:00","title":"  ","content":""}
        ]})")
                             .arg(kUid.toUpper(), kUid, other.toUpper());
    const BackupDocument doc = parseBackupJson(json);
    ASSERT_EQ(doc.tags.size(), 2u);
    // The uid loses its spaces and capitals, and the name both its outer spaces and the run of
    // three inside.
    EXPECT_EQ(doc.tags[0], (BackupTag{kUid, QStringLiteral("Road trip")}));
    // A tag without a uid is kept and given a new one of 32 characters.
    EXPECT_EQ(doc.tags[1].uid.size(), 32);
    ASSERT_EQ(doc.prompts.size(), 1u);
    EXPECT_EQ(doc.prompts[0].position, 0);
    // The text has no offset and is read as UTC. The prompt has no createdAt, so it takes the time
    // of its updatedAt.
    EXPECT_EQ(doc.prompts[0].createdAt,
              QDateTime(QDate(2025, 1, 31), QTime(20, 15, 3), QTimeZone::utc()));
    EXPECT_EQ(doc.prompts[0].updatedAt, doc.prompts[0].createdAt);
    // The second entry's one photo was the first's already, so it goes like the blank third.
    ASSERT_EQ(doc.entries.size(), 1u);
    const BackupEntry &e = doc.entries[0];
    // The wall time stays as it was written: the offset +01:00 is not applied, and the half second
    // is dropped.
    EXPECT_EQ(e.entryAt, LocalDateTime(2024, 2, 29, 10, 0, 7));
    EXPECT_EQ(e.title, QChar(0xFEFF) + QStringLiteral("a")); // a leading U+FEFF is kept
    EXPECT_EQ(e.mood, std::nullopt);                         // 4.0 is no stored mood
    // Of the four items the repeated uid is kept once, in lower case. The number and the text that
    // is no uid are skipped without a refusal.
    EXPECT_EQ(e.tags, QStringList{other});
    ASSERT_EQ(e.photos.size(), 2u);
    // Photos come out by their position and not by their place in the list: kUid has position 1
    // and stands before the other uid with 2. The third has no valid uid and is left out.
    EXPECT_EQ(e.photos[0].uid, kUid);
    EXPECT_EQ(e.photos[1].uid, other);
    EXPECT_EQ(e.createdAt,
              QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc())); // no exportedAt either
}

// The document as one value, dumped whole: what the pieces of the streaming writer must
// give together, byte for byte.
QString wholeDocument(const std::vector<EntryWithDetails> &entries, const QDateTime &exportedAt,
                      const std::vector<Prompt> &prompts, const std::vector<Tag> &tags) {
    using nlohmann::ordered_json;
    const auto text = [](const QString &t) { return t.toStdString(); };
    const auto instant = [&](const QDateTime &t) { return text(toUtcIsoString(t)); };
    // ordered_json keeps keys in the order they are added, where nlohmann's plain json type sorts
    // them. The order of the assignments below is therefore the order the writer must keep.
    ordered_json root;
    root["app"] = "quillnest";
    root["version"] = 1;
    root["exportedAt"] = instant(exportedAt);
    root["tags"] = ordered_json::array();
    for (const Tag &t : tags)
        root["tags"].push_back(ordered_json{{"uid", text(t.uid)}, {"name", text(t.name)}});
    root["prompts"] = ordered_json::array();
    for (const Prompt &p : prompts)
        root["prompts"].push_back(ordered_json{{"uid", text(p.uid)},
                                               {"text", text(p.text)},
                                               {"position", p.position},
                                               {"createdAt", instant(p.createdAt)},
                                               {"updatedAt", instant(p.updatedAt)}});
    root["entries"] = ordered_json::array();
    for (const EntryWithDetails &d : entries) {
        ordered_json o;
        o["uid"] = text(d.entry.uid);
        o["entryAt"] = text(formatLocalDateTime(d.entry.entryAt));
        o["title"] = text(d.entry.title);
        o["content"] = text(d.entry.content);
        // A missing prompt or mood is written as null and its key stays, so every entry has the
        // same keys in the same places.
        o["prompt"] = d.entry.promptText ? ordered_json(text(*d.entry.promptText)) : nullptr;
        o["mood"] = d.entry.mood ? ordered_json(int(*d.entry.mood)) : nullptr;
        o["tags"] = ordered_json::array();
        for (const Tag &t : d.tags)
            o["tags"].push_back(text(t.uid));
        o["photos"] = ordered_json::array();
        for (const Photo &p : d.photos)
            o["photos"].push_back(ordered_json{{"uid", text(p.uid)},
                                               {"position", p.position},
                                               {"width", p.width},
                                               {"height", p.height}});
        o["createdAt"] = instant(d.entry.createdAt);
        o["updatedAt"] = instant(d.entry.updatedAt);
        root["entries"].push_back(std::move(o));
    }
    // The indent of 2 settles the line breaks and spaces that the writer has to match, and an
    // empty list is dumped as [] on one line.
    return QString::fromStdString(root.dump(2));
}

TEST(BackupJson, ThePiecesGiveExactlyTheWholeDocument) {
    const QDateTime at(QDate(2025, 1, 31), QTime(20, 15, 3), QTimeZone::utc());
    const Tag tag{1, kUid, QStringLiteral("Road \"trip\"\n"), at};
    const Prompt prompt{2, kUid, QStringLiteral("Why?"), 3, at, at};
    std::vector<EntryWithDetails> entries;
    // Entries 0 and 1 have no prompt, mood, tags or photos, and entry 1 has no content either,
    // while entry 2 has all of them. Null, empty and filled forms are thus all compared. The
    // quotes, tabs, line breaks, backslash and the \x01 character make both sides escape, and the
    // check mark is a character beyond ASCII.
    for (int i = 0; i < 3; ++i) {
        EntryWithDetails d;
        d.entry.uid = newUid();
        d.entry.entryAt = LocalDateTime(2024, 2, 29, 23, 59, i);
        d.entry.title = QStringLiteral("t\t%1 ✓").arg(i);
        d.entry.content = i == 1 ? QString() : QStringLiteral("line\nnext \\ \x01");
        if (i == 2) {
            d.entry.promptText = QStringLiteral("Why?");
            d.entry.mood = QnMood::great;
            d.tags = {tag, tag};
            d.photos = {Photo{1, newUid(), 0, QString(), 0, 40, 30},
                        Photo{2, newUid(), 0, QString(), 4, 0, 0}};
        }
        d.entry.createdAt = at;
        d.entry.updatedAt = at.addMSecs(i);
        entries.push_back(d);
    }
    // None, one and three entries cover the places where a writer working in pieces can go wrong:
    // a list that is empty, one without a comma, and one with commas between its items. The tags
    // and prompts are tried empty and filled for the same reason.
    for (size_t n : {0u, 1u, 3u}) {
        const std::vector<EntryWithDetails> some(entries.begin(), entries.begin() + n);
        for (const bool withLists : {false, true}) {
            const std::vector<Tag> tags = withLists ? std::vector<Tag>{tag} : std::vector<Tag>{};
            const std::vector<Prompt> prompts =
                withLists ? std::vector<Prompt>{prompt} : std::vector<Prompt>{};
            EXPECT_EQ(encodeBackupJson(some, at, prompts, tags),
                      wholeDocument(some, at, prompts, tags))
                << n;
        }
    }
}

TEST(BackupJson, AnEntryPastTheCapsIsNeverWritten) {
    EntryWithDetails d;
    d.entry.uid = kUid;
    d.entry.entryAt = LocalDateTime(2025, 1, 1);
    d.entry.createdAt = d.entry.updatedAt = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    // The content alone has as many bytes as an item may have, so the keys and the other fields
    // take the entry past the cap. With 1,000 characters fewer, as below, there is room for them.
    d.entry.content = QString(kMaxBackupItemBytes, QLatin1Char('a'));
    std::string out;
    EXPECT_THROW(appendBackupJsonEntry(out, d, 0), BackupItemTooLargeException);
    d.entry.content = QString(kMaxBackupItemBytes - 1000, QLatin1Char('a'));
    // out is the same string that the refused append was given, and the parse below would fail on
    // any leftover, so a throw must leave nothing behind. The entry at index 0 brings the list's
    // opening bracket with it: the text put in front stops at "entries": and only the closing
    // bracket is added after.
    appendBackupJsonEntry(out, d, 0);
    // What was written is read back: the writer and the reader agree on the caps.
    const QString json = QStringLiteral(R"({"app":"quillnest","version":1,"entries":)") +
                         QString::fromStdString(out + "\n  ]\n}");
    const BackupDocument doc = parseBackupJson(json);
    ASSERT_EQ(doc.entries.size(), 1u);
    EXPECT_EQ(doc.entries[0].content.size(), kMaxBackupItemBytes - 1000);
}

// The reader takes a document whose keys stand in any order, or twice, as the whole
// document would read: the later of two keys counts, and the header may come last.
TEST(BackupJson, KeysInAnyOrderReadAsTheWholeDocument) {
    const QString other = QStringLiteral("fedcba9876543210fedcba9876543210");
    const QString entry = QStringLiteral(
        R"({"uid":"%1","entryAt":"2025-01-01T10:00","title":"%2","photos":[{"uid":"%3"}]})");
    const QString a = entry.arg(kUid, "a", other), b = entry.arg(other, "b", kUid);
    // The table of refusals further down uses the same struct in another way: titles[0] is then
    // the expected outcome of refusal(), or "parse" for any parse error, and the other fields are
    // not looked at.
    struct Case {
        QString json;
        QStringList titles;
        std::optional<qint64> createdSecs;
        int tags;
    };
    // In the first case the header stands after the entries, yet they still take their missing
    // createdAt from exportedAt: 2025-01-02T00:00:00Z is 1,735,776,000 seconds. Without an
    // exportedAt it is 0. A second "entries" replaces the first and does not add to it, so only
    // "b" is left, and null as the second leaves none. The empty second "tags" likewise discards
    // the tag read before the entries.
    const Case cases[] = {
        {QStringLiteral(R"({"entries":[%1,%2],"tags":[{"name":"x"}],"version":1,)"
                        R"("exportedAt":"2025-01-02T00:00:00Z","app":"quillnest"})")
             .arg(a, b),
         {"a", "b"},
         1'735'776'000,
         1},
        {QStringLiteral(R"({"app":"quillnest","version":1,"entries":[%1],"entries":[%2]})")
             .arg(a, b),
         {"b"},
         0,
         0},
        {QStringLiteral(R"({"app":"quillnest","version":1,"entries":[%2],"entries":null})")
             .arg(a, b),
         {},
         0,
         0},
        {QStringLiteral(R"({"app":"quillnest","version":1,"tags":[{"name":"x"}],"entries":[%1],)"
                        R"("tags":[]})")
             .arg(b),
         {"b"},
         0,
         0},
    };
    for (const Case &c : cases) {
        const BackupDocument doc = parseBackupJson(c.json);
        QStringList titles;
        for (const BackupEntry &e : doc.entries)
            titles << e.title;
        EXPECT_EQ(titles, c.titles) << c.json.toStdString();
        if (!doc.entries.empty() && c.createdSecs)
            EXPECT_EQ(doc.entries[0].createdAt.toSecsSinceEpoch(), *c.createdSecs);
        EXPECT_EQ(int(doc.tags.size()), c.tags) << c.json.toStdString();
    }
    // The first failure in the format's order wins, wherever it stands in the text.
    const Case refusals[] = {
        {QStringLiteral(R"({"entries":[{"title":"t"}],"app":"other","version":1})"),
         {"outro app: other"},
         {},
         0},
        {QStringLiteral(R"({"entries":[{"title":"t"}],"app":"quillnest","version":2})"),
         {"future:2"},
         {},
         0},
        {QStringLiteral(R"({"app":"quillnest","version":1,"entries":[{"title":"t"},4]})"),
         {"um item de \"entries\" não é um objeto"},
         {},
         0},
        {QStringLiteral(R"({"app":"quillnest","version":1,"entries":[{"title":"t"}],)"
                        R"("prompts":[{"text":"q","position":"x"}]})"),
         {"\"position\" não é um número inteiro"},
         {},
         0},
        {QStringLiteral(R"({"app":"quillnest","version":1,"entries":[{"title":"t"}],)"
                        R"("entries":[]})"),
         {"accepted"},
         {},
         0},
        {QStringLiteral(R"({"app":"quillnest","version":2,"entries":[1,)"), {"parse"}, {}, 0},
    };
    for (const Case &c : refusals) {
        // An item that is no object outranks the missing entryAt of the entry before it, and a bad
        // prompt outranks a bad entry that stands earlier in the text. A bad entry in a list that
        // a later key replaces is no refusal at all.
        const QString got = refusal(c.json);
        // The "parse" case has a later version and is also cut short. Text that is not whole JSON
        // is refused as such, before its version counts.
        if (c.titles[0] == "parse")
            EXPECT_TRUE(got.startsWith("[json.exception.parse_error")) << got.toStdString();
        else
            EXPECT_EQ(got, c.titles[0]) << c.json.toStdString();
    }
    // An item that holds more values than an entry may is refused before it is held.
    QString many = QStringLiteral(R"({"app":"quillnest","version":1,"entries":[{"tags":[)");
    // The loop runs to the cap inclusive and so adds one number more than it, and the line after
    // the loop adds another. The entry is past the cap whether or not the list itself is counted.
    for (qint64 i = 0; i <= kMaxBackupItemValues; ++i)
        many += QStringLiteral("1,");
    many += QStringLiteral("1]}]}");
    EXPECT_EQ(refusal(many), "um item de \"entries\" grande demais");
}

TEST(RecordTimes, TextsRoundTrip) {
    EXPECT_EQ(toUtcIsoString(QDateTime(QDate(2025, 1, 31), QTime(20, 15, 3), QTimeZone::utc())),
              QStringLiteral("2025-01-31T20:15:03.000Z"));
    // A year past 9999 is written with a sign and six digits.
    EXPECT_EQ(toUtcIsoString(QDateTime(QDate(12345, 1, 2), QTime(3, 4, 5, 6), QTimeZone::utc())),
              QStringLiteral("+012345-01-02T03:04:05.006Z"));
    // Seconds of zero are left out of a wall time, others are written, and the year is padded to
    // four digits: 987 gives 0987.
    EXPECT_EQ(formatLocalDateTime(LocalDateTime(2025, 1, 31, 21, 5)),
              QStringLiteral("2025-01-31T21:05"));
    EXPECT_EQ(formatLocalDateTime(LocalDateTime(987, 1, 31, 21, 5, 9)),
              QStringLiteral("0987-01-31T21:05:09"));
    // Spaces around the text are allowed, and a date without a time is accepted too.
    EXPECT_EQ(parseWallTime(QStringLiteral(" 2025-01-31T21:05 ")),
              LocalDateTime(2025, 1, 31, 21, 5));
    EXPECT_EQ(parseWallTime(QStringLiteral("2025-01-31")), LocalDateTime(2025, 1, 31));
    // In turn: a month of one digit, hour 24, the 31st of April, digits that are not ASCII, text
    // after the date, and nothing at all.
    for (const char *bad :
         {"2025-1-31", "2025-01-31T24:00", "2025-04-31", "٢٠٢٥-01-31", "2025-01-31x", ""})
        EXPECT_EQ(parseWallTime(QString::fromUtf8(bad)), std::nullopt) << bad;
    // The offset is taken off to reach UTC: 21:15:03 at +01:00 is 20:15:03.
    EXPECT_EQ(parseInstantText(QStringLiteral("2025-01-31T21:15:03+01:00")),
              QDateTime(QDate(2025, 1, 31), QTime(20, 15, 3), QTimeZone::utc()));
    // The short form without dashes and colons is read as well, with a space in place of the T and
    // a comma before the fraction: ",5" is 500 milliseconds.
    EXPECT_EQ(parseInstantText(QStringLiteral("20250131 211503,5Z")),
              QDateTime(QDate(2025, 1, 31), QTime(21, 15, 3, 500), QTimeZone::utc()));
    EXPECT_EQ(parseDateOrNull(QStringLiteral("2025-13-01")), std::nullopt);
}

// What one reading gives: the refusal, or the header and entries with the uids the
// reader made up blanked (they are new each time).
struct ReadingOutcome {
    // Empty when the text was accepted. Otherwise the number of the error's kind stands directly
    // before the message, so the same words under another kind do not compare equal.
    QString refusal;
    BackupDocument document;
    bool readAgain = false;
    std::int64_t entryCount = 0;
    // The defaulted comparison takes in every member, so the readers must also agree on readAgain
    // and entryCount, and a member added here is compared without further work.
    friend bool operator==(const ReadingOutcome &, const ReadingOutcome &) = default;
};

// Reads the bytes with one of the two readers and gathers the outcome in a form that can be
// compared. The fast reader is handed open itself and can start over from the first byte, as each
// call makes a source with its own position. The parser's reader gets a single source. The
// position is shared, so copies of one source go on from the same place.
ReadingOutcome readingOf(const QByteArray &bytes, bool fast, qint64 piece) {
    const auto open = [&bytes, piece]() -> BackupByteSource {
        auto at = std::make_shared<qint64>(0);
        return [&bytes, at, piece](char *into, qint64 size) {
            // Hands over at most piece bytes, however many are asked for, and 0 at the end. Ten
            // bytes in pieces of 7 come as 7, 3 and 0. Small pieces cut through names, numbers,
            // escapes and multi-byte characters.
            const qint64 n = std::min({size, piece, qint64(bytes.size()) - *at});
            std::memcpy(into, bytes.constData() + *at, size_t(n));
            *at += n;
            return n;
        };
    };
    ReadingOutcome out;
    const auto onHeader = [&out](const BackupJsonHeader &h) {
        out.document.exportedAt = h.exportedAt;
        out.document.tags = h.tags;
        out.document.prompts = h.prompts;
    };
    const auto onEntry = [&out](BackupEntry &&e) { out.document.entries.push_back(std::move(e)); };
    try {
        const BackupJsonReading r =
            fast ? readBackupJsonOnce(open, std::nullopt, onHeader, onEntry)
                 : readBackupJsonByParser(open(), std::nullopt, onHeader, onEntry);
        out.readAgain = r.readAgain;
        out.entryCount = r.entryCount;
    } catch (const BackupFormatException &e) {
        // The header and entries gathered before the refusal are dropped here, so the comparison
        // does not depend on how far a reader had come when it refused.
        return {QString::number(int(e.kind())) + e.message(), {}, false, 0};
    }
    const QString text = QString::fromUtf8(bytes).toLower();
    // A uid that stands in the text was read from it and must be the same for both readers. One
    // that does not was made up and differs with each reading, so it is cleared. The text is put
    // in lower case first because the uids come out that way.
    const auto blank = [&text](QString &uid) {
        if (!text.contains(uid))
            uid.clear();
    };
    for (BackupTag &t : out.document.tags)
        blank(t.uid);
    for (BackupPrompt &p : out.document.prompts)
        blank(p.uid);
    for (BackupEntry &e : out.document.entries)
        blank(e.uid);
    return out;
}

// The fast reader gives what nlohmann's parser gives, on every text and however the
// bytes come in: the same values, the same refusal with the same words.
TEST(BackupJson, TheFastReaderReadsAsTheParserDoes) {
    // The head stops inside the entry, after its date and a comma. The helper below adds the
    // fields and closes the entry, the list and the root, so the fields must not be empty if the
    // text is to be valid.
    const QByteArray head =
        R"({"app":"quillnest","version":1,"entries":[{"entryAt":"2025-01-01T10:00",)";
    const auto entry = [&head](const QByteArray &fields) { return head + fields + "}]}"; };
    std::vector<QByteArray> texts = {
        "",
        " ",
        "{",
        "}",
        "[]",
        "{}",
        "null",
        "tru",
        R"({"app":"quillnest","version":1})",
        " \t\r\n{\"app\" : \"quillnest\" , \"version\" : 1 } \n",
        "\xEF\xBB\xBF{\"app\":\"quillnest\",\"version\":1}",
        "\xEF\xBB{\"app\":\"quillnest\",\"version\":1}",
        R"({"app":"quillnest","version":1} x)",
        R"({"app":"quillnest","version":1}{})",
        R"({"app":"quillnest","version":1,})",
        R"({"app":"quillnest","version":1,"tags":[,]})",
        R"({"app":"quillnest","version":1,"tags":[{"name":"a"},]})",
        R"({"app":"quillnest" "version":1})",
        R"({"app":"quillnest","version"1})",
        R"({"app":"quillnest",version:1})",
        R"({"app":'quillnest',"version":1})",
        R"({"app":"quill\nest","version":1})",
        "{\"app\":\"quill\nnest\",\"version\":1}",
        "{\"app\":\"quill\x01nest\",\"version\":1}",
        "{\"app\":\"quill\x7Fnest\",\"version\":1}",
        R"({"app":"quillnest","version":1,"exportedAt":"2025-01-31T20:15:03.000Z"})",
        R"({"app":"\u0071uillnest","version":1})",
        R"({"app":"quillnest\u0000","version":1})",
        R"({"app":"quillnest","version":1,"n":[0,-0,1.5,-1.5e3,1E+2,2e-2,0.0]})",
        R"({"app":"quillnest","version":1,"n":[18446744073709551615,18446744073709551616]})",
        R"({"app":"quillnest","version":1,"n":[-9223372036854775808,-9223372036854775809]})",
        R"({"app":"quillnest","version":1,"n":1e400})",
        R"({"app":"quillnest","version":1,"n":1e-400})",
        R"({"app":"quillnest","version":1,"n":01})",
        R"({"app":"quillnest","version":1,"n":1.})",
        R"({"app":"quillnest","version":1,"n":.5})",
        R"({"app":"quillnest","version":1,"n":-})",
        R"({"app":"quillnest","version":1,"n":1e})",
        R"({"app":"quillnest","version":1,"n":+1})",
        R"({"app":"quillnest","version":1,"n":1x})",
        R"({"app":"quillnest","version":1e0})",
        R"({"app":"quillnest","version":18446744073709551616})",
        R"({"app":"quillnest","version":1,"n":[true,false,null,truex]})",
        R"({"app":"quillnest","version":1,"n":nul})",
        R"({"app":"quillnest","version":1,"n":[1 2]})",
        R"({"app":"quillnest","version":1,"n":{"a":1 "b":2}})",
        R"({"app":"quillnest","version":1,"n":[[[[{"a":[{}]}]]]]})",
        QByteArray(40, '[') + QByteArray(40, ']'),
        entry(R"("title":"\"\\\/\b\f\n\r\t\u00e9\u20AC\ud83d\ude00")"),
        entry(R"("title":"\ud83d")"),
        entry(R"("title":"\ud83dx")"),
        entry(R"("title":"\ud83d\u0041")"),
        entry(R"("title":"\ude00")"),
        entry(R"("title":"\u12")"),
        entry(R"("title":"\u12G4")"),
        entry(R"("title":"\x")"),
        entry(R"("title":"é — ひとこと 😀")"),
        entry(R"("title":"t")"),
        entry(R"("title":"unterminated)"),
        entry(R"("title":"t")").chopped(1),
        entry(R"("title":"t","mood":3,"tags":["0123456789abcdef0123456789abcdef",5],)"
              R"("photos":[{"uid":"0123456789ABCDEF0123456789abcdef","position":2.5}]}]})"),
        entry(
            R"("title":"t","createdAt":"2025-01-31T20:15:03.000Z","updatedAt":" 2025-01-31T21:15:03+01:00 ")"),
        entry(R"("title":"t","updatedAt":"2025-02-30T20:15:03.000Z")"),
        R"({"entries":[{"title":"t","entryAt":"2025-01-01T10:00"}],"app":"quillnest","version":1,"tags":[{"name":"x"}]})",
        "{\"app\":\"quillnest\",\"version\":1,\"title\":\"\xC3\"}",
        "{\"app\":\"quillnest\",\"version\":1,\"title\":\"\xED\xA0\x80\"}",
    };
    // The macro names a folder, fixed when the test is built, whose files are added to the table
    // as further texts.
    QDir corpus(QStringLiteral(QN_BACKUP_JSON_CORPUS));
    for (const QString &name : corpus.entryList(QDir::Files)) {
        QFile f(corpus.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        texts.push_back(f.readAll());
    }
    // The table itself has 66 texts, so passing 70 takes at least five from the folder. An empty
    // or missing folder would list nothing, and is caught here instead of passing unnoticed.
    ASSERT_GT(texts.size(), 70u);
    int refused = 0;
    for (const QByteArray &text : texts) {
        const ReadingOutcome expected = readingOf(text, false, 1 << 20);
        refused += expected.refusal.isEmpty() ? 0 : 1;
        // Pieces of one byte split every token and every multi-byte character, 3 and 7 put the
        // cuts elsewhere, and 1 MiB gives a short text in one go. The parser's outcome is worked
        // out once per text and serves for all four sizes.
        for (const qint64 piece : {qint64(1), qint64(3), qint64(7), qint64(1) << 20})
            EXPECT_EQ(readingOf(text, true, piece), expected)
                << text.left(160).toStdString() << " in pieces of " << piece << ": "
                << readingOf(text, true, piece).refusal.toStdString() << " / "
                << expected.refusal.toStdString();
    }
    EXPECT_GT(refused, 20); // the table holds both kinds
}

// The entries' reader keeps only what an entry's checks look at, while the parser's path
// builds each entry as a whole object: both give the same entries and the same refusal,
// whatever the entry holds, and past many chunks read ahead as well.
TEST(BackupJson, TheEntriesReaderReadsAsTheWholeObjectDoes) {
    const QByteArray uid = "0123456789abcdef0123456789abcdef";
    const QByteArray other = "fedcba9876543210fedcba9876543210";
    // The same uid as the first, in capitals and with spaces round it. Once normalised it is a
    // duplicate, which is what the cases that use both are about.
    const QByteArray upper = " 0123456789ABCDEF0123456789ABCDEF ";
    // The exportedAt gives entries without times of their own a fixed one to fall back on.
    const auto doc = [](const QByteArray &entries) {
        return R"({"app":"quillnest","version":1,"exportedAt":"2025-01-02T00:00:00Z",)"
               R"("entries":[)" +
               entries + "]}";
    };
    // The extra fields come after a valid date and title. A case that gives only other fields is
    // therefore not a blank entry, and one that gives "title":"" overrides the "t" by coming
    // second.
    const auto entry = [&](const QByteArray &fields) {
        return doc(R"({"entryAt":"2025-01-01T10:00","title":"t",)" + fields + "}");
    };
    // An entry with one photo whose valid uid comes first. The fields under test follow it, so a
    // second "uid" among them is the later one and counts.
    const auto photo = [&](const QByteArray &fields) {
        return entry(R"("photos":[{"uid":")" + uid + "\"," + fields + "}]");
    };
    // Fields that come twice are the hard part for a reader that does not hold the whole object:
    // it must not refuse on a value that a later key replaces. A "photos" list with a bad position
    // followed by "photos":[] has to be judged by the empty list. As before, the parser's outcome
    // is the expectation for each text.
    const std::vector<QByteArray> texts = {
        // Each key given twice: the later value counts.
        doc(R"({"entryAt":"2025-01-01T10:00","title":"t","title":null})"),
        doc(R"({"entryAt":"2025-01-01T10:00","title":null,"title":"t"})"),
        doc(R"({"entryAt":"2025-01-01T10:00","entryAt":"bad","title":"t"})"),
        doc(R"({"entryAt":"bad","entryAt":"2025-01-01T10:00","title":"t"})"),
        entry(R"("uid":")" + uid + R"(","uid":null)"),
        entry(R"("uid":null,"uid":")" + upper + "\""),
        entry(R"("uid":5)"),
        entry(R"("uid":")" + uid + R"(x")"),
        // Every field of the wrong kind, and the kinds it takes.
        doc(R"({"title":"t"})"),
        doc(R"({"entryAt":null,"title":"t"})"),
        doc(R"({"entryAt":5,"title":"t"})"),
        doc(R"({"entryAt":["2025-01-01T10:00"],"title":"t"})"),
        doc(R"({"entryAt":{"a":"2025-01-01T10:00"},"title":"t"})"),
        entry(R"("prompt":{"a":1})"),
        entry(R"("prompt":true)"),
        entry(R"("prompt":"  q  ")"),
        entry(R"("prompt":"   ")"),
        entry(R"("mood":3)"),
        entry(R"("mood":3.0)"),
        entry(R"("mood":"3")"),
        entry(R"("mood":-1)"),
        entry(R"("mood":[3])"),
        entry(R"("mood":18446744073709551615)"),
        entry(R"("mood":9223372036854775808)"),
        entry(R"("createdAt":{})"),
        entry(R"("createdAt":null,"updatedAt":"2025-01-31T20:15:03Z")"),
        entry(R"("createdAt":"2025-01-31T20:15:03Z","updatedAt":false)"),
        entry(R"("updatedAt":"2025-01-31T20:15:03Z","createdAt":[1])"),
        entry(R"("content":7)"),
        entry(R"("content":"c\u0000d","title":"")"),
        entry(R"("title":"","content":{"x":"y"})"),
        entry(R"("\u0074itle":"escaped key","content":"c")"),
        // Photos: the list, its items and their fields.
        entry(R"("photos":{})"),
        entry(R"("photos":"x")"),
        entry(R"("photos":[1])"),
        entry(R"("photos":[[]])"),
        entry(R"("photos":[{"uid":")" + uid + R"("},3])"),
        entry(R"("photos":[{"uid":5}])"),
        entry(R"("photos":[{"uid":["x"]},{"uid":")" + other + R"("}])"),
        entry(R"("photos":[{"uid":"bad","position":"x"}])"),
        photo(R"("position":18446744073709551615)"),
        photo(R"("position":-3,"width":2,"height":1)"),
        photo(R"("position":{"a":[1,{"b":2}]})"),
        photo(R"("position":1.5)"),
        photo(R"("position":null,"width":null,"height":7)"),
        photo(R"("width":"9")"),
        photo(R"("height":[])"),
        photo(R"("uid":")" + other + R"(","uid":")" + uid + "\""),
        photo(R"("uid":null)"),
        photo(R"("nested":{"uid":"x","position":"y","photos":5})"),
        entry(R"("photos":[{"uid":")" + uid + R"("}],"photos":[{"uid":")" + other + R"("}])"),
        entry(R"("photos":[{"uid":")" + uid + R"("}],"photos":null)"),
        entry(R"("photos":[{"uid":")" + uid + R"(","position":"x"}],"photos":[])"),
        entry(R"("title":"","photos":[{"uid":")" + uid + R"("}])"),
        entry(R"("title":"","photos":[{"uid":"nope"}])"),
        entry(R"("photos":[{"uid":")" + uid + R"(","position":2},{"uid":")" + other +
              R"(","position":1},{"uid":")" + uid + R"("}])"),
        doc(R"({"entryAt":"2025-01-01T10:00","title":"a","photos":[{"uid":")" + upper +
            R"("}]},{"entryAt":"2025-01-01T10:00","title":"","photos":[{"uid":")" + uid +
            R"("}]},{"entryAt":"2025-01-01T10:00","title":"c","photos":[{"uid":")" + uid +
            R"("},{"uid":")" + other + R"("}]})"),
        // Tags.
        entry(R"("tags":{})"),
        entry(R"("tags":"a")"),
        entry(R"("tags":[")" + uid + R"(",["x"],{"a":"b"},null,5,")" + upper + R"(",")" + other +
              R"("])"),
        entry(R"("tags":["a"],"tags":[")" + uid + R"("])"),
        entry(R"("tags":[")" + uid + R"("],"tags":5)"),
        entry(R"("tags":[")" + uid + R"("],"tags":null)"),
        // Keys the reader does not name, holding what the named ones would.
        entry(R"("x":{"title":5,"photos":[1],"tags":"a"})"),
        entry(R"("x":[{"uid":5,"entryAt":null}],"y":[[[{"photos":3}]]],"z":null)"),
        // Refusals in a later entry, with entries before and after.
        doc(R"({"entryAt":"2025-01-01T10:00","title":"a"},{"entryAt":"2025-01-01T10:00",)"
            R"("title":"b","content":[]},{"entryAt":"2025-01-01T10:00","title":"c"})"),
        doc(R"({"entryAt":"2025-01-01T10:00","title":"a"},{"entryAt":"2025-01-01T10:00",)"
            R"("title":"b","photos":[{"uid":")" +
            uid + R"(","width":true}]},{"title":"c"})"),
    };
    int refused = 0;
    for (const QByteArray &text : texts) {
        const ReadingOutcome expected = readingOf(text, false, 1 << 20);
        refused += expected.refusal.isEmpty() ? 0 : 1;
        for (const qint64 piece : {qint64(1), qint64(5), qint64(1) << 20})
            EXPECT_EQ(readingOf(text, true, piece), expected)
                << text.toStdString() << " in pieces of " << piece << ": "
                << readingOf(text, true, piece).refusal.toStdString() << " / "
                << expected.refusal.toStdString();
    }
    // Together these two ask for more than 25 refusals and more than 25 accepted texts. Refused
    // outcomes carry no document, so a table of refusals alone would compare hardly any fields.
    EXPECT_GT(refused, 25);
    EXPECT_LT(refused, int(texts.size()) - 25);

    // Past several chunks, with the reading ahead: the same entries, and a refusal, a
    // broken byte or a cut text far into the file is still the reading's end.
    QByteArray many;
    // The content is 5,000 characters of three UTF-8 bytes each, so 600 entries come to over
    // 9,000,000 bytes, past the 8,388,608 asked for below. The character changes from one entry to
    // the next, so content that ended up in the wrong entry would show. Each entry ends in a
    // comma, which is why another one has to follow.
    for (int i = 0; i < 600; ++i)
        many += QStringLiteral(R"({"uid":"%1","entryAt":"2025-01-01T10:00","title":"t%2",)"
                               R"("content":"%3","tags":["%4"],"photos":[{"uid":"%5"}]},)")
                    .arg(newUid(), QString::number(i), QString(5000, QChar(0x3042 + i % 40)),
                         QString::fromLatin1(uid), newUid())
                    .toUtf8();
    ASSERT_GT(many.size(), 8 << 20);
    const QByteArray last = R"({"entryAt":"2025-01-01T10:00","title":"last"})";
    // In order: a whole document, a date that does not exist, a broken UTF-8 byte, a text without
    // its last brace, a header naming another app, and something after the root. Apart from the
    // header, the trouble lies behind all 600 entries.
    const std::vector<QByteArray> large = {
        doc(many + last),
        doc(many + R"({"entryAt":"2025-02-30T10:00","title":"bad date"})"),
        doc(many + "{\"entryAt\":\"2025-01-01T10:00\",\"title\":\"\xC3\"}"),
        doc(many + last).chopped(1),
        doc(many + last).replace("\"app\":\"quillnest\"", "\"app\":\"other\""),
        doc(many + last) + " x",
    };
    for (const QByteArray &text : large) {
        const ReadingOutcome expected = readingOf(text, false, 1 << 20);
        // 7,777 is no multiple of three, so within a run of three-byte characters the cuts fall on
        // a different byte from one piece to the next.
        for (const qint64 piece : {qint64(7777), qint64(1) << 20})
            EXPECT_EQ(readingOf(text, true, piece), expected)
                << text.right(80).toStdString() << " in pieces of " << piece << ": "
                << readingOf(text, true, piece).refusal.toStdString() << " / "
                << expected.refusal.toStdString();
    }
    // The 600 generated entries and the last one. Without this the comparison could also hold
    // between two empty outcomes.
    EXPECT_EQ(readingOf(large[0], true, 1 << 20).document.entries.size(), 601u);
}

// The reading on a thread of its own hands the entries over in the order read, and ends
// as the reading would: a refusal after the entries before it, and what the taker throws
// stops it and comes out as it is.
TEST(BackupJson, TheReadingAsideEndsAsTheReadingDoes) {
    QByteArray entries;
    for (int i = 0; i < 1000; ++i)
        entries +=
            (i ? "," : "") +
            QStringLiteral(R"({"entryAt":"2025-01-01T10:00","title":"t%1"})").arg(i).toUtf8();
    const QByteArray good = R"({"app":"quillnest","version":1,"entries":[)" + entries + "]}";
    // This text has no "version", which is known to be missing only once the whole text has been
    // read, and the next one breaks off inside a 1,001st entry. Both must be refused, but after
    // the 1,000 good entries have been handed over.
    const QByteArray late = R"({"app":"quillnest","entries":[)" + entries + "]}";
    const QByteArray cut = R"({"app":"quillnest","version":1,"entries":[)" + entries + ",{";
    for (const QByteArray &text : {good, late, cut}) {
        const auto open = [&text]() -> BackupByteSource {
            auto at = std::make_shared<qint64>(0);
            return [&text, at](char *into, qint64 size) {
                const qint64 n = std::min(size, qint64(text.size()) - *at);
                std::memcpy(into, text.constData() + *at, size_t(n));
                *at += n;
                return n;
            };
        };
        // Notes the header, each title and the closing count or refusal in one list, so that
        // comparing two lists also compares the order across both callbacks. They append without a
        // lock, so this relies on their not being called at the same time.
        const auto read = [&](bool aside) {
            QStringList seen;
            const auto onHeader = [&seen](const BackupJsonHeader &) { seen << "header"; };
            const auto onEntry = [&seen](BackupEntry &&e) { seen << e.title; };
            try {
                const BackupJsonReading r =
                    aside ? readBackupJsonAside(open, std::nullopt, onHeader, onEntry)
                          : readBackupJsonOnce(open, std::nullopt, onHeader, onEntry);
                seen << QString::number(r.entryCount);
            } catch (const BackupFormatException &e) {
                seen << "refused: " + e.message();
            }
            return seen;
        };
        const QStringList expected = read(false);
        // The 1,000 titles and the closing count or refusal already make 1,001, so this fails if a
        // refused text loses its entries on the way. It is checked on the plain reading, which
        // then serves as the expectation.
        EXPECT_GT(expected.size(), 1000);
        EXPECT_EQ(read(true), expected);
    }
    int taken = 0;
    const auto open = [&good]() -> BackupByteSource {
        auto at = std::make_shared<qint64>(0);
        return [&good, at](char *into, qint64 size) {
            const qint64 n = std::min(size, qint64(good.size()) - *at);
            std::memcpy(into, good.constData() + *at, size_t(n));
            *at += n;
            return n;
        };
    };
    EXPECT_THROW(readBackupJsonAside(
                     open, std::nullopt, [](const BackupJsonHeader &) {},
                     [&taken](BackupEntry &&) {
                         // Throws in the middle, with 700 entries still to come, so the reading
                         // has to be stopped while it has more to give. The type is not one the
                         // format uses, and it must reach the caller unchanged.
                         if (++taken == 300)
                             throw std::runtime_error("the taker failed");
                     }),
                 std::runtime_error);
    // Exactly 300 means that no entry was handed over after the one that threw, even if more had
    // been read by then.
    EXPECT_EQ(taken, 300);
}

// The writer's own date forms are read without the patterns, with the patterns' outcome
// on every text: a space in front sends a text down the pattern's way.
TEST(RecordTimes, TheWritersFormsReadAsThePatternsReadThem) {
    // The first four are valid and in the writer's own form. After them come texts of the same
    // shape with a field out of range, such as month 13 or second 60, then texts that miss the
    // form by a character, and a few in other forms that the pattern may still take.
    const char *instants[] = {
        "2025-01-31T20:15:03.000Z",
        "2024-02-29T23:59:59.999Z",
        "0001-01-01T00:00:00.000Z",
        "9999-12-31T23:59:59.999Z",
        "2025-02-29T20:15:03.000Z",
        "0000-01-01T00:00:00.000Z",
        "2025-13-01T20:15:03.000Z",
        "2025-00-10T20:15:03.000Z",
        "2025-01-32T20:15:03.000Z",
        "2025-01-31T24:00:00.000Z",
        "2025-01-31T23:60:00.000Z",
        "2025-01-31T23:59:60.000Z",
        "2025-01-31t20:15:03.000Z",
        "2025-01-31T20:15:03.000z",
        "2025-01-31 20:15:03.000Z",
        "2025-01-31T20:15:03,000Z",
        "2025-01-31T20:15:03.0000",
        "2025-01-31T20:15:03.00Z",
        "2025-01-31T20:15:03.000+01:00",
        "+012345-01-02T03:04:05.006Z",
        "2025-01-31T2O:15:03.000Z",
        "٢٠٢٥-01-31T20:15:03.000Z",
        "2025-01-31",
        "20250131T201503Z",
        "",
    };
    for (const char *text : instants) {
        // parseInstantText as it reads with the pattern alone.
        const QString t = QString::fromUtf8(text);
        std::optional<QDateTime> byPattern;
        if (const std::optional<ParsedDate> p = parseDateOrNull(t)) {
            // Without an offset the fields are taken as UTC. With one its seconds are subtracted,
            // so 20:15:03 at +01:00, which is 3,600 seconds, becomes 19:15:03.
            QDateTime utc(p->date, p->time, QTimeZone::utc());
            if (p->offsetSeconds)
                utc = utc.addSecs(-*p->offsetSeconds);
            if (utc.isValid())
                byPattern = utc;
        }
        // Both overloads are checked, the QString one and the one that takes UTF-8 bytes, since
        // each has to find the writer's form in its own kind of text.
        EXPECT_EQ(parseInstantText(t), byPattern) << text;
        EXPECT_EQ(parseInstantText(std::string_view(text)), byPattern) << text;
    }
    const char *walls[] = {
        "2025-01-31T21:05",    "2025-01-31T21:05:09",   "2024-02-29T00:00",    "2025-02-29T21:05",
        "2024-02-29T21:05:60", "2025-01-31T24:00",      "2025-01-31T23:60",    "2025-01-31T21:5",
        "2025-01-31 21:05",    "2025-01-31T21:05:09.5", "2025-01-31T21:05Z",   "0000-01-01T00:00",
        "2025-1-31T21:05",     "2025-01-31t21:05",      "2025-01-31T21:05:9",  "2025-01-31",
        "2025-01-31T21-05",    "٢٠٢٥-01-31T21:05",      "2025-01-31T21:05:09", "",
    };
    for (const char *text : walls) {
        // Spaces round a wall time do not change its meaning, so the one put in front changes the
        // route and not the expected result. For the empty text only the space is left.
        const std::optional<LocalDateTime> byPattern =
            parseWallTime(QStringLiteral(" ") + QString::fromUtf8(text));
        EXPECT_EQ(parseWallTime(QString::fromUtf8(text)), byPattern) << text;
        EXPECT_EQ(parseWallTime(std::string_view(text)), byPattern) << text;
    }
    // The fields themselves, where the forms are the writer's.
    EXPECT_EQ(parseInstantText(std::string_view("2024-02-29T23:59:59.999Z")),
              QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), QTimeZone::utc()));
    EXPECT_EQ(parseWallTime(std::string_view("2025-01-31T21:05:09")),
              LocalDateTime(2025, 1, 31, 21, 5, 9));
}

} // namespace
} // namespace qn
