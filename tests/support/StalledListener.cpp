/*
 * Opens a raw TCP listening socket with a backlog of zero and at once connects a second socket to
 * it that is never accepted, so later connects to that address stall. The caller makes one call to
 * listen. If a step fails, listen records the step name and the errno text through fail and
 * returns false. Any descriptors already opened stay open until the destructor closes them.
 */
#include "StalledListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The socket address of `address`:`port`, and its length.
socklen_t socketAddress(const QHostAddress &address, quint16 port, sockaddr_storage *storage)
{
    // Zeroing the storage leaves every field not set below at zero, such as the IPv6 flow info and
    // scope id.
    std::memset(storage, 0, sizeof *storage);
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        // The 16 address bytes from Qt are already in network order, so they are copied as they
        // are, with no byte swap.
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        return sizeof *in6;
    }
    auto *in4 = reinterpret_cast<sockaddr_in *>(storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(port);
    // toIPv4Address gives the address in host order, hence htonl.
    in4->sin_addr.s_addr = htonl(address.toIPv4Address());
    return sizeof *in4;
}

} // namespace

StalledListener::~StalledListener()
{
    // A descriptor of -1 was never opened and is skipped.
    for (const int fd : {m_filler, m_listener}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool StalledListener::listen(const QHostAddress &address, quint16 port)
{
    sockaddr_storage storage;
    const socklen_t length = socketAddress(address, port, &storage);
    const auto *socketAddress = reinterpret_cast<const sockaddr *>(&storage);
    m_listener = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A failing socket() is also reported as "bind"; errno comes from whichever call failed.
    if (m_listener < 0 || ::bind(m_listener, socketAddress, length) != 0)
        return fail("bind");
    if (::listen(m_listener, 0) != 0)
        return fail("listen");
    // Completes at once, into the backlog, and fills it.
    m_filler = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A blocking connect returns as soon as the kernel queues the connection in the backlog,
    // although nothing accepts it.
    if (m_filler < 0 || ::connect(m_filler, socketAddress, length) != 0)
        return fail("connect");
    return true;
}

// Reads errno, so it must run straight after the failing call. It always returns false, so callers
// can return its result.
bool StalledListener::fail(const char *what)
{
    m_error = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}
