#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/account/shared_result.h"

class QNetworkAccessManager;

namespace qn {

// The signed-in user's picture: downloaded once (https only), kept as one file in
// its own folder and in memory, dropped when the account goes away.
class AccountPhotoCache {
public:
    using DataFolder = std::function<QString()>;
    explicit AccountPhotoCache(DataFolder dataFolder, QNetworkAccessManager *http = nullptr);

    QString folder() const;
    QString fileFor(const QString &url) const;
    // The file of the picture, loading it when needed; none on any failure.
    QCoro::Task<std::optional<QString>> photoFor(QString url);
    std::optional<QString> cachedPhotoFor(const QString &url) const;
    QCoro::Task<std::optional<QString>> loadAccountPhoto(QString url, int generation);
    // Makes every load in flight harmless and deletes the folder.
    void clear();
    int generation() const { return m_generation; }

    static constexpr qint64 kMaxBytes = 5'242'880;
    static constexpr std::chrono::seconds kTimeLimit{20};

private:
    QCoro::Task<std::optional<QByteArray>> download(QUrl url);

    DataFolder m_dataFolder;
    QNetworkAccessManager *m_http;
    std::map<QString, QString> m_files;
    std::map<QString, SharedResult<std::optional<QString>>> m_loads;
    int m_generation = 0;
};

} // namespace qn
