// A stand-in ORVEL Service for demonstrations and manual tests of the control panel.

#include "DemoService.h"

#include "Protocol.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvel-service-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in ORVEL Service answering its JSON-over-HTTP interface."));
    parser.addHelpOption();
    const QCommandLineOption addressOption(QStringLiteral("address"), QStringLiteral("IPv4 address to listen on."),
                                           QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port to listen on."),
                                        QStringLiteral("port"), QString::number(orvel::COMMUNICATION_PORT_JSON));
    parser.addOption(addressOption);
    parser.addOption(portOption);
    parser.process(app);

    QHostAddress address;
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!address.setAddress(parser.value(addressOption)) || !portOk || port > 65535) {
        std::fprintf(stderr, "orvel-service-sim: bad address or port\n");
        return 2;
    }

    orvel::sim::DemoService service;
    if (!service.listen(address, quint16(port))) {
        std::fprintf(stderr, "orvel-service-sim: cannot listen on %s:%u: %s\n",
                     qPrintable(address.toString()), port, qPrintable(service.errorString()));
        return 1;
    }
    std::printf("orvel-service-sim: listening on http://%s:%u/api/\n", qPrintable(address.toString()), port);
    std::fflush(stdout);
    return app.exec();
}
