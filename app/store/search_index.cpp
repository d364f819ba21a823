#include "app/store/search_index.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <map>
#include <sqlite3.h>

#include "core/private_files.h"

namespace qn {
namespace {

constexpr const char *kFormat = "1";

struct Slot {
    std::unique_ptr<SearchIndex> index;
};

// The form the index holds and is asked in: what LIKE reads of the text (up to a NUL),
// with ASCII letters lower-cased, as LIKE matches them either way.
QByteArray indexForm(const char *text, int bytes) {
    if (!text || bytes <= 0)
        return {};
    const void *nul = std::memchr(text, 0, size_t(bytes));
    QByteArray out(text, nul ? int(static_cast<const char *>(nul) - text) : bytes);
    for (char &ch : out)
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
    return out;
}

void searchChangedFunction(sqlite3_context *context, int argc, sqlite3_value **argv) {
    auto *index = static_cast<SearchIndex *>(sqlite3_user_data(context));
    if (argc != 2 || sqlite3_value_type(argv[0]) != SQLITE_INTEGER)
        return;
    std::optional<QByteArray> text;
    if (sqlite3_value_type(argv[1]) != SQLITE_NULL) {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
        text = indexForm(bytes, sqlite3_value_bytes(argv[1]));
    }
    index->changed(sqlite3_value_int64(argv[0]), std::move(text));
}

// What the index holds for a row: its search text before the row's first change since
// the index last caught up. A new row held nothing.
const char *const kTriggers[] = {
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_search_insert AFTER INSERT ON main.entry_model "
    "BEGIN SELECT qn_search_changed(NEW.id, NULL); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_search_delete AFTER DELETE ON main.entry_model "
    "BEGIN SELECT qn_search_changed(OLD.id, OLD.search_text); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_search_update AFTER UPDATE OF search_text, id ON "
    "main.entry_model WHEN OLD.search_text IS NOT NEW.search_text OR OLD.id IS NOT NEW.id "
    "BEGIN SELECT qn_search_changed(OLD.id, OLD.search_text); "
    "SELECT qn_search_changed(NEW.id, NULL) WHERE NEW.id IS NOT OLD.id; END",
};

std::int64_t dataVersionOf(db::Connection &c) {
    db::Statement &s = c.cached(QStringLiteral("PRAGMA data_version"));
    s.bind(db::Params{});
    const std::int64_t version = s.step() ? s.columnInteger(0) : -1;
    s.reset();
    return version;
}

struct StampField {
    const char *key;
    QString value;
};

std::vector<StampField> stampFields(const QString &journalPath, const JournalFileStamp &s) {
    return {{"format", QString::fromLatin1(kFormat)},
            {"journal", QFileInfo(journalPath).absoluteFilePath()},
            {"device", QString::number(s.device)},
            {"inode", QString::number(s.inode)},
            {"size", QString::number(s.size)},
            {"changeCounter", QString::number(s.changeCounter)},
            {"pages", QString::number(s.pages)},
            {"userVersion", QString::number(s.userVersion)},
            {"state", QStringLiteral("closed")}};
}

// A cache-only file: nothing is synced but the stamp. Reads go through a memory map, as
// the journal's do, rather than a copy per page.
void configure(db::Connection &index) {
    index.execute(QStringLiteral("PRAGMA synchronous = OFF"));
    index.execute(QStringLiteral("PRAGMA cache_size = -8192"));
    index.execute(QStringLiteral("PRAGMA mmap_size = 2147418112"));
}

void removeCopy(const QString &file) {
    for (const char *suffix : {"", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

void bindBytes(db::Statement &s, int index, const QByteArray &bytes) {
    const int rc = sqlite3_bind_text(s.handle(), index, bytes.constData(), int(bytes.size()),
                                     SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw db::DatabaseError(sqlite3_errstr(rc), rc);
}

// One run of "… VALUES (…, ?, ?)" with an id and a text.
void runWith(db::Statement &s, std::int64_t id, const QByteArray &text) {
    s.reset();
    s.bind(1, id);
    bindBytes(s, 2, text);
    s.run();
}

} // namespace

QString SearchIndex::fileFor(const QString &cacheFolder, const QString &journalPath) {
    const QByteArray key =
        QCryptographicHash::hash(QFileInfo(journalPath).absoluteFilePath().toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return QDir(cacheFolder).filePath(QStringLiteral("search-%1.sqlite").arg(QLatin1String(key)));
}

bool SearchIndex::findable(const QString &word) {
    return !word.contains(QChar(0)) && word.toUcs4().size() >= kGram;
}

void SearchIndex::install(db::Connection &c) {
    std::unique_ptr<SearchIndex> index(new SearchIndex(c));
    // Direct-only: the file's own schema can never call it; temporary triggers may.
    const int rc = sqlite3_create_function_v2(c.handle(), "qn_search_changed", 2,
                                              SQLITE_UTF8 | SQLITE_DIRECTONLY, index.get(),
                                              searchChangedFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        c.fail(rc);
    // A row that REPLACE pushes out is reported as deleted.
    c.execute(QStringLiteral("PRAGMA recursive_triggers = ON"));
    for (const char *sql : kTriggers)
        c.execute(QString::fromLatin1(sql));
    SearchIndex *kept = index.get();
    c.kept<Slot>().index = std::move(index);
    kept->openCopy();
}

SearchIndex *SearchIndex::of(db::Connection &c) {
    return c.kept<Slot>().index.get();
}

SearchIndex::SearchIndex(db::Connection &journal)
    : m_journal(journal) {}

SearchIndex::~SearchIndex() = default;

void SearchIndex::openCopy() {
    const QString folder = m_journal.cacheFolder();
    if (folder.isEmpty() || !makePrivateFolder(folder))
        return;
    m_file = fileFor(folder, m_journal.path());
    m_dataVersion = dataVersionOf(m_journal);
    const std::optional<JournalFileStamp> stamp = journalFileStamp(m_journal.path());
    bool trusted = false;
    if (stamp && QFileInfo(m_file).isFile()) {
        try {
            m_index = std::make_unique<db::Connection>(m_file);
            configure(*m_index);
            std::map<QString, QString> meta;
            for (const db::Row &r : m_index->query(QStringLiteral("SELECT key, value FROM meta")))
                meta[r.text(QStringLiteral("key"))] = r.text(QStringLiteral("value"));
            trusted = !meta.empty();
            for (const StampField &f : stampFields(m_journal.path(), *stamp))
                trusted = trusted && meta[QLatin1String(f.key)] == f.value;
            // A copy whose table cannot be read is no copy.
            if (trusted)
                m_index->query(QStringLiteral("SELECT rowid FROM grams LIMIT 1"));
        } catch (const std::exception &) {
            trusted = false;
        }
    }
    if (!trusted) {
        startBuild();
        return;
    }
    m_state = State::ready;
    markOpen();
}

void SearchIndex::markOpen() {
    // From the first change on, the stamp no longer holds: it goes first, and for good.
    try {
        m_index->execute(QStringLiteral("PRAGMA synchronous = FULL"));
        m_index->execute(QStringLiteral("UPDATE meta SET value = 'open' WHERE key = 'state'"));
        m_index->execute(QStringLiteral("PRAGMA synchronous = OFF"));
    } catch (const std::exception &) {
        drop();
    }
}

void SearchIndex::startBuild() {
    m_index.reset();
    m_pending.clear();
    m_restart = false;
    m_recent.clear();
    m_state = State::none;
    if (m_file.isEmpty())
        return;
    removeCopy(m_file);
    try {
        if (!createPrivateFile(m_file))
            return;
        m_index = std::make_unique<db::Connection>(m_file);
        restrictToOwner(m_file);
        configure(*m_index);
        db::Transaction tx(*m_index);
        m_index->execute(
            QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
        m_index->execute(QStringLiteral("CREATE VIRTUAL TABLE grams USING fts5(t, content='', "
                                        "tokenize='trigram case_sensitive 1', detail=full)"));
        for (const StampField &f : stampFields(m_journal.path(), JournalFileStamp{}))
            m_index->execute(QStringLiteral("INSERT INTO meta VALUES (?, ?)"),
                             {QString::fromLatin1(f.key), QStringLiteral("none")});
        m_index->execute(QStringLiteral("UPDATE meta SET value = 'open' WHERE key = 'state'"));
        tx.commit();
    } catch (const std::exception &) {
        drop();
        return;
    }
    m_dataVersion = dataVersionOf(m_journal);
    m_builtThrough = 0;
    m_state = State::building;
    ++m_builds;
}

void SearchIndex::drop() {
    m_index.reset();
    m_pending.clear();
    m_recent.clear();
    m_state = State::none;
    if (!m_file.isEmpty())
        removeCopy(m_file);
}

void SearchIndex::changed(std::int64_t id, std::optional<QByteArray> indexedText) {
    if (m_state == State::none || m_restart || (m_state == State::building && id > m_builtThrough))
        return;
    // A restore or a first sync rewrites most of the journal: building again costs less
    // than holding every old text.
    if (m_pending.size() >= kMostKept && !m_pending.contains(id)) {
        m_pending.clear();
        m_restart = true;
        return;
    }
    m_pending.try_emplace(id, std::move(indexedText));
}

void SearchIndex::changedUnseen() {
    if (m_state == State::none)
        return;
    m_pending.clear();
    m_restart = true;
}

bool SearchIndex::inStep(db::Connection &c) {
    if (m_state == State::none)
        return false;
    if (!m_restart && dataVersionOf(c) == m_dataVersion)
        return true;
    startBuild();
    return false;
}

bool SearchIndex::catchUp(db::Connection &c, std::size_t most) {
    if (m_pending.empty())
        return true;
    if (c.inTransaction() || !m_index)
        return false;
    try {
        std::vector<std::int64_t> ids;
        ids.reserve(std::min(most, m_pending.size()));
        for (const auto &[id, text] : m_pending) {
            if (ids.size() >= most)
                break;
            ids.push_back(id);
        }
        // The committed text of each: this connection has no transaction open.
        std::unordered_map<std::int64_t, QByteArray> now;
        constexpr std::size_t kChunk = 500;
        for (std::size_t start = 0; start < ids.size(); start += kChunk) {
            const std::size_t end = std::min(ids.size(), start + kChunk);
            QString sql = QStringLiteral("SELECT id, search_text FROM entry_model WHERE id IN (");
            db::Params params;
            for (std::size_t i = start; i < end; ++i) {
                sql += i == start ? QLatin1String("?") : QLatin1String(", ?");
                params.push_back(ids[i]);
            }
            sql += QLatin1Char(')');
            db::Statement s(c, sql);
            s.bind(params);
            while (s.step()) {
                if (sqlite3_column_type(s.handle(), 1) == SQLITE_NULL)
                    continue;
                const auto *text =
                    reinterpret_cast<const char *>(sqlite3_column_text(s.handle(), 1));
                now[s.columnInteger(0)] = indexForm(text, sqlite3_column_bytes(s.handle(), 1));
            }
        }
        m_recent.clear();
        db::Transaction tx(*m_index);
        db::Statement &remove = m_index->cached(
            QStringLiteral("INSERT INTO grams (grams, rowid, t) VALUES ('delete', ?, ?)"));
        db::Statement &add =
            m_index->cached(QStringLiteral("INSERT INTO grams (rowid, t) VALUES (?, ?)"));
        for (const std::int64_t id : ids) {
            const std::optional<QByteArray> &held = m_pending[id];
            if (held) {
                runWith(remove, id, *held);
            }
            if (const auto found = now.find(id); found != now.end()) {
                runWith(add, id, found->second);
            }
        }
        tx.commit();
        for (const std::int64_t id : ids)
            m_pending.erase(id);
    } catch (const std::exception &) {
        startBuild();
        return false;
    }
    return m_pending.empty();
}

void SearchIndex::buildSlice(db::Connection &c) {
    if (c.inTransaction() || !m_index)
        return;
    try {
        // Rows a few at a time until the slice's time is up, so that work queued
        // meanwhile waits no longer than that.
        QElapsedTimer spent;
        spent.start();
        db::Transaction tx(*m_index);
        db::Statement &add =
            m_index->cached(QStringLiteral("INSERT INTO grams (rowid, t) VALUES (?, ?)"));
        db::Statement &s = c.cached(QStringLiteral(
            "SELECT id, search_text FROM entry_model WHERE id > ? ORDER BY id LIMIT ?"));
        bool done = false;
        std::int64_t through = m_builtThrough;
        while (!done && spent.elapsed() < kSliceMs) {
            std::vector<std::pair<std::int64_t, QByteArray>> rows;
            rows.reserve(kSlice);
            s.bind({through, std::int64_t(kSlice)});
            {
                struct Reset {
                    db::Statement &s;
                    ~Reset() { s.reset(); }
                } reset{s};
                while (s.step()) {
                    const auto *text =
                        reinterpret_cast<const char *>(sqlite3_column_text(s.handle(), 1));
                    rows.emplace_back(s.columnInteger(0),
                                      sqlite3_column_type(s.handle(), 1) == SQLITE_NULL
                                          ? QByteArray()
                                          : indexForm(text, sqlite3_column_bytes(s.handle(), 1)));
                }
            }
            for (const auto &[id, text] : rows)
                runWith(add, id, text);
            if (!rows.empty())
                through = rows.back().first;
            done = int(rows.size()) < kSlice;
        }
        tx.commit();
        m_builtThrough = through;
        if (done) {
            // Never bigger than the journal itself: a copy that would be is not kept.
            if (QFileInfo(m_file).size() > QFileInfo(c.path()).size()) {
                drop();
                return;
            }
            m_state = State::ready;
        }
    } catch (const std::exception &) {
        drop();
    }
}

bool SearchIndex::hasIdleWork() const {
    return m_state == State::building ||
           (m_state == State::ready && (m_restart || m_pending.size() >= kCatchUpWhenIdle));
}

void SearchIndex::idleStep(db::Connection &c) {
    if (c.inTransaction() || !inStep(c))
        return;
    if (!m_pending.empty() && (m_state == State::building || m_pending.size() >= kCatchUpWhenIdle))
        catchUp(c, kSlice);
    else if (m_state == State::building)
        buildSlice(c);
}

void SearchIndex::finish(db::Connection &c) {
    while (hasIdleWork() && !c.inTransaction())
        idleStep(c);
}

std::optional<std::vector<std::int64_t>> SearchIndex::find(db::Connection &c,
                                                           const QStringList &words) {
    if (m_state != State::ready || c.inTransaction() || words.isEmpty() || !inStep(c) ||
        m_pending.size() > kMostPending || !catchUp(c, m_pending.size()))
        return std::nullopt;
    if (!std::all_of(words.begin(), words.end(), findable))
        return std::nullopt;
    QByteArrayList forms;
    for (const QString &word : words) {
        const QByteArray utf8 = word.toUtf8();
        forms << indexForm(utf8.constData(), int(utf8.size()));
    }
    std::sort(forms.begin(), forms.end());
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    try {
        ++m_answers;
        return matchesOf(forms);
    } catch (const std::exception &) {
        --m_answers;
        startBuild();
        return std::nullopt;
    }
}

std::vector<std::int64_t> SearchIndex::matchesOf(const QByteArrayList &forms) {
    const auto within = [](const QByteArrayList &part, const QByteArrayList &whole) {
        return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
    };
    // The kept query of these words, else the one of most words among them.
    auto best = m_recent.end();
    for (auto it = m_recent.begin(); it != m_recent.end(); ++it) {
        if (it->first == forms) {
            std::rotate(it, it + 1, m_recent.end()); // the newest stays last
            return m_recent.back().second;
        }
        if (within(it->first, forms) &&
            (best == m_recent.end() || it->first.size() > best->first.size()))
            best = it;
    }
    std::vector<std::int64_t> ids;
    // The index intersects a rare word's few entries with a common one's cheaply; only
    // many kept matches are worth intersecting here with the new words alone.
    if (best != m_recent.end() && best->second.size() > kKeptWorthIt) {
        QByteArrayList rest;
        std::set_difference(forms.begin(), forms.end(), best->first.begin(), best->first.end(),
                            std::back_inserter(rest));
        const std::vector<std::int64_t> found = query(rest);
        std::set_intersection(best->second.begin(), best->second.end(), found.begin(), found.end(),
                              std::back_inserter(ids));
    } else {
        ids = query(forms);
    }
    if (m_recent.size() >= kRecentQueries)
        m_recent.erase(m_recent.begin());
    m_recent.emplace_back(forms, std::move(ids));
    return m_recent.back().second;
}

std::vector<std::int64_t> SearchIndex::query(const QByteArrayList &forms) {
    QByteArray expression;
    for (QByteArray phrase : forms) {
        phrase.replace('"', "\"\"");
        if (!expression.isEmpty())
            expression += " AND ";
        expression += '"' + phrase + '"';
    }
    std::vector<std::int64_t> ids;
    db::Statement &s =
        m_index->cached(QStringLiteral("SELECT rowid FROM grams WHERE grams MATCH ?"));
    s.reset();
    bindBytes(s, 1, expression);
    {
        struct Reset {
            db::Statement &s;
            ~Reset() { s.reset(); }
        } reset{s};
        while (s.step())
            ids.push_back(s.columnInteger(0));
    }
    if (!std::is_sorted(ids.begin(), ids.end()))
        std::sort(ids.begin(), ids.end());
    return ids;
}

void SearchIndex::save(db::Connection &c) {
    if (m_state != State::ready || !m_index || c.inTransaction() || !inStep(c) ||
        m_pending.size() > kMostPending || !catchUp(c, m_pending.size()))
        return;
    // Stamped only when nobody wrote the journal while its stamp was read.
    const std::optional<JournalFileStamp> stamp = journalFileStamp(c.path());
    if (!stamp || dataVersionOf(c) != m_dataVersion)
        return;
    try {
        m_index->execute(QStringLiteral("PRAGMA synchronous = FULL"));
        db::Transaction tx(*m_index);
        for (const StampField &f : stampFields(c.path(), *stamp))
            m_index->execute(QStringLiteral("UPDATE meta SET value = ? WHERE key = ?"),
                             {f.value, QString::fromLatin1(f.key)});
        tx.commit();
    } catch (const std::exception &) {
        drop();
    }
}

} // namespace qn
