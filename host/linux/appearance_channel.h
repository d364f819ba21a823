#pragma once

#include <QDBusVariant>
#include <QObject>
#include <memory>

#include "engine/encodable_value.h"
#include "engine/method_channel.h"

namespace qn::host {

// The host's end of quillnest/appearance on Linux: the desktop's contrast and
// animation settings (through the settings portal) go to the application, and
// "set" succeeds with nothing to change, since the toolkit draws the window.
class AppearanceChannel : public QObject {
    Q_OBJECT
public:
    explicit AppearanceChannel(BinaryMessenger &hostMessenger, QObject *parent = nullptr);

    // "increaseContrast", "reduceMotion", "differentiateWithoutColor", in that order.
    QCoro::Task<EncodableValue> displayOptions() const;
    // Whether the portal's setting changes reach this channel.
    bool isWatchingChanges() const { return m_watching; }

private slots:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    QCoro::Task<EncodableValue> handle(MethodCall call);
    std::unique_ptr<MethodChannel> m_channel;
    bool m_watching = false;
};

} // namespace qn::host
