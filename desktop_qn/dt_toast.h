#pragma once

// Toasts: short notices in the bottom-right corner of the window, above its
// dialogs. At most three are visible; the oldest goes at once when a fourth
// comes. Each leaves after its duration unless the pointer rests on it.
//
//   showToast(this, l10n->tagDeleted(), DtToastKind::success);   // free function
//   toastService().showToast(this, text, {.actionLabel = …, .onAction = …});

#include "component_qn/design_tokens.h"
#include "desktop_qn/dt_button_kind.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace qn {

class DtOverlayLayer;
class DtTextBlock;
class DtButton;
class DtIconButton;

inline constexpr std::chrono::milliseconds kDtToastDuration{5000};

// One visible toast; a value.
struct DtToast {
    int id = 0;
    QString message = {};
    std::function<void()> onAction = {};
    std::optional<QString> actionLabel = {};
    DtToastKind kind = DtToastKind::info;
    // Zero or less: stays until closed.
    std::chrono::milliseconds duration = kDtToastDuration;
};

struct DtToastOptions {
    std::optional<QString> actionLabel = {};
    std::function<void()> onAction = {};
    DtToastKind kind = DtToastKind::info;
    std::chrono::milliseconds duration = kDtToastDuration;
};

// The app-wide toast service: the visible toasts and the layer that shows them.
class ToastService : public QObject {
    Q_OBJECT
public:
    static constexpr int kLimit = 3;

    explicit ToastService(QObject *parent = nullptr);
    ~ToastService() override;

    void showToast(QWidget *context, const QString &message, DtToastOptions options = {});
    // An id that is not visible changes nothing.
    void dismissToast(int id);

    // Oldest first.
    const std::vector<DtToast> &visibleToasts() const { return m_toasts; }
    DtOverlayLayer *layer() const { return m_layer; }

signals:
    // A new list was published.
    void toastsChanged();

private:
    void publish(std::vector<DtToast> toasts);
    void removeLayer();
    std::vector<DtToast> m_toasts;
    int m_nextId = 0;
    QPointer<DtOverlayLayer> m_layer;
    QPointer<QWidget> m_root;
};

// The service the free showToast uses. The application registers its
// service here; without one, a process-wide instance serves.
ToastService &toastService();
void setToastServiceLookup(std::function<ToastService *()> lookup);

// Shows a toast through the looked-up service; the duration only when given.
void showToast(QWidget *context, const QString &message, DtToastKind kind = DtToastKind::info,
               std::optional<std::chrono::milliseconds> duration = std::nullopt);

// One toast card: icon, message (at most three lines), the optional action
// and the close button. Keeps its own timer, paused while hovered.
class DtToastCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static constexpr double kRadius = tokens::kSurfaceRadius;

    DtToastCard(const DtToast &toast, std::function<void()> onDismiss, QWidget *parent = nullptr);
    int toastId() const { return m_toast.id; }
    const DtToast &toast() const { return m_toast; }
    bool isTimerRunning() const { return m_timer.isActive(); }
    int remainingMs() const { return m_timer.remainingTime(); }
    DtButton *actionButton() const { return m_action; }
    DtIconButton *closeButton() const { return m_close; }
    DtTextBlock *messageBlock() const { return m_message; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    bool event(QEvent *) override;

private:
    void restartTimer();
    int messageLeft() const;
    // Beside the message the action would cut it short: the message then takes
    // the width and the action goes under it.
    bool actionBelow(int width) const;
    DtToast m_toast;
    std::function<void()> m_onDismiss;
    DtTextBlock *m_message;
    DtButton *m_action = nullptr;
    DtIconButton *m_close;
    QTimer m_timer;
    bool m_shown = false;
};

// The column of cards the toast layer shows, newest at the bottom.
class DtToastColumn : public QWidget {
    Q_OBJECT
public:
    // Room around the cards for their shadows.
    static constexpr int kShadowMargin = 12;
    static constexpr int kEdge = 16;
    static constexpr int kGap = 8;

    explicit DtToastColumn(ToastService *service, QWidget *parent = nullptr);
    std::vector<DtToastCard *> cards() const;
    DtToastCard *card(int id) const;
    QSize sizeHint() const override;
    // Bottom-right of area, the cards 16 px from its edges.
    static QRect placeIn(const QRect &area, QWidget *column);
    // Builds the cards of the service's visible list, keeping those it has.
    void sync();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void place();
    QPointer<ToastService> m_service;
    std::vector<DtToastCard *> m_cards;
};

} // namespace qn
