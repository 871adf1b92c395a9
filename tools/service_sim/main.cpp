// A stand-in ORVEL Service for demonstrations and manual tests of the control
// panel, with --values for pictures of the panel that come out the same on
// every run, and, with --control, for tests that want the service in a
// process of its own.

#include "ControlChannel.h"
#include "DemoService.h"
#include "HeldValues.h"
#include "ServiceSim.h"

#include "Protocol.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>
#include <memory>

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
    const QCommandLineOption controlOption(
        QStringLiteral("control"),
        QStringLiteral("Answer as a test tells it on standard input, not as a moving demonstration."));
    const QCommandLineOption valuesOption(
        QStringLiteral("values"),
        QStringLiteral("Serve the \"status\", \"config\" and \"sats\" that this JSON file's object holds, unmoving; "
                       "what it leaves out moves as in the demonstration."),
        QStringLiteral("file"));
    parser.addOption(addressOption);
    parser.addOption(portOption);
    parser.addOption(controlOption);
    parser.addOption(valuesOption);
    // Qt's process() reads the arguments of the application constructed above, and itself ends the
    // program on --help or on an unknown option.
    parser.process(app);

    QHostAddress address;
    bool portOk = false;
    // The range check is needed because toUInt accepts values above 16 bits, and the later quint16
    // cast would wrap them silently: 70000 would become 4464.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!address.setAddress(parser.value(addressOption)) || !portOk || port > 65535) {
        std::fprintf(stderr, "orvel-service-sim: bad address or port\n");
        // Exit code 2 marks bad arguments or a bad values file; code 1 marks a failure to listen.
        return 2;
    }

    orvel::sim::DemoService demo;
    // The held values go only to the demonstration service, and a file that cannot be read ends
    // the program before anything listens.
    if (parser.isSet(valuesOption)) {
        orvel::sim::HeldValues values;
        QString error;
        if (!orvel::sim::readHeldValues(parser.value(valuesOption), &values, &error)) {
            std::fprintf(stderr, "orvel-service-sim: %s\n", qPrintable(error));
            return 2;
        }
        demo.hold(values);
    }
    orvel::sim::ServiceSim steered;
    const bool control = parser.isSet(controlOption);
    // Exactly one of the two services listens, chosen by --control, and the error message comes
    // from that same one.
    if (control ? !steered.listen(address, quint16(port)) : !demo.listen(address, quint16(port))) {
        std::fprintf(stderr, "orvel-service-sim: cannot listen on %s:%u: %s\n", qPrintable(address.toString()), port,
                     qPrintable(control ? steered.errorString() : demo.errorString()));
        return 1;
    }
    // Only a steered stand-in ends with its input: a demonstration may run with none.
    std::unique_ptr<orvel::sim::ControlChannel> channel;
    // The channel is created only after listening succeeds, and the unique_ptr keeps it alive
    // until exec returns.
    if (control)
        channel.reset(new orvel::sim::ControlChannel(&steered));
    std::printf("orvel-service-sim: listening on http://%s:%u/api/\n", qPrintable(address.toString()), port);
    // The flush puts the line out at once even when stdout is a pipe, so a process reading it sees
    // the service is ready.
    std::fflush(stdout);
    // The event loop serves requests until something quits the application.
    return app.exec();
}
