#ifndef LOOPBACKBLOCK_H
#define LOOPBACKBLOCK_H

#include "Protocol.h"

#include <QHostAddress>
#include <QString>
#include <QtGlobal>

// The loopback addresses a test process may use: a block 127.X.Y.1 to
// 127.X.Y.250 of its own, picked at random outside 127.0.0.0/16 and claimed
// for the life of the process by a socket bound to 127.X.Y.255:10164. Another
// process (of this run of the suite or of another one) that picks the same
// block fails to claim it and picks again, and so does one that finds port
// 10164 of any address of the block taken (by a stand-in that outlived a
// killed run, say), so two tests never meet on an address, whatever else
// runs on the machine.
namespace LoopbackBlock {

constexpr int FIRST = 1;
constexpr int LAST = 250;
// The service's port is fixed; the addresses tell the stand-ins apart.
constexpr quint16 SERVICE_PORT = orvel::COMMUNICATION_PORT_JSON;

// Address number `n` (FIRST to LAST) of this process's block; claims the
// block on first use and aborts the test with the reason if no block can be
// claimed.
QHostAddress address(int n);
// The same as dotted text, "127.X.Y.n".
QString host(int n);

// Lets `server` (a stand-in, a raw peer, a QTcpServer) listen on `address`;
// when it cannot, warns with the address and the reason, so that a failing
// test says which address was taken.
template<typename Server>
bool listenOn(Server &server, const QHostAddress &address, quint16 port = SERVICE_PORT)
{
    if (server.listen(address, port))
        return true;
    qWarning("Cannot listen on %s:%u: %s", qPrintable(address.toString()), unsigned(port),
             qPrintable(server.errorString()));
    return false;
}

} // namespace LoopbackBlock

#endif // LOOPBACKBLOCK_H
