/*
 * Awaits the photo work and hands back its result, either directly or through the runner made from
 * the keep-awake service.
 */
#include "app/photo_sync/cloud_photo_keep_awake.h"

#include "app/photo_sync/photo_blob_sync.h"

namespace qn {

QCoro::Task<bool> CloudPhotoKeepAwake::run(Work work) {
    const bool done = co_await work();
    co_return done;
}

QCoro::Task<bool> KeepAwakeCloudPhotoRunner::run(Work work) {
    const PhotoWorkRunner runner = keepAwakePhotoWorkRunner(m_keepAwake);
    const bool done = co_await runner(std::move(work));
    co_return done;
}

} // namespace qn
