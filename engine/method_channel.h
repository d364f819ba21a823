#pragma once

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

#include "engine/binary_messenger.h"
#include "engine/channel_errors.h"
#include "engine/standard_codec.h"

namespace qn {

// A named channel speaking the standard method codec.
class QN_ENGINE_EXPORT MethodChannel {
public:
    // The handler answers with a result, throws PlatformException for an error
    // envelope, or MissingPluginException for "not implemented" (an empty reply).
    using Handler = std::function<QCoro::Task<EncodableValue>(MethodCall call)>;

    MethodChannel(BinaryMessenger &messenger, QString name);

    const QString &name() const { return m_name; }

    // Fails with MissingPluginException when nobody serves the channel or the
    // method, with PlatformException for an error reply, CodecError for a reply
    // that does not decode.
    QCoro::Task<EncodableValue> invokeMethod(std::string method, EncodableValue arguments = {});

    void setMethodCallHandler(Handler handler);

private:
    BinaryMessenger *m_messenger;
    QString m_name;
};

} // namespace qn
