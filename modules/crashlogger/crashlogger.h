#ifndef CRASHLOGGER_H
#define CRASHLOGGER_H

// Makes the process write a report with a symbolised backtrace to standard error when it dies of
// SIGSEGV, SIGABRT, SIGFPE or an uncaught exception, and then abort with a core dump.
// Call once, first thing in main(), before any other thread exists.
void initCrashlogger();

#endif // CRASHLOGGER_H
