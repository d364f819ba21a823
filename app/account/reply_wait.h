#pragma once

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>

namespace qn {

// Awaits a reply's head (status line and headers) or its end, bounded by a time
// limit; true when it came in time. The connections live in a context object of
// the awaiter, so nothing fires after the wait has ended. A reply destroyed meanwhile
// (its network manager went) ends the wait as well: callers see it null.
class ReplyWait {
public:
    enum class Until { head, finished };

    ReplyWait(QNetworkReply *reply, Until until, std::chrono::milliseconds limit)
        : m_reply(reply)
        , m_until(until)
        , m_limit(limit) {}

    bool await_ready() const { return reached(); }
    void await_suspend(std::coroutine_handle<> handle) {
        m_context = std::make_unique<QObject>();
        auto resume = [this, handle](bool timedOut) {
            if (!m_context)
                return;
            m_timedOut = timedOut;
            m_context.reset();
            handle.resume();
        };
        QObject::connect(m_reply, &QNetworkReply::finished, m_context.get(),
                         [resume] { resume(false); });
        QObject::connect(m_reply, &QObject::destroyed, m_context.get(),
                         [resume] { resume(false); });
        if (m_until == Until::head) {
            QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_context.get(),
                             [this, resume] {
                                 if (reached())
                                     resume(false);
                             });
            QObject::connect(m_reply, &QNetworkReply::readyRead, m_context.get(),
                             [resume] { resume(false); });
        }
        auto *timer = new QTimer(m_context.get());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, m_context.get(), [resume] { resume(true); });
        timer->start(m_limit);
    }
    bool await_resume() const { return !m_timedOut || reached(); }

private:
    bool reached() const {
        if (!m_reply || m_reply->isFinished())
            return true;
        return m_until == Until::head &&
               m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    }

    QPointer<QNetworkReply> m_reply;
    Until m_until;
    std::chrono::milliseconds m_limit;
    std::unique_ptr<QObject> m_context;
    bool m_timedOut = false;
};

// Ends a reply when the call that made it is over: disconnected, aborted when still
// running, deleted later. The reply may already have gone with its network manager,
// so it is followed, never assumed; get() is null then.
class ReplyOwner {
public:
    explicit ReplyOwner(QNetworkReply *reply)
        : m_reply(reply) {}
    ReplyOwner(const ReplyOwner &) = delete;
    ReplyOwner &operator=(const ReplyOwner &) = delete;
    ~ReplyOwner() {
        if (!m_reply)
            return;
        m_reply->disconnect();
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }
    QNetworkReply *get() const { return m_reply.data(); }
    QNetworkReply *operator->() const { return m_reply.data(); }

private:
    QPointer<QNetworkReply> m_reply;
};

} // namespace qn
