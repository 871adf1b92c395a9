/*
 * Measures growth of the process's peak resident memory, read as VmHWM from /proc/self/status,
 * after resetting that peak at construction.
 */
#include "PeakMemory.h"

#include <QByteArray>
#include <QFile>

PeakMemory::PeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" resets the peak to the current resident size; if the file cannot be opened, the
    // peak stays the process's own.
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
    clearRefs.close();
    m_start = peak();
}

qint64 PeakMemory::growth() const
{
    return peak() - m_start;
}

qint64 PeakMemory::peak()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}
