#ifndef PEAKMEMORY_H
#define PEAKMEMORY_H

#include <QtGlobal>

// The process's peak resident memory (VmHWM), which only a reset lowers:
// what a stretch of a test costs, whatever it freed again before its end.
namespace PeakMemory {

// Starts the peak from the memory resident now; false where the kernel
// cannot (before Linux 4.0), and the peak then stays the process's.
bool reset();
// The peak in bytes; -1 where it cannot be read.
qint64 bytes();

} // namespace PeakMemory

#endif // PEAKMEMORY_H
