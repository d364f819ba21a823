/*
 * Tells listeners that the journal changed and remembers, until it is taken, that it did and which
 * file names were removed. A revision number checks that no listener adds or removes another
 * during a round.
 */
#include "app/sync/journal_change_notifier.h"

#include "core/assert.h"

#include <algorithm>

namespace qn {

Subscription JournalChangeNotifier::addListener(Listener listener) {
    const std::uint64_t id = m_nextId++;
    m_listeners.push_back({id, std::move(listener)});
    ++m_revision;
    return Subscription([this, id] {
        // Looked up by id, because positions shift when other entries go. The lambda holds this,
        // so the notifier must outlive its use.
        const auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                                     [id](const Entry &e) { return e.id == id; });
        if (it != m_listeners.end()) {
            m_listeners.erase(it);
            ++m_revision;
        }
    });
}

void JournalChangeNotifier::notifyChanged(const std::optional<QString> &removedFileName) {
    // Recorded before the listeners run, so they can already take it.
    m_changed = true;
    if (removedFileName)
        m_removedFiles.insert(*removedFileName);
    const std::vector<Entry> listeners = m_listeners;
    const std::uint64_t revision = m_revision;
    for (const Entry &e : listeners) {
        QN_ASSERT(m_revision == revision, return);
        e.listener();
    }
    QN_ASSERT(m_revision == revision, return);
}

bool JournalChangeNotifier::takeChanged() {
    // Reads and resets in one step: a second call gives false until the next change.
    return std::exchange(m_changed, false);
}

QSet<QString> JournalChangeNotifier::takeRemovedFileNames() {
    return std::exchange(m_removedFiles, {});
}

QStringList keptMetaKeys(const QStringList &syncedSettingKeys) {
    QStringList keys{QStringLiteral("hlc_last"), QStringLiteral("hlc_offset_ms"),
                     QStringLiteral("hlc_device")};
    for (const QString &key : syncedSettingKeys)
        keys << QStringLiteral("settings_seen:") + key;
    return keys;
}

} // namespace qn
