#pragma once

// The body of the progress dialog the backup shows while it works: the status
// text, a progress bar with the percentage, and Cancel (once).
//
//   auto *model = new ProgressDialogModel(owner);
//   DtOverlayLayer *layer = openDtProgressDialog(this, model, title, [] { … });
//   model->setValue(0.4); model->setStatus(…);   // the body follows
//   layer->close({});                             // the owner closes it when done

#include "desktop_qn/dt_dialog.h"

#include <QObject>
#include <functional>
#include <optional>

namespace qn {

class QnProgressBar;

class ProgressDialogModel : public QObject {
    Q_OBJECT
public:
    explicit ProgressDialogModel(QObject *parent = nullptr);

    // None: indeterminate.
    std::optional<double> value() const { return m_value; }
    QString status() const { return m_status; }
    bool cancelRequested() const { return m_cancelRequested; }

    void setValue(std::optional<double> value);
    void setStatus(const QString &status);
    void setCancelRequested(bool requested);

signals:
    void changed();

private:
    std::optional<double> m_value;
    QString m_status;
    bool m_cancelRequested = false;
};

// The percentage of a fraction (clamped, not-a-number as 0) in the context's
// locale: its percent pattern where the number formatter has data for it,
// else the Component catalogue's percentValue.
QString dtPercentText(const QWidget *context, double value);

class DtProgressDialogBody : public DtDialog {
    Q_OBJECT
public:
    DtProgressDialogBody(ProgressDialogModel *model, const QString &title,
                         std::function<void()> onCancel, QWidget *parent = nullptr);

    ProgressDialogModel *model() const { return m_model; }
    QnProgressBar *progressBar() const { return m_bar; }
    DtTextBlock *statusText() const { return m_status; }
    DtTextBlock *percentText() const { return m_percent; }
    // Cancel, by its button or Escape: asks once, then only shows "Cancelling…".
    void cancel();

private:
    void rebuild();
    QPointer<ProgressDialogModel> m_model;
    QString m_title;
    std::function<void()> m_onCancel;
    QnProgressBar *m_bar = nullptr;
    DtTextBlock *m_status = nullptr;
    DtTextBlock *m_percent = nullptr;
};

// Opens the body as a dialog that neither the barrier nor Escape dismisses
// (Escape cancels); its owner closes the layer.
DtOverlayLayer *openDtProgressDialog(QWidget *context, ProgressDialogModel *model,
                                     const QString &title, std::function<void()> onCancel);

} // namespace qn
