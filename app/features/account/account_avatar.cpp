/*
 * Paints an account's photo, its initial or a person icon, and nothing while there is no snapshot.
 * Each snapshot from the account service goes through setSnapshot(), which has ensureAvatarPhoto()
 * find the photo file and then asks for a repaint; paintEvent() lets shows() choose what to draw.
 * shows() decodes the file on first need and keeps the image in m_picture. m_photoFile,
 * m_photoFileUrl and m_picture belong together: they are cleared together when the URL changes, so
 * a photo is not drawn for another account.
 */
#include "app/features/account/account_avatar.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <cmath>

#include "app/account/account_photo_cache.h"
#include "app/account/account_service.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_icons.h"
#include "component_qn/qn_scope.h"
#include "component_qn/theme_palette.h"
#include "l10n_runtime/localization_scope.h"

namespace qn {

QString accountInitial(const AccountSessionSnapshot &snapshot, const QString &languageCode) {
    QString name = snapshot.user.displayName.value_or(QString()).trimmed();
    if (name.isEmpty())
        name = snapshot.user.email.value_or(QString()).trimmed();
    if (name.isEmpty())
        return {};
    // Cuts after the first grapheme, not the first QChar, so a letter with a combining accent or
    // an emoji made of several code units stays whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    QString initial = name.left(end > 0 ? end : 1);
    // toUpper() ignores the language and would turn "i" into "I". Turkish and Azerbaijani need the
    // dotted capital, so it is put in first: "ilk" gives "İ" for "tr" and "I" for "en".
    if (languageCode == u"tr" || languageCode == u"az")
        initial.replace(u'i', QChar(0x0130));
    // Can be longer than one character: "ß" becomes "SS".
    return initial.toUpper();
}

QString accountLabel(const AccountUser &user) {
    const QString name = user.displayName.value_or(QString()).trimmed();
    if (!name.isEmpty())
        return name;
    if (user.email && !user.email->isEmpty())
        return *user.email;
    // Reached with a name made of blanks and no email: the blanks are returned as they are, ahead
    // of the first eight characters of the id.
    if (user.displayName && !user.displayName->isEmpty())
        return *user.displayName;
    return user.id.left(8);
}

AccountAvatar::AccountAvatar(AccountService &account, AccountPhotoCache *photos, double size,
                             QWidget *parent)
    : QWidget(parent)
    , m_account(account)
    , m_photos(photos)
    , m_size(size) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
    // Subscribing before reading the current snapshot leaves no gap in which a change could be
    // missed.
    m_snapshots = m_account.snapshotStream().subscribe(
        [this](const std::optional<AccountSessionSnapshot> &s) { setSnapshot(s); });
    setSnapshot(m_account.sessionSnapshot());
}

QSize AccountAvatar::sizeHint() const {
    // Rounds up, so a size of 20.5 asks for 21 pixels and the painted box is not cut off.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void AccountAvatar::setSnapshot(std::optional<AccountSessionSnapshot> snapshot) {
    m_snapshot = std::move(snapshot);
    ensureAvatarPhoto();
    // The result is not waited for: the avatar takes a photo URL from its snapshot alone.
    auto resolving = m_account.resolveAccountPhotoOnce();
    update();
}

void AccountAvatar::ensureAvatarPhoto() {
    const std::optional<QString> url = m_snapshot ? m_snapshot->photoUrl : std::nullopt;
    if (!url) {
        if (m_photoFile || m_photoFileUrl) {
            m_photoFile.reset();
            m_photoFileUrl.reset();
            m_picture = {};
            update();
        }
        return;
    }
    // Both have to hold. A failed fetch leaves the two unset, so the next snapshot with the same
    // URL tries again.
    if (url == m_photoFileUrl && m_photoFile)
        return;
    // Until the new account's picture is here, its initial stands: never the old picture.
    m_photoFile.reset();
    m_photoFileUrl.reset();
    m_picture = {};
    if (!m_photos)
        return;
    // A photo already in the cache is set at once, so the initial does not flash up before it.
    if (auto cached = m_photos->cachedPhotoFor(*url)) {
        m_photoFile = cached;
        m_photoFileUrl = url;
        update();
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    // The lambda object dies at the end of this statement while the coroutine may still be
    // waiting. Everything it needs is therefore passed as parameters, which are copied into the
    // coroutine's frame, and not captured. photos is a plain pointer and has to outlive the fetch.
    [](AccountAvatar *self, std::weak_ptr<bool> alive, AccountPhotoCache *photos,
       QString wanted) -> QCoro::Task<> {
        std::optional<QString> file;
        try {
            file = co_await photos->photoFor(wanted);
        } catch (...) {
            // A picture that cannot be had leaves the initial.
        }
        // The expired() test has to come first, since self may be gone. The URL test drops late
        // answers: if A was asked for and the snapshot now names B, A's file is ignored.
        if (alive.expired() || !self->m_snapshot || self->m_snapshot->photoUrl != wanted)
            co_return;
        self->m_photoFile = file;
        self->m_photoFileUrl = file ? std::optional<QString>(wanted) : std::nullopt;
        self->m_picture = {};
        self->update();
    }(this, alive, m_photos, *url);
}

AccountAvatar::Shows AccountAvatar::shows() const {
    if (!m_snapshot)
        return Shows::nothing;
    const bool pictureUsable =
        m_photoFile && m_photoFileUrl == m_snapshot->photoUrl && !m_snapshot->photoHidden;
    if (pictureUsable) {
        // Decodes at device size so that the shorter side fills the box: at ratio 2 and size 28
        // the side is 56, and a 400x200 photo is read as 112x56. A file that fails to decode
        // leaves m_picture null, so the initial or the icon stands in and the next call tries
        // again.
        if (m_picture.isNull()) {
            QImageReader reader(*m_photoFile);
            const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 3.0;
            const int side = int(std::ceil(ratio * m_size));
            const QSize natural = reader.size();
            if (natural.isValid() && natural.width() > 0 && natural.height() > 0)
                reader.setScaledSize(natural.scaled(side, side, Qt::KeepAspectRatioByExpanding));
            const_cast<AccountAvatar *>(this)->m_picture = reader.read();
        }
        if (!m_picture.isNull())
            return Shows::picture;
    }
    return initial().isEmpty() ? Shows::personIcon : Shows::initial;
}

QString AccountAvatar::languageCode() const {
    // Without a scope the plain capital rules of "en" apply.
    const auto scope = LocalizationScope::of(this);
    return scope ? scope->locale().language : QStringLiteral("en");
}

QString AccountAvatar::initial() const {
    return m_snapshot ? accountInitial(*m_snapshot, languageCode()) : QString();
}

bool AccountAvatar::event(QEvent *event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange)
        update();
    return QWidget::event(event);
}

void AccountAvatar::paintEvent(QPaintEvent *) {
    const Shows what = shows();
    if (what == Shows::nothing)
        return;
    const ThemePalette palette = themePaletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_size, m_size);
    // Grows with the avatar: size 28 gives a radius of 8.
    const double radius = 2 * m_size / 7;
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    if (what == Shows::picture) {
        p.save();
        p.setClipPath(clip);
        // Covers the box and centres the overflow: a 112x56 image at size 28 scales by 0.5 to
        // 56x28 and starts at x = -14, so 14 is clipped on either side.
        const QSizeF image = QSizeF(m_picture.size()) / std::max(1.0, m_picture.devicePixelRatio());
        const double scale = std::max(m_size / image.width(), m_size / image.height());
        const QSizeF drawn = image * scale;
        p.drawImage(QRectF((m_size - drawn.width()) / 2, (m_size - drawn.height()) / 2,
                           drawn.width(), drawn.height()),
                    m_picture);
        // Lifts the clip, which would otherwise cut into the outline drawn below.
        p.restore();
    } else {
        p.fillPath(clip, palette.accent);
        if (what == Shows::initial) {
            QnTextStyle style = dtTextStyle(this, 0.4 * m_size, palette.onAccent, 500);
            p.setFont(style.font);
            p.setPen(palette.onAccent);
            p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, initial());
        } else {
            const double icon = 0.6 * m_size;
            paintQnIcon(p, QPointF((m_size - icon) / 2, (m_size - icon) / 2), icon, QnIcons::person,
                        palette.onAccent, componentSettingsOf(this));
        }
    }
    if (palette.highContrast) {
        // A one-pixel pen straddles its path, so the half-pixel inset keeps the whole line inside
        // the box.
        p.setPen(QPen(palette.highContrastBorder(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
}

} // namespace qn
