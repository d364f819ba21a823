#include "tests/store/journal_fixture.h"

#include <QRandomGenerator>
#include <sqlite3.h>

#include "app/store/day_keys.h"
#include "app/store/stable_order.h"
#include "app/store/text_fold.h"

namespace qn {
namespace {

// A journal with what makes keyset reads go wrong: entries sharing one second (the
// repeated hour of a daylight-saving change among them), the skipped hour of the spring
// change, ids that do not follow the time order, days without entries, common and rare
// tags and moods, entries with several photos, and a tag link and a photo whose entry is
// gone. Written with plain statements, as the sync side and other programs write.
struct TimelineReadsTest : test::JournalFixture {
    std::int64_t tagCommon = 0, tagMiddle = 0, tagRare = 0, tagUnused = 0;

    void SetUp() override {
        struct Planned {
            LocalDateTime at;
            std::optional<int> mood;
            QString content;
        };
        std::vector<Planned> planned;
        QRandomGenerator rng(5);
        for (QDate day(2024, 10, 20); day <= QDate(2025, 4, 5); day = day.addDays(1)) {
            if (rng.bounded(10) == 0)
                continue;
            const int n = 1 + int(rng.bounded(3));
            QTime previous;
            for (int i = 0; i < n; ++i) {
                const QTime t = i > 0 && rng.bounded(5) == 0
                                    ? previous
                                    : QTime(6 + int(rng.bounded(17)), int(rng.bounded(60)));
                previous = t;
                planned.push_back({LocalDateTime(day, t), std::nullopt, {}});
            }
        }
        // Daylight-saving days of Europe and of the United States: the repeated hour twice
        // at the very same wall-clock second, the skipped hour, the edges of both.
        for (QDate day :
             {QDate(2024, 10, 27), QDate(2024, 11, 3), QDate(2025, 3, 9), QDate(2025, 3, 30)})
            for (QTime t : {QTime(1, 59, 59), QTime(2, 30), QTime(2, 30), QTime(3, 0)})
                planned.push_back({LocalDateTime(day, t), std::nullopt, {}});
        for (size_t i = 0; i < planned.size(); ++i) {
            Planned &p = planned[i];
            // Awful is rare; one entry in seven has no mood.
            if (i % 7 != 3)
                p.mood = i % 97 == 11 ? 1 : 2 + int(rng.bounded(4));
            p.content = QStringLiteral("dia %1").arg(i);
            // Contents a row shows only part of: blank lines and blanks of other scripts
            // before the text, lines longer than a row shows (of characters of two and
            // three bytes), lines at the very length kept, Windows line ends.
            if (i % 11 == 4)
                p.content = QStringLiteral("  \n\u3000 ") + QString(520, QChar(0xE9)) +
                            QStringLiteral(" %1\n\n\tsegunda ").arg(i) +
                            QString(600, QChar(0x96E8)) + QStringLiteral("\nterceira");
            else if (i % 13 == 6)
                p.content = QStringLiteral("primeira %1\r\n\r\n  segunda\nterceira\n").arg(i);
            else if (i % 17 == 9)
                p.content = QString(3, QChar(0xA0)) + QString(kRowLineLength, QLatin1Char('x')) +
                            QStringLiteral("\n") + QString(kRowLineLength + 1, QLatin1Char('y')) +
                            QStringLiteral("\n%1").arg(i);
            if (i % 8 == 1)
                p.content += QStringLiteral(" cafe");
            if (i % 151 == 40)
                p.content += QStringLiteral(" quixote");
        }
        // Written out of time order, so ids say nothing about the order.
        for (size_t i = planned.size() - 1; i > 0; --i)
            std::swap(planned[i], planned[size_t(rng.bounded(int(i + 1)))]);

        read([&planned, this](db::Connection &c) {
            db::Transaction tx(c);
            const auto tag = [&c](const char *name) {
                c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, "
                                         "created_at, hlc) VALUES (?, ?, ?, 0, '')"),
                          {newUid(), QLatin1String(name), QLatin1String(name)});
                return c.lastInsertRowId();
            };
            tagCommon = tag("common");
            tagMiddle = tag("middle");
            tagRare = tag("rare");
            tagUnused = tag("unused");
            int n = 0;
            for (const Planned &p : planned) {
                const std::int64_t at = entryAtToSql(p.at);
                const QString uid = newUid();
                c.execute(QStringLiteral("INSERT INTO entry_model (uid, entry_at, day_key, title, "
                                         "content, mood, search_text, created_at, updated_at, "
                                         "hlc) VALUES (?, ?, ?, '', ?, ?, ?, 0, 0, '')"),
                          {uid, at, dayKeyOf(p.at), p.content,
                           p.mood ? db::SqlValue(std::int64_t(*p.mood)) : db::sqlNull(),
                           p.content});
                const std::int64_t id = c.lastInsertRowId();
                const auto link = [&c, id](std::int64_t tagId) {
                    c.execute(QStringLiteral("INSERT INTO entry_tag_model VALUES (?, ?)"),
                              {id, tagId});
                };
                if (n % 2 == 0)
                    link(tagCommon);
                if (n % 12 == 5)
                    link(tagMiddle);
                if (n % 120 == 7)
                    link(tagRare);
                if (n % 7 == 2)
                    for (int k = 0; k < 1 + n % 3; ++k) {
                        const QString photo = newUid();
                        c.execute(
                            QStringLiteral("INSERT INTO photo_model (uid, entry_id, "
                                           "file_name, position, width, height, "
                                           "created_at, entry_uid, hlc) VALUES (?, ?, ?, "
                                           "?, 10, 10, 0, ?, '')"),
                            {photo, id, photo + QStringLiteral(".jpg"), std::int64_t(2 - k), uid});
                    }
                ++n;
            }
            c.execute(QStringLiteral("INSERT INTO entry_tag_model VALUES (99999, ?)"), {tagCommon});
            c.execute(QStringLiteral("INSERT INTO photo_model (uid, entry_id, file_name, "
                                     "position, width, height, created_at, entry_uid, hlc) "
                                     "VALUES (?, 99998, 'x.jpg', 0, 1, 1, 0, '', '')"),
                      {newUid()});
            tx.commit();
        });
        // What the start-up reads first.
        qn::test::waitFor(entries.loadDayIndex(EntryFilter{}));
    }

    std::vector<std::pair<std::string, EntryFilter>> filters() const {
        std::vector<std::pair<std::string, EntryFilter>> out;
        const auto add = [&out](std::string name, auto change) {
            EntryFilter f;
            change(f);
            out.emplace_back(std::move(name), f);
        };
        add("everything", [](EntryFilter &) {});
        add("common mood", [](EntryFilter &f) { f.mood = QnMood::good; });
        add("rare mood", [](EntryFilter &f) { f.mood = QnMood::awful; });
        add("common tag", [this](EntryFilter &f) { f.tagId = tagCommon; });
        add("middle tag", [this](EntryFilter &f) { f.tagId = tagMiddle; });
        add("rare tag", [this](EntryFilter &f) { f.tagId = tagRare; });
        add("unused tag", [this](EntryFilter &f) { f.tagId = tagUnused; });
        add("photos", [](EntryFilter &f) { f.withPhotos = true; });
        add("common word", [](EntryFilter &f) { f.text = QStringLiteral("cafe"); });
        add("rare word", [](EntryFilter &f) { f.text = QStringLiteral("quixote"); });
        add("mood and tag", [this](EntryFilter &f) {
            f.mood = QnMood::good;
            f.tagId = tagCommon;
        });
        add("tag and photos", [this](EntryFilter &f) {
            f.tagId = tagCommon;
            f.withPhotos = true;
        });
        add("rare mood with photos", [](EntryFilter &f) {
            f.mood = QnMood::awful;
            f.withPhotos = true;
        });
        add("word and tag", [this](EntryFilter &f) {
            f.text = QStringLiteral("cafe");
            f.tagId = tagMiddle;
        });
        return out;
    }

    // The filter as plain SQL, written out as the journal's reads are defined.
    static SqlCondition referenceCondition(const EntryFilter &f) {
        SqlCondition c{QStringLiteral("1"), {}};
        if (!f.text.isEmpty()) {
            c.sql += QStringLiteral(" AND search_text LIKE ('%' || ? || '%') ESCAPE '\\'");
            c.params.push_back(f.text);
        }
        if (f.mood) {
            c.sql += QStringLiteral(" AND mood = ?");
            c.params.push_back(std::int64_t(moodStoredValue(*f.mood)));
        }
        if (f.tagId) {
            c.sql += QStringLiteral(
                " AND id IN (SELECT entry_id FROM entry_tag_model WHERE tag_id = ?)");
            c.params.push_back(*f.tagId);
        }
        if (f.withPhotos)
            c.sql += QStringLiteral(" AND id IN (SELECT entry_id FROM photo_model)");
        return c;
    }

    // The keyset query and page rule of the journal's reads, with the cursor written as
    // the two comparisons; each row's details come from the single-entry read.
    static EntryPage referencePage(db::Connection &c, const EntryPageRequest &r) {
        const auto ids = [&c, &r](const std::optional<EntryCursor> &cursor, const char *side,
                                  bool ascending, std::optional<int> limit) {
            SqlCondition cond = referenceCondition(r.filter);
            if (cursor) {
                cond.sql += QLatin1String(side);
                const std::int64_t t = entryAtToSql(cursor->entryAt);
                cond.params.insert(cond.params.end(), {t, t, cursor->id});
            }
            QString sql = QStringLiteral("SELECT id FROM entry_model WHERE ") + cond.sql +
                          (ascending ? QStringLiteral(" ORDER BY entry_at ASC, id ASC")
                                     : QStringLiteral(" ORDER BY entry_at DESC, id DESC"));
            if (limit) {
                sql += QStringLiteral(" LIMIT ?");
                cond.params.push_back(std::int64_t(*limit));
            }
            std::vector<std::int64_t> out;
            for (const db::Row &row : c.query(sql, cond.params))
                out.push_back(row.integer(QStringLiteral("id")));
            if (ascending)
                std::reverse(out.begin(), out.end());
            return out;
        };
        const char *older = " AND (entry_at < ? OR (entry_at = ? AND id < ?))";
        std::vector<std::int64_t> page;
        bool hasMore = false;
        if (r.from) {
            page = ids(r.from, " AND (entry_at > ? OR (entry_at = ? AND id >= ?))", false,
                       std::nullopt);
            hasMore = !ids(r.from, older, false, 1).empty();
        } else if (r.before) {
            page = ids(r.before, " AND (entry_at > ? OR (entry_at = ? AND id > ?))", true,
                       r.limit + 1);
            hasMore = int(page.size()) > r.limit;
            if (hasMore)
                page.erase(page.begin());
        } else {
            page = ids(r.after, older, false, r.limit + 1);
            hasMore = int(page.size()) > r.limit;
            if (hasMore)
                page.resize(size_t(r.limit));
        }
        EntryPage out;
        out.hasMore = hasMore;
        for (std::int64_t id : page) {
            out.entries.push_back(referenceDetails(c, id));
            if (r.rowContent)
                out.entries.back().entry.content =
                    referenceRowContent(out.entries.back().entry.content);
        }
        return out;
    }

    // What a row shows of a content: its lines up to the second with text, each line
    // with text cut kRowLineLength characters after its leading blanks.
    static QString referenceRowContent(const QString &content) {
        QStringList kept;
        int withText = 0;
        for (const QString &line : content.split(QLatin1Char('\n'))) {
            if (withText == 2)
                break;
            if (line.trimmed().isEmpty()) {
                kept << line;
                continue;
            }
            ++withText;
            qsizetype blanks = 0;
            while (line.at(blanks).isSpace())
                ++blanks;
            const QList<uint> text = line.mid(blanks).toUcs4();
            kept << line.left(blanks) +
                        QString::fromUcs4(reinterpret_cast<const char32_t *>(text.constData()),
                                          std::min<qsizetype>(text.size(), kRowLineLength));
        }
        return kept.join(QLatin1Char('\n'));
    }

    // One entry with its tags and photos, each read from its own table as defined: the
    // tags joined to their links, in compareTagNames order (ties by id), the photos by
    // position and uid.
    static EntryWithDetails referenceDetails(db::Connection &c, std::int64_t id) {
        EntryWithDetails d;
        d.entry = queries::loadEntryRow(c, id)->entry;
        for (const db::Row &row :
             c.query(QStringLiteral("SELECT tag_model.id, tag_model.uid, tag_model.name, "
                                    "tag_model.created_at FROM tag_model INNER JOIN "
                                    "entry_tag_model ON entry_tag_model.tag_id = tag_model.id "
                                    "WHERE entry_tag_model.entry_id = ? ORDER BY tag_model.id"),
                     {id}))
            d.tags.push_back({row.integer(QStringLiteral("id")), row.text(QStringLiteral("uid")),
                              row.text(QStringLiteral("name")),
                              instantFromSql(row.integer(QStringLiteral("created_at")))});
        sortKeepingTies(
            d.tags, [](const Tag &a, const Tag &b) { return compareTagNames(a.name, b.name) < 0; });
        for (const db::Row &row :
             c.query(QStringLiteral("SELECT id, uid, entry_id, file_name, position, width, height "
                                    "FROM photo_model WHERE entry_id = ? ORDER BY position, uid"),
                     {id}))
            d.photos.push_back(
                {row.integer(QStringLiteral("id")), row.text(QStringLiteral("uid")),
                 row.integer(QStringLiteral("entry_id")), row.text(QStringLiteral("file_name")),
                 row.integer(QStringLiteral("position")), row.integer(QStringLiteral("width")),
                 row.integer(QStringLiteral("height"))});
        return d;
    }

    static DayIndex referenceDayIndex(db::Connection &c, const EntryFilter &f) {
        const SqlCondition cond = referenceCondition(f);
        DayIndex index;
        for (const db::Row &row : c.query(QStringLiteral("SELECT day_key, COUNT(id) AS n FROM "
                                                         "entry_model WHERE ") +
                                              cond.sql +
                                              QStringLiteral(" GROUP BY day_key ORDER BY "
                                                             "day_key DESC"),
                                          cond.params)) {
            index.days << row.text(QStringLiteral("day_key"));
            index.counts.push_back(row.integer(QStringLiteral("n")));
            index.total += index.counts.back();
        }
        return index;
    }

    // Every entry, newest first, as cursors.
    std::vector<EntryCursor> order(const EntryFilter &f) {
        const SqlCondition cond = referenceCondition(f);
        return read([cond](db::Connection &c) {
            std::vector<EntryCursor> out;
            for (const db::Row &row :
                 c.query(QStringLiteral("SELECT entry_at, id FROM entry_model WHERE ") + cond.sql +
                             QStringLiteral(" ORDER BY entry_at DESC, id DESC"),
                         cond.params))
                out.push_back({entryAtFromSql(row.integer(QStringLiteral("entry_at"))),
                               row.integer(QStringLiteral("id"))});
            return out;
        });
    }

    // Requests at the places where keysets slip: the ends, the middle, both sides of
    // entries that share a second, a daylight-saving day, and cursors of entries the
    // filter leaves out (a reload's cursor may name an entry that is gone).
    std::vector<EntryPageRequest> requests(const EntryFilter &f) {
        const std::vector<EntryCursor> all = order(EntryFilter{});
        const std::vector<EntryCursor> own = order(f);
        std::vector<EntryCursor> cursors;
        const auto pick = [&cursors](const std::vector<EntryCursor> &list, size_t i) {
            if (i < list.size())
                cursors.push_back(list[i]);
        };
        for (const std::vector<EntryCursor> *list : {&all, &own}) {
            pick(*list, 0);
            pick(*list, 1);
            pick(*list, list->size() / 2);
            if (!list->empty())
                pick(*list, list->size() - 1);
            for (size_t i = 0; i + 1 < list->size(); ++i)
                if ((*list)[i].entryAt == (*list)[i + 1].entryAt) {
                    pick(*list, i);
                    pick(*list, i + 1);
                    break;
                }
            for (size_t i = 0; i < list->size(); ++i)
                if ((*list)[i].entryAt.date == QDate(2024, 10, 27)) {
                    pick(*list, i);
                    break;
                }
        }
        std::vector<EntryPageRequest> out;
        for (int limit : {1, 7, 60}) {
            EntryPageRequest r;
            r.filter = f;
            r.limit = limit;
            out.push_back(r);
            for (const EntryCursor &cursor : cursors) {
                r.after = cursor;
                out.push_back(r);
                r.after.reset();
                r.before = cursor;
                out.push_back(r);
                r.before.reset();
            }
        }
        for (const EntryCursor &cursor : cursors) {
            EntryPageRequest r;
            r.filter = f;
            r.from = cursor;
            out.push_back(r);
        }
        // Each again as the timeline asks, for the rows' content alone.
        const size_t whole = out.size();
        for (size_t i = 0; i < whole; ++i) {
            out.push_back(out[i]);
            out.back().rowContent = true;
        }
        return out;
    }

    void expectReadsMatchTheReference(const std::string &when) {
        for (const auto &[name, filter] : filters()) {
            SCOPED_TRACE(when + ", " + name);
            for (const EntryPageRequest &r : requests(filter)) {
                const EntryPage page = qn::test::waitFor(entries.loadEntriesPage(r));
                const EntryPage expected =
                    read([r](db::Connection &c) { return referencePage(c, r); });
                ASSERT_EQ(page, expected) << "limit " << r.limit << (r.after ? " after" : "")
                                          << (r.before ? " before" : "") << (r.from ? " from" : "")
                                          << (r.rowContent ? " rows" : "");
            }
            const EntryFilter f = filter;
            EXPECT_EQ(qn::test::waitFor(entries.loadDayIndex(f)),
                      read([f](db::Connection &c) { return referenceDayIndex(c, f); }));
        }
        SCOPED_TRACE(when + ", entry count");
        const std::int64_t counted = read([](db::Connection &c) {
            return c.query(QStringLiteral("SELECT COUNT(*) AS n FROM entry_model"))
                .front()
                .integer(QStringLiteral("n"));
        });
        EXPECT_EQ(qn::test::waitFor(entries.countEntries()), counted);
        SCOPED_TRACE(when + ", tag counts");
        EXPECT_EQ(qn::test::waitFor(tags.listTagsAndCounts()).second, read([](db::Connection &c) {
                      std::map<std::int64_t, std::int64_t> counts;
                      for (const db::Row &row : c.query(QStringLiteral(
                               "SELECT tag_id, COUNT(entry_id) AS n FROM entry_tag_model "
                               "GROUP BY tag_id")))
                          counts[row.integer(QStringLiteral("tag_id"))] =
                              row.integer(QStringLiteral("n"));
                      return counts;
                  }));
    }
};

TEST_F(TimelineReadsTest, PagesAndDayIndexesGiveTheRowsOfThePlainQueries) {
    expectReadsMatchTheReference("as written");
    // Writes between reads reach every kept answer: an entry at a second that others
    // share, with a rare tag and the rare mood; an entry moved to another day; an entry,
    // its links and its photos deleted; a tag taken off.
    const std::vector<EntryCursor> all = order(EntryFilter{});
    const EntryCursor shared = all[all.size() / 3];
    read([&](db::Connection &c) {
        db::Transaction tx(c);
        const std::int64_t at = entryAtToSql(shared.entryAt);
        c.execute(QStringLiteral("INSERT INTO entry_model (uid, entry_at, day_key, title, content, "
                                 "mood, search_text, created_at, updated_at, hlc) VALUES (?, ?, "
                                 "?, '', 'novo cafe', 1, 'novo cafe', 0, 0, '')"),
                  {newUid(), at, dayKeyOf(shared.entryAt)});
        const std::int64_t id = c.lastInsertRowId();
        c.execute(QStringLiteral("INSERT INTO entry_tag_model VALUES (?, ?)"), {id, tagRare});
        c.execute(QStringLiteral("INSERT INTO entry_tag_model VALUES (?, ?)"), {id, tagCommon});
        const EntryCursor moved = all[all.size() / 2];
        c.execute(QStringLiteral("UPDATE entry_model SET entry_at = ?, day_key = ? WHERE id = ?"),
                  {entryAtToSql(LocalDateTime(2025, 4, 6, 12, 0)), QStringLiteral("2025-04-06"),
                   moved.id});
        const std::int64_t gone = all[all.size() / 4].id;
        for (const char *sql :
             {"DELETE FROM entry_tag_model WHERE entry_id = ?",
              "DELETE FROM photo_model WHERE entry_id = ?", "DELETE FROM entry_model WHERE id = ?"})
            c.execute(QLatin1String(sql), {gone});
        c.execute(QStringLiteral("DELETE FROM entry_tag_model WHERE tag_id = ? AND entry_id IN "
                                 "(SELECT entry_id FROM entry_tag_model WHERE tag_id = ? LIMIT 3)"),
                  {tagMiddle, tagMiddle});
        tx.commit();
    });
    expectReadsMatchTheReference("after writes");

    // The tags themselves change between reads: renamed so that their order on an entry
    // turns round, one deleted under its links, one added to entries that had none of it;
    // here, and then by another program (a rename and links), which this connection
    // learns of only from the file.
    std::int64_t added = 0;
    read([&](db::Connection &c) {
        db::Transaction tx(c);
        c.execute(QStringLiteral("UPDATE tag_model SET name = 'Zebra', normalized_name = 'zebra' "
                                 "WHERE id = ?"),
                  {tagCommon});
        c.execute(QStringLiteral("UPDATE tag_model SET name = 'Ábaco', normalized_name = 'abaco' "
                                 "WHERE id = ?"),
                  {tagRare});
        c.execute(QStringLiteral("DELETE FROM tag_model WHERE id = ?"), {tagMiddle});
        c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, created_at, "
                                 "hlc) VALUES (?, 'common', 'common', 5, '')"),
                  {newUid()});
        added = c.lastInsertRowId();
        c.execute(QStringLiteral("INSERT INTO entry_tag_model SELECT entry_id, ? FROM "
                                 "entry_tag_model WHERE tag_id = ?"),
                  {added, tagCommon});
        tx.commit();
    });
    expectReadsMatchTheReference("after tag writes");
    // A transaction that renames a tag and is taken back leaves the names as they were.
    read([&](db::Connection &c) {
        db::Transaction tx(c);
        c.execute(QStringLiteral("UPDATE tag_model SET name = 'gone' WHERE id = ?"), {added});
        queries::loadEntriesPage(c, EntryPageRequest{});
    });
    expectReadsMatchTheReference("after a rollback");
    {
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(db.filePath().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE,
                                  nullptr),
                  SQLITE_OK);
        sqlite3_busy_timeout(other, 5000);
        const QByteArray sql =
            QStringLiteral("UPDATE tag_model SET name = 'aardvark' WHERE id = %1")
                .arg(added)
                .toUtf8();
        EXPECT_EQ(sqlite3_exec(other, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        // And the links of the common tag: one taken off, one put on an entry without it.
        const QByteArray links =
            QStringLiteral("DELETE FROM entry_tag_model WHERE tag_id = %1 AND entry_id = (SELECT "
                           "MAX(entry_id) FROM entry_tag_model WHERE tag_id = %1 AND entry_id < "
                           "99999); INSERT INTO entry_tag_model SELECT MIN(id), %1 FROM "
                           "entry_model WHERE id NOT IN (SELECT entry_id FROM entry_tag_model "
                           "WHERE tag_id = %1)")
                .arg(tagCommon)
                .toUtf8();
        EXPECT_EQ(sqlite3_exec(other, links.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }
    expectReadsMatchTheReference("after another program's tag write");
}

// Every statement that a page or a day index read runs, as the program runs it (no
// ANALYZE: the program never runs one), finds its rows through an index: no scan of the
// entries and no sort of all the matches. The reads that are whole by nature are named:
// counting the days of the whole journal (once, then kept), a word search (no index
// holds words), the photo rows behind the photos filter (every one of them is a match)
// and the counts of every tag (from the tag index alone). The calendar's reads of a
// month or a day go through the day index.
TEST_F(TimelineReadsTest, PageAndDayIndexReadsSeek) {
    struct Plan {
        QString sql;
        QStringList lines;
    };
    const auto plansOf = [this](auto reads) {
        return read([reads](db::Connection &c) {
            QStringList statements;
            sqlite3_trace_v2(
                c.handle(), SQLITE_TRACE_STMT,
                [](unsigned, void *seen, void *stmt, void *) {
                    auto *list = static_cast<QStringList *>(seen);
                    const QString sql =
                        QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(stmt)));
                    if (!list->contains(sql))
                        list->append(sql);
                    return 0;
                },
                &statements);
            reads(c);
            sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
            std::vector<Plan> plans;
            for (const QString &sql : statements) {
                if (!sql.startsWith(QLatin1String("SELECT")))
                    continue;
                Plan p{sql, {}};
                for (const db::Row &row : c.query(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
                    p.lines << row.text(QStringLiteral("detail"));
                plans.push_back(p);
            }
            return plans;
        });
    };
    const auto check = [](const std::vector<Plan> &plans, const std::string &what) {
        ASSERT_FALSE(plans.empty()) << what;
        for (const Plan &p : plans) {
            const bool words = p.sql.contains(QLatin1String("LIKE"));
            const bool limited = p.sql.contains(QLatin1String("LIMIT"));
            const bool pageWalk = p.sql.contains(QLatin1String("ORDER BY entry_at"));
            const bool bounded =
                p.sql.contains(QLatin1Char('<')) || p.sql.contains(QLatin1Char('>'));
            const bool wholeJournalDays =
                p.sql == QLatin1String("SELECT day_key, id FROM entry_model ORDER BY day_key DESC");
            for (const QString &line : p.lines) {
                SCOPED_TRACE(what + ": " + p.sql.toStdString() + "\n  " + line.toStdString());
                // A sort of the page's own photos (an id list of the page) is no sort of
                // the matches.
                if (!p.sql.contains(QLatin1String("entry_id IN (?")))
                    EXPECT_FALSE(line.contains(QLatin1String("TEMP B-TREE")));
                // Rows of a subquery are no table's.
                if (!line.startsWith(QLatin1String("SCAN ")) ||
                    line.startsWith(QLatin1String("SCAN (")))
                    continue;
                if (line.startsWith(QLatin1String("SCAN photo_model")))
                    // Photo rows are counted or read whole, never walked for a page.
                    EXPECT_FALSE(pageWalk);
                else
                    // The walk of a first page, which its limit stops, or a named whole read.
                    EXPECT_TRUE(
                        (limited && !bounded && line.contains(QLatin1String("entry_at_id"))) ||
                        wholeJournalDays || words);
            }
        }
    };

    // The start-up's first read, which finds nothing kept yet.
    check(plansOf([](db::Connection &c) {
              JournalDayIndex::of(c)->invalidate();
              queries::loadDayIndex(c, EntryFilter{});
          }),
          "start-up");
    for (const auto &[name, filter] : filters()) {
        const std::vector<EntryCursor> own = order(filter);
        std::vector<EntryPageRequest> requests(4);
        for (EntryPageRequest &r : requests)
            r.filter = filter;
        if (!own.empty()) {
            requests[1].after = own[own.size() / 2];
            requests[2].before = own[own.size() / 2];
            requests[3].from = own[own.size() / 2];
        }
        check(plansOf([requests, filter](db::Connection &c) {
                  for (const EntryPageRequest &r : requests)
                      queries::loadEntriesPage(c, r);
                  queries::loadDayIndex(c, filter);
              }),
              name);
    }
    // The calendar's reads of a month and of a day find their rows through the day index
    // and order only those.
    const std::vector<Plan> calendar = plansOf([](db::Connection &c) {
        queries::monthMoods(c, QStringLiteral("2024-10-28"), QStringLiteral("2024-12-08"));
        queries::dayKeysWithEntries(c, QStringLiteral("2024-10-28"), QStringLiteral("2024-12-08"));
        queries::entriesOfDay(c, QStringLiteral("2024-10-27"));
    });
    int calendarReads = 0;
    for (const Plan &p : calendar) {
        if (!p.sql.contains(QLatin1String("FROM entry_model WHERE day_key")))
            continue;
        ++calendarReads;
        EXPECT_TRUE(p.lines.first().startsWith(QLatin1String("SEARCH entry_model USING")) &&
                    p.lines.first().contains(QLatin1String("entry_model_day_key")))
            << p.sql.toStdString() << "\n  " << p.lines.join(QLatin1String(" | ")).toStdString();
    }
    EXPECT_EQ(calendarReads, 3);
    // The tag list's counts, of every tag at once, read the tag index alone.
    const std::vector<Plan> counts = plansOf([](db::Connection &c) { queries::tagUsageCounts(c); });
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts.front().lines.join(QStringLiteral(" | ")).toStdString(),
              "SCAN entry_tag_model USING COVERING INDEX entry_tag_model_tag");
}

} // namespace
} // namespace qn
