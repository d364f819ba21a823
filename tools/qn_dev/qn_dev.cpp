// The developer client: sends one command to the running developer build and prints
// its JSON reply. Exits 0 on a JSON reply, 1 on an error reply, 2 when no developer
// build answers or the call is malformed.
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <cstdio>

#include "engine/data_folder.h"
#include "engine/dev_socket.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList words = QCoreApplication::arguments().mid(1);
    if (words.isEmpty() || words.front().startsWith(u'-')) {
        std::fprintf(stderr, "usage: qn-dev COMMAND [key=value ...]\n");
        return 2;
    }
    const QString command = words.takeFirst();
    QJsonObject args;
    for (const QString &word : words) {
        const qsizetype eq = word.indexOf(u'=');
        if (eq <= 0) {
            std::fprintf(stderr, "qn-dev: an argument is key=value: %s\n", qPrintable(word));
            return 2;
        }
        args.insert(word.left(eq), word.mid(eq + 1));
    }
    // The same data folder as the developer build next to it, so the same socket.
    const QString socketPath =
        qEnvironmentVariableIsSet("QN_DEV_SOCKET")
            ? qEnvironmentVariable("QN_DEV_SOCKET")
            : qn::devSocketPath(qn::dataFolderForBuild(true, QN_TEST_DATA_FOLDER));
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(3000)) {
        std::fprintf(stderr, "qn-dev: no developer build answers at %s\n", qPrintable(socketPath));
        return 2;
    }
    const QJsonObject request{{"command", command}, {"args", args}};
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket.flush();
    const int limitMs = qEnvironmentVariableIsSet("QN_DEV_TIMEOUT_MS")
                            ? qEnvironmentVariableIntValue("QN_DEV_TIMEOUT_MS")
                            : 60000;
    QByteArray line;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(limitMs)) {
            std::fprintf(stderr, "qn-dev: no reply to %s\n", qPrintable(command));
            return 2;
        }
    }
    line = socket.readLine().trimmed();
    // Printed as the program wrote it, keys in their order.
    const QByteArray ok = R"({"ok":true,"result":)";
    const QByteArray failed = R"({"ok":false,"error":)";
    if (line.startsWith(ok) && line.endsWith('}')) {
        std::printf("%s\n", line.mid(ok.size(), line.size() - ok.size() - 1).constData());
        return 0;
    }
    if (line.startsWith(failed) && line.endsWith('}')) {
        std::printf("%s\n", line.mid(failed.size(), line.size() - failed.size() - 1).constData());
        return 1;
    }
    std::fprintf(stderr, "qn-dev: a reply it does not understand: %s\n", line.constData());
    return 2;
}
