/*
 * Checks the journal's read side against a real database: paging by cursor, text search, filters,
 * moods per day, day index, tag order and photo listing. Each test writes rows through the
 * repositories, or with plain SQL where it needs values or volumes they are not asked for, then
 * compares what the reads return with an order worked out separately. Much of the data is chosen
 * to tie, on time, on folded name or on position, because ties are where paging and sorting go
 * wrong.
 */
#include "tests/store/journal_fixture.h"

#include "app/store/day_keys.h"
#include "app/store/tag_use_cases.h"
#include "app/store/text_fold.h"

namespace qn {
namespace {

using JournalFixture = test::JournalFixture;

std::vector<std::int64_t> idsOf(const EntryPage &page) {
    std::vector<std::int64_t> ids;
    for (const EntryWithDetails &e : page.entries)
        ids.push_back(e.entry.id);
    return ids;
}

// The time alone would not mark a place among entries of the same second, so the id goes with it.
EntryCursor cursorOf(const EntryWithDetails &e) {
    return {e.entry.entryAt, e.entry.id};
}

TEST_F(JournalFixture, KeysetPagesAcrossEntriesSharingOneTime) {
    // Nine entries, five of them at the very same second.
    const LocalDateTime same(2025, 5, 5, 12, 0);
    std::vector<std::pair<LocalDateTime, std::int64_t>> all;
    for (int i = 0; i < 9; ++i) {
        // Even i gives the shared noon, odd i gives 08:00 on 2, 4, 6 and 8 May. Two entries are
        // thus older than the tied group and two are newer, so a walk has to enter and leave the
        // group.
        const LocalDateTime at = (i % 2 == 0 && i < 9) ? same : LocalDateTime(2025, 5, 1 + i, 8, 0);
        all.emplace_back(at, newEntry(QStringLiteral("e%1").arg(i), at));
    }
    // Newest first, and the higher id first within one second. By title the order is e7, e5, e8,
    // e6, e4, e2, e0, e3, e1.
    std::sort(all.begin(), all.end(), [](auto &a, auto &b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    std::vector<std::int64_t> expected;
    for (auto &[at, id] : all)
        expected.push_back(id);

    // Limits 1 to 4 end pages inside the tied group: with 3 the first page is e7, e5, e8 and its
    // cursor points at a tied entry. 9 is the exact total and 10 exceeds it.
    for (int limit : {1, 2, 3, 4, 9, 10}) {
        SCOPED_TRACE(limit);
        std::vector<std::int64_t> walked;
        EntryPageRequest request;
        request.limit = limit;
        EntryPage page = qn::test::waitFor(entries.loadEntriesPage(request));
        while (true) {
            const auto ids = idsOf(page);
            walked.insert(walked.end(), ids.begin(), ids.end());
            if (!page.hasMore)
                break;
            // The last entry of the page is the oldest one seen, and after excludes it, so the
            // next page starts just below.
            request.after = cursorOf(page.entries.back());
            page = qn::test::waitFor(entries.loadEntriesPage(request));
        }
        EXPECT_EQ(walked, expected) << "after neither skips nor repeats";

        // Upwards with before from the oldest: the nearest newer ones, newest first.
        std::vector<std::int64_t> up;
        EntryPageRequest upwards;
        upwards.limit = limit;
        // The cursor itself is excluded, so the oldest entry never appears in this walk and eight
        // remain.
        upwards.before = EntryCursor{all.back().first, all.back().second};
        while (true) {
            const EntryPage p = qn::test::waitFor(entries.loadEntriesPage(upwards));
            const auto ids = idsOf(p);
            // Pages come nearest first but each is newest first inside, so a later page goes in
            // front whole. With limit 3 they are e2 e0 e3, then e8 e6 e4, then e7 e5.
            up.insert(up.begin(), ids.begin(), ids.end());
            // The check for an empty page keeps front() below from being called on an empty
            // vector.
            if (!p.hasMore || p.entries.empty())
                break;
            upwards.before = cursorOf(p.entries.front());
        }
        std::vector<std::int64_t> newerThanOldest(expected.begin(), expected.end() - 1);
        EXPECT_EQ(up, newerThanOldest);
    }

    // A request with from reloads everything from the newest entry down to the cursor, which is
    // included. For i = 0 that is one entry with more to come; for i = 8 it is all nine and
    // hasMore turns false.
    for (size_t i = 0; i < expected.size(); ++i) {
        EntryPageRequest reload;
        reload.from = EntryCursor{all[i].first, all[i].second};
        const EntryPage p = qn::test::waitFor(entries.loadEntriesPage(reload));
        EXPECT_EQ(idsOf(p),
                  std::vector<std::int64_t>(expected.begin(), expected.begin() + long(i) + 1));
        EXPECT_EQ(p.hasMore, i + 1 < expected.size());
    }

    // A full page is no proof of more: nine entries at limit 9 leave nothing, while limit 8 leaves
    // one.
    EntryPageRequest exact;
    exact.limit = 9;
    EXPECT_FALSE(qn::test::waitFor(entries.loadEntriesPage(exact)).hasMore);
    exact.limit = 8;
    EXPECT_TRUE(qn::test::waitFor(entries.loadEntriesPage(exact)).hasMore);
}

TEST_F(JournalFixture, SearchWordsMatchLiterallyAndFoldAccents) {
    // Titles with a LIKE wildcard or a backslash have a near twin. Unescaped, 100% would also find
    // "Progress 1000" and snake_case would also find "snakeXcase".
    const std::pair<const char *, const char *> rows[] = {
        {"Progress 100%", "done"}, {"Progress 1000", "nearly"}, {"snake_case", "code"},
        {"snakeXcase", "code"},    {"back\\slash", "path"},     {"backslash", "path"},
        {"Café da manhã", "pão"},  {"CAFE", "strong"},
    };
    std::map<QString, std::int64_t> ids;
    for (const auto &[title, content] : rows) {
        EntryDraft d = draft(QString::fromUtf8(title));
        // Replaces the draft's default content, which repeats the title, so that title and content
        // can be matched separately.
        d.content = QString::fromUtf8(content);
        ids[QString::fromUtf8(title)] = qn::test::waitFor(entries.insertEntry(d, now));
    }
    auto find = [&](const char *query) {
        EntryFilter f;
        f.text = QString::fromUtf8(query);
        EntryPageRequest r;
        r.filter = f;
        // Well above the eight rows, so a single page holds every match and its size can be
        // compared with the day index total for the same filter.
        r.limit = 100;
        std::set<std::int64_t> found;
        for (std::int64_t id : idsOf(qn::test::waitFor(entries.loadEntriesPage(r))))
            found.insert(id);
        const DayIndex index = qn::test::waitFor(entries.loadDayIndex(f));
        EXPECT_EQ(index.total, std::int64_t(found.size())) << query;
        return found;
    };
    EXPECT_EQ(find("100%"), (std::set<std::int64_t>{ids["Progress 100%"]}));
    EXPECT_EQ(find("snake_case"), (std::set<std::int64_t>{ids["snake_case"]}));
    EXPECT_EQ(find("\\"), (std::set<std::int64_t>{ids["back\\slash"]}));
    EXPECT_EQ(find("cafe"), (std::set<std::int64_t>{ids["Café da manhã"], ids["CAFE"]}));
    // All words must match, but not in the same column: "cafe" is in the title and "pao" in the
    // content. The entry titled CAFE has only the first and drops out.
    EXPECT_EQ(find("CAFÉ  pao"), (std::set<std::int64_t>{ids["Café da manhã"]}));
    EXPECT_EQ(find("manha cafe manha"), (std::set<std::int64_t>{ids["Café da manhã"]}));
    // Blank text holds no words and so filters nothing.
    EXPECT_EQ(find("   ").size(), std::size(rows));

    EntryFilter repeated;
    repeated.text = QStringLiteral("cafe Café CAFE");
    // The three spellings fold to one word, which is bound once.
    EXPECT_EQ(buildFilterCondition(repeated).params.size(), 1u);
    EXPECT_EQ(searchWords(QStringLiteral("  \t ")), QStringList());
    // An empty filter still yields a valid SQL condition, one that is true for each row.
    EXPECT_EQ(buildFilterCondition(EntryFilter{}).sql, QStringLiteral("1"));
    EntryFilter escaped;
    escaped.text = QStringLiteral("a\\%_");
    // Each of the three special characters gets its own backslash: a, \, %, _ becomes a, \\, \%,
    // \_.
    EXPECT_EQ(std::get<QString>(buildFilterCondition(escaped).params[0]),
              QStringLiteral("a\\\\\\%\\_"));
}

TEST_F(JournalFixture, FilterFlagsAndCopies) {
    EntryFilter f;
    EXPECT_FALSE(isFilterActive(f));
    EXPECT_TRUE(isFilterActive(copyFilter(f, std::nullopt, {}, {}, true)));
    const EntryFilter withMood = copyFilter(f, QStringLiteral(" x "), QnMood::good);
    EXPECT_TRUE(isFilterActive(withMood));
    // The two empty arguments differ in meaning: nullopt for the text keeps " x ", while an empty
    // optional of QnMood replaces the mood with none.
    const EntryFilter cleared = copyFilter(withMood, std::nullopt, std::optional<QnMood>());
    EXPECT_EQ(cleared.mood, std::nullopt);
    EXPECT_EQ(cleared.text, QStringLiteral(" x "));
    // Blank text counts as no filter, in line with the search, which finds no words in it.
    EXPECT_FALSE(isFilterActive(copyFilter(f, QStringLiteral("   "))));
}

TEST_F(JournalFixture, MonthMoodsKeepOneElementPerEntryInTimeOrder) {
    auto entry = [&](LocalDateTime at, std::optional<QnMood> mood) {
        EntryDraft d = draft(QStringLiteral("m"), at);
        d.mood = mood;
        return qn::test::waitFor(entries.insertEntry(d, now));
    };
    // The last second of January and the first of March lie just outside the month asked for;
    // midnight on 28 February lies just inside.
    entry(LocalDateTime(2025, 1, 31, 23, 59, 59), QnMood::great);
    entry(LocalDateTime(2025, 2, 1, 20, 0), QnMood::okay);
    // Written after the 20:00 entry though earlier in the day, so insertion order cannot pass for
    // time order.
    entry(LocalDateTime(2025, 2, 1, 7, 0), std::nullopt);
    const std::int64_t odd = entry(LocalDateTime(2025, 2, 1, 9, 0), QnMood::bad);
    entry(LocalDateTime(2025, 2, 28, 0, 0), QnMood::awful);
    entry(LocalDateTime(2025, 3, 1, 0, 0), QnMood::good);
    // A mood no member has, written by another program, reads as none.
    read([odd](db::Connection &c) {
        c.execute(QStringLiteral("UPDATE entry_model SET mood = 7 WHERE id = ?"), {odd});
    });

    const auto moods = qn::test::waitFor(
        entries.monthMoods(QStringLiteral("2025-02-01"), QStringLiteral("2025-02-28")));
    using M = std::vector<std::optional<QnMood>>;
    // 1 February reads 07:00 without a mood, 09:00 with the unknown 7 read as none, then 20:00
    // okay. Entries without a mood keep their place in the list, and days without entries have no
    // key.
    const std::map<QString, M> expected = {
        {QStringLiteral("2025-02-01"), M{std::nullopt, std::nullopt, QnMood::okay}},
        {QStringLiteral("2025-02-28"), M{QnMood::awful}},
    };
    EXPECT_EQ(moods, expected);
    // Both ends of the range are included.
    EXPECT_EQ(qn::test::waitFor(entries.dayKeysWithEntries(QStringLiteral("2025-01-31"),
                                                           QStringLiteral("2025-02-01"))),
              (QSet<QString>{"2025-01-31", "2025-02-01"}));
    const std::optional<EntryWithDetails> read7 = qn::test::waitFor(entries.loadEntryDetails(odd));
    EXPECT_EQ(read7->entry.mood, std::nullopt);

    const DayIndex index = qn::test::waitFor(entries.loadDayIndex(EntryFilter{}));
    // Days run newest first and counts follows the same positions, so the 3 belongs to 1 February.
    EXPECT_EQ(index.days, (QStringList{"2025-03-01", "2025-02-28", "2025-02-01", "2025-01-31"}));
    EXPECT_EQ(index.counts, (QList<std::int64_t>{1, 1, 3, 1}));
    EXPECT_EQ(index.total, 6);
    EntryFilter okay;
    okay.mood = QnMood::okay;
    EXPECT_EQ(qn::test::waitFor(entries.loadDayIndex(okay)).days, QStringList{"2025-02-01"});
    const auto day = qn::test::waitFor(entries.entriesOfDay(QStringLiteral("2025-02-01")));
    ASSERT_EQ(day.size(), 3u);
    // The entries of a day come newest first, the reverse of the order within monthMoods.
    EXPECT_EQ(day[0].entry.entryAt, LocalDateTime(2025, 2, 1, 20, 0));
}

TEST_F(JournalFixture, DetailsComeInChunksWithTagsInNameOrder) {
    const Tag zeta = qn::test::waitFor(tags.insertTag(QStringLiteral("zeta"), now));
    const Tag emile = qn::test::waitFor(tags.insertTag(QStringLiteral("émile"), now));
    const Tag Emile = qn::test::waitFor(tags.insertTag(QStringLiteral("Emile"), now));
    // Captures by reference, which holds because the test waits for the transaction before any of
    // the captured tags go away.
    auto body = [&](JournalTx &tx) {
        for (int i = 0; i < 1001; ++i) {
            EntryDraft d = draft(QStringLiteral("bulk %1").arg(i));
            // Given in the reverse of name order, so the order checked below cannot be the order
            // of linking.
            d.tagIds = {zeta.id, emile.id, Emile.id};
            const std::int64_t id = JournalDao::insertEntry(tx, d, now);
            // True for i = 0, 250, 500, 750 and 1000, which gives the five photos counted below.
            if (i % 250 == 0) {
                const QString uid = newUid();
                JournalDao::insertPhoto(tx, id, {uid, uid + ".jpg", 1, 1}, now, 0);
            }
        }
    };
    qn::test::waitFor(runner.runInTransaction(std::move(body)), 60000);
    const auto all = qn::test::waitFor(entries.allEntriesWithDetails());
    ASSERT_EQ(all.size(), 1001u);
    int withPhotos = 0;
    for (const EntryWithDetails &e : all) {
        ASSERT_EQ(e.tags.size(), 3u);
        // Emile and émile fold to the same letters, so a later step of the name comparison has to
        // separate them.
        EXPECT_EQ(e.tags[0].name, QStringLiteral("Emile"));
        EXPECT_EQ(e.tags[1].name, QStringLiteral("émile"));
        EXPECT_EQ(e.tags[2].name, QStringLiteral("zeta"));
        withPhotos += !e.photos.empty();
    }
    EXPECT_EQ(withPhotos, 5);
    // All the entries share the draft's default time. Here the tie goes to the lower id first,
    // unlike in pages, so the last one written comes last.
    EXPECT_EQ(all.back().entry.title, QStringLiteral("bulk 1000"));

    ListTags list(tags);
    const TagList counted = qn::test::waitFor(list.listTagsWithCounts({true}));
    EXPECT_EQ(counted.tags.size(), 3u);
    EXPECT_EQ(counted.counts.at(zeta.id), 1001);
    // Counts are filled in only on request; without the flag the map stays empty.
    EXPECT_TRUE(qn::test::waitFor(list.listTagsWithCounts()).counts.empty());
    EntryFilter byTag;
    byTag.tagId = zeta.id;
    byTag.withPhotos = true;
    // The conditions combine: 1001 entries carry the tag, but only five of them have a photo too.
    EXPECT_EQ(qn::test::waitFor(entries.loadDayIndex(byTag)).total, 5);
}

// The export walks the photo rows a page at a time: every page size gives the whole list
// in its order once, with photos of one entry at one position told apart by their uid.
TEST_F(JournalFixture, PhotoFilesComeInPagesInEntryOrder) {
    auto body = [&](JournalTx &tx) {
        for (int e = 0; e < 3; ++e) {
            const std::int64_t id =
                JournalDao::insertEntry(tx, draft(QStringLiteral("e%1").arg(e)), now);
            // Written out of order and with three photos at position 0, so both the position and
            // the uid have to take part in the sorting. Three entries with five photos each make
            // 15 rows.
            for (const std::int64_t position : {2, 0, 1, 0, 0}) {
                const QString uid = newUid();
                JournalDao::insertPhoto(tx, id, {uid, uid + ".jpg", 1, 1}, now, position);
            }
        }
    };
    qn::test::waitFor(runner.runInTransaction(std::move(body)), 60000);
    const auto whole = read([](db::Connection &c) { return queries::photoFilesInEntryOrder(c); });
    ASSERT_EQ(whole.size(), 15u);
    // 5 ends pages exactly between entries, 4 splits entries, and 14, 15 and 100 sit just below,
    // at and above the total.
    for (int limit : {1, 2, 4, 5, 14, 15, 100}) {
        SCOPED_TRACE(limit);
        const auto walked = read([limit](db::Connection &c) {
            std::vector<std::pair<QString, QString>> out;
            std::optional<queries::PhotoFileRow> after;
            for (;;) {
                auto rows = queries::photoFilesInEntryOrderAfter(c, after, limit);
                // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function
                // that returns a value.
                EXPECT_LE(rows.size(), size_t(limit));
                // Only an empty page ends the walk. At limit 15 the first page already holds
                // everything, and a second read past the last row must come back empty.
                if (rows.empty())
                    return out;
                for (const queries::PhotoFileRow &r : rows)
                    out.emplace_back(r.uid, r.fileName);
                after = rows.back();
            }
        });
        EXPECT_EQ(walked, whole);
    }
}

// More tags than the worker keeps name keys for: an entry's tags still come in name
// order, the order the plain rows give.
TEST_F(JournalFixture, TagsOfAnEntryKeepNameOrderPastTheKeptNameKeys) {
    constexpr int kTags = 4300;
    const std::int64_t entryId = newEntry(QStringLiteral("many tags"), LocalDateTime(2025, 1, 1));
    qn::test::waitFor(db.transaction([entryId](db::Connection &c) {
        for (int i = 0; i < kTags; ++i) {
            // Names in another order than the ids, with case and accents to fold.
            const int n = (i * 7919) % kTags;
            // 7919 and 4300 have no common factor, so n takes each value below 4300 once and no
            // two names are equal. For i = 1, n is 3619, which leaves 1 when divided by 3 and
            // gives "etape 03619". The padding to five digits makes text order agree with number
            // order.
            const QString name = (n % 3 == 0   ? QStringLiteral("Étape %1")
                                  : n % 3 == 1 ? QStringLiteral("etape %1")
                                               : QStringLiteral("zone %1"))
                                     .arg(n, 5, 10, QLatin1Char('0'));
            c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, "
                                     "created_at) VALUES (?, ?, ?, 0)"),
                      {QStringLiteral("tag-%1").arg(i), name, name.toLower()});
            // lastInsertRowId is evaluated before this insert runs, so it is still the id of the
            // tag just written.
            c.execute(
                QStringLiteral("INSERT INTO entry_tag_model (entry_id, tag_id) VALUES (?, ?)"),
                {entryId, c.lastInsertRowId()});
        }
    }));
    // The reference order comes from the page query itself, to be compared with the path that
    // loads all entries.
    const auto expected = read([](db::Connection &c) {
        QStringList names;
        const auto rows = queries::queryEntriesPage(c, EntryFilter{}, std::nullopt, std::nullopt,
                                                    std::nullopt, std::nullopt);
        for (const auto &t : rows.at(0).tags)
            names << t.name;
        return names;
    });
    ASSERT_EQ(expected.size(), kTags);
    // The second round repeats the read after the first has run, so anything kept from it must not
    // change the order.
    for (int round = 0; round < 2; ++round) {
        const auto all = qn::test::waitFor(entries.allEntriesWithDetails());
        ASSERT_EQ(all.size(), 1u);
        QStringList names;
        for (const Tag &t : all[0].tags)
            names << t.name;
        // One comparison, not thousands of printed names.
        EXPECT_TRUE(names == expected) << "round " << round;
    }
}

// The whole tag list comes in compareTagNames order, equal names in the order they were
// written, each tag with its own uid and time: names whose folded, lowered and own
// forms tie at each step in turn, inserted out of order.
TEST_F(JournalFixture, TheTagListIsInNameOrderWithEveryTagsOwnColumns) {
    // "emile" stands at positions 2 and 16, the one exact duplicate; the others differ at least in
    // case, accent or spelling.
    const QStringList names = {
        QStringLiteral("zeta"),    QStringLiteral("Émile"), QStringLiteral("emile"),
        QStringLiteral("Emile"),   QStringLiteral("émile"), QStringLiteral("EMILE"),
        QStringLiteral("Ärger"),   QStringLiteral("arger"), QStringLiteral("Straße"),
        QStringLiteral("strasse"), QStringLiteral("10"),    QStringLiteral("9"),
        QStringLiteral("été"),     QStringLiteral("ete"),   QStringLiteral(""),
        QStringLiteral("Zeta"),    QStringLiteral("emile"),
    };
    qn::test::waitFor(db.transaction([&names](db::Connection &c) {
        // The number i goes into the uid, the normalized name and the time, so a tag that came
        // back with another row's columns would show. It also gives the two equal names different
        // normalized names.
        for (int i = 0; i < names.size(); ++i)
            c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, "
                                     "created_at) VALUES (?, ?, ?, ?)"),
                      {QStringLiteral("tag-%1").arg(i), names[i], QStringLiteral("n%1").arg(i),
                       std::int64_t(1'700'000'000 + i)});
    }));
    // Holds positions in names rather than ids, so one sorted list can check name, uid and time.
    std::vector<int> expected(names.size());
    for (int i = 0; i < names.size(); ++i)
        expected[std::size_t(i)] = i;
    std::sort(expected.begin(), expected.end(), [&names](int a, int b) {
        const int c = compareTagNames(names[a], names[b]);
        // std::sort does not keep the order of equal elements, so the position decides: 2 comes
        // before 16.
        return c != 0 ? c < 0 : a < b;
    });
    for (int round = 0; round < 2; ++round) {
        const std::vector<Tag> listed = qn::test::waitFor(tags.listTags());
        ASSERT_EQ(listed.size(), std::size_t(names.size()));
        for (std::size_t k = 0; k < listed.size(); ++k) {
            const int i = expected[k];
            EXPECT_EQ(listed[k].name, names[i]) << k;
            EXPECT_EQ(listed[k].uid, QStringLiteral("tag-%1").arg(i)) << k;
            EXPECT_EQ(listed[k].createdAt.toSecsSinceEpoch(), 1'700'000'000 + i) << k;
        }
    }
}

// The sidebar's list and its counts are one read: a write queued just after the call
// lands after both, so no count belongs to a moment the list is not from.
TEST_F(JournalFixture, TheTagListAndItsCountsAreReadTogether) {
    const Tag used = qn::test::waitFor(tags.insertTag(QStringLiteral("used"), now));
    const Tag later = qn::test::waitFor(tags.insertTag(QStringLiteral("later"), now));
    const std::int64_t entry = newEntry(QStringLiteral("tagged"));
    qn::test::waitFor(tags.replaceEntryTags(entry, {used.id}));

    ListTags list(tags);
    // Not awaited yet: the read has to be under way before the write below is queued, and swapping
    // the two statements would remove what is being tested. The list object must stay alive until
    // the wait.
    auto listing = list.listTagsWithCounts({true});
    auto linking = db.transaction([&](db::Connection &c) {
        // Without column names the values follow the table's own column order, entry first and tag
        // second.
        c.execute(QStringLiteral("INSERT INTO entry_tag_model VALUES (?, ?)"), {entry, later.id});
    });
    const TagList counted = qn::test::waitFor(std::move(listing));
    qn::test::waitFor(std::move(linking));
    ASSERT_EQ(counted.tags.size(), 2u);
    // A tag without entries is absent from the map rather than present with zero.
    EXPECT_EQ(counted.counts, (std::map<std::int64_t, std::int64_t>{{used.id, 1}}));
    // A fresh call sees the new link, which shows that the write did happen and was merely later.
    EXPECT_EQ(qn::test::waitFor(list.listTagsWithCounts({true})).counts,
              (std::map<std::int64_t, std::int64_t>{{used.id, 1}, {later.id, 1}}));
}

TEST_F(JournalFixture, NextPromptPositionFollowsTheHighest) {
    EXPECT_EQ(qn::test::waitFor(prompts.nextPromptPosition()), 0);
    // The gap after 1 separates the highest position plus one, 6, from the number of rows, 3. The
    // empty table above starts at 0.
    for (int position : {0, 1, 5}) {
        PromptModelCompanion row;
        row.uid = newUid();
        row.promptText = QStringLiteral("q%1").arg(position);
        // Reads back the optional set on the line before, so the two must stay in this order.
        row.normalizedText = *row.promptText;
        row.position = position;
        row.createdAt = now;
        row.updatedAt = now;
        qn::test::waitFor(dao.insertPromptRow(row));
    }
    EXPECT_EQ(qn::test::waitFor(prompts.nextPromptPosition()), 6);
}

// Another program may store a mood that is not a whole number: such an entry still reads,
// with no mood, wherever entries are read.
TEST_F(JournalFixture, AMoodThatIsNotAnIntegerReadsAsNoMood) {
    // The entries are an hour apart, which fixes the page order below as good, text, real.
    const std::int64_t real = newEntry(QStringLiteral("real"), LocalDateTime(2025, 3, 1, 9, 0));
    const std::int64_t text = newEntry(QStringLiteral("text"), LocalDateTime(2025, 3, 1, 10, 0));
    const std::int64_t good = newEntry(QStringLiteral("good"), LocalDateTime(2025, 3, 1, 11, 0));
    read([&](db::Connection &c) {
        // SQLite types values rather than columns, so 2.5 stays a real and 'great' stays text even
        // where integers are expected.
        c.execute(QStringLiteral("UPDATE entry_model SET mood = 2.5 WHERE id = ?"), {real});
        c.execute(QStringLiteral("UPDATE entry_model SET mood = 'great' WHERE id = ?"), {text});
        // The control: a whole number that names a mood still reads as that mood beside the two
        // odd rows.
        c.execute(QStringLiteral("UPDATE entry_model SET mood = 4 WHERE id = ?"), {good});
    });
    const EntryPage page = qn::test::waitFor(entries.loadEntriesPage(EntryPageRequest{}));
    ASSERT_EQ(page.entries.size(), 3u);
    EXPECT_EQ(page.entries[0].entry.mood, QnMood::good);
    EXPECT_EQ(page.entries[1].entry.mood, std::nullopt);
    EXPECT_EQ(page.entries[2].entry.mood, std::nullopt);
    // The same rows again through the read of a single entry, which has to give the same answer as
    // the page.
    for (std::int64_t id : {real, text}) {
        const auto one = qn::test::waitFor(entries.loadEntryDetails(id));
        ASSERT_TRUE(one.has_value());
        EXPECT_EQ(one->entry.mood, std::nullopt);
    }
    // These two check that the odd rows neither make the read fail nor drop out of the result.
    EXPECT_EQ(qn::test::waitFor(entries.entriesOfDay(QStringLiteral("2025-03-01"))).size(), 3u);
    EXPECT_EQ(qn::test::waitFor(entries.allEntriesWithDetails()).size(), 3u);
}

} // namespace
} // namespace qn
