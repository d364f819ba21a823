#pragma once

#include <QObject>
#include <memory>

#include "engine/method_channel.h"
#include "imaging/conversion_budget.h"

namespace qn::host {

// The host's end of quillnest/photos on Linux: "transcode" converts an image file into a
// bounded JPEG on the worker pool, as many at once as the conversion budget admits, and
// answers on the UI thread.
class PhotosChannel : public QObject {
    Q_OBJECT
public:
    explicit PhotosChannel(BinaryMessenger &hostMessenger,
                           ConversionBudget &budget = ConversionBudget::shared(),
                           QObject *parent = nullptr);
    ~PhotosChannel() override;

    // The reply map for one conversion, synchronous; the handler runs it off the UI thread.
    static EncodableValue transcode(const QString &source, const QString &target, int maxSide,
                                    double quality, qint64 maxPixels);

private:
    QCoro::Task<EncodableValue> handle(MethodCall call);
    ConversionBudget &m_budget;
    std::unique_ptr<MethodChannel> m_channel;
};

} // namespace qn::host
