#pragma once

#include "component_qn/design_tokens.h"
#include "desktop_qn/dt_title_bar_area.h"
#include "desktop_qn/shortcut_pair.h"

#include <QHBoxLayout>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>
#include <vector>

namespace qn {

// The 44 px window toolbar: leading views, the title taking the rest, the
// actions; the whole bar is a title bar area.
class DtToolbar : public QWidget {
    Q_OBJECT
public:
    DtToolbar(QWidget *title, const std::vector<QWidget *> &leading,
              const std::vector<QWidget *> &actions, QWidget *parent = nullptr,
              std::optional<DtWindowActions> windowActions = std::nullopt);
    DtTitleBarArea *titleBarArea() const { return m_area; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    DtTitleBarArea *m_area;
};

struct DtMetaEntry {
    QString text;
    // Announced to assistive technology when it changes.
    bool live = false;
    friend bool operator==(const DtMetaEntry &, const DtMetaEntry &) = default;
};

// Entries separated by a middot, each one line with an ellipsis.
class DtMetaLine : public QWidget {
    Q_OBJECT
public:
    DtMetaLine(std::vector<DtMetaEntry> entries, Qt::Alignment alignment,
               QWidget *parent = nullptr);
    void setEntries(std::vector<DtMetaEntry> entries);
    const std::vector<DtMetaEntry> &entries() const { return m_entries; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The entry texts as drawn in the given width, elided where they must give way.
    QStringList drawnTexts(int width) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::vector<DtMetaEntry> m_entries;
    Qt::Alignment m_alignment;
};

// The status header: start entries taking the room, end entries at most 60 %.
class DtHeaderBar : public QWidget {
    Q_OBJECT
public:
    DtHeaderBar(std::vector<DtMetaEntry> startEntries, std::vector<DtMetaEntry> endEntries,
                QWidget *parent = nullptr);
    DtMetaLine *startLine() const { return m_start; }
    DtMetaLine *endLine() const { return m_end; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    DtMetaLine *m_start;
    DtMetaLine *m_end;
};

// A settings row: title, optional description, the control beside them from
// 440 px on, below them when narrower.
class DtSettingRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBesideFrom = 440;
    DtSettingRow(const QString &title, const QString &description, QWidget *control,
                 QWidget *parent = nullptr);
    bool isControlBeside() const { return width() >= kBesideFrom; }
    QWidget *control() const { return m_control; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *event) override;

private:
    struct Layout {
        QRectF title, description;
        QRect control;
        int height;
    };
    Layout layoutFor(int width) const;
    QString m_title;
    QString m_description;
    QWidget *m_control;
};

// A shortcut's text for the running platform.
class DtShortcutHint : public QWidget {
    Q_OBJECT
public:
    explicit DtShortcutHint(const ShortcutPair &shortcut, QWidget *parent = nullptr,
                            std::optional<QnTextStyle> style = std::nullopt);
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QnTextStyle style() const;
    ShortcutPair m_shortcut;
    std::optional<QnTextStyle> m_style;
};

// The raised surface of floating panels: background fill, shadow, radius 8
// and an outline over the content. The content sits inside the rounded box
// and is expected to leave the corners unpainted.
class DtSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShadowMargin = 12;
    explicit DtSurface(QWidget *child, QWidget *parent = nullptr);
    QRectF surfaceRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *event) override;

private:
    QWidget *m_child;
    class Outline;
    Outline *m_outline;
};

// Shows `width` of a child laid out at `fullWidth`, aligned to the top right,
// so a shrinking width hides the child from its left edge. While hidden the
// child takes no pointer input, no focus and leaves the accessibility tree.
class DtClipRevealPanel : public QWidget {
    Q_OBJECT
public:
    DtClipRevealPanel(QWidget *child, int width, int fullWidth, bool visible,
                      QWidget *parent = nullptr);
    void setWidths(int width, int fullWidth);
    void setRevealed(bool visible);
    bool isRevealed() const { return m_visible; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void place();
    QWidget *m_child;
    int m_width;
    int m_fullWidth;
    bool m_visible;
};

// Animates changes of its child's size over 250 ms (ease-out cubic) when
// animate is set; immediate otherwise.
class DtAnimatedResize : public QWidget {
    Q_OBJECT
public:
    DtAnimatedResize(QWidget *child, bool animate, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize shownSize() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void retarget();
    QWidget *m_child;
    bool m_animate;
    QSize m_shown;
    QVariantAnimation m_animation;
};

// Fills its space with the child; a click anywhere on it runs onTap.
class DtTapArea : public QWidget {
    Q_OBJECT
public:
    DtTapArea(std::function<void()> onTap, QWidget *child = nullptr, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    std::function<void()> m_onTap;
    QWidget *m_child;
};

// A small caption in captionStyle, wrapping freely.
class DtListCaption : public QWidget {
    Q_OBJECT
public:
    explicit DtListCaption(const QString &text, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
};

} // namespace qn
