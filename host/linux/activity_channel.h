#pragma once

#include <QHash>
#include <QObject>
#include <memory>

#include "engine/method_channel.h"

namespace qn::host {

// The host's end of quillnest/activity on Linux: each activity holds an idle
// inhibition of the desktop (the screen saver service, else logind) until "end".
// A desktop with neither still gets its token: the operation runs without one.
class ActivityChannel : public QObject {
    Q_OBJECT
public:
    explicit ActivityChannel(BinaryMessenger &hostMessenger, QObject *parent = nullptr);
    ~ActivityChannel() override;

    int openActivities() const { return static_cast<int>(m_activities.size()); }

private:
    struct Inhibition;
    QCoro::Task<EncodableValue> handle(MethodCall call);
    static QCoro::Task<std::unique_ptr<Inhibition>> inhibit(QString reason);

    std::unique_ptr<MethodChannel> m_channel;
    std::map<qint64, std::unique_ptr<Inhibition>> m_activities;
    qint64 m_next = 1;
};

} // namespace qn::host
