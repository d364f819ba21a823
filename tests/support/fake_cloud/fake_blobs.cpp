/*
 * Serves photo uploads and downloads from memory through routes added to the cloud's HTTP server.
 * Each handler asks the cloud who is calling first, and a refusal goes straight back as the reply.
 * A single upload becomes a blob at once, while a multipart upload gathers parts under an upload
 * id and becomes a blob when its complete call passes. The handlers work on the public maps, so a
 * test can seed or inspect the same data. They keep references to this object and to the cloud, so
 * both must live as long as requests are served.
 */
#include "tests/support/fake_cloud/fake_blobs.h"

#include <QCryptographicHash>

#include "tests/support/fake_cloud/fake_cloud.h"

namespace qn::test {
namespace {

// Gives 64 lowercase hex digits. Hashes are compared as plain text, so a client that sends
// uppercase digits is refused.
QString hexSha(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

// Pads the serial in hex to 32 digits: serial 1 ends in "01", serial 26 in "1a". Stored blobs and
// multipart starts draw from one counter, so their ids never collide.
QString FakeBlobs::nextId() {
    return QStringLiteral("%1").arg(++m_serial, 32, 16, QLatin1Char('0'));
}

// Hashes the bytes itself, so a download carries a matching ETag just as after a real upload.
QString FakeBlobs::put(const QByteArray &bytes, const QString &owner) {
    const QString id = nextId();
    blobs[id] = Blob{bytes, hexSha(bytes), owner};
    return id;
}

FakeBlobs::FakeBlobs(FakeCloud &cloud) {
    auto &http = cloud.http();
    const QString base = QStringLiteral("/v1/blobs/quillnest");
    // Gives either the user id or the 401 reply. The handlers capture this lambda by value because
    // the local one ends with the constructor.
    auto who = [&cloud](const FakeRequest &r) { return cloud.authenticate(r); };

    http.route(QStringLiteral("POST"), base, [this, who](const FakeRequest &r) {
        const auto user = who(r);
        if (auto *refusal = std::get_if<FakeReply>(&user))
            return *refusal;
        // A missing header becomes an empty string, which no computed hash equals, so the upload
        // is refused with sha256_mismatch.
        const QString claimed =
            QString::fromLatin1(r.header("X-Blob-Sha256").value_or(QByteArray()));
        if (claimed != hexSha(r.body))
            return FakeReply::error(400, QStringLiteral("bad_request"),
                                    QStringLiteral("sha256_mismatch"));
        const QString id = nextId();
        blobs[id] = Blob{r.body, claimed, std::get<QString>(user)};
        return FakeReply::json(200, {{"blob_id", id.toStdString()}, {"size", r.body.size()}});
    });
    http.route(QStringLiteral("POST"), base + QStringLiteral("/multipart"),
               [this, who](const FakeRequest &r) {
                   const auto user = who(r);
                   if (auto *refusal = std::get_if<FakeReply>(&user))
                       return *refusal;
                   // The blob id must be drawn first: it advances the serial that the upload id
                   // then reuses. The first start gives a blob id ending in "1" and the upload id
                   // "up/load 1".
                   const QString blobId = nextId();
                   const QString uploadId = uploadIdPrefix + QString::number(m_serial);
                   // The declared hash is only recorded here, since there are no bytes yet; the
                   // complete call checks it.
                   uploads[uploadId] =
                       Upload{blobId,
                              QString::fromLatin1(r.header("X-Blob-Sha256").value_or(QByteArray())),
                              std::get<QString>(user),
                              {},
                              false,
                              false};
                   nlohmann::ordered_json body{{"blob_id", blobId.toStdString()},
                                               {"upload_id", uploadId.toStdString()}};
                   if (partSize)
                       body["part_size"] = *partSize;
                   return FakeReply::json(200, body);
               });
    // Captures count from 0: the blob id, then the upload id. Both must belong to the same upload.
    // An aborted upload counts as not found, so later parts and a complete call get 404.
    auto findUpload = [this](const FakeRequest &r) -> Upload * {
        auto it = uploads.find(r.captures.value(1));
        if (it == uploads.end() || it->second.blobId != r.captures.value(0) || it->second.aborted)
            return nullptr;
        return &it->second;
    };
    http.route(
        QStringLiteral("PUT"), base + QStringLiteral("/multipart/([^/]+)/([^/]+)/([0-9]+)"),
        [who, findUpload](const FakeRequest &r) {
            const auto user = who(r);
            if (auto *refusal = std::get_if<FakeReply>(&user))
                return *refusal;
            Upload *upload = findUpload(r);
            if (!upload)
                return FakeReply::error(404, QStringLiteral("not_found"),
                                        QStringLiteral("upload_not_found"));
            const int part = r.captures.value(2).toInt();
            // Parts may arrive in any order, and sending a number again replaces its bytes.
            upload->parts[part] = r.body;
            // The etag comes from the number alone, part 3 gives "etag-3", so the complete call
            // can rebuild it instead of storing it.
            return FakeReply::json(
                200, {{"part", part}, {"etag", QStringLiteral("etag-%1").arg(part).toStdString()}});
        });
    http.route(QStringLiteral("POST"), base + QStringLiteral("/multipart/([^/]+)/([^/]+)/complete"),
               [this, who, findUpload](const FakeRequest &r) {
                   const auto user = who(r);
                   if (auto *refusal = std::get_if<FakeReply>(&user))
                       return *refusal;
                   Upload *upload = findUpload(r);
                   if (!upload)
                       return FakeReply::error(404, QStringLiteral("not_found"),
                                               QStringLiteral("upload_not_found"));
                   const auto listed = r.json().value("parts", nlohmann::ordered_json::array());
                   QByteArray whole;
                   int expected = 1;
                   // The list must run 1, 2, 3 without a gap, each part stored and with its own
                   // etag. A list of 1 and 3 fails at the second entry, because 3 is not the
                   // expected 2. An entry without a number reads as 0 and fails too.
                   for (const auto &entry : listed) {
                       const int part = entry.value("part", 0);
                       const auto stored = upload->parts.find(part);
                       if (part != expected++ || stored == upload->parts.end() ||
                           entry.value("etag", std::string()) !=
                               QStringLiteral("etag-%1").arg(part).toStdString())
                           return FakeReply::error(400, QStringLiteral("bad_request"),
                                                   QStringLiteral("invalid_parts"));
                       whole += stored->second;
                   }
                   // Checks the joined bytes against the hash declared at the start. On a mismatch
                   // no blob is stored and the parts stay, so the client can resend one and
                   // complete again.
                   if (hexSha(whole) != upload->sha256)
                       return FakeReply::error(400, QStringLiteral("bad_request"),
                                               QStringLiteral("sha256_mismatch"));
                   upload->completed = true;
                   // The blob id handed out at the start becomes downloadable only from here on;
                   // before this a GET for it answers 404.
                   blobs[upload->blobId] = Blob{whole, upload->sha256, upload->owner};
                   return FakeReply::json(
                       200, {{"blob_id", upload->blobId.toStdString()}, {"size", whole.size()}});
               });
    http.route(QStringLiteral("DELETE"), base + QStringLiteral("/multipart/([^/]+)/([^/]+)"),
               [this, who](const FakeRequest &r) {
                   const auto user = who(r);
                   if (auto *refusal = std::get_if<FakeReply>(&user))
                       return *refusal;
                   auto it = uploads.find(r.captures.value(1));
                   // The entry stays in the map, marked, so a test can still see the abort. An
                   // unknown upload id also gets 204, so repeating the call does no harm.
                   if (it != uploads.end())
                       it->second.aborted = true;
                   return FakeReply::empty(204);
               });
    http.route(QStringLiteral("GET"), base + QStringLiteral("/([^/]+)"),
               [this, who](const FakeRequest &r) {
                   const auto user = who(r);
                   if (auto *refusal = std::get_if<FakeReply>(&user))
                       return *refusal;
                   const auto it = blobs.find(r.captures.value(0));
                   if (it == blobs.end())
                       return FakeReply::error(404, QStringLiteral("not_found"),
                                               QStringLiteral("blob_not_found"));
                   // The ETag is the bare hex hash, without quotes, so it can be compared directly
                   // with the hash of the received bytes.
                   return FakeReply{
                       200,
                       {{"Content-Type", "image/jpeg"}, {"ETag", it->second.sha256.toLatin1()}},
                       it->second.bytes};
               });
}

} // namespace qn::test
