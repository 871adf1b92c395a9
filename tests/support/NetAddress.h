#ifndef NETADDRESS_H
#define NETADDRESS_H

#include "NetAddressData.h"

#include <QString>

namespace fixture {

// A server address with exactly the host and port given: the setters store what
// they get, so that a test builds invalid addresses as easily as valid ones.
inline orvel::NetAddressData address(const QString &host, int port)
{
    orvel::NetAddressData result;
    result.setHost(host);
    result.setPort(port);
    return result;
}

} // namespace fixture

#endif // NETADDRESS_H
