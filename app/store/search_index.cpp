#include "app/store/search_index.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <sqlite3.h>
#include <string_view>

#include "core/private_files.h"

namespace qn {
namespace {

constexpr const char *kFormat = "4";
// The stamp's state: the copy is complete, or its build was stopped by the close (and
// its progress is stamped beside), or it is being written and trusted by no one.
constexpr const char *kClosed = "closed";
constexpr const char *kUnfinished = "unfinished";

// White space as the search's words never hold it: they are split at all of it.
constexpr bool isPieceSpace(char ch) {
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// Each piece of an indexed text: a run between white space.
template <class F> void eachPiece(const char *text, int bytes, F &&onPiece) {
    int start = -1;
    for (int i = 0; i <= bytes; ++i) {
        const bool space = i == bytes || isPieceSpace(text[i]);
        if (space && start >= 0) {
            onPiece(text + start, i - start, start, i);
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
}

// SQLite's table of what a lead byte holds of its character.
constexpr unsigned char kLeadBits[64] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
};

// The characters of a text as LIKE reads them: a lead byte with every continuation byte
// after it, a stray continuation byte alone, and what decodes to no character (an
// overlong form, a surrogate) as U+FFFD. Text that is not UTF-8 is then matched exactly
// as LIKE matches it.
template <class F> void eachLikeChar(const char *text, std::size_t bytes, F &&onChar) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + bytes;
    while (p < end) {
        std::uint32_t ch = *p++;
        if (ch >= 0xc0) {
            ch = kLeadBits[ch - 0xc0];
            while (p < end && (*p & 0xc0) == 0x80)
                ch = (ch << 6) + (0x3f & *p++);
            if (ch < 0x80 || (ch & 0xFFFFF800) == 0xD800 || (ch & 0xFFFFFFFE) == 0xFFFE)
                ch = 0xFFFD;
        }
        onChar(ch);
    }
}

// A run's key in the character table: its characters in 21 bits each, the first
// highest. No character is 0 (LIKE stops there), so runs of one, two and three
// characters never share a key.
constexpr int kCharBits = 21;
constexpr std::uint32_t kLastChar = 0x10FFFF;
constexpr std::uint64_t withChar(std::uint64_t run, std::uint32_t ch) {
    return (run << kCharBits) | ch;
}

// Each run of one, two and three characters side by side in a text (with repeats),
// leaving out those with white space or with what decodes past the last character,
// which no search word holds.
template <class F> void eachGram(const char *text, std::size_t bytes, F &&onGram) {
    std::uint32_t before = 0, previous = 0;
    eachLikeChar(text, bytes, [&](std::uint32_t ch) {
        if ((ch < 0x80 && isPieceSpace(char(ch))) || ch > kLastChar) {
            before = previous = 0;
            return;
        }
        onGram(std::uint64_t(ch));
        if (previous != 0)
            onGram(withChar(previous, ch));
        if (before != 0)
            onGram(withChar(withChar(before, previous), ch));
        before = previous;
        previous = ch;
    });
}

std::vector<std::uint64_t> gramsOf(const QByteArray *text) {
    std::vector<std::uint64_t> grams;
    if (!text)
        return grams;
    eachGram(text->constData(), size_t(text->size()),
             [&grams](std::uint64_t gram) { grams.push_back(gram); });
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    return grams;
}

// The key of a search word of one to three characters (in the indexed form).
std::optional<std::uint64_t> gramOfWord(const QByteArray &form) {
    std::uint64_t key = 0;
    int n = 0;
    bool kept = true;
    eachLikeChar(form.constData(), size_t(form.size()), [&](std::uint32_t ch) {
        kept = kept && ch <= kLastChar && ++n <= 3;
        if (kept)
            key = withChar(key, ch);
    });
    if (!kept || n == 0)
        return std::nullopt;
    return key;
}

// One chunk of a character's entries: a bit per id.
using ChunkBits = std::array<std::uint64_t, SearchIndex::kChunkIds / 64>;
constexpr std::size_t kChunkBytes = sizeof(ChunkBits);

std::int64_t chunkOf(std::int64_t id) {
    return id >> 13; // kChunkIds, rounding down for every id
}
std::uint32_t placeInChunk(std::int64_t id) {
    return std::uint32_t(id & (SearchIndex::kChunkIds - 1));
}
static_assert(SearchIndex::kChunkIds == 1 << 13);

// Stored as the bitmap's bytes, or as the list of the places that are set (two bytes
// each, little-endian) where fewer than kFewInChunk are, so a rare run costs little.
QByteArray encodeChunk(const ChunkBits &bits) {
    std::size_t count = 0;
    for (const std::uint64_t word : bits)
        count += size_t(std::popcount(word));
    if (count == 0)
        return {};
    QByteArray out;
    if (count < SearchIndex::kFewInChunk) {
        out.reserve(qsizetype(count * 2));
        for (std::size_t w = 0; w < bits.size(); ++w)
            for (std::uint64_t b = bits[w]; b; b &= b - 1) {
                const auto place = std::uint32_t(w * 64 + size_t(std::countr_zero(b)));
                out += char(place & 0xff);
                out += char(place >> 8);
            }
        return out;
    }
    out.resize(qsizetype(kChunkBytes));
    for (std::size_t w = 0; w < bits.size(); ++w)
        for (int byte = 0; byte < 8; ++byte)
            out[qsizetype(w * 8 + size_t(byte))] = char((bits[w] >> (8 * byte)) & 0xff);
    return out;
}

// Each id a stored chunk holds, ascending; false when the bytes are no chunk.
template <class F>
bool eachInChunk(const unsigned char *bytes, std::size_t size, std::int64_t chunk, F &&onId) {
    const std::int64_t base = chunk * SearchIndex::kChunkIds;
    if (size == kChunkBytes) {
        for (std::size_t w = 0; w < kChunkBytes / 8; ++w) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + w * 8, 8);
            if constexpr (std::endian::native == std::endian::big)
                word = __builtin_bswap64(word);
            for (; word; word &= word - 1)
                onId(base + std::int64_t(w * 64) + std::countr_zero(word));
        }
        return true;
    }
    if (size % 2 != 0 || size / 2 >= SearchIndex::kFewInChunk)
        return false;
    for (std::size_t i = 0; i < size; i += 2)
        onId(base + (std::int64_t(bytes[i]) | (std::int64_t(bytes[i + 1]) << 8)));
    return true;
}

// The index's tokenizer: the pieces as they are, in the text and in a query alike.
int tokenizePieces(Fts5Tokenizer *, void *context, int, const char *text, int bytes,
                   int (*onToken)(void *, int, const char *, int, int, int)) {
    int rc = SQLITE_OK;
    eachPiece(text, bytes, [&](const char *piece, int length, int start, int end) {
        if (rc == SQLITE_OK)
            rc = onToken(context, 0, piece, length, start, end);
    });
    return rc;
}
int createPieces(void *, const char **, int, Fts5Tokenizer **out) {
    static int instance = 0;
    *out = reinterpret_cast<Fts5Tokenizer *>(&instance); // holds nothing
    return SQLITE_OK;
}
void deletePieces(Fts5Tokenizer *) {}

void registerTokenizer(db::Connection &index) {
    fts5_api *api = nullptr;
    sqlite3_stmt *s = nullptr;
    int rc = sqlite3_prepare_v2(index.handle(), "SELECT fts5(?1)", -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_pointer(s, 1, static_cast<void *>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(s);
    }
    sqlite3_finalize(s);
    if (!api || api->iVersion < 2)
        throw db::DatabaseError("no full-text search", rc == SQLITE_OK ? SQLITE_ERROR : rc);
    fts5_tokenizer pieces{createPieces, deletePieces, tokenizePieces};
    rc = api->xCreateTokenizer(api, "qn_pieces", nullptr, &pieces, nullptr);
    if (rc != SQLITE_OK)
        throw db::DatabaseError(sqlite3_errstr(rc), rc);
}

// An entry's distinct pieces.
std::vector<std::string_view> distinctPieces(const QByteArray &text) {
    std::vector<std::string_view> pieces;
    eachPiece(text.constData(), int(text.size()),
              [&pieces](const char *piece, int length, int, int) {
                  pieces.emplace_back(piece, size_t(length));
              });
    std::sort(pieces.begin(), pieces.end());
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    return pieces;
}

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

std::vector<StampField> stampFields(const QString &journalPath, const JournalFileStamp &s,
                                    const char *state = kClosed) {
    return {{"format", QString::fromLatin1(kFormat)},
            {"journal", QFileInfo(journalPath).absoluteFilePath()},
            {"device", QString::number(s.device)},
            {"inode", QString::number(s.inode)},
            {"size", QString::number(s.size)},
            {"changeCounter", QString::number(s.changeCounter)},
            {"pages", QString::number(s.pages)},
            {"userVersion", QString::number(s.userVersion)},
            {"state", QString::fromLatin1(state)}};
}

// A cache-only file: nothing is synced but the stamp. Reads go through a memory map, as
// the journal's do, rather than a copy per page.
void configure(db::Connection &index) {
    registerTokenizer(index);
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

// The entries a query of ids and search texts gives, their texts in the indexed form
// (empty for none).
std::vector<std::pair<std::int64_t, QByteArray>> rowsOf(db::Statement &s,
                                                        const db::Params &params) {
    std::vector<std::pair<std::int64_t, QByteArray>> rows;
    rows.reserve(SearchIndex::kSlice);
    s.bind(params);
    const db::StatementReset reset{s};
    while (s.step()) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s.handle(), 1));
        rows.emplace_back(s.columnInteger(0),
                          sqlite3_column_type(s.handle(), 1) == SQLITE_NULL
                              ? QByteArray()
                              : indexForm(text, sqlite3_column_bytes(s.handle(), 1)));
    }
    return rows;
}

// The greatest piece below one: none lies between the two, as no piece holds a NUL or is
// as long as the full-text index keeps of one.
std::string justBelow(const std::string &piece) {
    std::string below = piece.substr(0, piece.size() - 1);
    if (const auto last = static_cast<unsigned char>(piece.back()); last > 1) {
        below += char(last - 1);
        below.append(SearchIndex::kCutPieceBytes, '\xff');
    }
    return below;
}

// A varint of the full-text index's records (as SQLite's own): seven bits a byte, the
// highest first, and the ninth byte whole; bad is set when the bytes end before it does.
std::uint64_t readVarint(const unsigned char *&p, const unsigned char *end, bool &bad) {
    std::uint64_t v = 0;
    for (int n = 0; n < 9; ++n) {
        if (p >= end) {
            bad = true;
            return v;
        }
        const unsigned char b = *p++;
        if (n == 8)
            return (v << 8) | b;
        v = (v << 7) | (b & 0x7f);
        if (!(b & 0x80))
            return v;
    }
    return v;
}

// Changes one stored chunk of a character's entries: read (as empty when absent), changed,
// then written, or taken away once it holds none.
template <class F>
void changeChunk(db::Connection &index, std::uint64_t gram, std::int64_t chunk, F &&change) {
    db::Statement &read =
        index.cached(QStringLiteral("SELECT ids FROM grams WHERE gram = ? AND chunk = ?"));
    ChunkBits bits{};
    read.bind({std::int64_t(gram), chunk});
    {
        const db::StatementReset reset{read};
        if (read.step()) {
            const auto *bytes =
                static_cast<const unsigned char *>(sqlite3_column_blob(read.handle(), 0));
            const auto size = size_t(sqlite3_column_bytes(read.handle(), 0));
            if (!eachInChunk(bytes, size, chunk, [&bits, chunk](std::int64_t id) {
                    const std::int64_t place = id - chunk * SearchIndex::kChunkIds;
                    bits[size_t(place / 64)] |= std::uint64_t(1) << (place % 64);
                }))
                throw db::DatabaseError("a chunk of the character table is damaged",
                                        SQLITE_CORRUPT);
        }
    }
    change(bits);
    const QByteArray stored = encodeChunk(bits);
    if (stored.isEmpty()) {
        db::Statement &remove =
            index.cached(QStringLiteral("DELETE FROM grams WHERE gram = ? AND chunk = ?"));
        remove.reset();
        remove.bind({std::int64_t(gram), chunk});
        remove.run();
        return;
    }
    db::Statement &write = index.cached(
        QStringLiteral("INSERT OR REPLACE INTO grams (gram, chunk, ids) VALUES (?, ?, ?)"));
    write.reset();
    write.bind(1, std::int64_t(gram));
    write.bind(2, chunk);
    const int rc = sqlite3_bind_blob(write.handle(), 3, stored.constData(), int(stored.size()),
                                     SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw db::DatabaseError(sqlite3_errstr(rc), rc);
    write.run();
}

} // namespace

// The runs of characters of the entries in one chunk of ids, gathered while the build
// reads them in id order, so that each stored chunk is written once. A table indexed by
// the characters finds a run of ASCII ones; others are hashed.
class SearchIndex::GramChunk {
public:
    bool holds(std::int64_t id) const { return !m_grams.empty() && chunkOf(id) == m_chunk; }
    bool empty() const { return m_grams.empty(); }
    // The first entry whose runs it holds.
    std::int64_t first() const { return m_first; }
    void add(std::int64_t id, const QByteArray &text) {
        if (m_grams.empty()) {
            m_chunk = chunkOf(id);
            m_first = id;
        }
        const auto place = std::uint16_t(placeInChunk(id));
        eachGram(text.constData(), size_t(text.size()), [&](std::uint64_t gram) {
            const std::uint32_t n = slotOf(gram);
            Gram &g = m_grams[n];
            if (g.last != id) {
                g.last = id;
                g.places.push_back(place);
            }
        });
    }
    // Begun writing, not yet done: nothing more is added until it is.
    bool flushing() const { return m_written > 0; }
    // Into the stored chunks (merged with what they hold) until the time is up (or
    // always); true once all are written, and then empty.
    bool write(db::Connection &index, const QElapsedTimer *spent = nullptr,
               std::int64_t untilNs = INT64_MAX) {
        for (std::size_t n = 0; m_written < m_grams.size(); ++m_written, ++n) {
            if (spent && n % 32 == 31 && spent->nsecsElapsed() >= untilNs)
                return false;
            const Gram &g = m_grams[m_written];
            changeChunk(index, g.key, m_chunk, [&g](ChunkBits &bits) {
                for (const std::uint16_t place : g.places)
                    bits[place / 64] |= std::uint64_t(1) << (place % 64);
            });
        }
        clear();
        return true;
    }
    void clear() {
        m_written = 0;
        for (const Gram &g : m_grams)
            if (const std::size_t a = asciiSlot(g.key); a < kAsciiRuns)
                m_ascii.get()[a] = 0;
        m_grams.clear();
        m_other.clear();
    }

private:
    struct Gram {
        std::uint64_t key = 0;
        std::int64_t last = INT64_MIN; // the last entry that held it
        std::vector<std::uint16_t> places;
    };
    // Runs of ASCII characters, each in 7 bits, those of one length after the shorter.
    static constexpr std::size_t kAsciiRuns = 0x80 + 0x80 * 0x80 + 0x80 * 0x80 * 0x80;
    static std::size_t asciiSlot(std::uint64_t gram) {
        std::size_t slot = 0, start = 0, runs = 1;
        for (; gram != 0; gram >>= kCharBits) {
            const std::uint64_t ch = gram & ((1u << kCharBits) - 1);
            if (ch >= 0x80)
                return size_t(-1);
            slot = slot * 0x80 + size_t(ch);
            start += runs;
            runs *= 0x80;
        }
        return start - 1 + slot;
    }
    std::uint32_t slotOf(std::uint64_t gram) {
        std::uint32_t *slot = nullptr;
        if (const std::size_t a = asciiSlot(gram); a < kAsciiRuns)
            slot = &m_ascii.get()[a];
        else
            slot = &m_other[gram];
        if (*slot == 0) {
            m_grams.push_back({gram, INT64_MIN, {}});
            *slot = std::uint32_t(m_grams.size());
        }
        return *slot - 1;
    }
    std::int64_t m_chunk = 0;
    std::int64_t m_first = 0;
    std::size_t m_written = 0; // grams already written
    struct Free {
        void operator()(std::uint32_t *p) const { std::free(p); }
    };
    // 8 MB of zeros from calloc, whose fresh pages are only touched by the slots used: a
    // build resumed at the start would otherwise fill them all on the journal's way there.
    static std::uint32_t *zeroedSlots() {
        auto *zeros = static_cast<std::uint32_t *>(std::calloc(kAsciiRuns, sizeof(std::uint32_t)));
        if (!zeros)
            throw std::bad_alloc();
        return zeros;
    }
    std::unique_ptr<std::uint32_t, Free> m_ascii{zeroedSlots()};
    std::unordered_map<std::uint64_t, std::uint32_t> m_other; // a gram's number + 1
    std::vector<Gram> m_grams;
};

QString SearchIndex::fileFor(const QString &cacheFolder, const QString &journalPath) {
    const QByteArray key =
        QCryptographicHash::hash(QFileInfo(journalPath).absoluteFilePath().toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return QDir(cacheFolder).filePath(QStringLiteral("search-%1.sqlite").arg(QLatin1String(key)));
}

bool SearchIndex::findable(const QString &word) {
    return !word.isEmpty() && std::none_of(word.begin(), word.end(), [](QChar ch) {
        return ch.unicode() == 0 || (ch.unicode() < 0x80 && isPieceSpace(char(ch.unicode())));
    });
}

std::string_view SearchIndex::Pieces::piece(std::uint32_t n) const {
    const std::size_t start = m_starts[n];
    const std::size_t end = n + 1 < m_starts.size() ? m_starts[n + 1] - 1 : m_joined.size() - 1;
    return std::string_view(m_joined).substr(start, end - start);
}

std::uint32_t SearchIndex::Pieces::at(std::size_t position) const {
    return std::uint32_t(std::upper_bound(m_starts.begin(), m_starts.end(), position) -
                         m_starts.begin() - 1);
}

std::uint32_t SearchIndex::Pieces::find(std::string_view piece) const {
    if (m_slots.empty())
        return std::uint32_t(size());
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(piece)&mask;; slot = (slot + 1) & mask) {
        const std::uint32_t held = m_slots[slot];
        if (held == 0)
            return std::uint32_t(size());
        if (this->piece(held - 1) == piece)
            return held - 1;
    }
}

std::uint32_t SearchIndex::Pieces::add(std::string_view piece) {
    if (const std::uint32_t found = find(piece); found < size())
        return found;
    // At most three slots in four taken, so that a search for a piece ends soon.
    if ((size() + 1) * 4 > m_slots.size() * 3)
        grow();
    const auto n = std::uint32_t(size());
    m_starts.push_back(m_joined.size());
    m_joined += piece;
    m_joined += '\n';
    m_counts.push_back(0);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = std::hash<std::string_view>{}(piece)&mask;
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = n + 1;
    return n;
}

void SearchIndex::Pieces::grow() {
    std::vector<std::uint32_t> table(std::max<std::size_t>(1024, m_slots.size() * 2), 0);
    const std::size_t mask = table.size() - 1;
    for (std::uint32_t n = 0; n < size(); ++n) {
        std::size_t slot = std::hash<std::string_view>{}(piece(n))&mask;
        while (table[slot] != 0)
            slot = (slot + 1) & mask;
        table[slot] = n + 1;
    }
    m_slots = std::move(table);
}

void SearchIndex::Pieces::clear() {
    *this = Pieces();
}

void SearchIndex::Pieces::shrink() {
    m_joined.shrink_to_fit();
    m_starts.shrink_to_fit();
    m_counts.shrink_to_fit();
}

std::size_t SearchIndex::Pieces::heapBytes() const {
    return m_joined.capacity() + m_starts.capacity() * sizeof(std::uint64_t) +
           m_counts.capacity() * sizeof(std::int32_t) + m_slots.capacity() * sizeof(std::uint32_t);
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
    bool unfinished = false;
    std::map<QString, QString> meta;
    if (stamp && QFileInfo(m_file).isFile()) {
        try {
            m_index = std::make_unique<db::Connection>(m_file);
            configure(*m_index);
            for (const db::Row &r : m_index->query(QStringLiteral("SELECT key, value FROM meta")))
                meta[r.text(QStringLiteral("key"))] = r.text(QStringLiteral("value"));
            trusted = !meta.empty();
            unfinished = meta[QStringLiteral("state")] == QLatin1String(kUnfinished);
            for (const StampField &f :
                 stampFields(m_journal.path(), *stamp, unfinished ? kUnfinished : kClosed))
                trusted = trusted && meta[QLatin1String(f.key)] == f.value;
            bool counted = false;
            m_entries = meta[QStringLiteral("entries")].toLongLong(&counted);
            trusted = trusted && counted;
            // A copy whose tables cannot be read is no copy.
            if (trusted) {
                m_index->query(
                    QStringLiteral("SELECT rowid FROM pieces WHERE pieces MATCH 'a' LIMIT 1"));
                m_index->query(QStringLiteral("SELECT term FROM terms LIMIT 1"));
                m_index->query(QStringLiteral("SELECT gram, chunk, ids FROM grams LIMIT 1"));
            }
        } catch (const std::exception &) {
            trusted = false;
        }
    }
    if (!trusted || (unfinished && !resumeBuild(meta))) {
        startBuild();
        return;
    }
    if (!unfinished)
        m_state = State::ready;
    m_mergeDue = true; // what the last run left unmerged
    // Marked open before its first change, not now: a start that changes nothing keeps a
    // copy still true to its stamp, and the journal's open waits for no sync of the copy.
    m_markedOpen = false;
}

bool SearchIndex::resumeBuild(const std::map<QString, QString> &meta) {
    const auto number = [&meta](const char *key) -> std::optional<std::int64_t> {
        const auto it = meta.find(QLatin1String(key));
        bool ok = false;
        const std::int64_t value = it == meta.end() ? 0 : it->second.toLongLong(&ok);
        return ok ? std::optional(value) : std::nullopt;
    };
    const std::optional<std::int64_t> built = number("builtThrough");
    const std::optional<std::int64_t> grams = number("gramsThrough");
    // The ids whose runs are not stored lie in the one chunk the build was in.
    if (!built || !grams || *built == INT64_MIN || *grams > *built ||
        (*grams < *built && (*grams == INT64_MIN || chunkOf(*grams + 1) != chunkOf(*built))))
        return false;
    try {
        // What the full-text index holds, piece by piece, with the number of entries
        // holding each; a table of this connection alone, the file gets nothing.
        m_index->execute(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.qn_pieces_vocab "
                                        "USING fts5vocab(main, pieces, row)"));
        m_entries = ftsRows();
        m_terms.clear();
        m_counted.clear();
        db::Statement &s =
            m_index->cached(QStringLiteral("SELECT term, entries FROM counted ORDER BY term"));
        s.bind(db::Params{});
        const db::StatementReset reset{s};
        while (s.step()) {
            const auto *term = static_cast<const char *>(sqlite3_column_blob(s.handle(), 0));
            std::string piece(term ? term : "", size_t(sqlite3_column_bytes(s.handle(), 0)));
            const std::int64_t entries = s.columnInteger(1);
            if (piece.empty() || piece.size() >= kCutPieceBytes || entries < kCountsKept ||
                entries > INT32_MAX || piece.find('\0') != std::string::npos)
                return false;
            m_terms.count(m_terms.add(piece)) = std::int32_t(entries);
            m_counted.push_back(std::move(piece));
        }
    } catch (const std::exception &) {
        return false;
    }
    m_builtThrough = *built;
    m_gramsThrough = *grams;
    m_recounting = true;
    m_countsRead = false;
    m_countsRange = 0;
    m_recountThrough = *grams;
    m_termsThrough.clear();
    m_termsLoaded = true;
    m_termsWritten = 0;
    m_gramChunk = std::make_unique<GramChunk>();
    m_state = State::building;
    return true;
}

bool SearchIndex::openForChange() {
    if (!m_index || m_markedOpen)
        return m_index != nullptr;
    // From the first change on, the stamp no longer holds: it goes first, synced.
    try {
        m_index->execute(QStringLiteral("PRAGMA synchronous = FULL"));
        m_index->execute(QStringLiteral("UPDATE meta SET value = 'open' WHERE key = 'state'"));
        m_index->execute(QStringLiteral("PRAGMA synchronous = OFF"));
        m_markedOpen = true;
    } catch (const std::exception &) {
        drop();
    }
    return m_index != nullptr;
}

void SearchIndex::startBuild() {
    m_index.reset();
    m_pending.clear();
    m_restart = false;
    m_recent.clear();
    m_terms.clear();
    m_termsChanged.clear();
    m_termsThrough.clear();
    m_termsLoaded = true; // built from nothing
    m_termsWritten = 0;
    m_entries = 0;
    m_gramChunk.reset();
    m_gramsThrough = m_recountThrough = INT64_MIN;
    m_recounting = m_countsRead = m_stopped = false;
    m_counted.clear();
    m_mergeDue = m_merged = false;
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
        // A chunk's bitmap (1 KiB) fits in its row on pages this size; on 4 KiB pages each
        // would take an overflow page of its own.
        m_index->execute(QStringLiteral("PRAGMA page_size = 8192"));
        db::Transaction tx(*m_index);
        m_index->execute(
            QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
        // Which entries hold each piece, nothing more: the pieces a word lies in are
        // found in the list of terms, so no position is needed.
        m_index->execute(QStringLiteral("CREATE VIRTUAL TABLE pieces USING fts5(t, content='', "
                                        "tokenize='qn_pieces', detail=none, columnsize=0)"));
        // Its segments are merged in idle slices of their own, a few pages at a time: left
        // to itself it merges at a commit, for tens of milliseconds now and then.
        m_index->execute(
            QStringLiteral("INSERT INTO pieces (pieces, rank) VALUES ('automerge', 0)"));
        m_index->execute(QStringLiteral(
            "CREATE TABLE terms (term BLOB PRIMARY KEY, entries INTEGER NOT NULL) WITHOUT ROWID"));
        // Which entries hold each run of one to three characters, a chunk of ids a row.
        m_index->execute(QStringLiteral("CREATE TABLE grams (gram INTEGER NOT NULL, chunk INTEGER "
                                        "NOT NULL, ids BLOB NOT NULL, PRIMARY KEY (gram, chunk)) "
                                        "WITHOUT ROWID"));
        for (const StampField &f : stampFields(m_journal.path(), JournalFileStamp{}))
            m_index->execute(QStringLiteral("INSERT INTO meta VALUES (?, ?)"),
                             {QString::fromLatin1(f.key), QStringLiteral("none")});
        m_index->execute(QStringLiteral("INSERT INTO meta VALUES ('entries', '0')"));
        m_index->execute(QStringLiteral("UPDATE meta SET value = 'open' WHERE key = 'state'"));
        tx.commit();
        m_markedOpen = true;
    } catch (const std::exception &) {
        drop();
        return;
    }
    m_dataVersion = dataVersionOf(m_journal);
    m_builtThrough = INT64_MIN; // ids below zero are entries too
    m_gramChunk = std::make_unique<GramChunk>();
    m_state = State::building;
    ++m_builds;
}

void SearchIndex::drop() {
    m_index.reset();
    m_pending.clear();
    m_recent.clear();
    m_terms.clear();
    m_termsChanged.clear();
    m_termsThrough.clear();
    m_termsLoaded = false;
    m_termsWritten = 0;
    m_gramChunk.reset();
    m_gramsThrough = m_recountThrough = INT64_MIN;
    m_recounting = m_countsRead = m_stopped = false;
    m_counted.clear();
    m_mergeDue = m_merged = false;
    m_markedOpen = false;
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

bool SearchIndex::loadTerms(std::size_t most) {
    if (m_termsLoaded)
        return true;
    // In the order of the terms, from where the last slice stopped.
    db::Statement &s = m_index->cached(
        QStringLiteral("SELECT term, entries FROM terms WHERE term > ? ORDER BY term LIMIT ?"));
    s.reset();
    const int rc = sqlite3_bind_blob(s.handle(), 1, m_termsThrough.data(),
                                     int(m_termsThrough.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw db::DatabaseError(sqlite3_errstr(rc), rc);
    s.bind(2, std::int64_t(std::min<std::size_t>(most, std::size_t(INT64_MAX))));
    const db::StatementReset reset{s};
    std::size_t read = 0;
    while (s.step()) {
        const auto *term = static_cast<const char *>(sqlite3_column_blob(s.handle(), 0));
        const std::string_view piece(term ? term : "", size_t(sqlite3_column_bytes(s.handle(), 0)));
        m_terms.count(m_terms.add(piece)) = std::int32_t(s.columnInteger(1));
        m_termsThrough = piece;
        ++read;
    }
    m_termsLoaded = read < most;
    if (m_termsLoaded)
        m_terms.shrink();
    return m_termsLoaded;
}

void SearchIndex::countPieces(const QByteArray &text, int delta) {
    for (const std::string_view piece : distinctPieces(text)) {
        const std::uint32_t n = m_terms.add(piece);
        m_terms.count(n) += delta;
        if (m_state == State::ready)
            m_termsChanged.push_back(n);
    }
    m_entries += delta;
}

// Inside the index's open transaction: every piece (the build's end), or those changed.
bool SearchIndex::writeTerms(bool all, const QElapsedTimer *spent, std::int64_t untilNs) {
    db::Statement &put = m_index->cached(
        QStringLiteral("INSERT OR REPLACE INTO terms (term, entries) VALUES (?, ?)"));
    const auto write = [&put](std::string_view term, std::int64_t entries) {
        put.reset();
        const int rc =
            sqlite3_bind_blob(put.handle(), 1, term.data(), int(term.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            throw db::DatabaseError(sqlite3_errstr(rc), rc);
        put.bind(2, entries);
        put.run();
    };
    if (all) {
        for (std::uint32_t n = 0; m_termsWritten < m_terms.size(); ++m_termsWritten, ++n) {
            if (spent && n % 256 == 255 && spent->nsecsElapsed() >= untilNs)
                return false;
            write(m_terms.piece(m_termsWritten), m_terms.count(m_termsWritten));
        }
        m_termsWritten = 0;
    } else {
        std::sort(m_termsChanged.begin(), m_termsChanged.end());
        m_termsChanged.erase(std::unique(m_termsChanged.begin(), m_termsChanged.end()),
                             m_termsChanged.end());
        for (const std::uint32_t n : m_termsChanged)
            write(m_terms.piece(n), m_terms.count(n));
    }
    m_termsChanged.clear();
    m_index->execute(QStringLiteral("UPDATE meta SET value = ? WHERE key = 'entries'"),
                     {QString::number(m_entries)});
    return true;
}

void SearchIndex::flushGramChunk() {
    if (m_gramChunk && !m_gramChunk->empty())
        m_gramChunk->write(*m_index);
}

// Inside the index's open transaction.
void SearchIndex::moveGrams(
    const std::vector<std::tuple<std::int64_t, const QByteArray *, const QByteArray *>> &changes) {
    // Per stored chunk, the places to set (true) or clear; each entry comes once.
    std::map<std::pair<std::uint64_t, std::int64_t>, std::vector<std::pair<std::uint32_t, bool>>>
        moves;
    for (const auto &[id, before, after] : changes) {
        const std::vector<std::uint64_t> was = gramsOf(before), is = gramsOf(after);
        const std::int64_t chunk = chunkOf(id);
        const std::uint32_t place = placeInChunk(id);
        std::vector<std::uint64_t> gone, come;
        std::set_difference(was.begin(), was.end(), is.begin(), is.end(), std::back_inserter(gone));
        std::set_difference(is.begin(), is.end(), was.begin(), was.end(), std::back_inserter(come));
        for (const std::uint64_t gram : gone)
            moves[{gram, chunk}].emplace_back(place, false);
        for (const std::uint64_t gram : come)
            moves[{gram, chunk}].emplace_back(place, true);
    }
    for (const auto &[where, places] : moves)
        changeChunk(*m_index, where.first, where.second, [&places](ChunkBits &bits) {
            for (const auto &[place, set] : places) {
                const std::uint64_t bit = std::uint64_t(1) << (place % 64);
                bits[place / 64] = set ? bits[place / 64] | bit : bits[place / 64] & ~bit;
            }
        });
}

std::vector<std::int64_t> SearchIndex::gramEntries(db::Connection &c, std::uint64_t gram) {
    db::Statement &s = m_index->cached(
        QStringLiteral("SELECT chunk, ids FROM grams WHERE gram = ? ORDER BY chunk"));
    s.reset();
    s.bind({std::int64_t(gram)});
    const db::StatementReset reset{s};
    std::vector<std::int64_t> ids;
    while (s.step()) {
        // A search the user replaced stops here too, as in the full-text reads.
        if (c.shouldGiveWay())
            throw db::DatabaseError("gave way to other work", SQLITE_INTERRUPT);
        const auto *bytes = static_cast<const unsigned char *>(sqlite3_column_blob(s.handle(), 1));
        const auto size = size_t(sqlite3_column_bytes(s.handle(), 1));
        if (!eachInChunk(bytes, size, s.columnInteger(0),
                         [&ids](std::int64_t id) { ids.push_back(id); }))
            throw db::DatabaseError("a chunk of the character table is damaged", SQLITE_CORRUPT);
    }
    return ids;
}

std::vector<int> SearchIndex::segmentsByLevel() const {
    std::vector<int> levels;
    if (!m_index)
        return levels;
    // The full-text index's structure record: a cookie, then varints: the levels, the
    // segments, a write counter, then each level's merge state and segment count followed
    // by three varints a segment.
    db::Statement &s =
        m_index->cached(QStringLiteral("SELECT block FROM pieces_data WHERE id = 10"));
    s.bind(db::Params{});
    const db::StatementReset reset{s};
    if (!s.step())
        return levels;
    const auto *p = static_cast<const unsigned char *>(sqlite3_column_blob(s.handle(), 0));
    const auto *end = p + sqlite3_column_bytes(s.handle(), 0);
    bool bad = false;
    const auto varint = [&p, end, &bad] { return readVarint(p, end, bad); };
    if (end - p < 4)
        return levels;
    p += 4;
    const std::uint64_t count = varint();
    varint(); // segments
    varint(); // writes
    for (std::uint64_t level = 0; level < count && !bad && level < 64; ++level) {
        varint(); // merging
        const std::uint64_t segments = varint();
        levels.push_back(int(segments));
        for (std::uint64_t n = 0; n < segments * 3 && !bad; ++n)
            varint();
    }
    if (bad)
        levels.clear();
    return levels;
}

std::int64_t SearchIndex::ftsRows() const {
    // Its averages record: the number of rows first, then each column's.
    db::Statement &s =
        m_index->cached(QStringLiteral("SELECT block FROM pieces_data WHERE id = 1"));
    s.bind(db::Params{});
    const db::StatementReset reset{s};
    if (!s.step())
        return 0;
    const auto *p = static_cast<const unsigned char *>(sqlite3_column_blob(s.handle(), 0));
    bool bad = false;
    const std::uint64_t rows = readVarint(p, p + sqlite3_column_bytes(s.handle(), 0), bad);
    return bad ? 0 : std::int64_t(rows);
}

std::int64_t SearchIndex::gramChunks() const {
    if (!m_index)
        return 0;
    const std::optional<db::Row> r =
        m_index->queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM grams"));
    return r ? r->integer(QStringLiteral("n")) : 0;
}

bool SearchIndex::catchUp(db::Connection &c, std::size_t most, std::int64_t budgetMs,
                          bool closing) {
    if (m_pending.empty())
        return true;
    // The counts of the entries not counted again yet would take the changes twice.
    if (c.inTransaction() || (m_recounting && !closing) || !openForChange())
        return false;
    try {
        // In id order: the full-text index writes a segment of its own whenever an id
        // comes below the last one written, and neighbours share the character table's
        // chunks.
        std::vector<std::int64_t> ids;
        ids.reserve(m_pending.size());
        for (const auto &[id, text] : m_pending)
            ids.push_back(id);
        if (ids.size() > most) {
            std::nth_element(ids.begin(), ids.begin() + std::ptrdiff_t(most), ids.end());
            ids.resize(most);
        }
        std::sort(ids.begin(), ids.end());
        QElapsedTimer spent;
        spent.start();
        m_recent.clear();
        if (m_state == State::ready)
            loadTerms();
        db::Transaction tx(*m_index);
        db::Statement &remove = m_index->cached(
            QStringLiteral("INSERT INTO pieces (pieces, rowid, t) VALUES ('delete', ?, ?)"));
        db::Statement &add =
            m_index->cached(QStringLiteral("INSERT INTO pieces (rowid, t) VALUES (?, ?)"));
        // The committed text of each: this connection has no transaction open.
        db::Statement &read =
            c.cached(QStringLiteral("SELECT search_text FROM entry_model WHERE id = ?"));
        // The build's chunk in hand is written first, so that the changes meet it stored.
        // At the close it is not: the next start gathers its entries' runs again from the
        // journal as it is then, and a change moves in the stored chunk only runs of the
        // entry's text the index held, which those of its new text replace.
        if (!closing)
            flushGramChunk();
        // A few entries at a time, their runs of characters written together, until the
        // slice's time is up (a fifth of it left for the commit): the rest wait for the
        // next slice.
        constexpr std::size_t kGroup = 4;
        std::size_t done = 0;
        std::int64_t longestGroup = 0;
        while (done < ids.size()) {
            const std::int64_t before = spent.nsecsElapsed();
            const std::size_t end = std::min(ids.size(), done + kGroup);
            std::vector<std::optional<QByteArray>> now(end - done);
            std::vector<std::tuple<std::int64_t, const QByteArray *, const QByteArray *>> moved;
            moved.reserve(end - done);
            for (std::size_t i = done; i < end; ++i) {
                const std::int64_t id = ids[i];
                std::optional<QByteArray> &is = now[i - done];
                read.bind({id});
                {
                    const db::StatementReset reset{read};
                    if (read.step() && sqlite3_column_type(read.handle(), 0) != SQLITE_NULL) {
                        const auto *text =
                            reinterpret_cast<const char *>(sqlite3_column_text(read.handle(), 0));
                        is = indexForm(text, sqlite3_column_bytes(read.handle(), 0));
                    }
                }
                const std::optional<QByteArray> &held = m_pending[id];
                if (held) {
                    runWith(remove, id, *held);
                    countPieces(*held, -1);
                }
                if (is) {
                    runWith(add, id, *is);
                    countPieces(*is, 1);
                }
                moved.emplace_back(id, held ? &*held : nullptr, is ? &*is : nullptr);
            }
            moveGrams(moved);
            done = end;
            longestGroup = std::max<std::int64_t>(longestGroup, spent.nsecsElapsed() - before);
            if (budgetMs < INT64_MAX / 1000000 &&
                spent.nsecsElapsed() + longestGroup >= budgetMs * 800000)
                break;
        }
        // While building, the whole list is written when the build ends.
        if (m_state == State::ready)
            writeTerms(false);
        tx.commit();
        m_mergeDue = true;
        if (m_state == State::building && !closing)
            m_gramsThrough = m_builtThrough;
        for (std::size_t i = 0; i < done; ++i)
            m_pending.erase(ids[i]);
    } catch (const std::exception &) {
        startBuild();
        return false;
    }
    return m_pending.empty();
}

void SearchIndex::buildSlice(db::Connection &c, std::int64_t sliceMs, bool flushOnly) {
    if (c.inTransaction() || m_recounting || !openForChange())
        return;
    bool closing = false;
    // The texts counted in this slice, taken back out if it is stopped.
    std::vector<QByteArray> counted;
    try {
        // Rows a few at a time until the slice's time is up, so that work queued
        // meanwhile waits no longer than that.
        QElapsedTimer spent;
        spent.start();
        db::Transaction tx(*m_index);
        db::Statement &add =
            m_index->cached(QStringLiteral("INSERT INTO pieces (rowid, t) VALUES (?, ?)"));
        db::Statement &s = c.cached(QStringLiteral(
            "SELECT id, search_text FROM entry_model WHERE id > ? ORDER BY id LIMIT ?"));
        // Writing a chunk's runs of characters or the list of pieces takes many slices
        // of its own. Half the slice is left for the commit, which writes the rows'
        // pieces out.
        const std::int64_t until = std::min<std::int64_t>(sliceMs, INT64_MAX / 2000000) * 500000;
        bool done = false;
        bool stopped = m_gramChunk->flushing() || flushOnly
                           ? !m_gramChunk->write(*m_index, &spent, until) || flushOnly
                           : false;
        std::int64_t through = m_builtThrough;
        for (bool first = true; !stopped && !done && (first || spent.nsecsElapsed() < until);
             first = false) {
            const std::vector<std::pair<std::int64_t, QByteArray>> rows =
                rowsOf(s, {through, std::int64_t(kSlice)});
            for (std::size_t n = 0; n < rows.size(); ++n) {
                const auto &[id, text] = rows[n];
                if (m_closing && m_closing->load(std::memory_order_relaxed)) {
                    closing = true;
                    throw db::DatabaseError("the journal is closing", SQLITE_INTERRUPT);
                }
                // Stopped where the time is up; the rest are read again next slice.
                if ((n % 16 == 15 && spent.nsecsElapsed() >= until) ||
                    (!m_gramChunk->empty() && !m_gramChunk->holds(id) &&
                     !m_gramChunk->write(*m_index, &spent, until))) {
                    stopped = true;
                    break;
                }
                runWith(add, id, text);
                countPieces(text, 1);
                counted.push_back(text);
                m_gramChunk->add(id, text);
                through = id;
            }
            done = !stopped && int(rows.size()) < kSlice;
        }
        if (done)
            done = m_gramChunk->write(*m_index, &spent, until) && writeTerms(true, &spent, until);
        tx.commit();
        m_builtThrough = through;
        m_gramsThrough = m_gramChunk->empty() ? through : m_gramChunk->first() - 1;
        m_mergeDue = true;
        if (done) {
            m_gramChunk.reset();
            // Never bigger than the journal itself: a copy that would be is not kept.
            if (QFileInfo(m_file).size() > QFileInfo(c.path()).size()) {
                drop();
                return;
            }
            m_state = State::ready;
        }
    } catch (const std::exception &) {
        // Stopped for the close: the copy holds the slices committed before, which the
        // close stamps, and so do the counts once this one's are taken back out; the
        // chunk in hand is left.
        if (closing) {
            for (const QByteArray &text : counted)
                countPieces(text, -1);
            m_stopped = true;
            return;
        }
        drop();
    }
}

bool SearchIndex::hasIdleWork() const {
    if (m_stopped)
        return false;
    return m_state == State::building ||
           (m_state == State::ready &&
            (!m_termsLoaded || m_restart || m_mergeDue || m_pending.size() >= kCatchUpWhenIdle));
}

void SearchIndex::mergeSlice(std::int64_t sliceMs) {
    m_merged = true;
    if (!openForChange()) {
        m_mergeDue = false;
        return;
    }
    try {
        QElapsedTimer spent;
        spent.start();
        // Half the slice is left for the commit.
        const std::int64_t until = std::min<std::int64_t>(sliceMs, INT64_MAX / 2000000) * 500000;
        db::Transaction tx(*m_index);
        db::Statement &merge = m_index->cached(
            QStringLiteral("INSERT INTO pieces (pieces, rank) VALUES ('merge', ?)"));
        std::int64_t longest = 0;
        do {
            const std::int64_t before = spent.nsecsElapsed();
            const sqlite3_int64 changes = sqlite3_total_changes64(m_index->handle());
            // A positive count merges only a level holding several segments, or one
            // whose merge has begun.
            merge.reset();
            merge.bind(1, std::int64_t(kMergePages));
            merge.run();
            // Fewer than two rows written: nothing was due.
            if (sqlite3_total_changes64(m_index->handle()) - changes < 2) {
                m_mergeDue = false;
                break;
            }
            longest = std::max<std::int64_t>(longest, spent.nsecsElapsed() - before);
        } while (spent.nsecsElapsed() + longest < until);
        tx.commit();
    } catch (const std::exception &) {
        startBuild();
    }
}

void SearchIndex::idleStep(db::Connection &c, std::int64_t sliceMs) {
    if (m_stopped || c.inTransaction() || !inStep(c))
        return;
    // Merges take every other slice while there is other work, and then the rest.
    const bool otherWork =
        m_state == State::building ||
        (m_state == State::ready && (!m_termsLoaded || m_pending.size() >= kCatchUpWhenIdle));
    if (m_mergeDue && (!m_merged || !otherWork)) {
        mergeSlice(sliceMs);
        return;
    }
    m_merged = false;
    if (m_state == State::ready && !m_termsLoaded) {
        // Before catching up, which needs the whole list.
        try {
            loadTerms(kTermsPerSlice);
        } catch (const std::exception &) {
            startBuild();
        }
    } else if (m_state == State::building && m_recounting) {
        // Before the build goes on, and before any change is caught up: the changes
        // waiting are counted as the copy holds them.
        recountSlice(c, sliceMs);
    } else if (m_state == State::building && (m_gramChunk->flushing() || m_termsWritten > 0)) {
        // Finishing what was begun, before changes move what it writes; a chunk's runs
        // written whole are followed by the changes waiting, not by more rows.
        buildSlice(c, sliceMs, m_termsWritten == 0 && !m_pending.empty());
    } else if (!m_pending.empty() &&
               (m_state == State::building || m_pending.size() >= kCatchUpWhenIdle)) {
        // The build's chunk in hand is written first, a slice at a time, so that the
        // changes meet it stored.
        if (m_state == State::building && !m_gramChunk->empty())
            buildSlice(c, sliceMs, true);
        else
            catchUp(c, kSlice, sliceMs);
    } else if (m_state == State::building) {
        buildSlice(c, sliceMs, false);
    }
}

void SearchIndex::finish(db::Connection &c) {
    while (hasIdleWork() && !c.inTransaction())
        idleStep(c);
}

std::optional<SearchIndex::Found> SearchIndex::find(db::Connection &c, const QStringList &words) {
    if (m_state != State::ready || c.inTransaction() || words.isEmpty() || !inStep(c) ||
        m_pending.size() > kMostPending || !catchUp(c, m_pending.size()))
        return std::nullopt;
    try {
        loadTerms();
        // The words worth looking up, the rarest first: those whose pieces hold few
        // enough entries, and of them only those that thin out the entries found so far
        // for less than testing each of those would cost.
        const std::int64_t most = kMostReadPerEntry * std::max<std::int64_t>(m_entries, 1000);
        struct Costed {
            std::int64_t reads = 0; // what reading its pieces' entries costs
            std::int64_t entries = 0;
            QByteArray form;
        };
        std::vector<Costed> costed;
        m_gramFound.clear();
        struct Forget {
            std::map<QByteArray, std::vector<std::int64_t>> &found;
            ~Forget() { found.clear(); }
        } forget{m_gramFound};
        for (const QString &word : words) {
            if (!findable(word))
                continue;
            const QByteArray utf8 = word.toUtf8();
            QByteArray form = indexForm(utf8.constData(), int(utf8.size()));
            // Three characters or fewer: their entries, read from the character table,
            // which costs about a read per 64 ids.
            if (const std::optional<std::uint64_t> gram = gramOfWord(form)) {
                auto found = m_gramFound.find(form);
                if (found == m_gramFound.end())
                    found = m_gramFound.emplace(form, gramEntries(c, *gram)).first;
                const auto entries = std::int64_t(found->second.size());
                costed.push_back({entries / 64 + 1, entries, std::move(form)});
                continue;
            }
            std::int64_t entries = 0;
            bool whole = true;
            const std::size_t pieces = piecesHolding(form, &entries, &whole, most).size();
            const std::int64_t reads = entries + kReadsPerPiece * std::int64_t(pieces);
            if (reads <= most && whole)
                costed.push_back({reads, entries, std::move(form)});
        }
        std::sort(costed.begin(), costed.end(),
                  [](const Costed &a, const Costed &b) { return a.reads < b.reads; });
        // Beside a word found in few entries, one whose pieces hold more entries than the
        // journal has (a letter lying in most pieces) is tested on those few instead.
        QByteArrayList forms;
        for (const Costed &word : costed) {
            const Costed &rarest = costed.front();
            if (!forms.isEmpty() && (word.reads > kReadsPerTest * rarest.entries ||
                                     (word.entries > m_entries && rarest.entries * 3 <= m_entries)))
                continue;
            forms << word.form;
        }
        if (forms.isEmpty())
            return std::nullopt;
        const bool everyWord = forms.size() == words.size();
        std::sort(forms.begin(), forms.end());
        forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
        Found found{matchesOf(c, forms), everyWord};
        ++m_answers;
        return found;
    } catch (const db::DatabaseError &e) {
        // A search given up for a newer one: the index is as sound as before.
        if (e.primaryCode() == SQLITE_INTERRUPT && c.shouldGiveWay())
            throw;
        startBuild();
        return std::nullopt;
    } catch (const std::exception &) {
        startBuild();
        return std::nullopt;
    }
}

std::vector<std::uint32_t> SearchIndex::piecesHolding(const QByteArray &form, std::int64_t *entries,
                                                      bool *whole, std::int64_t most) const {
    std::vector<std::uint32_t> pieces;
    *entries = 0;
    if (whole)
        *whole = true;
    if (form.isEmpty())
        return pieces;
    // Every piece sits on a line of its own, and a word holds no line break: each place
    // the word is found lies inside one piece, taken once.
    const std::string_view joined = m_terms.joined();
    const std::string_view word(form.constData(), size_t(form.size()));
    for (size_t at = joined.find(word);
         at != std::string_view::npos &&
         *entries + kReadsPerPiece * std::int64_t(pieces.size()) <= most;) {
        const std::uint32_t n = m_terms.at(at);
        const std::string_view piece = m_terms.piece(n);
        if (m_terms.count(n) > 0) {
            *entries += m_terms.count(n);
            if (whole && piece.size() >= kLongestWholePiece)
                *whole = false;
            pieces.push_back(n);
        }
        at = joined.find(word, size_t(piece.data() - joined.data()) + piece.size());
    }
    return pieces;
}

std::vector<std::int64_t> SearchIndex::matchesOf(db::Connection &c, const QByteArrayList &forms) {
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
    // Only many kept matches are worth intersecting here with the new words alone.
    if (best != m_recent.end() && best->second.size() > kKeptWorthIt) {
        QByteArrayList rest;
        std::set_difference(forms.begin(), forms.end(), best->first.begin(), best->first.end(),
                            std::back_inserter(rest));
        const std::vector<std::int64_t> found = query(c, rest);
        std::set_intersection(best->second.begin(), best->second.end(), found.begin(), found.end(),
                              std::back_inserter(ids));
    } else {
        ids = query(c, forms);
    }
    if (m_recent.size() >= kRecentQueries)
        m_recent.erase(m_recent.begin());
    m_recent.emplace_back(forms, std::move(ids));
    return m_recent.back().second;
}

std::vector<std::int64_t> SearchIndex::query(db::Connection &c, const QByteArrayList &forms) {
    db::Statement &s =
        m_index->cached(QStringLiteral("SELECT rowid FROM pieces WHERE pieces MATCH ?"));
    // The entries of one piece, ascending.
    // A search the user replaced stops here too, though the index's reads are not the
    // journal connection's statements that an interrupt ends.
    std::uint32_t sinceCheck = 0;
    const auto entriesOf = [&](std::string_view piece, auto &&onId) {
        QByteArray phrase = "\"";
        for (const char ch : piece)
            phrase += ch == '"' ? QByteArray("\"\"") : QByteArray(1, ch);
        phrase += '"';
        s.reset();
        bindBytes(s, 1, phrase);
        const db::StatementReset reset{s};
        while (s.step()) {
            if (++sinceCheck % 4096 == 0 && c.shouldGiveWay())
                throw db::DatabaseError("gave way to other work", SQLITE_INTERRUPT);
            onId(s.columnInteger(0));
        }
    };
    // Each word: its pieces' entries joined, or those the character table gave; the words':
    // those all of them hold.
    std::vector<std::int64_t> ids;
    bool first = true;
    for (const QByteArray &form : forms) {
        std::int64_t entries = 0;
        std::vector<std::int64_t> word;
        const auto gram = m_gramFound.find(form);
        const std::vector<std::uint32_t> pieces = gram == m_gramFound.end()
                                                      ? piecesHolding(form, &entries)
                                                      : std::vector<std::uint32_t>();
        if (gram != m_gramFound.end()) {
            word = std::move(gram->second);
        } else if (pieces.size() == 1) {
            word.reserve(size_t(entries));
            entriesOf(m_terms.piece(pieces.front()),
                      [&word](std::int64_t id) { word.push_back(id); });
            if (!std::is_sorted(word.begin(), word.end()))
                std::sort(word.begin(), word.end());
        } else if (!pieces.empty()) {
            // One bit per id, so that entries holding several of the pieces come once.
            std::vector<std::uint64_t> bits;
            std::vector<std::int64_t> outside; // ids no bit stands for
            for (const std::uint32_t piece : pieces)
                entriesOf(m_terms.piece(piece), [&](std::int64_t id) {
                    if (id < 0 || id > std::int64_t(1) << 34) {
                        outside.push_back(id);
                        return;
                    }
                    const size_t slot = size_t(id) / 64;
                    if (slot >= bits.size())
                        bits.resize(std::max(slot + 1, bits.size() * 2), 0);
                    bits[slot] |= std::uint64_t(1) << (size_t(id) % 64);
                });
            std::sort(outside.begin(), outside.end());
            outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
            word.reserve(size_t(entries));
            auto beyond = std::lower_bound(outside.begin(), outside.end(), 0);
            word.insert(word.end(), outside.begin(), beyond);
            for (size_t slot = 0; slot < bits.size(); ++slot)
                for (std::uint64_t b = bits[slot]; b; b &= b - 1)
                    word.push_back(std::int64_t(slot * 64 + size_t(std::countr_zero(b))));
            word.insert(word.end(), beyond, outside.end());
        }
        if (first) {
            ids = std::move(word);
            first = false;
        } else {
            std::vector<std::int64_t> both;
            std::set_intersection(ids.begin(), ids.end(), word.begin(), word.end(),
                                  std::back_inserter(both));
            ids = std::move(both);
        }
        if (ids.empty())
            break;
    }
    return ids;
}

void SearchIndex::save(db::Connection &c) {
    if (m_state == State::building) {
        saveProgress(c);
        return;
    }
    if (m_state != State::ready || !m_index || c.inTransaction() || !inStep(c) ||
        m_pending.size() > kMostPending || !catchUp(c, m_pending.size()))
        return;
    const std::optional<JournalFileStamp> stamp = stampAsFollowed(c);
    if (!stamp)
        return;
    try {
        m_index->execute(QStringLiteral("PRAGMA synchronous = FULL"));
        db::Transaction tx(*m_index);
        writeStamp(c, *stamp, kClosed);
        tx.commit();
        m_markedOpen = false;
    } catch (const std::exception &) {
        drop();
    }
}

std::optional<JournalFileStamp> SearchIndex::stampAsFollowed(db::Connection &c) {
    // Stamped only when nobody wrote the journal while its stamp was read.
    const std::optional<JournalFileStamp> stamp = journalFileStamp(c.path());
    if (!stamp || dataVersionOf(c) != m_dataVersion)
        return std::nullopt;
    return stamp;
}

void SearchIndex::writeStamp(db::Connection &c, const JournalFileStamp &stamp, const char *state) {
    for (const StampField &f : stampFields(c.path(), stamp, state))
        m_index->execute(QStringLiteral("UPDATE meta SET value = ? WHERE key = ?"),
                         {f.value, QString::fromLatin1(f.key)});
}

// Bounded, as the close must be: a few changes caught up, and a few rows written. The
// pieces' counts and the chunk in hand are not written: the next start reads them again.
void SearchIndex::saveProgress(db::Connection &c) {
    // Nothing committed yet, or changes too many to catch up now or seen too late: the
    // copy keeps its state "open", and the next start builds from nothing.
    if (!m_index || m_restart || m_builtThrough == INT64_MIN || c.inTransaction() ||
        m_pending.size() >= kCatchUpWhenIdle || dataVersionOf(c) != m_dataVersion ||
        !catchUp(c, m_pending.size(), INT64_MAX, true))
        return;
    const std::optional<JournalFileStamp> stamp = stampAsFollowed(c);
    if (!stamp)
        return;
    try {
        // Synced, with every page written before it: the copy is trusted only as a whole.
        m_index->execute(QStringLiteral("PRAGMA synchronous = FULL"));
        db::Transaction tx(*m_index);
        writeStamp(c, *stamp, kUnfinished);
        for (const auto &[key, id] :
             {std::pair("builtThrough", m_builtThrough), std::pair("gramsThrough", m_gramsThrough)})
            m_index->execute(QStringLiteral("INSERT OR REPLACE INTO meta VALUES (?, ?)"),
                             {QString::fromLatin1(key), QString::number(id)});
        // The pieces that many entries hold, with their counts: few, and the slowest to
        // count again.
        m_index->execute(
            QStringLiteral("CREATE TABLE IF NOT EXISTS counted (term BLOB PRIMARY KEY, "
                           "entries INTEGER NOT NULL) WITHOUT ROWID"));
        m_index->execute(QStringLiteral("DELETE FROM counted"));
        db::Statement &put =
            m_index->cached(QStringLiteral("INSERT INTO counted (term, entries) VALUES (?, ?)"));
        for (std::uint32_t n = 0; n < m_terms.size(); ++n) {
            if (m_terms.count(n) < kCountsKept)
                continue;
            const std::string_view piece = m_terms.piece(n);
            put.reset();
            const int rc = sqlite3_bind_blob(put.handle(), 1, piece.data(), int(piece.size()),
                                             SQLITE_TRANSIENT);
            if (rc != SQLITE_OK)
                throw db::DatabaseError(sqlite3_errstr(rc), rc);
            put.bind(2, std::int64_t(m_terms.count(n)));
            put.run();
        }
        tx.commit();
        // The stamp holds while nothing more is written.
        m_stopped = true;
        m_markedOpen = false;
    } catch (const std::exception &) {
        drop();
    }
}

void SearchIndex::recountSlice(db::Connection &c, std::int64_t sliceMs) {
    try {
        QElapsedTimer spent;
        spent.start();
        const std::int64_t until = std::min<std::int64_t>(sliceMs, INT64_MAX / 1000000) * 1000000;
        if (!m_countsRead) {
            m_countsRead = readCounts(spent, until);
            return;
        }
        // Then the runs of characters of the chunk in hand's entries, from the journal as
        // it is: the runs of an entry whose change is still to catch up are set either way
        // when it is caught up, and those of its text before cleared.
        db::Statement &s = c.cached(QStringLiteral("SELECT id, search_text FROM entry_model WHERE "
                                                   "id > ? AND id <= ? ORDER BY id LIMIT ?"));
        bool stopped = false;
        bool done = false;
        for (bool first = true; !stopped && !done && (first || spent.nsecsElapsed() < until);
             first = false) {
            const std::vector<std::pair<std::int64_t, QByteArray>> rows =
                rowsOf(s, {m_recountThrough, m_builtThrough, std::int64_t(kSlice)});
            for (std::size_t n = 0; n < rows.size(); ++n) {
                const auto &[id, text] = rows[n];
                if ((n % 16 == 15 && spent.nsecsElapsed() >= until) ||
                    (m_closing && m_closing->load(std::memory_order_relaxed))) {
                    stopped = true;
                    break;
                }
                m_gramChunk->add(id, text);
                m_recountThrough = id;
            }
            done = !stopped && int(rows.size()) < kSlice;
        }
        if (done) {
            m_recounting = false;
            m_recountThrough = INT64_MIN;
        }
    } catch (const std::exception &) {
        startBuild();
    }
}

bool SearchIndex::readCounts(const QElapsedTimer &spent, std::int64_t untilNs) {
    // In the pieces' order, from just after the last one read, between the pieces whose
    // counts the copy kept: the index counts a piece's entries before it gives it, and
    // those would take a slice each.
    db::Statement &s = m_index->cached(
        QStringLiteral("SELECT term, doc FROM temp.qn_pieces_vocab WHERE term >= ? AND term <= ?"));
    const auto bindText = [&s](int index, const std::string &text) {
        const int rc =
            sqlite3_bind_text(s.handle(), index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            throw db::DatabaseError(sqlite3_errstr(rc), rc);
    };
    for (; m_countsRange <= m_counted.size(); ++m_countsRange, m_termsThrough.clear()) {
        // No piece holds a NUL: the one after a piece with it is the first after it.
        const std::string from = !m_termsThrough.empty() ? m_termsThrough + '\0'
                                 : m_countsRange > 0     ? m_counted[m_countsRange - 1] + '\0'
                                                         : std::string();
        const std::string to = m_countsRange < m_counted.size()
                                   ? justBelow(m_counted[m_countsRange])
                                   : std::string(kCutPieceBytes + 1, '\xff');
        s.reset();
        bindText(1, from);
        bindText(2, to);
        const db::StatementReset reset{s};
        while (s.step()) {
            const auto *term = static_cast<const char *>(sqlite3_column_blob(s.handle(), 0));
            const std::string_view piece(term ? term : "",
                                         size_t(sqlite3_column_bytes(s.handle(), 0)));
            // The full-text index cuts a piece this long: the piece itself is not known.
            if (piece.size() >= kCutPieceBytes)
                throw db::DatabaseError("a piece too long to count again", SQLITE_TOOBIG);
            if (const std::int64_t entries = s.columnInteger(1); entries > 0)
                m_terms.count(m_terms.add(piece)) = std::int32_t(entries);
            m_termsThrough = piece;
            if (spent.nsecsElapsed() >= untilNs)
                return false;
        }
    }
    m_counted.clear();
    m_termsThrough.clear();
    return true;
}

} // namespace qn
