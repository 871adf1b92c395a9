#ifndef ORVEL_PROTOCOL_H
#define ORVEL_PROTOCOL_H

#include <QtGlobal>

namespace orvel {

// Ports of the ORVEL Service.
constexpr quint16 NTP_PRIMARY_PORT = 123;
constexpr quint16 NTP_ADDITIONAL_PORT = 53822;
constexpr quint16 OLD_COMMUNICATION_PORT = 53808; // legacy communicator of the old network monitor
constexpr quint16 COMMUNICATION_PORT = 10163;
constexpr quint16 COMMUNICATION_PORT_JSON = 10164; // JSON over HTTP

// Message-kind codes of the service's own message protocol.
constexpr qint32 HandshakeMsg = 520167119;
constexpr qint32 RequestStateMsg = 877549849;
constexpr qint32 StateMsg = 896763941;
constexpr qint32 RequestConfigMsg = 1314317998;
constexpr qint32 ConfigMsg = 1314430534;

} // namespace orvel

#endif // ORVEL_PROTOCOL_H
