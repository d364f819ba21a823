/*
 * Shows a progress dialog that follows a model. The model's setters emit changed only when a value
 * differs, and the body answers each signal by refreshing the text, the bar, the percentage and
 * the button from the model. Cancelling records the request in the model first and then calls the
 * owner's callback; it does not close anything. The owner closes the layer when the work has
 * ended.
 */
#include "desktop_qn/dt_progress_dialog.h"

#include "component_qn/design_tokens.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "component_qn/qn_progress_bar.h"
#include "desktop_qn/dt_text_block.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

namespace qn {

namespace {
// Used twice: between the status and the row under it, and between the bar and the percentage.
constexpr int kGap = 12;

// Names are compared exactly, in ICU's spelling with an underscore (en_GB). The list is collected
// on the first call and kept; the array belongs to ICU and must not be freed.
bool numberFormatterKnows(const QString &name) {
    static const QStringList available = [] {
        QStringList names;
        int32_t count = 0;
        const icu::Locale *locales = icu::NumberFormat::getAvailableLocales(count);
        for (int32_t i = 0; i < count; ++i)
            names << QString::fromLatin1(locales[i].getName());
        return names;
    }();
    return available.contains(name);
}

// The status line and the progress row, one under the other.
class ProgressContent : public QWidget {
public:
    ProgressContent(std::optional<double> value, const QString &title)
        : m_status(new DtTextBlock(
              QString(),
              [](const QWidget *w) {
                  return bodyStyle(w).withColour(themePaletteOf(w).text).withWrapping();
              },
              this))
        , m_bar(new QnProgressBar(value, title, this))
        , m_percent(new DtTextBlock(
              QString(), [](const QWidget *w) { return captionStyle(w).withTabularFigures(); },
              this)) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Has to add up the same parts that resizeEvent lays out: a status 20 high and a row 16 high
    // need 20 + 12 + 16 = 48.
    int heightForWidth(int width) const override {
        return m_status->heightForWidth(width) + kGap + rowHeight();
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    DtTextBlock *status() const { return m_status; }
    QnProgressBar *bar() const { return m_bar; }
    DtTextBlock *percent() const { return m_percent; }

protected:
    void resizeEvent(QResizeEvent *) override {
        const int w = width();
        const int statusHeight = m_status->heightForWidth(w);
        m_status->setGeometry(0, 0, w, statusHeight);
        const int top = statusHeight + kGap;
        const int row = rowHeight();
        int barWidth = w;
        // isVisibleTo rather than isVisible, which stays false until the dialog is on screen and
        // would leave the percentage out of the first layout.
        if (m_percent->isVisibleTo(this)) {
            const int pw = m_percent->sizeHint().width();
            // At width 400 with a percentage 30 wide the bar gets 358. From right to left the
            // percentage sits at 0 and the bar starts at 42.
            barWidth = qMax(0, w - kGap - pw);
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            m_percent->setGeometry(rtl ? 0 : w - pw, top, pw, row);
            m_bar->setGeometry(rtl ? pw + kGap : 0, top + (row - QnProgressBar::kHeight) / 2,
                               barWidth, QnProgressBar::kHeight);
        } else {
            m_bar->setGeometry(0, top + (row - QnProgressBar::kHeight) / 2, w,
                               QnProgressBar::kHeight);
        }
    }

private:
    // A hidden percentage takes no height, so an indeterminate row is just as high as the bar.
    int rowHeight() const {
        return qMax(QnProgressBar::kHeight,
                    m_percent->isVisibleTo(this) ? m_percent->sizeHint().height() : 0);
    }
    DtTextBlock *m_status;
    QnProgressBar *m_bar;
    DtTextBlock *m_percent;
};

// Without a close button or a dismissing barrier, the dialog stays until its owner closes the
// layer.
DtDialogSpec progressSpec(const QString &title) {
    DtDialogSpec spec;
    spec.title = title;
    spec.showClose = false;
    spec.barrierDismissible = false;
    return spec;
}
} // namespace

ProgressDialogModel::ProgressDialogModel(QObject *parent)
    : QObject(parent) {}

// Equal values are dropped, two empty ones included. Not-a-number differs even from itself, so
// setting it again does emit.
void ProgressDialogModel::setValue(std::optional<double> value) {
    if (value == m_value)
        return;
    m_value = value;
    emit changed();
}

void ProgressDialogModel::setStatus(const QString &status) {
    if (status == m_status)
        return;
    m_status = status;
    emit changed();
}

// The request can be withdrawn: passing false makes the body offer its Cancel button again.
void ProgressDialogModel::setCancelRequested(bool requested) {
    if (requested == m_cancelRequested)
        return;
    m_cancelRequested = requested;
    emit changed();
}

QString dtPercentText(const QWidget *context, double value) {
    const double v = QnProgressBar::clampFraction(value);
    // The locale of the catalogue the view reads ("en" outside every scope).
    const QString name = componentQnLocalizationsOf(context)->localeName();
    if (!name.isEmpty() && numberFormatterKnows(name)) {
        UErrorCode status = U_ZERO_ERROR;
        // The percent instance multiplies by 100 itself, so it is handed the fraction: 0.4 becomes
        // 40 with the locale's sign and spacing. A failure here falls through to the catalogue's
        // text.
        std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createPercentInstance(
            icu::Locale(name.toLatin1().constData()), status));
        if (U_SUCCESS(status) && format) {
            icu::UnicodeString out;
            format->format(v, out);
            // Both libraries store UTF-16, so the buffer is copied as it is. The length is passed
            // because the buffer need not end in a zero.
            return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
        }
    }
    // The catalogue takes a whole number: 0.456 is rounded to 46.
    return componentQnLocalizationsOf(context)->percentValue(std::llround(v * 100.0));
}

DtProgressDialogBody::DtProgressDialogBody(ProgressDialogModel *model, const QString &title,
                                           std::function<void()> onCancel, QWidget *parent)
    : DtDialog(
          [&] {
              DtDialogSpec spec = progressSpec(title);
              spec.content = new ProgressContent(model->value(), title);
              return spec;
          }(),
          parent)
    , m_model(model)
    , m_title(title)
    , m_onCancel(std::move(onCancel)) {
    setObjectName(QStringLiteral("DtProgressDialog"));
    // The cast holds because the spec above has just set a ProgressContent as the content.
    auto *body = static_cast<ProgressContent *>(content());
    m_status = body->status();
    m_bar = body->bar();
    m_percent = body->percent();
    // Changes of the status and the percentage are announced.
    m_status->setRole(DtTextBlock::Role::live);
    m_percent->setRole(DtTextBlock::Role::live);
    connect(model, &ProgressDialogModel::changed, this, &DtProgressDialogBody::rebuild);
    rebuild();
}

// Safe to call at any time after construction; once the model is destroyed the dialog keeps
// showing its last state.
void DtProgressDialogBody::rebuild() {
    if (!m_model)
        return;
    m_status->setText(m_model->status());
    m_bar->setValue(m_model->value());
    m_percent->setVisible(m_model->value().has_value());
    if (m_model->value())
        m_percent->setText(dtPercentText(this, *m_model->value()));
    // Without a callback there is no Cancel button at all. After a request the replacement has no
    // handler, so pressing it does nothing.
    if (m_onCancel) {
        auto l10n = desktopQnLocalizationsOf(this);
        if (m_model->cancelRequested())
            setActions(
                {DtDialogAction{l10n->cancelling(), nullptr, DtButtonKind::secondary, false}});
        else
            setActions({DtDialogAction{
                l10n->cancelLabel(),
                [](DtDialog &d) { static_cast<DtProgressDialogBody &>(d).cancel(); },
                DtButtonKind::secondary, false}});
    }
    // A longer status may wrap onto another line and the percentage may come or go, so the layouts
    // have to ask for the height again.
    if (content())
        content()->updateGeometry();
    updateGeometry();
}

void DtProgressDialogBody::cancel() {
    if (!m_onCancel || !m_model || m_model->cancelRequested())
        return;
    // Set before the callback runs: the signal swaps the button at once, and a second press or
    // Escape stops at the check above.
    m_model->setCancelRequested(true);
    // A local copy, because the callback may close the dialog and destroy the member while it is
    // still running.
    auto onCancel = m_onCancel;
    onCancel();
}

DtOverlayLayer *openDtProgressDialog(QWidget *context, ProgressDialogModel *model,
                                     const QString &title, std::function<void()> onCancel) {
    auto *body = new DtProgressDialogBody(model, title, std::move(onCancel), context);
    DtOverlayLayer *layer = openDtDialog(context, body, false);
    // The handler is stored in the layer, so it must notice when the body has gone. It returns
    // true either way, which keeps Escape from dismissing the dialog.
    QPointer<DtProgressDialogBody> guard(body);
    layer->setOnEscape([guard] {
        if (guard)
            guard->cancel();
        return true;
    });
    return layer;
}

} // namespace qn
