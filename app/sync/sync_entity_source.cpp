/*
 * Builds the sources through which the engine reads and writes the journal's records, and supplies
 * the default uid check.
 */
#include "app/sync/sync_entity_source.h"

#include "app/store/day_keys.h"

namespace qn {

bool SyncEntitySource::acceptsUid(const QString &uid) const {
    return isUid(uid);
}

std::vector<std::unique_ptr<SyncEntitySource>> journalSources() {
    std::vector<std::unique_ptr<SyncEntitySource>> sources;
    // Parents come before their children, tag before entry and entry before photo; code that walks
    // the sources in turn, such as the first sync's queueing, follows this order.
    sources.push_back(
        std::make_unique<JournalEntitySource>(QStringLiteral("tag"), std::vector<SyncParent>{}));
    sources.push_back(
        std::make_unique<JournalEntitySource>(QStringLiteral("prompt"), std::vector<SyncParent>{}));
    sources.push_back(std::make_unique<JournalEntitySource>(
        QStringLiteral("entry"),
        std::vector<SyncParent>{{QStringLiteral("tag"), QStringLiteral("tags"), true, false}}));
    sources.push_back(std::make_unique<JournalEntitySource>(
        QStringLiteral("photo"),
        std::vector<SyncParent>{
            {QStringLiteral("entry"), QStringLiteral("entryUid"), false, true}}));
    return sources;
}

} // namespace qn
