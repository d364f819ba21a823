#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "app/photos/blob_availability.h"

namespace qn {

// One photo's download state, shared by everyone who shows that photo.
class BlobAvailabilityNotifier : public QObject {
    Q_OBJECT
public:
    explicit BlobAvailabilityNotifier(BlobAvailability value)
        : m_value(value) {}
    BlobAvailability value() const { return m_value; }
    void setValue(BlobAvailability value) {
        if (value == m_value)
            return;
        m_value = value;
        emit changed();
    }
signals:
    void changed();

private:
    BlobAvailability m_value;
};

// Where photo files that are not on this computer yet come from. Without one, photos
// are only ever what is on disk.
class PhotoDownloads {
public:
    virtual ~PhotoDownloads() = default;
    // The same notifier for every caller of one uid.
    virtual std::shared_ptr<BlobAvailabilityNotifier> availabilityOf(const QString &uid) = 0;
    // Starts the download unless one is in flight; never waited for here.
    virtual void ensureDownload(const QString &uid) = 0;
};

// Whether a photo's file is here, and otherwise where its download stands.
class PhotoAvailabilityGate : public QObject {
    Q_OBJECT
public:
    PhotoAvailabilityGate(PhotoDownloads *downloads, QObject *parent = nullptr);

    // Runs the set-up again only when the uid or the file's path changed.
    void setPhoto(const QString &uid, std::optional<QString> file);
    bool fileExists() const { return m_fileExists; }
    const std::optional<QString> &file() const { return m_file; }
    // ready while the file is here; none while nothing is followed.
    std::optional<BlobAvailability> availability() const;

signals:
    void changed();

private:
    void setUp();
    void onAvailabilityChanged();

    PhotoDownloads *m_downloads;
    QString m_uid;
    std::optional<QString> m_file;
    bool m_set = false;
    bool m_fileExists = false;
    std::shared_ptr<BlobAvailabilityNotifier> m_notifier;
    QMetaObject::Connection m_connection;
};

} // namespace qn
