/*
 * Validates, prints, parses and orders host-and-port pairs. A valid address has a dotted IPv4
 * address or a host name made of letter, digit and inner-hyphen labels, and a port from 1 to
 * 65535. fromString fills the fields without checking, so isValid is the only gate. Equality
 * compares host and port; ordering compares the "host:port" text.
 */
#include "NetAddressData.h"

#include <QRegExp>
#include <QStringList>

namespace orvel {

namespace {

bool isValidHost(const QString &host)
{
    if (host.isEmpty())
        return false;

    // Octets run from 0 to 255 without leading zeros; neither pattern has an IPv6 form, so "::1"
    // fails both.
    QRegExp ipv4(QStringLiteral("^(([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])\\.){3}"
                                "([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])$"));
    if (ipv4.exactMatch(host))
        return true;

    QRegExp hostName(QStringLiteral("^(([a-zA-Z0-9]|[a-zA-Z0-9][a-zA-Z0-9\\-]*[a-zA-Z0-9])\\.)*"
                                    "([A-Za-z0-9]|[A-Za-z0-9][A-Za-z0-9\\-]*[A-Za-z0-9])$"));
    return hostName.exactMatch(host);
}

// Worked: 1 gives 0 and 65535 gives 65534, both in range; 0 wraps to 4294967295 and 65536 gives
// 65535, both out.
bool isValidPort(int port)
{
    // Unsigned wrap-around turns 0 and negative ports into large values.
    return static_cast<unsigned>(port) - 1u <= 65534u;
}

} // namespace

NetAddressData::NetAddressData()
    : m_port(0)
    , m_padding(0)
{
}

bool NetAddressData::isValid() const
{
    return isValidHost(m_host) && isValidPort(m_port);
}

void NetAddressData::clear()
{
    m_host = QString();
    m_port = 0;
}

QString NetAddressData::toString() const
{
    // One substitution pass, so that a '%' in the host cannot capture the port.
    return QStringLiteral("%1:%2").arg(m_host, QString::number(m_port));
}

NetAddressData NetAddressData::fromString(const QString &text, int default_port)
{
    NetAddressData result;
    const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    // Three or more parts, as in "a:b:c", match neither branch and leave the host empty and the
    // port 0.
    if (parts.size() == 1) {
        result.m_host = text;
        result.m_port = default_port;
    } else if (parts.size() == 2) {
        result.m_host = parts.at(0).trimmed();
        bool ok = false;
        const quint16 port = parts.at(1).toUShort(&ok, 10);
        // A port that is not a number from 0 to 65535, as in "h:70000" or "h:", becomes 0.
        result.m_port = ok ? port : 0;
    }
    return result;
}

bool operator==(const NetAddressData &left, const NetAddressData &right)
{
    if (&left == &right)
        return true;
    return left.host() == right.host() && left.port() == right.port();
}

bool operator!=(const NetAddressData &left, const NetAddressData &right)
{
    return !(left == right);
}

bool operator<(const NetAddressData &left, const NetAddressData &right)
{
    if (&left == &right)
        return false;
    return left.toString() < right.toString();
}

bool operator>(const NetAddressData &left, const NetAddressData &right)
{
    return right < left;
}

} // namespace orvel
