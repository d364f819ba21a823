/*
 * Keeps named measurements in memory and mirrors the whole set to a JSON file each time one is
 * recorded. recordMetric updates the list and then writes what encode returns, while encodeValue
 * formats the single values. The list in memory is the source: the file is never read back.
 */
#include "app/harness/dev_metrics.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/harness/dev_frames.h"
#include "app/harness/dev_harness.h"
#include "core/error.h"
#include "core/log.h"

namespace qn {
namespace {

// Thrown and caught within recordMetric, so a write failure does not reach its callers.
QN_ERROR_TYPE(MetricsFileError, Error);

// One value in JSON text, its inner lines indented to sit at the given depth.
QByteArray encodeValue(const QJsonValue &value, const QByteArray &indent) {
    // QJsonDocument holds only an object or an array, so a scalar is wrapped in an array and the
    // brackets are cut off again: [5] becomes 5.
    QByteArray text;
    if (value.isObject())
        text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented).trimmed();
    else if (value.isArray())
        text = QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented).trimmed();
    else
        text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    // Qt indents by four; the file's indent is two a level.
    QByteArray out;
    // Line breaks inside JSON strings are escaped, so the split meets only breaks made by the
    // formatting.
    for (const QByteArray &line : text.split('\n')) {
        if (!out.isEmpty())
            out += '\n' + indent;
        qsizetype spaces = 0;
        while (spaces < line.size() && line[spaces] == ' ')
            ++spaces;
        // Halves the indent: 8 leading spaces become 4, after the caller's own indent.
        out += QByteArray(spaces / 2, ' ') + line.mid(spaces);
    }
    return out;
}

} // namespace

QByteArray DevMetrics::encode() const {
    if (m_values.empty())
        return "{}";
    QByteArray out = "{\n";
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const auto &[name, value] = m_values[i];
        out += "  " +
               QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact).mid(1).chopped(1) +
               ": " + encodeValue(value, "  ");
        out += i + 1 < m_values.size() ? ",\n" : "\n";
    }
    return out + "}";
}

void DevMetrics::recordMetric(const QString &name, const QJsonValue &value) {
    // A name already present keeps its place and only its value changes.
    auto it = std::find_if(m_values.begin(), m_values.end(),
                           [&](const auto &p) { return p.first == name; });
    if (it == m_values.end())
        m_values.emplace_back(name, value);
    else
        it->second = value;
    try {
        QFile file(m_file);
        const QByteArray bytes = encode();
        // The flush is checked because write may only fill a buffer, and a full disk would
        // otherwise go unnoticed.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size() || !file.flush())
            throw MetricsFileError("the metrics file cannot be written");
    } catch (const MetricsFileError &error) {
        logError("medidas: falha ao gravar: ", error);
    }
}

QCoro::Task<> DevMetrics::recordOpenToFirstPage(std::function<qint64()> elapsed) {
    if (m_firstPageRecorded)
        co_return;
    // Set before the wait, so a second call during that frame returns at once.
    m_firstPageRecorded = true;
    // The rows are painted by the end of the next frame.
    co_await waitEndOfFrame();
    recordMetric(QStringLiteral("openToFirstPageMs"), elapsed());
}

} // namespace qn
