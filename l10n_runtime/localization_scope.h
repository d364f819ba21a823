#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <typeindex>

#include "l10n_runtime/locale_id.h"

namespace qn {

// The catalogues of one locale, placed above a view tree. The application root
// installs one on its top widget; a view finds the nearest one up its parent chain.
class LocalizationScope {
public:
    explicit LocalizationScope(LocaleId locale)
        : m_locale(std::move(locale)) {}

    const LocaleId &locale() const { return m_locale; }

    template <class Catalogue> void set(std::shared_ptr<const Catalogue> catalogue) {
        m_catalogues[std::type_index(typeid(Catalogue))] = std::move(catalogue);
    }
    // The toolkit's own texts: per text set ("qtbase"), the language whose
    // translations the delegate chose ("en" under Esperanto).
    void setToolkitLanguage(const QString &textSet, const QString &language) {
        m_toolkit[textSet] = language;
    }
    const std::map<QString, QString> &toolkitLanguages() const { return m_toolkit; }

    template <class Catalogue> std::shared_ptr<const Catalogue> get() const {
        const auto found = m_catalogues.find(std::type_index(typeid(Catalogue)));
        if (found == m_catalogues.end())
            return nullptr;
        return std::static_pointer_cast<const Catalogue>(found->second);
    }

    // Places the scope above root and everything under it; a later install replaces
    // the earlier one. Null removes it.
    static void install(QObject *root, std::shared_ptr<const LocalizationScope> scope);
    // The nearest scope at or above view, or null.
    static std::shared_ptr<const LocalizationScope> of(const QObject *view);

private:
    LocaleId m_locale;
    std::map<std::type_index, std::shared_ptr<const void>> m_catalogues;
    std::map<QString, QString> m_toolkit;
};

// What the root installs: whether a delegate serves a locale, and the loading of
// its catalogue into a scope, finished before load returns (nothing waits for texts).
struct LocalizationDelegate {
    QString name;
    // The text set it supplies; for each set the first supporting delegate wins.
    QString textSet;
    bool (*supports)(const LocaleId &locale) = nullptr;
    void (*load)(LocalizationScope &scope, const LocaleId &locale) = nullptr;
};

} // namespace qn
