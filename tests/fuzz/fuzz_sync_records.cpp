// The received-record decoders on any payload text: each takes a payload or refuses it
// with SyncPayloadException, and what it takes, sent again as this computer's own
// record, reads as the same values. A photo is taken only under a uid that can name its
// file. The canonical text of a payload within the bound reads back as itself.
#include "tests/fuzz/fuzz_check.h"

#include <QRegularExpression>

#include "app/store/format_error.h"
#include "app/store/qn_mood.h"
#include "app/store/row_records.h"
#include "app/sync/sync_payload.h"
#include "core/json_depth.h"

using namespace qn;

namespace {

// Has the 32 lowercase hex digits checkPhoto asks for, so it can stand in wherever a row needs a
// uid.
const QString kUid = QStringLiteral("0123456789abcdef0123456789abcdef");

// Ties success and refusal to the same bound: text that was made means a depth within
// kMaxPayloadDepth, and a FormatError means a depth beyond it.
void checkCanonical(const SyncPayload &payload) {
    try {
        const QString canonical = canonicalJson(payload);
        QN_FUZZ_CHECK(jsonDepth(payload) <= kMaxPayloadDepth);
        const std::optional<SyncPayload> again = parseJsonText(canonical);
        QN_FUZZ_CHECK(again.has_value());
        QN_FUZZ_CHECK(canonicalJson(*again) == canonical);
        // Equal text is not enough: the payload and its reread form must also tie when versions
        // are compared, or one record would rank differently after a round trip.
        QN_FUZZ_CHECK(compareVersions({false, payload}, {false, again}) == 0);
    } catch (const FormatError &) {
        QN_FUZZ_CHECK(jsonDepth(payload) > kMaxPayloadDepth);
    }
}

// Decodes the payload, copies the values into a row, encodes that row and decodes again. A value
// the decoder gains must be copied into the row too, or the comparison fails for inputs that set
// it.
void checkEntry(const SyncPayload &payload, const QDateTime &now) {
    try {
        const RemoteEntryValues v = decodeEntryPayload(payload, now);
        EntryModelData row;
        row.uid = kUid;
        row.entryAt = v.entryAt;
        row.title = v.title;
        row.content = v.content;
        row.promptText = v.promptText;
        // The row holds the mood as its stored number; an absent mood stays absent and does not
        // become a number.
        row.mood = v.mood ? std::optional<std::int64_t>(moodStoredValue(*v.mood)) : std::nullopt;
        row.createdAt = v.createdAt;
        row.updatedAt = v.updatedAt;
        QStringList tags(v.tagUids.begin(), v.tagUids.end());
        // Sorting gives entryPayload a fixed order, whatever order the decoded uids are iterated
        // in.
        tags.sort();
        QN_FUZZ_CHECK(decodeEntryPayload(entryPayload(row, tags), now) == v);
    } catch (const SyncPayloadException &) {
    }
}

void checkTag(const SyncPayload &payload, const QDateTime &now) {
    try {
        const RemoteTagValues v = decodeTagPayload(payload, now);
        TagModelData row;
        row.uid = kUid;
        row.name = v.name;
        row.createdAt = v.createdAt;
        QN_FUZZ_CHECK(decodeTagPayload(tagPayload(row), now) == v);
    } catch (const SyncPayloadException &) {
    }
}

void checkPrompt(const SyncPayload &payload, const QDateTime &now) {
    try {
        const RemotePromptValues v = decodePromptPayload(payload, now);
        PromptModelData row;
        row.uid = kUid;
        row.promptText = v.text;
        row.position = v.position;
        row.createdAt = v.createdAt;
        row.updatedAt = v.updatedAt;
        QN_FUZZ_CHECK(decodePromptPayload(promptPayload(row), now) == v);
    } catch (const SyncPayloadException &) {
    }
}

void checkPhoto(const QString &uid, const SyncPayload &payload, const QDateTime &now) {
    try {
        const RemotePhotoValues v = decodePhotoPayload(uid, payload, now);
        // Compiled once and kept between runs. A uid with uppercase digits, or with 31 of them,
        // must have been refused by the decoder before this point.
        static const QRegularExpression fileUid(QStringLiteral("^[0-9a-f]{32}$"));
        QN_FUZZ_CHECK(fileUid.match(uid).hasMatch());
        // Both are present or both are absent; one alone is a failure.
        QN_FUZZ_CHECK(v.blobId.has_value() == v.sha256.has_value());
        PhotoModelData row;
        row.uid = uid;
        row.entryUid = v.entryUid;
        row.position = v.position;
        row.width = v.width;
        row.height = v.height;
        row.createdAt = v.createdAt;
        row.blobId = v.blobId;
        row.sha256 = v.sha256;
        QN_FUZZ_CHECK(decodePhotoPayload(uid, photoPayload(row), now) == v);
    } catch (const SyncPayloadException &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<SyncPayload> payload = parseJsonText(text);
    if (!payload)
        return 0;
    QN_FUZZ_CHECK(jsonDepth(*payload, kMaxJsonDepth + 1) <= kMaxJsonDepth);
    checkCanonical(*payload);
    // Arrays, strings and numbers at the top level get the canonical check alone; the record
    // decoders below are given objects.
    if (!payload->is_object())
        return 0;
    // A fixed time, not the clock, so that an input gives the same result whenever it is replayed.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    checkEntry(*payload, now);
    checkTag(*payload, now);
    checkPrompt(*payload, now);
    // Run with a well-formed uid first, so the photo fields are exercised even when the payload
    // names no uid or an unusable one.
    checkPhoto(kUid, *payload, now);
    // The record's own uid, as a peer may name it.
    if (const auto uid = payload->find("uid"); uid != payload->end() && uid->is_string())
        checkPhoto(QString::fromStdString(uid->get<std::string>()), *payload, now);
    return 0;
}
