/*
 * Converts the window layout to and from setting texts and moves them in and out of the settings
 * store. Loading reads five keys and replaces what is missing or unusable with defaults, so the
 * caller gets a usable layout even when the store throws a standard exception. Writing goes one
 * key at a time through a single background thread. A failed write is logged and not passed to the
 * caller.
 */
#include "app/shell/window_layout.h"

#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <qcoro/qcorofuture.h>

#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "core/log.h"

namespace qn {
namespace {

constexpr double kSidebarMin = 200, kSidebarMax = 480;
constexpr double kInspectorMin = 280, kInspectorMax = 480;

QString boolText(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// Text that is missing, not a number or not finite gives the fallback, while a number out of range
// is clamped. For the sidebar, "abc" gives 260, "150" gives 200 and "600" gives 480.
double readWidth(const std::optional<QString> &text, double fallback, double min, double max) {
    if (!text)
        return fallback;
    bool ok = false;
    const double v = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return fallback;
    return std::clamp(v, min, max);
}

// Only the exact text false hides a pane; a missing value or any other text, "False" included,
// leaves it visible.
bool readVisible(const std::optional<QString> &text) {
    return !(text && *text == u"false");
}

QThreadPool &layoutWriter() {
    // Created on first use and never deleted, so its destructor does not run at program exit. The
    // single thread is what keeps writes in the order they were queued.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

} // namespace

// Whole numbers below 1e15 in size keep one decimal, so 260 is written 260.0. The rest get 17
// significant digits, enough to read the same double back.
QString encodeLayoutNumber(double value) {
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', 17);
}

QString DtWindowBounds::toString() const {
    return QStringLiteral("DtWindowBounds(Rect.fromLTRB(%1, %2, %3, %4), maximized: %5)")
        .arg(encodeLayoutNumber(left), encodeLayoutNumber(top), encodeLayoutNumber(right),
             encodeLayoutNumber(bottom), boolText(maximized));
}

QString DtWindowLayout::toString() const {
    return QStringLiteral("DtWindowLayout(%1, sidebar: %2/%3, inspector: %4/%5)")
        .arg(bounds ? bounds->toString() : QStringLiteral("null"), encodeLayoutNumber(sidebarWidth),
             boolText(sidebarVisible), encodeLayoutNumber(inspectorWidth),
             boolText(inspectorVisible));
}

namespace {
// Whether x + w still gives back w: at huge positions the edges swallow the size.
bool keepsSize(double origin, double size) {
    // With origin 1e20 and size 800 the sum rounds back to 1e20, the size comes out as 0 and the
    // pair is refused. A difference within a billionth of the size passes as rounding. Zero,
    // negative and non-finite sizes fail too.
    const double end = origin + size;
    return std::isfinite(origin) && std::isfinite(size) && std::isfinite(end) && size > 0 &&
           std::fabs((end - origin) - size) <= size * 1e-9;
}
} // namespace

// Gives an empty string for bounds that cannot be stored, which writeWindowBounds takes as nothing
// to write.
QString encodeWindowBounds(const DtWindowBounds &b) {
    // Bounds the decoder would refuse are not written at all.
    if (!keepsSize(b.left, b.width()) || !keepsSize(b.top, b.height()))
        return {};
    // Written by hand to keep the member order and the floating-point form (100.0).
    return QStringLiteral("{\"x\":%1,\"y\":%2,\"width\":%3,\"height\":%4,\"maximized\":%5}")
        .arg(encodeLayoutNumber(b.left), encodeLayoutNumber(b.top), encodeLayoutNumber(b.width()),
             encodeLayoutNumber(b.height()), boolText(b.maximized));
}

std::optional<DtWindowBounds> decodeWindowBounds(const QString &text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // All four must be JSON numbers: a missing key or a quoted "100" refuses the whole text
    // instead of reading as 0.
    for (const char *key : {"x", "y", "width", "height"}) {
        if (!o.value(QLatin1String(key)).isDouble())
            return std::nullopt;
    }
    const double x = o.value("x").toDouble(), y = o.value("y").toDouble();
    const double w = o.value("width").toDouble(), h = o.value("height").toDouble();
    if (!keepsSize(x, w) || !keepsSize(y, h))
        return std::nullopt;
    // Stored as position and size, held as edges: x 100 and width 1280 give left 100 and right
    // 1380. A maximized member that is missing or not a boolean reads as false.
    return DtWindowBounds{x, y, x + w, y + h, o.value("maximized") == QJsonValue(true)};
}

WindowLayoutStore::WindowLayoutStore(std::function<std::unique_ptr<SettingsStore>()> settings)
    : m_settings(std::move(settings)) {}

WindowLayoutStore::~WindowLayoutStore() = default;

QCoro::Task<DtWindowLayout> WindowLayoutStore::loadWindowLayout() {
    namespace k = settings_keys;
    try {
        auto settings = m_settings();
        const auto bounds = settings->readSetting(k::desktopWindowBounds);
        const auto sidebarWidth = settings->readSetting(k::desktopSidebarWidth);
        const auto inspectorWidth = settings->readSetting(k::desktopInspectorWidth);
        const auto sidebarVisible = settings->readSetting(k::desktopSidebarVisible);
        const auto inspectorVisible = settings->readSetting(k::desktopInspectorVisible);
        DtWindowLayout layout;
        // Bounds that do not decode leave only the frame unset; the widths and visibility are
        // still taken from their own keys.
        if (bounds)
            layout.bounds = decodeWindowBounds(*bounds);
        layout.sidebarWidth = readWidth(sidebarWidth, 260, kSidebarMin, kSidebarMax);
        layout.inspectorWidth = readWidth(inspectorWidth, 320, kInspectorMin, kInspectorMax);
        layout.sidebarVisible = readVisible(sidebarVisible);
        layout.inspectorVisible = readVisible(inspectorVisible);
        co_return layout;
    } catch (const std::exception &e) {
        logError("janela: falha nas preferências do leiaute: ", e);
    }
    co_return DtWindowLayout{};
}

QCoro::Task<> WindowLayoutStore::writeLayoutKey(QString key, QString value) {
    std::exception_ptr failure;
    try {
        // Shared with the worker's lambda, so the store lives until the write has ended.
        std::shared_ptr<SettingsStore> settings = m_settings();
        // Writing re-serialises the whole settings file, which can take a while; the
        // window keeps moving meanwhile. One writer thread keeps the writes in order.
        QFuture<std::exception_ptr> written =
            QtConcurrent::run(&layoutWriter(), [settings, key, value]() -> std::exception_ptr {
                // The exception is returned as a value, with null for success, so the original one
                // reaches the log instead of being wrapped on its way through the future.
                try {
                    settings->writeLocalSetting(key, value);
                } catch (...) {
                    return std::current_exception();
                }
                return nullptr;
            });
        failure = co_await written;
    } catch (...) {
        // Catches what goes wrong around the write as well, such as the settings factory throwing
        // before anything is queued.
        failure = std::current_exception();
    }
    // The task ends normally after logging, so awaiting it tells the caller that the attempt is
    // over, not that it succeeded.
    if (failure)
        logError("janela: falha nas preferências do leiaute: ", failure);
}

QCoro::Task<> WindowLayoutStore::writeWindowBounds(DtWindowBounds bounds) {
    const QString text = encodeWindowBounds(bounds);
    if (text.isEmpty())
        co_return;
    co_await writeLayoutKey(QString(settings_keys::desktopWindowBounds), text);
}

} // namespace qn
