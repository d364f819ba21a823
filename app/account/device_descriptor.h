#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/app_version.h"

namespace qn {

enum class DevicePlatform { android, ios, macos, windows, linux_ };

QString devicePlatformName(DevicePlatform platform);
// The member whose wire name equals text exactly, else none.
std::optional<DevicePlatform> devicePlatformByName(const QString &text);
DevicePlatform runningPlatform();

// How this computer describes itself to the cloud service.
struct DeviceDescriptor {
    QString appId = QStringLiteral("quillnest");
    DevicePlatform platform = runningPlatform();
    QString name;
    QString appVersion = quillnestVersion();
    friend bool operator==(const DeviceDescriptor &, const DeviceDescriptor &) = default;
};

// The device label: the computer's name folded, else the host name without
// ".local" and with "-" and "_" as blanks, else the platform's word; at most 80
// UTF-16 code units, cut at a whole code point.
QString deviceLabel(const std::optional<QString> &computerName, const QString &hostName,
                    DevicePlatform platform = runningPlatform());
QString cutDeviceName(const QString &name);
// The "device" object of the sign-in request, keys in their fixed order.
nlohmann::ordered_json deviceJson(const DeviceDescriptor &device, const QString &deviceId);

// The machine's pretty host name from hostnamed over D-Bus; none when the service
// is missing, does not answer within the limit or gives an empty name.
std::optional<QString> readPrettyHostName(int timeoutMs = 2000);

} // namespace qn
