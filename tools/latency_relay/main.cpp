// A TCP relay that delays every byte and every close by the same time each
// way, for measuring the link to a remote service on one machine (the
// kernel's own delay queue is not on every machine). Prints one line when it
// listens; ends with its standard input or when killed.

#include "RelayedConnection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>

#include <cstdio>
#include <unistd.h>

namespace {

bool parseEndpoint(const QString &text, QHostAddress *address, quint16 *port)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok);
    if (colon <= 0 || !ok || number == 0 || number > 65535 || !address->setAddress(text.left(colon)))
        return false;
    *port = quint16(number);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvel-latency-relay"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Relays TCP connections with a fixed delay each way."));
    parser.addHelpOption();
    const QCommandLineOption listenOption(QStringLiteral("listen"), QStringLiteral("IPv4 address:port to listen on."),
                                          QStringLiteral("address:port"));
    const QCommandLineOption toOption(QStringLiteral("to"), QStringLiteral("IPv4 address:port to relay to."),
                                      QStringLiteral("address:port"));
    const QCommandLineOption delayOption(QStringLiteral("delay"), QStringLiteral("Delay each way, in milliseconds."),
                                         QStringLiteral("ms"));
    parser.addOptions({listenOption, toOption, delayOption});
    parser.process(app);

    QHostAddress listenAddress;
    QHostAddress target;
    quint16 listenPort = 0;
    quint16 targetPort = 0;
    bool delayOk = false;
    const int delayMs = parser.value(delayOption).toInt(&delayOk);
    if (!parseEndpoint(parser.value(listenOption), &listenAddress, &listenPort)
        || !parseEndpoint(parser.value(toOption), &target, &targetPort) || !delayOk || delayMs < 0) {
        std::fprintf(stderr, "orvel-latency-relay: give --listen, --to (address:port) and --delay (ms)\n");
        return 2;
    }

    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&]() {
        while (QTcpSocket *client = server.nextPendingConnection())
            new orvel::relay::RelayedConnection(client, target, targetPort, delayMs, &server);
    });
    if (!server.listen(listenAddress, listenPort)) {
        std::fprintf(stderr, "orvel-latency-relay: cannot listen on %s:%u: %s\n", qPrintable(listenAddress.toString()),
                     unsigned(listenPort), qPrintable(server.errorString()));
        return 1;
    }
    // The program that started it may die without a word: its end of the
    // pipe closing ends the relay.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input]() {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    std::printf("orvel-latency-relay: listening on %s:%u\n", qPrintable(listenAddress.toString()),
                unsigned(listenPort));
    std::fflush(stdout);
    return app.exec();
}
