#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/store/local_date_time.h"
#include "app/store/qn_mood.h"
#include "app/store/row_records.h"
#include "core/error.h"

namespace qn {

// A record's fields as they travel: a JSON object whose keys keep the order they were
// written or received in. Canonical texts sort them; nothing else depends on the order.
using SyncPayload = nlohmann::ordered_json;

// A received record's payload lacked a field or had one of the wrong type.
class SyncPayloadException : public Error {
public:
    explicit SyncPayloadException(QString field)
        : Error("SyncPayloadException(" + field.toStdString() + ")")
        , m_field(std::move(field)) {}
    const char *typeName() const noexcept override { return "SyncPayloadException"; }
    const QString &field() const { return m_field; }

private:
    QString m_field;
};

// A value nested deeper than this is never taken from the wire, so every walk over a
// payload stays within a small, fixed stack.
inline constexpr int kMaxPayloadDepth = 64;
// The depth of a value (a scalar is 0); stops counting past limit.
int jsonDepth(const SyncPayload &value, int limit = kMaxPayloadDepth + 1);

// The text two devices compare values by: keys of every object sorted by UTF-16 code
// units, no white space, strings escaped as JSON requires and nothing more (non-ASCII
// stays as it is), numbers as JavaScript writes them, so an integral real reads as an
// integer (3.0 is "3", 1e21 is "1e+21"). Throws FormatError on a value nested deeper
// than kMaxPayloadDepth.
QString canonicalJson(const SyncPayload &value);
// The plain text of a value (keys in their order), for the parked rows and the wire.
QString plainJson(const SyncPayload &value);
// A JSON text as a value; none when it is no JSON or nests deeper than kMaxJsonDepth.
std::optional<SyncPayload> parseJsonText(const QString &text);

// One side of a tie between two versions with equal back-filled stamps.
struct LocalVersion {
    bool deleted = false;
    std::optional<SyncPayload> payload;
};
// A deletion is greater than a live version; two deletions are equal; two live
// versions compare by their canonical texts. The sign of the result only.
int compareVersions(const LocalVersion &a, const LocalVersion &b);

// A synced setting's record uid: the first 32 hex digits of SHA-256 of the key.
QString settingUid(const QString &key);
// The full 64 hex digits, as some peers send it.
QString sha256Hex(const QString &text);

// --- field readers of received payloads ---------------------------------------------

// None when missing or null; an integer, or a real without fraction, as its value;
// anything else throws SyncPayloadException(key).
std::optional<std::int64_t> readIntField(const SyncPayload &json, const char *key);
// None when missing or null; a text as it is; anything else throws.
std::optional<QString> readTextField(const SyncPayload &json, const char *key);
// An ISO-8601 time text (trimmed; no zone means UTC) as a local date-time; none for
// anything else. Never throws.
std::optional<QDateTime> readDateField(const SyncPayload &json, const char *key);

bool isSha256Text(const QString &text); // ^[0-9a-f]{64}$
bool isBlobIdText(const QString &text); // ^[0-9a-f]{32}$

// --- payloads of the journal's own rows ----------------------------------------------

SyncPayload promptPayload(const PromptModelData &row);
SyncPayload tagPayload(const TagModelData &row);
SyncPayload photoPayload(const PhotoModelData &row);
// tagUids in uid order.
SyncPayload entryPayload(const EntryModelData &row, const QStringList &tagUids);

// --- received payloads as row values -------------------------------------------------
// Each throws SyncPayloadException naming the first key it cannot use. now stands in
// for a missing creation time.

struct RemoteEntryValues {
    LocalDateTime entryAt; // whole seconds
    QString title;
    QString content;
    std::optional<QString> promptText;
    std::optional<QnMood> mood;
    QSet<QString> tagUids;
    QDateTime createdAt;
    QDateTime updatedAt;
    friend bool operator==(const RemoteEntryValues &, const RemoteEntryValues &) = default;
};
RemoteEntryValues decodeEntryPayload(const SyncPayload &payload, const QDateTime &now);

struct RemoteTagValues {
    QString name; // cleaned
    QDateTime createdAt;
    friend bool operator==(const RemoteTagValues &, const RemoteTagValues &) = default;
};
RemoteTagValues decodeTagPayload(const SyncPayload &payload, const QDateTime &now);

struct RemotePromptValues {
    QString text; // cleaned
    std::int64_t position = 0;
    QDateTime createdAt;
    QDateTime updatedAt;
    friend bool operator==(const RemotePromptValues &, const RemotePromptValues &) = default;
};
RemotePromptValues decodePromptPayload(const SyncPayload &payload, const QDateTime &now);

struct RemotePhotoValues {
    QString entryUid;
    std::int64_t position = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    QDateTime createdAt;
    // Both or neither: a blob reference is kept only when both are well formed.
    std::optional<QString> blobId;
    std::optional<QString> sha256;
    friend bool operator==(const RemotePhotoValues &, const RemotePhotoValues &) = default;
};
// The record uid names the photo's file, so it must be a uid (32 lower-case hex).
RemotePhotoValues decodePhotoPayload(const QString &uid, const SyncPayload &payload,
                                     const QDateTime &now);

} // namespace qn
