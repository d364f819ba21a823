/*
 * Builds the settings section for exporting and importing a backup, and shows when the last export
 * took place. The constructor lays out the rows once, while render() sets what changes: the press
 * handlers and the last export line. BackupService's busyChanged and lastExportChanged signals
 * both lead back to render(), so the section keeps no copy of the service's state.
 * dataSettingsSection() hands the settings screen the two callbacks that create the section and
 * ask for the last export time.
 */
#include "app/features/backup/data_section.h"

#include <QVBoxLayout>

#include "app/features/backup/backup_service.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/settings/settings_widgets.h"
#include "app/l10n/app_localizations.h"
#include "core/service_registry.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_styled_label.h"
#include "l10n_runtime/date_format.h"

namespace qn {

QString lastExportText(const QDateTime &at, const QString &localeName) {
    const QString locale = dateLocaleName(localeName);
    // Converted first because the date can differ too: 23:30 UTC shows as 00:30 of the next day at
    // UTC+1.
    const QDateTime local = at.toLocalTime();
    return formatDateSkeleton(local, QStringLiteral("yMMMd"), locale) + QLatin1Char(' ') +
           formatDateSkeleton(local, QStringLiteral("Hm"), locale);
}

// Leaves the buttons without handlers and the last export line empty; both are filled only when
// render() runs. A null backup is accepted.
DataSettingsSection::DataSettingsSection(SettingsScreen &screen, BackupService *backup,
                                         QWidget *parent)
    : SettingsSectionView(parent)
    , m_screen(screen)
    , m_backup(backup) {
    const auto t = screen.texts();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(settingsCaption(t->keepFileWithYour(), this));
    column->addSpacing(8);

    m_export = new DtButton(DtButtonKind::secondary, t->exportBackupLabel());
    m_export->setObjectName(QStringLiteral("settings-data-export"));
    m_export->setIcon(QnIcons::exportData);
    auto *exportRow = new SettingsRow(t->export_(), m_export, this);
    exportRow->setDescription(t->allEntriesPhotosTags());
    column->addWidget(exportRow);
    m_lastExport = settingsCaption(QString(), this);
    m_lastExport->setObjectName(QStringLiteral("settings-data-last-export"));
    column->addWidget(m_lastExport);
    column->addSpacing(8);

    m_import = new DtButton(DtButtonKind::secondary, t->importBackupLabel());
    m_import->setObjectName(QStringLiteral("settings-data-import"));
    m_import->setIcon(QnIcons::importData);
    auto *importRow = new SettingsRow(t->importNounLabel(), m_import, this);
    importRow->setDescription(t->chooseQuillnestBackupOr());
    column->addWidget(importRow);

    if (m_backup) {
        connect(m_backup, &BackupService::busyChanged, this, [this] { render(); });
        connect(m_backup, &BackupService::lastExportChanged, this, [this] { render(); });
    }
}

void DataSettingsSection::render() {
    const auto t = m_screen.texts();
    // Having no service counts as busy, so neither button gets a handler that would need one.
    const bool busy = !m_backup || m_backup->busy();
    // The handlers hold a guarded pointer instead of this, so a press that arrives after the
    // section or the service is destroyed does nothing.
    QPointer<DataSettingsSection> self(this);
    if (busy) {
        m_export->setOnPressed(nullptr);
        m_import->setOnPressed(nullptr);
    } else {
        m_export->setOnPressed([self] {
            if (self && self->m_backup)
                self->m_backup->exportBackup(self);
        });
        m_import->setOnPressed([self] {
            if (self && self->m_backup)
                self->m_backup->chooseAndImportBackup(self);
        });
    }
    const std::optional<QDateTime> last = m_backup ? m_backup->lastExport() : std::nullopt;
    m_lastExport->setText(
        last ? t->lastBackupFromThis(lastExportText(*last, localeIdName(m_screen.locale())))
             : t->noBackupFromThis());
}

SettingsSectionParts dataSettingsSection() {
    SettingsSectionParts parts;
    parts.buildBody = [](SettingsScreen &screen) -> SettingsSectionView * {
        auto &registry = ServiceRegistry::instance();
        BackupService *backup = registry.isRegistered<BackupService>()
                                    ? &registry.locateService<BackupService>()
                                    : nullptr;
        // Created without a parent, so ownership passes to the caller.
        return new DataSettingsSection(screen, backup);
    };
    parts.opened = [](SettingsScreen &) {
        auto &registry = ServiceRegistry::instance();
        if (registry.isRegistered<BackupService>())
            registry.locateService<BackupService>().readLastExport();
    };
    return parts;
}

} // namespace qn
