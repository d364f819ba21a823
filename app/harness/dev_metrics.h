#pragma once

#include <QJsonValue>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

namespace qn {

// Development metrics of a build that measures: named JSON values kept in the order
// first recorded, the whole set rewritten to a file at every record.
class DevMetrics {
public:
    explicit DevMetrics(QString file)
        : m_file(std::move(file)) {}

    // Keeps the value, then writes the file; a file that cannot be written is logged
    // ("medidas: falha ao gravar: ") and the value stays recorded.
    void recordMetric(const QString &name, const QJsonValue &value);
    const std::vector<std::pair<QString, QJsonValue>> &values() const { return m_values; }
    const QString &file() const { return m_file; }

    // "openToFirstPageMs": once, after the end of the next frame, the milliseconds
    // elapsed() gives then.
    QCoro::Task<> recordOpenToFirstPage(std::function<qint64()> elapsed);
    bool firstPageRecorded() const { return m_firstPageRecorded; }

    // The values as a JSON object indented by two spaces, in recording order.
    QByteArray encode() const;

private:
    QString m_file;
    std::vector<std::pair<QString, QJsonValue>> m_values;
    bool m_firstPageRecorded = false;
};

} // namespace qn
