#ifndef PEAKMEMORY_H
#define PEAKMEMORY_H

#include <QtGlobal>

// How far the process's peak resident memory (VmHWM) rises from the moment
// this is made on: what a stretch of a test cost at its height, whatever it
// freed again before its end. Not what was sent or received.
class PeakMemory
{
public:
    // Starts the kernel's peak from the memory resident now (Linux 4.0 and
    // later; before, the peak stays the process's and the growth reads low).
    PeakMemory();

    // In bytes.
    qint64 growth() const;

    // The process's peak in bytes; -1 where it cannot be read.
    static qint64 peak();

private:
    qint64 m_start;
};

#endif // PEAKMEMORY_H
