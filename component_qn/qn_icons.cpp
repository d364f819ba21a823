#include "component_qn/qn_icons.h"

#include "component_qn/qn_resources.h"
#include "component_qn/qn_scope.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qn {

namespace {
constexpr std::array<const char *, kQnIconCount> kNames{
#define QN_ICON_NAME(name) #name,
    QN_ICONS(QN_ICON_NAME)
#undef QN_ICON_NAME
};

struct FileException {
    QnIcons icon;
    const char *file;
};
constexpr std::array<FileException, 6> kFileExceptions{{
    {QnIcons::calendarDate, "history_calendar_date.svg"},
    {QnIcons::calendarReturn, "history_calendar_return.svg"},
    {QnIcons::elpasedTime, "elapsed_time.svg"},
    {QnIcons::forward10, "forward10.svg"},
    {QnIcons::replay10, "replay10.svg"},
    {QnIcons::searchClose, "seach_close.svg"},
}};

constexpr const char *kIconsDir = "assets/icons/";
constexpr const char *kIcons16Dir = "assets/icons16/";
constexpr const char *kNeutral = ":/component_qn/assets/icons/neutral_glyph.svg";

QnIconDrawnHook g_drawnHook = nullptr;

constexpr const char *kResourceRoot = ":/component_qn/";

// The asset paths of the drawings present in both folders, read from one listing of each
// on first use (a window's first frame): a look-up per member and size cost the first
// frame a millisecond, and every icon painted a look-up of its own.
const QSet<QString> &drawnAssets() {
    static const QSet<QString> drawn = [] {
        ensureQnResources();
        QSet<QString> found;
        for (const char *folder : {kIconsDir, kIcons16Dir}) {
            const QString asset = QString::fromLatin1(folder);
            const QDir dir(QString::fromLatin1(kResourceRoot) + asset);
            for (const QString &file : dir.entryList(QDir::Files))
                found.insert(asset + file);
        }
        return found;
    }();
    return drawn;
}

// Which members have a 16 px drawing: the drawings present in "assets/icons16/", so a
// new drawing needs no list of its own.
const std::array<bool, kQnIconCount> &smallDrawings() {
    static const std::array<bool, kQnIconCount> table = [] {
        std::array<bool, kQnIconCount> t{};
        for (int i = 0; i < kQnIconCount; ++i)
            t[static_cast<size_t>(i)] =
                drawnAssets().contains(qnIcon16AssetPath(static_cast<QnIcons>(i)));
        return t;
    }();
    return table;
}

const QHash<QString, QnIcons> &pathTable() {
    static const QHash<QString, QnIcons> table = [] {
        QHash<QString, QnIcons> t;
        for (int i = 0; i < kQnIconCount; ++i) {
            const auto icon = static_cast<QnIcons>(i);
            t.insert(qnIconAssetPath(icon), icon);
            if (qnIconHas16pxDrawing(icon))
                t.insert(qnIcon16AssetPath(icon), icon);
        }
        return t;
    }();
    return table;
}

QSvgRenderer *rendererFor(const QString &resourcePath) {
    static QHash<QString, QSvgRenderer *> renderers;
    auto it = renderers.find(resourcePath);
    if (it == renderers.end()) {
        // Kept for the process, like the drawings themselves.
        auto *renderer = new QSvgRenderer(resourcePath);
        it = renderers.insert(resourcePath, renderer);
    }
    return *it;
}

// What an icon's image depends on. The size and scale are kept by their bits, so that
// any size, even one that is not a number, finds its image again.
struct IconImageKey {
    QnIcons icon;
    bool preferSmall;
    quint64 size;
    quint64 dpr;
    QRgb colour;
    friend bool operator==(const IconImageKey &, const IconImageKey &) = default;
};

size_t qHash(const IconImageKey &k, size_t seed = 0) {
    return qHashMulti(seed, static_cast<int>(k.icon), k.preferSmall, k.size, k.dpr, k.colour);
}

QImage renderTinted(QSvgRenderer *renderer, double size, const QColor &colour, qreal dpr) {
    const int px = qMax(1, static_cast<int>(std::ceil(size * dpr)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (renderer->isValid()) {
            // Contain: scale the drawing's box to fit, centred.
            const QSizeF box = renderer->viewBoxF().size().isEmpty() ? QSizeF(24, 24)
                                                                     : renderer->viewBoxF().size();
            const double scale = qMin(px / box.width(), px / box.height());
            const QSizeF drawn = box * scale;
            const QRectF target((px - drawn.width()) / 2.0, (px - drawn.height()) / 2.0,
                                drawn.width(), drawn.height());
            p.setClipRect(QRectF(0, 0, px, px));
            renderer->render(&p, target);
        }
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(0, 0, px, px), colour);
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

// The images a start renders before its first frame, recorded for the next start to
// render ahead on another thread, and the ones rendered ahead until a look-up takes them.
struct IconImageRecord {
    IconImageKey key;
    bool vector;
    friend bool operator==(const IconImageRecord &, const IconImageRecord &) = default;
};

struct AheadImages {
    std::mutex lock;
    bool recording = true;
    std::vector<IconImageRecord> recorded;
    QHash<IconImageKey, QImage> raster;
    QHash<IconImageKey, QImage> vector;
    int served = 0;
};

AheadImages &aheadImages() {
    static AheadImages ahead;
    return ahead;
}

constexpr std::size_t kMostRecordedImages = 64;

ComponentSettings settingsOf(const IconImageRecord &record) {
    ComponentSettings settings;
    settings.preferSmallIcons = record.key.preferSmall;
    settings.iconRendering = record.vector ? QnIconRendering::vector : QnIconRendering::raster;
    return settings;
}

// "name small vector size dpr colour": the member's name, two flags, the size's and the
// scale's bits and the colour, all in hex.
std::optional<IconImageRecord> readRecord(const QByteArray &line) {
    const QByteArrayList fields = line.split(' ');
    if (fields.size() != 6)
        return std::nullopt;
    const std::optional<QnIcons> icon = qnIconFromName(QString::fromLatin1(fields[0]));
    bool ok[4] = {};
    const quint64 size = fields[3].toULongLong(&ok[0], 16);
    const quint64 dpr = fields[4].toULongLong(&ok[1], 16);
    const uint colour = fields[5].toUInt(&ok[2], 16);
    ok[3] = (fields[1] == "0" || fields[1] == "1") && (fields[2] == "0" || fields[2] == "1");
    if (!icon || !ok[0] || !ok[1] || !ok[2] || !ok[3])
        return std::nullopt;
    const double sizeValue = std::bit_cast<double>(size);
    const double scale = std::bit_cast<double>(dpr);
    // Only what a screen could ask for: an image of at most 1024 device pixels a side.
    if (!(sizeValue > 0 && scale > 0 && sizeValue * scale <= 1024))
        return std::nullopt;
    return IconImageRecord{{*icon, fields[1] == "1", size, dpr, colour}, fields[2] == "1"};
}

QByteArray writeRecord(const IconImageRecord &r) {
    return qnIconName(r.key.icon).toLatin1() + ' ' + (r.key.preferSmall ? "1 " : "0 ") +
           (r.vector ? "1 " : "0 ") + QByteArray::number(r.key.size, 16) + ' ' +
           QByteArray::number(r.key.dpr, 16) + ' ' + QByteArray::number(r.key.colour, 16) + '\n';
}

// The image rendered ahead for the key, taken out of the ones kept ahead; a null image
// when there is none. Notes the key while this start records.
QImage takeAheadImage(const IconImageKey &key, bool vector) {
    AheadImages &ahead = aheadImages();
    const std::lock_guard guard(ahead.lock);
    if (ahead.recording && ahead.recorded.size() < kMostRecordedImages) {
        const IconImageRecord record{key, vector};
        if (std::find(ahead.recorded.begin(), ahead.recorded.end(), record) == ahead.recorded.end())
            ahead.recorded.push_back(record);
    }
    QImage image = (vector ? ahead.vector : ahead.raster).take(key);
    if (!image.isNull())
        ++ahead.served;
    return image;
}

} // namespace

// A member spelled with a trailing underscore (a C++ keyword) keeps its plain name.
QString qnIconName(QnIcons icon) {
    QString name = QString::fromLatin1(kNames[static_cast<size_t>(icon)]);
    if (name.endsWith(QLatin1Char('_')))
        name.chop(1);
    return name;
}

QString qnIconText(QnIcons icon) {
    return QStringLiteral("QnIcons.") + qnIconName(icon);
}

std::optional<QnIcons> qnIconFromName(QStringView name) {
    // Against the spelling in the code, without making each member's name.
    for (int i = 0; i < kQnIconCount; ++i) {
        QLatin1StringView member(kNames[static_cast<size_t>(i)]);
        if (member.endsWith(QLatin1Char('_')))
            member.chop(1);
        if (name == member)
            return static_cast<QnIcons>(i);
    }
    return std::nullopt;
}

QString qnIconFileNameByRule(QStringView memberName) {
    QString out;
    bool previousDigit = false;
    for (QChar c : memberName) {
        if (c.isUpper()) {
            out += QLatin1Char('_');
            out += c.toLower();
        } else if (c.isDigit()) {
            if (!previousDigit)
                out += QLatin1Char('_');
            out += c;
        } else {
            out += c;
        }
        previousDigit = c.isDigit();
    }
    return out + QStringLiteral(".svg");
}

QString qnIconFileName(QnIcons icon) {
    for (const auto &exception : kFileExceptions)
        if (exception.icon == icon)
            return QString::fromLatin1(exception.file);
    return qnIconFileNameByRule(qnIconName(icon));
}

bool qnIconHas16pxDrawing(QnIcons icon) {
    return smallDrawings()[static_cast<size_t>(icon)];
}

QString qnIconAssetPath(QnIcons icon) {
    return QString::fromLatin1(kIconsDir) + qnIconFileName(icon);
}

QString qnIcon16AssetPath(QnIcons icon) {
    return QString::fromLatin1(kIcons16Dir) + qnIconFileName(icon);
}

std::optional<QnIcons> qnIconForAssetPath(QStringView assetPath) {
    const auto &table = pathTable();
    auto it = table.find(assetPath.toString());
    if (it == table.end())
        return std::nullopt;
    return *it;
}

QString qnIconAssetPathFor(QnIcons icon, std::optional<double> size,
                           const ComponentSettings &settings) {
    const QString regular = qnIconAssetPath(icon);
    if (!settings.preferSmallIcons || !size || std::isnan(*size))
        return regular;
    if (*size <= 16.0 && qnIconHas16pxDrawing(icon) && qnIconForAssetPath(regular))
        return qnIcon16AssetPath(icon);
    return regular;
}

QString qnIconResourcePath(QStringView assetPath) {
    const QString asset = assetPath.toString();
    if (drawnAssets().contains(asset))
        return QString::fromLatin1(kResourceRoot) + asset;
    if (assetPath.startsWith(QLatin1String(kIconsDir)) ||
        assetPath.startsWith(QLatin1String(kIcons16Dir)))
        return QString::fromLatin1(kNeutral);
    ensureQnResources();
    const QString path = QString::fromLatin1(kResourceRoot) + asset;
    if (QFile::exists(path))
        return path;
    return QString::fromLatin1(kNeutral);
}

bool qnIconIsDrawn(QnIcons icon) {
    return drawnAssets().contains(qnIconAssetPath(icon));
}

void prepareQnIconTables() {
    (void)smallDrawings();
    (void)pathTable();
}

QByteArray recordedQnIconImages() {
    AheadImages &ahead = aheadImages();
    const std::lock_guard guard(ahead.lock);
    static QByteArray lines;
    if (ahead.recording) {
        ahead.recording = false;
        for (const IconImageRecord &record : ahead.recorded)
            lines += writeRecord(record);
        ahead.recorded.clear();
        // What no look-up took is for another theme or another screen.
        ahead.raster.clear();
        ahead.vector.clear();
    }
    return lines;
}

int qnIconImagesServedAhead() {
    AheadImages &ahead = aheadImages();
    const std::lock_guard guard(ahead.lock);
    return ahead.served;
}

void prepareQnIconImages(const QByteArray &lines) {
    // Renderers of this thread's own: the shared ones belong to the UI thread.
    QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    qsizetype taken = 0;
    for (const QByteArray &line : lines.split('\n')) {
        if (taken == qsizetype(kMostRecordedImages))
            break;
        const std::optional<IconImageRecord> record = readRecord(line);
        if (!record)
            continue;
        ++taken;
        const double size = std::bit_cast<double>(record->key.size);
        const QString resource =
            qnIconResourcePath(qnIconAssetPathFor(record->key.icon, size, settingsOf(*record)));
        std::shared_ptr<QSvgRenderer> &renderer = renderers[resource];
        if (!renderer)
            renderer = std::make_shared<QSvgRenderer>(resource);
        QImage image = renderTinted(renderer.get(), size, QColor::fromRgba(record->key.colour),
                                    std::bit_cast<double>(record->key.dpr));
        AheadImages &ahead = aheadImages();
        const std::lock_guard guard(ahead.lock);
        if (!ahead.recording)
            return;
        (record->vector ? ahead.vector : ahead.raster).insert(record->key, std::move(image));
    }
}

void setQnIconDrawnHook(QnIconDrawnHook hook) {
    g_drawnHook = hook;
}

QImage renderQnIconImage(QnIcons icon, double size, const QColor &colour,
                         const ComponentSettings &settings, qreal dpr) {
    if (g_drawnHook)
        g_drawnHook(icon, size);
    // Each drawing, size and colour is rendered once and kept: a window repaints its
    // icons on every frame of a dialog's entrance, and a kept one costs a look-up only.
    // Vector drawings are kept too, a bounded number, since colours that animate would
    // otherwise add up.
    static QHash<IconImageKey, QImage> raster;
    static QHash<IconImageKey, QImage> vector;
    const bool isVector = settings.iconRendering == QnIconRendering::vector;
    QHash<IconImageKey, QImage> &cache = isVector ? vector : raster;
    const IconImageKey key{icon, settings.preferSmallIcons, std::bit_cast<quint64>(size),
                           std::bit_cast<quint64>(static_cast<double>(dpr)), colour.rgba()};
    auto it = cache.find(key);
    if (it == cache.end()) {
        constexpr qsizetype kMostVectorImages = 512;
        if (isVector && cache.size() >= kMostVectorImages)
            cache.clear();
        QImage image = takeAheadImage(key, isVector);
        if (image.isNull()) {
            const QString resource = qnIconResourcePath(qnIconAssetPathFor(icon, size, settings));
            image = renderTinted(rendererFor(resource), size, colour, dpr);
        }
        it = cache.insert(key, std::move(image));
    }
    return *it;
}

void paintQnIcon(QPainter &painter, const QPointF &topLeft, double size, QnIcons icon,
                 const QColor &colour, const ComponentSettings &settings) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage image = renderQnIconImage(icon, size, colour, settings, dpr);
    painter.drawImage(QRectF(topLeft, QSizeF(size, size)), image);
}

QColor iconTintOf(const QWidget *context) {
    return themePaletteOf(context).iconColour();
}

QString appLogoGlyphPath() {
    ensureQnResources();
    return QStringLiteral(":/component_qn/assets/icons/app_logo_glyph.svg");
}

QPicture appLogoGlyph(double size) {
    QPicture picture;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(appLogoGlyphPath());
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return picture;
}

} // namespace qn
