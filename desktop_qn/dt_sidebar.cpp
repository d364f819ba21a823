#include "desktop_qn/dt_sidebar.h"

#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_title_bar_area.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qn {

namespace {
constexpr int kStripPadX = 8;
constexpr int kListEndSpacer = 8;
constexpr int kFooterPad = 4;

// The 1 px divider above the footer, in the separator colour.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent)
        : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const ThemePalette &palette = themePaletteOf(this);
        p.fillRect(rect(),
                   palette.highContrast ? palette.highContrastBorder() : palette.separator());
    }
};
} // namespace

DtSidebar::DtSidebar(std::vector<QWidget *> children, QWidget *footer, bool contentUnderTitleBar,
                     const QString &semanticLabel, QWidget *parent)
    : QWidget(parent)
    , m_footer(footer) {
    setAccessibleName(semanticLabel);
    // It fills all of itself with an opaque colour: Qt leaves what it covers out of the
    // fills of the widgets below, which would otherwise paint the window over again.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_strip = new QWidget(this);
    m_strip->setFixedHeight(kTitleBarStrip);
    m_strip->setContentsMargins(kStripPadX, 0, kStripPadX, 0);
    new DtTitleBarArea(m_strip);
    column->addWidget(m_strip);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the rows, never to the frame around them.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_scroll->setWidget(content);
    // The rows lie on the panel colour: neither the viewport nor the content
    // paints a background of its own (setWidget turns it on).
    content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    m_divider = new Divider(this);
    column->addWidget(m_divider);

    if (m_footer) {
        auto *footerBox = new QWidget(this);
        auto *footerLayout = new QVBoxLayout(footerBox);
        footerLayout->setContentsMargins(kFooterPad, kFooterPad, kFooterPad, kFooterPad);
        footerLayout->addWidget(m_footer);
        column->addWidget(footerBox);
    }
    setChildren(std::move(children));
    setContentUnderTitleBar(contentUnderTitleBar);
}

void DtSidebar::setChildren(std::vector<QWidget *> children) {
    for (QWidget *old : m_children)
        if (std::find(children.begin(), children.end(), old) == children.end())
            old->deleteLater();
    while (QLayoutItem *item = m_rows->takeAt(0))
        delete item;
    m_children = std::move(children);
    for (QWidget *child : m_children)
        m_rows->addWidget(child);
    m_rows->addSpacing(kListEndSpacer);
    m_rows->addStretch(1);
}

void DtSidebar::setContentUnderTitleBar(bool under) {
    m_strip->setVisible(under);
}

void DtSidebar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), themePaletteOf(this).panel);
}

} // namespace qn
