#ifndef ORVEL_NETADDRESSDATA_H
#define ORVEL_NETADDRESSDATA_H

#include <QList>
#include <QMetaType>
#include <QString>

namespace orvel {

// A server address: a host (IPv4 address or host name) and a port; port 0 means none.
class NetAddressData
{
public:
    static constexpr quint16 NTP_DEFAULT_PORT = 123;

    NetAddressData();

    bool isValid() const;
    void clear();

    QString host() const { return m_host; }
    void setHost(const QString &host) { m_host = host; }
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }

    QString toString() const;
    // Reads "host:port", or a bare host with default_port; does not validate.
    static NetAddressData fromString(const QString &text, int default_port);

private:
    QString m_host;
    int m_port;
    [[maybe_unused]] int m_padding; // reserved
};

typedef QList<NetAddressData> NetAddressDataList;

bool operator==(const NetAddressData &left, const NetAddressData &right);
bool operator!=(const NetAddressData &left, const NetAddressData &right);
// Order of the text forms, not of the numbers: 10.0.0.10:123 comes before 10.0.0.2:123.
bool operator<(const NetAddressData &left, const NetAddressData &right);
bool operator>(const NetAddressData &left, const NetAddressData &right);

} // namespace orvel

Q_DECLARE_METATYPE(orvel::NetAddressData)

#endif // ORVEL_NETADDRESSDATA_H
