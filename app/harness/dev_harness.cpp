#include "app/harness/dev_harness.h"

#include <QCoreApplication>

#include "core/log.h"
#include "engine/dev_socket.h"

namespace qn {

void startDevHarness(DevHarnessContext context) {
    if (!context.window || !context.closeController || !context.messenger)
        return;
    DevExtensions &extensions = DevExtensions::instance();
    registerWindowDevExtensions(extensions, context);
    registerInputDevExtensions(extensions, context);
    registerLockDevExtensions(extensions, context);
    registerEditorDevExtensions(extensions, context);
    registerPhotoDevExtensions(extensions, context);
    registerSettingsDevExtensions(extensions, context);
    if (context.account)
        registerAccountDevExtensions(extensions, context);
    registerReminderDevExtensions(extensions, context);

    // Lives as long as the process; the socket goes with it at exit.
    auto *server = new DevServer(extensions, QCoreApplication::instance());
    const QString path = devSocketPath(context.config.dataFolder);
    if (!server->listen(path))
        logText("prova: o canal de desenvolvimento não abriu: ",
                path.isEmpty() ? QStringLiteral("-") : path);
}

} // namespace qn
