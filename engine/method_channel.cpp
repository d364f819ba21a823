/*
 * Carries method calls over one named channel in both directions. An outgoing call is encoded,
 * sent through the messenger, and its reply decoded into a result or an exception. An incoming
 * message goes to `answer`, which awaits the handler and turns its result or exception into the
 * reply.
 */
#include "engine/method_channel.h"

namespace qn {
namespace {

// Takes its arguments by value so that they live in the coroutine's frame while the handler is
// suspended; the shared pointer keeps the handler alive even if another is set meanwhile.
QCoro::Task<> answer(std::shared_ptr<MethodChannel::Handler> handler, QByteArray message,
                     BinaryMessenger::Reply reply) {
    MethodCall call;
    try {
        call = StandardMethodCodec::decodeMethodCall(message);
    } catch (const CodecError &e) {
        reply(StandardMethodCodec::encodeErrorEnvelope({"error", std::string(e.what()), {}}));
        co_return;
    }
    try {
        EncodableValue result = co_await (*handler)(std::move(call));
        reply(StandardMethodCodec::encodeSuccessEnvelope(result));
    } catch (const MissingPluginException &) {
        reply(std::nullopt);
    } catch (const PlatformException &e) {
        reply(StandardMethodCodec::encodeErrorEnvelope({e.code, e.message, e.details}));
    } catch (const std::exception &e) {
        reply(StandardMethodCodec::encodeErrorEnvelope(
            {"error", std::string(e.what()), EncodableValue(errorTypeName(e))}));
    }
}

} // namespace

MethodChannel::MethodChannel(BinaryMessenger &messenger, QString name)
    : m_messenger(&messenger)
    , m_name(std::move(name)) {}

QCoro::Task<EncodableValue> MethodChannel::invokeMethod(std::string method,
                                                        EncodableValue arguments) {
    const QByteArray message =
        StandardMethodCodec::encodeMethodCall({std::move(method), std::move(arguments)});
    std::optional<QByteArray> reply = co_await m_messenger->send(m_name, message);
    // A success envelope holding null still has two bytes, so an empty reply cannot be mistaken
    // for one. `m_name` is read after the await, so the channel has to outlive the call.
    if (!reply || reply->isEmpty())
        throw MissingPluginException("No implementation found on channel " + m_name.toStdString());
    co_return StandardMethodCodec::decodeEnvelope(*reply);
}

void MethodChannel::setMethodCallHandler(Handler handler) {
    if (!handler) {
        m_messenger->setMessageHandler(m_name, nullptr);
        return;
    }
    auto shared = std::make_shared<Handler>(std::move(handler));
    m_messenger->setMessageHandler(
        m_name, [shared](const QByteArray &message, BinaryMessenger::Reply reply) {
            answer(shared, message, std::move(reply));
        });
}

} // namespace qn
