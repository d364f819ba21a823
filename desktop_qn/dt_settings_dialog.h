#pragma once

#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "component_qn/design_tokens.h"

namespace qn {

class DtOverlayLayer;

// The settings dialog's surface: 880 × 600, limited to the window minus 48 on
// each axis, the content at exactly that size. A modal layer of the overlay
// host; Escape or a barrier press closes it without a value.
class DtSettingsDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = tokens::kDialogRadius;

    // builder makes the content (a DtSettingsLayout as a rule) for the dialog.
    DtSettingsDialog(std::function<QWidget *(DtSettingsDialog &)> builder, const QString &label,
                     QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // Closes the layer the dialog is shown in.
    void close(const QVariant &value);
    void dismiss();
    DtOverlayLayer *layer() const;

    // Where the dialog goes in an area (the window).
    static QRect placeIn(const QRect &area);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QWidget *m_content = nullptr;
    QWidget *m_outline = nullptr;
};

// Opens the dialog as a modal layer over the context's window; the layer owns it.
DtOverlayLayer *openDtSettingsDialog(QWidget *context, DtSettingsDialog *dialog);
// The same, completed with the value it was closed with, or none.
QCoro::Task<std::optional<QVariant>>
showDtSettingsDialog(QWidget *context, std::function<QWidget *(DtSettingsDialog &)> builder,
                     QString label);

} // namespace qn
