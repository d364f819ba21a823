#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "engine/encodable_value.h"

namespace qn {

class BinaryMessenger;

struct AccessibilityFlags {
    bool highContrast = false;
    bool reduceMotion = false;
    friend bool operator==(const AccessibilityFlags &, const AccessibilityFlags &) = default;
};

// "contrast" and "motion" in a comma-separated list turn the flags on.
AccessibilityFlags accessibilityOverrides(const QString &overrideText);
// The build's own override list (empty in a release build).
AccessibilityFlags buildAccessibilityOverrides();
// Only the exact boolean true counts; anything that is not a map reads as empty.
AccessibilityFlags decodeAccessibilityFlags(const EncodableValue &value);
AccessibilityFlags combineAccessibilityFlags(AccessibilityFlags a, AccessibilityFlags b);

// Holds the override flags (fixed) and the current flags, which the host replaces.
class AccessibilityNotifier : public QObject {
    Q_OBJECT
public:
    explicit AccessibilityNotifier(AccessibilityFlags overrides, QObject *parent = nullptr);
    AccessibilityFlags overrides() const { return m_overrides; }
    AccessibilityFlags current() const { return m_current; }
    void setCurrent(AccessibilityFlags flags);

signals:
    void changed(qn::AccessibilityFlags flags);

private:
    AccessibilityFlags m_overrides;
    AccessibilityFlags m_current;
};

// Installs the handler of the host's "accessibilityChanged" calls, then asks the
// host for its flags. A host that does not answer leaves the override flags.
QCoro::Task<> watchHostAccessibility(BinaryMessenger *messenger, AccessibilityNotifier *notifier);
// Handles one host call on quillnest/appearance; the reply is always null.
EncodableValue onHostAccessibilityChanged(AccessibilityNotifier &notifier,
                                          const std::string &method,
                                          const EncodableValue &arguments);

enum class Brightness { light, dark };
// Tells the host which appearance the application shows; failures are dropped.
QCoro::Task<> setHostAppearance(BinaryMessenger *messenger, Brightness brightness);

// Sends "set" once per change of brightness, only where the host uses it.
class HostAppearanceReporter {
public:
    HostAppearanceReporter(BinaryMessenger &messenger, bool hostUsesAppearance);
    void themeBrightnessChanged(Brightness brightness);

private:
    BinaryMessenger *m_messenger;
    bool m_hostUsesAppearance;
    std::optional<Brightness> m_lastSent;
};

} // namespace qn
