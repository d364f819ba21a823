#pragma once

// The in-window overlay host: every dialog, popover, context menu and toast of
// the kit is a layer on it, drawn by the kit over the window's own widgets.
//
//   DtOverlayHost::of(widget)          host of the widget's overlay root: the
//                                      nearest ancestor marked with markAsRoot,
//                                      else its window; created on first use.
//   host->open(context, content, opts) a new layer on top, owning content;
//                                      content is placed by opts.placement in
//                                      the root's rect, again on every resize.
//   co_await layer->answer()           std::optional<QVariant>: the value the
//                                      layer closed with; none when dismissed,
//                                      when its owner (the context) or the
//                                      window goes away, or the window is
//                                      hidden. Resumes from the event loop,
//                                      never inside a destructor, exactly once.
//   layer->close(value) / dismiss()    completes it; the layer is deleted later.
//   layer->setOnClosed(fn)             the same answer as a callback.
//   layer->setContent(widget)          content built after opening, inside the
//                                      layer (to read the caller's scope).
//   layer->setKeyHandler(fn)           sees the layer's key presses first.
//
// Built on it: dt_dialog.h (showDtDialog, confirmDialog, askKeepOrContinue,
// confirmDiscardChanges, showTextInputDialog, openDtDialog for own frames),
// dt_progress_dialog.h, dt_toast.h (ToastService, showToast),
// dt_context_menu.h (showDtContextMenu, buildMenuRows) and dt_popover.h.
//
// Kinds (DtLayerKind):
//   dialog  modal: a barrier in dialogBarrierColor takes every press beneath;
//           a press on it dismisses when barrierDismissible.
//   popup   modal like a dialog, with a transparent barrier (popovers).
//   menu    presses outside it close it and still reach what lies beneath;
//           takes the focus.
//   toast   takes no focus and no presses outside its content; always on top.
// While a dialog, popup or menu is the top layer of a root, the focus stays
// inside it (Tab and Backtab cycle within it), window shortcuts do not fire,
// and Escape reaches the layer's escape handler (default: dismiss). When it
// closes, the focus goes back where it was when it opened, if that is still
// there. A layer carries the caller's palette, kit configuration, motion flag
// and catalogues (and follows them while open), so it draws as the calling
// view does.

#include "component_qn/qn_scope.h"

#include <QImage>
#include <QPointer>
#include <QVariant>
#include <QVariantAnimation>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QTimer;

namespace qn {

enum class DtLayerKind { dialog, popup, menu, toast };

class DtOverlayLayer;

struct DtLayerOptions {
    DtLayerKind kind = DtLayerKind::dialog;
    // dialog and popup: a press on the barrier dismisses the layer.
    bool barrierDismissible = true;
    // Where the content goes inside area (the root's rect, in the layer's
    // coordinates). Default: centred at its size hint, within area.
    std::function<QRect(const QRect &area, QWidget *content)> placement = {};
    // Closing or deleting the context (the owner) dismisses the layer. Toasts
    // outlive the view that showed them.
    bool closesWithOwner = true;
    // Paints popoverShadows behind the content, with this corner radius.
    std::optional<double> contentShadowRadius = {};
    // The layer's object name, for tests and automation ("DtDialog", "DtContextMenu").
    QString debugLabel = {};
};

// What co_await on a layer gives: the value it closed with, or none.
class DtLayerAnswer {
public:
    struct State {
        bool done = false;
        std::optional<QVariant> value;
        std::vector<std::coroutine_handle<>> waiters;
    };
    explicit DtLayerAnswer(std::shared_ptr<State> state)
        : m_state(std::move(state)) {}
    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> waiter) const { m_state->waiters.push_back(waiter); }
    std::optional<QVariant> await_resume() const { return m_state->value; }
    bool isDone() const { return m_state->done; }

private:
    std::shared_ptr<State> m_state;
};

// One layer: the barrier (for modal kinds) and the content placed on it.
class DtOverlayLayer : public QnScope {
    Q_OBJECT
public:
    ~DtOverlayLayer() override;

    DtLayerKind kind() const { return m_options.kind; }
    bool isModal() const {
        return m_options.kind == DtLayerKind::dialog || m_options.kind == DtLayerKind::popup;
    }
    bool takesFocus() const { return m_options.kind != DtLayerKind::toast; }
    bool isOpen() const { return !m_state->done; }
    QWidget *content() const { return m_content; }
    // Puts content on a layer opened without one (content built inside the
    // layer, to read the caller's palette and texts); the layer owns it.
    void setContent(QWidget *content);
    QWidget *owner() const { return m_owner; }
    QRect contentGeometry() const;
    // The part of the layer a dialog's frame paints over whole (none for other kinds):
    // the layer draws nothing there.
    QRect coveredByContent() const;

    void close(const QVariant &value);
    void dismiss();
    DtLayerAnswer answer() const { return DtLayerAnswer(m_state); }
    void setOnClosed(std::function<void(const std::optional<QVariant> &)> onClosed);

    // Escape while the focus is inside the layer (or it is the top modal layer);
    // return true when handled. Default: dismiss.
    void setOnEscape(std::function<bool()> onEscape) { m_onEscape = std::move(onEscape); }
    // Sees every key press meant for a widget inside the layer before that
    // widget does; return true to consume it.
    void setKeyHandler(std::function<bool(QKeyEvent *)> handler) {
        m_keyHandler = std::move(handler);
    }
    void setBarrierDismissible(bool dismissible) { m_options.barrierDismissible = dismissible; }
    // Reorders the layer's Tab stops, given in the focus chain's order (a
    // frame whose parts are built at different times); default: that order.
    using TabOrder = std::function<std::vector<QWidget *>(std::vector<QWidget *>)>;
    void setTabOrder(TabOrder order) { m_tabOrder = std::move(order); }
    std::vector<QWidget *> orderedTabStops(std::vector<QWidget *> chain) const {
        return m_tabOrder ? m_tabOrder(std::move(chain)) : chain;
    }

    // Places the content again (the host does it on every resize of the root).
    void relayout();
    // Extra rects (in layer coordinates) that belong to the layer besides the
    // content, such as submenu panels; for menus and toasts they take presses.
    void setExtraRegions(const std::vector<QRect> &rects);
    // Whether a global position lies on the layer's own content or regions.
    bool containsGlobal(const QPoint &global) const;
    // Moves the focus to the first focusable widget inside, else the content.
    void focusFirst();
    // The barrier's colour as painted now (transparent for popups and menus).
    QColor barrierColour() const;

    // Whether the layer paints the window beneath from the picture taken when it
    // opened (while its barrier fades in) rather than over the live widgets.
    bool paintsStillBackdrop() const { return !m_backdrop.isNull(); }
    const QImage &stillBackdrop() const { return m_backdrop; }

    // What the host calls for a key press inside the layer: the key handler,
    // then Escape. Return true when consumed.
    bool runKeyHandler(QKeyEvent *event);
    bool handleEscape();

signals:
    void closed(const QVariant &value, bool dismissed);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    bool event(QEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class DtOverlayHost;
    DtOverlayLayer(QWidget *root, QWidget *owner, QWidget *content, DtLayerOptions options);
    void finish(std::optional<QVariant> value);
    void updateMask();
    // Takes the owner's palette, kit configuration and motion flag again.
    void refreshScope();
    void takeBackdrop();
    // Back to painting over the live widgets, which show what changed meanwhile.
    void dropBackdrop();
    static bool layerOfClosed(const QWidget *widget);

    DtLayerOptions m_options;
    QPointer<QWidget> m_owner;
    QWidget *m_content;
    QPointer<QWidget> m_focusBefore;
    std::shared_ptr<DtLayerAnswer::State> m_state;
    std::function<void(const std::optional<QVariant> &)> m_onClosed;
    std::function<bool()> m_onEscape;
    TabOrder m_tabOrder;
    std::function<bool(QKeyEvent *)> m_keyHandler;
    std::vector<QRect> m_extraRegions;
    double m_barrierOpacity = 1.0;
    // The window beneath during the fade: each frame of it repaints the barrier
    // over this picture instead of every widget beneath (a third of it the
    // timeline's rows).
    QImage m_backdrop;
    QVariantAnimation *m_fade = nullptr;
    bool m_tearingDown = false;
};

class DtOverlayHost : public QObject {
    Q_OBJECT
public:
    // The host of the context's overlay root, created on first use.
    static DtOverlayHost *of(QWidget *context);
    // The host of the root if one exists; never creates one.
    static DtOverlayHost *existing(const QWidget *root);
    // Makes widget an overlay root of its own (kit gallery previews, tests):
    // layers opened from inside it cover it instead of its window.
    static void markAsRoot(QWidget *widget);
    static QWidget *rootOf(QWidget *context);

    QWidget *root() const { return m_root; }
    DtOverlayLayer *open(QWidget *context, QWidget *content, DtLayerOptions options = {});
    // Open layers, bottom to top.
    std::vector<DtOverlayLayer *> layers() const;
    // The top layer that takes the focus (dialog, popup or menu), or null.
    DtOverlayLayer *topFocusLayer() const;
    bool hasModalLayer() const;
    // Dismisses every open layer, the top first.
    void dismissAll();
    // Readies, on a pool thread, the memory of the still picture the next dialog takes of
    // the window at its present size, and again after each resize (each dialog readies
    // the one after it).
    void prepareBackdrop();
    // Whether that memory is ready for the window's present size.
    bool hasSpareBackdrop() const;

    // The layer a widget lies in, or null.
    static DtOverlayLayer *layerOf(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class DtOverlayLayer;
    explicit DtOverlayHost(QWidget *root);
    void layerClosing(DtOverlayLayer *layer);
    void restack();
    QWidget *m_root;
    std::vector<QPointer<DtOverlayLayer>> m_layers;
    // Once a spare picture is asked for, a resize readies one of the new size.
    QTimer *m_spareTimer = nullptr;
};

} // namespace qn
