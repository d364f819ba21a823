/*
 * Carries display preferences between the host and the application over one method channel. The
 * host's flags arrive as the reply to an initial question and as later calls; both are decoded,
 * joined with the fixed overrides and given to AccessibilityNotifier, which signals only real
 * changes. Brightness travels the other way, through HostAppearanceReporter.
 */
#include "app/platform/accessibility.h"

#include <QPointer>
#include <QSet>

#include "engine/method_channel.h"

namespace qn {
namespace {

constexpr auto kAppearanceChannel = "quillnest/appearance";

} // namespace

// Parts are trimmed but matched with their case: " contrast, motion" sets both flags, "Contrast"
// sets none, and unknown words are ignored.
AccessibilityFlags accessibilityOverrides(const QString &overrideText) {
    QSet<QString> parts;
    for (const QString &part : overrideText.split(QLatin1Char(',')))
        parts.insert(part.trimmed());
    return {parts.contains(QStringLiteral("contrast")), parts.contains(QStringLiteral("motion"))};
}

AccessibilityFlags buildAccessibilityOverrides() {
    return accessibilityOverrides(QStringLiteral(QN_ACCESSIBILITY_OVERRIDES));
}

AccessibilityFlags decodeAccessibilityFlags(const EncodableValue &value) {
    auto exactlyTrue = [&](std::string_view key) {
        const EncodableValue *v = value.find(key);
        return v && v->is<bool>() && *v->as<bool>();
    };
    return {exactlyTrue("increaseContrast"), exactlyTrue("reduceMotion")};
}

// A flag is on if either side has it, so the host cannot switch off an override: with motion
// overridden, a host reply of false still gives reduceMotion true.
AccessibilityFlags combineAccessibilityFlags(AccessibilityFlags a, AccessibilityFlags b) {
    return {a.highContrast || b.highContrast, a.reduceMotion || b.reduceMotion};
}

AccessibilityNotifier::AccessibilityNotifier(AccessibilityFlags overrides, QObject *parent)
    : QObject(parent)
    , m_overrides(overrides)
    , m_current(overrides) {}

void AccessibilityNotifier::setCurrent(AccessibilityFlags flags) {
    if (flags == m_current)
        return;
    // Stored before the signal, so a slot that reads current() sees the new flags.
    m_current = flags;
    emit changed(flags);
}

EncodableValue onHostAccessibilityChanged(AccessibilityNotifier &notifier,
                                          const std::string &method,
                                          const EncodableValue &arguments) {
    if (method == "accessibilityChanged")
        notifier.setCurrent(
            combineAccessibilityFlags(decodeAccessibilityFlags(arguments), notifier.overrides()));
    return {};
}

QCoro::Task<> watchHostAccessibility(BinaryMessenger *messenger, AccessibilityNotifier *notifier) {
    MethodChannel channel(*messenger, QString::fromLatin1(kAppearanceChannel));
    // Becomes null when the notifier is destroyed, so a late call or reply does nothing.
    QPointer<AccessibilityNotifier> target(notifier);
    channel.setMethodCallHandler([target](MethodCall call) -> QCoro::Task<EncodableValue> {
        // The inner lambda takes its data as parameters, which are copied into the coroutine's
        // frame; captures would live in the lambda object, which can be gone before the coroutine
        // ends.
        return [](auto target, MethodCall call) -> QCoro::Task<EncodableValue> {
            if (target)
                onHostAccessibilityChanged(*target, call.method, call.arguments);
            co_return EncodableValue();
        }(target, std::move(call));
    });
    try {
        // Asked after the handler is in place, so a change that comes while the reply is on its
        // way is still heard.
        const EncodableValue reply = co_await channel.invokeMethod(std::string("accessibility"));
        if (target)
            target->setCurrent(
                combineAccessibilityFlags(decodeAccessibilityFlags(reply), target->overrides()));
    } catch (const MissingPluginException &) {
    } catch (const PlatformException &) {
    } catch (const CodecError &) {
    }
}

QCoro::Task<> setHostAppearance(BinaryMessenger *messenger, Brightness brightness) {
    MethodChannel channel(*messenger, QString::fromLatin1(kAppearanceChannel));
    try {
        co_await channel.invokeMethod(
            std::string("set"),
            EncodableValue(std::string(brightness == Brightness::dark ? "dark" : "light")));
    } catch (const MissingPluginException &) {
    } catch (const PlatformException &) {
    } catch (const CodecError &) {
    }
}

HostAppearanceReporter::HostAppearanceReporter(BinaryMessenger &messenger, bool hostUsesAppearance)
    : m_messenger(&messenger)
    , m_hostUsesAppearance(hostUsesAppearance) {}

void HostAppearanceReporter::themeBrightnessChanged(Brightness brightness) {
    if (m_lastSent == brightness || !m_hostUsesAppearance)
        return;
    // Recorded before sending, so a repeated call is dropped even while the first is under way.
    // The task is not awaited: QCoro starts it at once and lets it run on, so the messenger must
    // outlive it.
    m_lastSent = brightness;
    setHostAppearance(m_messenger, brightness);
}

} // namespace qn
