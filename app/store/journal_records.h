#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/store/local_date_time.h"
#include "app/store/qn_mood.h"
#include "app/store/row_records.h"

namespace qn {

// One journal entry as the rest of the app sees it; search_text and hlc stay in the file.
struct JournalEntry {
    std::int64_t id = 0;
    QString uid;
    LocalDateTime entryAt;
    QString dayKey;
    QString title;
    QString content;
    std::optional<QString> promptText;
    std::optional<QnMood> mood;
    QDateTime createdAt;
    QDateTime updatedAt;
    friend bool operator==(const JournalEntry &, const JournalEntry &) = default;
};

struct Tag {
    std::int64_t id = 0;
    QString uid;
    QString name;
    QDateTime createdAt;
    friend bool operator==(const Tag &, const Tag &) = default;
};

// A guiding question.
struct Prompt {
    std::int64_t id = 0;
    QString uid;
    QString text;
    std::int64_t position = 0;
    QDateTime createdAt;
    QDateTime updatedAt;
    friend bool operator==(const Prompt &, const Prompt &) = default;
};

struct Photo {
    std::int64_t id = 0;
    QString uid;
    std::int64_t entryId = 0;
    QString fileName;
    std::int64_t position = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const Photo &, const Photo &) = default;
};

struct EntryWithDetails {
    JournalEntry entry;
    std::vector<Tag> tags;     // in compareTagNames order
    std::vector<Photo> photos; // by position, then uid
    friend bool operator==(const EntryWithDetails &, const EntryWithDetails &) = default;
};

// The editable values of an entry, handed to the save operations.
struct EntryDraft {
    LocalDateTime entryAt;
    QString title;
    QString content;
    std::optional<QString> promptText;
    std::optional<QnMood> mood;
    QSet<std::int64_t> tagIds;
    friend bool operator==(const EntryDraft &, const EntryDraft &) = default;
};

// Nothing in it: title and content empty after trimming, no question, no mood and no tags.
// The date alone does not make an entry.
bool isDraftEmpty(const EntryDraft &draft);

// A JPEG already in the photos folder, ready for its row.
struct StoredPhotoFile {
    QString uid;
    QString fileName;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

JournalEntry journalEntryFrom(const EntryModelData &row);
Tag tagFrom(const TagModelData &row);
Prompt promptFrom(const PromptModelData &row);
Photo photoFrom(const PhotoModelData &row);

// One entry row with its tag rows and photo rows, in the order given.
struct EntryRowWithDetails {
    EntryModelData entry;
    std::vector<TagModelData> tags;
    std::vector<PhotoModelData> photos;
};
EntryWithDetails mapEntryDetails(const EntryRowWithDetails &joined);
std::vector<EntryWithDetails> mapEntryDetails(const std::vector<EntryRowWithDetails> &joined);

} // namespace qn
