#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace qn {

// What an image file is, by its first bytes, never by its name.
enum class PhotoKind { jpeg, png, gif, webp, bmp, tiff, heic, avif };

QString photoKindText(PhotoKind kind); // "PhotoKind.jpeg"

// The open dialog's filter, lower case and without dots.
const QStringList &imageFileExtensions();

// Callers pass at most the first 32 bytes of a file.
std::optional<PhotoKind> photoKindOf(const QByteArray &bytes);

// A regular file (symbolic links followed) whose first bytes name an image kind.
bool isImageFile(const QString &path);

// Up to 32 bytes from the start of a regular file; none when it cannot be read.
std::optional<QByteArray> readFileHead(const QString &path);

} // namespace qn
