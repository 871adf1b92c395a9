#ifndef FIXEDPORTLOCK_H
#define FIXEDPORTLOCK_H

#include <QLockFile>
#include <QString>
#include <QtGlobal>

// Lets the runs of the suite on one machine take turns at a port that the
// system itself fixes (the log agent's UDP port): a lock file in the
// temporary directory, held while the object lives and released when its
// process ends, however it ends. CTest's RESOURCE_LOCK orders the tests of
// one run; this orders the runs.
class FixedPortLock
{
public:
    explicit FixedPortLock(quint16 port);

    // Waits at most `timeoutMs` for other runs to finish with the port.
    bool lock(int timeoutMs);
    // Why lock() failed, naming the port and whoever holds it.
    QString errorString() const;

private:
    const quint16 m_port;
    QLockFile m_file;
};

#endif // FIXEDPORTLOCK_H
