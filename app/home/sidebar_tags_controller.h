/*
 * Declares the state, events and services of the sidebar's tag list, and the controller that ties
 * them together. Events go in, the services run as tasks, and results come out as new states for
 * the listeners. The lists travel as shared pointers to const data, so a reload puts new lists in
 * place and leaves those of earlier states unchanged.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>
#include <vector>

#include "app/home/controller_support.h"
#include "app/store/journal_queries.h"
#include "app/store/tag_use_cases.h"
#include "core/broadcast.h"
#include "core/enum_names.h"

namespace qn {

class ServiceRegistry;

QN_ENUM(SidebarTagsFeedback, deleted, failed, nameRequired, nameTaken, renamed)
// "SidebarTagsFeedback." and the member name.
QString sidebarTagsFeedbackText(SidebarTagsFeedback feedback);

struct SidebarTagsState {
    // False until the first load has ended, well or badly; tells an empty list from one not read
    // yet.
    bool loaded = false;
    // Shared, not copied with each state the sidebar's listeners are handed: with 20,000
    // tags each copy of both took milliseconds.
    std::shared_ptr<const std::vector<Tag>> tags = std::make_shared<const std::vector<Tag>>();
    // Entry counts by tag id. The sidebar shows 0 for an id that is missing here.
    std::shared_ptr<const std::map<std::int64_t, std::int64_t>> counts =
        std::make_shared<const std::map<std::int64_t, std::int64_t>>();
    std::optional<SidebarTagsFeedback> feedback;
    // Rises with each feedback. Listeners compare it with the last one they handled, because
    // `feedback` stays set.
    int feedbackRevision = 0;
    // Lists shared by both states are equal by pointer, which spares the walk through their
    // contents. The pointers must not be null.
    friend bool operator==(const SidebarTagsState &a, const SidebarTagsState &b) {
        return a.loaded == b.loaded && (a.tags == b.tags || *a.tags == *b.tags) &&
               (a.counts == b.counts || *a.counts == *b.counts) && a.feedback == b.feedback &&
               a.feedbackRevision == b.feedbackRevision;
    }
};

struct SidebarTagsStarted {};
struct SidebarTagsRefreshed {};
struct SidebarTagRenameRequested {
    std::int64_t tagId = 0;
    QString name;
};
struct SidebarTagDeleteRequested {
    std::int64_t tagId = 0;
};
using SidebarTagsEvent = std::variant<SidebarTagsStarted, SidebarTagsRefreshed,
                                      SidebarTagRenameRequested, SidebarTagDeleteRequested>;

struct SidebarTagsParts {
    std::function<Subscription(std::function<void()>)> watchJournal;
    std::function<QCoro::Task<TagList>()> listTags; // with counts
    std::function<QCoro::Task<SaveTagResult>(SaveTagRequest)> saveTag;
    std::function<QCoro::Task<bool>(std::int64_t)> deleteTag;
};
SidebarTagsParts sidebarTagsServicesFrom(ServiceRegistry &registry);

// The sidebar's tags with their entry counts, renamed and deleted through the store.
class SidebarTagsController : public HomePaneController<SidebarTagsState> {
public:
    explicit SidebarTagsController(SidebarTagsParts services);

    void add(SidebarTagsEvent event);
    QCoro::Task<> closeSidebarTags();

private:
    void onStarted();
    QCoro::Task<> loadSidebarTags();
    QCoro::Task<> renameSidebarTag(std::int64_t id, QString name);
    QCoro::Task<> deleteSidebarTag(std::int64_t id);
    void giveFeedback(SidebarTagsFeedback feedback);

    // Shared with the running coroutines, which may outlast the controller.
    std::shared_ptr<SidebarTagsParts> m_services;
    // The number of the latest load; results of older ones are dropped.
    int m_generation = 0;
};

} // namespace qn
