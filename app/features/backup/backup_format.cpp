#include "app/features/backup/backup_format.h"

#include <nlohmann/json.hpp>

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

[[noreturn]] void refuse(const QString &message) {
    throw BackupFormatException(BackupFileError::invalid, message);
}

QString quoted(const char *key) {
    return QLatin1Char('"') + QLatin1String(key) + QLatin1Char('"');
}

std::string utf8(const QString &text) {
    return text.toStdString();
}

QString qtext(const json &value) {
    return textFromUtf8(value.get_ref<const std::string &>());
}

const json *member(const json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// "tags", "prompts", "entries", "photos": absent or null is empty; elements are objects.
std::vector<const json *> objectList(const json &object, const char *key) {
    std::vector<const json *> items;
    const json *value = member(object, key);
    if (!value)
        return items;
    if (!value->is_array())
        refuse(quoted(key) + QStringLiteral(" não é uma lista"));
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

QString cleanUid(const json &object) {
    const json *value = member(object, "uid");
    if (value && value->is_string()) {
        const QString uid = qtext(*value).trimmed().toLower();
        if (isUid(uid))
            return uid;
    }
    return newUid();
}

std::optional<QDateTime> readBackupDate(const json &object, const char *key) {
    const json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        if (const auto instant = parseInstantText(qtext(*value).trimmed()))
            return instant->toLocalTime();
    refuse(quoted(key) + QStringLiteral(" não é uma data"));
}

// By position; equal positions keep the order they came in.
template <class T> void sortByPositionKeepingOrder(std::vector<T> &items) {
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

BackupEntry parseBackupEntry(const json &object, const QDateTime &fallback,
                             QSet<QString> &seenPhotos) {
    BackupEntry entry;
    const json *at = member(object, "entryAt");
    if (!at)
        refuse(QStringLiteral("entrada sem \"entryAt\""));
    const std::optional<LocalDateTime> wall =
        at->is_string() ? parseWallTime(qtext(*at)) : std::nullopt;
    if (!wall)
        refuse(QStringLiteral("\"entryAt\" não é uma data"));
    entry.entryAt = *wall;

    const QString prompt = textOrEmpty(object, "prompt").trimmed();
    if (!prompt.isEmpty())
        entry.prompt = prompt;
    if (const json *mood = member(object, "mood"); mood && mood->is_number_integer())
        entry.mood = moodFromValue(std::optional<std::int64_t>(mood->get<std::int64_t>()));

    const std::optional<QDateTime> createdAt = readBackupDate(object, "createdAt");
    const std::optional<QDateTime> updatedAt = readBackupDate(object, "updatedAt");

    for (const json *photo : objectList(object, "photos")) {
        const json *uidValue = member(*photo, "uid");
        if (!uidValue || !uidValue->is_string())
            continue;
        const QString uid = qtext(*uidValue).trimmed().toLower();
        if (!isUid(uid) || seenPhotos.contains(uid))
            continue;
        seenPhotos.insert(uid);
        BackupPhoto p;
        p.uid = uid;
        p.position = integerOrNone(*photo, "position").value_or(std::int64_t(entry.photos.size()));
        p.width = integerOrNone(*photo, "width").value_or(0);
        p.height = integerOrNone(*photo, "height").value_or(0);
        entry.photos.push_back(p);
    }
    sortByPositionKeepingOrder(entry.photos);

    entry.uid = cleanUid(object);
    entry.title = textOrEmpty(object, "title");
    entry.content = textOrEmpty(object, "content");

    if (const json *tags = member(object, "tags")) {
        if (!tags->is_array())
            refuse(QStringLiteral("\"tags\" não é uma lista"));
        for (const json &tag : *tags) {
            if (!tag.is_string())
                continue;
            const QString uid = qtext(tag).trimmed().toLower();
            if (isUid(uid) && !entry.tags.contains(uid))
                entry.tags.append(uid);
        }
    }
    entry.createdAt = createdAt ? *createdAt : updatedAt ? *updatedAt : fallback;
    entry.updatedAt = updatedAt ? *updatedAt : createdAt ? *createdAt : fallback;
    return entry;
}

ordered_json instantJson(const QDateTime &t) {
    return utf8(toUtcIsoString(t));
}

} // namespace

BackupFormatException::BackupFormatException(BackupFileError kind, const QString &message)
    : Error(QStringLiteral("BackupFormatException(%1: %2)")
                .arg(kind == BackupFileError::invalid ? QStringLiteral("invalid")
                                                      : QStringLiteral("futureVersion"),
                     message)
                .toStdString())
    , m_kind(kind)
    , m_message(message) {}

QString backupFileName(const QDateTime &moment) {
    const QDate d = moment.toLocalTime().date();
    return QStringLiteral("quillnest-backup-%1-%2-%3.zip")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString encodeBackupJson(const std::vector<EntryWithDetails> &entries, const QDateTime &exportedAt,
                         const std::vector<Prompt> &prompts, const std::vector<Tag> &tags) {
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
    ordered_json entryList = ordered_json::array();
    for (const EntryWithDetails &d : entries) {
        const JournalEntry &e = d.entry;
        ordered_json o;
        o["uid"] = utf8(e.uid);
        o["entryAt"] = utf8(formatLocalDateTime(e.entryAt));
        o["title"] = utf8(e.title);
        o["content"] = utf8(e.content);
        o["prompt"] = e.promptText ? ordered_json(utf8(*e.promptText)) : ordered_json(nullptr);
        o["mood"] = e.mood ? ordered_json(static_cast<int>(*e.mood)) : ordered_json(nullptr);
        ordered_json tagUids = ordered_json::array();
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
        entryList.push_back(std::move(o));
    }
    root["entries"] = std::move(entryList);
    return QString::fromStdString(root.dump(2, ' ', false, json::error_handler_t::replace));
}

BackupDocument parseBackupJson(const QString &text) {
    json root;
    try {
        json::parser_callback_t depthGuard = [](int depth, json::parse_event_t, json &) {
            if (depth > kMaxJsonDepth)
                throw BackupFormatException(BackupFileError::invalid,
                                            QStringLiteral("backup.json fundo demais"));
            return true;
        };
        root = json::parse(text.toStdString(), depthGuard);
    } catch (const json::exception &e) {
        // A syntax error, or a number no double holds (1e400): no backup either way.
        refuse(QString::fromUtf8(e.what()));
    }
    if (!root.is_object())
        refuse(QStringLiteral("a raiz não é um objeto"));
    const json *app = member(root, "app");
    if (!app || !app->is_string())
        refuse(QStringLiteral("sem \"app\""));
    if (qtext(*app) != QLatin1String("quillnest"))
        refuse(QStringLiteral("outro app: ") + qtext(*app));
    const json *version = member(root, "version");
    if (!version || !version->is_number_integer())
        refuse(QStringLiteral("versão"));
    // Positive numbers arrive unsigned, so a huge version is still a newer one.
    const bool newer = version->is_number_unsigned() ? version->get<std::uint64_t>() > 1
                                                     : version->get<std::int64_t>() > 1;
    const bool belowOne = !version->is_number_unsigned() && version->get<std::int64_t>() < 1;
    if (belowOne || (version->is_number_unsigned() && version->get<std::uint64_t>() < 1))
        refuse(QStringLiteral("versão"));
    if (newer)
        throw BackupFormatException(BackupFileError::futureVersion,
                                    QString::fromStdString(version->dump()));

    BackupDocument document;
    document.version = 1;
    document.exportedAt = readBackupDate(root, "exportedAt");
    const QDateTime fallback = document.exportedAt
                                   ? *document.exportedAt
                                   : QDateTime::fromSecsSinceEpoch(0, Qt::UTC).toLocalTime();

    for (const json *tag : objectList(root, "tags")) {
        const QString name = textOrEmpty(*tag, "name").simplified();
        if (name.isEmpty())
            continue;
        document.tags.push_back({cleanUid(*tag), name});
    }
    for (const json *prompt : objectList(root, "prompts")) {
        const QString promptText = cleanPromptText(textOrEmpty(*prompt, "text"));
        if (promptText.isEmpty())
            continue;
        const std::optional<QDateTime> createdAt = readBackupDate(*prompt, "createdAt");
        const std::optional<QDateTime> updatedAt = readBackupDate(*prompt, "updatedAt");
        BackupPrompt p;
        p.uid = cleanUid(*prompt);
        p.text = promptText;
        p.position =
            integerOrNone(*prompt, "position").value_or(std::int64_t(document.prompts.size()));
        p.createdAt = createdAt ? *createdAt : updatedAt ? *updatedAt : fallback;
        p.updatedAt = updatedAt ? *updatedAt : createdAt ? *createdAt : fallback;
        document.prompts.push_back(std::move(p));
    }
    QSet<QString> seenPhotos;
    for (const json *entry : objectList(root, "entries")) {
        BackupEntry e = parseBackupEntry(*entry, fallback, seenPhotos);
        if (!e.title.trimmed().isEmpty() || !e.content.trimmed().isEmpty() || !e.photos.empty())
            document.entries.push_back(std::move(e));
    }
    return document;
}

} // namespace qn
