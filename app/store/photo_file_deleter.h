#pragma once

#include <QString>

namespace qn {

// Deletes photo files of the photos folder; never throws. The editor's photo file store
// implements it; PhotosFolderDeleter is the plain one.
class PhotoFileDeleter {
public:
    virtual ~PhotoFileDeleter() = default;
    virtual void deletePhotoFile(const QString &fileName) = 0;
};

// Only a name of the form uid + ".jpg" (32 lower-case hex digits) is ever turned into a
// path, and only inside the photos folder; anything else is logged and left alone.
class PhotosFolderDeleter final : public PhotoFileDeleter {
public:
    explicit PhotosFolderDeleter(QString photosFolder)
        : m_folder(std::move(photosFolder)) {}
    void deletePhotoFile(const QString &fileName) override;
    static bool isPhotoFileName(const QString &fileName);

private:
    QString m_folder;
};

} // namespace qn
