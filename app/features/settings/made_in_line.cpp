#include "app/features/settings/made_in_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"

namespace qn {

namespace {
const QString kFlag = QStringLiteral("\U0001F1E7\U0001F1F7");
constexpr double kFontSize = 12;
const char *kFlagPicture = ":/component_qn/assets/images/brazil_flag.svg";
constexpr double kFlagPad = 1;

// The flag's room in the line: the picture's own proportions at a little more
// than a capital's height, and a pixel on each side; no wide gaps beside it.
QSizeF flagSize(const QFontMetricsF &m) {
    const QSizeF picture = QSvgRenderer(QString::fromLatin1(kFlagPicture)).defaultSize();
    const double height = std::round(m.capHeight() * 1.15);
    const double width =
        picture.height() > 0 ? height * picture.width() / picture.height() : height * 1.43;
    return {std::ceil(width) + 2 * kFlagPad, height};
}
} // namespace

MadeInLine::MadeInLine(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text) {
    setObjectName(QStringLiteral("settings-made-in-brazil"));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString MadeInLine::before() const {
    const qsizetype at = m_text.indexOf(kFlag);
    return at < 0 ? m_text : m_text.left(at);
}

QString MadeInLine::after() const {
    const qsizetype at = m_text.indexOf(kFlag);
    return at < 0 ? QString() : m_text.mid(at + kFlag.size());
}

QSize MadeInLine::sizeHint() const {
    const QFontMetricsF m(dtTextStyle(this, kFontSize).font);
    const double width =
        m.horizontalAdvance(before()) + flagSize(m).width() + m.horizontalAdvance(after());
    // Wide enough to take the footer's whole width, so the line is centred in it.
    return {std::max(2000, static_cast<int>(std::ceil(width))),
            static_cast<int>(std::ceil(m.height()))};
}

QSize MadeInLine::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void MadeInLine::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QnTextStyle style = dtTextStyle(this, kFontSize, themePaletteOf(this).text);
    p.setFont(style.font);
    p.setPen(style.colour);
    const QFontMetricsF m(style.font);
    const bool hasFlag = m_text.contains(kFlag);
    const QSizeF flagBox = flagSize(m);
    const double flagWidth = hasFlag ? flagBox.width() : 0;
    const double full = m.horizontalAdvance(before()) + flagWidth + m.horizontalAdvance(after());
    if (full > width()) {
        // Too long for the footer: the plain text, cut.
        p.drawText(rect(), Qt::AlignCenter, m.elidedText(m_text, Qt::ElideRight, width()));
        return;
    }
    double x = (width() - full) / 2;
    const double baseline = (height() - m.height()) / 2 + m.ascent();
    p.drawText(QPointF(x, baseline), before());
    x += m.horizontalAdvance(before());
    if (hasFlag) {
        // On the text's baseline, as tall as a capital letter and a little more.
        QSvgRenderer flag(QString::fromLatin1(kFlagPicture));
        const QRectF box(x + kFlagPad, baseline - flagBox.height(), flagBox.width() - 2 * kFlagPad,
                         flagBox.height());
        flag.render(&p, box);
        x += flagWidth;
    }
    p.drawText(QPointF(x, baseline), after());
}

MadeInLine *buildMadeInLine(const QString &text) {
    return new MadeInLine(text);
}

} // namespace qn
