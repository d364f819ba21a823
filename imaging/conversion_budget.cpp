#include "imaging/conversion_budget.h"

#include <QPromise>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace qn {

struct ConversionBudget::Ticket::Admission {
    ConversionBudget *budget = nullptr;
    qint64 footprint = 0;
    bool admitted = false;
    QPromise<void> ready;
    ~Admission() {
        if (admitted)
            budget->giveBack(footprint);
    }
};

ConversionBudget::ConversionBudget(qint64 bytes)
    : m_bytes(std::max<qint64>(bytes, 0)) {}

ConversionBudget::~ConversionBudget() = default;

ConversionBudget &ConversionBudget::shared() {
    static ConversionBudget budget;
    return budget;
}

bool ConversionBudget::fits(qint64 footprint) const {
    return m_running == 0 || m_taken + footprint <= m_bytes;
}

void ConversionBudget::take(Ticket::Admission &admission) {
    admission.admitted = true;
    m_taken += admission.footprint;
    ++m_running;
    m_mostRunning = std::max(m_mostRunning, m_running);
}

void ConversionBudget::giveBack(qint64 footprint) {
    m_taken -= footprint;
    --m_running;
    admitWaiting();
}

// First come, first served: a large conversion at the head is not overtaken by small
// ones behind it, or it could wait for ever. A waiter whose task went away before its
// turn is passed over.
void ConversionBudget::admitWaiting() {
    while (!m_waiting.empty()) {
        const std::shared_ptr<Ticket::Admission> next = m_waiting.front().lock();
        if (next && !fits(next->footprint))
            return;
        m_waiting.pop_front();
        if (!next)
            continue;
        take(*next);
        next->ready.finish(); // its task resumes from the event loop, not from here
    }
}

QCoro::Task<ConversionBudget::Ticket> ConversionBudget::admit(qint64 footprint) {
    auto admission = std::make_shared<Ticket::Admission>();
    admission->budget = this;
    admission->footprint = std::max<qint64>(footprint, 0);
    admission->ready.start();
    const QFuture<void> ready = admission->ready.future();
    m_waiting.push_back(admission);
    admitWaiting();
    co_await ready; // at once when it was admitted just now
    co_return Ticket(std::move(admission));
}

QCoro::Task<JpegConversion> convertToJpegWithin(ConversionBudget *budget, QString source,
                                                QString target, ConversionLimits limits) {
    const qint64 footprint = co_await QtConcurrent::run(
        [source, limits] { return conversionFootprint(source, limits); });
    const ConversionBudget::Ticket ticket = co_await budget->admit(footprint);
    co_return co_await QtConcurrent::run(
        [source, target, limits] { return convertToJpeg(source, target, limits); });
}

} // namespace qn
