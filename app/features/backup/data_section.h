#pragma once

#include <QDateTime>
#include <QPointer>

#include "app/features/settings/settings_section_parts.h"

namespace qn {

class BackupService;
class DtButton;
class DtStyledLabel;

// The time of the last export as the data section shows it: the date and a
// 24-hour time in the dialog's locale, whatever the clock format.
QString lastExportText(const QDateTime &at, const QString &localeName);

// Backup export and import, which act at once, and the time of the last export.
class DataSettingsSection : public SettingsSectionView {
    Q_OBJECT
public:
    DataSettingsSection(SettingsScreen &screen, BackupService *backup, QWidget *parent = nullptr);
    void render() override;
    DtButton *exportButton() const { return m_export; }
    DtButton *importButton() const { return m_import; }
    DtStyledLabel *lastExportLine() const { return m_lastExport; }

private:
    SettingsScreen &m_screen;
    QPointer<BackupService> m_backup;
    DtButton *m_export;
    DtButton *m_import;
    DtStyledLabel *m_lastExport;
};

SettingsSectionParts dataSettingsSection();

} // namespace qn
