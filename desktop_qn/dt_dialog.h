#pragma once

// The kit's one dialog frame and the ready-made dialogs on it. Every dialog is
// a layer of the overlay host (dt_overlay_host.h): modal over the barrier,
// dismissed by a barrier press, Escape or the close button (value: none).
//
//   auto answer = co_await showDtDialog(this, {.title = …, .actions = {…}});
//   bool yes = co_await confirmDialog(this, {.title = …, .message = …,
//                                            .confirmLabel = …, .destructive = true});
//   std::optional<QString> name = co_await showTextInputDialog(this, {…});
//
// After an await, the calling widget may be gone (its dialog then answered
// none): guard it with a QPointer before touching it.

#include "component_qn/design_tokens.h"
#include "desktop_qn/dt_button_kind.h"
#include "desktop_qn/dt_overlay_host.h"

#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QKeyEvent;
class QScrollArea;

namespace qn {

class DtButton;
class DtDialog;
class DtIconButton;
class DtTextBlock;
class DtTextField;

struct DtDialogAction {
    QString label = {};
    // Runs on press (or Enter, for the default action); empty: the button is
    // disabled. It closes the dialog itself when it should.
    std::function<void(DtDialog &)> onPressed = {};
    DtButtonKind kind = DtButtonKind::secondary;
    bool isDefault = false;

    // An action that closes the dialog with value.
    static DtDialogAction closing(const QString &label, const QVariant &value,
                                  DtButtonKind kind = DtButtonKind::secondary,
                                  bool isDefault = false);
};

// What a dialog shows.
struct DtDialogSpec {
    QString title = {};
    QString message = {};
    // Free content below the message, stretched to the full width; the dialog owns it.
    QWidget *content = nullptr;
    std::vector<DtDialogAction> actions = {};
    DtDialogSize size = DtDialogSize::small;
    bool showClose = true;
    bool barrierDismissible = true;
};

// The frame: a title row with an optional close button, a scrolling body with
// the message and the content, and a wrapping row of action buttons.
class DtDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWindowMargin = 48;
    static constexpr double kRadius = tokens::kDialogRadius;

    explicit DtDialog(DtDialogSpec spec, QWidget *parent = nullptr);

    // The frame's width and height in an area (the window) of that size.
    static QRect placeIn(const QRect &area, DtDialog *dialog);
    int frameWidthFor(int areaWidth) const;

    void setActions(std::vector<DtDialogAction> actions);
    const std::vector<DtDialogAction> &actions() const { return m_spec.actions; }
    void setMessage(const QString &message);
    DtDialogSize size() const { return m_spec.size; }
    QString title() const { return m_spec.title; }
    QWidget *content() const { return m_spec.content; }
    // Buttons in action order.
    const std::vector<DtButton *> &actionButtons() const { return m_buttons; }
    DtIconButton *closeButton() const { return m_close; }
    DtTextBlock *messageBlock() const { return m_message; }
    QScrollArea *body() const { return m_scroll; }

    // Closes the layer the dialog is shown in, with a value or none.
    void close(const QVariant &value);
    void dismiss();
    DtOverlayLayer *layer() const;

    // Enter and numpad Enter: runs the first default action when it has a
    // callback, unless the focus is in a multi-line text field, or (outside
    // text fields) in a kit control, which use the key themselves. Repeats of
    // a held key are taken and do nothing.
    bool handleEnter(QKeyEvent *event);
    // The widget to focus once the dialog is shown; default: the frame itself.
    void setInitialFocus(QWidget *widget) { m_initialFocus = widget; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    bool event(QEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Metrics {
        int titleRow = 0;
        int titleText = 0;
        int bodyContent = 0;
        int actionsRow = 0;
    };
    Metrics metricsFor(int width) const;
    void buildButtons();
    void relayout();

    DtDialogSpec m_spec;
    DtTextBlock *m_title;
    DtIconButton *m_close = nullptr;
    QScrollArea *m_scroll;
    QWidget *m_bodyWidget;
    DtTextBlock *m_message;
    QWidget *m_actionsRow;
    std::vector<DtButton *> m_buttons;
    QPointer<QWidget> m_initialFocus;
    bool m_focusRequested = false;
};

// Opens a frame the caller built (the progress dialog, the settings frame) as
// a dialog layer; the layer owns it.
DtOverlayLayer *openDtDialog(QWidget *context, DtDialog *dialog, bool barrierDismissible = true);

// Shows a dialog (close button on) and completes with the value it was closed
// with, or none when it was dismissed or its owner went away.
QCoro::Task<std::optional<QVariant>> showDtDialog(QWidget *context, DtDialogSpec spec);

struct DtConfirmDialog {
    QString title = {};
    QString message = {};
    QString confirmLabel = {};
    // Default: the kit's Cancel.
    std::optional<QString> declineLabel = {};
    // The confirmation deletes or discards: the confirm button comes first as
    // a secondary one, the decline button last as the default with the focus,
    // and Enter never confirms (the order of every such confirmation).
    bool destructive = false;
};
// True when confirmed; false on decline, dismissal or when the owner goes.
QCoro::Task<bool> confirmDialog(QWidget *context, DtConfirmDialog dialog);
// The dialog confirmDialog shows, with the callbacks that close it.
DtDialog *buildConfirmDialog(QWidget *context, const DtConfirmDialog &dialog);

struct DtDeleteQuestion {
    QString title = {};
    QString message = {};
    QString deleteLabel = {};
};
// Asks before deleting something for good: the delete action, a plain
// secondary button, then Cancel, the default holding the focus, so Enter
// cancels. True only when the user chose to delete.
QCoro::Task<bool> askBeforeDeleting(QWidget *context, DtDeleteQuestion question);
DtDialog *buildDeleteQuestionDialog(QWidget *context, const DtDeleteQuestion &question);

struct DtKeepOrContinueDialog {
    QString title = {};
    QString message = {};
    QString continueLabel = {};
};
// True when the user continues (the destructive choice); Keep is the default
// and holds the focus.
QCoro::Task<bool> askKeepOrContinue(QWidget *context, DtKeepOrContinueDialog dialog);

// True when the user leaves without saving; Keep Editing is the default.
QCoro::Task<bool> confirmDiscardChanges(QWidget *context);
DtDialog *buildDiscardChangesDialog(QWidget *context);

struct DtTextInputDialog {
    QString title = {};
    std::optional<QString> initialValue = {};
    QString fieldLabel = {};
    // The text as typed (not trimmed) → an error text, or none to accept.
    std::function<QCoro::Task<std::optional<QString>>(QString)> validate = {};
    std::optional<int> maxLength = {};
};
// The accepted text, or none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> showTextInputDialog(QWidget *context, DtTextInputDialog dialog);

// The text-input dialog's frame with its field and submit steps; shown by
// showTextInputDialog, exposed for the gallery and tests.
class DtTextInputDialogFrame : public DtDialog {
    Q_OBJECT
public:
    DtTextInputDialogFrame(QWidget *context, DtTextInputDialog dialog);
    DtTextField *field() const { return m_field; }
    bool isBusy() const { return m_busy; }
    std::optional<QString> errorText() const;
    // Enter in the field and the primary action: validate, then close with the text.
    void submit();

private:
    QCoro::Task<> runSubmit();
    void setBusy(bool busy);
    DtTextInputDialog m_dialog;
    DtTextField *m_field;
    bool m_busy = false;
};

} // namespace qn
