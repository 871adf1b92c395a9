#ifndef ORVEL_DEFINES_H
#define ORVEL_DEFINES_H

#include <QByteArray>
#include <QDebug>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>

#include <type_traits>

// The meta-method that `method` names in `metaObject`: a signature, normalised
// or not ("setConfig(QVariantMap)"), a decorated function text
// ("void orvel::Controller::setConfig(const QVariantMap&)") or a bare name
// ("setConfig"). Invalid, after logging what there is, when nothing matches.
static inline QMetaMethod findMethod(const QMetaObject *metaObject, const char *method)
{
    const auto lookUp = [metaObject](const QByteArray &signature) {
        const int index = metaObject->indexOfMethod(
            QMetaObject::normalizedSignature(signature.constData()).constData());
        return index >= 0 ? metaObject->method(index) : QMetaMethod();
    };

    QMetaMethod found = lookUp(QByteArray(method));
    if (found.isValid())
        return found;

    QString signature = QString::fromUtf8(method);
    signature.remove(QString::fromUtf8(metaObject->className()) + QStringLiteral("::"), Qt::CaseSensitive);
    found = lookUp(signature.toUtf8());
    if (found.isValid())
        return found;

    // Drop leading words (return type, qualifiers) one at a time.
    QStringList words = signature.split(QLatin1Char(' '));
    while (words.size() >= 2) {
        words.removeFirst();
        found = lookUp(words.join(QLatin1Char(' ')).toUtf8());
        if (found.isValid())
            return found;
    }

    const QByteArray left = QByteArray(method) + '(';
    for (int i = 0; i < metaObject->methodCount(); ++i) {
        const QMetaMethod candidate = metaObject->method(i);
        if (candidate.methodSignature().left(left.size()) == left)
            return candidate;
    }

    for (int i = 0; i < metaObject->methodCount(); ++i)
        qWarning() << metaObject->method(i).methodSignature();
    qWarning() << "no match for: " << method;
    return QMetaMethod();
}

// The self-invocation guard: the first line of an operation of a QObject that
// lives in a worker thread and is called from other threads. Called from a
// foreign thread, the operation posts itself to the object's thread as a
// queued call (with a copy of its argument) and returns at once. The operation
// must be Q_INVOKABLE under its own name.
#define ORVEL_QUEUE_TO_OWN_THREAD()                                                        \
    do {                                                                                   \
        if (QThread::currentThread() != thread()) {                                        \
            static const QMetaMethod metaMethod = findMethod(&staticMetaObject, __func__); \
            metaMethod.invoke(this, Qt::QueuedConnection);                                 \
            return;                                                                        \
        }                                                                                  \
    } while (false)

#define ORVEL_QUEUE_TO_OWN_THREAD_ARG(arg)                                                                   \
    do {                                                                                                     \
        if (QThread::currentThread() != thread()) {                                                          \
            static const QMetaMethod metaMethod = findMethod(&staticMetaObject, __func__);                   \
            metaMethod.invoke(                                                                               \
                this, Qt::QueuedConnection,                                                                  \
                QGenericArgument(QMetaType::typeName(qMetaTypeId< std::decay_t<decltype(arg)>>()), &(arg))); \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)

#endif // ORVEL_DEFINES_H
