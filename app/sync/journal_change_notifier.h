#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/broadcast.h"

namespace qn {

// Tells the rest of the app that sync wrote received records into the journal. One for
// the process; the post-apply hook listens, re-reads and deletes the photo files whose
// rows sync removed. Used on the UI thread only.
class JournalChangeNotifier {
public:
    using Listener = std::function<void()>;

    // The listener runs on every notification until the subscription goes.
    [[nodiscard]] Subscription addListener(Listener listener);

    // Sets the changed flag, keeps the file name when one is given and calls every
    // listener once, in the order they were added. A listener that adds or removes
    // listeners is a programming error: it is logged, and the rest are not called.
    void notifyChanged(const std::optional<QString> &removedFileName = std::nullopt);

    bool changed() const { return m_changed; }
    QSet<QString> removedFileNames() const { return m_removedFiles; }
    // Reads and resets the flag; the file names are taken and cleared.
    bool takeChanged();
    QSet<QString> takeRemovedFileNames();

private:
    struct Entry {
        std::uint64_t id;
        Listener listener;
    };
    std::vector<Entry> m_listeners;
    std::uint64_t m_nextId = 0;
    std::uint64_t m_revision = 0; // moves with every change of the listener list
    bool m_changed = false;
    QSet<QString> m_removedFiles;
};

// The sync_meta keys that survive clearing the journal for another account: the
// clock's three keys and the seen value of each synced setting (none without a
// settings source).
QStringList keptMetaKeys(const QStringList &syncedSettingKeys);

} // namespace qn
