#pragma once

#include <QString>
#include <optional>

#include "l10n_runtime/locale_id.h"

namespace qn {

// The texts of the page the browser shows when the desktop sign-in ends.
struct LoopbackPageTexts {
    QString languageTag; // "en", "pt-BR"
    QString productName; // "Quillnest"
    QString done;        // the sign-in completed
    QString canceled;    // the sign-in was cancelled or failed
    friend bool operator==(const LoopbackPageTexts &, const LoopbackPageTexts &) = default;
};

// In the language the root installed last, else the system's; English when the
// Sync catalogue does not speak it.
LoopbackPageTexts loopbackPageTexts();
LoopbackPageTexts loopbackPageTexts(const std::optional<LocaleId> &rootLocale,
                                    const LocaleId &systemLocale);

// The system locale as language and country ("de", "AT").
LocaleId systemLocaleId();

} // namespace qn
