/*
 * Declares one small class per action on tags and prompts, with the request and result types the
 * saves and the tag list use. Each class holds its repository by value, and those that write also
 * hold a ReplanRequester by reference, which has to outlive them. Expected refusals come back as a
 * status or as false rather than as exceptions. The methods are asynchronous and use members after
 * a suspension, so an object must stay alive until its task has finished.
 */
#pragma once

#include "app/store/prompt_repository.h"
#include "app/store/replan_requester.h"
#include "app/store/store_clock.h"
#include "app/store/tag_repository.h"
#include "app/store/transaction_runner.h"
#include "core/enum_names.h"

namespace qn {

// nameRequired is decided before any transaction starts; nameTaken is tested before notFound, so
// it wins when both apply.
QN_ENUM(SaveTagStatus, saved, nameRequired, nameTaken, notFound)
QString saveTagStatusText(SaveTagStatus status);

struct SaveTagRequest {
    // May be raw input: saveTag trims it and collapses its whitespace before use.
    QString name;
    std::optional<std::int64_t> tagId; // none: create
};

struct SaveTagResult {
    SaveTagStatus status = SaveTagStatus::saved;
    // Empty for nameRequired and notFound.
    std::optional<Tag> tag; // the saved tag, or for nameTaken the one that has the name
    friend bool operator==(const SaveTagResult &, const SaveTagResult &) = default;
};

// Folded names stay unique even when two saves race: the look-up and the write share
// one transaction, and transactions run one at a time.
class SaveTag {
public:
    SaveTag(TagRepository tags, ReplanRequester &replan, StoreClock clock)
        : m_tags(tags)
        , m_replan(replan)
        , m_clock(std::move(clock)) {}
    QCoro::Task<SaveTagResult> saveTag(SaveTagRequest request);

private:
    TagRepository m_tags;
    ReplanRequester &m_replan;
    // Read once per save, before the transaction starts; only a new tag uses the instant.
    StoreClock m_clock;
};

class DeleteTag {
public:
    DeleteTag(TagRepository tags, ReplanRequester &replan)
        : m_tags(tags)
        , m_replan(replan) {}
    // True if the tag existed and its rows were deleted, false if the id is unknown.
    QCoro::Task<bool> deleteTag(std::int64_t id);

private:
    TagRepository m_tags;
    ReplanRequester &m_replan;
};

// The default asks for the tags alone, so a caller that shows counts must set withCounts.
struct TagListRequest {
    bool withCounts = false;
};

// Only reads, so it needs neither a clock nor a ReplanRequester.
class ListTags {
public:
    explicit ListTags(TagRepository tags)
        : m_tags(tags) {}
    QCoro::Task<TagList> listTagsWithCounts(TagListRequest request = {});

private:
    TagRepository m_tags;
};

// saved also covers an edit that left the text as it was. textTaken is tested before notFound.
QN_ENUM(SavePromptStatus, saved, textRequired, textTaken, notFound)
QString savePromptStatusText(SavePromptStatus status);

struct SavePromptRequest {
    QString text;
    // None creates a prompt; a value edits that one and never creates it.
    std::optional<std::int64_t> promptId;
};

struct SavePromptResult {
    SavePromptStatus status = SavePromptStatus::saved;
    // The stored prompt for saved, the one that already has the text for textTaken, and empty for
    // the other two.
    std::optional<Prompt> prompt;
    friend bool operator==(const SavePromptResult &, const SavePromptResult &) = default;
};

class SavePrompt {
public:
    SavePrompt(PromptRepository prompts, TransactionRunner runner, ReplanRequester &replan,
               StoreClock clock)
        : m_prompts(prompts)
        , m_runner(runner)
        , m_replan(replan)
        , m_clock(std::move(clock)) {}
    QCoro::Task<SavePromptResult> savePrompt(SavePromptRequest request);

private:
    PromptRepository m_prompts;
    // savePrompt runs its transaction through this runner, while the other writes go through their
    // repository's dao.
    TransactionRunner m_runner;
    ReplanRequester &m_replan;
    StoreClock m_clock;
};

class DeletePrompt {
public:
    DeletePrompt(PromptRepository prompts, ReplanRequester &replan)
        : m_prompts(prompts)
        , m_replan(replan) {}
    QCoro::Task<bool> deletePrompt(std::int64_t id);

private:
    PromptRepository m_prompts;
    ReplanRequester &m_replan;
};

class ReorderPrompts {
public:
    ReorderPrompts(PromptRepository prompts, ReplanRequester &replan, StoreClock clock)
        : m_prompts(prompts)
        , m_replan(replan)
        , m_clock(std::move(clock)) {}
    // The list may be partial, stale or hold repeats: unknown ids are skipped and prompts left out
    // keep their relative order at the end.
    QCoro::Task<> reorderPrompts(std::vector<std::int64_t> ids);

private:
    PromptRepository m_prompts;
    ReplanRequester &m_replan;
    StoreClock m_clock;
};

class ListPrompts {
public:
    explicit ListPrompts(PromptRepository prompts)
        : m_prompts(prompts) {}
    // Hands on the repository's own task and adds no step of its own.
    QCoro::Task<std::vector<Prompt>> listPrompts() { return m_prompts.listPrompts(); }

private:
    PromptRepository m_prompts;
};

} // namespace qn
