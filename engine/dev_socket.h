#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>
#include <QString>

namespace qn {

// Where a developer build listens for the developer client: a folder of the user's
// runtime folder that only the user may enter, one socket per data folder, so the
// client built with the same data folder finds it the same way.
inline QString devSocketFolder() {
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    return QDir(runtime).filePath(QStringLiteral("quillnest-dev"));
}

inline QString devSocketPath(const QString &dataFolder) {
    const QString folder = devSocketFolder();
    if (folder.isEmpty())
        return {};
    const QByteArray hash = QCryptographicHash::hash(QDir(dataFolder).absolutePath().toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(16);
    return QDir(folder).filePath(QStringLiteral("%1.socket").arg(QString::fromLatin1(hash)));
}

} // namespace qn
