#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <string>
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
    // No part of the file: the journal's search form of the entry, when a reading aside
    // was asked to work it out (readBackupJsonAside's prepare).
    std::optional<QString> searchText;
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

inline constexpr qint64 kMaxBackupJsonBytes = 67'108'864;  // 64 MiB, for readBoundedMember
inline constexpr qint64 kMaxBackupPhotoBytes = 52'428'800; // 50 MiB
// What one tag, question or entry of backup.json may hold: the bytes of its texts (keys
// included) and the number of its values (list items among them). The reader refuses an
// item past either before it holds more; the writer never writes one.
inline constexpr qint64 kMaxBackupItemBytes = 67'108'864; // 64 MiB
inline constexpr qint64 kMaxBackupItemValues = 200'000;

// "quillnest-backup-2025-01-31.zip" for the local date of the moment.
QString backupFileName(const QDateTime &moment);

// backup.json in pieces, for a writer that streams it: the head up to the entries, each
// entry, then the tail. Together they give exactly encodeBackupJson's text.
std::string backupJsonHead(const QDateTime &exportedAt, const std::vector<Prompt> &prompts,
                           const std::vector<Tag> &tags);
// Appends one entry; index is its place in the list. An entry past the item caps is
// refused with BackupItemTooLargeException: an archive the reader would refuse is never written.
void appendBackupJsonEntry(std::string &out, const EntryWithDetails &entry, std::int64_t index);
std::string backupJsonTail(std::int64_t entryCount);

QN_ERROR_TYPE(BackupItemTooLargeException, Error);

QString encodeBackupJson(const std::vector<EntryWithDetails> &entries, const QDateTime &exportedAt,
                         const std::vector<Prompt> &prompts, const std::vector<Tag> &tags);

// What backup.json says before its entries.
struct BackupJsonHeader {
    std::optional<QDateTime> exportedAt;
    std::vector<BackupTag> tags;
    std::vector<BackupPrompt> prompts;
    friend bool operator==(const BackupJsonHeader &, const BackupJsonHeader &) = default;
};

// How to read a file whose keys stand out of the usual order (the header after the
// entries, a key twice): learnt by a first reading, it makes the next one exact.
struct BackupReadPlan {
    BackupJsonHeader header;
    int entriesOccurrence = 0; // the "entries" list that counts: the last one
    friend bool operator==(const BackupReadPlan &, const BackupReadPlan &) = default;
};

// Bytes of backup.json in order: fills up to size bytes, returns how many, 0 at the end.
using BackupByteSource = std::function<qint64(char *into, qint64 size)>;

struct BackupJsonReading {
    BackupReadPlan plan;
    std::int64_t entryCount = 0; // entries kept
    bool readAgain = false;      // the entries were given with a header that was not the file's
};

// One streaming reading of backup.json with the checks of parseBackupJson, in memory
// bounded by the item caps. onHeader comes first, with what is known of the header (all
// of it in a file of the usual order, or the plan's); then onEntry for each kept entry in
// file order. A refusal is BackupFormatException, raised once the whole text was read so
// that the first failure in the format's order wins; entries given before it mean nothing.
// openSource gives the bytes from the start; a file the fast reader does not take whole
// (a refused one, a byte order mark) is read again by nlohmann's parser, whose outcome
// is the reading's.
BackupJsonReading readBackupJsonOnce(const std::function<BackupByteSource()> &openSource,
                                     const std::optional<BackupReadPlan> &plan,
                                     const std::function<void(const BackupJsonHeader &)> &onHeader,
                                     const std::function<void(BackupEntry &&)> &onEntry);

// readBackupJsonOnce with the reading on a thread of its own, a few batches ahead:
// onHeader and onEntry are called on this thread, in the same order, and what they throw
// stops the reading and comes out here. prepare, when given, runs on the reading thread
// on each entry before it is handed over, so work that follows from the entry alone is
// done beside the caller's.
BackupJsonReading readBackupJsonAside(const std::function<BackupByteSource()> &openSource,
                                      const std::optional<BackupReadPlan> &plan,
                                      const std::function<void(const BackupJsonHeader &)> &onHeader,
                                      const std::function<void(BackupEntry &&)> &onEntry,
                                      const std::function<void(BackupEntry &)> &prepare = {});

// The same reading by nlohmann's parser alone, character by character, each entry built
// as a whole object before its checks: what the fast reader, which keeps only the values
// an entry's checks read, is held to.
BackupJsonReading
readBackupJsonByParser(const BackupByteSource &source, const std::optional<BackupReadPlan> &plan,
                       const std::function<void(const BackupJsonHeader &)> &onHeader,
                       const std::function<void(BackupEntry &&)> &onEntry);

// Reads until a reading is exact: at most twice, the second with the plan of the first.
// openSource gives the bytes from the start each time.
BackupJsonReading readBackupJson(const std::function<BackupByteSource()> &openSource,
                                 const std::function<void(const BackupJsonHeader &)> &onHeader,
                                 const std::function<void(BackupEntry &&)> &onEntry);

// The checks of backup.json, in the order the format gives them.
BackupDocument parseBackupJson(const QString &text);

} // namespace qn
