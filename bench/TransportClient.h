#ifndef ORVEL_BENCH_TRANSPORTCLIENT_H
#define ORVEL_BENCH_TRANSPORTCLIENT_H

#include "JsonCommunicator.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>

#include <functional>

namespace orvel {
namespace bench {

// Sends a GET to the service the way one side of the transport benchmark
// does: through our communicator, as the controller sends it, or through a
// plain network manager of the toolkit with the same request (JSON content
// type, identity coding), its body taken as it arrives and the same 5 s
// time-out. The toolkit's side is also the poll cycle's baseline. Lives in
// this thread and is used there only.
class TransportClient
{
public:
    enum Kind {
        Communicator,
        Toolkit,
        // The toolkit with "Connection: close": a new connection per
        // request.
        ToolkitClosing,
    };

    using Callback = std::function<void(bool ok, const QByteArray &body)>;

    static constexpr int TIMEOUT_MS = 5000;

    explicit TransportClient(Kind kind);
    TransportClient(const TransportClient &) = delete;
    TransportClient &operator=(const TransportClient &) = delete;

    static const char *name(Kind kind);

    // `callback` is called once the exchange has ended, in a later pass of
    // the event loop.
    void get(const QString &url, Callback callback);

private:
    void getFromToolkit(const QString &url, Callback callback);

    const Kind m_kind;
    orvel::JsonCommunicator m_communicator{nullptr};
    QNetworkAccessManager m_manager;
};

} // namespace bench
} // namespace orvel

#endif // ORVEL_BENCH_TRANSPORTCLIENT_H
