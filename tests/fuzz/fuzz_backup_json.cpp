// The backup.json reader on any text: it gives a document or refuses the file with
// BackupFormatException, nothing else, and what it accepts keeps the format's promises.
#include "tests/fuzz/fuzz_check.h"

#include <QSet>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "app/features/backup/backup_format.h"
#include "app/store/day_keys.h"

using namespace qn;

namespace {

// One reading of the bytes: the refusal's words, or the entries' texts and times.
QStringList readingOf(const QByteArray &bytes, bool fast) {
    // Each call starts a new cursor at zero, so a reader can open the same bytes again from the
    // beginning. The cursor is shared, so copies of one source advance together. The bytes are
    // held by reference and must outlive the source.
    const auto open = [&bytes]() -> BackupByteSource {
        auto at = std::make_shared<qint64>(0);
        return [&bytes, at](char *into, qint64 size) {
            // In small pieces, so that texts and numbers are cut between chunks.
            const qint64 n = std::min({size, qint64(5), qint64(bytes.size()) - *at});
            // At the end n is 0, which copies nothing: 12 bytes asked for in large reads come as
            // 5, 5, 2, then 0.
            std::memcpy(into, bytes.constData() + *at, size_t(n));
            *at += n;
            return n;
        };
    };
    QStringList out;
    const auto onHeader = [&out](const BackupJsonHeader &h) {
        // A header that comes a second time drops the entries gathered before it, so only the last
        // pass is compared.
        out.clear();
        out << QString::number(h.tags.size()) << QString::number(h.prompts.size());
    };
    const auto onEntry = [&out](BackupEntry &&e) {
        out << e.title << e.content << e.entryAt.date.toString() << e.entryAt.time.toString()
            << e.updatedAt.toString(Qt::ISODateWithMs) << QString::number(e.photos.size());
    };
    try {
        const BackupJsonReading r =
            fast ? readBackupJsonOnce(open, std::nullopt, onHeader, onEntry)
                 : readBackupJsonByParser(open(), std::nullopt, onHeader, onEntry);
        out << QString::number(r.entryCount) << QString::number(r.readAgain);
    } catch (const BackupFormatException &e) {
        // The refusal replaces whatever was gathered, so entries handed out before the failure do
        // not count in the comparison.
        return {QString::number(int(e.kind())), e.message()};
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The fast reader and nlohmann's parser read every text alike.
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QN_FUZZ_CHECK(readingOf(bytes, true) == readingOf(bytes, false));
    // Malformed UTF-8 turns into replacement characters here, so this text can differ from the
    // bytes read above; the two results are not compared.
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    BackupDocument document;
    try {
        document = parseBackupJson(text);
    } catch (const BackupFormatException &) {
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "not a refusal: %s\n", e.what());
        // A string literal is never null, so its negation is always false: the check aborts and
        // prints the sentence.
        QN_FUZZ_CHECK(!"only BackupFormatException leaves the reader");
    }
    QN_FUZZ_CHECK(document.version == 1);
    for (const BackupTag &tag : document.tags) {
        QN_FUZZ_CHECK(isUid(tag.uid));
        // Inner runs of white space count too: "a  b" with two spaces fails, "a b" passes.
        QN_FUZZ_CHECK(!tag.name.isEmpty() && tag.name == tag.name.simplified());
    }
    for (const BackupPrompt &prompt : document.prompts) {
        QN_FUZZ_CHECK(isUid(prompt.uid));
        QN_FUZZ_CHECK(!prompt.text.isEmpty());
        QN_FUZZ_CHECK(prompt.createdAt.isValid() && prompt.updatedAt.isValid());
    }
    // Declared outside the loop, because a photo uid may occur once in the whole document; a tag
    // uid may recur in another entry, but not within one.
    QSet<QString> photoUids;
    for (const BackupEntry &entry : document.entries) {
        QN_FUZZ_CHECK(isUid(entry.uid));
        QN_FUZZ_CHECK(!entry.title.trimmed().isEmpty() || !entry.content.trimmed().isEmpty() ||
                      !entry.photos.empty());
        QN_FUZZ_CHECK(!entry.prompt ||
                      (!entry.prompt->isEmpty() && *entry.prompt == entry.prompt->trimmed()));
        QN_FUZZ_CHECK(entry.createdAt.isValid() && entry.updatedAt.isValid());
        QSet<QString> tags;
        for (const QString &tag : entry.tags) {
            QN_FUZZ_CHECK(isUid(tag));
            QN_FUZZ_CHECK(!tags.contains(tag));
            tags.insert(tag);
        }
        for (size_t i = 0; i < entry.photos.size(); ++i) {
            const BackupPhoto &photo = entry.photos[i];
            QN_FUZZ_CHECK(isUid(photo.uid)); // the only part of a photo that becomes a path
            QN_FUZZ_CHECK(!photoUids.contains(photo.uid));
            photoUids.insert(photo.uid);
            // Equal neighbours are allowed: positions 0, 2, 2 pass, while 2, 1 fails.
            QN_FUZZ_CHECK(i == 0 || entry.photos[i - 1].position <= photo.position);
        }
    }
    return 0;
}
