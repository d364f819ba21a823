#include <gtest/gtest.h>

#include <QTimeZone>

#include "app/features/backup/backup_format.h"
#include "app/store/record_times.h"

namespace qn {
namespace {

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

const QString kUid = QStringLiteral("0123456789abcdef0123456789abcdef");

QString withEntry(const QString &entryFields) {
    return QStringLiteral(R"({"app":"quillnest","version":1,"entries":[{"title":"t",%1}]})")
        .arg(entryFields);
}

TEST(BackupJson, RefusalsNameTheirReason) {
    struct Case {
        QString json;
        QString message;
    };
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
    EXPECT_TRUE(refusal(R"({"app":)").startsWith("[json.exception.parse_error"));
    // Numbers no double holds are no backup either, wherever they stand.
    for (const QString json : {R"({"app":"quillnest","version":1,"n":1e400})",
                               R"({"app":"quillnest","version":-1e400})", R"([1E+999])"})
        EXPECT_TRUE(refusal(json).startsWith("[json.exception.out_of_range")) << json.toStdString();
}

TEST(BackupJson, ReadsWhatTheFormatAllows) {
    const QString other = QStringLiteral("fedcba9876543210fedcba9876543210");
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
    EXPECT_EQ(doc.tags[0], (BackupTag{kUid, QStringLiteral("Road trip")}));
    EXPECT_EQ(doc.tags[1].uid.size(), 32);
    ASSERT_EQ(doc.prompts.size(), 1u);
    EXPECT_EQ(doc.prompts[0].position, 0);
    EXPECT_EQ(doc.prompts[0].createdAt,
              QDateTime(QDate(2025, 1, 31), QTime(20, 15, 3), QTimeZone::utc()));
    EXPECT_EQ(doc.prompts[0].updatedAt, doc.prompts[0].createdAt);
    // The second entry's one photo was the first's already, so it goes like the blank third.
    ASSERT_EQ(doc.entries.size(), 1u);
    const BackupEntry &e = doc.entries[0];
    EXPECT_EQ(e.entryAt, LocalDateTime(2024, 2, 29, 10, 0, 7));
    EXPECT_EQ(e.title, QChar(0xFEFF) + QStringLiteral("a")); // a leading U+FEFF is kept
    EXPECT_EQ(e.mood, std::nullopt);                         // 4.0 is no stored mood
    EXPECT_EQ(e.tags, QStringList{other});
    ASSERT_EQ(e.photos.size(), 2u);
    EXPECT_EQ(e.photos[0].uid, kUid);
    EXPECT_EQ(e.photos[1].uid, other);
    EXPECT_EQ(e.createdAt,
              QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc())); // no exportedAt either
}

TEST(RecordTimes, TextsRoundTrip) {
    EXPECT_EQ(toUtcIsoString(QDateTime(QDate(2025, 1, 31), QTime(20, 15, 3), QTimeZone::utc())),
              QStringLiteral("2025-01-31T20:15:03.000Z"));
    EXPECT_EQ(toUtcIsoString(QDateTime(QDate(12345, 1, 2), QTime(3, 4, 5, 6), QTimeZone::utc())),
              QStringLiteral("+012345-01-02T03:04:05.006Z"));
    EXPECT_EQ(formatLocalDateTime(LocalDateTime(2025, 1, 31, 21, 5)),
              QStringLiteral("2025-01-31T21:05"));
    EXPECT_EQ(formatLocalDateTime(LocalDateTime(987, 1, 31, 21, 5, 9)),
              QStringLiteral("0987-01-31T21:05:09"));
    EXPECT_EQ(parseWallTime(QStringLiteral(" 2025-01-31T21:05 ")),
              LocalDateTime(2025, 1, 31, 21, 5));
    EXPECT_EQ(parseWallTime(QStringLiteral("2025-01-31")), LocalDateTime(2025, 1, 31));
    for (const char *bad :
         {"2025-1-31", "2025-01-31T24:00", "2025-04-31", "٢٠٢٥-01-31", "2025-01-31x", ""})
        EXPECT_EQ(parseWallTime(QString::fromUtf8(bad)), std::nullopt) << bad;
    EXPECT_EQ(parseInstantText(QStringLiteral("2025-01-31T21:15:03+01:00")),
              QDateTime(QDate(2025, 1, 31), QTime(20, 15, 3), QTimeZone::utc()));
    EXPECT_EQ(parseInstantText(QStringLiteral("20250131 211503,5Z")),
              QDateTime(QDate(2025, 1, 31), QTime(21, 15, 3, 500), QTimeZone::utc()));
    EXPECT_EQ(parseDateOrNull(QStringLiteral("2025-13-01")), std::nullopt);
}

} // namespace
} // namespace qn
