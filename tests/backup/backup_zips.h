#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QtEndian>
#include <vector>
#include <zip.h>

namespace qn::test {

// Hand-built archives: each member's name, bytes and method as a hostile tool would write them.
struct ZipMember {
    QByteArray name;
    QByteArray bytes;
    bool deflate = true;
};

inline void writeZip(const QString &path, const std::vector<ZipMember> &members) {
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_TRUE(zip);
    for (const ZipMember &m : members) {
        zip_source_t *s =
            zip_source_buffer(zip, m.bytes.constData(), zip_uint64_t(m.bytes.size()), 0);
        const zip_int64_t i = zip_file_add(zip, m.name.constData(), s, ZIP_FL_ENC_RAW);
        ASSERT_GE(i, 0);
        zip_set_file_compression(zip, zip_uint64_t(i), m.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// What anyone but the owner may do with a file.
inline constexpr QFileDevice::Permissions kOthersOrGroup =
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// A JPEG by its first bytes, which is all the reader looks at before it stores a photo.
inline QByteArray jpegLike(const QByteArray &rest) {
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + rest;
}

// Rewrites the uncompressed size that the local header and the central directory record
// for one member, as a tool that lies about it would.
inline void claimSize(const QString &path, const QByteArray &name, quint32 claimed) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    int patched = 0;
    const auto patch = [&](const QByteArray &signature, int nameLengthAt, int nameAt, int sizeAt) {
        for (qsizetype at = bytes.indexOf(signature); at >= 0;
             at = bytes.indexOf(signature, at + 1)) {
            const quint16 length =
                qFromLittleEndian<quint16>(bytes.constData() + at + nameLengthAt);
            if (bytes.mid(at + nameAt, length) != name)
                continue;
            qToLittleEndian<quint32>(claimed, bytes.data() + at + sizeAt);
            ++patched;
        }
    };
    patch(QByteArray("PK\x03\x04", 4), 26, 30, 22);
    patch(QByteArray("PK\x01\x02", 4), 28, 46, 24);
    ASSERT_EQ(patched, 2);
    f.seek(0);
    f.write(bytes);
}

} // namespace qn::test
