#pragma once

#include "component_qn/qn_icons.h"

#include <QString>
#include <optional>

namespace qn {

// One entry of the settings dialog's section list.
struct DtSettingsSection {
    // Unique within the list.
    QString id;
    QString title;
    std::optional<QnIcons> icon;
    bool enabled = true;
    // Shown as the row's tooltip while the section is disabled.
    std::optional<QString> disabledReason;
    friend bool operator==(const DtSettingsSection &, const DtSettingsSection &) = default;
};

} // namespace qn
