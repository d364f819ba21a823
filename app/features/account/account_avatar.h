#pragma once

#include <QWidget>
#include <optional>

#include "app/account/account_session.h"
#include "core/broadcast.h"

namespace qn {

class AccountPhotoCache;
class AccountService;

// The initial the avatar shows: the first character (as a reader sees it) of the
// trimmed display name, else of the e-mail; upper-cased for the language, so Turkish
// and Azerbaijani give a dotted İ for i. Empty when the account has neither.
QString accountInitial(const AccountSessionSnapshot &snapshot, const QString &languageCode);

// The account's label: the trimmed display name, else the e-mail, else the name as
// stored, else the first 8 characters of the id.
QString accountLabel(const AccountUser &user);

// The signed-in account as a small rounded square: its picture once it is in the
// account photo cache (and not hidden on this computer), else its initial, else a
// person icon. Follows the session, so the previous account's picture never shows
// for the next one. Hidden from accessibility: the view beside it names the account.
class AccountAvatar : public QWidget {
    Q_OBJECT
public:
    AccountAvatar(AccountService &account, AccountPhotoCache *photos, double size,
                  QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // What it shows now.
    enum class Shows { nothing, picture, initial, personIcon };
    Shows shows() const;
    QString initial() const;
    const std::optional<QString> &photoFile() const { return m_photoFile; }

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *event) override;

private:
    void setSnapshot(std::optional<AccountSessionSnapshot> snapshot);
    void ensureAvatarPhoto();
    QString languageCode() const;

    AccountService &m_account;
    AccountPhotoCache *m_photos;
    double m_size;
    std::optional<AccountSessionSnapshot> m_snapshot;
    std::optional<QString> m_photoFile;
    std::optional<QString> m_photoFileUrl;
    QImage m_picture;
    Subscription m_snapshots;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
