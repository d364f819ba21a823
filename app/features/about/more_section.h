#pragma once

#include <QPointer>
#include <QString>
#include <functional>

#include "app/features/settings/settings_section_parts.h"

namespace qn {

class DtListRow;
class Launcher;

// What the More section reaches of the rest of the application.
struct MoreSectionParts {
    std::function<Launcher &()> launcher;
    // The application's data folder.
    std::function<QString()> dataFolder;
};

// The More section of the settings dialog: the about, release-notes, credits and licence
// screens, the maker's contact and links, and the data folder.
SettingsSectionParts moreSettingsSection(MoreSectionParts services);

// The community link as its row shows it: host and path without the scheme.
QString linkWithoutScheme(const QString &link);

// Reveals the data folder; a refusal shows "Couldn't open the data folder." while the
// context is still there.
void revealDataFolder(QWidget *context, Launcher &launcher, const QString &folder);

class MoreSectionView : public SettingsSectionView {
    Q_OBJECT
public:
    // textsFrom: the view whose language the section speaks (the settings screen, which
    // places the section only after building it); none: the section's own.
    MoreSectionView(MoreSectionParts services, QWidget *textsFrom = nullptr,
                    QWidget *parent = nullptr);
    DtListRow *row(const QString &key) const;

protected:
    bool event(QEvent *event) override;

private:
    void rebuild();
    MoreSectionParts m_services;
    QPointer<QWidget> m_textsFrom;
};

} // namespace qn
