#include "app/store/journal_queries.h"

#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "app/store/day_keys.h"
#include "app/store/journal_day_index.h"
#include "app/store/journal_entry_changes.h"
#include "app/store/search_index.h"
#include "app/store/stable_order.h"
#include "app/store/tag_count_cache.h"
#include "app/store/text_fold.h"
#include "core/assert.h"
#include "core/utf8_text.h"

#include <sqlite3.h>

namespace qn {
namespace {

QString prefixedColumns(const TableDef &t) {
    QStringList parts;
    for (const ColumnDef &c : t.columns)
        parts << QStringLiteral("%1.%2 AS \"%1.%2\"").arg(t.name, c.name);
    return parts.join(QStringLiteral(", "));
}

QString marks(size_t n) {
    QStringList m;
    for (size_t i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QStringLiteral(", "));
}

std::vector<EntryModelData> entryRows(db::Connection &c, const QString &sql, const db::Params &p) {
    std::vector<EntryModelData> rows;
    for (const db::Row &r : c.query(sql, p))
        rows.push_back(readEntryRow(r));
    return rows;
}

// compareTagNames order, each name folded once instead of once per comparison; the given
// order settles equal names. Indices are sorted, not the items, which are moved once.
template <class T, class Name> void sortByTagName(std::vector<T> &items, Name name) {
    if (items.size() < 2)
        return;
    struct Keys {
        QString folded, lower;
    };
    std::vector<Keys> keys;
    keys.reserve(items.size());
    for (const T &item : items) {
        QString lower = name(item).toLower();
        QString folded = foldLowerCased(lower);
        keys.push_back({std::move(folded), std::move(lower)});
    }
    std::vector<std::uint32_t> order(items.size());
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
        if (const int c = QString::compare(keys[x].folded, keys[y].folded, Qt::CaseSensitive);
            c != 0)
            return c < 0;
        if (const int c = QString::compare(keys[x].lower, keys[y].lower, Qt::CaseSensitive); c != 0)
            return c < 0;
        if (const int c = QString::compare(name(items[x]), name(items[y]), Qt::CaseSensitive);
            c != 0)
            return c < 0;
        return x < y;
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const std::uint32_t i : order)
        sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

void sortTagRows(std::vector<TagModelData> &tags) {
    sortByTagName(tags, [](const TagModelData &t) -> const QString & { return t.name; });
}

[[noreturn]] void wrongType(const char *column, int type, const char *wanted) {
    static const char *const names[] = {"", "INTEGER", "REAL", "TEXT", "BLOB", "NULL"};
    throw db::DatabaseError(std::string("column ") + column + " holds " +
                                (type >= 1 && type <= 5 ? names[type] : "?") + ", not " + wanted,
                            SQLITE_MISMATCH);
}

// Positional reads with the checks of the named ones: a NOT NULL column read as NULL, or
// a value of another storage class, fails the read. BLOBs read as text, as Row does.
std::int64_t integerAt(const db::Statement &s, int i, const char *column) {
    const int type = s.columnType(i);
    if (type != SQLITE_INTEGER)
        wrongType(column, type, "INTEGER");
    return s.columnInteger(i);
}
QString textAt(const db::Statement &s, int i, const char *column) {
    const int type = s.columnType(i);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB)
        wrongType(column, type, "TEXT");
    return s.columnText(i);
}
std::optional<QString> optionalTextAt(const db::Statement &s, int i, const char *column) {
    if (s.columnType(i) == SQLITE_NULL)
        return std::nullopt;
    return textAt(s, i, column);
}

// The entry columns the app shows, in this order; search_text and hlc stay in the file.
constexpr const char *kEntryColumns =
    "id, uid, entry_at, day_key, title, content, prompt_text, mood, created_at, updated_at";

JournalEntry readJournalEntry(const db::Statement &s, bool rowContent = false) {
    JournalEntry e;
    e.id = integerAt(s, 0, "id");
    e.uid = textAt(s, 1, "uid");
    e.entryAt = entryAtFromSql(integerAt(s, 2, "entry_at"));
    e.dayKey = textAt(s, 3, "day_key");
    e.title = textAt(s, 4, "title");
    if (rowContent) {
        const int type = s.columnType(5);
        if (type != SQLITE_TEXT && type != SQLITE_BLOB)
            wrongType("content", type, "TEXT");
        e.content = rowContentOf(
            QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(s.handle(), 5)),
                           sqlite3_column_bytes(s.handle(), 5)));
    } else {
        e.content = textAt(s, 5, "content");
    }
    e.promptText = optionalTextAt(s, 6, "prompt_text");
    // Another program may have stored a mood that is no whole number: no mood.
    if (s.columnType(7) == SQLITE_INTEGER)
        e.mood = moodFromValue(std::optional<std::int64_t>(s.columnInteger(7)));
    e.createdAt = instantFromSql(integerAt(s, 8, "created_at"));
    e.updatedAt = instantFromSql(integerAt(s, 9, "updated_at"));
    return e;
}

// Steps a cached statement to its end, resetting it even when a read fails.
template <class F> void eachRow(db::Statement &s, const db::Params &params, F &&onRow) {
    s.bind(params);
    const db::StatementReset reset{s};
    while (s.step())
        onRow(s);
}

std::vector<JournalEntry> journalEntries(db::Connection &c, const QString &sql, const db::Params &p,
                                         bool rowContent = false) {
    std::vector<JournalEntry> out;
    eachRow(c.cached(sql), p, [&out, rowContent](const db::Statement &s) {
        out.push_back(readJournalEntry(s, rowContent));
    });
    return out;
}

// IN lists of one length share one statement text.
const QString &inList(size_t n) {
    thread_local std::vector<QString> lists;
    if (lists.size() <= n)
        lists.resize(n + 1);
    QString &list = lists[n];
    if (list.isEmpty() && n > 0) {
        list.reserve(qsizetype(n) * 3);
        for (size_t i = 0; i < n; ++i)
            list += i ? QLatin1String(", ?") : QLatin1String("?");
    }
    return list;
}

// compareTagNames keys of each tag, folded once per name rather than once per page.
struct TagKeys {
    QString name, folded, lower;
};
const TagKeys &tagKeys(std::int64_t id, const QString &name) {
    thread_local std::unordered_map<std::int64_t, TagKeys> keys;
    auto found = keys.find(id);
    if (found != keys.end() && found->second.name == name)
        return found->second;
    if (keys.size() > 4096)
        keys.clear();
    TagKeys &k = keys[id];
    k = {name, foldText(name), name.toLower()};
    return k;
}

void sortTags(std::vector<Tag> &tags) {
    if (tags.size() < 2)
        return;
    // The keys are copied (shared, not deep): a later lookup may empty the kept ones.
    std::vector<std::pair<TagKeys, Tag>> keyed;
    keyed.reserve(tags.size());
    for (Tag &t : tags) {
        const TagKeys &k = tagKeys(t.id, t.name);
        keyed.emplace_back(k, std::move(t));
    }
    sortKeepingTies(keyed, [](const auto &a, const auto &b) {
        if (const int c = QString::compare(a.first.folded, b.first.folded, Qt::CaseSensitive);
            c != 0)
            return c < 0;
        if (const int c = QString::compare(a.first.lower, b.first.lower, Qt::CaseSensitive); c != 0)
            return c < 0;
        return QString::compare(a.second.name, b.second.name, Qt::CaseSensitive) < 0;
    });
    for (size_t i = 0; i < tags.size(); ++i)
        tags[i] = std::move(keyed[i].second);
}

// Several statements of one read share one read lock instead of taking it per statement.
// Only outside any transaction, and only around reads: nothing here is written.
thread_local bool t_inSharedRead = false;

class SharedRead {
public:
    explicit SharedRead(db::Connection &c)
        : m_c(c) {
        if (!c.inTransaction() && sqlite3_get_autocommit(c.handle())) {
            c.execute(QStringLiteral("BEGIN"));
            m_open = true;
            t_inSharedRead = true;
        }
    }
    ~SharedRead() {
        if (!m_open)
            return;
        t_inSharedRead = false;
        // Never leave the read open for the next job.
        try {
            m_c.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            if (!sqlite3_get_autocommit(m_c.handle())) {
                try {
                    m_c.execute(QStringLiteral("ROLLBACK"));
                } catch (...) {
                    // A destructor must not throw, and a read changed nothing to keep.
                }
            }
        }
    }
    SharedRead(const SharedRead &) = delete;
    SharedRead &operator=(const SharedRead &) = delete;

private:
    db::Connection &m_c;
    bool m_open = false;
};

bool isEmptyFilter(const EntryFilter &f) {
    return !f.mood && !f.tagId && !f.withPhotos && searchWords(f.text).isEmpty();
}

// select + the condition, kept to the cursors' side of the keyset, in the order that
// fetches from the cursor outwards, and limited; the bounds and limit join the parameters.
QString pagedEntrySql(const QString &select, SqlCondition &cond,
                      const std::optional<EntryCursor> &after,
                      const std::optional<EntryCursor> &before,
                      const std::optional<EntryCursor> &from, std::optional<int> limit) {
    // Row values: the same rows as the two comparisons joined by OR, but a bound SQLite
    // seeks the (entry_at, id) index to, where the OR makes it walk from the newest entry.
    auto add = [&](const EntryCursor &cursor, const char *sql) {
        cond.sql += QLatin1String(sql);
        cond.params.insert(cond.params.end(), {entryAtToSql(cursor.entryAt), cursor.id});
    };
    if (after)
        add(*after, " AND (entry_at, id) < (?, ?)");
    if (before)
        add(*before, " AND (entry_at, id) > (?, ?)");
    if (from)
        add(*from, " AND (entry_at, id) >= (?, ?)");
    QString sql = select + cond.sql +
                  (before ? QStringLiteral(" ORDER BY entry_at ASC, id ASC")
                          : QStringLiteral(" ORDER BY entry_at DESC, id DESC"));
    if (limit) {
        sql += QStringLiteral(" LIMIT ?");
        cond.params.push_back(std::int64_t(*limit));
    }
    return sql;
}

} // namespace

namespace {

int utf8Width(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The character at p of n bytes; a broken sequence reads as no blank.
char32_t utf8Char(const unsigned char *p, qsizetype n) {
    if (n == 1)
        return p[0];
    char32_t c = p[0] & (0x7F >> n);
    for (qsizetype i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (p[i] & 0x3F);
    }
    return c;
}

} // namespace

// Where a line's first kRowLineLength characters from at end: counted by their first
// bytes, eight bytes at a time while a whole word fits.
qsizetype rowLineCut(const unsigned char *bytes, qsizetype at, qsizetype end) {
    if (end - at <= kRowLineLength)
        return end;
    int chars = 0;
    while (end - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        const std::uint64_t continuing = word & ~(word << 1) & 0x8080808080808080ULL;
        const int n = 8 - std::popcount(continuing);
        if (chars + n > kRowLineLength)
            break;
        chars += n;
        at += 8;
    }
    for (; at < end; ++at) {
        if ((bytes[at] & 0xC0) == 0x80)
            continue;
        if (chars == kRowLineLength)
            break;
        ++chars;
    }
    return at;
}

QString rowContentOf(QByteArrayView utf8) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(utf8.data());
    const qsizetype size = utf8.size();
    // Mostly a prefix of the content; copied only when a cut line has another after it.
    thread_local QByteArray kept;
    bool copying = false;
    qsizetype shown = 0;
    int withText = 0;
    qsizetype pos = 0;
    while (pos < size && withText < 2) {
        const void *newline = std::memchr(bytes + pos, '\n', size_t(size - pos));
        const qsizetype end = newline ? static_cast<const unsigned char *>(newline) - bytes : size;
        qsizetype at = pos;
        while (at < end) {
            const qsizetype n = std::min<qsizetype>(utf8Width(bytes[at]), end - at);
            if (!QChar::isSpace(utf8Char(bytes + at, n)))
                break;
            at += n;
        }
        qsizetype stop = end;
        if (at < end) {
            ++withText;
            stop = rowLineCut(bytes, at, end);
        }
        const bool more = withText < 2 && end < size;
        if (copying) {
            kept.append(utf8.data() + pos, stop - pos);
        } else if (stop < end && more) {
            copying = true;
            kept = utf8.first(stop).toByteArray();
        } else {
            shown = stop;
        }
        pos = end;
        if (more) {
            ++pos;
            if (copying)
                kept.append('\n');
            else
                shown = pos;
        }
    }
    return textFromUtf8(copying ? QByteArrayView(kept) : utf8.first(shown));
}

QStringList searchWords(const QString &query) {
    const QString normalized = collapseWhitespace(foldText(query));
    if (normalized.isEmpty())
        return {};
    QStringList words;
    for (const QString &w : normalized.split(QLatin1Char(' ')))
        if (!words.contains(w))
            words << w;
    return words;
}

bool isFilterActive(const EntryFilter &f) {
    if (!f.text.trimmed().isEmpty() || f.mood || f.tagId)
        return true;
    return f.withPhotos;
}

EntryFilter copyFilter(const EntryFilter &f, std::optional<QString> text,
                       NullableField<QnMood> mood, NullableField<std::int64_t> tagId,
                       std::optional<bool> withPhotos) {
    EntryFilter out = f;
    if (text)
        out.text = *text;
    if (mood)
        out.mood = *mood;
    if (tagId)
        out.tagId = *tagId;
    if (withPhotos)
        out.withPhotos = *withPhotos;
    return out;
}

SqlCondition buildFilterCondition(const EntryFilter &filter) {
    SqlCondition c{QStringLiteral("1"), {}};
    for (QString word : searchWords(filter.text)) {
        // Backslash first, so the escapes added for % and _ are not doubled.
        word.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        word.replace(QLatin1Char('%'), QStringLiteral("\\%"));
        word.replace(QLatin1Char('_'), QStringLiteral("\\_"));
        c.sql += QStringLiteral(" AND search_text LIKE ('%' || ? || '%') ESCAPE '\\'");
        c.params.push_back(word);
    }
    if (filter.mood) {
        c.sql += QStringLiteral(" AND mood = ?");
        c.params.push_back(std::int64_t(moodStoredValue(*filter.mood)));
    }
    if (filter.tagId) {
        c.sql +=
            QStringLiteral(" AND id IN (SELECT entry_id FROM entry_tag_model WHERE tag_id = ?)");
        c.params.push_back(*filter.tagId);
    }
    if (filter.withPhotos)
        c.sql += QStringLiteral(" AND id IN (SELECT entry_id FROM photo_model)");
    return c;
}

namespace queries {

std::vector<EntryRowWithDetails> queryEntriesPage(db::Connection &c, const EntryFilter &filter,
                                                  const std::optional<EntryCursor> &after,
                                                  const std::optional<EntryCursor> &before,
                                                  const std::optional<EntryCursor> &from,
                                                  std::optional<int> limit) {
    SqlCondition cond = buildFilterCondition(filter);
    const QString sql = pagedEntrySql(QStringLiteral("SELECT * FROM entry_model WHERE "), cond,
                                      after, before, from, limit);
    std::vector<EntryModelData> rows = entryRows(c, sql, cond.params);
    // Fetched upwards from the cursor so a limit keeps the nearest; shown newest first.
    if (before)
        std::reverse(rows.begin(), rows.end());
    return attachEntryDetails(c, std::move(rows));
}

namespace {

// The filter as a probe of each row, so that SQLite walks the (entry_at, id) index from
// the cursor and stops at the limit: the unary plus keeps the mood index out of the plan,
// and a correlated EXISTS gives no list to sort. The same rows as buildFilterCondition.
// With keptTag, the tag is tested against its kept entries (qn_tagged) rather than the
// link index, so that the walk reads no row of an entry that lacks it.
SqlCondition walkingCondition(const EntryFilter &filter, bool keptTag = false) {
    EntryFilter words;
    words.text = filter.text;
    SqlCondition c = buildFilterCondition(words);
    if (filter.mood) {
        c.sql += QStringLiteral(" AND +mood = ?");
        c.params.push_back(std::int64_t(moodStoredValue(*filter.mood)));
    }
    if (filter.tagId) {
        c.sql += keptTag ? QStringLiteral(" AND qn_tagged(id, ?)")
                         : QStringLiteral(" AND EXISTS (SELECT 1 FROM entry_tag_model WHERE "
                                          "entry_tag_model.entry_id = entry_model.id AND "
                                          "entry_tag_model.tag_id = ?)");
        c.params.push_back(*filter.tagId);
    }
    if (filter.withPhotos)
        c.sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM photo_model WHERE "
                                "photo_model.entry_id = entry_model.id)");
    return c;
}

// How many rows a statement of the form "... LIMIT ?" gives, up to its cap, reused until
// anything is written (here or by another program).
std::int64_t countUpTo(db::Connection &c, const QString &sql, db::Params params, std::int64_t cap) {
    struct Counted {
        sqlite3 *db;
        QString sql;
        db::Params params;
        std::int64_t cap, count, totalChanges, dataVersion;
    };
    thread_local std::vector<Counted> counted;
    const std::int64_t changes = sqlite3_total_changes64(c.handle());
    std::int64_t dataVersion = -1;
    eachRow(c.cached(QStringLiteral("PRAGMA data_version")), {},
            [&dataVersion](const db::Statement &s) { dataVersion = s.columnInteger(0); });
    // Inside a transaction a rollback could take back what the count saw.
    const bool keep = !c.inTransaction();
    std::erase_if(counted, [&](const Counted &k) {
        return k.db != c.handle() || k.totalChanges != changes || k.dataVersion != dataVersion;
    });
    if (keep)
        for (const Counted &k : counted)
            if ((k.cap >= cap || k.count < k.cap) && k.sql == sql && k.params == params)
                return std::min(k.count, cap);
    std::int64_t n = 0;
    db::Params bound = params;
    bound.push_back(cap);
    eachRow(c.cached(sql), bound, [&n](const db::Statement &s) { n = s.columnInteger(0); });
    if (keep) {
        if (counted.size() >= 32)
            counted.clear();
        counted.push_back({c.handle(), sql, std::move(params), cap, n, changes, dataVersion});
    }
    return n;
}

} // namespace

// A walk costs a probe per entry it passes, limit / share of them; reading the matches
// costs a row each, about three probes, but only once while nothing is written, and
// every later page and the day index are cut from them. Each part of the filter is
// counted up to the number of matches at which the two cost the same: past it, walking
// is cheaper, and below it the count is the cost of the matches (at most, for several
// parts).
EntryReadPlan planEntryReads(db::Connection &c, const EntryFilter &filter,
                             const std::optional<EntryCursor> &from, std::optional<int> limit) {
    if (!searchWords(filter.text).isEmpty())
        return {buildFilterCondition(filter), true};
    if (!filter.mood && !filter.tagId && !filter.withPhotos)
        return {buildFilterCondition(filter), false};
    // The journal's size from the kept day index, else the highest id as a bound.
    const DayIndex *all = nullptr;
    std::int64_t entries = 0;
    if (JournalDayIndex *kept = JournalDayIndex::of(c); kept && (all = kept->current(c))) {
        entries = all->total;
    } else {
        eachRow(c.cached(QStringLiteral("SELECT MAX(id) FROM entry_model")), {},
                [&entries](const db::Statement &s) { entries = s.columnInteger(0); });
    }
    entries = std::max<std::int64_t>(entries, 1);
    const double wanted = limit ? double(std::max(1, *limit)) : double(entries);
    // A reload walks every entry down to its cursor, whatever the filter.
    std::optional<double> newer;
    if (from) {
        std::int64_t n = entries;
        if (all) {
            const QString day = dayKeyOf(from->entryAt);
            n = 0;
            for (qsizetype i = 0; i < all->days.size() && all->days[i] >= day; ++i)
                n += all->counts[size_t(i)];
        }
        newer = double(n);
    }
    const double balance = newer ? *newer / 3.0 : std::sqrt(wanted * double(entries) / 3.0);
    const std::int64_t cap = std::int64_t(std::ceil(balance)) + 1;
    std::int64_t matches = cap;
    if (filter.mood)
        matches = std::min(
            matches, countUpTo(c,
                               QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM entry_model "
                                              "WHERE mood = ? LIMIT ?)"),
                               {std::int64_t(moodStoredValue(*filter.mood))}, cap));
    if (filter.tagId)
        matches = std::min(matches, countUpTo(c,
                                              QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 "
                                                             "FROM entry_tag_model WHERE tag_id "
                                                             "= ? LIMIT ?)"),
                                              {*filter.tagId}, cap));
    if (filter.withPhotos)
        matches = std::min(
            matches,
            countUpTo(c, QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM photo_model LIMIT ?)"),
                      {}, cap));
    if (matches >= cap)
        return {walkingCondition(filter), false};
    const double walked =
        newer         ? *newer
        : matches > 0 ? std::min(double(entries), wanted * double(entries) / double(matches))
                      : double(entries);
    if (walked < 3.0 * double(matches))
        return {walkingCondition(filter), false};
    return {buildFilterCondition(filter), true};
}

namespace {

// The matches of one search (one scan of the journal) or of a filter that few entries
// match (a read of each): the page and the day index the timeline asks for next share
// them, and so do later pages, until anything is written (on this connection or by
// another program). Never inside a transaction, whose own writes a rollback could take
// back unseen.
struct SearchMatches {
    sqlite3 *db = nullptr;
    std::int64_t totalChanges = -1;
    std::int64_t dataVersion = -1;
    QString key;
    EntryFilter filter;
    std::vector<std::pair<std::int64_t, std::int64_t>> order; // (entry_at, id), newest first
    // Many matches settled by the text index: instead of their order, which entries they
    // are (ascending ids and one flag per id), each page walking the entry order from its
    // cursor as the keyset query does, past the few entries that do not match.
    bool walked = false;
    std::vector<std::int64_t> ids;
    std::vector<bool> member;
    DayIndex days;
};

// The matches' ids, ascending.
std::vector<std::int64_t> idsOfMatches(const SearchMatches &m) {
    if (m.walked)
        return m.ids;
    std::vector<std::int64_t> ids;
    ids.reserve(m.order.size());
    for (const auto &entry : m.order)
        ids.push_back(entry.second);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Above this many candidates, walking the entry order costs less than reading each.
constexpr size_t kWalkAbove = 2000;
// Entries of the order walked in the time one entry is read by id.
constexpr std::int64_t kWalkedPerRead = 12;

// The most entries of the order a page's walk passes to find a page of the matches (days
// newest first, as both indexes list them): the longest run of days holding fewer of them.
// Told by day, so a little more than it is; the whole journal when the days do not line up.
std::int64_t longestWalk(const DayIndex &all, const DayIndex &matches, std::int64_t page) {
    std::vector<std::int64_t> held(size_t(all.counts.size()), 0);
    qsizetype k = 0;
    for (qsizetype i = 0; i < all.days.size() && k < matches.days.size(); ++i)
        if (all.days[i] == matches.days[k])
            held[size_t(i)] = matches.counts[size_t(k++)];
    if (k < matches.days.size() || qsizetype(held.size()) != all.counts.size())
        return all.total;
    std::int64_t longest = 0, walked = 0, found = 0;
    size_t from = 0;
    for (size_t i = 0; i < held.size(); ++i) {
        walked += all.counts[i];
        found += held[i];
        for (; found >= page && from <= i; ++from) {
            walked -= all.counts[from];
            found -= held[from];
        }
        longest = std::max(longest, walked);
    }
    return longest;
}

bool searchesByMatches(db::Connection &c, const EntryReadPlan &plan) {
    // A shared read writes nothing, so nothing in it can be taken back.
    return plan.byMatches && !c.inTransaction() &&
           (t_inSharedRead || sqlite3_get_autocommit(c.handle()));
}

// True when every entry the new words match is one the old words match: each old word
// lies inside one of the new ones, and the rest of the filter is the same.
bool narrows(const EntryFilter &before, const EntryFilter &after) {
    if (before.mood != after.mood || before.tagId != after.tagId ||
        before.withPhotos != after.withPhotos)
        return false;
    const QStringList old = searchWords(before.text), now = searchWords(after.text);
    if (old.isEmpty())
        return false;
    return std::all_of(old.begin(), old.end(), [&now](const QString &o) {
        return std::any_of(now.begin(), now.end(),
                           [&o](const QString &n) { return n.contains(o); });
    });
}

const SearchMatches &searchMatches(db::Connection &c, const EntryFilter &filter,
                                   const SqlCondition &cond) {
    thread_local SearchMatches kept;
    QString key = cond.sql;
    for (const db::SqlValue &v : cond.params) {
        key += QChar(0x1f);
        if (const auto *n = std::get_if<std::int64_t>(&v))
            key += QString::number(*n);
        else if (const auto *t = std::get_if<QString>(&v))
            key += *t;
    }
    const std::int64_t changes = sqlite3_total_changes64(c.handle());
    std::int64_t dataVersion = -1;
    eachRow(c.cached(QStringLiteral("PRAGMA data_version")), {},
            [&dataVersion](const db::Statement &s) { dataVersion = s.columnInteger(0); });
    const bool keptIsCurrent =
        kept.db == c.handle() && kept.totalChanges == changes && kept.dataVersion == dataVersion;
    if (keptIsCurrent && kept.key == key)
        return kept;
    // The entries to test instead of the whole journal (ascending ids): the last matches
    // when the new query only narrows them, and what the text index finds.
    std::optional<std::vector<std::int64_t>> candidates;
    bool wordsSettled = false; // every candidate holds every word
    const QStringList words = searchWords(filter.text);
    if (keptIsCurrent && narrows(kept.filter, filter))
        candidates = idsOfMatches(kept);
    if (SearchIndex *index = SearchIndex::of(c)) {
        if (std::optional<SearchIndex::Found> found = index->find(c, words)) {
            if (candidates) {
                std::vector<std::int64_t> both;
                std::set_intersection(candidates->begin(), candidates->end(), found->ids.begin(),
                                      found->ids.end(), std::back_inserter(both));
                candidates = std::move(both);
            } else {
                candidates = std::move(found->ids);
            }
            wordsSettled = found->everyWord;
        }
    }
    // Rows read by id cost about three times what the scan pays for each: for a third of
    // the journal or more, the scan is cheaper, unless nothing is read but the order.
    const bool settled =
        candidates && wordsSettled && !filter.mood && !filter.tagId && !filter.withPhotos;
    if (candidates && !settled) {
        JournalDayIndex *days = JournalDayIndex::of(c);
        const DayIndex *all = days ? days->current(c) : nullptr;
        if (all && candidates->size() * 3 > size_t(all->total))
            candidates.reset();
    }
    kept = SearchMatches{};
    SearchMatches found;
    std::map<QString, std::int64_t> perDay;
    std::int64_t *dayCount = nullptr;
    QByteArray dayBytes;
    // Rows come in id order, mostly day after day: a day's text is made once per run.
    const auto onRow = [&](const db::Statement &s) {
        found.order.emplace_back(integerAt(s, 0, "entry_at"), integerAt(s, 1, "id"));
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s.handle(), 2));
        const int bytes = sqlite3_column_bytes(s.handle(), 2);
        if (!dayCount || dayBytes.size() != bytes ||
            std::memcmp(dayBytes.constData(), text, size_t(bytes)) != 0) {
            dayBytes = QByteArray(text, bytes);
            dayCount = &perDay[textFromUtf8(dayBytes)];
        }
        ++*dayCount;
    };
    // Many matches settled by the index alone: their order comes from one walk of the
    // (entry_at, id) index and their days from the kept day of each entry, instead of a
    // read of each row.
    std::optional<DayIndex> settledDays;
    // The walk marks ids by their place in a list, so an id below zero is read by id.
    if (settled && candidates->size() > kWalkAbove && candidates->front() >= 0) {
        // Reading each costs about what walking a dozen entries of the order does; a page's
        // walk passes the entries between its matches, so it is taken unless some page
        // would pass more than reading every match costs (matches that lie together in
        // one stretch of time leave the pages outside it long walks).
        if (JournalDayIndex *days = JournalDayIndex::of(c)) {
            settledDays = days->readIds(c, *candidates);
            const DayIndex *all = days->current(c);
            const std::int64_t byId = std::int64_t(candidates->size()) * kWalkedPerRead;
            if (all && byId <= all->total && settledDays &&
                longestWalk(*all, *settledDays, kTimelinePageSize) >= byId)
                settledDays.reset();
        }
    }
    if (settledDays) {
        found.walked = true;
        found.member.assign(size_t(std::max<std::int64_t>(candidates->back(), 0)) + 1, false);
        for (const std::int64_t id : *candidates)
            if (id >= 0)
                found.member[size_t(id)] = true;
        found.ids = std::move(*candidates);
    } else if (!candidates) {
        eachRow(c.cached(QStringLiteral("SELECT entry_at, id, day_key FROM entry_model WHERE ") +
                         cond.sql),
                cond.params, onRow);
    } else if (!candidates->empty()) {
        // Only the candidates are read, by id; what the index settled is not tested again.
        EntryFilter rest = filter;
        if (wordsSettled)
            rest.text.clear();
        const SqlCondition test = buildFilterCondition(rest);
        const QString sql = QStringLiteral("SELECT entry_at, id, day_key FROM entry_model "
                                           "WHERE id IN (") +
                            inList(kDetailsChunk) + QStringLiteral(") AND ") + test.sql;
        const std::vector<std::int64_t> &ids = *candidates;
        db::Params params(size_t(kDetailsChunk) + test.params.size());
        std::copy(test.params.begin(), test.params.end(), params.begin() + kDetailsChunk);
        for (size_t start = 0; start < ids.size(); start += kDetailsChunk) {
            // A short last chunk repeats its last id, so one statement serves every chunk.
            for (size_t i = 0; i < size_t(kDetailsChunk); ++i)
                params[i] = ids[std::min(ids.size() - 1, start + i)];
            eachRow(c.cached(sql), params, onRow);
        }
    }
    if (settledDays) {
        found.days = std::move(*settledDays);
    } else {
        std::sort(found.order.begin(), found.order.end(), std::greater<>());
        std::vector<std::pair<std::int64_t, QString>> rows;
        rows.reserve(perDay.size());
        for (auto it = perDay.rbegin(); it != perDay.rend(); ++it)
            rows.emplace_back(it->second, it->first);
        found.days = dayIndexFromRows(std::move(rows));
    }
    found.db = c.handle();
    found.totalChanges = changes;
    found.dataVersion = dataVersion;
    found.key = std::move(key);
    found.filter = filter;
    kept = std::move(found);
    return kept;
}

// The ids of the kept order that the cursors and the limit name.
std::vector<std::int64_t> windowOfOrder(const SearchMatches &m,
                                        const std::optional<EntryCursor> &after,
                                        const std::optional<EntryCursor> &before,
                                        const std::optional<EntryCursor> &from,
                                        std::optional<int> limit) {
    using Key = std::pair<std::int64_t, std::int64_t>;
    const auto &order = m.order;
    const auto keyOf = [](const EntryCursor &cursor) {
        return Key{entryAtToSql(cursor.entryAt), cursor.id};
    };
    // Positions in newest-first order: [0, end) is everything newer than the key.
    const auto newerThan = [&order](const Key &k) {
        return size_t(
            std::partition_point(order.begin(), order.end(), [&k](const Key &e) { return e > k; }) -
            order.begin());
    };
    const auto notOlderThan = [&order](const Key &k) {
        return size_t(std::partition_point(order.begin(), order.end(),
                                           [&k](const Key &e) { return e >= k; }) -
                      order.begin());
    };
    size_t lo = 0, hi = order.size();
    if (after)
        lo = std::max(lo, notOlderThan(keyOf(*after)));
    if (before)
        hi = std::min(hi, newerThan(keyOf(*before)));
    if (from)
        hi = std::min(hi, notOlderThan(keyOf(*from)));
    if (hi < lo)
        hi = lo;
    if (limit) {
        const size_t n = size_t(std::max(0, *limit));
        if (before)
            lo = std::max(lo, hi > n ? hi - n : 0);
        else
            hi = std::min(hi, lo + n);
    }
    std::vector<std::int64_t> window;
    window.reserve(hi - lo);
    for (size_t i = lo; i < hi; ++i)
        window.push_back(order[i].second);
    return window;
}

// The window of the matches that the cursors and the limit name, as the keyset query
// would give it: newest first, and with before, the ones nearest the cursor.
std::vector<EntryWithDetails> entriesOfMatches(db::Connection &c, const SearchMatches &m,
                                               const std::optional<EntryCursor> &after,
                                               const std::optional<EntryCursor> &before,
                                               const std::optional<EntryCursor> &from,
                                               std::optional<int> limit, bool rowContent) {
    // The window's ids, newest first.
    std::vector<std::int64_t> window;
    if (m.walked) {
        SqlCondition all{QStringLiteral("1"), {}};
        const QString sql = pagedEntrySql(QStringLiteral("SELECT id FROM entry_model WHERE "), all,
                                          after, before, from, std::nullopt);
        const size_t most = limit ? size_t(std::max(0, *limit)) : size_t(-1);
        db::Statement &s = c.cached(sql);
        s.bind(all.params);
        const db::StatementReset reset{s};
        while (window.size() < most && s.step()) {
            const std::int64_t id = integerAt(s, 0, "id");
            if (id >= 0 && size_t(id) < m.member.size() && m.member[size_t(id)])
                window.push_back(id);
        }
        // Fetched upwards from the cursor so a limit keeps the nearest; shown newest first.
        if (before)
            std::reverse(window.begin(), window.end());
    } else {
        window = windowOfOrder(m, after, before, from, limit);
    }
    std::unordered_map<std::int64_t, size_t> place;
    for (size_t i = 0; i < window.size(); ++i)
        place.emplace(window[i], i);
    std::vector<std::optional<JournalEntry>> rows(window.size());
    for (size_t start = 0; start < window.size(); start += kDetailsChunk) {
        const size_t end = std::min(window.size(), start + kDetailsChunk);
        db::Params ids;
        ids.reserve(end - start);
        for (size_t i = start; i < end; ++i)
            ids.push_back(window[i]);
        eachRow(c.cached(QStringLiteral("SELECT ") + QLatin1String(kEntryColumns) +
                         QStringLiteral(" FROM entry_model WHERE id IN (") + inList(ids.size()) +
                         QLatin1Char(')')),
                ids, [&](const db::Statement &s) {
                    JournalEntry e = readJournalEntry(s, rowContent);
                    const auto found = place.find(e.id);
                    if (found != place.end())
                        rows[found->second] = std::move(e);
                });
    }
    std::vector<JournalEntry> entries;
    entries.reserve(rows.size());
    for (std::optional<JournalEntry> &e : rows)
        if (e)
            entries.push_back(std::move(*e));
    return attachDetails(c, std::move(entries));
}

// The entries of one tag, a bit per id, for the walks of the pages after a filter's
// first: a walk through a tag on few entries passes dozens of entries per match, and
// tests each against these instead of seeking the link index. Kept while no link is
// written here (committed or not) and none by another program.
struct KeptTagMembers {
    bool registered = false;
    bool valid = false;
    bool tooMany = false; // the tag has more links than are kept
    std::int64_t tagId = -1;
    std::int64_t dataVersion = -1;
    std::uint64_t linkWrites = 0;
    std::vector<bool> member;
};

// Above this many links the walk finds a match every few entries anyway.
constexpr std::int64_t kKeptTagLinks = 50000;

void taggedFunction(sqlite3_context *context, int, sqlite3_value **args) {
    const auto *kept = static_cast<const KeptTagMembers *>(sqlite3_user_data(context));
    if (!kept->valid || kept->tooMany || sqlite3_value_int64(args[1]) != kept->tagId) {
        sqlite3_result_error(context, "qn_tagged: the tag's entries are not kept", -1);
        return;
    }
    const sqlite3_int64 id = sqlite3_value_int64(args[0]);
    sqlite3_result_int(context,
                       id >= 0 && size_t(id) < kept->member.size() && kept->member[size_t(id)]);
}

// True when the tag's entries are kept as of now (read here when they were not), so
// that qn_tagged can test them; never inside a transaction, whose writes a rollback
// could take back unseen.
bool keepTagMembers(db::Connection &c, std::int64_t tagId) {
    if (c.inTransaction())
        return false;
    auto &kept = c.kept<KeptTagMembers>();
    if (!kept.registered) {
        if (sqlite3_create_function_v2(c.handle(), "qn_tagged", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                       &kept, taggedFunction, nullptr, nullptr,
                                       nullptr) != SQLITE_OK)
            return false;
        kept.registered = true;
    }
    std::int64_t version = -1;
    eachRow(c.cached(QStringLiteral("PRAGMA data_version")), {},
            [&version](const db::Statement &s) { version = s.columnInteger(0); });
    const std::uint64_t writes = c.writesTo(QStringLiteral("entry_tag_model"));
    if (kept.valid && kept.tagId == tagId && kept.dataVersion == version &&
        kept.linkWrites == writes)
        return !kept.tooMany;
    kept.valid = false;
    kept.member.clear();
    std::int64_t links = 0;
    eachRow(
        c.cached(QStringLiteral("SELECT entry_id FROM entry_tag_model WHERE tag_id = ? LIMIT ?")),
        {tagId, kKeptTagLinks + 1}, [&](const db::Statement &s) {
            ++links;
            const std::int64_t id = s.columnInteger(0);
            if (id < 0)
                return;
            if (size_t(id) >= kept.member.size())
                kept.member.resize(size_t(id) + 1);
            kept.member[size_t(id)] = true;
        });
    kept.tooMany = links > kKeptTagLinks;
    if (kept.tooMany)
        kept.member = {};
    kept.tagId = tagId;
    kept.dataVersion = version;
    kept.linkWrites = writes;
    kept.valid = true;
    return !kept.tooMany;
}

} // namespace

std::vector<EntryWithDetails> queryEntries(db::Connection &c, const EntryFilter &filter,
                                           const std::optional<EntryCursor> &after,
                                           const std::optional<EntryCursor> &before,
                                           const std::optional<EntryCursor> &from,
                                           std::optional<int> limit, bool rowContent) {
    const EntryReadPlan plan = planEntryReads(c, filter, from, limit);
    if (searchesByMatches(c, plan))
        return entriesOfMatches(c, searchMatches(c, filter, plan.condition), after, before, from,
                                limit, rowContent);
    SqlCondition cond = plan.condition;
    // A walk below a cursor goes on from an earlier page: the tag's entries are read once
    // for it and the pages after it.
    if (!plan.byMatches && filter.tagId && (after || before || from) &&
        keepTagMembers(c, *filter.tagId))
        cond = walkingCondition(filter, true);
    const QString sql = pagedEntrySql(QStringLiteral("SELECT ") + QLatin1String(kEntryColumns) +
                                          QStringLiteral(" FROM entry_model WHERE "),
                                      cond, after, before, from, limit);
    std::vector<JournalEntry> rows = journalEntries(c, sql, cond.params, rowContent);
    // Fetched upwards from the cursor so a limit keeps the nearest; shown newest first.
    if (before)
        std::reverse(rows.begin(), rows.end());
    return attachDetails(c, std::move(rows));
}

EntryPage loadEntriesPage(db::Connection &c, const EntryPageRequest &r) {
    const SharedRead read(c);
    EntryPage page;
    const int n = std::max(0, r.limit);
    if (r.from) {
        page.entries = queryEntries(c, r.filter, std::nullopt, std::nullopt, r.from, std::nullopt,
                                    r.rowContent);
        page.hasMore = !queryEntries(c, r.filter, r.from, std::nullopt, std::nullopt, 1).empty();
    } else if (r.before) {
        page.entries =
            queryEntries(c, r.filter, std::nullopt, r.before, std::nullopt, n + 1, r.rowContent);
        page.hasMore = int(page.entries.size()) > n;
        if (page.hasMore)
            page.entries.erase(page.entries.begin());
    } else {
        page.entries =
            queryEntries(c, r.filter, r.after, std::nullopt, std::nullopt, n + 1, r.rowContent);
        page.hasMore = int(page.entries.size()) > n;
        if (page.hasMore)
            page.entries.resize(size_t(n));
    }
    return page;
}

namespace {

// Every tag a page named, by id, with its sort keys, while nothing can have changed the
// tag table: no write to it on this connection (committed or not) and none by another
// program. A page then reads only its links, from the link table's own index, instead of
// joining each link to its tag row.
struct KeptPageTags {
    struct Kept {
        Tag tag;
        QString folded, lower;
    };
    bool valid = false;
    std::int64_t dataVersion = -1;
    std::uint64_t writes = 0;
    std::unordered_map<std::int64_t, Kept> byId;
};

// The kept tags as of now, or none inside a transaction, whose writes a rollback could
// take back unseen.
KeptPageTags *currentPageTags(db::Connection &c) {
    if (c.inTransaction())
        return nullptr;
    auto &kept = c.kept<KeptPageTags>();
    std::int64_t version = -1;
    eachRow(c.cached(QStringLiteral("PRAGMA data_version")), {},
            [&version](const db::Statement &s) { version = s.columnInteger(0); });
    const std::uint64_t writes = c.writesTo(QStringLiteral("tag_model"));
    // Thousands of tags are kept at most; a journal with more reads the rest again.
    if (!kept.valid || kept.dataVersion != version || kept.writes != writes ||
        kept.byId.size() > 50000) {
        kept.byId.clear();
        kept.valid = true;
        kept.dataVersion = version;
        kept.writes = writes;
    }
    return &kept;
}

// The tags of the links, each entry's in the order the links gave them, from the kept
// ones; the tag rows not kept yet are read first. A link whose tag is gone names none.
void placeKeptTags(db::Connection &c, KeptPageTags &kept,
                   const std::vector<std::pair<size_t, std::int64_t>> &links,
                   std::vector<EntryWithDetails> &out) {
    std::vector<std::int64_t> unknown;
    for (const auto &[at, tagId] : links)
        if (!kept.byId.contains(tagId))
            unknown.push_back(tagId);
    std::sort(unknown.begin(), unknown.end());
    unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
    const db::Params missing(unknown.begin(), unknown.end());
    for (size_t start = 0; start < missing.size(); start += kDetailsChunk) {
        const size_t end = std::min(missing.size(), start + kDetailsChunk);
        const db::Params ids(missing.begin() + qsizetype(start), missing.begin() + qsizetype(end));
        eachRow(c.cached(QStringLiteral("SELECT id, uid, name, created_at FROM tag_model WHERE "
                                        "id IN (") +
                         inList(ids.size()) + QLatin1Char(')')),
                ids, [&kept](const db::Statement &s) {
                    Tag t{integerAt(s, 0, "id"), textAt(s, 1, "uid"), textAt(s, 2, "name"),
                          instantFromSql(integerAt(s, 3, "created_at"))};
                    QString folded = foldText(t.name), lower = t.name.toLower();
                    const std::int64_t id = t.id;
                    kept.byId.insert_or_assign(
                        id, KeptPageTags::Kept{std::move(t), std::move(folded), std::move(lower)});
                });
    }
    // Each entry's tags in compareTagNames order, ties in link order, as sortTags gives.
    std::vector<const KeptPageTags::Kept *> own;
    for (size_t i = 0; i < links.size();) {
        const size_t at = links[i].first;
        own.clear();
        for (; i < links.size() && links[i].first == at; ++i)
            if (const auto found = kept.byId.find(links[i].second); found != kept.byId.end())
                own.push_back(&found->second);
        sortKeepingTies(own, [](const KeptPageTags::Kept *a, const KeptPageTags::Kept *b) {
            if (const int c = QString::compare(a->folded, b->folded, Qt::CaseSensitive); c != 0)
                return c < 0;
            if (const int c = QString::compare(a->lower, b->lower, Qt::CaseSensitive); c != 0)
                return c < 0;
            return QString::compare(a->tag.name, b->tag.name, Qt::CaseSensitive) < 0;
        });
        std::vector<Tag> &tags = out[at].tags;
        tags.reserve(tags.size() + own.size());
        for (const KeptPageTags::Kept *k : own)
            tags.push_back(k->tag);
    }
}

} // namespace

std::vector<EntryWithDetails> attachDetails(db::Connection &c, std::vector<JournalEntry> entries) {
    std::vector<EntryWithDetails> out;
    if (entries.empty())
        return out;
    // Entry id to place, as a sorted list: a page's few ids need no hash nodes.
    std::vector<std::pair<std::int64_t, size_t>> index;
    index.reserve(entries.size());
    out.reserve(entries.size());
    for (JournalEntry &e : entries) {
        index.emplace_back(e.id, out.size());
        out.push_back({std::move(e), {}, {}});
    }
    std::sort(index.begin(), index.end());
    constexpr size_t kNowhere = size_t(-1);
    const auto placeOf = [&index](std::int64_t id) {
        const auto found = std::lower_bound(index.begin(), index.end(), std::pair(id, size_t(0)));
        return found != index.end() && found->first == id ? found->second : kNowhere;
    };
    KeptPageTags *keptTags = currentPageTags(c);
    std::vector<std::pair<size_t, std::int64_t>> links;
    for (size_t start = 0; start < out.size(); start += kDetailsChunk) {
        const size_t end = std::min(out.size(), start + kDetailsChunk);
        db::Params ids;
        ids.reserve(end - start);
        for (size_t i = start; i < end; ++i)
            ids.push_back(out[i].entry.id);
        // A copy: reading tag rows may grow the kept lists.
        const QString in = inList(ids.size());
        if (keptTags) {
            // The links alone, from the link table's own index, in (entry, tag) order.
            links.clear();
            eachRow(c.cached(QStringLiteral("SELECT entry_id, tag_id FROM entry_tag_model "
                                            "WHERE entry_id IN (") +
                             in + QLatin1Char(')')),
                    ids, [&](const db::Statement &s) {
                        const size_t at = placeOf(integerAt(s, 0, "entry_id"));
                        if (at != kNowhere)
                            links.emplace_back(at, integerAt(s, 1, "tag_id"));
                    });
            // Ties of the name order stay in tag id order, as the link index gives them.
            std::sort(links.begin(), links.end());
            placeKeptTags(c, *keptTags, links, out);
        } else {
            eachRow(c.cached(QStringLiteral(
                                 "SELECT entry_tag_model.entry_id, tag_model.id, tag_model.uid, "
                                 "tag_model.name, tag_model.created_at FROM entry_tag_model "
                                 "INNER JOIN tag_model ON tag_model.id = entry_tag_model.tag_id "
                                 "WHERE entry_tag_model.entry_id IN (") +
                             in + QLatin1Char(')')),
                    ids, [&](const db::Statement &s) {
                        const size_t at = placeOf(integerAt(s, 0, "entry_id"));
                        if (at == kNowhere)
                            return;
                        out[at].tags.push_back({integerAt(s, 1, "id"), textAt(s, 2, "uid"),
                                                textAt(s, 3, "name"),
                                                instantFromSql(integerAt(s, 4, "created_at"))});
                    });
        }
        eachRow(
            c.cached(QStringLiteral("SELECT id, uid, entry_id, file_name, position, width, height "
                                    "FROM photo_model WHERE entry_id IN (") +
                     in + QStringLiteral(") ORDER BY position ASC, uid ASC")),
            ids, [&](const db::Statement &s) {
                Photo p{integerAt(s, 0, "id"),       textAt(s, 1, "uid"),
                        integerAt(s, 2, "entry_id"), textAt(s, 3, "file_name"),
                        integerAt(s, 4, "position"), integerAt(s, 5, "width"),
                        integerAt(s, 6, "height")};
                const size_t at = placeOf(p.entryId);
                if (at != kNowhere)
                    out[at].photos.push_back(std::move(p));
            });
    }
    if (!keptTags)
        for (EntryWithDetails &e : out)
            sortTags(e.tags);
    return out;
}

std::vector<EntryRowWithDetails> attachEntryDetails(db::Connection &c,
                                                    std::vector<EntryModelData> rows) {
    std::vector<EntryRowWithDetails> out;
    if (rows.empty())
        return out;
    std::unordered_map<std::int64_t, size_t> index;
    out.reserve(rows.size());
    for (EntryModelData &r : rows) {
        index.emplace(r.id, out.size());
        out.push_back({std::move(r), {}, {}});
    }
    // The link's entry_id clashes with no tag column, so the joined rows read by plain name.
    const QString tagColumns = QStringLiteral("entry_tag_model.entry_id AS entry_id, tag_model.*");
    for (size_t start = 0; start < out.size(); start += kDetailsChunk) {
        const size_t end = std::min(out.size(), start + kDetailsChunk);
        db::Params ids;
        for (size_t i = start; i < end; ++i)
            ids.push_back(out[i].entry.id);
        const QString in = marks(ids.size());
        for (const db::Row &r : c.query(QStringLiteral("SELECT ") + tagColumns +
                                            " FROM entry_tag_model INNER JOIN tag_model ON "
                                            "tag_model.id = entry_tag_model.tag_id WHERE "
                                            "entry_tag_model.entry_id IN (" +
                                            in + ")",
                                        ids)) {
            auto found = index.find(r.integer(QStringLiteral("entry_id")));
            if (found != index.end())
                out[found->second].tags.push_back(readTagRow(r));
        }
        for (const db::Row &r :
             c.query(QStringLiteral("SELECT * FROM photo_model WHERE entry_id IN (") + in +
                         ") ORDER BY position ASC, uid ASC",
                     ids)) {
            PhotoModelData p = readPhotoRow(r);
            auto found = index.find(p.entryId);
            if (found != index.end())
                out[found->second].photos.push_back(std::move(p));
        }
    }
    for (EntryRowWithDetails &e : out)
        sortTagRows(e.tags);
    return out;
}

std::vector<std::pair<std::int64_t, QString>> dayIndexCounts(db::Connection &c,
                                                             const EntryFilter &filter) {
    const SqlCondition cond = buildFilterCondition(filter);
    std::vector<std::pair<std::int64_t, QString>> out;
    // One row per day of the whole journal: read by position, without building Rows.
    db::Statement &s =
        c.cached(QStringLiteral("SELECT day_key, COUNT(id) AS n FROM entry_model WHERE ") +
                 cond.sql + " GROUP BY day_key ORDER BY day_key DESC");
    s.bind(cond.params);
    while (s.step())
        out.emplace_back(s.columnInteger(1), s.columnText(0));
    s.reset();
    return out;
}

DayIndex scanDayIndex(db::Connection &c, const EntryFilter &filter) {
    return dayIndexFromRows(dayIndexCounts(c, filter));
}

DayIndex loadDayIndex(db::Connection &c, const EntryFilter &filter) {
    JournalDayIndex *kept = JournalDayIndex::of(c);
    // A kept index still current is one state of the file already: no read lock for it.
    if (kept && isEmptyFilter(filter))
        if (const DayIndex *current = kept->current(c))
            return *current;
    // The kept days and the ids counted over them come from one state of the file.
    const SharedRead read(c);
    if (isEmptyFilter(filter))
        return kept ? kept->read(c) : scanDayIndex(c, filter);
    // Planned as the page of the same filter is, so that the two share few matches.
    const EntryReadPlan plan = planEntryReads(c, filter, std::nullopt, kTimelinePageSize + 1);
    if (searchesByMatches(c, plan)) {
        if (!kept || searchWords(filter.text).isEmpty())
            return searchMatches(c, filter, plan.condition).days;
        // A search's index is counted once from its matches and from then on moved by the
        // writes, each entry a write touched tested again with the same condition.
        SqlCondition ids = buildFilterCondition(filter);
        ids.sql = QStringLiteral("SELECT id FROM entry_model WHERE ") + ids.sql;
        if (std::optional<DayIndex> moved = kept->keptEntries(c, ids.sql, ids.params))
            return std::move(*moved);
        const SearchMatches &m = searchMatches(c, filter, plan.condition);
        kept->keepEntries(c, ids.sql, ids.params, idsOfMatches(m));
        return m.days;
    }
    // Many matches: counted over their ids and the kept day of each entry. The ids come
    // from the smallest source: a tag's links, the photo rows, else the mood index.
    if (kept && searchWords(filter.text).isEmpty()) {
        SqlCondition ids;
        if (filter.tagId && !filter.mood && !filter.withPhotos) {
            ids = {QStringLiteral("SELECT entry_id FROM entry_tag_model WHERE tag_id = ?"),
                   {*filter.tagId}};
        } else if (filter.withPhotos && !filter.mood && !filter.tagId) {
            ids = {QStringLiteral("SELECT entry_id FROM photo_model"), {}};
        } else {
            ids = buildFilterCondition(filter);
            ids.sql = QStringLiteral("SELECT id FROM entry_model WHERE ") + ids.sql;
        }
        if (std::optional<DayIndex> counted = kept->readEntries(c, ids.sql, ids.params))
            return std::move(*counted);
    }
    return scanDayIndex(c, filter);
}

std::vector<EntryWithDetails> entriesOfDay(db::Connection &c, const QString &dayKey,
                                           const std::vector<std::int64_t> &detailsKnown) {
    std::vector<JournalEntry> rows =
        journalEntries(c,
                       QStringLiteral("SELECT ") + QLatin1String(kEntryColumns) +
                           QStringLiteral(" FROM entry_model WHERE day_key = ? "
                                          "ORDER BY entry_at DESC, id DESC"),
                       {dayKey});
    if (detailsKnown.empty())
        return attachDetails(c, std::move(rows));
    const auto known = [&detailsKnown](const JournalEntry &e) {
        return std::binary_search(detailsKnown.begin(), detailsKnown.end(), e.id);
    };
    std::vector<JournalEntry> unknown;
    for (const JournalEntry &e : rows)
        if (!known(e))
            unknown.push_back(e);
    std::vector<EntryWithDetails> detailed = attachDetails(c, std::move(unknown));
    std::vector<EntryWithDetails> out;
    out.reserve(rows.size());
    auto next = detailed.begin();
    for (JournalEntry &e : rows) {
        if (known(e))
            out.push_back(EntryWithDetails{std::move(e), {}, {}});
        else if (next != detailed.end())
            out.push_back(std::move(*next++));
    }
    return out;
}

std::vector<EntryWithDetails> allEntriesWithDetails(db::Connection &c) {
    return attachDetails(c,
                         journalEntries(c,
                                        QStringLiteral("SELECT ") + QLatin1String(kEntryColumns) +
                                            QStringLiteral(" FROM entry_model ORDER BY id ASC"),
                                        {}));
}

std::vector<EntryWithDetails> entriesWithDetailsAfter(db::Connection &c, std::int64_t afterId,
                                                      int limit) {
    return attachDetails(c,
                         journalEntries(c,
                                        QStringLiteral("SELECT ") + QLatin1String(kEntryColumns) +
                                            QStringLiteral(" FROM entry_model WHERE id > ? "
                                                           "ORDER BY id ASC LIMIT ?"),
                                        {afterId, std::int64_t(limit)}));
}

std::vector<EntryByUid> entriesByUid(db::Connection &c, const QStringList &uids) {
    std::vector<EntryByUid> out;
    constexpr qsizetype kChunk = 500;
    for (qsizetype start = 0; start < uids.size(); start += kChunk) {
        db::Params params;
        for (qsizetype i = start; i < std::min(uids.size(), start + kChunk); ++i)
            params.push_back(uids[i]);
        const QString &in = inList(params.size());
        eachRow(c.cached(QStringLiteral(
                             "SELECT e.id, e.uid, e.updated_at, COUNT(p.id), "
                             "COALESCE(MAX(p.position) + 1, 0) FROM entry_model e "
                             "LEFT JOIN photo_model p ON p.entry_id = e.id WHERE e.uid IN (") +
                         in + QStringLiteral(") GROUP BY e.id")),
                params, [&out](const db::Statement &s) {
                    out.push_back({integerAt(s, 0, "id"), textAt(s, 1, "uid"),
                                   instantFromSql(integerAt(s, 2, "updated_at")),
                                   int(integerAt(s, 3, "photos")), integerAt(s, 4, "next")});
                });
    }
    return out;
}

QSet<QString> photoUidsPresent(db::Connection &c, const QStringList &uids) {
    QSet<QString> out;
    constexpr qsizetype kChunk = 500;
    for (qsizetype start = 0; start < uids.size(); start += kChunk) {
        db::Params params;
        for (qsizetype i = start; i < std::min(uids.size(), start + kChunk); ++i)
            params.push_back(uids[i]);
        eachRow(c.cached(QStringLiteral("SELECT uid FROM photo_model WHERE uid IN (") +
                         inList(params.size()) + QLatin1Char(')')),
                params, [&out](const db::Statement &s) { out.insert(textAt(s, 0, "uid")); });
    }
    return out;
}

std::vector<std::pair<QString, QString>> photoFilesInEntryOrder(db::Connection &c) {
    std::vector<std::pair<QString, QString>> out;
    eachRow(c.cached(QStringLiteral("SELECT uid, file_name FROM photo_model "
                                    "ORDER BY entry_id ASC, position ASC, uid ASC")),
            {}, [&out](const db::Statement &s) {
                out.emplace_back(textAt(s, 0, "uid"), textAt(s, 1, "file_name"));
            });
    return out;
}

std::vector<PhotoFileRow> photoFilesInEntryOrderAfter(db::Connection &c,
                                                      const std::optional<PhotoFileRow> &after,
                                                      int limit) {
    std::vector<PhotoFileRow> out;
    const auto add = [&out](const db::Statement &s) {
        out.push_back({integerAt(s, 0, "entry_id"), integerAt(s, 1, "position"),
                       textAt(s, 2, "uid"), textAt(s, 3, "file_name")});
    };
    if (!after) {
        eachRow(
            c.cached(QStringLiteral("SELECT entry_id, position, uid, file_name FROM photo_model "
                                    "ORDER BY entry_id ASC, position ASC, uid ASC LIMIT ?")),
            {std::int64_t(limit)}, add);
    } else {
        eachRow(
            c.cached(QStringLiteral("SELECT entry_id, position, uid, file_name FROM photo_model "
                                    "WHERE (entry_id, position, uid) > (?, ?, ?) "
                                    "ORDER BY entry_id ASC, position ASC, uid ASC LIMIT ?")),
            {after->entryId, after->position, after->uid, std::int64_t(limit)}, add);
    }
    return out;
}

QSet<QString> dayKeysWithEntries(db::Connection &c, const QString &first, const QString &last) {
    QSet<QString> days;
    eachRow(c.cached(QStringLiteral(
                "SELECT DISTINCT day_key FROM entry_model WHERE day_key BETWEEN ? AND ?")),
            {first, last},
            [&days](const db::Statement &s) { days.insert(textAt(s, 0, "day_key")); });
    return days;
}

std::map<QString, std::vector<std::optional<QnMood>>>
monthMoods(db::Connection &c, const QString &first, const QString &last) {
    std::map<QString, std::vector<std::optional<QnMood>>> out;
    // Rows come day by day in time order: the day's text is made, and its list found,
    // only when the day changes.
    std::vector<std::optional<QnMood>> *day = nullptr;
    QByteArray dayBytes;
    eachRow(c.cached(QStringLiteral(
                "SELECT day_key, mood FROM entry_model WHERE day_key BETWEEN ? AND ? "
                "ORDER BY entry_at ASC, id ASC")),
            {first, last}, [&](const db::Statement &s) {
                const int type = s.columnType(0);
                if (type != SQLITE_TEXT && type != SQLITE_BLOB)
                    wrongType("day_key", type, "TEXT");
                const auto *text =
                    reinterpret_cast<const char *>(sqlite3_column_text(s.handle(), 0));
                const int bytes = sqlite3_column_bytes(s.handle(), 0);
                if (!day || dayBytes.size() != bytes ||
                    std::memcmp(dayBytes.constData(), text, size_t(bytes)) != 0) {
                    dayBytes = QByteArray(text, bytes);
                    day = &out[textFromUtf8(dayBytes)];
                }
                std::optional<QnMood> m;
                if (s.columnType(1) == SQLITE_INTEGER)
                    m = moodFromValue(std::optional<std::int64_t>(s.columnInteger(1)));
                day->push_back(m);
            });
    return out;
}

std::int64_t countEntries(db::Connection &c) {
    // The kept day index counts every entry, and the copy a closing left tells its count
    // before its days are read; building the index here serves the timeline's next read.
    if (JournalDayIndex *kept = JournalDayIndex::of(c); kept && !c.inTransaction()) {
        if (const std::optional<std::int64_t> told = kept->total(c))
            return *told;
        return kept->read(c).total;
    }
    std::int64_t n = 0;
    eachRow(c.cached(QStringLiteral("SELECT COUNT(*) FROM entry_model")), {},
            [&n](const db::Statement &s) { n = s.columnInteger(0); });
    return n;
}

bool hasEntries(db::Connection &c) {
    bool any = false;
    eachRow(c.cached(QStringLiteral("SELECT 1 FROM entry_model LIMIT 1")), {},
            [&any](const db::Statement &) { any = true; });
    return any;
}

bool isBulkInsert(std::int64_t rows) {
    return rows > std::int64_t(SearchIndex::kMostKept);
}

void withoutInsertTriggers(db::Connection &c, const std::function<void()> &fn) {
    QN_ASSERT(c.inTransaction(), return fn());
    std::vector<std::pair<QString, QString>> triggers; // name, statement
    for (const db::Row &r : c.query(
             QStringLiteral("SELECT name, sql FROM sqlite_temp_master WHERE type = 'trigger' AND "
                            "sql LIKE '% AFTER INSERT ON main.%'")))
        triggers.emplace_back(r.text("name"), r.text("sql"));
    for (const auto &[name, sql] : triggers)
        c.execute(QStringLiteral("DROP TRIGGER temp.\"") + name + u'"');
    fn();
    // The stored text leaves TEMP out; without it the trigger would go into the file.
    const QString stored = QStringLiteral("CREATE TRIGGER ");
    for (auto &[name, sql] : triggers) {
        QN_ASSERT(sql.startsWith(stored), continue);
        c.execute(sql.replace(0, stored.size(), QStringLiteral("CREATE TEMP TRIGGER ")));
    }
    if (JournalDayIndex *days = JournalDayIndex::of(c))
        days->invalidate();
    if (JournalEntryChanges *entries = JournalEntryChanges::of(c))
        entries->touchedUnseen();
    if (SearchIndex *search = SearchIndex::of(c))
        search->changedUnseen();
}

std::optional<std::int64_t> knownEntryCount(db::Connection &c) {
    // The copy a closing left tells its count 10-25 ms after the journal opens, about when
    // the window first asks: worth a short wait, so the count is in the first frame rather
    // than behind the reads of the low lane.
    if (JournalDayIndex *kept = JournalDayIndex::of(c)) {
        if (const std::optional<std::int64_t> told = kept->total(c, std::chrono::milliseconds(30)))
            return told;
    }
    return hasEntries(c) ? std::nullopt : std::optional<std::int64_t>(0);
}

void checkJournal(db::Connection &c) {
    eachRow(c.cached(QStringLiteral("SELECT id FROM entry_model LIMIT 1")), {},
            [](const db::Statement &) {});
}

namespace {

std::vector<Tag> readTagList(db::Connection &c) {
    // The four columns a tag shows, read by position, and sorted on keys folded once: with
    // 20,000 tags the read of every column by name and the sort of the rows took 30 ms.
    std::vector<Tag> tags;
    eachRow(c.cached(QStringLiteral("SELECT id, uid, name, created_at FROM tag_model ORDER BY id")),
            {}, [&tags](const db::Statement &s) {
                tags.push_back({integerAt(s, 0, "id"), textAt(s, 1, "uid"), textAt(s, 2, "name"),
                                instantFromSql(integerAt(s, 3, "created_at"))});
            });
    sortByTagName(tags, [](const Tag &t) -> const QString & { return t.name; });
    return tags;
}

// The sorted list as last read on this connection, while no write here (committed or
// not) and none by another program can have changed the tag table.
struct KeptTagList {
    bool valid = false;
    std::int64_t dataVersion = -1;
    std::uint64_t writes = 0;
    std::vector<Tag> tags;
};

std::int64_t dataVersionNow(db::Connection &c) {
    std::int64_t version = -1;
    eachRow(c.cached(QStringLiteral("PRAGMA data_version")), {},
            [&version](const db::Statement &s) { version = s.columnInteger(0); });
    return version;
}

} // namespace

std::vector<Tag> listTags(db::Connection &c) {
    // With thousands of tags, reading and sorting them costs more than a page: the list
    // is read again only when the table may have changed.
    if (c.inTransaction())
        return readTagList(c);
    auto &kept = c.kept<KeptTagList>();
    const std::int64_t version = dataVersionNow(c);
    const std::uint64_t writes = c.writesTo(QStringLiteral("tag_model"));
    if (!kept.valid || kept.dataVersion != version || kept.writes != writes)
        kept = {true, version, writes, readTagList(c)};
    return kept.tags;
}

namespace {

std::map<std::int64_t, std::int64_t> countTagUsage(db::Connection &c) {
    std::map<std::int64_t, std::int64_t> counts;
    // COUNT(*) is COUNT(entry_id) of a NOT NULL column, but it reads the tag index alone,
    // not every link row behind it.
    eachRow(c.cached(QStringLiteral(
                "SELECT tag_id, COUNT(*) AS n FROM entry_tag_model GROUP BY tag_id")),
            {},
            [&counts](const db::Statement &s) { counts[s.columnInteger(0)] = s.columnInteger(1); });
    return counts;
}

// The counts as last read on this connection, while nothing can have moved them: no
// write to the link table here (committed or not) and none by another program.
struct KeptTagCounts {
    bool valid = false;
    bool cacheTried = false;
    std::int64_t dataVersion = -1;
    std::uint64_t linkWrites = 0;
    std::map<std::int64_t, std::int64_t> counts;
    // The file's stamp the copy in the cache folder holds these counts for, if it does.
    std::optional<JournalFileStamp> onDisk;
};

bool isCurrent(db::Connection &c, const KeptTagCounts &kept) {
    return kept.valid && kept.linkWrites == c.writesTo(QStringLiteral("entry_tag_model")) &&
           kept.dataVersion == dataVersionNow(c);
}

} // namespace

std::map<std::int64_t, std::int64_t> tagUsageCounts(db::Connection &c) {
    // Inside a transaction its own writes count, and a rollback could take them back.
    if (c.inTransaction())
        return countTagUsage(c);
    auto &kept = c.kept<KeptTagCounts>();
    if (isCurrent(c, kept))
        return kept.counts;
    kept.valid = false;
    const QString folder = c.cacheFolder();
    std::optional<JournalFileStamp> before =
        folder.isEmpty() ? std::nullopt : journalFileStamp(c.path());
    const std::int64_t version = dataVersionNow(c);
    const std::uint64_t writes = c.writesTo(QStringLiteral("entry_tag_model"));
    // The first read after opening may take the copy a closing left, when the file is
    // still as it was then.
    if (!kept.cacheTried && before) {
        kept.cacheTried = true;
        if (auto cached = TagCountCache::load(folder, c.path(), *before)) {
            kept = {true, true, version, writes, std::move(*cached), before};
            return kept.counts;
        }
    }
    kept.counts = countTagUsage(c);
    kept.dataVersion = version;
    kept.linkWrites = writes;
    kept.valid = true;
    kept.cacheTried = true;
    kept.onDisk = std::nullopt;
    // Kept on disk only when nothing wrote while it was counted.
    if (before && before == journalFileStamp(c.path()) &&
        TagCountCache::save(folder, c.path(), *before, kept.counts))
        kept.onDisk = before;
    return kept.counts;
}

void saveKeptTagCounts(db::Connection &c) {
    const QString folder = c.cacheFolder();
    if (folder.isEmpty() || c.inTransaction())
        return;
    auto &kept = c.kept<KeptTagCounts>();
    if (!isCurrent(c, kept))
        return;
    const auto stamp = journalFileStamp(c.path());
    // The copy on disk holds these counts for the file as it is: nothing to write again.
    if (!stamp ||
        (stamp == kept.onDisk && QFileInfo::exists(TagCountCache::fileFor(folder, c.path()))))
        return;
    if (TagCountCache::save(folder, c.path(), *stamp, kept.counts))
        kept.onDisk = stamp;
}

std::optional<TagModelData> findTagByNormalizedName(db::Connection &c, const QString &normalized) {
    auto r = c.queryOne(
        QStringLiteral("SELECT * FROM tag_model WHERE normalized_name = ? ORDER BY id ASC LIMIT 1"),
        {normalized});
    return r ? std::optional(readTagRow(*r)) : std::nullopt;
}

std::vector<Prompt> listPrompts(db::Connection &c) {
    std::vector<Prompt> out;
    for (const db::Row &r : c.query(QStringLiteral(
             "SELECT * FROM prompt_model ORDER BY position ASC, created_at ASC, uid ASC")))
        out.push_back(promptFrom(readPromptRow(r)));
    return out;
}

std::optional<PromptModelData> findPromptByNormalizedText(db::Connection &c,
                                                          const QString &normalized) {
    auto r = c.queryOne(
        QStringLiteral(
            "SELECT * FROM prompt_model WHERE normalized_text = ? ORDER BY id ASC LIMIT 1"),
        {normalized});
    return r ? std::optional(readPromptRow(*r)) : std::nullopt;
}

std::int64_t nextPromptPosition(db::Connection &c) {
    const auto r = c.queryOne(QStringLiteral("SELECT MAX(position) AS m FROM prompt_model"));
    const auto max = r->optionalInteger(QStringLiteral("m"));
    return max ? *max + 1 : 0;
}

std::optional<EntryModelData> findEntryRowById(db::Connection &c, std::int64_t id) {
    auto r = c.queryOne(QStringLiteral("SELECT * FROM entry_model WHERE id = ?"), {id});
    return r ? std::optional(readEntryRow(*r)) : std::nullopt;
}

std::optional<PromptModelData> findPromptRowById(db::Connection &c, std::int64_t id) {
    auto r = c.queryOne(QStringLiteral("SELECT * FROM prompt_model WHERE id = ?"), {id});
    return r ? std::optional(readPromptRow(*r)) : std::nullopt;
}

std::optional<TagModelData> findTagRowById(db::Connection &c, std::int64_t id) {
    auto r = c.queryOne(QStringLiteral("SELECT * FROM tag_model WHERE id = ?"), {id});
    return r ? std::optional(readTagRow(*r)) : std::nullopt;
}

std::optional<PhotoModelData> findPhotoRowById(db::Connection &c, std::int64_t id) {
    auto r = c.queryOne(QStringLiteral("SELECT * FROM photo_model WHERE id = ?"), {id});
    return r ? std::optional(readPhotoRow(*r)) : std::nullopt;
}

std::vector<PhotoModelData> photosOfEntry(db::Connection &c, std::int64_t entryId) {
    std::vector<PhotoModelData> out;
    for (const db::Row &r :
         c.query(QStringLiteral(
                     "SELECT * FROM photo_model WHERE entry_id = ? ORDER BY position ASC, uid ASC"),
                 {entryId}))
        out.push_back(readPhotoRow(r));
    return out;
}

std::vector<TagModelData> tagsOfEntry(db::Connection &c, std::int64_t entryId) {
    std::vector<TagModelData> out;
    for (const db::Row &r : c.query(QStringLiteral("SELECT ") + prefixedColumns(tagModelTable()) +
                                        " FROM tag_model INNER JOIN entry_tag_model ON "
                                        "entry_tag_model.tag_id = tag_model.id WHERE "
                                        "entry_tag_model.entry_id = ?",
                                    {entryId}))
        out.push_back(readTagRow(r, QStringLiteral("tag_model")));
    sortTagRows(out);
    return out;
}

std::optional<EntryWithDetails> loadEntryDetails(db::Connection &c, std::int64_t id) {
    std::vector<EntryWithDetails> one =
        attachDetails(c, journalEntries(c,
                                        QStringLiteral("SELECT ") + QLatin1String(kEntryColumns) +
                                            QStringLiteral(" FROM entry_model WHERE id = ?"),
                                        {id}));
    if (one.empty())
        return std::nullopt;
    return std::move(one.front());
}

std::optional<EntryWithDetails> loadEntryRow(db::Connection &c, std::int64_t id) {
    std::vector<JournalEntry> one =
        journalEntries(c,
                       QStringLiteral("SELECT ") + QLatin1String(kEntryColumns) +
                           QStringLiteral(" FROM entry_model WHERE id = ?"),
                       {id});
    if (one.empty())
        return std::nullopt;
    return EntryWithDetails{std::move(one.front()), {}, {}};
}

bool hasTombstones(db::Connection &c, const QString &entity) {
    bool any = false;
    eachRow(c.cached(QStringLiteral("SELECT 1 FROM sync_tombstone_model WHERE entity = ? LIMIT 1")),
            {entity}, [&any](const db::Statement &) { any = true; });
    return any;
}

std::optional<SyncTombstoneModelData> findTombstone(db::Connection &c, const QString &entity,
                                                    const QString &uid) {
    auto r = c.queryOne(
        QStringLiteral("SELECT * FROM sync_tombstone_model WHERE entity = ? AND uid = ?"),
        {entity, uid});
    return r ? std::optional(readTombstoneRow(*r)) : std::nullopt;
}

std::optional<QString> entryDeletionStamp(db::Connection &c, const std::optional<QString> &uid) {
    if (!uid)
        return std::nullopt;
    if (auto marker = findTombstone(c, QStringLiteral("entry"), *uid);
        marker && !marker->hlc.isEmpty())
        return marker->hlc;
    return std::nullopt;
}

EntrySnapshot readEntrySnapshot(db::Connection &c, std::int64_t id,
                                const std::optional<QString> &uid) {
    EntrySnapshot s;
    s.entryId = id;
    if (auto row = findEntryRowById(c, id)) {
        if (!row->hlc.isEmpty())
            s.lastStamp = row->hlc;
        EntryRowWithDetails joined{std::move(*row), tagsOfEntry(c, id), photosOfEntry(c, id)};
        s.details = mapEntryDetails(joined);
        return s;
    }
    s.lastStamp = entryDeletionStamp(c, uid);
    return s;
}

EntrySnapshot readEntryRowSnapshot(db::Connection &c, std::int64_t id,
                                   const std::optional<QString> &uid) {
    EntrySnapshot s;
    s.entryId = id;
    if (auto row = findEntryRowById(c, id)) {
        if (!row->hlc.isEmpty())
            s.lastStamp = row->hlc;
        s.details = mapEntryDetails(EntryRowWithDetails{std::move(*row), {}, {}});
        return s;
    }
    s.lastStamp = entryDeletionStamp(c, uid);
    return s;
}

} // namespace queries
} // namespace qn
