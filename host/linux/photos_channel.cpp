/*
 * Answers "transcode" calls by turning loosely typed arguments into bounded limits, running the
 * conversion and packing its outcome into a map. The handler awaits the conversion, so the UI
 * thread stays free while the budget and the worker pool do their part. A conversion that fails is
 * an ordinary reply with ok false, while the handler itself throws for an unknown method or a
 * missing path.
 */
#include "host/linux/photos_channel.h"

#include "imaging/photo_converter.h"

namespace qn::host {
namespace {

// Turns the caller's quality fraction into a whole percentage: 0.85 becomes 85, and 1.7 is held at
// 100.
ConversionLimits limitsOf(int maxSide, double quality, qint64 maxPixels) {
    return ConversionLimits{.maxSide = maxSide,
                            .quality = std::clamp(qRound(quality * 100), 0, 100),
                            .maxPixels = maxPixels};
}

// Width and height come only with success; a failure carries ok false and a short error name
// instead.
EncodableValue replyFor(const JpegConversion &done) {
    const auto failure = [](const char *error) {
        return EncodableValue(EncodableMap{{EncodableValue("ok"), EncodableValue(false)},
                                           {EncodableValue("error"), EncodableValue(error)}});
    };
    switch (done.failure) {
    case ConversionFailure::none:
        return EncodableValue(
            EncodableMap{{EncodableValue("ok"), EncodableValue(true)},
                         {EncodableValue("width"), EncodableValue(std::int32_t(done.width))},
                         {EncodableValue("height"), EncodableValue(std::int32_t(done.height))}});
    case ConversionFailure::tooLarge:
        return failure("tooLarge");
    case ConversionFailure::write:
        return failure("write");
    case ConversionFailure::notImage:
        break;
    }
    return failure("notImage");
}

} // namespace

PhotosChannel::PhotosChannel(BinaryMessenger &hostMessenger, ConversionBudget &budget,
                             QObject *parent)
    : QObject(parent)
    , m_budget(budget)
    , m_channel(
          std::make_unique<MethodChannel>(hostMessenger, QStringLiteral("quillnest/photos"))) {
    m_channel->setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
}

PhotosChannel::~PhotosChannel() = default;

// Blocks the calling thread and takes no ticket from the budget. The handler goes another way but
// shares limitsOf and replyFor, so both give replies of the same form.
EncodableValue PhotosChannel::transcode(const QString &source, const QString &target, int maxSide,
                                        double quality, qint64 maxPixels) {
    return replyFor(convertToJpeg(source, target, limitsOf(maxSide, quality, maxPixels)));
}

QCoro::Task<EncodableValue> PhotosChannel::handle(MethodCall call) {
    if (call.method != "transcode")
        throw MissingPluginException(call.method);
    // A key that is absent or holds something other than a string gives nullopt, which ends the
    // call with "args" below. An empty string passes.
    const auto text = [&call](const char *key) -> std::optional<QString> {
        const EncodableValue *v = call.arguments.find(key);
        if (!v || !v->is<std::string>())
            return std::nullopt;
        return QString::fromStdString(*v->as<std::string>());
    };
    const auto integer = [&call](const char *key, qint64 fallback) {
        const EncodableValue *v = call.arguments.find(key);
        const auto i = v ? v->asInteger() : std::nullopt;
        return i ? *i : fallback;
    };
    const std::optional<QString> source = text("source");
    const std::optional<QString> target = text("target");
    if (!source || !target)
        throw PlatformException("args");
    double quality = 0.85;
    if (const EncodableValue *q = call.arguments.find("quality"); q && q->is<double>())
        quality = *q->as<double>();
    // Clamped while still 64 bits wide, so 5000000000 becomes 65535 instead of being cut to an
    // unrelated int; 0 becomes 1.
    const int maxSide = int(std::clamp<qint64>(integer("maxSide", 2048), 1, 65535));
    const qint64 maxPixels = std::max<qint64>(integer("maxPixels", 100'000'000), 1);
    const JpegConversion done = co_await convertToJpegWithin(&m_budget, *source, *target,
                                                             limitsOf(maxSide, quality, maxPixels));
    co_return replyFor(done);
}

} // namespace qn::host
