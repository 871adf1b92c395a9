#include "LoopbackBlock.h"

#include <QRandomGenerator>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LoopbackBlock {

namespace {

constexpr int CLAIM_HOST = 255;
constexpr int ATTEMPTS = 200;

// A socket bound to `host`:10164, or -1 with the reason. `reusable` lets it
// share the address with connections of an earlier process that are still
// closing, but never with a listener.
int bound(quint32 host, bool reusable, QString *reason)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(SERVICE_PORT);
    address.sin_addr.s_addr = htonl(host);
    if ((!reusable || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0)
        && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    *reason = QStringLiteral("%1:%2: %3")
                  .arg(QHostAddress(host).toString())
                  .arg(SERVICE_PORT)
                  .arg(QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    return -1;
}

// Nothing listens on any address of the block: a stand-in left running by a
// run that was killed would otherwise take one of them.
bool isFree(quint32 block, QString *reason)
{
    for (int n = FIRST; n <= LAST; ++n) {
        const int fd = bound(block | quint32(n), true, reason);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

// Listens on the block's claim address, then checks the block. The socket is
// never closed: it holds the block until the process ends, and is not
// inherited by children.
bool claim(quint32 block, QString *reason)
{
    const int fd = bound(block | CLAIM_HOST, false, reason);
    if (fd < 0)
        return false;
    if (::listen(fd, 1) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    if (isFree(block, reason))
        return true;
    ::close(fd);
    return false;
}

quint32 claimedBlock()
{
    static const quint32 block = []() {
        QString reason;
        for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
            // 127.1.0.0 to 127.254.255.0: 127.0.x.x is where people start things by hand.
            const quint32 x = QRandomGenerator::global()->bounded(1, 255);
            const quint32 y = QRandomGenerator::global()->bounded(0, 256);
            const quint32 candidate = (127u << 24) | (x << 16) | (y << 8);
            if (claim(candidate, &reason))
                return candidate;
        }
        qFatal("No block of loopback addresses could be claimed in %d attempts; the last failed at %s "
               "(does something listen on port %u of every address?)",
               ATTEMPTS, qPrintable(reason), unsigned(SERVICE_PORT));
        return 0u;
    }();
    return block;
}

} // namespace

QHostAddress address(int n)
{
    if (n < FIRST || n > LAST)
        qFatal("Loopback address number %d is outside %d to %d", n, FIRST, LAST);
    return QHostAddress(claimedBlock() | quint32(n));
}

QString host(int n)
{
    return address(n).toString();
}

} // namespace LoopbackBlock
