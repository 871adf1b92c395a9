/*
 * Polls one service over JSON. A one-second timer requests status, configuration and, when asked,
 * satellites; each endpoint has at most one request in flight, held in a QPointer. Answers pass
 * through callService, which drops any that were requested under an earlier m_session, so a
 * reconnect or disconnect silences older replies. Each handler parses the body and updates the
 * shared snapshot under m_lock for readers in other threads. It then flips the online flag, which
 * emits connected or disconnected once per change, and emits the change signals. Configuration
 * sends are not tracked; their answers feed the same path as the poll and are logged within length
 * and count limits.
 */
#include "Controller.h"

#include "BoundedText.h"
#include "JsonCommunicator.h"
#include "JsonReading.h"
#include "Protocol.h"
#include "SnapshotLocker.h"
#include "defines.h"

#include <QDebug>
#include <QJsonDocument>
#include <QStringList>
#include <QUrl>

namespace {

// QUrl reads a dotted group with a leading zero as octal (192.168.001.010
// would be 192.168.1.8), while the operator means decimal.
QString normalizedHost(const QString &address)
{
    // Only four dot-separated groups of digits are rewritten. Anything else, such as a name, is
    // returned as typed for QUrl to judge.
    QStringList groups = address.split(QLatin1Char('.'));
    if (groups.size() != 4)
        return address;
    for (QString &group : groups) {
        if (group.isEmpty())
            return address;
        for (const QChar c : qAsConst(group)) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return address;
        }
    }
    for (QString &group : groups) {
        int zeros = 0;
        while (zeros < group.size() - 1 && group.at(zeros) == QLatin1Char('0'))
            ++zeros;
        group.remove(0, zeros);
    }
    return groups.join(QLatin1Char('.'));
}

// Built from parts so that the operator's text can only ever be the host.
// Text that is no host gives an empty URL, whose request fails.
QString getJsonAddress(const QString &address, const QString &api_path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // StrictMode rejects an invalid host and leaves host() empty, which the return below turns
    // into an empty string.
    url.setHost(normalizedHost(address), QUrl::StrictMode);
    url.setPort(orvel::COMMUNICATION_PORT_JSON);
    url.setPath(QStringLiteral("/api/") + api_path);
    return url.host().isEmpty() ? QString() : url.toString(QUrl::FullyEncoded);
}

QString getJsonStateAddress(const QString &address)
{
    return getJsonAddress(address, QStringLiteral("status"));
}

QString getJsonConfigAddress(const QString &address)
{
    return getJsonAddress(address, QStringLiteral("config"));
}

QString getJsonSatAddress(const QString &address)
{
    return getJsonAddress(address, QStringLiteral("sats"));
}

// Warnings about a configuration answer, to a request and to a send; %1 is
// the service's address.
const char *const REQUEST_FAILED = QT_TRANSLATE_NOOP(
    "orvel::Controller",
    "There was error during requesting configuration of the service at %1. The connection will be closed.");
const char *const REQUEST_UNANSWERED = QT_TRANSLATE_NOOP(
    "orvel::Controller", "The service at %1 did not send actual config as response for config request.");
const char *const SEND_FAILED = QT_TRANSLATE_NOOP(
    "orvel::Controller",
    "There was error during sending configuration to the service at %1. The connection will be closed.");
const char *const SEND_UNANSWERED = QT_TRANSLATE_NOOP(
    "orvel::Controller", "The service at %1 did not send actual config as response for configuration changing.");

// Keys and values in the log are the service's text, of any length: past
// this many characters only the beginning is logged, with the full length.
const int LOGGED_TEXT_MAX = 256;

// "abc...(1048576 characters)" for a text too long to log whole.
QString loggedText(const QString &text)
{
    // A text of exactly 256 characters is logged whole. A text of 300 gives its first 256
    // characters (255 if the 256th is the first half of a surrogate pair) followed by "...(300
    // characters)".
    if (text.size() <= LOGGED_TEXT_MAX)
        return text;
    return orvel::leftWhole(text, LOGGED_TEXT_MAX) + QStringLiteral("...(%1 characters)").arg(text.size());
}

QString changeLine(const QString &key, const QVariant &before, const QVariant &after)
{
    // Values that have no string form through QVariant::toString are logged as ''.
    return QStringLiteral("%1: '%2' -> '%3'")
        .arg(loggedText(key), loggedText(before.toString()), loggedText(after.toString()));
}

// The service decides how many keys its configuration has, too: one message
// logs the change lines of this many keys, and then how many more there were.
const int LOGGED_KEYS_MAX = 200;

// The change lines of one message, in the order they are added.
class ChangeLines
{
public:
    void add(const QString &key, const QVariant &before, const QVariant &after)
    {
        // Past 200 lines only the count grows: 250 keys give 200 lines and "...(50 more keys)".
        if (m_lines.size() < LOGGED_KEYS_MAX)
            m_lines << changeLine(key, before, after);
        else
            ++m_more;
    }

    QString joined() const
    {
        QStringList lines = m_lines;
        if (m_more > 0)
            lines << QStringLiteral("...(%1 more keys)").arg(m_more);
        return lines.join(QStringLiteral("\n\t"));
    }

private:
    QStringList m_lines;
    qint64 m_more = 0;
};

} // namespace

namespace orvel {

// Starts offline in session 0. Nothing is polled until start() creates the communicator and the
// timer.
Controller::Controller(QObject *parent)
    : QObject(parent)
    , m_need_sats(false)
    , online(false)
    , m_session(0)
{
}

Controller::~Controller() = default;

bool Controller::isConnected() const
{
    return true;
}

StateData Controller::state() const
{
    // Callers in other threads get a copy taken under the read lock.
    SnapshotLocker locker(m_lock, SnapshotLocker::Read);
    return m_state;
}

QVariantMap Controller::config() const
{
    SnapshotLocker locker(m_lock, SnapshotLocker::Read);
    return m_config;
}

void Controller::setNeedSats(bool need_sats)
{
    m_need_sats = need_sats;
}

void Controller::connectToService(const QString &address)
{
    ORVEL_QUEUE_TO_OWN_THREAD_ARG(address);

    // Only a different address starts a new session, so reconnecting to the same address keeps
    // in-flight answers valid. An empty address goes offline but keeps the cached state and
    // configuration.
    if (address != m_address)
        ++m_session;
    m_address = address;
    if (m_address.isEmpty())
        turnOnline(false);
}

void Controller::disconnectFromService()
{
    ORVEL_QUEUE_TO_OWN_THREAD();

    qInfo() << tr("Disconnected from ORVEL Service (JSON) %1.").arg(m_address);
    // Bumping the session drops every answer still on its way. The empty address makes the next
    // tick release the replies still in flight.
    ++m_session;
    m_address = QString();
    turnOnline(false);
    clear();
}

void Controller::setConfig(const QVariantMap &new_config)
{
    ORVEL_QUEUE_TO_OWN_THREAD_ARG(new_config);

    // Comparing with the service's last configuration skips sending a map that is unchanged.
    const QVariantMap current = config();
    if (new_config == current)
        return;
    // An edit can only be made on a configuration the service sent; without
    // one, what we would send would replace the service's whole configuration.
    if (current.isEmpty() || new_config.isEmpty())
        return;
    // sendConfig fails only when there is no address, and then nothing is logged.
    if (!sendConfig(new_config))
        return;

    // Every key of the new map is logged with its value before, including keys whose value is
    // unchanged, up to ChangeLines' cap.
    ChangeLines lines;
    for (auto it = new_config.cbegin(); it != new_config.cend(); ++it)
        lines.add(it.key(), current.value(it.key()), it.value());
    qInfo() << tr("For the service %1 a changed config has been sent:\n\t%2").arg(m_address, lines.joined());
}

void Controller::start()
{
    ORVEL_QUEUE_TO_OWN_THREAD();

    // The communicator is created before the timer, so every tick finds it. Its first tick comes
    // one second after start.
    m_json_communicator = new JsonCommunicator(this);
    startTimer(1000, Qt::CoarseTimer);
}

void Controller::timerEvent(QTimerEvent *)
{
    // Each poll skips itself while its previous request is unanswered, so a slow service gets at
    // most one request per endpoint at a time.
    requestStatus();
    requestConfig();
    if (m_need_sats)
        requestSats();
}

bool Controller::sendConfig(const QVariantMap &new_config)
{
    if (m_address.isEmpty())
        return false;

    // Sends the whole map as indented JSON; nested maps and lists become nested objects and
    // arrays.
    const QByteArray body = QJsonDocument::fromVariant(QVariant(new_config)).toJson(QJsonDocument::Indented);
    // Sends are not tracked: several may be out at once, beside the poll.
    callService(getJsonConfigAddress(m_address), body, &Controller::onSendReply);
    return true;
}

void Controller::clear()
{
    // Empties the configuration and state under the write lock, so readers see either the old
    // snapshot or an empty one.
    SnapshotLocker locker(m_lock, SnapshotLocker::Write);
    m_config = QVariantMap();
    m_state.clear();
}

void Controller::releaseWithoutAddress(const QPointer<QNetworkReply> &in_flight)
{
    if (m_address.isEmpty() && in_flight)
        in_flight->deleteLater();
}

bool Controller::mayRequest(const QPointer<QNetworkReply> &in_flight) const
{
    return !m_address.isEmpty() && !in_flight;
}

QPointer<QNetworkReply> Controller::callService(const QString &url, const QByteArray &body, ReplyHandler handler)
{
    // The session is captured by value when the call is made. The lambda compares it with the
    // member when the answer comes back.
    const quint64 session = m_session;
    // The three polls and the sends share one communicator, so its base URL is set again before
    // each call.
    m_json_communicator->setBaseUrl(url);
    return m_json_communicator->call(body, [this, session, handler](bool ok, const QByteArray &reply) {
        if (session == m_session)
            (this->*handler)(ok, reply);
    });
}

void Controller::requestStatus()
{
    releaseWithoutAddress(rest_handler_status);
    if (mayRequest(rest_handler_status))
        rest_handler_status = callService(getJsonStateAddress(m_address), QByteArray(), &Controller::onStatusReply);
}

void Controller::requestConfig()
{
    releaseWithoutAddress(rest_handler_config);
    if (mayRequest(rest_handler_config))
        rest_handler_config = callService(getJsonConfigAddress(m_address), QByteArray(), &Controller::onConfigReply);
}

void Controller::requestSats()
{
    releaseWithoutAddress(rest_handler_sats);
    if (mayRequest(rest_handler_sats))
        rest_handler_sats = callService(getJsonSatAddress(m_address), QByteArray(), &Controller::onSatsReply);
}

void Controller::onStatusReply(bool ok, const QByteArray &body)
{
    // A failed request and a body that reads as an empty object are both treated as the service
    // being gone.
    const QVariantMap map = ok ? readJsonObject(body) : QVariantMap();
    if (map.isEmpty()) {
        turnOnline(false);
        return;
    }
    StateData previous;
    {
        // The old and new state are swapped under one write lock, so a reader never sees a half
        // update; the signal then carries both.
        SnapshotLocker locker(m_lock, SnapshotLocker::Write);
        previous = m_state;
        m_state = StateData::fromVM(map);
    }
    // Goes online first, so receivers of connected already find the new state stored.
    turnOnline(true);
    Q_EMIT stateChanged(m_state, previous);
}

void Controller::onConfigReply(bool ok, const QByteArray &body)
{
    // On a failed request, readConfigAnswer logs REQUEST_FAILED and goes offline. An empty answer
    // logs REQUEST_UNANSWERED there and goes offline here.
    const QVariantMap actual = readConfigAnswer(ok, body, REQUEST_FAILED, REQUEST_UNANSWERED);
    if (actual.isEmpty()) {
        turnOnline(false);
        return;
    }
    processJsonConfigResponse(actual);
    turnOnline(true);
}

void Controller::onSatsReply(bool ok, const QByteArray &body)
{
    const QJsonDocument document = ok ? readJsonDocument(body) : QJsonDocument();
    // An unreadable body is ignored without going offline, unlike status and configuration
    // answers.
    if (document.isNull())
        return;
    visible_satellite_list sats;
    // A body that is not an array gives an empty list, which is stored and emitted as no
    // satellites.
    const QVariantList items = document.toVariant().toList();
    for (const QVariant &item : items)
        sats.append(visible_satellite::fromVariantMap(item.toMap()));
    {
        SnapshotLocker locker(m_lock, SnapshotLocker::Write);
        m_sats = sats;
    }
    turnOnline(true);
    Q_EMIT satsReveived(m_sats);
}

// An answer to a send says nothing about the link, unless the send failed.
void Controller::onSendReply(bool ok, const QByteArray &body)
{
    // A failed send logs SEND_FAILED and goes offline inside readConfigAnswer. An empty answer
    // only logs, and the link stays as it is.
    const QVariantMap actual = readConfigAnswer(ok, body, SEND_FAILED, SEND_UNANSWERED);
    if (!actual.isEmpty())
        processJsonConfigResponse(actual);
}

QVariantMap Controller::readConfigAnswer(bool ok, const QByteArray &body, const char *failed, const char *unanswered)
{
    if (!ok) {
        qWarning() << tr(failed).arg(m_address);
        turnOnline(false);
        return QVariantMap();
    }
    const QVariantMap actual = readJsonObject(body);
    if (actual.isEmpty())
        qWarning() << tr(unanswered).arg(m_address);
    return actual;
}

void Controller::processJsonConfigResponse(const QVariantMap &actual_config)
{
    // The previous configuration is read before the write, so the log and the signal can show what
    // changed.
    const QVariantMap previous = config();
    {
        SnapshotLocker locker(m_lock, SnapshotLocker::Write);
        m_config = actual_config;
    }
    // An identical answer, as on most polls, neither logs nor signals.
    if (previous == actual_config)
        return;

    ChangeLines lines;
    // Only keys present in the new map are compared, so a key the service dropped is not logged.
    for (auto it = actual_config.cbegin(); it != actual_config.cend(); ++it) {
        const QVariant before = previous.value(it.key());
        if (before != it.value())
            lines.add(it.key(), before, it.value());
    }
    qInfo() << tr("The following configuration parameters of the service at %1 have been changed:\n\t%2")
                   .arg(m_address, lines.joined());
    Q_EMIT configChanged(actual_config, previous);
}

void Controller::turnOnline(bool on)
{
    // Repeated calls with the same value emit nothing, so connected and disconnected always
    // alternate.
    if (on == online)
        return;
    online = on;
    if (on)
        Q_EMIT connected();
    else
        Q_EMIT disconnected();
}

} // namespace orvel
