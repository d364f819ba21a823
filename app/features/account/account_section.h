#pragma once

#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include "app/account/account_actions.h"
#include "app/account/account_session.h"
#include "app/features/account/account_commands.h"
#include "app/features/account/account_flows.h"
#include "app/features/settings/settings_section_parts.h"
#include "app/sync/sync_status.h"
#include "core/broadcast.h"

class QVBoxLayout;

namespace qn {

// The account page of the settings dialog: signed out, the invitation to sign in;
// signed in, the account, its sync status with Sync now, its devices with signing
// another one out, and signing out or deleting the account. Follows the session.
class AccountSectionView : public SettingsSectionView {
    Q_OBJECT
public:
    AccountSectionView(AccountScreenParts services, QWidget *parent = nullptr);
    ~AccountSectionView() override;
    // The dialog builds the body before it stands in a language: the first render
    // draws the page.
    void render() override;

    const std::optional<std::vector<AccountDevice>> &devices() const { return m_devices; }
    bool devicesFailed() const { return m_devicesFailed; }
    bool isSyncingNow() const { return m_syncingNow; }
    const std::vector<UnsendableEntry> &unsendable() const { return m_unsendable; }
    // The changes to send, as the sign-out and switch questions count them; none until
    // first read.
    std::optional<std::int64_t> unsent() const { return m_unsent; }
    QCoro::Task<> loadDevices();
    // The entries this computer cannot send, read again after every cycle.
    QCoro::Task<> loadUnsendable();
    // The count of changes to send, read again whenever the status changes.
    QCoro::Task<> loadUnsent();

protected:
    // The page is drawn as soon as the section stands in the dialog's language, which
    // may come only after the first render.
    bool event(QEvent *event) override;

private:
    void rebuild();
    QWidget *buildSignedOut();
    QWidget *buildSignedIn();
    QWidget *buildDevices();
    QCoro::Task<> syncNow();

    AccountScreenParts m_services;
    std::optional<AccountSessionSnapshot> m_snapshot;
    SyncStatus m_status;
    std::optional<std::vector<AccountDevice>> m_devices;
    bool m_devicesFailed = false;
    bool m_syncingNow = false;
    std::vector<UnsendableEntry> m_unsendable;
    std::optional<std::int64_t> m_unsent;
    int m_unsentGeneration = 0;
    int m_loadGeneration = 0;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_page;
    Subscription m_snapshots;
    Subscription m_statuses;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The section's parts for the settings dialog.
SettingsSectionParts accountSettingsSection(std::function<AccountScreenParts()> services);

} // namespace qn
