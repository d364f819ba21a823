/*
 * Shows caller-built content on a rounded surface inside a modal overlay layer. The constructor
 * runs the builder, openDtSettingsDialog() hands the dialog to the overlay host, and
 * showDtSettingsDialog() wraps that in a coroutine that waits for the layer's answer. Closing goes
 * the other way: the dialog looks up its layer and passes the value to it.
 */
#include "desktop_qn/dt_settings_dialog.h"

#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_settings_layout.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace qn {

namespace {
// The frame's outline in high contrast, above the panes that fill the surface.
class Outline : public QWidget {
public:
    explicit Outline(QWidget *parent)
        : QWidget(parent) {
        // The outline covers the whole dialog, so without this it would take the presses meant for
        // the panes below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("DtSettingsDialog outline"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemePalette &palette = themePaletteOf(this);
        if (!palette.highContrast)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette.text, 1.0));
        p.setBrush(Qt::NoBrush);
        // The rectangle is inset by half of the 1 px pen, and the radius shrinks by the same 0.5
        // so the corners stay parallel to the surface's edge.
        const double r = DtSettingsDialog::kRadius - 0.5;
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
};
} // namespace

DtSettingsDialog::DtSettingsDialog(std::function<QWidget *(DtSettingsDialog &)> builder,
                                   const QString &label, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("DtSettingsDialog"));
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    // The builder runs inside the constructor, so content() is still null while it works. It may
    // return null, which leaves an empty surface.
    if (builder)
        m_content = builder(*this);
    if (m_content)
        m_content->setParent(this);
    m_outline = new Outline(this);
    m_outline->raise();
}

// In a 1000 × 700 area at the origin the dialog is 880 × 600 with its top left corner at (60, 50).
QRect DtSettingsDialog::placeIn(const QRect &area) {
    QRect r(QPoint(0, 0), dtSettingsDialogSize(area.size()));
    r.moveCenter(area.center());
    return r;
}

DtOverlayLayer *DtSettingsDialog::layer() const {
    return DtOverlayHost::layerOf(this);
}

// Does nothing while the dialog is in no layer.
void DtSettingsDialog::close(const QVariant &value) {
    if (DtOverlayLayer *l = layer())
        l->close(value);
}

void DtSettingsDialog::dismiss() {
    if (DtOverlayLayer *l = layer())
        l->dismiss();
}

void DtSettingsDialog::resizeEvent(QResizeEvent *) {
    if (m_content)
        m_content->setGeometry(rect());
    m_outline->setGeometry(rect());
    m_outline->raise();
    // The panes are clipped to the rounded surface.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void DtSettingsDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(themePaletteOf(this).background);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

// On null the dialog has not been handed over and still belongs to the caller.
DtOverlayLayer *openDtSettingsDialog(QWidget *context, DtSettingsDialog *dialog) {
    DtOverlayHost *host = DtOverlayHost::of(context);
    if (!host)
        return nullptr;
    DtLayerOptions options;
    options.kind = DtLayerKind::dialog;
    options.debugLabel = QStringLiteral("DtSettingsDialog layer");
    options.contentShadowRadius = DtSettingsDialog::kRadius;
    options.placement = [](const QRect &area, QWidget *) {
        return DtSettingsDialog::placeIn(area);
    };
    DtOverlayLayer *layer = host->open(context, dialog, std::move(options));
    layer->relayout();
    layer->focusFirst();
    return layer;
}

QCoro::Task<std::optional<QVariant>>
showDtSettingsDialog(QWidget *context, std::function<QWidget *(DtSettingsDialog &)> builder,
                     QString label) {
    auto *dialog = new DtSettingsDialog(std::move(builder), label);
    DtOverlayLayer *layer = openDtSettingsDialog(context, dialog);
    if (!layer) {
        // No layer took the dialog, so it is deleted here.
        delete dialog;
        co_return std::nullopt;
    }
    // The answer is a local of the coroutine, so after the wait neither the layer nor the dialog
    // is touched again.
    const DtLayerAnswer answer = layer->answer();
    std::optional<QVariant> value = co_await answer;
    co_return value;
}

} // namespace qn
