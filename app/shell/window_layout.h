#pragma once

#include <QRectF>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace qn {

class SettingsStore;

// The main window's frame in screen coordinates, and whether it was maximised.
struct DtWindowBounds {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool maximized = false;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    // Edges compare as numbers, so a NaN edge is never equal.
    friend bool operator==(const DtWindowBounds &, const DtWindowBounds &) = default;
    QString toString() const;
};

struct DtWindowLayout {
    std::optional<DtWindowBounds> bounds;
    double sidebarWidth = 260;
    bool sidebarVisible = true;
    double inspectorWidth = 320;
    bool inspectorVisible = true;
    friend bool operator==(const DtWindowLayout &, const DtWindowLayout &) = default;
    QString toString() const;
};

// {"x":…,"y":…,"width":…,"height":…,"maximized":…} with the numbers as floating point;
// the empty text (not written) for bounds the decoder would refuse.
QString encodeWindowBounds(const DtWindowBounds &bounds);
// None unless an object with four numbers and a positive width and height that
// the edges keep (x + width gives back width).
std::optional<DtWindowBounds> decodeWindowBounds(const QString &text);
// Decimal text; a whole number keeps one decimal ("260.0").
QString encodeLayoutNumber(double value);

// Reads and writes the window layout under the device-local "desktop_" keys.
class WindowLayoutStore {
public:
    // A fresh settings store per use, so the store never holds stale state.
    explicit WindowLayoutStore(std::function<std::unique_ptr<SettingsStore>()> settings);
    ~WindowLayoutStore();

    // Never fails: unreadable values fall back one by one, a broken store to the defaults.
    QCoro::Task<DtWindowLayout> loadWindowLayout();
    // Never fails: a failed write is logged.
    QCoro::Task<> writeLayoutKey(QString key, QString value);
    QCoro::Task<> writeWindowBounds(DtWindowBounds bounds);

private:
    std::function<std::unique_ptr<SettingsStore>()> m_settings;
};

} // namespace qn
