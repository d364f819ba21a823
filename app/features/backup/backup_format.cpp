/*
 * Writes a journal's tags, questions and entries as the text of backup.json, and reads that text
 * back as a stream of checked entries. Writing is done in pieces that must follow one another: the
 * head, the entries with an index rising from 0, and a tail given the same count. Reading passes
 * the source's bytes through SourceBuffer to FastJsonReader or nlohmann's parser, whose events
 * BackupSax turns into a header and entries for the caller's callbacks. A reading that stops in
 * the fast parser is repeated by the general one, and one whose root keys came in an unhelpful
 * order is repeated with the plan the first pass produced. Refusals leave as
 * BackupFormatException, chosen by a fixed order of checks and not by their place in the text.
 */
#include "app/features/backup/backup_format.h"

#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <istream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <streambuf>
#include <thread>

#include "app/store/day_keys.h"
#include "app/store/qn_mood.h"
#include "app/store/record_times.h"
#include "app/store/text_fold.h"
#include "core/utf8_text.h"

namespace qn {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Nothing a journal writes nests deeper than four levels.
constexpr int kMaxJsonDepth = 32;

// Being noreturn lets functions such as integerOrNone and readBackupDate end in this call without
// returning a value. It gives the invalid kind; a file of a newer version is thrown apart from it,
// in BackupSax::finish.
[[noreturn]] void refuse(const QString &message) {
    throw BackupFormatException(BackupFileError::invalid, message);
}

QString quoted(const char *key) {
    return QLatin1Char('"') + QLatin1String(key) + QLatin1Char('"');
}

std::string utf8(const QString &text) {
    return text.toStdString();
}

// The value must be known to be text: get_ref throws nlohmann's own type error on anything else,
// which is not a BackupFormatException and so would not be kept as a refusal of the file.
QString qtext(const json &value) {
    return textFromUtf8(value.get_ref<const std::string &>());
}

// A uid as the format cleans it: trimmed and lower-cased. One the writer wrote is clean
// already, and lower-casing a hundred thousand of them costs more than the check.
QString cleanedUidText(const json &value) {
    const std::string &raw = value.get_ref<const std::string &>();
    // Exactly 32 lower-case hex digits are copied straight out as Latin-1, which holds them
    // unchanged.
    if (raw.size() == 32 && std::all_of(raw.begin(), raw.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        }))
        return QString::fromLatin1(raw.data(), 32);
    // The slower way lets 32 upper-case digits, or a uid with spaces around it, come out in the
    // same form as a clean one. Text that is no uid is returned cleaned all the same, so callers
    // put the result to isUid.
    return qtext(value).trimmed().toLower();
}

// Absent and null become the same nullptr, which is how the optional fields entryJson writes as
// null read as missing. The pointer leads into the given object and lasts no longer than it.
const json *member(const json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// "tags", "prompts", "entries", "photos": absent or null is empty; elements are objects.
std::vector<const json *> objectList(const json &object, const char *key) {
    // These pointers lead into the caller's object, so the list is usable only while that object
    // lives unchanged.
    std::vector<const json *> items;
    const json *value = member(object, key);
    if (!value)
        return items;
    if (!value->is_array())
        refuse(quoted(key) + QStringLiteral(" não é uma lista"));
    // The whole list is checked before it is returned, so one element of the wrong type refuses it
    // before any item is looked into. parseLeanEntry and BackupSax::finish keep the same
    // precedence.
    for (const json &item : *value) {
        if (!item.is_object())
            refuse(QStringLiteral("um item de ") + quoted(key) +
                   QStringLiteral(" não é um objeto"));
        items.push_back(&item);
    }
    return items;
}

// An absent or null text is "", any other type is refused.
QString textOrEmpty(const json &object, const char *key) {
    const json *value = member(object, key);
    if (!value)
        return {};
    if (!value->is_string())
        refuse(quoted(key) + QStringLiteral(" não é texto"));
    return qtext(*value);
}

// Absent or null gives none, for which callers put in their own default. A fraction is refused,
// and so is 1.0, which the parser holds as a double, or a number written as text.
std::optional<std::int64_t> integerOrNone(const json &object, const char *key) {
    const json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number_unsigned() && value->get<std::uint64_t>() <= std::uint64_t(INT64_MAX))
        return std::int64_t(value->get<std::uint64_t>());
    refuse(quoted(key) + QStringLiteral(" não é um número inteiro"));
}

// A missing, mistyped or malformed uid does not refuse the item: it keeps its content and takes a
// uid from newUid instead.
QString cleanUid(const json &object) {
    const json *value = member(object, "uid");
    if (value && value->is_string()) {
        const QString uid = cleanedUidText(*value);
        if (isUid(uid))
            return uid;
    }
    return newUid();
}

std::optional<QDateTime> readBackupDate(const json &object, const char *key) {
    const json *value = member(object, key);
    if (!value)
        return std::nullopt;
    // A value that is not text and a text parseInstantText cannot read both fall through to the
    // one refusal below.
    if (value->is_string())
        if (const auto instant =
                parseInstantText(std::string_view(value->get_ref<const std::string &>())))
            return *instant; // the instant; its zone is only a way of showing it
    refuse(quoted(key) + QStringLiteral(" não é uma data"));
}

// By position; equal positions keep the order they came in.
template <class T> void sortByPositionKeepingOrder(std::vector<T> &items) {
    // std::sort may reorder equal elements, so each item carries its first index as the
    // tie-breaker. Positions 5, 0, 5 at indexes 0, 1, 2 come out as indexes 1, 0, 2.
    std::vector<std::pair<size_t, T>> indexed;
    indexed.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        indexed.emplace_back(i, std::move(items[i]));
    std::sort(indexed.begin(), indexed.end(), [](const auto &a, const auto &b) {
        return a.second.position != b.second.position ? a.second.position < b.second.position
                                                      : a.first < b.first;
    });
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = std::move(indexed[i].second);
}

// The photo uids a document has named so far, as two numbers each: a large backup names
// hundreds of thousands. Only valid uids go in.
class SeenUids {
public:
    bool contains(const QString &uid) const { return m_keys.contains(key(uid)); }
    void insert(const QString &uid) { m_keys.insert(key(uid)); }
    void clear() { m_keys.clear(); }

private:
    // The 32 hex digits split into two halves of 16, each filling one 64-bit number, so different
    // uids have different keys. Conversion failures are not asked about and would give 0, which is
    // why invalid text must be kept out: it would collide with other invalid text.
    static std::pair<quint64, quint64> key(const QString &uid) {
        return {QStringView(uid).left(16).toULongLong(nullptr, 16),
                QStringView(uid).mid(16).toULongLong(nullptr, 16)};
    }
    QSet<std::pair<quint64, quint64>> m_keys;
};

// The order of the checks decides which refusal is reported when an entry has several faults, so
// parseLeanEntry must follow any change made here. seenPhotos is shared by the entries of one list
// and is changed by the call.
BackupEntry parseBackupEntry(const json &object, const QDateTime &fallback, SeenUids &seenPhotos) {
    BackupEntry entry;
    const json *at = member(object, "entryAt");
    if (!at)
        refuse(QStringLiteral("entrada sem \"entryAt\""));
    // An entry's moment is a wall time, unlike createdAt and updatedAt, which are instants. A
    // value that is not text becomes nullopt and meets the same refusal as unreadable text.
    const std::optional<LocalDateTime> wall =
        at->is_string() ? parseWallTime(std::string_view(at->get_ref<const std::string &>()))
                        : std::nullopt;
    if (!wall)
        refuse(QStringLiteral("\"entryAt\" não é uma data"));
    entry.entryAt = *wall;

    // A prompt that is blank once trimmed leaves the field unset, so "   " reads like null.
    const QString prompt = textOrEmpty(object, "prompt").trimmed();
    if (!prompt.isEmpty())
        entry.prompt = prompt;
    // Mood is lenient where the other fields refuse: a text, a boolean or 2.5 here simply leaves
    // the entry without one.
    if (const json *mood = member(object, "mood"); mood && mood->is_number_integer())
        entry.mood = moodFromValue(std::optional<std::int64_t>(mood->get<std::int64_t>()));

    // Both dates are read ahead of the photos, so a bad date is reported before a bad photo field.
    // Which of them fills in for the other is settled at the end.
    const std::optional<QDateTime> createdAt = readBackupDate(object, "createdAt");
    const std::optional<QDateTime> updatedAt = readBackupDate(object, "updatedAt");

    for (const json *photo : objectList(object, "photos")) {
        const json *uidValue = member(*photo, "uid");
        // A photo without a usable uid is passed over before its other fields are read, so a wrong
        // width in it refuses nothing.
        if (!uidValue || !uidValue->is_string())
            continue;
        const QString uid = cleanedUidText(*uidValue);
        // The first entry to name a photo keeps it. A later mention, in the same entry or in
        // another, is dropped, so no photo belongs to two entries.
        if (!isUid(uid) || seenPhotos.contains(uid))
            continue;
        seenPhotos.insert(uid);
        BackupPhoto p;
        p.uid = uid;
        // The default position is the number of photos accepted so far in this entry. If the first
        // of three photos is skipped, the other two get 0 and 1 when they name no position.
        p.position = integerOrNone(*photo, "position").value_or(std::int64_t(entry.photos.size()));
        p.width = integerOrNone(*photo, "width").value_or(0);
        p.height = integerOrNone(*photo, "height").value_or(0);
        entry.photos.push_back(p);
    }
    sortByPositionKeepingOrder(entry.photos);

    entry.uid = cleanUid(object);
    entry.title = textOrEmpty(object, "title");
    entry.content = textOrEmpty(object, "content");

    // Unlike the photos, elements of the wrong type are skipped here and not refused; only a value
    // that is no list refuses the file. The order of the file is kept and repeated uids are
    // dropped.
    if (const json *tags = member(object, "tags")) {
        if (!tags->is_array())
            refuse(QStringLiteral("\"tags\" não é uma lista"));
        for (const json &tag : *tags) {
            if (!tag.is_string())
                continue;
            const QString uid = cleanedUidText(tag);
            if (isUid(uid) && !entry.tags.contains(uid))
                entry.tags.append(uid);
        }
    }
    // Each date stands in for the other: with only updatedAt given, both take it. With neither,
    // both take the fallback, which is the export's date or, without one, the start of 1970.
    entry.createdAt = createdAt ? *createdAt : updatedAt ? *updatedAt : fallback;
    entry.updatedAt = updatedAt ? *updatedAt : createdAt ? *createdAt : fallback;
    return entry;
}

// An entry's values as the entries' reader keeps them while they stream by: only what
// parseBackupEntry looks at, with no value built for the rest. A key given twice keeps
// its later value, as in a parsed object.
struct LeanValue {
    enum class Kind : std::uint8_t { absent, null, other, integer, string, array, object };
    // The kind says which of the other two members counts. A reused value keeps its old text and
    // integer when its kind changes, so neither may be read before the kind has been looked at.
    // Booleans and fractions are both "other".
    Kind kind = Kind::absent;
    std::int64_t integer = 0; // an unsigned one as nlohmann's get<std::int64_t> casts it
    std::string text;
    bool present() const { return kind != Kind::absent && kind != Kind::null; }
    std::string_view view() const { return text; }
};

struct LeanPhoto {
    // False marks an element of the photos list that was a scalar or an array; parseLeanEntry
    // refuses the entry for it.
    bool isObject = false;
    LeanValue uid, position, width, height;
};

// Reused from one entry to the next, so that its texts keep their room.
struct LeanEntry {
    LeanValue uid, entryAt, title, content, prompt, mood, tags, photos, createdAt, updatedAt;
    std::vector<LeanValue> tagItems;
    // The count says how many of tagItems belong to the present entry. The vector itself never
    // shrinks, so elements past the count are left from earlier entries; photoItems and photoCount
    // work the same way.
    size_t tagCount = 0;
    std::vector<LeanPhoto> photoItems;
    size_t photoCount = 0;

    // Resetting the kinds is enough to make the fields absent, and it leaves the room of their
    // strings in place for the next entry.
    void clear() {
        for (LeanValue *v : {&uid, &entryAt, &title, &content, &prompt, &mood, &tags, &photos,
                             &createdAt, &updatedAt})
            v->kind = LeanValue::Kind::absent;
        tagCount = 0;
        photoCount = 0;
    }
    // Sorting by length first leaves at most two comparisons for a key: "content" is compared with
    // the two names of seven letters. An unknown key gives nullptr, and its value is then not
    // kept. A new field must go under the case of its own length.
    LeanValue *field(std::string_view key) {
        switch (key.size()) {
        case 3:
            return key == "uid" ? &uid : nullptr;
        case 4:
            return key == "mood" ? &mood : key == "tags" ? &tags : nullptr;
        case 5:
            return key == "title" ? &title : nullptr;
        case 6:
            return key == "prompt" ? &prompt : key == "photos" ? &photos : nullptr;
        case 7:
            return key == "entryAt" ? &entryAt : key == "content" ? &content : nullptr;
        case 9:
            return key == "createdAt" ? &createdAt : key == "updatedAt" ? &updatedAt : nullptr;
        default:
            return nullptr;
        }
    }
    // The element returned may still hold a tag of an earlier entry, so the caller must assign it
    // at once. The reference lasts until the vector next grows.
    LeanValue &nextTag() {
        if (tagCount == tagItems.size())
            tagItems.emplace_back();
        return tagItems[tagCount++];
    }
    LeanPhoto &nextPhoto(bool isObject) {
        if (photoCount == photoItems.size())
            photoItems.emplace_back();
        LeanPhoto &p = photoItems[photoCount++];
        p.isObject = isObject;
        // The element may have served another photo. Without this reset, a photo that gives no
        // width would appear to have the earlier one's.
        for (LeanValue *v : {&p.uid, &p.position, &p.width, &p.height})
            v->kind = LeanValue::Kind::absent;
        return p;
    }
};

// The pointer leads into an element of photoItems, which moves when that vector grows.
// LeanEntryBuilder therefore forgets it whenever a new photo object opens.
LeanValue *photoField(LeanPhoto &p, std::string_view key) {
    if (key == "uid")
        return &p.uid;
    if (key == "position")
        return &p.position;
    if (key == "width")
        return &p.width;
    if (key == "height")
        return &p.height;
    return nullptr;
}

// This has to clean exactly as the overload for parsed values does; otherwise a photo or tag could
// be matched under one reader and missed under the other.
QString cleanedUidText(const LeanValue &value) {
    const std::string &raw = value.text;
    if (raw.size() == 32 && std::all_of(raw.begin(), raw.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        }))
        return QString::fromLatin1(raw.data(), 32);
    return textFromUtf8(raw).trimmed().toLower();
}

QString textOrEmpty(const LeanValue &value, const char *key) {
    if (!value.present())
        return {};
    if (value.kind != LeanValue::Kind::string)
        refuse(quoted(key) + QStringLiteral(" não é texto"));
    return textFromUtf8(value.text);
}

// Fractions and booleans have the kind "other" and end in the refusal, as they do in the overload
// for parsed values.
std::optional<std::int64_t> integerOrNone(const LeanValue &value, const char *key) {
    if (!value.present())
        return std::nullopt;
    if (value.kind == LeanValue::Kind::integer)
        return value.integer;
    refuse(quoted(key) + QStringLiteral(" não é um número inteiro"));
}

std::optional<QDateTime> readBackupDate(const LeanValue &value, const char *key) {
    if (!value.present())
        return std::nullopt;
    if (value.kind == LeanValue::Kind::string)
        if (const auto instant = parseInstantText(value.view()))
            return *instant;
    refuse(quoted(key) + QStringLiteral(" não é uma data"));
}

// parseBackupEntry on the values kept of an entry: the same checks in the same order.
BackupEntry parseLeanEntry(const LeanEntry &object, const QDateTime &fallback,
                           SeenUids &seenPhotos) {
    using Kind = LeanValue::Kind;
    BackupEntry entry;
    if (!object.entryAt.present())
        refuse(QStringLiteral("entrada sem \"entryAt\""));
    // The view leads into the kept string, so the time is parsed without first making a copy of
    // the text.
    const std::optional<LocalDateTime> wall =
        object.entryAt.kind == Kind::string ? parseWallTime(object.entryAt.view()) : std::nullopt;
    if (!wall)
        refuse(QStringLiteral("\"entryAt\" não é uma data"));
    entry.entryAt = *wall;

    const QString prompt = textOrEmpty(object.prompt, "prompt").trimmed();
    if (!prompt.isEmpty())
        entry.prompt = prompt;
    if (object.mood.kind == Kind::integer)
        entry.mood = moodFromValue(std::optional<std::int64_t>(object.mood.integer));

    const std::optional<QDateTime> createdAt = readBackupDate(object.createdAt, "createdAt");
    const std::optional<QDateTime> updatedAt = readBackupDate(object.updatedAt, "updatedAt");

    if (object.photos.present()) {
        if (object.photos.kind != Kind::array)
            refuse(QStringLiteral("\"photos\" não é uma lista"));
        // The types of all elements are checked in a loop of their own, as objectList does. A
        // non-object at the end of the list is thus reported ahead of a bad width in the first
        // photo.
        for (size_t i = 0; i < object.photoCount; ++i)
            if (!object.photoItems[i].isObject)
                refuse(QStringLiteral("um item de \"photos\" não é um objeto"));
        for (size_t i = 0; i < object.photoCount; ++i) {
            const LeanPhoto &photo = object.photoItems[i];
            // An absent uid and one of the wrong type both fail this test, so the photo is skipped
            // before its numbers can refuse the entry.
            if (photo.uid.kind != Kind::string)
                continue;
            const QString uid = cleanedUidText(photo.uid);
            if (!isUid(uid) || seenPhotos.contains(uid))
                continue;
            seenPhotos.insert(uid);
            BackupPhoto p;
            p.uid = uid;
            p.position = integerOrNone(photo.position, "position")
                             .value_or(std::int64_t(entry.photos.size()));
            p.width = integerOrNone(photo.width, "width").value_or(0);
            p.height = integerOrNone(photo.height, "height").value_or(0);
            entry.photos.push_back(p);
        }
    }
    sortByPositionKeepingOrder(entry.photos);

    // These are cleanUid's rules on a kept value: whatever is not a valid uid is replaced and
    // never refused.
    if (object.uid.kind == Kind::string) {
        const QString uid = cleanedUidText(object.uid);
        entry.uid = isUid(uid) ? uid : newUid();
    } else {
        entry.uid = newUid();
    }
    entry.title = textOrEmpty(object.title, "title");
    entry.content = textOrEmpty(object.content, "content");

    if (object.tags.present()) {
        if (object.tags.kind != Kind::array)
            refuse(QStringLiteral("\"tags\" não é uma lista"));
        // The count is the bound, not the vector's size, or the tags of an earlier, longer entry
        // would be added to this one.
        for (size_t i = 0; i < object.tagCount; ++i) {
            const LeanValue &tag = object.tagItems[i];
            if (tag.kind != Kind::string)
                continue;
            const QString uid = cleanedUidText(tag);
            if (isUid(uid) && !entry.tags.contains(uid))
                entry.tags.append(uid);
        }
    }
    entry.createdAt = createdAt ? *createdAt : updatedAt ? *updatedAt : fallback;
    entry.updatedAt = updatedAt ? *updatedAt : createdAt ? *createdAt : fallback;
    return entry;
}

// Fills a LeanEntry from the events of one entry. depth counts the containers open, the
// entry's own object being the third (the root and the entries' list before it).
class LeanEntryBuilder {
public:
    LeanEntry entry;

    // It must run before the events of each entry, since m_key and m_photoKey point into the entry
    // that is reused.
    void start() {
        entry.clear();
        m_key = nullptr;
        m_photoKey = nullptr;
        m_list = List::none;
        m_inPhoto = false;
    }
    // With the root, the list and the entry open, a key at depth 3 names a field of the entry. The
    // photos list is then the fourth container and a photo the fifth, so depth 5 names a photo's
    // field. Keys at other depths belong to values parseLeanEntry does not read.
    void key(const std::string &k, int depth) {
        if (depth == 3)
            m_key = entry.field(k);
        else if (depth == 5 && m_inPhoto)
            m_photoKey = photoField(entry.photoItems[entry.photoCount - 1], k);
    }
    // Here depth counts the containers around the value: 3 for a field of the entry, 4 for an
    // element of its tags or photos, 5 for a field of a photo. text is given only for strings, and
    // its contents are taken.
    void scalar(LeanValue::Kind kind, std::int64_t integer, std::string *text, int depth) {
        if (depth == 3) {
            if (m_key)
                assign(*m_key, kind, integer, text);
        } else if (depth == 4) {
            if (m_list == List::tags)
                assign(entry.nextTag(), kind, integer, text);
            else if (m_list == List::photos)
                entry.nextPhoto(false);
        } else if (depth == 5 && m_inPhoto && m_photoKey) {
            assign(*m_photoKey, kind, integer, text);
        }
    }
    // The container just opened is already in depth, so a field that is a list or an object
    // arrives with 4, one more than a scalar field does.
    void open(bool object, int depth) {
        const LeanValue::Kind kind = object ? LeanValue::Kind::object : LeanValue::Kind::array;
        if (depth == 4) {
            if (!m_key)
                return;
            // Assigning before m_list is set also empties the counts, so "tags" given twice in one
            // entry starts its second list from nothing.
            assign(*m_key, kind, 0, nullptr);
            if (!object)
                m_list = m_key == &entry.photos ? List::photos
                         : m_key == &entry.tags ? List::tags
                                                : List::none;
        } else if (depth == 5) {
            if (m_list == List::tags) {
                // A list or object among the tags takes a place with its own kind, which
                // parseLeanEntry skips. What it contains is ignored, because at depth 5 only
                // photos are followed.
                assign(entry.nextTag(), kind, 0, nullptr);
            } else if (m_list == List::photos) {
                // An array in the photos list is recorded as a non-object and refused later. For
                // an object, the remembered key is cleared, since it may point into the photo
                // before this one.
                entry.nextPhoto(object);
                m_inPhoto = object;
                m_photoKey = nullptr;
            }
        } else if (depth == 6 && m_inPhoto && m_photoKey) {
            // A photo's field that is itself a list or an object is kept by kind alone, which is
            // enough for integerOrNone to refuse it or for the uid test to skip the photo.
            assign(*m_photoKey, kind, 0, nullptr);
        }
    }
    // The closing container still counts in depth, matching open: 4 ends a field of the entry and
    // 5 an element of its list. Closing the entry itself, at 3, needs nothing here.
    void close(int depth) {
        if (depth == 4)
            m_list = List::none;
        else if (depth == 5)
            m_inPhoto = false;
    }

private:
    enum class List { none, tags, photos };

    void assign(LeanValue &v, LeanValue::Kind kind, std::int64_t integer, std::string *text) {
        v.kind = kind;
        // Only strings replace v.text. Swapping hands the old buffer back to the reader, so both
        // sides keep their allocated room from one text to the next.
        v.integer = integer;
        if (text)
            v.text.swap(*text); // the reader clears its text before the next one
        // A list given again replaces the earlier one.
        if (&v == &entry.tags)
            entry.tagCount = 0;
        else if (&v == &entry.photos)
            entry.photoCount = 0;
    }

    // Null while the current key is one LeanEntry does not keep, so that key's value is let go.
    LeanValue *m_key = nullptr;
    LeanValue *m_photoKey = nullptr;
    List m_list = List::none;
    bool m_inPhoto = false;
};

ordered_json instantJson(const QDateTime &t) {
    return utf8(toUtcIsoString(t));
}

// A tag whose name is blank is dropped without refusing the file. simplified also joins inner runs
// of space, so "  a   b " becomes "a b".
std::optional<BackupTag> parseBackupTag(const json &tag) {
    const QString name = textOrEmpty(tag, "name").simplified();
    if (name.isEmpty())
        return std::nullopt;
    return BackupTag{cleanUid(tag), name};
}

std::optional<BackupPrompt> parseBackupPrompt(const json &prompt, const QDateTime &fallback,
                                              std::int64_t accepted) {
    // The text is judged before the dates, so a blank question is dropped even if its dates are
    // unreadable.
    const QString promptText = cleanPromptText(textOrEmpty(prompt, "text"));
    if (promptText.isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> createdAt = readBackupDate(prompt, "createdAt");
    const std::optional<QDateTime> updatedAt = readBackupDate(prompt, "updatedAt");
    BackupPrompt p;
    p.uid = cleanUid(prompt);
    p.text = promptText;
    // accepted is the number of questions kept so far, so a question without a position comes
    // after those, and dropped ones leave no gap.
    p.position = integerOrNone(prompt, "position").value_or(accepted);
    p.createdAt = createdAt ? *createdAt : updatedAt ? *updatedAt : fallback;
    p.updatedAt = updatedAt ? *updatedAt : createdAt ? *createdAt : fallback;
    return p;
}

// Something in the title, the text or the photos is needed; a mood, tags or a prompt alone do not
// keep an entry. The photos are those left after parsing, so an entry whose one photo was already
// claimed by an earlier entry, and which has no text, is dropped as well.
bool isKept(const BackupEntry &e) {
    return !e.title.trimmed().isEmpty() || !e.content.trimmed().isEmpty() || !e.photos.empty();
}

// A fixed instant, and not the current time, gives the same dates each time a file without an
// export date is read.
QDateTime fallbackOf(const std::optional<QDateTime> &exportedAt) {
    return exportedAt ? *exportedAt : QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
}

// The pretty form of a value that stands at the given indentation, as a whole-document
// dump would write it there.
void dumpAt(std::string &out, const ordered_json &value, unsigned indent) {
    // The library's public dump starts at indentation 0, so its serializer is used directly. It
    // lives in nlohmann's detail namespace and may change with the library. The character, the
    // step of 2 and the replacing of invalid UTF-8 must agree with the dump in backupJsonHead, or
    // head and entries would be formatted differently.
    nlohmann::detail::serializer<ordered_json> s(
        nlohmann::detail::output_adapter<char, std::string>(out), ' ',
        json::error_handler_t::replace);
    s.dump(value, true, false, 2, indent);
}

ordered_json entryJson(const EntryWithDetails &d) {
    const JournalEntry &e = d.entry;
    // ordered_json writes the keys in the order they are set here, so moving a line changes the
    // text of the file.
    ordered_json o;
    o["uid"] = utf8(e.uid);
    o["entryAt"] = utf8(formatLocalDateTime(e.entryAt));
    o["title"] = utf8(e.title);
    o["content"] = utf8(e.content);
    // A missing prompt or mood is written as null and not left out, so each entry has the same ten
    // keys. The reader takes null and absent alike.
    o["prompt"] = e.promptText ? ordered_json(utf8(*e.promptText)) : ordered_json(nullptr);
    o["mood"] = e.mood ? ordered_json(static_cast<int>(*e.mood)) : ordered_json(nullptr);
    ordered_json tagUids = ordered_json::array();
    // Entries name their tags by uid alone; the names stand once, in the head's list of tags.
    for (const Tag &t : d.tags)
        tagUids.push_back(utf8(t.uid));
    o["tags"] = std::move(tagUids);
    ordered_json photos = ordered_json::array();
    for (const Photo &p : d.photos)
        photos.push_back(ordered_json{{"uid", utf8(p.uid)},
                                      {"position", p.position},
                                      {"width", p.width},
                                      {"height", p.height}});
    o["photos"] = std::move(photos);
    o["createdAt"] = instantJson(e.createdAt);
    o["updatedAt"] = instantJson(e.updatedAt);
    return o;
}

// What the reader counts of an item: the bytes of its keys and texts, and its values.
void measure(const ordered_json &value, qint64 &bytes, qint64 &values) {
    // The value itself counts before its contents, as in BackupSax, where an item's own object is
    // the first value. {"uid":"ab","mood":3} measures 3 values and 9 bytes: the keys' 3 and 4, and
    // the text's 2. Numbers and punctuation add no bytes.
    ++values;
    if (value.is_string()) {
        bytes += qint64(value.get_ref<const std::string &>().size());
    } else if (value.is_object()) {
        for (const auto &[key, item] : value.items()) {
            bytes += qint64(key.size());
            measure(item, bytes, values);
        }
    } else if (value.is_array()) {
        for (const ordered_json &item : value)
            measure(item, bytes, values);
    }
}

} // namespace

// The text for what() joins kind and message, while message() keeps the message alone, which
// BackupSax passes on. Both values go into one arg call, so a "%1" inside the message is not
// replaced.
BackupFormatException::BackupFormatException(BackupFileError kind, const QString &message)
    : Error(QStringLiteral("BackupFormatException(%1: %2)")
                .arg(kind == BackupFileError::invalid ? QStringLiteral("invalid")
                                                      : QStringLiteral("futureVersion"),
                     message)
                .toStdString())
    , m_kind(kind)
    , m_message(message) {}

// The day is that of the computer's time zone, so the name can differ from the UTC date near
// midnight. Padding makes month 3 read "03", and names then sort by day; two backups of one day
// get the same name.
QString backupFileName(const QDateTime &moment) {
    const QDate d = moment.toLocalTime().date();
    return QStringLiteral("quillnest-backup-%1-%2-%3.zip")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

std::string backupJsonHead(const QDateTime &exportedAt, const std::vector<Prompt> &prompts,
                           const std::vector<Tag> &tags) {
    // The order of the keys lets the reader finish in one pass: the export date is known before
    // the questions that may fall back on it, and tags and questions before the first entry.
    // BackupSax asks for a second reading when a file breaks this order.
    ordered_json root;
    root["app"] = "quillnest";
    root["version"] = 1;
    root["exportedAt"] = instantJson(exportedAt);
    ordered_json tagList = ordered_json::array();
    for (const Tag &t : tags)
        tagList.push_back(ordered_json{{"uid", utf8(t.uid)}, {"name", utf8(t.name)}});
    root["tags"] = std::move(tagList);
    ordered_json promptList = ordered_json::array();
    for (const Prompt &p : prompts) {
        ordered_json o;
        o["uid"] = utf8(p.uid);
        o["text"] = utf8(p.text);
        o["position"] = p.position;
        o["createdAt"] = instantJson(p.createdAt);
        o["updatedAt"] = instantJson(p.updatedAt);
        promptList.push_back(std::move(o));
    }
    root["prompts"] = std::move(promptList);
    // The limits are the ones BackupSax applies when reading, so an item too large to be read back
    // is refused at writing, before any text is returned.
    for (const ordered_json &item : root["tags"]) {
        qint64 bytes = 0, values = 0;
        measure(item, bytes, values);
        if (bytes > kMaxBackupItemBytes || values > kMaxBackupItemValues)
            throw BackupItemTooLargeException("a tag is larger than a backup may hold");
    }
    for (const ordered_json &item : root["prompts"]) {
        qint64 bytes = 0, values = 0;
        measure(item, bytes, values);
        if (bytes > kMaxBackupItemBytes || values > kMaxBackupItemValues)
            throw BackupItemTooLargeException("a question is larger than a backup may hold");
    }
    // The document without its last line ("}"), then the entries' key.
    std::string out = root.dump(2, ' ', false, json::error_handler_t::replace);
    // The dump ends in a line break and a brace, two characters, which are cut so that the object
    // stays open. Keys have already been written, so the comma that follows is in place.
    out.resize(out.size() - 2);
    out += ",\n  \"entries\": ";
    return out;
}

// Calls must come in order with an index starting at 0, because only index 0 opens the list. The
// size is checked before out is touched, so a throw leaves the text as it was.
void appendBackupJsonEntry(std::string &out, const EntryWithDetails &entry, std::int64_t index) {
    const ordered_json o = entryJson(entry);
    qint64 bytes = 0, values = 0;
    measure(o, bytes, values);
    if (bytes > kMaxBackupItemBytes || values > kMaxBackupItemValues)
        throw BackupItemTooLargeException("entry " + entry.entry.uid.toStdString() +
                                          " is larger than a backup may hold");
    out += index == 0 ? "[\n    " : ",\n    ";
    // An entry stands two levels deep at two spaces each, so its braces sit at 4 and its keys at
    // 6.
    dumpAt(out, o, 4);
}

// With no entries the list was never opened, so the tail writes it whole as "[]". Otherwise it
// only closes the list and the root. The count must be the number of entries really appended.
std::string backupJsonTail(std::int64_t entryCount) {
    return entryCount == 0 ? std::string("[]\n}") : std::string("\n  ]\n}");
}

QString encodeBackupJson(const std::vector<EntryWithDetails> &entries, const QDateTime &exportedAt,
                         const std::vector<Prompt> &prompts, const std::vector<Tag> &tags) {
    std::string out = backupJsonHead(exportedAt, prompts, tags);
    // The index counts the entries as they are added and so ends as the count the tail needs.
    std::int64_t index = 0;
    for (const EntryWithDetails &d : entries)
        appendBackupJsonEntry(out, d, index++);
    out += backupJsonTail(index);
    return QString::fromStdString(out);
}

namespace {

// Where a refusal stands in the format's order of checks: the first in this order wins,
// wherever in the text it was found.
enum class Section { app, version, exportedAt, tags, prompts, entries, count };

const char *sectionKey(Section s) {
    switch (s) {
    case Section::tags:
        return "tags";
    case Section::prompts:
        return "prompts";
    default:
        return "entries";
    }
}

// The events of one streaming parse. Root values are kept only where they are small;
// each item of the three lists is built alone, checked and handed on, then dropped.
class BackupSax {
public:
    using string_t = std::string;
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using binary_t = json::binary_t;

    // leanEntries: the entries are read into a LeanEntry instead of a parsed object,
    // which gives the same entries and refusals for far fewer allocations.
    BackupSax(const std::optional<BackupReadPlan> &plan,
              const std::function<void(const BackupJsonHeader &)> &onHeader,
              const std::function<void(BackupEntry &&)> &onEntry, bool leanEntries)
        : m_plan(plan)
        , m_onHeader(onHeader)
        , m_onEntry(onEntry)
        , m_leanEntries(leanEntries) {
        // On a second reading the header is known from the start, so entries get the right
        // fallback date even when the file gives its export date after them.
        if (m_plan)
            m_header = m_plan->header;
    }

    // The handlers return true throughout: a parse is ended by an exception, never by a false
    // result.
    bool null() { return scalar(nullptr); }
    bool boolean(bool v) { return scalar(v); }
    bool number_integer(number_integer_t v) { return scalar(v); }
    bool number_unsigned(number_unsigned_t v) { return scalar(v); }
    bool number_float(number_float_t v, const string_t &) { return scalar(v); }
    bool binary(binary_t &) { return true; }
    bool string(string_t &v) {
        // The bytes are counted first, so a text that goes over the limit is not stored. Passing
        // it on as an rvalue lets LeanEntryBuilder swap the string out and spares a copy.
        if (m_item)
            addBytes(qint64(v.size()));
        return scalar(std::move(v));
    }
    // At depth 1 the key decides what the next root value is and is copied, since the parser
    // reuses its string. Inside an item it counts towards the size limit, and outside both it is
    // ignored.
    bool key(string_t &k) {
        checkDepth();
        if (m_open == 1) {
            m_rootKey = k;
            return true;
        }
        if (m_item) {
            addBytes(qint64(k.size()));
            // An item that is only being passed over has no builder to receive its events.
            if (m_itemAlive) {
                if (m_itemLean)
                    m_lean.key(k, m_open);
                else
                    m_builder->key(k);
            }
        }
        return true;
    }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) {
        // A syntax error, or a number no double holds (1e400): no backup either way.
        refuse(QString::fromUtf8(e.what()));
    }

    BackupJsonReading finish();

private:
    // Failures in the lists are noted here and not thrown at once, because a check that comes
    // earlier in the format's order may still fail further on in the text. finish picks the one to
    // report.
    struct Pending {
        bool notAList = false;
        bool notAnObject = false;
        std::optional<QString> content; // the first failure inside an item
    };

    [[noreturn]] static void refuse(const QString &message) {
        throw BackupFormatException(BackupFileError::invalid, message);
    }

    // This limit throws on the spot, unlike the failures kept in Pending. It is asked before a
    // container is counted, so a 33rd may open, and the next value, key or container inside it is
    // refused.
    void checkDepth() const {
        // Nothing a journal writes nests deeper than four levels.
        if (m_open > kMaxJsonDepth)
            throw BackupFormatException(BackupFileError::invalid,
                                        QStringLiteral("backup.json fundo demais"));
    }

    // Exactly the limit is allowed, as in the writer's checks, so the largest item that can be
    // written can also be read.
    void addBytes(qint64 n) {
        m_itemBytes += n;
        if (m_itemAlive && m_itemBytes > kMaxBackupItemBytes)
            tooLarge();
    }
    void addValue() {
        if (m_itemAlive && ++m_itemValues > kMaxBackupItemValues)
            tooLarge();
    }
    void tooLarge() {
        // The failure is noted under the current list, and what was built of the item is let go at
        // once to free its memory. m_itemAlive must become false along with it, since later events
        // of the item would otherwise reach a builder that is gone.
        fail(QStringLiteral("um item de ") + quoted(sectionKey(m_list)) +
             QStringLiteral(" grande demais"));
        m_skipList = true;
        m_itemAlive = false;
        m_builder.reset();
        m_element = json();
    }

    // A failure inside an item of the current list: the first one counts.
    void fail(const QString &message) {
        Pending &p = m_pending[size_t(m_list)];
        if (!p.content)
            p.content = message;
    }
    // Whether a list checked before this one has failed: nothing in this one counts then.
    bool failedBefore(Section list) const {
        // Only the sections before this one count. A failed tags list makes entries pointless to
        // parse, but failed entries do not stop the tags, whose own failure would be the one
        // reported.
        for (size_t s = 0; s < size_t(list); ++s) {
            const Pending &p = m_pending[s];
            if (p.notAList || p.notAnObject || p.content)
                return true;
        }
        return false;
    }
    bool failedSoFar() const {
        for (const Pending &p : m_pending)
            if (p.notAList || p.notAnObject || p.content)
                return true;
        return false;
    }

    template <class V> bool scalar(V &&v) {
        checkDepth();
        // No container is open, so the whole document is a single scalar; finish refuses it. An
        // array at the root is refused there too, and its contents are ignored here.
        if (m_open == 0) {
            m_rootIsObject = false;
            return true;
        }
        if (!m_rootIsObject)
            return true;
        if (m_open == 1) {
            rootValue(json(std::forward<V>(v)), false);
            return true;
        }
        // A scalar directly in one of the lists is not an item. The flag is apart from content
        // because finish reports it ahead of failures inside items, wherever they stood.
        if (m_inList && m_open == 2) {
            m_pending[size_t(m_list)].notAnObject = true;
            return true;
        }
        if (m_item) {
            // The value is counted before it is stored, so the one that crosses the limit clears
            // m_itemAlive and is not handed to a builder just dropped.
            addValue();
            if (m_itemAlive) {
                if (m_itemLean)
                    leanScalar(std::forward<V>(v));
                else
                    m_builder->handle(std::forward<V>(v));
            }
        }
        return true;
    }
    void leanScalar(std::nullptr_t) { m_lean.scalar(LeanValue::Kind::null, 0, nullptr, m_open); }
    void leanScalar(bool) { m_lean.scalar(LeanValue::Kind::other, 0, nullptr, m_open); }
    void leanScalar(number_float_t) { m_lean.scalar(LeanValue::Kind::other, 0, nullptr, m_open); }
    void leanScalar(number_integer_t v) {
        m_lean.scalar(LeanValue::Kind::integer, std::int64_t(v), nullptr, m_open);
    }
    void leanScalar(number_unsigned_t v) {
        // The cast wraps as nlohmann's own conversion does: 18446744073709551615 becomes -1 with
        // either way of reading the entry.
        m_lean.scalar(LeanValue::Kind::integer, static_cast<std::int64_t>(v), nullptr, m_open);
    }
    void leanScalar(std::string &&v) { m_lean.scalar(LeanValue::Kind::string, 0, &v, m_open); }

    bool open(bool object) {
        checkDepth();
        // The count rises first, so the depths compared below include the new container. close
        // works with the same number because it lowers the count last.
        ++m_open;
        if (m_open == 1) {
            m_rootIsObject = object;
            return true;
        }
        if (!m_rootIsObject)
            return true;
        if (m_open == 2) {
            // An empty container of the right type is enough for rootValue, which looks at the
            // type alone. The contents of a list follow as events of their own.
            rootValue(object ? json::object() : json::array(), true);
            return true;
        }
        if (m_inList && m_open == 3) {
            // An array in place of an item sets the flag and leaves m_item false, so whatever it
            // holds is read past.
            if (!object) {
                m_pending[size_t(m_list)].notAnObject = true;
                return true;
            }
            m_item = true;
            // Once the file is refused, its items are only read past.
            m_itemAlive = !m_skipList && !failedBefore(m_list);
            m_itemBytes = 0;
            m_itemValues = 0;
            // The short form exists for entries alone; tags and questions are few and are built as
            // parsed objects.
            m_itemLean = m_leanEntries && m_list == Section::entries;
            if (m_itemAlive) {
                if (m_itemLean) {
                    m_lean.start();
                } else {
                    // The builder writes into m_element by reference, so the element is emptied
                    // first and the builder made anew for each item.
                    m_element = json();
                    m_builder.emplace(m_element);
                }
            }
        }
        // The item's own object comes through here as well and is counted as its first value, as
        // measure does.
        if (m_item) {
            addValue();
            if (m_itemAlive) {
                if (m_itemLean)
                    m_lean.open(object, m_open);
                else
                    object ? m_builder->start_object(std::size_t(-1))
                           : m_builder->start_array(std::size_t(-1));
            }
        }
        return true;
    }

    // The end events do not say which kind of container ends, so the builder's own stack is asked.
    bool close() {
        if (m_item) {
            if (m_itemAlive) {
                if (m_itemLean)
                    m_lean.close(m_open);
                else
                    m_builder->is_object_end() ? m_builder->end_object() : m_builder->end_array();
            }
            // The depth is back at the item's own object, so the item is whole. item() has to run
            // before m_element is emptied, since it parses that value.
            if (m_open == 3) {
                m_item = false;
                if (m_itemAlive)
                    item();
                m_builder.reset();
                m_element = json();
            }
        }
        --m_open;
        // Only the root is open again, so the list that was being read has ended, and later root
        // values are not taken for its items.
        if (m_open == 1 && m_inList) {
            m_inList = false;
            if (m_list == Section::entries)
                m_entriesDone = true;
        }
        return true;
    }

    // A value at the root, under m_rootKey; a list's items follow when it is one.
    void rootValue(json value, bool container);
    // A reading that follows a plan never asks for another, which limits a file to two passes.
    void markOutOfOrder() {
        if (!m_plan)
            m_outOfOrder = true;
    }
    void startList(Section list, bool isArray, bool isNull);
    void item();

    std::optional<BackupReadPlan> m_plan;
    // The two callbacks are held by reference and must outlive this object; the plan is copied.
    const std::function<void(const BackupJsonHeader &)> &m_onHeader;
    const std::function<void(BackupEntry &&)> &m_onEntry;

    // Containers open at this point: 1 inside the root, 2 inside one of its lists, 3 inside an
    // item.
    int m_open = 0;
    bool m_rootIsObject = true;
    std::string m_rootKey;
    // Without a value the key never came; with a null value it came as null. finish refuses both
    // for the app and the version, while a null export date is accepted.
    std::optional<json> m_app, m_version, m_exportedAt;

    // The list being read at the root, and the item of it being built.
    bool m_inList = false;
    // While set, the remaining items of the list are passed over unparsed: after a failure, or
    // when the plan says this list is not wanted.
    bool m_skipList = false;
    Section m_list = Section::entries;
    bool m_item = false;
    // False for an item that is only being passed over; its events still keep the depth right but
    // build nothing.
    bool m_itemAlive = false;
    qint64 m_itemBytes = 0, m_itemValues = 0;
    json m_element;
    // Feeds the events of one item to nlohmann's DOM builder, which fills the value given as root.
    // That value must stay in place while the builder lives.
    struct Builder {
        explicit Builder(json &root)
            : dom(root, true) {}
        nlohmann::detail::json_sax_dom_parser<json> dom;
        // Kept in step with the containers by the four start and end functions, since close has to
        // know whether an object or an array ends.
        std::vector<bool> objects; // what each open container of the item is
        void key(std::string &k) { dom.key(k); }
        void handle(std::nullptr_t) { dom.null(); }
        void handle(bool v) { dom.boolean(v); }
        void handle(number_integer_t v) { dom.number_integer(v); }
        void handle(number_unsigned_t v) { dom.number_unsigned(v); }
        void handle(number_float_t v) { dom.number_float(v, {}); }
        void handle(std::string &&v) { dom.string(v); }
        void start_object(std::size_t n) {
            objects.push_back(true);
            dom.start_object(n);
        }
        void start_array(std::size_t n) {
            objects.push_back(false);
            dom.start_array(n);
        }
        bool is_object_end() const { return objects.back(); }
        void end_object() {
            objects.pop_back();
            dom.end_object();
        }
        void end_array() {
            objects.pop_back();
            dom.end_array();
        }
    };
    std::optional<Builder> m_builder;
    bool m_leanEntries = false;
    bool m_itemLean = false; // the item is read into m_lean instead of m_builder
    LeanEntryBuilder m_lean;

    // What a reading learns, and what it found out of order.
    BackupJsonHeader m_header;
    // How often each list's key has come at the root. The last occurrence is the one that counts,
    // and finish puts its number into the plan.
    std::array<int, size_t(Section::count)> m_occurrences{};
    std::array<Pending, size_t(Section::count)> m_pending{};
    bool m_entriesStarted = false;
    bool m_entriesDone = false;
    // Needed because a question without dates takes the export's: an export date that arrives
    // after the questions means they must be read again.
    bool m_promptsStarted = false;
    // The header goes out once in a reading, before its first entry, or from finish if no entry
    // was handed on.
    bool m_headerGiven = false;
    bool m_outOfOrder = false;
    SeenUids m_seenPhotos;
    // Counts the entries worth keeping even when they are not handed on, and becomes the reading's
    // entryCount.
    std::int64_t m_kept = 0;
    std::int64_t m_promptsAccepted = 0;
};

void BackupSax::rootValue(json value, bool container) {
    const std::string &k = m_rootKey;
    const auto late = [this] {
        // Read after the entries had begun: they were given with a header not the file's.
        if (m_entriesStarted)
            markOutOfOrder();
    };
    // A repeated "app", "version" or "exportedAt" overwrites the earlier value, so the last one
    // counts, as for the lists. An unknown key matches nothing here and its contents are read
    // past.
    if (k == "app") {
        m_app = std::move(value);
    } else if (k == "version") {
        m_version = std::move(value);
    } else if (k == "exportedAt") {
        // Questions and entries parsed so far have used a fallback date without this value, so
        // their dates may be wrong.
        if (m_entriesStarted || m_promptsStarted)
            markOutOfOrder();
        m_exportedAt = std::move(value);
        if (!m_plan) {
            // Its check waits for the end; a value it refuses leaves the fallback alone.
            try {
                // readBackupDate looks up a key in an object, so the value is wrapped in one. An
                // exception is caught here because app and version, which come first in the order
                // of checks, may not have been read yet.
                m_header.exportedAt =
                    readBackupDate(json{{"exportedAt", *m_exportedAt}}, "exportedAt");
            } catch (const BackupFormatException &) {
                m_header.exportedAt.reset();
            }
        }
    } else if (k == "tags" || k == "prompts" || k == "entries") {
        const Section list = k == "tags"      ? Section::tags
                             : k == "prompts" ? Section::prompts
                                              : Section::entries;
        if (list != Section::entries)
            late();
        // An object under one of these keys is a container too, so its type is asked: it becomes
        // "not a list", while null counts as an empty list.
        startList(list, container && value.is_array(), value.is_null());
    }
}

void BackupSax::startList(Section list, bool isArray, bool isNull) {
    // A key given twice: the later value is the one that counts.
    const int occurrence = m_occurrences[size_t(list)]++;
    // This refers to the very element that is reset below, so it has to be looked at before the
    // reset.
    const Pending &before = m_pending[size_t(list)];
    if (before.notAList || before.notAnObject || before.content)
        markOutOfOrder(); // what the failure stopped must be read again
    // A repeated list starts with a clean record: a failure in the list it replaces no longer
    // refuses the file.
    m_pending[size_t(list)] = Pending{};
    if (!isArray && !isNull)
        m_pending[size_t(list)].notAList = true;
    m_list = list;
    m_inList = isArray;
    switch (list) {
    case Section::tags:
        if (!m_plan)
            m_header.tags.clear();
        // With a plan, the header already holds the tags; its items are passed over so that they
        // are not added twice. The questions are treated the same way.
        m_skipList = bool(m_plan); // known already
        break;
    case Section::prompts:
        m_promptsStarted = true;
        m_promptsAccepted = 0;
        if (!m_plan)
            m_header.prompts.clear();
        m_skipList = bool(m_plan);
        break;
    default:
        if (m_entriesStarted)
            markOutOfOrder();
        m_skipList = m_plan && occurrence != m_plan->entriesOccurrence;
        if (!m_skipList) {
            m_entriesStarted = true;
            // The count and the photos seen start over with the list, so a list that is later
            // replaced cannot keep its photos from the one that counts.
            m_kept = 0;
            m_seenPhotos.clear();
        }
        break;
    }
}

void BackupSax::item() {
    const json &object = m_element;
    // A refusal raised while parsing an item is noted as this list's failure and the parse goes
    // on, since app, version or an earlier list may still bring the failure that is to be
    // reported.
    try {
        switch (m_list) {
        case Section::tags:
            if (auto tag = parseBackupTag(object))
                m_header.tags.push_back(std::move(*tag));
            break;
        case Section::prompts:
            if (auto prompt =
                    parseBackupPrompt(object, fallbackOf(m_header.exportedAt), m_promptsAccepted)) {
                // The counter moves only with a question that was kept, which makes it the default
                // position of the next one.
                m_header.prompts.push_back(std::move(*prompt));
                ++m_promptsAccepted;
            }
            break;
        default: {
            BackupEntry entry =
                m_itemLean
                    ? parseLeanEntry(m_lean.entry, fallbackOf(m_header.exportedAt), m_seenPhotos)
                    : parseBackupEntry(object, fallbackOf(m_header.exportedAt), m_seenPhotos);
            if (!isKept(entry))
                break;
            // Counted before the tests below, so the total does not depend on whether the entry is
            // handed on.
            ++m_kept;
            // A file that will be refused gives nothing more; one read out of order is
            // read again.
            if (failedSoFar() || m_outOfOrder)
                break;
            // If no disorder is found later, the tags and questions are complete by now. If one
            // is, the entries already handed on are void, and the next reading announces itself
            // with a new header.
            if (!m_headerGiven) {
                m_headerGiven = true;
                m_onHeader(m_header);
            }
            m_onEntry(std::move(entry));
            break;
        }
        }
    } catch (const BackupFormatException &e) {
        fail(e.message());
        m_skipList = true; // the rest of this list no longer counts
    }
}

BackupJsonReading BackupSax::finish() {
    // From here on the checks run in the order Section lists, whatever the order in the text:
    // root, app, version, export date, then the lists.
    if (!m_rootIsObject)
        refuse(QStringLiteral("a raiz não é um objeto"));
    if (!m_app || !m_app->is_string())
        refuse(QStringLiteral("sem \"app\""));
    if (qtext(*m_app) != QLatin1String("quillnest"))
        refuse(QStringLiteral("outro app: ") + qtext(*m_app));
    const json *version = m_version ? &*m_version : nullptr;
    // A version of 1.0 is a double and refused here, as are text and null.
    if (!version || version->is_null() || !version->is_number_integer())
        refuse(QStringLiteral("versão"));
    // Positive numbers arrive unsigned, so a huge version is still a newer one.
    const bool newer = version->is_number_unsigned() ? version->get<std::uint64_t>() > 1
                                                     : version->get<std::int64_t>() > 1;
    // Zero arrives unsigned and is caught by the second half of the next test, a negative number
    // by this one. So 0 and -1 are invalid, 1 goes on, and 2 is reported as a future version.
    const bool belowOne = !version->is_number_unsigned() && version->get<std::int64_t>() < 1;
    if (belowOne || (version->is_number_unsigned() && version->get<std::uint64_t>() < 1))
        refuse(QStringLiteral("versão"));
    // Thrown before the export date and the lists are judged, so a newer file is named as newer
    // even if its lists look wrong to this code.
    if (newer)
        throw BackupFormatException(BackupFileError::futureVersion,
                                    QString::fromStdString(version->dump()));
    // Called for its refusal alone: rootValue kept a bad date quiet until app and version had been
    // checked.
    if (m_exportedAt)
        readBackupDate(json{{"exportedAt", *m_exportedAt}}, "exportedAt");
    for (Section s : {Section::tags, Section::prompts, Section::entries}) {
        // Within one list the order is fixed as well: not a list, then an element that is no
        // object, then the first failure inside an item.
        const Pending &p = m_pending[size_t(s)];
        if (p.notAList)
            refuse(quoted(sectionKey(s)) + QStringLiteral(" não é uma lista"));
        if (p.notAnObject)
            refuse(QStringLiteral("um item de ") + quoted(sectionKey(s)) +
                   QStringLiteral(" não é um objeto"));
        if (p.content)
            refuse(*p.content);
    }
    BackupJsonReading reading;
    reading.plan.header = m_header;
    // The last occurrence is the one that counts, numbered from 0: two "entries" keys give 1.
    // Without any the subtraction would give -1, which max turns into 0.
    reading.plan.entriesOccurrence = std::max(0, m_occurrences[size_t(Section::entries)] - 1);
    reading.entryCount = m_kept;
    reading.readAgain = m_outOfOrder;
    // No entry was handed on, so the header has not gone out yet, and a backup with tags alone
    // would otherwise deliver nothing. When another reading is due, that one gives the header.
    if (!m_headerGiven && !m_outOfOrder)
        m_onHeader(m_header);
    return reading;
}

// backup.json's bytes for the parser, read in chunks and checked as strict UTF-8 on the way.
class SourceBuffer : public std::streambuf {
public:
    // The source is held by reference and must outlive the buffer, which may read from it on a
    // second thread.
    explicit SourceBuffer(const BackupByteSource &source)
        : m_source(source)
        , m_buffer(kChunk, '\0') {}
    ~SourceBuffer() override {
        if (!m_ahead)
            return;
        {
            // The flag is set under the lock so that the thread cannot miss it between its test
            // and its wait. Joining matters because the thread uses this object's members; a read
            // already under way is waited for.
            std::lock_guard guard(m_ahead->lock);
            m_ahead->stop = true;
        }
        m_ahead->changed.notify_all();
        m_ahead->thread.join();
    }
    SourceBuffer(const SourceBuffer &) = delete;
    SourceBuffer &operator=(const SourceBuffer &) = delete;

    // A failure looks like the end of the bytes to whoever reads, so a parser's result means
    // nothing until this has been found empty.
    std::exception_ptr error() const { return m_error; }

    // The next checked bytes, taken whole, for a reader that works a chunk at a time;
    // empty at the end and after a failure (error()).
    std::pair<const char *, const char *> nextChunk() {
        // Bytes not yet taken are given first; underflow is asked only when there are none.
        if (gptr() == egptr() && traits_type::eq_int_type(underflow(), traits_type::eof()))
            return {nullptr, nullptr};
        const char *begin = gptr(), *end = egptr();
        // Marks the chunk as used up, so that the next call fetches another. The pointers returned
        // last until then, because fetching replaces m_buffer.
        setg(eback(), egptr(), egptr());
        return {begin, end};
    }

protected:
    int_type underflow() override {
        // End and failure are both lasting: once either is reached, the source is not asked again.
        if (m_error || m_ended)
            return traits_type::eof();
        // Past the first chunk's worth, a thread of its own reads and checks the next few
        // while this one is parsed: inflating an archive costs about as much as the parse.
        if (!m_ahead && m_bytesTaken >= qint64(kChunk))
            readAhead();
        if (m_ahead)
            return takeAhead();
        try {
            size_t length = 0;
            if (!fill(m_buffer, length)) {
                m_ended = true;
                return traits_type::eof();
            }
            m_bytesTaken += qint64(length);
            setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + length);
            // fill never reports a length of 0, so there is a first byte. to_int_type keeps a byte
            // such as 0xFF from being taken for the end mark.
            return traits_type::to_int_type(m_buffer[0]);
        } catch (const BackupFormatException &) {
            m_error = std::current_exception();
        } catch (const std::exception &e) {
            m_error = unreadableError(e);
        }
        return traits_type::eof();
    }

private:
    // What the reading ahead has ready, in order, and how it ended.
    struct Ahead {
        std::mutex lock;
        // Both threads wait on this one condition, the reading one for room and the parsing one
        // for a chunk.
        std::condition_variable changed;
        std::deque<std::pair<std::string, size_t>> ready; // a chunk and its checked length
        // Buffers the parser has finished with, kept so that a new megabyte need not be allocated
        // for each chunk.
        std::vector<std::string> spare;
        bool finished = false;
        bool stop = false;
        std::exception_ptr error;   // a refusal, once the chunks before it are taken
        std::exception_ptr foreign; // anything else, thrown where the reading stands
        std::thread thread;
    };
    // The chunks ready and the one being filled come to two at most, so with the one being parsed
    // about 3 MiB are in use, whatever the file's size.
    static constexpr size_t kChunksAhead = 2;

    static std::exception_ptr unreadableError(const std::exception &e) {
        return std::make_exception_ptr(BackupFormatException(
            BackupFileError::invalid,
            QStringLiteral("backup.json ilegível: ") + QString::fromUtf8(e.what())));
    }

    // The next checked bytes into buffer (kChunk long): how many, never 0; false at the
    // end. What the bytes break throws.
    bool fill(std::string &buffer, size_t &length) {
        // Usually one round is enough. Another is needed when a short read brought only part of a
        // character, since a length of 0 must not be returned. The carried bytes are 3 at most, so
        // there is room left to read into.
        for (;;) {
            // The bytes of a character cut at the chunk's end wait for the next chunk.
            std::memmove(buffer.data(), m_carry.data(), m_carry.size());
            const size_t carried = m_carry.size();
            // The source returns how many bytes it gave, 0 at the end and a negative number on
            // failure. It may give fewer than asked for.
            const qint64 n = m_source(buffer.data() + carried, qint64(buffer.size() - carried));
            if (n < 0)
                unreadable(QStringLiteral("read failed"));
            const size_t read = carried + size_t(n);
            if (n == 0) {
                // The text ends within a character, so the waiting bytes will never be completed.
                if (carried > 0)
                    unreadable(QStringLiteral("invalid UTF-8"));
                return false;
            }
            // If a chunk ends in 0xC3, the first byte of "é", the valid part stops before it. The
            // byte goes into m_carry, starts the next chunk and is completed there by 0xA9.
            const size_t valid = validUtf8Prefix(buffer.data(), read);
            if (read - valid >= 4 || !incompleteTail(buffer.data() + valid, read - valid))
                unreadable(QStringLiteral("invalid UTF-8"));
            // Only the complete part is scanned, so the carried bytes are counted once, with the
            // next chunk.
            scanTokens(buffer.data(), valid);
            m_carry.assign(buffer.data() + valid, read - valid);
            if (valid > 0) {
                length = valid;
                return true;
            }
        }
    }

    // From here on the new thread alone calls fill, and so alone uses the source, m_carry and the
    // state of scanTokens. The parsing thread goes through takeAhead, and what the two share lies
    // in Ahead under its lock.
    void readAhead() {
        m_ahead = std::make_unique<Ahead>();
        m_ahead->thread = std::thread([this, ahead = m_ahead.get()] {
            for (;;) {
                std::string chunk;
                {
                    std::unique_lock guard(ahead->lock);
                    ahead->changed.wait(guard, [ahead] {
                        return ahead->stop || ahead->ready.size() < kChunksAhead;
                    });
                    if (ahead->stop)
                        return;
                    if (!ahead->spare.empty()) {
                        chunk = std::move(ahead->spare.back());
                        ahead->spare.pop_back();
                    }
                }
                // A reused buffer already has this size. The checked length travels beside the
                // string, which is never shortened.
                chunk.resize(kChunk);
                size_t length = 0;
                bool more = false;
                std::exception_ptr error, foreign;
                try {
                    // Reading and checking happen outside the lock, so the parser can take chunks
                    // that are ready in the meantime.
                    more = fill(chunk, length);
                } catch (const BackupFormatException &) {
                    error = std::current_exception();
                } catch (const std::exception &e) {
                    error = unreadableError(e);
                } catch (...) {
                    // An exception that left the thread's function would end the program, so even
                    // one of an unknown type is carried over to the parsing thread.
                    foreign = std::current_exception();
                }
                {
                    std::lock_guard guard(ahead->lock);
                    if (more) {
                        ahead->ready.emplace_back(std::move(chunk), length);
                    } else {
                        // The end and its reason are published together under the lock. Chunks
                        // read before a failure remain in ready and are parsed first.
                        ahead->finished = true;
                        ahead->error = error;
                        ahead->foreign = foreign;
                    }
                }
                ahead->changed.notify_all();
                if (!more)
                    return;
            }
        });
    }

    int_type takeAhead() {
        std::unique_lock guard(m_ahead->lock);
        m_ahead->changed.wait(guard,
                              [this] { return m_ahead->finished || !m_ahead->ready.empty(); });
        // The wait is over and nothing is ready, so the reading has finished. Whatever was ready
        // has been taken by then, which keeps an error behind the bytes that came before it.
        if (m_ahead->ready.empty()) {
            m_ended = true;
            if (m_ahead->foreign)
                std::rethrow_exception(m_ahead->foreign);
            m_error = m_ahead->error;
            return traits_type::eof();
        }
        // The chunk parsed so far is done with: it goes back for the reading to fill.
        m_ahead->spare.push_back(std::move(m_buffer));
        // Replacing the buffer ends the life of pointers into the last chunk; its string has just
        // gone to spare.
        m_buffer = std::move(m_ahead->ready.front().first);
        const size_t length = m_ahead->ready.front().second;
        m_ahead->ready.pop_front();
        guard.unlock();
        // One place in ready is free again, which the thread may be waiting for.
        m_ahead->changed.notify_all();
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + length);
        return traits_type::to_int_type(m_buffer[0]);
    }

private:
    static constexpr size_t kChunk = 1 << 20;
    // The parser holds a whole text or number before it hands it on: a longer one is
    // refused before it is held.
    static constexpr qint64 kMaxNumberChars = 4096;

    [[noreturn]] static void unreadable(const QString &why) {
        throw BackupFormatException(BackupFileError::invalid,
                                    QStringLiteral("backup.json ilegível: ") + why);
    }

    void scanTokens(const char *data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            if (m_inString && !m_escaped) {
                // Up to the next quote or backslash in one step: every byte of a text but
                // its closing quote counts.
                const char *quote = static_cast<const char *>(std::memchr(data + i, '"', size - i));
                const size_t stop = quote ? size_t(quote - data) : size;
                const char *slash =
                    static_cast<const char *>(std::memchr(data + i, '\\', stop - i));
                // The stretch ends at the first quote or backslash, or at the end of the chunk.
                // The limit is tested on the whole stretch at once.
                const size_t plain = (slash ? size_t(slash - data) : stop) - i;
                m_run += qint64(plain);
                if (m_run > kMaxBackupItemBytes)
                    throw BackupFormatException(
                        BackupFileError::invalid,
                        QStringLiteral("um texto de backup.json grande demais"));
                i += plain;
                // The chunk ended inside the text; m_inString and m_run carry the count into the
                // next one.
                if (i == size)
                    break;
            }
            const char c = data[i];
            if (m_inString) {
                // The character after a backslash never closes the text, so \" stays inside it and
                // the second of two backslashes does not escape what follows.
                if (m_escaped) {
                    m_escaped = false;
                } else if (c == '\\') {
                    m_escaped = true;
                } else if (c == '"') {
                    m_inString = false;
                    continue;
                }
                if (++m_run > kMaxBackupItemBytes)
                    throw BackupFormatException(
                        BackupFileError::invalid,
                        QStringLiteral("um texto de backup.json grande demais"));
            } else if (c == '"') {
                m_inString = true;
                m_run = 0;
            } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' ||
                       c == 'E') {
                // Characters that can occur in a number make up one run, and anything else sets it
                // back to 0. The letter in "true" thus counts 1 and does no harm.
                if (++m_run > kMaxNumberChars)
                    throw BackupFormatException(
                        BackupFileError::invalid,
                        QStringLiteral("um número de backup.json grande demais"));
            } else {
                m_run = 0;
            }
        }
    }
    bool m_inString = false;
    bool m_escaped = false;
    qint64 m_run = 0;

    // How many bytes from the start are whole, well-formed UTF-8 characters.
    static size_t validUtf8Prefix(const char *data, size_t size) {
        const auto *s = reinterpret_cast<const unsigned char *>(data);
        size_t i = 0;
        while (i < size) {
            // Eight bytes with no top bit set are all ASCII and are passed in one step. The copy
            // through memcpy avoids an unaligned read.
            if (i + 8 <= size) {
                std::uint64_t word;
                std::memcpy(&word, s + i, 8);
                if ((word & 0x8080808080808080ULL) == 0) {
                    i += 8;
                    continue;
                }
            }
            const unsigned char c = s[i];
            if (c < 0x80) {
                ++i;
                continue;
            }
            size_t n = 0;
            // The bounds apply to the second byte and are narrowed below for four lead bytes:
            // after 0xE0 and 0xF0 they exclude forms longer than needed, after 0xED the
            // surrogates, and after 0xF4 anything above U+10FFFF.
            unsigned char lo = 0x80, hi = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                n = 2;
            } else if (c >= 0xE0 && c <= 0xEF) {
                n = 3;
                if (c == 0xE0)
                    lo = 0xA0;
                if (c == 0xED)
                    hi = 0x9F;
            } else if (c >= 0xF0 && c <= 0xF4) {
                n = 4;
                if (c == 0xF0)
                    lo = 0x90;
                if (c == 0xF4)
                    hi = 0x8F;
            } else {
                return i;
            }
            // The character is cut off by the end of the data. Its start is returned, and
            // incompleteTail decides whether the rest may still come.
            if (i + n > size)
                return i;
            if (s[i + 1] < lo || s[i + 1] > hi)
                return i;
            for (size_t k = 2; k < n; ++k)
                if ((s[i + k] & 0xC0) != 0x80)
                    return i;
            i += n;
        }
        return i;
    }
    // Whether the bytes left over could be the start of a character the next chunk ends.
    static bool incompleteTail(const char *data, size_t size) {
        // Nothing left over is the usual case and counts as fine.
        if (size == 0)
            return true;
        const auto *s = reinterpret_cast<const unsigned char *>(data);
        const unsigned char c = s[0];
        size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                   : c >= 0xE0 && c <= 0xEF ? 3
                   : c >= 0xF0 && c <= 0xF4 ? 4
                                            : 0;
        // A byte that cannot start a character gives n = 0. With as many bytes as the character
        // needs it was already whole and was still turned down, so 0xC3 alone may wait for more,
        // while 0xC3 0x28 may not.
        if (n == 0 || size >= n)
            return false;
        // Checked again once whole; here only that nothing so far is wrong.
        for (size_t k = 1; k < size; ++k)
            if ((s[k] & 0xC0) != 0x80)
                return false;
        return true;
    }

    const BackupByteSource &m_source;
    std::string m_buffer;
    std::string m_carry; // read and checked by the thread reading ahead, once there is one
    // Used by the parsing thread alone, even once another thread reads ahead.
    bool m_ended = false;
    qint64 m_bytesTaken = 0; // before the reading ahead starts
    std::exception_ptr m_error;
    std::unique_ptr<Ahead> m_ahead;
};

// Where the fast reader stops: at anything but well-formed JSON, and at the end of the
// bytes before the end of the text. The reading is then done again by nlohmann's parser,
// whose outcome is the one that counts.
struct FastReadStopped {};

// A JSON reader for the common case, with the events nlohmann's SAX parser gives, in the
// same order and with the same values: texts are copied a run at a time instead of a
// character at a time. Strict JSON only; whatever it does not take it leaves to the
// general parser (FastReadStopped).
template <class Sax> class FastJsonReader {
public:
    FastJsonReader(SourceBuffer &bytes, Sax &sax)
        : m_bytes(bytes)
        , m_sax(sax) {}

    void parse() {
        // This stack replaces recursion, so nesting costs no call depth. The outer loop reads one
        // value; continue goes on to the first value inside a container just opened, and break
        // goes to the inner loop that deals with what follows a value. For {"a":[1]} the stack
        // grows to two, and the inner loop then closes both.
        std::vector<bool> objects; // what each open container is
        for (;;) {
            // A value.
            skipSpace();
            switch (peek()) {
            case '{':
                ++m_at;
                m_sax.start_object(std::size_t(-1));
                skipSpace();
                // The empty object is handled here alone. After a comma a key is demanded, so a
                // trailing comma as in {"a":1,} is not taken.
                if (peek() == '}') {
                    ++m_at;
                    m_sax.end_object();
                    break;
                }
                readKey();
                objects.push_back(true);
                continue;
            case '[':
                ++m_at;
                m_sax.start_array(std::size_t(-1));
                skipSpace();
                if (peek() == ']') {
                    ++m_at;
                    m_sax.end_array();
                    break;
                }
                objects.push_back(false);
                continue;
            case '"':
                ++m_at;
                // m_text is reused for each text, and the handler may swap its contents away;
                // readString clears whatever it gets back.
                readString(m_text);
                m_sax.string(m_text);
                break;
            case 't':
                literal("true");
                m_sax.boolean(true);
                break;
            case 'f':
                literal("false");
                m_sax.boolean(false);
                break;
            case 'n':
                literal("null");
                m_sax.null();
                break;
            default:
                // Whatever starts no value ends up here as well, and readNumber stops at it: a
                // bracket after a comma, for example, or a byte order mark, which nlohmann's
                // parser would skip.
                readNumber();
                break;
            }
            // After a value: the containers it closes, then the next value, or the end.
            for (;;) {
                skipSpace();
                // The root value is complete, and only white space may follow it.
                if (objects.empty()) {
                    if (peek() != kEnd)
                        stop();
                    return;
                }
                const int c = peek();
                if (c == ',') {
                    ++m_at;
                    // In an object the comma must be followed by a key; in a list the outer loop
                    // goes straight on to the next value.
                    if (objects.back()) {
                        skipSpace();
                        readKey();
                    }
                    break;
                }
                // The closing mark must fit the innermost container, so [1} stops here.
                if (c != (objects.back() ? '}' : ']'))
                    stop();
                ++m_at;
                // The event goes out before the stack drops its top, which is what tells the two
                // kinds apart.
                objects.back() ? m_sax.end_object() : m_sax.end_array();
                objects.pop_back();
            }
        }
    }

private:
    static constexpr int kEnd = -1;

    [[noreturn]] static void stop() { throw FastReadStopped{}; }

    int peek() {
        // Fetching a chunk makes pointers into the earlier one useless, so tokens are copied into
        // strings as they are read. A failed source looks like the end here; readBackupJsonOnce
        // asks the buffer for its error afterwards.
        if (m_at == m_end) {
            const auto [begin, end] = m_bytes.nextChunk();
            if (begin == end)
                return kEnd;
            m_at = begin;
            m_end = end;
        }
        // Through unsigned char a byte is 0 to 255 and cannot equal kEnd.
        return static_cast<unsigned char>(*m_at);
    }
    int take() {
        const int c = peek();
        if (c == kEnd)
            stop();
        ++m_at;
        return c;
    }
    void skipSpace() {
        for (;;) {
            const int c = peek();
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            // The peek just before this made sure that a byte is there to step over.
            ++m_at;
        }
    }
    // What follows the word is not looked at here: in "truex" the x is met by the loop after a
    // value, which stops.
    void literal(const char *word) {
        for (const char *w = word; *w; ++w)
            if (take() != *w)
                stop();
    }
    void readKey() {
        if (take() != '"')
            stop();
        readString(m_key);
        // The key event is given before the colon is checked. A missing colon stops the whole
        // reading, so the early event does no harm.
        m_sax.key(m_key);
        skipSpace();
        if (take() != ':')
            stop();
    }
    // Each digit is taken singly, so an escape may lie across two chunks.
    int hex() {
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = take();
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= c - '0';
            else if (c >= 'a' && c <= 'f')
                value |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                value |= c - 'A' + 10;
            else
                stop();
        }
        return value;
    }
    // After the opening quote. The bytes were checked as UTF-8 already.
    void readString(std::string &out) {
        out.clear();
        for (;;) {
            // Also fetches the next chunk when the last one ran out in the middle of the text;
            // without it the run below would be empty for ever.
            if (peek() == kEnd)
                stop();
            const char *run = plainRun(m_at, m_end);
            out.append(m_at, run);
            m_at = run;
            // The chunk ended before the text did, so the loop goes round to fetch more.
            if (run == m_end)
                continue;
            const int c = take();
            if (c == '"')
                return;
            if (c != '\\')
                stop(); // a control character
            switch (take()) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t code = std::uint32_t(hex());
                // A high surrogate needs its low half in a second escape right after it. D83D and
                // DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A half on its own stops the
                // reading.
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (take() != '\\' || take() != 'u')
                        stop();
                    const std::uint32_t low = std::uint32_t(hex());
                    if (low < 0xDC00 || low > 0xDFFF)
                        stop();
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    stop();
                }
                appendUtf8(out, code);
                break;
            }
            default:
                stop();
            }
        }
    }
    // The end of the bytes a text takes as they are: up to a quote, a backslash or a
    // control character. Eight bytes at a time while none of them is one.
    static const char *plainRun(const char *at, const char *end) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
        // Non-zero if one of the eight bytes is zero. XOR with a repeated quote or backslash turns
        // exactly those characters into zero bytes, so one test covers eight of them.
        const auto anyZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
        while (end - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            const std::uint64_t below = (word - kOnes * 0x20) & ~word & kHighs; // a byte < 0x20
            // A borrow may mark a neighbouring byte too, but only when a real hit is in the same
            // word. The loop below therefore finds the exact place within these eight bytes.
            if (anyZero(word ^ (kOnes * '"')) | anyZero(word ^ (kOnes * '\\')) | below)
                break;
            at += 8;
        }
        while (at != end) {
            const auto c = static_cast<unsigned char>(*at);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            ++at;
        }
        return at;
    }
    // The code's bits are spread six at a time over the following bytes: 0xE9 gives 0xC0 | 3 and
    // 0x80 | 0x29, that is C3 A9. Surrogates never get here, because readString has joined or
    // refused them.
    static void appendUtf8(std::string &out, std::uint32_t code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    bool digitNext() {
        const int c = peek();
        return c >= '0' && c <= '9';
    }
    void takeDigits() {
        // At least one digit is required, so "1." and "1e" stop.
        if (!digitNext())
            stop();
        while (digitNext())
            m_number += char(take());
    }
    // The number's text and type as nlohmann's lexer reads them: an integer that fits
    // 64 bits is one (unsigned unless negative), anything else a double by strtod in
    // the current locale's decimal point.
    void readNumber() {
        m_number.clear();
        bool negative = false, fraction = false;
        if (peek() == '-') {
            negative = true;
            m_number += char(take());
        }
        // After a leading zero no further digit is taken. In "012" the 1 is left for the loop
        // after a value, which stops at it.
        if (peek() == '0') {
            m_number += char(take());
        } else if (digitNext()) {
            takeDigits();
        } else {
            stop();
        }
        if (peek() == '.') {
            ++m_at;
            // strtod reads the decimal point of the current locale, so that character replaces the
            // dot. Under a locale with a comma, "1.5" would otherwise end at the 1.
            m_number += decimalPoint();
            fraction = true;
            takeDigits();
        }
        if (peek() == 'e' || peek() == 'E') {
            m_number += char(take());
            fraction = true;
            if (peek() == '+' || peek() == '-')
                m_number += char(take());
            takeDigits();
        }
        char *end = nullptr;
        if (!fraction) {
            // The conversions set errno on overflow but never clear it, so a value left by an
            // earlier call would look like an overflow here.
            errno = 0;
            if (negative) {
                const long long x = std::strtoll(m_number.c_str(), &end, 10);
                // An integer too large for 64 bits goes on to strtod: 18446744073709551616 becomes
                // a double, which integerOrNone then refuses where an integer is needed.
                if (errno == 0) {
                    m_sax.number_integer(typename Sax::number_integer_t(x));
                    return;
                }
            } else {
                const unsigned long long x = std::strtoull(m_number.c_str(), &end, 10);
                if (errno == 0) {
                    m_sax.number_unsigned(typename Sax::number_unsigned_t(x));
                    return;
                }
            }
        }
        const double x = std::strtod(m_number.c_str(), &end);
        // A number too large for a double comes back as infinity. One too small becomes zero or
        // nearly so and is accepted.
        if (!std::isfinite(x))
            stop(); // nlohmann's "number overflow"
        m_sax.number_float(x, m_number);
    }
    static char decimalPoint() {
        const auto *conv = std::localeconv();
        return conv && conv->decimal_point && *conv->decimal_point ? *conv->decimal_point : '.';
    }

    SourceBuffer &m_bytes;
    Sax &m_sax;
    // The part of the current chunk not yet read. Both are null at first, so the first peek
    // fetches a chunk.
    const char *m_at = nullptr;
    const char *m_end = nullptr;
    std::string m_text, m_key, m_number;
};

} // namespace

// Reads the file with nlohmann's parser and whole parsed entries, and its outcome is the one that
// counts when the fast reader gave up. An error of the buffer goes ahead of the parser's own,
// because a failed source looks to the parser like a text that breaks off and would be reported as
// bad syntax.
BackupJsonReading
readBackupJsonByParser(const BackupByteSource &source, const std::optional<BackupReadPlan> &plan,
                       const std::function<void(const BackupJsonHeader &)> &onHeader,
                       const std::function<void(BackupEntry &&)> &onEntry) {
    SourceBuffer buffer(source);
    std::istream in(&buffer);
    BackupSax sax(plan, onHeader, onEntry, false);
    try {
        json::sax_parse(in, &sax);
    } catch (const BackupFormatException &) {
        if (buffer.error())
            std::rethrow_exception(buffer.error());
        throw;
    }
    // The parser may also finish without complaint although the source failed, for instance once
    // the root value was complete.
    if (buffer.error())
        std::rethrow_exception(buffer.error());
    return sax.finish();
}

// Tries the fast reader first and turns to the general parser if it stops. openSource may
// therefore be called twice, and each call must give a source that starts at the first byte. When
// the caller gets an exception after some entries, the entries handed on before it must be
// discarded.
BackupJsonReading readBackupJsonOnce(const std::function<BackupByteSource()> &openSource,
                                     const std::optional<BackupReadPlan> &plan,
                                     const std::function<void(const BackupJsonHeader &)> &onHeader,
                                     const std::function<void(BackupEntry &&)> &onEntry) {
    // What the callers' own code throws goes out as it is; the reading's own refusals
    // come from the general parser.
    bool delivered = false;
    std::exception_ptr theirs;
    const std::function<void(const BackupJsonHeader &)> header = [&](const BackupJsonHeader &h) {
        // Set before the call, so that a callback that throws midway still counts as having
        // received something.
        delivered = true;
        try {
            // Its exception is remembered in theirs; otherwise the catch around the fast reader
            // could not tell it from a stop and would read the file a second time.
            onHeader(h);
        } catch (...) {
            theirs = std::current_exception();
            throw;
        }
    };
    const std::function<void(BackupEntry &&)> entry = [&](BackupEntry &&e) {
        delivered = true;
        try {
            onEntry(std::move(e));
        } catch (...) {
            theirs = std::current_exception();
            throw;
        }
    };
    {
        // The block has an end of its own so that the buffer's thread is joined and this source is
        // gone before another one is opened.
        const BackupByteSource source = openSource();
        SourceBuffer buffer(source);
        // Held in an optional so that a stopped reading can be thrown away, which the test after
        // the try then sees.
        std::optional<BackupSax> sax(std::in_place, plan, header, entry, true);
        try {
            FastJsonReader<BackupSax>(buffer, *sax).parse();
        } catch (...) {
            if (theirs)
                std::rethrow_exception(theirs);
            sax.reset();
        }
        // finish stands outside the try: a refusal after a complete parse is final and needs no
        // second opinion.
        if (sax && !buffer.error())
            return sax->finish();
    }
    // Nothing has reached the caller yet, so the general parser may still deliver the whole file.
    if (!delivered)
        return readBackupJsonByParser(openSource(), plan, onHeader, onEntry);
    // Entries were handed on already, so the general parser only says why the file is
    // refused; the fast reader stops at nothing it would take.
    readBackupJsonByParser(
        openSource(), plan, [](const BackupJsonHeader &) {}, [](BackupEntry &&) {});
    // Reached only if the general parser finds no fault. The file is refused even so, as the
    // entries already handed on would come twice in a new reading.
    throw BackupFormatException(BackupFileError::invalid, QStringLiteral("backup.json ilegível"));
}

namespace {

// What the reading thread hands over: the header, or an entry.
struct ReadItem {
    // When set, the item is the header and its entry is left empty.
    std::optional<BackupJsonHeader> header;
    BackupEntry entry;
};

// Thrown into the reading thread when the one taking its entries stopped.
struct ReadingAbandoned {};

} // namespace

// Parses on a thread of its own while onHeader and onEntry run on the caller's. prepare, if given,
// runs on the parsing thread for each entry before the hand-over, so it must not touch what the
// callbacks use without protection.
BackupJsonReading readBackupJsonAside(const std::function<BackupByteSource()> &openSource,
                                      const std::optional<BackupReadPlan> &plan,
                                      const std::function<void(const BackupJsonHeader &)> &onHeader,
                                      const std::function<void(BackupEntry &&)> &onEntry,
                                      const std::function<void(BackupEntry &)> &prepare) {
    // Items go over in batches, and only a few batches wait: the hand-over costs little
    // and the memory stays bounded.
    constexpr size_t kBatchItems = 128;
    // A batch goes over at 128 items or at 4 MiB of title and text, whichever comes first, so long
    // entries do not pile up. Since the sum is tested after an item is added, one large entry can
    // carry a batch past it.
    constexpr qsizetype kBatchBytes = 4 * 1024 * 1024;
    // Four batches may wait, besides the one being filled and the one being taken. After that the
    // parsing thread pauses until the caller has caught up.
    constexpr size_t kMaxBatches = 4;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<ReadItem>> queue;
    bool done = false, abandoned = false;
    BackupJsonReading reading;
    std::exception_ptr failure;

    std::vector<ReadItem> batch;
    qsizetype batchBytes = 0;
    const auto send = [&] {
        // The last call, made when the reading ends, may find nothing left to send.
        if (batch.empty())
            return;
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return abandoned || queue.size() < kMaxBatches; });
        if (abandoned)
            throw ReadingAbandoned{};
        // The taking side sleeps only while the queue is empty, so it needs waking only when the
        // queue stops being so. In the same way it wakes this side only when the queue stops being
        // full.
        const bool wasEmpty = queue.empty();
        queue.push_back(std::move(batch));
        batch = {};
        batchBytes = 0;
        if (wasEmpty)
            changed.notify_all();
    };
    const auto push = [&](ReadItem &&item) {
        // QString holds two bytes for each UTF-16 unit. The other fields are not counted, the
        // limit on the number of items takes care of them.
        batchBytes += (item.entry.title.size() + item.entry.content.size()) * 2;
        batch.push_back(std::move(item));
        if (batch.size() >= kBatchItems || batchBytes >= kBatchBytes)
            send();
    };
    std::thread reader([&] {
        try {
            try {
                reading = readBackupJsonOnce(
                    openSource, plan,
                    [&](const BackupJsonHeader &header) { push(ReadItem{header, {}}); },
                    [&](BackupEntry &&entry) {
                        if (prepare)
                            prepare(entry);
                        push(ReadItem{std::nullopt, std::move(entry)});
                    });
            } catch (const ReadingAbandoned &) {
                // Passed on so that nothing more is sent to a caller that has stopped.
                // readBackupJsonOnce treats it as a callback's own exception and does not start
                // the general parser.
                throw;
            } catch (...) {
                // Kept and not thrown, so the last batch still goes out and the caller sees the
                // entries before the failure first, as it would without the second thread.
                failure = std::current_exception();
            }
            send(); // what came before the end, or before a failure
        } catch (const ReadingAbandoned &) {
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        std::lock_guard guard(lock);
        // done is set under the lock, after the last batch. reading and failure need no lock,
        // because the caller looks at them only after the join.
        done = true;
        changed.notify_all();
    });
    // The thread uses this function's locals by reference, and a std::thread destroyed unjoined
    // ends the program. Both ways out below therefore join it first.
    try {
        std::vector<ReadItem> taken;
        for (;;) {
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return done || !queue.empty(); });
                // The wait ended with an empty queue, so done is set and everything sent has been
                // taken.
                if (queue.empty())
                    break;
                const bool wasFull = queue.size() >= kMaxBatches;
                taken = std::move(queue.front());
                queue.pop_front();
                if (wasFull)
                    changed.notify_all();
            }
            // The callbacks run without the lock, so the parser can go on filling the queue while
            // they work.
            for (ReadItem &item : taken) {
                if (item.header)
                    onHeader(*item.header);
                else
                    onEntry(std::move(item.entry));
            }
            taken.clear();
        }
    } catch (...) {
        {
            std::lock_guard guard(lock);
            // Wakes a parsing thread waiting for room; one that is busy sees the flag the next
            // time it sends. Without it the join below could wait for ever on a full queue.
            abandoned = true;
            changed.notify_all();
        }
        reader.join();
        throw;
    }
    reader.join();
    // Thrown only now, after the entries that came before the failure have been handed on.
    if (failure)
        std::rethrow_exception(failure);
    return reading;
}

// A second pass is made only when the first found root keys in an order that spoiled its result.
// The first pass may already have given a header and entries by then, so onHeader must be taken as
// a new start, at which earlier entries are dropped. openSource has to work for each pass.
BackupJsonReading readBackupJson(const std::function<BackupByteSource()> &openSource,
                                 const std::function<void(const BackupJsonHeader &)> &onHeader,
                                 const std::function<void(BackupEntry &&)> &onEntry) {
    BackupJsonReading first = readBackupJsonOnce(openSource, std::nullopt, onHeader, onEntry);
    if (!first.readAgain)
        return first;
    BackupJsonReading second = readBackupJsonOnce(openSource, first.plan, onHeader, onEntry);
    // The result carries the plan its entries were read by, so a caller can repeat the same
    // reading.
    second.plan = first.plan;
    return second;
}

// Reads a text held in memory through the same streaming path, so its checks and refusals are
// those of a file.
BackupDocument parseBackupJson(const QString &text) {
    const std::string bytes = text.toStdString();
    BackupDocument document;
    const auto open = [&bytes]() -> BackupByteSource {
        // Each opened source has its own position, starting at 0, which the repeated readings
        // depend on. It is shared because a std::function must be copyable, and copies have to
        // advance together.
        auto at = std::make_shared<size_t>(0);
        return [&bytes, at](char *into, qint64 size) {
            // At the end of the text n is 0, which SourceBuffer takes as the end of the bytes.
            const size_t n = std::min(size_t(size), bytes.size() - *at);
            std::memcpy(into, bytes.data() + *at, n);
            *at += n;
            return qint64(n);
        };
    };
    readBackupJson(
        open,
        [&document](const BackupJsonHeader &header) {
            document.exportedAt = header.exportedAt;
            document.tags = header.tags;
            document.prompts = header.prompts;
            // A header opens a new reading, so entries left from a first pass over badly ordered
            // keys are removed here.
            document.entries.clear();
        },
        [&document](BackupEntry &&entry) { document.entries.push_back(std::move(entry)); });
    return document;
}
} // namespace qn
