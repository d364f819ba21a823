/*
 * Turns journal rows into JSON payloads and received payloads into checked values, and gives JSON
 * one canonical text by which versions are compared. Incoming fields are read through fieldOf and
 * the typed readers built on it, which the decode functions combine with defaults. A missing field
 * that a record cannot do without throws SyncPayloadException with the field's name, whereas an
 * unreadable creation or update time falls back to another time. compareVersions relies on
 * canonicalJson for sorted keys and fixed number spelling. The functions keep no state between
 * calls.
 */
#include "app/sync/sync_payload.h"

#include <QCryptographicHash>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "app/store/day_keys.h"
#include "app/store/format_error.h"
#include "app/store/record_times.h"
#include "app/store/text_fold.h"
#include "core/json_depth.h"
#include "core/utf8_text.h"

namespace qn {
namespace {

using Json = SyncPayload;

// Uppercase digits are refused, so one value has just one accepted spelling and can be compared as
// text.
bool isLowerHex(const QString &text, qsizetype length) {
    if (text.size() != length)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f');
    });
}

std::string utf8(const QString &s) {
    return s.toStdString();
}
QString fromUtf8(const std::string &s) {
    return textFromUtf8(s);
}

void appendEscaped(std::string &out, const std::string &s) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // The bytes must be unsigned: where char is signed, the bytes of non-ASCII letters would be
    // negative and fall under the 0x20 test.
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xf];
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

// JavaScript's Number-to-text: the shortest digits that read back as the same double,
// plain between 1e-7 and 1e21, exponent form outside.
void appendDouble(std::string &out, double v) {
    // JSON has no spelling for NaN or infinity, so these throw instead of producing text that no
    // parser reads.
    if (!std::isfinite(v))
        throw FormatError("número fora do JSON", QString::number(v));
    // Negative zero also compares equal to 0, so it loses its sign here.
    if (v == 0) {
        out += '0';
        return;
    }
    if (v < 0) {
        out += '-';
        v = -v;
    }
    char buffer[64];
    // Without a precision argument, to_chars gives the shortest digits that read back as the same
    // double, such as 1.25e+01 for 12.5.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
    const std::string sci(buffer, r.ptr);
    const auto e = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (sci[i] != '.')
            digits += sci[i];
    const int k = int(digits.size());
    // For 12.5 the digits are 125, so k is 3 and the exponent 1 makes n 2: the decimal point
    // belongs after the second digit.
    const int n = std::stoi(sci.substr(e + 1)) + 1; // value = 0.digits × 10^n
    // Whole numbers are padded with zeros: 1500 has digits 15 and n = 4, so two zeros follow. No
    // ".0" is added, so the double 3.0 gets the same text as the integer 3.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, size_t(n));
        out += '.';
        out += digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        // 0.00025 is 2.5e-04, so n is -3 and three zeros go between the point and 25.
        out += "0.";
        out.append(size_t(-n), '0');
        out += digits;
    } else {
        // The exponent form has one digit before the point and an explicit sign: 1e21 has n = 22
        // and becomes 1e+21, and 1e-7 has n = -6 and becomes 1e-7.
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
}

// The outermost value has depth 0 and each array or object adds one. A value at kMaxPayloadDepth
// is still written; one level deeper throws FormatError, which also bounds the recursion.
void appendCanonical(std::string &out, const Json &v, int depth) {
    if (depth > kMaxPayloadDepth)
        throw FormatError("JSON fundo demais", QString());
    switch (v.type()) {
    case Json::value_t::object: {
        // Sorted by UTF-16 code units, as every peer sorts its keys.
        std::vector<std::pair<QString, const Json *>> entries;
        // The keys are turned into QString for sorting because UTF-8 byte order differs: U+1F600
        // starts with the unit D83D and sorts before U+FF5E here, but after it by bytes. The
        // pointers refer into v, which outlives the list.
        entries.reserve(v.size());
        for (auto it = v.begin(); it != v.end(); ++it)
            entries.emplace_back(fromUtf8(it.key()), &it.value());
        std::sort(entries.begin(), entries.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        out += '{';
        bool first = true;
        for (const auto &[key, value] : entries) {
            if (!first)
                out += ',';
            first = false;
            appendEscaped(out, utf8(key));
            out += ':';
            appendCanonical(out, *value, depth + 1);
        }
        out += '}';
        break;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        // Array items keep their order, so a caller that wants equal text for equal sets has to
        // sort them beforehand.
        for (const Json &item : v) {
            if (!first)
                out += ',';
            first = false;
            appendCanonical(out, item, depth + 1);
        }
        out += ']';
        break;
    }
    case Json::value_t::string:
        appendEscaped(out, v.get_ref<const std::string &>());
        break;
    case Json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::number_integer:
        out += std::to_string(v.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        out += std::to_string(v.get<std::uint64_t>());
        break;
    case Json::value_t::number_float:
        appendDouble(out, v.get<double>());
        break;
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        out += "null";
        break;
    }
}

// An absent key, an explicit null and a payload that is not an object all give nullptr, so the
// readers treat them alike. The pointer refers into json and is valid only as long as that value.
const Json *fieldOf(const Json &json, const char *key) {
    if (!json.is_object())
        return nullptr;
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return nullptr;
    return &*it;
}

// The local instant of an optional time text; none when it cannot be read.
std::optional<QDateTime> timeOf(const Json &payload, const char *key) {
    return readDateField(payload, key);
}

// Integer fields where absence means 0.
std::int64_t intOrZero(const Json &payload, const char *key) {
    // Only absence and null become 0; a value of the wrong type still throws from readIntField.
    return readIntField(payload, key).value_or(0);
}

} // namespace

int jsonDepth(const SyncPayload &value, int limit) {
    return jsonValueDepth(value, limit);
}

QString canonicalJson(const SyncPayload &value) {
    std::string out;
    appendCanonical(out, value, 0);
    return fromUtf8(out);
}

// Compact text without the key sorting and number rules of canonicalJson, so it is not suited to
// comparing versions. Invalid UTF-8 is replaced instead of making dump throw.
QString plainJson(const SyncPayload &value) {
    return fromUtf8(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<SyncPayload> parseJsonText(const QString &text) {
    Json parsed = parseBoundedJson<Json>(utf8(text));
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

// A deletion ranks above a live version, and two deletions are equal. Live versions are ordered by
// canonical text, so key order makes no difference and swapping the arguments just flips the sign.
// The order carries no meaning beyond that: if only position differs, 10 ranks below 9 because the
// character 1 comes before 9.
int compareVersions(const LocalVersion &a, const LocalVersion &b) {
    if (a.deleted != b.deleted)
        return a.deleted ? 1 : -1;
    if (a.deleted)
        return 0;
    // A live version without a payload takes part as the text null instead of failing.
    const QString left = a.payload ? canonicalJson(*a.payload) : QStringLiteral("null");
    const QString right = b.payload ? canonicalJson(*b.payload) : QStringLiteral("null");
    const int c = QString::compare(left, right);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QString sha256Hex(const QString &text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Half of the 64 hex digits are kept. The result depends on the key alone, so the same setting
// gets the same uid on each device.
QString settingUid(const QString &key) {
    return sha256Hex(key).left(32);
}

// Gives none for an absent field and throws for anything that is not a whole number in the int64
// range. A float passes if it is whole: 3.0 gives 3, while 3.5 throws.
std::optional<std::int64_t> readIntField(const SyncPayload &json, const char *key) {
    const Json *v = fieldOf(json, key);
    if (!v)
        return std::nullopt;
    // is_number_integer is also true for unsigned values, so these are excluded here and get their
    // own range check below.
    if (v->is_number_integer() && !v->is_number_unsigned())
        return v->get<std::int64_t>();
    if (v->is_number_unsigned()) {
        const std::uint64_t u = v->get<std::uint64_t>();
        // A larger value fails this test, is no float either, and so reaches the throw at the end
        // instead of wrapping to a negative number.
        if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::int64_t(u);
    }
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // The bounds are exact doubles: -2^63 fits, 2^63 does not.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0)
            return std::int64_t(d);
    }
    throw SyncPayloadException(QString::fromLatin1(key));
}

// An empty string counts as present; only an absent or null field gives none. Another type throws
// instead of being converted.
std::optional<QString> readTextField(const SyncPayload &json, const char *key) {
    const Json *v = fieldOf(json, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw SyncPayloadException(QString::fromLatin1(key));
    return fromUtf8(v->get_ref<const std::string &>());
}

// Milder than the other readers: a wrong type or unreadable text gives none, so a bad time costs a
// record its time and not its acceptance.
std::optional<QDateTime> readDateField(const SyncPayload &json, const char *key) {
    const Json *v = fieldOf(json, key);
    if (!v || !v->is_string())
        return std::nullopt;
    const std::optional<QDateTime> instant =
        parseInstantText(fromUtf8(v->get_ref<const std::string &>()).trimmed());
    if (!instant)
        return std::nullopt;
    return instant->toLocalTime();
}

bool isSha256Text(const QString &text) {
    return isLowerHex(text, 64);
}
bool isBlobIdText(const QString &text) {
    return isLowerHex(text, 32);
}

// --- payload writers -------------------------------------------------------------------

SyncPayload promptPayload(const PromptModelData &row) {
    // normalizedText is left out because the receiving side derives it again; the same goes for a
    // tag's normalizedName.
    Json p = Json::object();
    p["uid"] = utf8(row.uid);
    p["text"] = utf8(row.promptText);
    p["position"] = row.position;
    p["createdAt"] = utf8(toUtcIsoString(row.createdAt));
    p["updatedAt"] = utf8(toUtcIsoString(row.updatedAt));
    return p;
}

SyncPayload tagPayload(const TagModelData &row) {
    Json p = Json::object();
    p["uid"] = utf8(row.uid);
    p["name"] = utf8(row.name);
    p["createdAt"] = utf8(toUtcIsoString(row.createdAt));
    return p;
}

SyncPayload photoPayload(const PhotoModelData &row) {
    Json p = Json::object();
    p["uid"] = utf8(row.uid);
    p["entryUid"] = utf8(row.entryUid);
    p["position"] = row.position;
    p["width"] = row.width;
    p["height"] = row.height;
    p["createdAt"] = utf8(toUtcIsoString(row.createdAt));
    // These keys are left out when there is no value, while entryPayload writes an explicit null
    // for prompt and mood. The readers see no difference, but canonicalJson does, so switching
    // styles would make unchanged records compare as different.
    if (row.blobId)
        p["blobId"] = utf8(*row.blobId);
    if (row.sha256)
        p["sha256"] = utf8(*row.sha256);
    return p;
}

SyncPayload entryPayload(const EntryModelData &row, const QStringList &tagUids) {
    Json p = Json::object();
    p["uid"] = utf8(row.uid);
    // entryAt is written as wall time, unlike createdAt and updatedAt, which are converted to UTC
    // instants.
    p["entryAt"] = utf8(formatLocalDateTime(row.entryAt));
    p["title"] = utf8(row.title);
    p["content"] = utf8(row.content);
    p["prompt"] = row.promptText ? Json(utf8(*row.promptText)) : Json(nullptr);
    p["mood"] = row.mood ? Json(*row.mood) : Json(nullptr);
    Json tags = Json::array();
    for (const QString &uid : tagUids)
        tags.push_back(utf8(uid));
    p["tags"] = std::move(tags);
    p["createdAt"] = utf8(toUtcIsoString(row.createdAt));
    p["updatedAt"] = utf8(toUtcIsoString(row.updatedAt));
    return p;
}

// --- payload readers -------------------------------------------------------------------

RemoteEntryValues decodeEntryPayload(const SyncPayload &payload, const QDateTime &now) {
    RemoteEntryValues v;
    const Json *at = fieldOf(payload, "entryAt");
    std::optional<LocalDateTime> entryAt;
    if (at && at->is_string())
        entryAt = parseWallTime(fromUtf8(at->get_ref<const std::string &>()));
    // The one field an entry cannot do without: absent, of another type or unparsable, it refuses
    // the whole record.
    if (!entryAt)
        throw SyncPayloadException(QStringLiteral("entryAt"));
    v.entryAt = truncateToSeconds(*entryAt);
    v.title = readTextField(payload, "title").value_or(QString());
    v.content = readTextField(payload, "content").value_or(QString());
    if (const std::optional<QString> prompt = readTextField(payload, "prompt")) {
        // A prompt of nothing but spaces is treated as no prompt.
        const QString trimmed = prompt->trimmed();
        if (!trimmed.isEmpty())
            v.promptText = trimmed;
    }
    // A mood that is not an integer is ignored instead of refusing the entry.
    if (const Json *mood = fieldOf(payload, "mood"); mood && mood->is_number_integer()) {
        if (mood->is_number_unsigned()) {
            // The limit is tested on the unsigned value, before the cast to a signed type could
            // turn a huge number into a negative one.
            if (mood->get<std::uint64_t>() <= 5)
                v.mood = moodFromValue(std::optional<std::int64_t>(mood->get<std::int64_t>()));
        } else {
            v.mood = moodFromValue(std::optional<std::int64_t>(mood->get<std::int64_t>()));
        }
    }
    // Items that are not strings or are empty are skipped, and the set folds repeated uids into
    // one.
    if (const Json *tags = fieldOf(payload, "tags"); tags && tags->is_array())
        for (const Json &t : *tags)
            if (t.is_string() && !t.get_ref<const std::string &>().empty())
                v.tagUids.insert(fromUtf8(t.get_ref<const std::string &>()));
    const std::optional<QDateTime> created = timeOf(payload, "createdAt");
    const std::optional<QDateTime> updated = timeOf(payload, "updatedAt");
    // The two times stand in for each other: with only updatedAt both take it, with only createdAt
    // both take that, and with neither both become now.
    v.createdAt = created ? *created : (updated ? *updated : now);
    v.updatedAt = updated ? *updated : v.createdAt;
    return v;
}

RemoteTagValues decodeTagPayload(const SyncPayload &payload, const QDateTime &now) {
    RemoteTagValues v;
    v.name = cleanTagName(readTextField(payload, "name").value_or(QString()));
    // Tested after cleaning, so a name that is missing and one that cleans to nothing are refused
    // alike.
    if (v.name.isEmpty())
        throw SyncPayloadException(QStringLiteral("name"));
    v.createdAt = timeOf(payload, "createdAt").value_or(now);
    return v;
}

RemotePromptValues decodePromptPayload(const SyncPayload &payload, const QDateTime &now) {
    RemotePromptValues v;
    v.text = cleanPromptText(readTextField(payload, "text").value_or(QString()));
    if (v.text.isEmpty())
        throw SyncPayloadException(QStringLiteral("text"));
    v.position = intOrZero(payload, "position");
    const std::optional<QDateTime> created = timeOf(payload, "createdAt");
    const std::optional<QDateTime> updated = timeOf(payload, "updatedAt");
    v.createdAt = created ? *created : (updated ? *updated : now);
    v.updatedAt = updated ? *updated : v.createdAt;
    return v;
}

// The uid comes from the caller and not from the payload, whose own uid field is not read.
RemotePhotoValues decodePhotoPayload(const QString &uid, const SyncPayload &payload,
                                     const QDateTime &now) {
    if (!isUid(uid))
        throw SyncPayloadException(QStringLiteral("uid"));
    RemotePhotoValues v;
    const Json *entry = fieldOf(payload, "entryUid");
    if (!entry || !entry->is_string() || entry->get_ref<const std::string &>().empty())
        throw SyncPayloadException(QStringLiteral("entryUid"));
    v.entryUid = fromUtf8(entry->get_ref<const std::string &>());
    v.position = intOrZero(payload, "position");
    v.width = intOrZero(payload, "width");
    v.height = intOrZero(payload, "height");
    v.createdAt = timeOf(payload, "createdAt").value_or(now);
    const Json *blob = fieldOf(payload, "blobId");
    const Json *hash = fieldOf(payload, "sha256");
    // The pair is taken only when both parts are strings of the right form: 32 and 64 lowercase
    // hex digits. Otherwise both are dropped and the photo is still accepted.
    if (blob && hash && blob->is_string() && hash->is_string()) {
        const QString blobId = fromUtf8(blob->get_ref<const std::string &>());
        const QString sha = fromUtf8(hash->get_ref<const std::string &>());
        if (isBlobIdText(blobId) && isSha256Text(sha)) {
            v.blobId = blobId;
            v.sha256 = sha;
        }
    }
    return v;
}

} // namespace qn
