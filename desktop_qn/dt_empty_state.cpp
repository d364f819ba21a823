/*
 * Builds a centred column of icon, title, message and action row, assembled once in the
 * constructor. A part that was not given leaves out its spacing along with its widget. Height
 * depends on width throughout: the labels wrap and the action row breaks into lines, so the
 * layouts work out the height for the width at hand, and sizeHint asks for it at the maximum
 * width.
 */
#include "desktop_qn/dt_empty_state.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_heading.h"
#include "desktop_qn/dt_styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qn {

namespace {
constexpr int kPad = 24;
constexpr int kIconSize = 32;
constexpr int kIconSpace = 12;
constexpr int kMessageSpace = 8;
constexpr int kActionsSpace = 16;
constexpr int kActionGap = 8;

// The empty state's texts are centred and wrap.
void centreAndWrap(QLabel *label) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

// Lays its widgets out in centred rows, wrapping with a gap between items and lines.
class WrapRow : public QWidget {
public:
    WrapRow(std::vector<QWidget *> items, QWidget *parent)
        : QWidget(parent)
        , m_items(std::move(items)) {
        for (QWidget *item : m_items)
            item->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // The size with all items on one line: widths 80 and 60 give 80 + 8 + 60 = 148, and the
    // tallest item sets the height. The gap is added only once w is above 0, so none comes before
    // the first item.
    QSize sizeHint() const override {
        int w = 0;
        int h = 0;
        for (QWidget *item : m_items) {
            w += item->sizeHint().width() + (w ? kActionGap : 0);
            h = std::max(h, item->sizeHint().height());
        }
        return {w, h};
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Both heightForWidth and resizeEvent use this, so the height reported and the layout applied
    // follow the same line breaks. With apply off it only measures and moves nothing. The first
    // loop sorts the items into lines, the second positions them.
    int place(int width, bool apply) const {
        // Starts with one empty line, so that lines.back() is valid for the first item.
        std::vector<std::vector<QWidget *>> lines(1);
        int lineW = 0;
        for (QWidget *item : m_items) {
            const int w = item->sizeHint().width();
            // A line takes its first item whatever its width, so an item wider than the row stands
            // alone and leaves no empty line before it. Three items of 100 in a width of 220: 100
            // + 8 + 100 = 208 fits, 208 + 8 + 100 = 316 does not, so the third starts a new line.
            if (!lines.back().empty() && lineW + kActionGap + w > width) {
                lines.emplace_back();
                lineW = 0;
            }
            lineW += (lines.back().empty() ? 0 : kActionGap) + w;
            lines.back().push_back(item);
        }
        int y = 0;
        for (const auto &line : lines) {
            int total = 0;
            int lineH = 0;
            for (QWidget *item : line) {
                total += item->sizeHint().width() + (total ? kActionGap : 0);
                lineH = std::max(lineH, item->sizeHint().height());
            }
            // Half the space left over goes before the line: (220 - 208) / 2 = 6. A line wider
            // than the row starts at 0 instead of a negative x, so its beginning stays visible.
            int x = std::max(0, (width - total) / 2);
            for (QWidget *item : line) {
                const QSize hint = item->sizeHint();
                // Items lower than their line are centred vertically in it.
                if (apply)
                    item->setGeometry(x, y + (lineH - hint.height()) / 2, hint.width(),
                                      hint.height());
                x += hint.width() + kActionGap;
            }
            y += lineH + kActionGap;
        }
        // Takes off the gap added after the last line: two lines of 28 give y = 72 and a height of
        // 64. Without items the one empty line leaves y at 8, and the result is 0.
        return std::max(0, y - kActionGap);
    }
    std::vector<QWidget *> m_items;
};

// The 32 px icon in secondaryText, read from the palette at paint time.
class SecondaryIcon : public QWidget {
public:
    SecondaryIcon(QnIcons icon, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon) {
        setFixedSize(kIconSize, kIconSize);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintQnIcon(p, QPointF(0, 0), kIconSize, m_icon, themePaletteOf(this).secondaryText,
                    componentSettingsOf(this));
    }

private:
    QnIcons m_icon;
};
} // namespace

DtEmptyState::DtEmptyState(const QString &title, std::optional<QString> message,
                           std::optional<QnIcons> icon, std::vector<QWidget *> actions,
                           QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions)) {
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new QWidget(this);
    // As wide as the pane up to the maximum, centred, so the texts wrap at that
    // width rather than at their own narrowest.
    box->setMaximumWidth(kMaxWidth);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addStretch(0);
    outer->addWidget(box, 1, Qt::AlignVCenter);
    outer->addStretch(0);

    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(kPad, kPad, kPad, kPad);
    column->setSpacing(0);
    // Without an icon m_icon stays null, and so does m_message without a message; callers of
    // iconView and messageView must allow for that.
    if (icon) {
        m_icon = new SecondaryIcon(*icon, box);
        column->addWidget(m_icon, 0, Qt::AlignHCenter);
        column->addSpacing(kIconSpace);
    }
    auto *titleLabel = new DtStyledLabel(title, dialogTitleStyle, box);
    centreAndWrap(titleLabel);
    m_title = titleLabel;
    dtMarkAsHeading(m_title);
    column->addWidget(m_title);
    if (message) {
        column->addSpacing(kMessageSpace);
        auto *messageLabel = new DtStyledLabel(
            *message,
            [](const QWidget *c) {
                return bodyStyle(c).withColour(themePaletteOf(c).secondaryText);
            },
            box);
        centreAndWrap(messageLabel);
        m_message = messageLabel;
        column->addWidget(m_message);
    }
    if (!m_actions.empty()) {
        column->addSpacing(kActionsSpace);
        // The row becomes the parent of the action widgets and deletes them with itself; m_actions
        // keeps plain pointers to the same widgets.
        column->addWidget(new WrapRow(m_actions, box));
    }
}

QSize DtEmptyState::sizeHint() const {
    return {kMaxWidth, heightForWidth(kMaxWidth)};
}

} // namespace qn
