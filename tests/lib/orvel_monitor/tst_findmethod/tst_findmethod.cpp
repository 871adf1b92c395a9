/*
 * Tests findMethod, which looks up a meta-method from a text, and the ORVEL_QUEUE_TO_OWN_THREAD
 * guards. The look-up is run against the controller's meta-object: many spellings of one method
 * must resolve to the same signature without a warning, and any text that matches nothing logs
 * every method signature and then a no-match line. The guards are tested on a Worker. Called in
 * the worker's own thread, an operation runs at once. Called from another thread, it is posted and
 * later runs in the worker's thread, in call order, with its argument as it was at the call. An
 * operation missing from the meta-object is dropped. runInWorkerThread blocks the worker's thread
 * with two semaphores while the calls are made, so that no posted call can run early.
 */
#include "Controller.h"
#include "MessageLog.h"
#include "Waiting.h"
#include "defines.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

// An object of a worker thread whose operations guard themselves like the controller's.
class Worker : public QObject
{
    Q_OBJECT

public:
    // Each operation starts with the guard and then reports its name, its argument and the thread
    // it ran in through ran.
    Q_INVOKABLE void store(const QVariantMap &map)
    {
        ORVEL_QUEUE_TO_OWN_THREAD_ARG(map);
        Q_EMIT ran(QStringLiteral("store"), map, QThread::currentThread());
    }
    Q_INVOKABLE void rename(const QString &name)
    {
        ORVEL_QUEUE_TO_OWN_THREAD_ARG(name);
        Q_EMIT ran(QStringLiteral("rename"), {{QStringLiteral("name"), name}}, QThread::currentThread());
    }
    Q_INVOKABLE void ping()
    {
        ORVEL_QUEUE_TO_OWN_THREAD();
        Q_EMIT ran(QStringLiteral("ping"), {}, QThread::currentThread());
    }
    // Blocks the worker's thread until `gate` is released.
    Q_INVOKABLE void hold()
    {
        ORVEL_QUEUE_TO_OWN_THREAD();
        held.release();
        gate.acquire();
    }
    // Runs after everything posted before it.
    Q_INVOKABLE void mark()
    {
        ORVEL_QUEUE_TO_OWN_THREAD();
        Q_EMIT ran(QStringLiteral("mark"), {}, QThread::currentThread());
    }
    // Not in the meta-object, so it cannot be posted.
    void unlisted()
    {
        ORVEL_QUEUE_TO_OWN_THREAD();
        Q_EMIT ran(QStringLiteral("unlisted"), {}, QThread::currentThread());
    }

    // Both semaphores start with no resources, so each acquire waits for a release from the other
    // thread.
    QSemaphore held;
    QSemaphore gate;

Q_SIGNALS:
    void ran(const QString &operation, const QVariantMap &argument, QThread *thread);
};

// inWorkerThread is filled per test: guardRunsDirectlyInOwnThread stores whether the run left the
// test's thread, and runInWorkerThread whether it ran in the worker's thread.
struct Run
{
    QString operation;
    QVariantMap argument;
    bool inWorkerThread;
};

class TestFindMethod : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolves_data();
    void resolves();
    void noMatchLogsEveryMethod_data();
    void noMatchLogsEveryMethod();

    void guardRunsDirectlyInOwnThread();
    void guardPostsFromForeignThread();
    void guardDropsUnlistedOperation();

private:
    // Runs `operations` from this thread on a worker in a thread of its own,
    // and collects what the worker ran, in the order it ran it.
    void runInWorkerThread(const std::function<void(Worker &)> &operations, QList<Run> &runs,
                           QList<Run> *runsBeforeRelease = nullptr);
};

void TestFindMethod::resolves_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("signature");

    // By normalised and by written signature, by decorated function text, by bare name.
    QTest::newRow("signature") << QByteArray("connectToService(QString)") << QByteArray("connectToService(QString)");
    QTest::newRow("signature to normalise")
        << QByteArray("connectToService(const QString&)") << QByteArray("connectToService(QString)");
    QTest::newRow("signature with blanks")
        << QByteArray(" connectToService ( const QString & ) ") << QByteArray("connectToService(QString)");
    QTest::newRow("class-qualified") << QByteArray("orvel::Controller::start()") << QByteArray("start()");
    QTest::newRow("decorated") << QByteArray("void orvel::Controller::connectToService(const QString&)")
                               << QByteArray("connectToService(QString)");
    QTest::newRow("decorated map") << QByteArray("void orvel::Controller::setConfig(const QVariantMap&)")
                                   << QByteArray("setConfig(QVariantMap)");
    QTest::newRow("bare connectToService") << QByteArray("connectToService") << QByteArray("connectToService(QString)");
    QTest::newRow("bare disconnectFromService")
        << QByteArray("disconnectFromService") << QByteArray("disconnectFromService()");
    QTest::newRow("bare setConfig") << QByteArray("setConfig") << QByteArray("setConfig(QVariantMap)");
    QTest::newRow("bare start") << QByteArray("start") << QByteArray("start()");
    QTest::newRow("bare private signal") << QByteArray("stateChanged")
                                         << QByteArray("stateChanged(orvel::StateData,orvel::StateData)");
    // The base class's methods come first; among overloads the first wins.
    QTest::newRow("bare base-class overload") << QByteArray("destroyed") << QByteArray("destroyed(QObject*)");
    QTest::newRow("base-class signature") << QByteArray("destroyed()") << QByteArray("destroyed()");
}

void TestFindMethod::resolves()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, signature);

    MessageLog log;
    // The method must resolve with no warning logged. indexOfMethod on the meta-object that
    // declares it gives the same index, so base-class methods such as destroyed resolve in
    // QObject's part.
    const QMetaMethod found = findMethod(&orvel::Controller::staticMetaObject, method.constData());
    QVERIFY(found.isValid());
    QCOMPARE(found.methodSignature(), signature);
    QCOMPARE(found.enclosingMetaObject()->indexOfMethod(signature), found.methodIndex());
    QVERIFY(log.warnings().isEmpty());
}

void TestFindMethod::noMatchLogsEveryMethod_data()
{
    QTest::addColumn<QByteArray>("method");

    // A prefix shared by two names, a cut name, another letter case, another class, a wrong
    // argument and an empty text must all fail.
    QTest::newRow("beginning of two names") << QByteArray("connect");
    QTest::newRow("cut short") << QByteArray("connectToServic");
    QTest::newRow("other letter case") << QByteArray("Start");
    QTest::newRow("other class") << QByteArray("orvel::Other::start()");
    QTest::newRow("wrong argument") << QByteArray("setConfig(int)");
    QTest::newRow("empty") << QByteArray("");
}

void TestFindMethod::noMatchLogsEveryMethod()
{
    QFETCH(QByteArray, method);

    const QMetaObject &meta = orvel::Controller::staticMetaObject;
    MessageLog log;
    QVERIFY(!findMethod(&meta, method.constData()).isValid());

    const QStringList messages = log.warnings();
    // One warning per method of the meta-object, in index order, each its signature in double
    // quotes, and then the no-match line.
    QCOMPARE(messages.size(), meta.methodCount() + 1);
    for (int i = 0; i < meta.methodCount(); ++i)
        QCOMPARE(messages.at(i),
                 QLatin1Char('"') + QString::fromLatin1(meta.method(i).methodSignature()) + QLatin1Char('"'));
    QCOMPARE(messages.last(), QStringLiteral("no match for:  ") + QString::fromUtf8(method));
}

// The worker stays in the test's thread, so both operations run and report before their calls
// return.
void TestFindMethod::guardRunsDirectlyInOwnThread()
{
    Worker worker;
    QList<Run> runs;
    connect(&worker, &Worker::ran, this,
            [&runs](const QString &operation, const QVariantMap &argument, QThread *thread) {
        runs.append({operation, argument, thread != QThread::currentThread()});
    });

    worker.store({{QStringLiteral("key"), 1}});
    worker.ping();
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs.at(0).operation, QStringLiteral("store"));
    QCOMPARE(runs.at(0).argument.value(QStringLiteral("key")).toInt(), 1);
    QCOMPARE(runs.at(1).operation, QStringLiteral("ping"));
    QVERIFY(!runs.at(0).inWorkerThread);
    QVERIFY(!runs.at(1).inWorkerThread);
}

void TestFindMethod::runInWorkerThread(const std::function<void(Worker &)> &operations, QList<Run> &runs,
                                       QList<Run> *runsBeforeRelease)
{
    QThread thread;
    Worker worker;
    worker.moveToThread(&thread);
    // Queued to this thread: the list is only touched here. Work reaches the
    // worker only through its guarded operations: the captures of a posted
    // functor would be handed over behind Qt's uninstrumented event queue,
    // which ThreadSanitizer cannot follow.
    connect(&worker, &Worker::ran, this,
            [&runs, &thread](const QString &operation, const QVariantMap &argument, QThread *in) {
        runs.append({operation, argument, in == &thread});
    });
    thread.start();

    // Hold the worker's thread so that nothing posted can run before the operations return.
    worker.hold();
    worker.held.acquire();

    // Operations called now are posted behind the blocked hold. One that ran at once would report
    // at once, since it would run in the calling thread.
    operations(worker);
    // Delivers any queued reports. Whatever is in runs now ran before the release, which is copied
    // out for the caller to check.
    QCoreApplication::processEvents();
    if (runsBeforeRelease)
        *runsBeforeRelease = runs;
    worker.gate.release();

    // Posted calls run in order, so once mark's report arrives every earlier report has too; the
    // mark is then removed from runs.
    worker.mark();
    QTRY_VERIFY_WITH_TIMEOUT(!runs.isEmpty() && runs.last().operation == QLatin1String("mark"), fixture::WAIT_MS);
    runs.removeLast();

    // The thread is stopped before the worker and the thread go out of scope.
    thread.quit();
    thread.wait();
}

void TestFindMethod::guardPostsFromForeignThread()
{
    QList<Run> early;
    QList<Run> runs;
    runInWorkerThread(
        [](Worker &worker) {
        QVariantMap map{{QStringLiteral("key"), 1}};
        worker.store(map);
        // Changed after the call; the run must still report key 1.
        map.insert(QStringLiteral("key"), 2); // the posted call holds its own copy
        QString name = QStringLiteral("first");
        worker.rename(name);
        // Likewise after rename: the run must report "first".
        name = QStringLiteral("changed");
        worker.ping();
        worker.store({{QStringLiteral("key"), 3}});
        },
        runs, &early);
    // A failed wait inside the helper only returns from the helper, so the test stops here.
    if (QTest::currentTestFailed())
        return;

    QVERIFY2(early.isEmpty(), "an operation ran in the calling thread");
    QCOMPARE(runs.size(), 4);
    const QStringList order{QStringLiteral("store"), QStringLiteral("rename"), QStringLiteral("ping"),
                            QStringLiteral("store")};
    for (int i = 0; i < runs.size(); ++i) {
        QCOMPARE(runs.at(i).operation, order.at(i));
        QVERIFY(runs.at(i).inWorkerThread);
    }
    QCOMPARE(runs.at(0).argument, (QVariantMap{{QStringLiteral("key"), 1}}));
    QCOMPARE(runs.at(1).argument.value(QStringLiteral("name")).toString(), QStringLiteral("first"));
    QCOMPARE(runs.at(3).argument, (QVariantMap{{QStringLiteral("key"), 3}}));
}

void TestFindMethod::guardDropsUnlistedOperation()
{
    MessageLog log;
    QList<Run> runs;
    runInWorkerThread(
        [](Worker &worker) {
        worker.unlisted();
        worker.unlisted();
        worker.ping();
        },
        runs);
    if (QTest::currentTestFailed())
        return;

    // The failed look-up is made once and logged once; the listed operation still runs.
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().operation, QStringLiteral("ping"));
    const QStringList messages = log.warnings();
    // The Worker's methods are each logged once, then the no-match line, which names the operation
    // as the bare function name.
    QCOMPARE(messages.size(), Worker::staticMetaObject.methodCount() + 1);
    QCOMPARE(messages.last(), QStringLiteral("no match for:  unlisted"));
}

QTEST_GUILESS_MAIN(TestFindMethod)
#include "tst_findmethod.moc"
