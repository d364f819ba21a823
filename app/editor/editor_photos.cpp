/*
 * Carries out the editor's add and remove requests for photos and keeps the shown state in step.
 * Preparing runs outside the serial queue, so several adds can prepare at once; storing and
 * removing run inside it, one after another. Since the open entry can change during any wait, the
 * request's serial and the ready state are checked again before photos are attached. Both handlers
 * complete the caller's completer on failure too, so a waiting screen is released.
 */
#include "app/editor/editor_core.h"

#include "app/editor/editor_timers.h"
#include "app/platform/platform_services.h"
#include "app/store/day_keys.h"
#include "app/store/tag_use_cases.h"
#include "core/log.h"

namespace qn {

namespace {

constexpr int kMaxPhotos = 10;

} // namespace

// Counts are kept by serial, so photos prepared for an entry that is no longer open do not show on
// the current one. A count that reaches 0 is erased, which keeps the map down to requests still
// running.
void EditorCore::adjustPreparingPhotos(std::int64_t serial, int change) {
    const int count = preparingPhotosOf(serial) + change;
    if (count > 0)
        m_preparingBySerial[serial] = count;
    else
        m_preparingBySerial.erase(serial);
    if (state().requestSerial == serial && state().preparingPhotos != count) {
        EntryEditorState next = state();
        next.preparingPhotos = std::max(count, 0);
        emitState(std::move(next));
    }
}

// The prepared files will not be attached, so they are cleaned up here. Refusals and leftOut are
// carried over, so the user still hears about files that were turned down.
AddPhotosOutcome EditorCore::notOpenOutcome(const PreparedPhotos &prepared) {
    if (m_services.photos)
        m_services.photos->cleanUpImport(prepared);
    AddPhotosOutcome outcome;
    outcome.status = PutPhotosStatus::notOpen;
    outcome.refusals = prepared.refusals;
    outcome.leftOut = prepared.leftOut;
    return outcome;
}

QCoro::Task<> EditorCore::onAddPhotosRequested(AddPhotosRequested ev) {
    const std::int64_t serial = ev.requestSerial;
    // For a serial that is not the open entry's, the photo count is unknown here and the full
    // limit is used; attachPreparedPhotos decides later.
    int room = kMaxPhotos;
    if (serial == state().requestSerial && isReady())
        room = std::clamp(kMaxPhotos - int(state().photos.size()), 0, kMaxPhotos);
    const int count = std::min(int(ev.sources.size()), room);
    adjustPreparingPhotos(serial, count);
    AddPhotosOutcome outcome;
    outcome.status = PutPhotosStatus::failed;
    int shown = count;
    try {
        if (!m_services.photos)
            throw PhotoPipelineMissingError("this build has no photo pipeline");
        PreparedPhotos prepared = co_await m_services.photos->preparePhotos(ev.sources, room);
        const int preparedCount = int(prepared.preparedPaths.size());
        // With 7 photos in the entry and 5 sources, the room and the first count are 3. If 2 are
        // prepared, the change is -1 and the count becomes 2; the last adjustment then takes off 2
        // and ends at 0. If preparing throws, shown is still 3 and the whole amount is taken back.
        adjustPreparingPhotos(serial, preparedCount - count);
        shown = preparedCount;
        // The operation may run much later, so it holds its own copies of the serial and the
        // prepared photos.
        std::function<QCoro::Task<AddPhotosOutcome>()> op = [this, serial, prepared] {
            return attachPreparedPhotos(serial, prepared);
        };
        outcome = co_await m_queue.runSerially(std::move(op));
    } catch (const std::exception &error) {
        logError("editor: falha ao pôr as fotos: ", error);
    }
    adjustPreparingPhotos(serial, -shown);
    if (ev.done)
        ev.done->complete(outcome);
}

QCoro::Task<AddPhotosOutcome> EditorCore::attachPreparedPhotos(std::int64_t serial,
                                                               PreparedPhotos prepared) {
    if (isClosed() || state().requestSerial != serial || !isReady())
        co_return notOpenOutcome(prepared);
    if (!prepared.preparedPaths.isEmpty()) {
        cancelAutosave();
        try {
            // Pending text is saved first, which may also give a new entry its id. A failed save
            // is only logged and the photos still go on, but the wait may have closed the entry,
            // hence the second ready check.
            co_await saveEntryNow();
        } catch (const std::exception &error) {
            logError("editor: falha ao gravar o texto antes das fotos: ", error);
        }
        if (!isReady())
            co_return notOpenOutcome(prepared);
    }
    // Taken before the store suspends, because the user can go on typing; adoptCreatedEntry then
    // receives the text as it was when the store began.
    const QString title = m_session.currentTitle;
    const QString content = m_session.currentContent;
    AddPhotosOutcome outcome = co_await m_services.photos->storePreparedPhotos(
        prepared, draftToWrite(), m_session.entryId);
    switch (outcome.status) {
    case PutPhotosStatus::created: {
        const std::int64_t newId = *outcome.entryId;
        const std::optional<EntryWithDetails> read =
            co_await adoptCreatedEntry(newId, title, content);
        EntryEditorState next = state();
        next.entryId = newId;
        if (read) {
            next.photos = read->photos;
            next.tags = read->tags;
        }
        // The new entry may not be readable back. Its id is still adopted, while the photos and
        // tags shown stay as they were and updatedAt is cleared.
        next.updatedAt = read ? std::optional<QDateTime>(read->entry.updatedAt) : std::nullopt;
        next.savedAt = m_services.clock->now();
        next.save = savedOrPending();
        emitState(std::move(next));
        watchOpenEntry(newId);
        break;
    }
    case PutPhotosStatus::added:
    // A full entry is read again too, so the screen shows the photos it really holds.
    case PutPhotosStatus::full:
        co_await refreshEntryPhotos();
        break;
    case PutPhotosStatus::entryGone:
        co_await markEntryGone(std::nullopt);
        break;
    default:
        break;
    }
    co_return outcome;
}

QCoro::Task<> EditorCore::refreshEntryPhotos() {
    if (!m_session.entryId)
        co_return;
    EntrySnapshot snapshot =
        co_await m_services.watchEntry->readEntrySnapshot(*m_session.entryId, m_session.entryUid);
    // The ready check follows the read because the editor may have changed during it. An entry
    // without details leaves the state untouched.
    if (snapshot.details && isReady()) {
        EntryEditorState next = state();
        next.photos = snapshot.details->photos;
        next.updatedAt = snapshot.details->entry.updatedAt;
        emitState(std::move(next));
    }
}

QCoro::Task<> EditorCore::onRemovePhotoRequested(RemovePhotoRequested ev) {
    bool removed = false;
    try {
        std::function<QCoro::Task<bool>()> op = [this, id = ev.photoId] {
            return removePhotoQueued(id);
        };
        removed = co_await m_queue.runSerially(std::move(op));
    } catch (const std::exception &error) {
        logError("editor: falha ao remover a foto: ", error);
    }
    if (ev.done)
        ev.done->complete(removed);
}

QCoro::Task<bool> EditorCore::removePhotoQueued(std::int64_t photoId) {
    bool removed = false;
    // Checked when the queue reaches this operation, not when the user asked, so a photo that an
    // earlier operation already took away is not removed twice.
    const bool shown = std::any_of(state().photos.begin(), state().photos.end(),
                                   [photoId](const Photo &p) { return p.id == photoId; });
    if (isReady() && shown) {
        if (!m_services.photos)
            throw PhotoPipelineMissingError("this build has no photo pipeline");
        const std::optional<std::int64_t> from = co_await m_services.photos->removePhoto(photoId);
        removed = from.has_value();
    }
    // Runs even when nothing was removed, so a photo that vanished elsewhere also leaves the
    // screen.
    co_await refreshEntryPhotos();
    co_return removed;
}

} // namespace qn
