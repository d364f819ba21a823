#include "app/store/journal_day_index.h"

#include <QFileInfo>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <numeric>
#include <sqlite3.h>
#include <utility>

#include "app/store/day_index_cache.h"
#include "app/store/stable_order.h"
#include "core/utf8_text.h"

namespace qn {
namespace {

bool newerFirst(const QString &a, const QString &b) {
    return QString::compare(a, b, Qt::CaseSensitive) > 0;
}

// Waits for what the copy's thread gives. A read that gives way stops here when other work
// comes, and waits again when it runs again; the copy goes on being read meanwhile. False
// once `within` has passed.
template <class Future>
bool awaitCopy(const Future &f, db::Connection &c,
               std::optional<std::chrono::milliseconds> within = std::nullopt) {
    const auto until =
        std::chrono::steady_clock::now() + within.value_or(std::chrono::milliseconds(0));
    while (f.wait_for(std::chrono::microseconds(500)) != std::future_status::ready) {
        if (within && std::chrono::steady_clock::now() >= until)
            return false;
        if (c.shouldGiveWay())
            throw db::DatabaseError("gave way to other work", SQLITE_INTERRUPT);
    }
    return true;
}

// Read as the scans read it, so a day key of another storage class lands alike.
QString dayText(sqlite3_value *v) {
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return textFromUtf8(QByteArrayView(text, text ? sqlite3_value_bytes(v) : 0));
}

void dayIndexChangeFunction(sqlite3_context *context, int argc, sqlite3_value **argv) {
    auto *index = static_cast<JournalDayIndex *>(sqlite3_user_data(context));
    if (argc == 3)
        index->rowDayChanged(sqlite3_value_int64(argv[0]), dayText(argv[1]),
                             sqlite3_value_int(argv[2]));
}

const char *const kTriggers[] = {
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_day_index_insert AFTER INSERT ON main.entry_model "
    "BEGIN SELECT qn_day_index_change(NEW.id, NEW.day_key, 1); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_day_index_delete AFTER DELETE ON main.entry_model "
    "BEGIN SELECT qn_day_index_change(OLD.id, OLD.day_key, -1); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_day_index_move AFTER UPDATE OF day_key, id ON "
    "main.entry_model WHEN OLD.day_key IS NOT NEW.day_key OR OLD.id IS NOT NEW.id BEGIN "
    "SELECT qn_day_index_change(OLD.id, OLD.day_key, -1); "
    "SELECT qn_day_index_change(NEW.id, NEW.day_key, 1); END",
};

// Ids more spread out than this are not kept in a table by id.
bool denseEnough(std::int64_t maxId, std::int64_t rows) {
    return maxId >= 0 && maxId <= 4 * rows + 1'000'000;
}

} // namespace

DayIndex dayIndexFromRows(std::vector<std::pair<std::int64_t, QString>> rows) {
    std::erase_if(rows, [](const auto &r) { return r.first < 1; });
    const auto order = [](const auto &a, const auto &b) { return newerFirst(a.second, b.second); };
    // SQLite already grouped them newest first; sort only when its collation disagreed.
    if (!std::is_sorted(rows.begin(), rows.end(), order))
        sortKeepingTies(rows, order);
    DayIndex index;
    index.days.reserve(qsizetype(rows.size()));
    index.counts.reserve(rows.size());
    for (auto &[count, day] : rows) {
        index.days << std::move(day);
        index.counts.push_back(count);
        index.total += count;
    }
    return index;
}

void JournalDayIndex::install(db::Connection &c) {
    std::unique_ptr<JournalDayIndex> index(new JournalDayIndex(c));
    // Direct-only: the file's own schema can never call it; temporary triggers may.
    const int rc = sqlite3_create_function_v2(c.handle(), "qn_day_index_change", 3,
                                              SQLITE_UTF8 | SQLITE_DIRECTONLY, index.get(),
                                              dayIndexChangeFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        c.fail(rc);
    // A row that REPLACE pushes out must be counted as deleted.
    c.execute(QStringLiteral("PRAGMA recursive_triggers = ON"));

    for (const char *sql : kTriggers)
        c.execute(QString::fromLatin1(sql));
    index->startReadingCopy(c);
    c.setObserver(std::move(index));
}

struct JournalDayIndex::ReadingCopy {
    JournalFileStamp stamp;
    // The copy's count of entries, told before the rest is read; none when the copy
    // cannot vouch for one.
    std::shared_future<std::optional<std::int64_t>> total;
    std::future<std::optional<DayIndexCopy>> copy;
};

JournalDayIndex::JournalDayIndex(db::Connection &c)
    : m_connection(c) {}

// A copy still being read is waited for: its thread reads nothing that goes with this.
JournalDayIndex::~JournalDayIndex() = default;

void JournalDayIndex::startReadingCopy(db::Connection &c) {
    const QString folder = c.cacheFolder();
    if (folder.isEmpty())
        return;
    const std::optional<JournalFileStamp> stamp = journalFileStamp(c.path());
    if (!stamp)
        return;
    auto told = std::make_shared<std::promise<std::optional<std::int64_t>>>();
    std::shared_future<std::optional<std::int64_t>> total = told->get_future().share();
    // Values only: the thread outlives nothing it reads (the future's end waits for it).
    m_readingCopy = std::make_unique<ReadingCopy>(ReadingCopy{
        *stamp, std::move(total),
        std::async(std::launch::async, [folder, path = c.path(), stamp = *stamp, told] {
            bool toldOnce = false;
            const auto tell = [&](std::optional<std::int64_t> n) {
                if (!std::exchange(toldOnce, true))
                    told->set_value(n);
            };
            try {
                std::optional<DayIndexCopy> copy =
                    DayIndexCache::load(folder, path, stamp, [&](std::int64_t n) { tell(n); });
                tell(std::nullopt);
                return copy;
            } catch (...) {
                tell(std::nullopt);
                throw;
            }
        })});
}

std::optional<std::int64_t>
JournalDayIndex::total(db::Connection &c, std::optional<std::chrono::milliseconds> within) {
    if (c.inTransaction())
        return std::nullopt;
    std::int64_t dataVersion = 0;
    if (isCurrent(c, &dataVersion))
        return m_kept->index.total;
    if (!m_readingCopy || m_copyTried)
        return std::nullopt;
    if (!awaitCopy(m_readingCopy->total, c, within))
        return std::nullopt;
    // Told only while the file is still as it was when the copy was read, as the copy is
    // taken, and no entry was written here since (a commit to the log leaves the stamp).
    const std::optional<std::int64_t> told = m_readingCopy->total.get();
    if (!told || c.writesTo(QStringLiteral("entry_model")) != 0 ||
        journalFileStamp(c.path()) != m_readingCopy->stamp)
        return std::nullopt;
    return told;
}

struct JournalDayIndex::TakenCopy {
    DayIndexCopy copy;
    JournalFileStamp stamp;
};

std::optional<JournalDayIndex::TakenCopy> JournalDayIndex::takeReadCopy(db::Connection &c) {
    if (!m_readingCopy)
        return std::nullopt;
    awaitCopy(m_readingCopy->copy, c);
    const std::unique_ptr<ReadingCopy> reading = std::move(m_readingCopy);
    std::optional<DayIndexCopy> copy;
    try {
        copy = reading->copy.get();
    } catch (const std::exception &) {
        return std::nullopt; // only a copy: the index is scanned instead
    }
    // Taken only while the file is still as it was when the copy was read.
    if (!copy || journalFileStamp(c.path()) != reading->stamp)
        return std::nullopt;
    return TakenCopy{std::move(*copy), reading->stamp};
}

void JournalDayIndex::keptIsOnDisk(db::Connection &c, const JournalFileStamp &stamp) {
    m_onDisk =
        m_kept ? std::optional(OnDisk{stamp, m_kept->dataVersion, filterWrites(c), m_generation})
               : std::nullopt;
}

bool JournalDayIndex::onDiskStillHolds(db::Connection &c) const {
    return m_onDisk && m_kept && m_kept->dataVersion == m_onDisk->dataVersion &&
           m_generation == m_onDisk->generation && filterWrites(c) == m_onDisk->writes &&
           journalFileStamp(c.path()) == m_onDisk->stamp &&
           QFileInfo::exists(DayIndexCache::fileFor(c.cacheFolder(), c.path()));
}

JournalDayIndex *JournalDayIndex::of(db::Connection &c) {
    return dynamic_cast<JournalDayIndex *>(c.observer());
}

bool JournalDayIndex::isCurrent(db::Connection &c, std::int64_t *dataVersion) {
    db::Statement &version = c.cached(QStringLiteral("PRAGMA data_version"));
    version.bind(db::Params{});
    *dataVersion = version.step() ? version.columnInteger(0) : -1;
    version.reset();
    return m_kept && m_kept->dataVersion == *dataVersion;
}

const DayIndex *JournalDayIndex::current(db::Connection &c) {
    std::int64_t dataVersion = 0;
    return !c.inTransaction() && isCurrent(c, &dataVersion) ? &m_kept->index : nullptr;
}

DayIndex JournalDayIndex::read(db::Connection &c) {
    if (c.inTransaction()) {
        std::vector<std::pair<std::int64_t, QString>> rows;
        db::Statement &s =
            c.cached(QStringLiteral("SELECT day_key, COUNT(id) AS n FROM entry_model WHERE 1 GROUP "
                                    "BY day_key ORDER BY day_key DESC"));
        s.bind(db::Params{});
        while (s.step())
            rows.emplace_back(s.columnInteger(1), s.columnText(0));
        s.reset();
        return dayIndexFromRows(std::move(rows));
    }
    // The version is read before the scan: a commit elsewhere in between only costs a
    // second scan later, never a stale index.
    std::int64_t dataVersion = 0;
    if (isCurrent(c, &dataVersion))
        return m_kept->index;
    m_kept.reset();
    ++m_generation;
    if (!m_copyTried) {
        std::optional<TakenCopy> taken = takeReadCopy(c);
        m_copyTried = true;
        if (taken && adoptCopy(std::move(taken->copy), dataVersion)) {
            keptIsOnDisk(c, taken->stamp);
            return m_kept->index;
        }
    }
    const QString folder = c.cacheFolder();
    const std::optional<JournalFileStamp> before =
        folder.isEmpty() ? std::nullopt : journalFileStamp(c.path());
    ++m_scans;
    Kept kept;
    kept.dataVersion = dataVersion;
    // One walk of the day_key index gives both the counts and each entry's day: rows of
    // one day come together, so a day's text is made once, not once per row.
    std::vector<std::pair<std::int64_t, QString>> rows;
    std::vector<std::pair<std::int64_t, std::int32_t>> ids;
    std::int64_t maxId = -1, minId = 0;
    QByteArray previous;
    bool first = true;
    db::Statement &s =
        c.cached(QStringLiteral("SELECT day_key, id FROM entry_model ORDER BY day_key DESC"));
    s.bind(db::Params{});
    while (s.step()) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s.handle(), 0));
        const int bytes = sqlite3_column_bytes(s.handle(), 0);
        if (first || previous.size() != bytes ||
            std::memcmp(previous.constData(), text, size_t(bytes)) != 0) {
            previous = QByteArray(text, bytes);
            rows.emplace_back(0, textFromUtf8(previous));
            first = false;
        }
        ++rows.back().first;
        const std::int64_t id = s.columnInteger(1);
        maxId = std::max(maxId, id);
        minId = std::min(minId, id);
        ids.emplace_back(id, std::int32_t(rows.size() - 1));
    }
    s.reset();
    // Scanned newest first, so the days already stand in day order unless the text order
    // and the bytes' order disagree (broken UTF-8): then they are sorted.
    const auto order = [&rows](std::int32_t a, std::int32_t b) {
        return newerFirst(rows[size_t(a)].second, rows[size_t(b)].second);
    };
    std::vector<std::int32_t> byRow(rows.size());
    std::iota(byRow.begin(), byRow.end(), 0);
    if (!std::is_sorted(byRow.begin(), byRow.end(), order))
        sortKeepingTies(byRow, order);
    // Equal texts from different bytes count as one day, as kept changes do: the first of
    // them in day order stands for all.
    std::vector<std::int32_t> ordinalOfRow(rows.size());
    kept.dayKeys.reserve(rows.size());
    kept.byDay.reserve(rows.size());
    kept.index.days.reserve(qsizetype(rows.size()));
    kept.index.counts.reserve(rows.size());
    for (const std::int32_t row : byRow) {
        auto &[count, day] = rows[size_t(row)];
        if (!kept.dayKeys.empty() && kept.dayKeys.back() == day) {
            ordinalOfRow[size_t(row)] = kept.byDay.back();
            kept.index.counts.back() += count;
        } else {
            ordinalOfRow[size_t(row)] = std::int32_t(kept.dayKeys.size());
            kept.byDay.push_back(std::int32_t(kept.dayKeys.size()));
            kept.dayKeys.push_back(day);
            kept.index.days << day;
            kept.index.counts.push_back(count);
        }
        kept.index.total += count;
    }
    kept.rankOf.resize(kept.byDay.size());
    for (size_t r = 0; r < kept.byDay.size(); ++r)
        kept.rankOf[size_t(kept.byDay[r])] = std::int32_t(r);
    // An id below zero (another program's row) has no place in the list by id.
    kept.byId = minId >= 0 && denseEnough(maxId, std::int64_t(ids.size()));
    if (kept.byId) {
        kept.dayOfId.assign(size_t(maxId + 1), -1);
        for (const auto &[id, row] : ids)
            kept.dayOfId[size_t(id)] = ordinalOfRow[size_t(row)];
    }
    m_kept = std::move(kept);
    // Kept on disk only when nothing wrote while it was scanned.
    if (before && before == journalFileStamp(c.path()))
        if (const auto made = copy(c);
            made && DayIndexCache::save(folder, c.path(), *before, *made))
            keptIsOnDisk(c, *before);
    return m_kept->index;
}

bool JournalDayIndex::adoptCopy(DayIndexCopy copy, std::int64_t dataVersion) {
    Kept kept;
    kept.dataVersion = dataVersion;
    kept.byId = copy.byId;
    kept.dayOfId = std::move(copy.dayOfId);
    kept.dayKeys.assign(copy.index.days.cbegin(), copy.index.days.cend());
    kept.byDay.resize(kept.dayKeys.size());
    std::iota(kept.byDay.begin(), kept.byDay.end(), 0);
    kept.rankOf = kept.byDay;
    kept.index = std::move(copy.index);
    m_kept = std::move(kept);
    ++m_copiesTaken;
    return true;
}

std::optional<DayIndexCopy> JournalDayIndex::copy(db::Connection &c) {
    std::int64_t dataVersion = 0;
    if (c.inTransaction() || !isCurrent(c, &dataVersion))
        return std::nullopt;
    const Kept &kept = *m_kept;
    DayIndexCopy out;
    out.index = kept.index;
    out.byId = kept.byId;
    if (!kept.byId)
        return out;
    // Kept days that lost their last entry stay among the ordinals: each ordinal becomes
    // its day's place among the days that have entries.
    std::vector<std::int32_t> placeOf(kept.dayKeys.size(), -1);
    qsizetype place = 0;
    for (const std::int32_t ordinal : kept.byDay) {
        if (place < kept.index.days.size() &&
            kept.dayKeys[size_t(ordinal)] == kept.index.days[place])
            placeOf[size_t(ordinal)] = std::int32_t(place++);
    }
    out.dayOfId.reserve(kept.dayOfId.size());
    for (const std::int32_t ordinal : kept.dayOfId) {
        const std::int32_t day = ordinal < 0 ? -1 : placeOf[size_t(ordinal)];
        if (ordinal >= 0 && day < 0)
            return std::nullopt;
        out.dayOfId.push_back(day);
    }
    return out;
}

void JournalDayIndex::saveCopy(db::Connection &c) {
    const QString folder = c.cacheFolder();
    if (folder.isEmpty())
        return;
    // Unchanged since its copy was read or written: the copy on disk is this index already,
    // and writing it again would only hold up the quit.
    if (onDiskStillHolds(c))
        return;
    if (const auto made = copy(c))
        if (const auto stamp = journalFileStamp(c.path());
            stamp && DayIndexCache::save(folder, c.path(), *stamp, *made))
            keptIsOnDisk(c, *stamp);
}

std::uint64_t JournalDayIndex::filterWrites(db::Connection &c) {
    return c.writesTo(QStringLiteral("entry_model")) +
           c.writesTo(QStringLiteral("entry_tag_model")) +
           c.writesTo(QStringLiteral("photo_model"));
}

JournalDayIndex::KeptFilter *JournalDayIndex::keptFilter(db::Connection &c, const QString &idsSql,
                                                         const db::Params &params) {
    // The ids come from these tables: what was counted over them holds while every write
    // to them has been followed.
    const std::uint64_t writes = filterWrites(c);
    std::erase_if(m_filters, [&](const KeptFilter &f) {
        return f.generation != m_generation || f.writes != writes;
    });
    for (KeptFilter &f : m_filters) {
        if (f.idsSql != idsSql || f.params != params)
            continue;
        if (!f.touched.empty())
            recheck(c, f);
        return &f;
    }
    return nullptr;
}

namespace {
// One entry into a filter's counts, each id once; ids the index does not know are left out.
void countEntry(auto &filter, const auto &kept, std::int64_t id) {
    if (id < 0 || size_t(id) >= kept.dayOfId.size() || filter.member[size_t(id)])
        return;
    filter.member[size_t(id)] = true;
    if (const std::int32_t day = kept.dayOfId[size_t(id)]; day >= 0)
        ++filter.perOrdinal[size_t(day)];
}
} // namespace

void JournalDayIndex::keep(KeptFilter f) {
    // A few filters are kept: the user goes back and forth between them.
    constexpr std::size_t kKeptFilters = 8;
    if (m_filters.size() >= kKeptFilters)
        m_filters.erase(m_filters.begin());
    m_filters.push_back(std::move(f));
}

std::optional<DayIndex> JournalDayIndex::keptEntries(db::Connection &c, const QString &idsSql,
                                                     const db::Params &params) {
    if (c.inTransaction())
        return std::nullopt;
    read(c); // current, or scanned now
    if (!m_kept || !m_kept->byId)
        return std::nullopt;
    if (const KeptFilter *f = keptFilter(c, idsSql, params))
        return fromOrdinals(f->perOrdinal);
    return std::nullopt;
}

void JournalDayIndex::keepEntries(db::Connection &c, const QString &idsSql,
                                  const db::Params &params, const std::vector<std::int64_t> &ids) {
    if (c.inTransaction())
        return;
    read(c); // current, or scanned now
    if (!m_kept || !m_kept->byId || keptFilter(c, idsSql, params))
        return;
    ++m_filterCounts;
    const Kept &kept = *m_kept;
    KeptFilter f{idsSql, params, m_generation, filterWrites(c), {}, {}, {}};
    f.perOrdinal.assign(kept.dayKeys.size(), 0);
    f.member.assign(kept.dayOfId.size(), false);
    for (const std::int64_t id : ids)
        countEntry(f, kept, id);
    keep(std::move(f));
}

std::optional<DayIndex> JournalDayIndex::readEntries(db::Connection &c, const QString &idsSql,
                                                     const db::Params &params) {
    if (std::optional<DayIndex> index = keptEntries(c, idsSql, params))
        return index;
    if (c.inTransaction() || !m_kept || !m_kept->byId)
        return std::nullopt;
    const Kept &kept = *m_kept;
    ++m_filterCounts;
    KeptFilter f{idsSql, params, m_generation, filterWrites(c), {}, {}, {}};
    // Entries per kept day, counted once each: a day's count is found by its ordinal,
    // with no sort of the ids.
    f.perOrdinal.assign(kept.dayKeys.size(), 0);
    f.member.assign(kept.dayOfId.size(), false);
    db::Statement &s = c.cached(idsSql);
    s.bind(params);
    const db::StatementReset reset{s};
    while (s.step())
        countEntry(f, kept, s.columnInteger(0));
    DayIndex index = fromOrdinals(f.perOrdinal);
    keep(std::move(f));
    return index;
}

void JournalDayIndex::entriesTouched(db::Connection &c,
                                     const std::optional<std::vector<std::int64_t>> &ids) {
    if (m_filters.empty())
        return;
    const std::uint64_t writes = filterWrites(c);
    // More touched entries than a recheck is worth: counted again when next read.
    constexpr std::size_t kMostTouched = 4000;
    std::erase_if(m_filters, [&](KeptFilter &f) {
        if (f.writes == writes)
            return false; // nothing its ids come from was written
        if (!ids || f.touched.size() + ids->size() > kMostTouched)
            return true;
        f.touched.insert(f.touched.end(), ids->begin(), ids->end());
        f.writes = writes;
        return false;
    });
}

void JournalDayIndex::moveFilters(std::int64_t id, std::int32_t day, int delta) {
    for (KeptFilter &f : m_filters) {
        if (size_t(id) >= f.member.size() || !f.member[size_t(id)])
            continue;
        if (size_t(day) >= f.perOrdinal.size())
            f.perOrdinal.resize(m_kept->dayKeys.size(), 0);
        f.perOrdinal[size_t(day)] += delta;
    }
}

void JournalDayIndex::recheck(db::Connection &c, KeptFilter &f) {
    ++m_filterMoves;
    std::sort(f.touched.begin(), f.touched.end());
    f.touched.erase(std::unique(f.touched.begin(), f.touched.end()), f.touched.end());
    // Which of the touched entries the filter holds now, in one statement over its ids.
    QByteArray list = "[";
    for (const std::int64_t id : f.touched) {
        if (list.size() > 1)
            list += ',';
        list += QByteArray::number(id);
    }
    list += ']';
    db::Params params = f.params;
    params.emplace_back(QString::fromLatin1(list));
    db::Statement &s = c.cached(QStringLiteral("WITH qn_filter(id) AS (") + f.idsSql +
                                QStringLiteral(") SELECT id FROM qn_filter WHERE id IN "
                                               "(SELECT value FROM json_each(?))"));
    s.bind(params);
    std::vector<std::int64_t> held;
    while (s.step())
        held.push_back(s.columnInteger(0));
    s.reset();
    std::sort(held.begin(), held.end());
    const Kept &kept = *m_kept;
    f.perOrdinal.resize(kept.dayKeys.size(), 0);
    if (f.member.size() < kept.dayOfId.size())
        f.member.resize(kept.dayOfId.size(), false);
    for (const std::int64_t id : f.touched) {
        if (id < 0 || size_t(id) >= f.member.size())
            continue;
        const bool holds = std::binary_search(held.begin(), held.end(), id);
        if (holds == f.member[size_t(id)])
            continue;
        f.member[size_t(id)] = holds;
        if (const std::int32_t day = kept.dayOfId[size_t(id)]; day >= 0)
            f.perOrdinal[size_t(day)] += holds ? 1 : -1;
    }
    f.touched.clear();
}

DayIndex JournalDayIndex::fromOrdinals(const std::vector<std::int64_t> &perOrdinal) const {
    const Kept &kept = *m_kept;
    DayIndex index;
    for (const std::int32_t ordinal : kept.byDay) {
        const std::int64_t n =
            size_t(ordinal) < perOrdinal.size() ? perOrdinal[size_t(ordinal)] : 0;
        if (n <= 0)
            continue;
        index.days << kept.dayKeys[size_t(ordinal)];
        index.counts.push_back(n);
        index.total += n;
    }
    return index;
}

std::optional<DayIndex> JournalDayIndex::readIds(db::Connection &c,
                                                 const std::vector<std::int64_t> &ids) {
    if (c.inTransaction())
        return std::nullopt;
    read(c); // current, or scanned now
    if (!m_kept || !m_kept->byId)
        return std::nullopt;
    const Kept &kept = *m_kept;
    std::vector<std::int32_t> perRank(kept.byDay.size(), 0);
    for (const std::int64_t id : ids) {
        if (id < 0 || size_t(id) >= kept.dayOfId.size())
            continue;
        if (const std::int32_t day = kept.dayOfId[size_t(id)]; day >= 0)
            ++perRank[size_t(kept.rankOf[size_t(day)])];
    }
    return fromRanks(perRank);
}

DayIndex JournalDayIndex::fromRanks(const std::vector<std::int32_t> &perRank) const {
    const Kept &kept = *m_kept;
    DayIndex index;
    for (size_t r = 0; r < perRank.size(); ++r) {
        if (perRank[r] == 0)
            continue;
        index.days << kept.dayKeys[size_t(kept.byDay[r])];
        index.counts.push_back(perRank[r]);
        index.total += perRank[r];
    }
    return index;
}

void JournalDayIndex::invalidate() {
    ++m_generation;
    m_kept.reset();
    m_statement.clear();
    for (Changes &level : m_levels)
        level.clear();
}

void JournalDayIndex::rowDayChanged(std::int64_t id, const QString &dayKey, int delta) {
    if (m_kept)
        m_statement.push_back({id, dayKey, delta});
}

void JournalDayIndex::levelOpened() {
    m_levels.emplace_back();
}

void JournalDayIndex::levelCommitted(int depthAfter) {
    if (m_levels.empty()) {
        invalidate();
        return;
    }
    Changes level = std::move(m_levels.back());
    m_levels.pop_back();
    if (depthAfter > 0 && !m_levels.empty()) {
        Changes &outer = m_levels.back();
        outer.insert(outer.end(), std::make_move_iterator(level.begin()),
                     std::make_move_iterator(level.end()));
    } else {
        apply(level);
    }
}

void JournalDayIndex::levelRolledBack(int) {
    if (!m_levels.empty())
        m_levels.pop_back();
}

void JournalDayIndex::transactionLost() {
    m_levels.clear();
    invalidate();
}

void JournalDayIndex::writeEnded(bool succeeded) {
    if (!succeeded) {
        // A failed statement that had already moved rows may have kept some of them
        // (OR FAIL): only a scan knows.
        if (!m_statement.empty())
            invalidate();
        // SQLite may have ended the whole transaction by itself.
        if (!m_levels.empty() && sqlite3_get_autocommit(m_connection.handle()))
            transactionLost();
        return;
    }
    if (m_statement.empty())
        return;
    Changes changes = std::exchange(m_statement, {});
    const bool sqliteInTransaction = !sqlite3_get_autocommit(m_connection.handle());
    if (!m_levels.empty()) {
        Changes &level = m_levels.back();
        level.insert(level.end(), std::make_move_iterator(changes.begin()),
                     std::make_move_iterator(changes.end()));
    } else if (sqliteInTransaction) {
        invalidate(); // a transaction begun behind the connection's back: not followed
    } else {
        apply(changes);
    }
}

std::int32_t JournalDayIndex::ordinalOf(const QString &day) {
    Kept &kept = *m_kept;
    // Found by its place in day order; a new day takes its place there, and the days
    // after it move one down.
    const auto place = std::lower_bound(kept.byDay.begin(), kept.byDay.end(), day,
                                        [&kept](std::int32_t o, const QString &d) {
                                            return newerFirst(kept.dayKeys[size_t(o)], d);
                                        });
    if (place != kept.byDay.end() && kept.dayKeys[size_t(*place)] == day)
        return *place;
    const auto ordinal = std::int32_t(kept.dayKeys.size());
    kept.dayKeys.push_back(day);
    const auto rank = std::int32_t(place - kept.byDay.begin());
    kept.byDay.insert(place, ordinal);
    kept.rankOf.push_back(rank);
    for (size_t r = size_t(rank) + 1; r < kept.byDay.size(); ++r)
        kept.rankOf[size_t(kept.byDay[r])] = std::int32_t(r);
    return ordinal;
}

void JournalDayIndex::apply(const Changes &changes) {
    if (!m_kept || changes.empty())
        return;
    // Entries by id, in the order the rows changed; each kept filter's count moves with
    // the entries it holds.
    if (m_kept->byId) {
        std::vector<std::int32_t> &dayOfId = m_kept->dayOfId;
        for (const Change &change : changes) {
            if (change.id < 0) {
                invalidate();
                return;
            }
            const size_t id = size_t(change.id);
            if (change.delta > 0) {
                if (id >= dayOfId.size()) {
                    if (!denseEnough(change.id, m_kept->index.total + 1)) {
                        m_kept->byId = false;
                        dayOfId.clear();
                        m_filters.clear();
                        continue;
                    }
                    dayOfId.resize(std::max(id + 1, dayOfId.size() + dayOfId.size() / 2), -1);
                }
                if (dayOfId[id] >= 0) {
                    invalidate(); // an id that is already there: no longer trusted
                    return;
                }
                dayOfId[id] = ordinalOf(change.day);
                moveFilters(id, dayOfId[id], 1);
            } else {
                if (id >= dayOfId.size() || dayOfId[id] < 0 ||
                    m_kept->dayKeys[size_t(dayOfId[id])] != change.day) {
                    invalidate();
                    return;
                }
                moveFilters(id, dayOfId[id], -1);
                dayOfId[id] = -1;
            }
        }
    }
    std::map<QString, std::int64_t> counts;
    for (const Change &change : changes)
        counts[change.day] += change.delta;
    applyCounts(counts);
}

void JournalDayIndex::applyCounts(const std::map<QString, std::int64_t> &changes) {
    if (!m_kept)
        return;
    DayIndex &index = m_kept->index;
    const auto position = [&index](const QString &day) {
        return qsizetype(std::lower_bound(index.days.cbegin(), index.days.cend(), day, newerFirst) -
                         index.days.cbegin());
    };
    if (changes.size() <= 16) {
        // An edit or two: find each day, no copy of the rest.
        for (const auto &[day, delta] : changes) {
            if (delta == 0)
                continue;
            const qsizetype i = position(day);
            const bool present = i < index.days.size() && index.days[i] == day;
            const std::int64_t count = delta + (present ? index.counts[size_t(i)] : 0);
            if (count < 0) {
                invalidate(); // more rows left a day than it held: no longer trusted
                return;
            }
            index.total += delta;
            if (present && count == 0) {
                index.days.removeAt(i);
                index.counts.erase(index.counts.begin() + i);
            } else if (present) {
                index.counts[size_t(i)] = count;
            } else if (count > 0) {
                index.days.insert(i, day);
                index.counts.insert(index.counts.begin() + i, count);
            }
        }
        return;
    }
    // Many days at once (an import, a sync snapshot): one merge of both orders. Changes
    // come in ascending key order; the index is newest first. Read through a const view:
    // both lists may be shared with copies handed out, and reading through the kept one
    // would copy them just before they are replaced.
    const DayIndex &from = index;
    DayIndex merged;
    merged.days.reserve(from.days.size() + qsizetype(changes.size()));
    merged.counts.reserve(from.counts.size() + qsizetype(changes.size()));
    const auto keep = [&merged](const QString &day, std::int64_t count) {
        merged.days << day;
        merged.counts.push_back(count);
        merged.total += count;
    };
    qsizetype i = 0;
    auto change = changes.rbegin();
    while (i < from.days.size() || change != changes.rend()) {
        if (change == changes.rend() ||
            (i < from.days.size() && newerFirst(from.days[i], change->first))) {
            keep(from.days[i], from.counts[i]);
            ++i;
            continue;
        }
        const QString &day = change->first;
        std::int64_t count = change->second;
        if (i < from.days.size() && from.days[i] == day) {
            count += from.counts[i];
            ++i;
        }
        if (count < 0) {
            invalidate();
            return;
        }
        if (count > 0)
            keep(day, count);
        ++change;
    }
    index = std::move(merged);
}

} // namespace qn
