#include "app/store/journal_queries.h"

#include <algorithm>
#include <unordered_map>

#include "app/store/day_keys.h"
#include "app/store/text_fold.h"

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

// compareTagNames order, folding each name once instead of once per comparison.
void sortTagRows(std::vector<TagModelData> &tags) {
    if (tags.size() < 2)
        return;
    struct Keyed {
        QString folded, lower;
        size_t position;
        TagModelData row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(tags.size());
    for (TagModelData &t : tags)
        keyed.push_back({foldText(t.name), t.name.toLower(), keyed.size(), std::move(t)});
    // The original position settles equal names, so the order is as stable as the input's.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (const int c = QString::compare(a.folded, b.folded, Qt::CaseSensitive); c != 0)
            return c < 0;
        if (const int c = QString::compare(a.lower, b.lower, Qt::CaseSensitive); c != 0)
            return c < 0;
        if (const int c = QString::compare(a.row.name, b.row.name, Qt::CaseSensitive); c != 0)
            return c < 0;
        return a.position < b.position;
    });
    for (size_t i = 0; i < tags.size(); ++i)
        tags[i] = std::move(keyed[i].row);
}

} // namespace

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
        c.sql += QStringLiteral(" AND id IN (SELECT entry_id FROM entry_tag_model WHERE tag_id = ?)");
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
    auto add = [&](const EntryCursor &cursor, const char *sql) {
        cond.sql += QLatin1String(sql);
        const std::int64_t t = entryAtToSql(cursor.entryAt);
        cond.params.insert(cond.params.end(), {t, t, cursor.id});
    };
    if (after)
        add(*after, " AND (entry_at < ? OR (entry_at = ? AND id < ?))");
    if (before)
        add(*before, " AND (entry_at > ? OR (entry_at = ? AND id > ?))");
    if (from)
        add(*from, " AND (entry_at > ? OR (entry_at = ? AND id >= ?))");
    QString sql = QStringLiteral("SELECT * FROM entry_model WHERE ") + cond.sql +
                  (before ? QStringLiteral(" ORDER BY entry_at ASC, id ASC")
                          : QStringLiteral(" ORDER BY entry_at DESC, id DESC"));
    if (limit) {
        sql += QStringLiteral(" LIMIT ?");
        cond.params.push_back(std::int64_t(*limit));
    }
    std::vector<EntryModelData> rows = entryRows(c, sql, cond.params);
    // Fetched upwards from the cursor so a limit keeps the nearest; shown newest first.
    if (before)
        std::reverse(rows.begin(), rows.end());
    return attachEntryDetails(c, std::move(rows));
}

EntryPage loadEntriesPage(db::Connection &c, const EntryPageRequest &r) {
    EntryPage page;
    std::vector<EntryRowWithDetails> rows;
    const int n = std::max(0, r.limit);
    if (r.from) {
        rows = queryEntriesPage(c, r.filter, std::nullopt, std::nullopt, r.from, std::nullopt);
        page.hasMore = !queryEntriesPage(c, r.filter, r.from, std::nullopt, std::nullopt, 1).empty();
    } else if (r.before) {
        rows = queryEntriesPage(c, r.filter, std::nullopt, r.before, std::nullopt, n + 1);
        page.hasMore = int(rows.size()) > n;
        if (page.hasMore)
            rows.erase(rows.begin());
    } else {
        rows = queryEntriesPage(c, r.filter, r.after, std::nullopt, std::nullopt, n + 1);
        page.hasMore = int(rows.size()) > n;
        if (page.hasMore)
            rows.resize(size_t(n));
    }
    page.entries = mapEntryDetails(rows);
    return page;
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
                                            "entry_tag_model.entry_id IN (" + in + ")",
                                        ids)) {
            auto found = index.find(r.integer(QStringLiteral("entry_id")));
            if (found != index.end())
                out[found->second].tags.push_back(readTagRow(r));
        }
        for (const db::Row &r : c.query(QStringLiteral("SELECT * FROM photo_model WHERE entry_id IN (") +
                                            in + ") ORDER BY position ASC, uid ASC",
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
    db::Statement &s = c.cached(QStringLiteral("SELECT day_key, COUNT(id) AS n FROM entry_model WHERE ") +
                                cond.sql + " GROUP BY day_key ORDER BY day_key DESC");
    s.bind(cond.params);
    while (s.step())
        out.emplace_back(s.columnInteger(1), s.columnText(0));
    s.reset();
    return out;
}

DayIndex loadDayIndex(db::Connection &c, const EntryFilter &filter) {
    auto rows = dayIndexCounts(c, filter);
    std::erase_if(rows, [](const auto &r) { return r.first < 1; });
    const auto newerFirst = [](const auto &a, const auto &b) {
        return QString::compare(a.second, b.second, Qt::CaseSensitive) > 0;
    };
    // SQLite already grouped them newest first; sort only when its collation disagreed.
    // Each day is one group, so no two rows compare equal and any sort is stable.
    if (!std::is_sorted(rows.begin(), rows.end(), newerFirst))
        std::sort(rows.begin(), rows.end(), newerFirst);
    DayIndex index;
    index.days.reserve(qsizetype(rows.size()));
    index.counts.reserve(rows.size());
    for (const auto &[count, day] : rows) {
        index.days << day;
        index.counts.push_back(count);
        index.total += count;
    }
    return index;
}

std::vector<EntryWithDetails> entriesOfDay(db::Connection &c, const QString &dayKey) {
    return mapEntryDetails(attachEntryDetails(
        c, entryRows(c, QStringLiteral("SELECT * FROM entry_model WHERE day_key = ? ORDER BY entry_at DESC, id DESC"),
                     {dayKey})));
}

std::vector<EntryWithDetails> allEntriesWithDetails(db::Connection &c) {
    return mapEntryDetails(
        attachEntryDetails(c, entryRows(c, QStringLiteral("SELECT * FROM entry_model ORDER BY id ASC"), {})));
}

QSet<QString> dayKeysWithEntries(db::Connection &c, const QString &first, const QString &last) {
    QSet<QString> days;
    for (const db::Row &r : c.query(QStringLiteral("SELECT DISTINCT day_key FROM entry_model WHERE day_key BETWEEN ? AND ?"),
                                    {first, last}))
        days.insert(r.text(QStringLiteral("day_key")));
    return days;
}

std::map<QString, std::vector<std::optional<QnMood>>> monthMoods(db::Connection &c,
                                                                 const QString &first,
                                                                 const QString &last) {
    std::map<QString, std::vector<std::optional<QnMood>>> out;
    for (const db::Row &r : c.query(QStringLiteral("SELECT day_key, mood FROM entry_model WHERE day_key BETWEEN ? AND ? ORDER BY entry_at ASC, id ASC"),
                                    {first, last})) {
        const db::SqlValue &mood = r.value(QStringLiteral("mood"));
        std::optional<QnMood> m;
        if (auto i = std::get_if<std::int64_t>(&mood))
            m = moodFromValue(std::optional<std::int64_t>(*i));
        out[r.text(QStringLiteral("day_key"))].push_back(m);
    }
    return out;
}

std::int64_t countEntries(db::Connection &c) {
    return c.queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM entry_model"))->integer(QStringLiteral("n"));
}

std::vector<Tag> listTags(db::Connection &c) {
    std::vector<TagModelData> rows;
    for (const db::Row &r : c.query(QStringLiteral("SELECT * FROM tag_model")))
        rows.push_back(readTagRow(r));
    sortTagRows(rows);
    std::vector<Tag> tags;
    for (const TagModelData &t : rows)
        tags.push_back(tagFrom(t));
    return tags;
}

std::map<std::int64_t, std::int64_t> tagUsageCounts(db::Connection &c) {
    std::map<std::int64_t, std::int64_t> counts;
    for (const db::Row &r : c.query(QStringLiteral("SELECT tag_id, COUNT(entry_id) AS n FROM entry_tag_model GROUP BY tag_id")))
        counts[r.integer(QStringLiteral("tag_id"))] = r.integer(QStringLiteral("n"));
    return counts;
}

std::optional<TagModelData> findTagByNormalizedName(db::Connection &c, const QString &normalized) {
    auto r = c.queryOne(QStringLiteral("SELECT * FROM tag_model WHERE normalized_name = ? ORDER BY id ASC LIMIT 1"),
                        {normalized});
    return r ? std::optional(readTagRow(*r)) : std::nullopt;
}

std::vector<Prompt> listPrompts(db::Connection &c) {
    std::vector<Prompt> out;
    for (const db::Row &r : c.query(QStringLiteral("SELECT * FROM prompt_model ORDER BY position ASC, created_at ASC, uid ASC")))
        out.push_back(promptFrom(readPromptRow(r)));
    return out;
}

std::optional<PromptModelData> findPromptByNormalizedText(db::Connection &c, const QString &normalized) {
    auto r = c.queryOne(QStringLiteral("SELECT * FROM prompt_model WHERE normalized_text = ? ORDER BY id ASC LIMIT 1"),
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
    for (const db::Row &r : c.query(QStringLiteral("SELECT * FROM photo_model WHERE entry_id = ? ORDER BY position ASC, uid ASC"),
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
    auto row = findEntryRowById(c, id);
    if (!row)
        return std::nullopt;
    EntryRowWithDetails joined{std::move(*row), tagsOfEntry(c, id), photosOfEntry(c, id)};
    return mapEntryDetails(joined);
}

std::optional<SyncTombstoneModelData> findTombstone(db::Connection &c, const QString &entity,
                                                    const QString &uid) {
    auto r = c.queryOne(QStringLiteral("SELECT * FROM sync_tombstone_model WHERE entity = ? AND uid = ?"),
                        {entity, uid});
    return r ? std::optional(readTombstoneRow(*r)) : std::nullopt;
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
    if (uid) {
        if (auto marker = findTombstone(c, QStringLiteral("entry"), *uid); marker && !marker->hlc.isEmpty())
            s.lastStamp = marker->hlc;
    }
    return s;
}

} // namespace queries
} // namespace qn
