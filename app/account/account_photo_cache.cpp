/*
 * Gives the local file of a picture URL, looking in memory first, then on disk, then on the
 * network. photoFor lets calls for the same URL share one load through m_loads, and
 * loadAccountPhoto does the disk work around download. A generation number ties these together:
 * clear() raises it, and a load that resumes with an older number gives none and records nothing.
 */
#include "app/account/account_photo_cache.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

#include "app/account/cloud_api_client.h"
#include "app/account/reply_wait.h"

namespace qn {

AccountPhotoCache::AccountPhotoCache(DataFolder dataFolder, QNetworkAccessManager *http)
    : m_dataFolder(std::move(dataFolder))
    , m_http(http) {}

// loadAccountPhoto and clear() delete whatever else lies in this folder, so nothing unrelated may
// be kept here.
QString AccountPhotoCache::folder() const {
    return m_dataFolder() + QStringLiteral("/harbolin_sync/account_photo");
}

QString AccountPhotoCache::fileFor(const QString &url) const {
    return folder() + u'/' + sha256Hex(url.toUtf8());
}

std::optional<QString> AccountPhotoCache::cachedPhotoFor(const QString &url) const {
    auto it = m_files.find(url);
    if (it == m_files.end())
        return std::nullopt;
    return it->second;
}

QCoro::Task<std::optional<QString>> AccountPhotoCache::photoFor(QString url) {
    if (auto cached = cachedPhotoFor(url))
        co_return cached;
    if (auto it = m_loads.find(url); it != m_loads.end()) {
        const auto shared = it->second;
        co_return co_await shared;
    }
    SharedResult<std::optional<QString>> shared;
    // Entered before the first suspension, so a second call for the same URL waits for this result
    // instead of starting another download.
    m_loads.emplace(url, shared);
    const int generation = m_generation;
    const auto file = co_await loadAccountPhoto(url, generation);
    // After clear() the entry may be missing or belong to a newer load, which must stay. A failed
    // load leaves nothing in m_files, so the next call tries again.
    if (auto it = m_loads.find(url); it != m_loads.end() && it->second == shared)
        m_loads.erase(it);
    shared.complete(file);
    co_return file;
}

QCoro::Task<std::optional<QByteArray>> AccountPhotoCache::download(QUrl url) {
    // This frame ends inside the reply's finished(), where the manager (whose child the
    // reply is) may not be deleted: an own manager goes in the next turn.
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> own(
        nullptr, [](QNetworkAccessManager *m) { m->deleteLater(); });
    QNetworkAccessManager *http = m_http;
    if (!http) {
        own.reset(new QNetworkAccessManager);
        http = own.get();
    }
    QNetworkRequest request(url);
    // Keeps a redirect from leading an https address to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = http->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply.data(),
                                                                    [](QNetworkReply *r) {
                                                                        // Disconnected first because abort() emits signals,
                                                                        // and the readyRead handler refers to locals of a
                                                                        // frame that is ending.
                                                                        r->disconnect();
                                                                        if (!r->isFinished())
                                                                            r->abort();
                                                                        r->deleteLater();
                                                                    });
    // The size limit holds for the bytes that actually arrive, whatever the server claims.
    bool tooLarge = false;
    QByteArray body;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        body += reply->readAll();
        if (body.size() > kMaxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    const bool done = co_await ReplyWait(reply, ReplyWait::Until::finished, kTimeLimit);
    if (!done || tooLarge || reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    // Picks up bytes still in the reply's buffer, which is why the size is tested again below. A
    // body of 5,242,880 bytes passes, one byte more gives none.
    body += reply->readAll();
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;
    if (!reply->header(QNetworkRequest::ContentTypeHeader)
             .toString()
             .startsWith(QLatin1String("image/")))
        co_return std::nullopt;
    if (body.isEmpty() || body.size() > kMaxBytes)
        co_return std::nullopt;
    co_return body;
}

QCoro::Task<std::optional<QString>> AccountPhotoCache::loadAccountPhoto(QString urlText,
                                                                        int generation) {
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        co_return std::nullopt;
    const QString file = fileFor(urlText);
    // A file from an earlier run is used without the network. The size is 0 for a missing file as
    // well as for an empty one, so both lead to a download.
    if (QFileInfo(file).size() > 0) {
        if (generation != m_generation)
            co_return std::nullopt;
        m_files[urlText] = file;
        co_return file;
    }
    std::optional<QByteArray> body;
    try {
        body = co_await download(url);
    } catch (...) {
        co_return std::nullopt;
    }
    // If clear() ran during the download, going on would create the folder it has just deleted.
    if (!body || generation != m_generation)
        co_return std::nullopt;
    if (!QDir().mkpath(folder()))
        co_return std::nullopt;
    // Written under another name first, since the size test above would take a half-written file
    // for a finished picture.
    const QString part = file + QStringLiteral(".part");
    {
        QFile out(part);
        // QFile buffers its writes, so a full disk may show only at flush(). The block closes the
        // file before the rename, which Windows can refuse for an open file.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(*body) != body->size() || !out.flush()) {
            QFile::remove(part);
            co_return std::nullopt;
        }
    }
    if (generation != m_generation) {
        QFile::remove(part);
        co_return std::nullopt;
    }
    // QFile::rename does not overwrite, so an empty file left under this name would make it fail.
    QFile::remove(file);
    if (!QFile::rename(part, file)) {
        QFile::remove(part);
        co_return std::nullopt;
    }
    QDir dir(folder());
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.absoluteFilePath() == QFileInfo(file).absoluteFilePath())
            continue;
        if (entry.isDir())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
    if (generation != m_generation) {
        QFile::remove(file);
        co_return std::nullopt;
    }
    // The loop above deleted the files of the other URLs, so their entries must go too.
    m_files.clear();
    m_files[urlText] = file;
    co_return file;
}

void AccountPhotoCache::clear() {
    // Raised before anything is deleted, so that a suspended load finds itself outdated when it
    // resumes. Emptying m_loads does not cancel that load; it lets the next photoFor start a new
    // one under the new number.
    ++m_generation;
    m_files.clear();
    m_loads.clear();
    QDir dir(folder());
    if (dir.exists())
        dir.removeRecursively();
}

} // namespace qn
