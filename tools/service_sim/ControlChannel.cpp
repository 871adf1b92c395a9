/*
 * Reads newline-ended JSON commands from standard input as they arrive, applies each to the
 * ServiceSim it was given and writes one compact JSON answer a line to standard output. The socket
 * notifier wakes readCommands, which keeps partial lines in m_pending so that a command split
 * across reads is handled once its newline arrives. handle picks the command by the first known
 * key it finds and builds the answer. End of input or a read error disables the notifier and quits
 * the application.
 */
#include "ControlChannel.h"

#include "ControlMessages.h"
#include "ServiceSim.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace orvel {
namespace sim {

ControlChannel::ControlChannel(ServiceSim *sim, QObject *parent)
    : QObject(parent)
    , m_sim(sim)
    , m_notifier(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &ControlChannel::readCommands);
}

void ControlChannel::readCommands()
{
    char buffer[4096];
    // One read takes at most 4096 bytes; anything more stays in the pipe for a later read.
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Zero means end of input and a negative count means an error, and both end the program;
    // disabling the notifier first stops it from firing again on the closed descriptor before the
    // event loop stops.
    if (n <= 0) {
        m_notifier->setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    m_pending.append(buffer, int(n));
    int end;
    // Each complete line is handled in turn, and a tail without a newline waits for the next read;
    // e.g. pending {"reset":1}\n{"cle handles the reset and keeps {"cle.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        // A line that is not a JSON object yields an empty map, which matches no key and is
        // answered with ok false.
        const QVariantMap command = QJsonDocument::fromJson(m_pending.left(end)).toVariant().toMap();
        m_pending.remove(0, end + 1);
        const QByteArray answer = QJsonDocument(QJsonObject::fromVariantMap(handle(command)))
                                      .toJson(QJsonDocument::Compact);
        // The flush after every answer lets a test reading the pipe see each line at once rather
        // than when the stdio buffer fills.
        std::fwrite(answer.constData(), 1, size_t(answer.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

QVariantMap ControlChannel::handle(const QVariantMap &command)
{
    // Only the first key found in this order is acted on; e.g. {"reset":1,"clear":1} resets but
    // keeps the requests. Only the key's presence counts, not its value.
    QVariantMap answer{{QStringLiteral("ok"), true}};
    if (command.contains(QStringLiteral("behaviour"))) {
        const QVariantMap behaviour = command.value(QStringLiteral("behaviour")).toMap();
        bool known = false;
        const ServiceSim::Endpoint endpoint = endpointNamed(behaviour.value(QStringLiteral("endpoint")), &known);
        // An unknown endpoint name leaves every behaviour as it was and turns ok false.
        if (known)
            m_sim->setBehaviour(endpoint, behaviourFromMap(behaviour));
        answer.insert(QStringLiteral("ok"), known);
    } else if (command.contains(QStringLiteral("reset"))) {
        m_sim->resetBehaviours();
    } else if (command.contains(QStringLiteral("status"))) {
        m_sim->setStatusMap(command.value(QStringLiteral("status")).toMap());
    } else if (command.contains(QStringLiteral("config"))) {
        m_sim->setConfig(command.value(QStringLiteral("config")).toMap());
    } else if (command.contains(QStringLiteral("satellites"))) {
        m_sim->setSatelliteMaps(command.value(QStringLiteral("satellites")).toList());
    } else if (command.contains(QStringLiteral("requests"))) {
        // An endpoint's name asks for its own requests only.
        const QVariant which = command.value(QStringLiteral("requests"));
        bool known = true;
        QList<HttpRequest> received = m_sim->requests();
        // Any value that is not a string, such as true, lists every endpoint's requests.
        if (which.type() == QVariant::String)
            received = m_sim->requests(endpointNamed(which, &known));
        QVariantList requests;
        for (const HttpRequest &request : received)
            requests.append(requestToMap(request));
        answer.insert(QStringLiteral("ok"), known);
        answer.insert(QStringLiteral("requests"), requests);
    } else if (command.contains(QStringLiteral("closeIdle"))) {
        m_sim->closeIdleConnections();
    } else if (command.contains(QStringLiteral("clear"))) {
        m_sim->clearRequests();
    } else if (command.contains(QStringLiteral("counters"))) {
        answer.insert(QStringLiteral("bytesSent"), m_sim->bytesSent());
        answer.insert(QStringLiteral("openConnections"), m_sim->openConnections());
        answer.insert(QStringLiteral("acceptedConnections"), m_sim->acceptedConnections());
        answer.insert(QStringLiteral("abandonedAnswers"), m_sim->abandonedAnswers());
    } else {
        answer.insert(QStringLiteral("ok"), false);
    }
    return answer;
}

} // namespace sim
} // namespace orvel
