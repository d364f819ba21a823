// The sync service's reply bodies and live messages on any bytes: a body is read only
// when it is an object nested within the bound; every change a page gives has no
// payload or an object within the payload bound, and written back it reads as itself.
#include "tests/fuzz/fuzz_check.h"

#include "app/account/cloud_api_client.h"
#include "app/sync/live_channel.h"
#include "app/sync/sync_wire.h"
#include "core/json_depth.h"

using namespace qn;

namespace {

void checkChange(const SyncChange &change) {
    if (change.payload) {
        QN_FUZZ_CHECK(change.payload->is_object());
        QN_FUZZ_CHECK(jsonDepth(*change.payload) <= kMaxPayloadDepth);
    }
    QN_FUZZ_CHECK(readSyncChange(writeSyncChange(change)) == change);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // A live message is read or ignored; the sanitizers watch how.
    decodeLiveMessage(QString::fromUtf8(bytes));

    const std::optional<SyncPayload> body = decodeReplyBody(bytes);
    if (!body)
        return 0;
    QN_FUZZ_CHECK(body->is_object());
    QN_FUZZ_CHECK(jsonDepth(*body, kMaxJsonDepth + 1) <= kMaxJsonDepth);
    try {
        const PullPage page = readPullPage(*body);
        for (const IncomingChange &in : page.changes)
            checkChange(in.change);
    } catch (const SyncReplyFormatError &) {
    }
    try {
        const SnapshotPage page = readSnapshotPage(*body);
        for (const SyncChange &change : page.state)
            checkChange(change);
    } catch (const SyncReplyFormatError &) {
    }
    try {
        readPushResponse(*body);
    } catch (const SyncReplyFormatError &) {
    }
    return 0;
}
