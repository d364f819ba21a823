/*
 * Turns decoded JSON replies of the sync service into typed structs and builds the JSON of push
 * requests, with helpers for batch ids, parent references and table names. The readers share a
 * small set of checked getters that throw as soon as a key is missing or has the wrong type, so a
 * caller gets a filled struct or an exception. Page readers pass each item to the change readers,
 * and one malformed item fails its whole page. Among the readers two places are lenient instead:
 * the rejected list of a push reply and the payload of a change.
 */
#include "app/sync/sync_wire.h"

#include <QRandomGenerator>
#include <limits>
#include <stdexcept>

#include "core/json_depth.h"
#include "core/utf8_text.h"

namespace qn {
namespace {

// A page's payloads sit three levels below its body (body, "changes", the change), and
// the client reads no body nested deeper than kMaxJsonDepth: every payload this side
// accepts must still arrive whole.
static_assert(kMaxPayloadDepth + 3 < kMaxJsonDepth);

using Json = SyncPayload;

[[noreturn]] void bad(const char *key) {
    throw SyncReplyFormatError(std::string("resposta sem ") + key + " na forma certa");
}

// The returned reference points into json, so it lasts only while that object lives unchanged. A
// key whose value is null counts as present; the type check is left to the caller, which is what
// lets next_after be null.
const Json &required(const Json &json, const char *key) {
    if (!json.is_object())
        bad(key);
    const auto it = json.find(key);
    if (it == json.end())
        bad(key);
    return *it;
}

std::int64_t requiredInt(const Json &json, const char *key) {
    const Json &v = required(json, key);
    // is_number_integer() is also true for unsigned values, so those are tested first.
    // 9223372036854775807 passes, while one more would not fit the signed result and is refused. A
    // number such as 3.0 is a float and is refused further down.
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            bad(key);
        return v.get<std::int64_t>();
    }
    if (!v.is_number_integer())
        bad(key);
    return v.get<std::int64_t>();
}

bool requiredBool(const Json &json, const char *key) {
    const Json &v = required(json, key);
    if (!v.is_boolean())
        bad(key);
    return v.get<bool>();
}

// An empty text passes: only presence and type are checked.
QString requiredText(const Json &json, const char *key) {
    const Json &v = required(json, key);
    if (!v.is_string())
        bad(key);
    return textFromUtf8(v.get_ref<const std::string &>());
}

const Json &requiredArray(const Json &json, const char *key) {
    const Json &v = required(json, key);
    if (!v.is_array())
        bad(key);
    return v;
}

} // namespace

PushResponse readPushResponse(const SyncPayload &json) {
    PushResponse r;
    if (json.is_object()) {
        // A missing list, or one of another type, reads as no rejections. A body that is no object
        // skips this block and is refused by the first requiredInt below.
        const auto rejected = json.find("rejected");
        if (rejected != json.end() && rejected->is_array())
            for (const Json &item : *rejected) {
                if (!item.is_object())
                    continue;
                // For parsed numbers, -1 is kept by the first branch and 2 by the second; 1.5 and
                // 9223372036854775808 match neither and are dropped. Negative indexes thus reach
                // the caller, who has to check the range before using one.
                const auto index = item.find("index");
                if (index != item.end() && index->is_number_integer() &&
                    !index->is_number_unsigned())
                    r.rejectedIndexes.push_back(index->get<std::int64_t>());
                else if (index != item.end() && index->is_number_unsigned() &&
                         index->get<std::uint64_t>() <=
                             std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                    r.rejectedIndexes.push_back(index->get<std::int64_t>());
            }
    }
    r.acceptedUntilSeq = requiredInt(json, "accepted_until_seq");
    r.firstSeq = requiredInt(json, "first_seq");
    r.maxSchemaVersion = requiredInt(json, "max_schema_version");
    // Must be present and an integer, but the value is not kept.
    requiredInt(json, "server_time");
    r.replayed = requiredBool(json, "replayed");
    return r;
}

SyncChange readSyncChange(const SyncPayload &json) {
    SyncChange c;
    c.entity = requiredText(json, "entity");
    c.uid = requiredText(json, "uid");
    c.hlc = requiredText(json, "hlc");
    c.deleted = requiredBool(json, "deleted");
    c.schemaVersion = requiredInt(json, "schema_version");
    // The deleted flag is not consulted here: a live change can come out without a payload, so an
    // empty payload alone does not mean a deletion.
    const auto payload = json.find("payload");
    if (payload != json.end() && payload->is_object() && jsonDepth(*payload) <= kMaxPayloadDepth)
        c.payload = *payload;
    return c;
}

IncomingChange readIncomingChange(const SyncPayload &json) {
    IncomingChange in;
    in.change = readSyncChange(json);
    // Checked like the other keys, then dropped: IncomingChange has no field for it.
    requiredInt(json, "seq");
    in.deviceId = requiredText(json, "device_id");
    return in;
}

PullPage readPullPage(const SyncPayload &json) {
    PullPage page;
    for (const Json &item : requiredArray(json, "changes")) {
        // Tested here so that the error names the list; otherwise the item would fail later under
        // its first key, entity.
        if (!item.is_object())
            bad("changes");
        page.changes.push_back(readIncomingChange(item));
    }
    page.nextCursor = requiredInt(json, "next_cursor");
    page.hasMore = requiredBool(json, "has_more");
    page.maxSchemaVersion = requiredInt(json, "max_schema_version");
    return page;
}

SnapshotPage readSnapshotPage(const SyncPayload &json) {
    SnapshotPage page;
    for (const Json &item : requiredArray(json, "state")) {
        if (!item.is_object())
            bad("state");
        page.state.push_back(readSyncChange(item));
    }
    // The key has to be there even when it holds nothing: null leaves nextAfter empty, a text
    // fills it, any other type throws.
    const Json &after = required(json, "next_after");
    if (after.is_string())
        page.nextAfter = textFromUtf8(after.get_ref<const std::string &>());
    else if (!after.is_null())
        bad("next_after");
    page.hasMore = requiredBool(json, "has_more");
    page.cursor = requiredInt(json, "cursor");
    page.maxSchemaVersion = requiredInt(json, "max_schema_version");
    return page;
}

SyncPayload writeSyncChange(const SyncChange &change) {
    Json j = Json::object();
    j["entity"] = change.entity.toStdString();
    j["uid"] = change.uid.toStdString();
    j["hlc"] = change.hlc.toStdString();
    j["deleted"] = change.deleted;
    j["schema_version"] = change.schemaVersion;
    // The key is written even without a payload, as null, which readSyncChange reads back as an
    // empty optional.
    j["payload"] = change.payload ? *change.payload : Json(nullptr);
    return j;
}

SyncPayload writePushRequest(const PushRequest &request) {
    Json j = Json::object();
    j["batch_id"] = request.batchId.toStdString();
    j["cursor"] = request.cursor;
    Json changes = Json::array();
    // Array positions match those in request.changes.
    for (const SyncChange &c : request.changes)
        changes.push_back(writeSyncChange(c));
    j["changes"] = std::move(changes);
    return j;
}

QString newBatchId() {
    // The buffer may start uninitialised because generate() overwrites all sixteen bytes. Each
    // byte gives two digits, 0x0a becoming 0a, so the length is fixed.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

// An optional list field tags of the entity tag prints as SyncParent(tag.tags[]?).
QString SyncParent::toString() const {
    return QStringLiteral("SyncParent(") + entity + QLatin1Char('.') + field +
           (isList ? QStringLiteral("[]") : QString()) +
           (required ? QString() : QStringLiteral("?")) + QLatin1Char(')');
}

// parent.required plays no part here, so a caller that needs the parent must test for an empty
// result itself. The value's shape has to match isList, or nothing is returned. For a list, "a",
// "", 7, "a" gives a twice: duplicates stay, in order.
QStringList parentUids(const SyncParent &parent, const std::optional<SyncPayload> &payload) {
    QStringList uids;
    if (!payload || !payload->is_object())
        return uids;
    const auto it = payload->find(parent.field.toStdString());
    if (it == payload->end())
        return uids;
    if (!parent.isList) {
        if (it->is_string() && !it->get_ref<const std::string &>().empty())
            uids << textFromUtf8(it->get_ref<const std::string &>());
        return uids;
    }
    if (it->is_array())
        for (const Json &item : *it)
            if (item.is_string() && !item.get_ref<const std::string &>().empty())
                uids << textFromUtf8(item.get_ref<const std::string &>());
    return uids;
}

// The comparison is case-sensitive, so Entry throws. Only these fixed names are ever returned,
// never text taken from the argument.
QString entityTable(const QString &entity) {
    if (entity == QLatin1String("entry"))
        return QStringLiteral("entry_model");
    if (entity == QLatin1String("photo"))
        return QStringLiteral("photo_model");
    if (entity == QLatin1String("tag"))
        return QStringLiteral("tag_model");
    if (entity == QLatin1String("prompt"))
        return QStringLiteral("prompt_model");
    throw std::invalid_argument("entity");
}

} // namespace qn
