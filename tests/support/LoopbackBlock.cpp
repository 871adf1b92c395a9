#include "LoopbackBlock.h"

#include <QRandomGenerator>
#include <QtGlobal>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LoopbackBlock {

namespace {

constexpr quint16 CLAIM_PORT = 10164;
constexpr int CLAIM_HOST = 255;
constexpr int ATTEMPTS = 200;

// Binds and listens on the block's claim address. The socket is never closed:
// it holds the block until the process ends, and is not inherited by children.
bool claim(quint32 block, QString *reason)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    sockaddr_in claimAddress{};
    claimAddress.sin_family = AF_INET;
    claimAddress.sin_port = htons(CLAIM_PORT);
    claimAddress.sin_addr.s_addr = htonl(block | CLAIM_HOST);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&claimAddress), sizeof claimAddress) == 0
        && ::listen(fd, 1) == 0)
        return true;
    *reason = QString::fromLocal8Bit(std::strerror(errno));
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
        qFatal("No block of loopback addresses could be claimed in %d attempts; the last failed "
               "with: %s", ATTEMPTS, qPrintable(reason));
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
