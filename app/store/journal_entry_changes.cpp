#include "app/store/journal_entry_changes.h"

#include <algorithm>
#include <memory>
#include <sqlite3.h>

namespace qn {
namespace {

void entryTouchedFunction(sqlite3_context *context, int argc, sqlite3_value **argv) {
    auto *changes = static_cast<JournalEntryChanges *>(sqlite3_user_data(context));
    if (argc == 1 && sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
        changes->touched(sqlite3_value_int64(argv[0]));
}

// The collector of the connection, for the writes its triggers do not see; SQLite owns it.
struct EntryChangesSlot {
    JournalEntryChanges *changes = nullptr;
};

void destroyChanges(void *changes) {
    delete static_cast<JournalEntryChanges *>(changes);
}

// An entry's details are its row, its tag links with the tags' own rows, and its photos.
const char *const kTriggers[] = {
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_entry_changes_insert AFTER INSERT ON main.entry_model "
    "BEGIN SELECT qn_entry_touched(NEW.id); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_entry_changes_update AFTER UPDATE ON main.entry_model "
    "BEGIN SELECT qn_entry_touched(OLD.id); "
    "SELECT qn_entry_touched(NEW.id) WHERE NEW.id IS NOT OLD.id; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_entry_changes_delete AFTER DELETE ON main.entry_model "
    "BEGIN SELECT qn_entry_touched(OLD.id); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_entry_changes_link_insert AFTER INSERT ON "
    "main.entry_tag_model BEGIN SELECT qn_entry_touched(NEW.entry_id); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_entry_changes_link_update AFTER UPDATE ON "
    "main.entry_tag_model BEGIN SELECT qn_entry_touched(OLD.entry_id); "
    "SELECT qn_entry_touched(NEW.entry_id) WHERE NEW.entry_id IS NOT OLD.entry_id; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_entry_changes_link_delete AFTER DELETE ON "
    "main.entry_tag_model BEGIN SELECT qn_entry_touched(OLD.entry_id); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_entry_changes_photo_insert AFTER INSERT ON "
    "main.photo_model BEGIN SELECT qn_entry_touched(NEW.entry_id); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_entry_changes_photo_update AFTER UPDATE ON "
    "main.photo_model BEGIN SELECT qn_entry_touched(OLD.entry_id); "
    "SELECT qn_entry_touched(NEW.entry_id) WHERE NEW.entry_id IS NOT OLD.entry_id; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_entry_changes_photo_delete AFTER DELETE ON "
    "main.photo_model BEGIN SELECT qn_entry_touched(OLD.entry_id); END",
    // A tag's name shows in every entry that carries it.
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_entry_changes_tag_update AFTER UPDATE ON "
    "main.tag_model BEGIN SELECT qn_entry_touched(entry_id) FROM main.entry_tag_model WHERE "
    "tag_id = OLD.id OR tag_id = NEW.id; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_entry_changes_tag_delete AFTER DELETE ON "
    "main.tag_model BEGIN SELECT qn_entry_touched(entry_id) FROM main.entry_tag_model WHERE "
    "tag_id = OLD.id; END",
};

} // namespace

JournalEntryChanges *JournalEntryChanges::install(db::Connection &c) {
    std::unique_ptr<JournalEntryChanges> changes(new JournalEntryChanges());
    JournalEntryChanges *kept = changes.get();
    // Direct-only: the file's own schema can never call it; temporary triggers may. SQLite
    // frees the collector with the function, also when registering fails.
    const int rc = sqlite3_create_function_v2(
        c.handle(), "qn_entry_touched", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, changes.release(),
        entryTouchedFunction, nullptr, nullptr, destroyChanges);
    if (rc != SQLITE_OK)
        c.fail(rc);
    // A row that REPLACE pushes out is reported as deleted.
    c.execute(QStringLiteral("PRAGMA recursive_triggers = ON"));
    for (const char *sql : kTriggers)
        c.execute(QString::fromLatin1(sql));
    c.kept<EntryChangesSlot>().changes = kept;
    return kept;
}

JournalEntryChanges *JournalEntryChanges::of(db::Connection &c) {
    return c.kept<EntryChangesSlot>().changes;
}

void JournalEntryChanges::touchedUnseen() {
    m_tooMany = true;
    m_ids = {};
}

void JournalEntryChanges::touched(std::int64_t id) {
    if (m_tooMany)
        return;
    m_ids.push_back(id);
    // A bulk write repeats ids (an entry and each of its links): keep the list short.
    if (m_ids.size() > 4 * kMostIds)
        compact();
}

void JournalEntryChanges::compact() {
    std::sort(m_ids.begin(), m_ids.end());
    m_ids.erase(std::unique(m_ids.begin(), m_ids.end()), m_ids.end());
    if (m_ids.size() > kMostIds) {
        m_tooMany = true;
        m_ids = {};
    }
}

std::optional<std::vector<std::int64_t>> JournalEntryChanges::take() {
    compact();
    const bool tooMany = std::exchange(m_tooMany, false);
    std::vector<std::int64_t> ids = std::exchange(m_ids, {});
    if (tooMany)
        return std::nullopt;
    return ids;
}

} // namespace qn
