// Which way a request to a service outside 127/8 goes when the environment
// names proxies: the link's network manager must send it the way the
// toolkit's own manager does, through the proxy or straight to the service,
// and succeed or fail as that one does. For loopback addresses the toolkit
// never asks, so this test runs in a network namespace of its own whose
// loopback interface holds the addresses below (see CMakeLists.txt).
#include "ExchangeRecord.h"
#include "ServiceNetworkManager.h"
#include "ServiceProcess.h"

#include <QNetworkAccessManager>
#include <QtTest>

using orvel::sim::Behaviour;
using orvel::sim::ServiceSim;

namespace {

const QHostAddress SERVICE(QStringLiteral("10.99.0.1"));
// A stand-in that takes requests as a proxy does and answers in its own name.
const QHostAddress PROXY(QStringLiteral("10.99.0.2"));
constexpr quint16 PROXY_PORT = 3128;
// On the interface, but nothing listens: a proxy that is down.
const QString DOWN = QStringLiteral("10.99.0.3");

const QStringList PROXY_VARIABLES = {QStringLiteral("http_proxy"), QStringLiteral("HTTP_PROXY"),
                                     QStringLiteral("all_proxy"),  QStringLiteral("ALL_PROXY"),
                                     QStringLiteral("no_proxy"),   QStringLiteral("NO_PROXY")};

const QUrl STATUS_URL(QStringLiteral("http://10.99.0.1:10164/api/status"));

// Each stand-in says who answered in its version.
QVariantMap statusOf(const QString &who)
{
    return {{QStringLiteral("version"), who}, {QStringLiteral("stratum"), 1}};
}

// Sets the proxy variables to "name=value" pairs; every other one is unset.
void setEnvironment(const QStringList &assignments)
{
    for (const QString &name : PROXY_VARIABLES)
        qunsetenv(name.toLatin1().constData());
    for (const QString &assignment : assignments) {
        const int equals = assignment.indexOf(QLatin1Char('='));
        qputenv(assignment.left(equals).toLatin1().constData(), assignment.mid(equals + 1).toLocal8Bit());
    }
}

} // namespace

class tst_ProxyRoute : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void sameRouteAsTheToolkit_data();
    void sameRouteAsTheToolkit();
    void noCookiesThroughAProxy();

private:
    ServiceProcess m_service;
    ServiceProcess m_proxy;
};

void tst_ProxyRoute::initTestCase()
{
    QVERIFY2(m_service.start(SERVICE), qPrintable(m_service.errorString()));
    QVERIFY2(m_proxy.start(PROXY, PROXY_PORT), qPrintable(m_proxy.errorString()));
    QVERIFY(m_service.setStatusMap(statusOf(QStringLiteral("service"))));
    QVERIFY(m_proxy.setStatusMap(statusOf(QStringLiteral("proxy"))));
}

void tst_ProxyRoute::cleanup()
{
    setEnvironment({});
}

void tst_ProxyRoute::sameRouteAsTheToolkit_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("answeredBy"); // empty: the request fails

    const QString proxy = QStringLiteral("http://10.99.0.2:3128");
    const QString socks = QStringLiteral("socks5://10.99.0.2:3128");
    const QString service = QStringLiteral("service");
    QTest::newRow("none") << QStringList() << service;
    QTest::newRow("http_proxy") << QStringList{QStringLiteral("http_proxy=") + proxy} << QStringLiteral("proxy");
    QTest::newRow("http_proxy, the service in no_proxy")
        << QStringList{QStringLiteral("http_proxy=") + proxy, QStringLiteral("no_proxy=localhost,10.99.0.1")}
        << service;
    QTest::newRow("http_proxy, another host in no_proxy")
        << QStringList{QStringLiteral("http_proxy=") + proxy, QStringLiteral("no_proxy=10.99.0.10")}
        << QStringLiteral("proxy");
    QTest::newRow("HTTP_PROXY") << QStringList{QStringLiteral("HTTP_PROXY=") + proxy} << service;
    QTest::newRow("all_proxy, http") << QStringList{QStringLiteral("all_proxy=") + proxy} << service;
    QTest::newRow("all_proxy, socks5") << QStringList{QStringLiteral("all_proxy=") + socks} << service;
    // A SOCKS proxy that is down: a stand-in would keep silent at its greeting.
    QTest::newRow("http_proxy, socks5, down")
        << QStringList{QStringLiteral("http_proxy=socks5://%1:1080").arg(DOWN)} << QString();
    QTest::newRow("http_proxy, down") << QStringList{QStringLiteral("http_proxy=http://%1:3128").arg(DOWN)}
                                      << QString();
}

void tst_ProxyRoute::sameRouteAsTheToolkit()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, answeredBy);

    setEnvironment(environment);
    QNetworkAccessManager toolkit;
    orvel::ServiceNetworkManager ours;
    const ExchangeRecord expected = ExchangeRecord::run(toolkit, STATUS_URL, QByteArray());
    const ExchangeRecord actual = ExchangeRecord::run(ours, STATUS_URL, QByteArray());

    QVERIFY(expected.finished && actual.finished);
    QCOMPARE(actual.error, expected.error);
    QCOMPARE(actual.errorString, expected.errorString);
    QCOMPARE(actual.body, expected.body);
    // Our own reply only where the toolkit goes straight to the service.
    QCOMPARE(actual.directReply, answeredBy == QLatin1String("service"));
    if (answeredBy.isEmpty()) {
        QVERIFY(expected.error != QNetworkReply::NoError);
    } else {
        QCOMPARE(expected.error, QNetworkReply::NoError);
        QCOMPARE(QJsonDocument::fromJson(expected.body).object().value(QStringLiteral("version")).toString(),
                 answeredBy);
    }
}

// The toolkit's engine carries these requests: its cookie jar is kept out.
void tst_ProxyRoute::noCookiesThroughAProxy()
{
    setEnvironment({QStringLiteral("http_proxy=http://10.99.0.2:3128")});
    QVERIFY(m_proxy.setBehaviour(ServiceSim::Status, Behaviour::cookies(5)));
    QVERIFY(m_proxy.clearRequests());
    orvel::ServiceNetworkManager ours;
    for (int i = 0; i < 3; ++i)
        QCOMPARE(ExchangeRecord::run(ours, STATUS_URL, QByteArray()).error, QNetworkReply::NoError);

    const QList<orvel::sim::HttpRequest> requests = m_proxy.requests();
    QCOMPARE(requests.size(), 3);
    for (const orvel::sim::HttpRequest &request : requests)
        QVERIFY2(!request.hasHeader("Cookie"), request.header("Cookie").constData());
}

QTEST_GUILESS_MAIN(tst_ProxyRoute)
#include "tst_proxyroute.moc"
