#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace qn::test {

class FakeCloud;

// The cloud's blob service for photo files: single and multipart uploads, downloads,
// each checked against the uploader's SHA-256, and the calls the tests look at.
class FakeBlobs {
public:
    struct Blob {
        QByteArray bytes;
        QString sha256;
        QString owner;
    };
    struct Upload {
        QString blobId;
        QString sha256;
        QString owner;
        std::map<int, QByteArray> parts;
        bool aborted = false;
        bool completed = false;
    };

    // Installs the blob routes on the cloud's server.
    explicit FakeBlobs(FakeCloud &cloud);

    std::map<QString, Blob> blobs;
    std::map<QString, Upload> uploads; // by upload id
    // The part size a multipart start announces; none leaves it out of the reply.
    std::optional<int> partSize;
    // Upload ids carry characters that must be encoded to stay one path segment.
    QString uploadIdPrefix = QStringLiteral("up/load ");
    // Stores a blob as if another computer had uploaded it; gives its id.
    QString put(const QByteArray &bytes, const QString &owner);

private:
    QString nextId();
    int m_serial = 0;
};

} // namespace qn::test
