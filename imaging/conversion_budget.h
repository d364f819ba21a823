#pragma once

#include <QString>
#include <QtGlobal>
#include <deque>
#include <memory>
#include <qcoro/qcorotask.h>

#include "imaging/photo_converter.h"

namespace qn {

// How much memory the photo conversions of the process may hold at once. A conversion
// is admitted when its footprint (conversionFootprint) fits beside the ones running, in
// the order they asked; one larger than the whole budget waits until nothing runs and
// then runs alone. Waiting happens on the thread that owns the budget (the UI thread),
// never on a worker, so the worker pool stays free for the conversions admitted.
class ConversionBudget {
public:
    // 24-megapixel HEIC photos two at a time, 12-megapixel ones three, camera JPEGs
    // (decoded at their reduced size) ten.
    static constexpr qint64 kDefaultBytes = qint64(384) << 20;

    // Holding one keeps its footprint taken; dropping it gives the footprint back.
    class Ticket {
    private:
        friend class ConversionBudget;
        struct Admission;
        explicit Ticket(std::shared_ptr<Admission> admission)
            : m_admission(std::move(admission)) {}
        std::shared_ptr<Admission> m_admission;
    };

    explicit ConversionBudget(qint64 bytes = kDefaultBytes);
    ~ConversionBudget();
    ConversionBudget(const ConversionBudget &) = delete;
    ConversionBudget &operator=(const ConversionBudget &) = delete;

    // The budget that the host's conversions and the in-process ones share.
    static ConversionBudget &shared();

    // Resumes once a conversion of that footprint may start. The budget must outlive
    // every ticket it hands out.
    QCoro::Task<Ticket> admit(qint64 footprint);

    qint64 bytes() const { return m_bytes; }
    qint64 taken() const { return m_taken; }
    int running() const { return m_running; }
    int waiting() const { return int(m_waiting.size()); }
    // The most conversions that held tickets at once so far.
    int mostRunning() const { return m_mostRunning; }

private:
    bool fits(qint64 footprint) const;
    void take(Ticket::Admission &admission);
    void giveBack(qint64 footprint);
    void admitWaiting();

    qint64 m_bytes;
    qint64 m_taken = 0;
    int m_running = 0;
    int m_mostRunning = 0;
    std::deque<std::weak_ptr<Ticket::Admission>> m_waiting;
};

// convertToJpeg within a budget: the footprint is read and the conversion run on the
// worker pool, the waiting done on the calling thread. Paths in, numbers out.
QCoro::Task<JpegConversion> convertToJpegWithin(ConversionBudget *budget, QString source,
                                                QString target, ConversionLimits limits);

} // namespace qn
