#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "app/store/journal_records.h"
#include "core/error.h"

namespace qn {

struct BackupTag {
    QString uid;
    QString name;
    friend bool operator==(const BackupTag &, const BackupTag &) = default;
};

struct BackupPrompt {
    QString uid;
    QString text;
    std::int64_t position = 0;
    QDateTime createdAt;
    QDateTime updatedAt;
    friend bool operator==(const BackupPrompt &, const BackupPrompt &) = default;
};

struct BackupPhoto {
    QString uid; // its member is "photos/" + uid + ".jpg"
    std::int64_t position = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const BackupPhoto &, const BackupPhoto &) = default;
};

struct BackupEntry {
    QString uid;
    LocalDateTime entryAt;
    QString title;
    QString content;
    std::optional<QString> prompt;
    std::optional<QnMood> mood;
    QStringList tags;                // tag uids, file order, no duplicates
    std::vector<BackupPhoto> photos; // by position
    QDateTime createdAt;
    QDateTime updatedAt;
    friend bool operator==(const BackupEntry &, const BackupEntry &) = default;
};

struct BackupDocument {
    std::int64_t version = 1;
    std::optional<QDateTime> exportedAt;
    std::vector<BackupTag> tags;
    std::vector<BackupPrompt> prompts;
    std::vector<BackupEntry> entries;
    friend bool operator==(const BackupDocument &, const BackupDocument &) = default;
};

struct BackupArchive {
    BackupDocument document;
    QSet<QString> photoUids; // uids whose "photos/" + uid + ".jpg" member is present
};

enum class BackupFileError { invalid, futureVersion };

// A refused backup; what() is "BackupFormatException(invalid: sem o backup.json)".
class BackupFormatException : public Error {
public:
    BackupFormatException(BackupFileError kind, const QString &message);
    const char *typeName() const noexcept override { return "BackupFormatException"; }
    BackupFileError kind() const { return m_kind; }
    const QString &message() const { return m_message; }

private:
    BackupFileError m_kind;
    QString m_message;
};

inline constexpr qint64 kMaxBackupJsonBytes = 67'108'864;  // 64 MiB
inline constexpr qint64 kMaxBackupPhotoBytes = 52'428'800; // 50 MiB

// "quillnest-backup-2025-01-31.zip" for the local date of the moment.
QString backupFileName(const QDateTime &moment);

QString encodeBackupJson(const std::vector<EntryWithDetails> &entries, const QDateTime &exportedAt,
                         const std::vector<Prompt> &prompts, const std::vector<Tag> &tags);

// The checks of backup.json, in the order the format gives them.
BackupDocument parseBackupJson(const QString &text);

} // namespace qn
