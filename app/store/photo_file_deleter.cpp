/*
 * Removes photo files from one folder, after two checks: the name must have the exact photo form,
 * and the resolved parent directory must be the folder itself. Problems are logged where a name is
 * refused or a removal fails, and nothing is reported to the caller.
 */
#include "app/store/photo_file_deleter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/store/day_keys.h"
#include "core/log.h"

namespace qn {

bool PhotosFolderDeleter::isPhotoFileName(const QString &fileName) {
    // 36 is 32 uid characters plus the 4 of .jpg; the comparison is case-sensitive, so .JPG is
    // refused.
    return fileName.size() == 36 && fileName.endsWith(QLatin1String(".jpg")) &&
           isUid(fileName.left(32));
}

void PhotosFolderDeleter::deletePhotoFile(const QString &fileName) {
    const QString prefix =
        QStringLiteral("fotos: não deu para apagar ") + fileName + QStringLiteral(": ");
    if (!isPhotoFileName(fileName)) {
        logText(prefix.toStdString(), QStringLiteral("nome de arquivo inválido"));
        return;
    }
    const QDir folder(m_folder);
    const QString path = folder.absoluteFilePath(fileName);
    // The name has no separators, but the folder itself may be a link; stay inside it.
    if (QFileInfo(path).absoluteDir().canonicalPath() != QFileInfo(m_folder).canonicalFilePath())
        return;
    QFile file(path);
    // A file that is already gone is no error.
    if (!file.exists())
        return;
    if (!file.remove())
        logText(prefix.toStdString(), file.errorString());
}

} // namespace qn
