/*
 * Loads the tags and their entry counts into a state for listeners, and passes renames and
 * deletions on to the store. Events come in through one entry point and start coroutines, several
 * of which can be under way at once. A rename or deletion only gives feedback; the lists
 * themselves are replaced by a reload. Each coroutine keeps its own shared pointers to the
 * services and the alive flag, so after a wait it can tell whether the controller may still be
 * used.
 */
#include "app/home/sidebar_tags_controller.h"

#include "app/home/controller_support.h"
#include "app/store/entry_use_cases.h"
#include "core/log.h"
#include "core/service_registry.h"

namespace qn {

QString sidebarTagsFeedbackText(SidebarTagsFeedback feedback) {
    return enumText(feedback);
}

// Each lambda holds the service it calls, so the services live as long as the returned parts.
SidebarTagsParts sidebarTagsServicesFrom(ServiceRegistry &r) {
    SidebarTagsParts s;
    std::shared_ptr<WatchJournalChanges> watch = r.makeService<WatchJournalChanges>();
    s.watchJournal = tagTablesWatchOf(watch);
    std::shared_ptr<ListTags> list = r.makeService<ListTags>();
    s.listTags = [list]() -> QCoro::Task<TagList> { return list->listTagsWithCounts({true}); };
    std::shared_ptr<SaveTag> save = r.makeService<SaveTag>();
    // A plain function that hands on the service's task and not a coroutine itself, so no
    // suspended frame depends on the lambda's captures.
    s.saveTag = [save](SaveTagRequest request) -> QCoro::Task<SaveTagResult> {
        return save->saveTag(request);
    };
    std::shared_ptr<DeleteTag> remove = r.makeService<DeleteTag>();
    s.deleteTag = [remove](std::int64_t id) -> QCoro::Task<bool> { return remove->deleteTag(id); };
    return s;
}

SidebarTagsController::SidebarTagsController(SidebarTagsParts services)
    : HomePaneController<SidebarTagsState>(SidebarTagsState{})
    , m_services(std::make_shared<SidebarTagsParts>(std::move(services))) {}

QCoro::Task<> SidebarTagsController::closeSidebarTags() {
    close();
    co_return;
}

// Events after closing are dropped. The tasks started here are not awaited: each runs up to its
// first wait within this call and handles its own exceptions.
void SidebarTagsController::add(SidebarTagsEvent event) {
    if (isClosed())
        return;
    std::visit(
        Overloaded{
            [this](const SidebarTagsStarted &) { onStarted(); },
            [this](const SidebarTagsRefreshed &) { loadSidebarTags(); },
            [this](const SidebarTagRenameRequested &e) { renameSidebarTag(e.tagId, e.name); },
            [this](const SidebarTagDeleteRequested &e) { deleteSidebarTag(e.tagId); },
        },
        event);
}

void SidebarTagsController::onStarted() {
    // Watching starts before the first load, so a change that arrives during that load is not
    // missed.
    refreshOnJournalChanges<SidebarTagsRefreshed>(this, m_services->watchJournal);
    loadSidebarTags();
}

// The revision rises with every feedback, so two equal ones in a row, such as two failures, still
// make two different states.
void SidebarTagsController::giveFeedback(SidebarTagsFeedback feedback) {
    if (isClosed())
        return;
    SidebarTagsState next = state();
    next.feedback = feedback;
    ++next.feedbackRevision;
    emitState(std::move(next));
}

// Loads can overlap, and only the latest may set the lists. With loads 1 and 2 started
// m_generation is 2, so load 1 drops its result even if it finishes last.
QCoro::Task<> SidebarTagsController::loadSidebarTags() {
    const int generation = ++m_generation;
    auto alive = m_alive;
    auto services = m_services;
    try {
        auto listing = services->listTags();
        TagList list = co_await std::move(listing);
        if (!*alive || generation != m_generation || isClosed())
            co_return;
        // Built beside the current state, not copied from it: the lists are replaced whole.
        SidebarTagsState next;
        next.loaded = true;
        next.tags = std::make_shared<const std::vector<Tag>>(std::move(list.tags));
        next.counts =
            std::make_shared<const std::map<std::int64_t, std::int64_t>>(std::move(list.counts));
        // Read after the wait, so feedback given during the load is kept and a reload neither
        // clears nor repeats it.
        next.feedback = state().feedback;
        next.feedbackRevision = state().feedbackRevision;
        emitState(std::move(next));
    } catch (...) {
        logError("barra lateral: falha ao ler as etiquetas: ", std::current_exception());
        // A failed first load still ends the loading, with empty lists. After a good load a
        // failure leaves the lists as they were.
        if (*alive && !isClosed() && !state().loaded) {
            SidebarTagsState next = state();
            next.loaded = true;
            emitState(std::move(next));
        }
    }
}

// The name is taken by value, so the coroutine's frame owns it across the wait.
QCoro::Task<> SidebarTagsController::renameSidebarTag(std::int64_t id, QString name) {
    auto alive = m_alive;
    auto services = m_services;
    try {
        auto saving = services->saveTag(SaveTagRequest{name, id});
        const SaveTagResult result = co_await std::move(saving);
        // Must come before any use of a member; giveFeedback() checks for closing itself.
        if (!*alive)
            co_return;
        switch (result.status) {
        case SaveTagStatus::saved:
            giveFeedback(SidebarTagsFeedback::renamed);
            break;
        case SaveTagStatus::nameRequired:
            giveFeedback(SidebarTagsFeedback::nameRequired);
            break;
        case SaveTagStatus::nameTaken:
            giveFeedback(SidebarTagsFeedback::nameTaken);
            break;
        case SaveTagStatus::notFound:
            giveFeedback(SidebarTagsFeedback::failed);
            break;
        }
    } catch (...) {
        logError("barra lateral: falha ao renomear a etiqueta: ", std::current_exception());
        if (*alive)
            giveFeedback(SidebarTagsFeedback::failed);
    }
}

// A false result and an exception both end as the same failed feedback.
QCoro::Task<> SidebarTagsController::deleteSidebarTag(std::int64_t id) {
    auto alive = m_alive;
    auto services = m_services;
    try {
        auto deleting = services->deleteTag(id);
        const bool deleted = co_await std::move(deleting);
        if (*alive)
            giveFeedback(deleted ? SidebarTagsFeedback::deleted : SidebarTagsFeedback::failed);
    } catch (...) {
        logError("barra lateral: falha ao apagar a etiqueta: ", std::current_exception());
        if (*alive)
            giveFeedback(SidebarTagsFeedback::failed);
    }
}

} // namespace qn
