/*
 * Fills the journal tables in one transaction, through statements prepared once and bound anew for
 * each row. The tags go in first, because the links name them by the ids 1 to 10, which counts on
 * a tag table that was empty before. Each entry goes in ahead of its links and photo, which need
 * its row id. The generator's seed is fixed, so texts, moods and tag choices repeat from run to
 * run, while the uids are made anew.
 */
#pragma once
// A journal of generated entries for the home benchmarks and for looking at the window:
// two or three entries a day going back from today, moods, two tags on every other
// entry, a photo row on every fifth, some entries at the very same second.
#include <QRandomGenerator>
#include <QStringList>

#include "app/store/day_keys.h"
#include "app/store/journal_database.h"
#include "app/store/sqlite_connection.h"
#include "app/store/text_fold.h"

namespace qn::bench {

inline void fillJournal(db::Connection &c, int size, const QDate &newest) {
    const QStringList words =
        QStringLiteral(
            "morning coffee work meeting walk rain sun friends family book film music tired happy "
            "calm dinner trip beach mountain city project idea dream memory talk silence garden "
            "cat "
            "dog bicycle market school Kaffee Spaziergang Regen Freunde 散歩 雨 友達 珈琲")
            .split(QLatin1Char(' '));
    const QStringList tagNames =
        QStringLiteral("Family Work Travel Reading Health Garden Music Friends Ideas Dreams")
            .split(QLatin1Char(' '));
    QRandomGenerator rng(7);
    db::Transaction tx(c);
    for (const QString &name : tagNames)
        c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, created_at, "
                                 "hlc) VALUES (?, ?, ?, 0, '')"),
                  {newUid(), name, name.toLower()});
    db::Statement entry(
        c,
        QStringLiteral(
            "INSERT INTO entry_model (uid, entry_at, day_key, title, content, mood, search_text, "
            "created_at, updated_at, hlc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '')"));
    db::Statement link(c, QStringLiteral("INSERT OR IGNORE INTO entry_tag_model VALUES (?, ?)"));
    db::Statement photo(c, QStringLiteral("INSERT INTO photo_model (uid, entry_id, file_name, "
                                          "position, width, height, created_at, entry_uid, hlc) "
                                          "VALUES (?, ?, ?, ?, 1600, 1200, 0, ?, '')"));
    const std::int64_t start = entryAtToSql(LocalDateTime(newest, QTime(21, 0)));
    for (int i = 0; i < size; ++i) {
        QString content;
        const int lines = 1 + int(rng.bounded(3));
        for (int l = 0; l < lines; ++l) {
            QString line;
            // A line grows by whole words until it has at least 80 characters, the last space
            // included, which trimmed() then takes off.
            while (line.size() < 80)
                line += words[int(rng.bounded(words.size()))] + QLatin1Char(' ');
            content += line.trimmed() + QLatin1Char('\n');
        }
        const QString title = i % 4 == 0
                                  ? QString()
                                  : words[int(rng.bounded(words.size()))] + QLatin1Char(' ') +
                                        words[int(rng.bounded(words.size()))];
        // Each group of three goes back one day, and its entries lie 4 hours apart: i = 5 is 1 day
        // and 8 hours before the start, at 13:00. When 7 divides i the hours drop out, so i = 7
        // lands at 21:00 two days back, the same second as i = 6.
        const std::int64_t at =
            start - std::int64_t(i / 3) * 86400 - (i % 3) * 4 * 3600 * (i % 7 != 0);
        const QString uid = newUid();
        const db::SqlValue mood =
            i % 6 == 5 ? db::sqlNull() : db::SqlValue(std::int64_t(1 + rng.bounded(5)));
        entry.bind({uid, at, dayKeyOf(entryAtFromSql(at)), title, content.trimmed(), mood,
                    searchTextOf(title, QString(), content), at, at});
        entry.run();
        // Read before the link and photo inserts, which would replace the connection's last row id
        // with their own.
        const std::int64_t id = c.lastInsertRowId();
        if (i % 2 == 0)
            for (int t = 0; t < 2; ++t) {
                // Both draws can give the same tag; OR IGNORE is for that repeat.
                link.bind({id, std::int64_t(1 + rng.bounded(tagNames.size()))});
                link.run();
            }
        if (i % 5 == 0) {
            const QString p = newUid();
            photo.bind({p, id, p + ".jpg", std::int64_t(0), uid});
            photo.run();
        }
    }
    tx.commit();
}

} // namespace qn::bench
