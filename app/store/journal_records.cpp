/*
 * Turns stored rows into the value types the rest of the app uses and tests whether a draft holds
 * anything; the single-row mappers feed mapEntryDetails, whose vector overload applies the
 * one-entry version to each joined row in order.
 */
#include "app/store/journal_records.h"

namespace qn {

bool isDraftEmpty(const EntryDraft &draft) {
    // A title of three spaces counts as empty.
    return draft.title.trimmed().isEmpty() && draft.content.trimmed().isEmpty() &&
           (!draft.promptText || draft.promptText->trimmed().isEmpty()) && !draft.mood &&
           draft.tagIds.isEmpty();
}

JournalEntry journalEntryFrom(const EntryModelData &r) {
    // The braces fill JournalEntry by position, so this list must follow the field order in the
    // header. Swapping two strings, such as title and content, would still compile.
    return {r.id,        r.uid,      r.entryAt,    r.dayKey,
            r.title,     r.content,  r.promptText, moodFromValue(r.mood),
            r.createdAt, r.updatedAt};
}

Tag tagFrom(const TagModelData &r) {
    return {r.id, r.uid, r.name, r.createdAt};
}

Prompt promptFrom(const PromptModelData &r) {
    return {r.id, r.uid, r.promptText, r.position, r.createdAt, r.updatedAt};
}

Photo photoFrom(const PhotoModelData &r) {
    return {r.id, r.uid, r.entryId, r.fileName, r.position, r.width, r.height};
}

EntryWithDetails mapEntryDetails(const EntryRowWithDetails &joined) {
    EntryWithDetails out;
    out.entry = journalEntryFrom(joined.entry);
    out.tags.reserve(joined.tags.size());
    for (const TagModelData &t : joined.tags)
        out.tags.push_back(tagFrom(t));
    out.photos.reserve(joined.photos.size());
    for (const PhotoModelData &p : joined.photos)
        out.photos.push_back(photoFrom(p));
    return out;
}

std::vector<EntryWithDetails> mapEntryDetails(const std::vector<EntryRowWithDetails> &joined) {
    std::vector<EntryWithDetails> out;
    out.reserve(joined.size());
    for (const EntryRowWithDetails &j : joined)
        out.push_back(mapEntryDetails(j));
    return out;
}

} // namespace qn
