/*
 * Shows a strip telling that the open entry changed or was deleted elsewhere, and turns the notice
 * into text for the clipboard. The free functions hold the wording and the copied text; the widget
 * keeps the last notice and two callbacks. A notice enters through render, which fills the label
 * and decides whether copying is offered, and event renders it again once the catalogues can be
 * reached. Both buttons just call back, so the owner does the copying and the closing.
 */
#include "app/editor/notice_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "app/editor/entry_actions.h"
#include "app/l10n/app_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_icon.h"
#include "component_qn/qn_scope.h"
#include "core/log.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {
namespace {

constexpr int kIconSize = 16;
constexpr int kPadding = 10;
constexpr int kGap = 8;
constexpr double kRadius = 8.0;
constexpr int kTextSize = 13;

} // namespace

QString noticeMessage(const EditorNotice &notice, const AppLocalizations &app) {
    // A name made only of spaces counts as unknown, so "  " gives the sentence without a device.
    const bool named = notice.deviceName && !notice.deviceName->trimmed().isEmpty();
    if (notice.kind == EditorNoticeKind::changedElsewhere)
        return named ? app.thisEntryAlsoChanged(*notice.deviceName) : app.thisEntryAlsoChangedOn();
    return named ? app.thisEntryWasDeleted(*notice.deviceName) : app.thisEntryWasDeletedOn();
}

// A title " Rome " with the text "Day 1" gives "Rome", a blank line and "Day 1". With both blank
// the result is an empty string, which render takes as nothing to copy and hides the button.
QString noticeCopyText(const EditorNotice &notice) {
    QStringList parts;
    for (const QString &part : {notice.title.trimmed(), notice.content.trimmed()})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral("\n\n"));
}

void copyNoticeText(const EditorNotice &notice, EntryActionsView &view, const QString &textCopied) {
    try {
        view.setClipboardText(noticeCopyText(notice));
    } catch (const std::exception &error) {
        logError("entrada: falha ao copiar: ", error);
        return;
    }
    // Checked after the copy: the text reaches the clipboard even when the view is not shown, and
    // just the toast is dropped.
    if (view.isShown())
        view.showToast(ToastKind::success, textCopied);
}

NoticeBanner::NoticeBanner(QWidget *parent)
    : QWidget(parent)
    , m_icon(new QnIcon(QnIcons::info, kIconSize, std::nullopt, this))
    , m_message(new QLabel(this))
    , m_copyButton(new DtButton(DtButtonKind::text, QString(), this))
    , m_close(new DtIconButton(QnIcons::close, desktopQnLocalizationsOf(this)->close(), 28, this)) {
    setObjectName(QStringLiteral("editor-notice"));
    // Device names come from outside: never read as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_copyButton->setObjectName(QStringLiteral("editor-notice-copy"));
    m_copyButton->setOnPressed([this] {
        if (m_copy && m_notice)
            m_copy(*m_notice);
    });
    m_close->setObjectName(QStringLiteral("editor-notice-close"));
    m_close->setOnPressed([this] {
        if (m_dismiss)
            m_dismiss();
    });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, kPadding / 2, kPadding / 2, kPadding / 2);
    row->setSpacing(kGap);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_message, 1);
    row->addWidget(m_copyButton, 0, Qt::AlignVCenter);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    restyle();
}

void NoticeBanner::setCopyAction(std::function<void(const EditorNotice &)> copy) {
    m_copy = std::move(copy);
}
void NoticeBanner::setDismissAction(std::function<void()> dismiss) {
    m_dismiss = std::move(dismiss);
}

void NoticeBanner::render(const EditorNotice &notice) {
    // Kept first, because event passes this same notice back in when the banner is shown or gets
    // another parent. Without it, a render made before the catalogue was reachable would leave the
    // message empty.
    m_notice = notice;
    const auto app = appLocalizationsOf(this);
    m_message->setText(app ? noticeMessage(notice, *app) : QString());
    const bool copyable = !noticeCopyText(notice).isEmpty();
    if (app)
        m_copyButton->setLabel(notice.kind == EditorNoticeKind::changedElsewhere
                                   ? app->copyOtherVersionText()
                                   : app->copyText());
    m_copyButton->setVisible(copyable);
    m_close->setTooltip(desktopQnLocalizationsOf(this)->close());
    setAccessibleName(m_message->text());
    restyle();
}

QString NoticeBanner::message() const {
    return m_message->text();
}
bool NoticeBanner::showsCopy() const {
    // isHidden reflects the explicit setVisible call in render, so the answer also holds before
    // the banner itself is on screen, where isVisible would be false.
    return !m_copyButton->isHidden();
}

void NoticeBanner::restyle() {
    const ThemePalette palette = themePaletteOf(this);
    const QnTextStyle style = dtTextStyle(this, kTextSize, palette.text, 500);
    m_message->setFont(style.font);
    // QLabel draws plain text in the palette's WindowText colour, so the style's colour has to be
    // set there as well as the font.
    QPalette pal = m_message->palette();
    pal.setColor(QPalette::WindowText, style.colour);
    m_message->setPalette(pal);
    m_icon->setColour(palette.accent);
}

bool NoticeBanner::event(QEvent *e) {
    if (e->type() == kQnScopeChangedEvent)
        restyle();
    // The catalogues are found up the parent chain, which may come later.
    if ((e->type() == QEvent::Show || e->type() == QEvent::ParentChange) && m_notice)
        render(*m_notice);
    return QWidget::event(e);
}

void NoticeBanner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette palette = themePaletteOf(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // High contrast: the page's own background inside a 2 px edge in the text colour.
    const double edge = palette.highContrast ? 2.0 : 1.0;
    p.setBrush(palette.highContrast ? palette.background : palette.surfaceAlt);
    p.setPen(QPen(palette.highContrast ? palette.highContrastBorder() : palette.borderTone, edge));
    // The inset grows with the edge so that the stroke's outer side stays 0.5 px inside the
    // widget: a 1 px pen runs at 1.0, a 2 px pen at 1.5.
    p.drawRoundedRect(box.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2), kRadius, kRadius);
}

} // namespace qn
