#include "crashlogger.h"

#include <backtrace.h>
#include <cxxabi.h>

#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <typeinfo>

namespace {

bool printBacktrace = false;
bool dumpCore = false;
bool useAnsiColor = false;
char *demangleBuffer = nullptr;
size_t demangleBufferSize = 0;
constexpr int stackFramesLimit = 100;

// One alternate stack serves all three signals. It must hold snprintf, libbacktrace and the
// demangler, which keeps arrays sized by the mangled name on the stack; 8 KiB is far too little and
// a crash then dies without a report. Untouched pages of it cost no memory.
alignas(16) char ALT_STACK_BUFFER[256 * 1024];

struct btData
{
    backtrace_state *state;
    int level;
};

// The report goes out through write(2), not stdio: a crash inside stdio holds the stream's lock.
void writeAll(const char *text, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(STDERR_FILENO, text, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        size -= static_cast<size_t>(written);
    }
}

void writeText(const char *text)
{
    writeAll(text, strlen(text));
}

// For short pieces only; names and paths of any length go through writeText.
__attribute__((format(printf, 1, 2))) void writeFormat(const char *format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length > 0)
        writeAll(buffer, std::min(static_cast<size_t>(length), sizeof buffer - 1));
}

// Keeps whatever buffer the demangler hands back (it may have grown it), so later calls start there.
const char *demangle(const char *name)
{
    int status = -1;
    char *result = abi::__cxa_demangle(name, demangleBuffer, &demangleBufferSize, &status);
    if (result)
        demangleBuffer = result;
    return status == 0 && result && result[0] ? result : name;
}

// Mangled names begin with "_Z". The debug information gives an inlined function of internal linkage
// by its plain name, which the demangler would read as a type ("f" as float): that stays as it is.
const char *functionName(const char *name)
{
    return strncmp(name, "_Z", 2) == 0 ? demangle(name) : name;
}

void printBacktraceLine(int level, const char *symbol, uintptr_t offset, const char *file, int line)
{
    writeFormat(useAnsiColor ? " %3d: \033[1m" : " %3d: ", level);
    writeText(symbol ? symbol : "(null)");
    writeFormat(useAnsiColor ? "\033[0m [\033[36m%lx\033[0m]" : " [%lx]", static_cast<unsigned long>(offset));
    if (file) {
        writeText(useAnsiColor ? " in \033[35m" : " in ");
        writeText(file);
        writeFormat(useAnsiColor ? "\033[0m:\033[35;1m%d\033[0m" : ":%d", line);
    }
    writeText("\n");
}

void errorCallback(void *data, const char *msg, int errnum)
{
    // Errors while the state is created come without a walk record.
    const int level = data ? static_cast<btData *>(data)->level : 0;
    writeFormat(useAnsiColor ? " %3d: \033[31;1mERROR: \033[0;1m%s (%d)\033[0m\n" : " %3d: ERROR: %s (%d)\n", level,
                msg, errnum);
}

void syminfoCallback(void *data, uintptr_t pc, const char *symname, uintptr_t, uintptr_t)
{
    const btData *walk = static_cast<btData *>(data);
    printBacktraceLine(walk->level, symname ? functionName(symname) : nullptr, pc, nullptr, 0);
}

int fullCallback(void *data, uintptr_t pc, const char *filename, int lineno, const char *function)
{
    btData *walk = static_cast<btData *>(data);
    if (!function)
        backtrace_syminfo(walk->state, pc, syminfoCallback, errorCallback, data);
    else
        printBacktraceLine(walk->level, functionName(function), pc, filename ? filename : "<unknown>", lineno);
    return 0;
}

int simpleCallback(void *data, uintptr_t pc)
{
    btData *walk = static_cast<btData *>(data);
    if (walk->level > stackFramesLimit)
        return 1;
    backtrace_pcinfo(walk->state, pc, fullCallback, errorCallback, data);
    ++walk->level;
    return 0;
}

// Kept out of line: the callers' skip counts rely on it being a frame of its own.
[[noreturn]] __attribute__((noinline)) void writeCrashLog(const char *why, int stackFramesToIgnore)
{
    char path[256];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';

    writeFormat("\n*** process %s (%d) crashed ***\n\n", path, static_cast<int>(getpid()));
    writeText(" > why: ");
    writeText(why);
    writeText("\n");

    if (printBacktrace) {
        backtrace_state *state = backtrace_create_state(nullptr, 1, errorCallback, nullptr);
        writeText("\n > backtrace:\n");
        if (state) {
            btData walk{state, 0};
            backtrace_simple(state, stackFramesToIgnore, simpleCallback, errorCallback, &walk);
        }
    }

    if (dumpCore) {
        writeText("\n > the process will be aborted (core dump)\n\n");
        // The abort below must not start a second report.
        signal(SIGSEGV, SIG_DFL);
        signal(SIGABRT, SIG_DFL);
        signal(SIGFPE, SIG_DFL);
        abort();
    }
    _Exit(EXIT_FAILURE); // not reached while dumpCore is on
}

void sigHandler(int sig)
{
    static char buffer[256];
    const char *description = sigdescr_np(sig);
    snprintf(buffer, sizeof buffer, "uncaught signal %d (%s)", sig, description ? description : "");
    writeCrashLog(buffer, 3);
}

void terminateHandler()
{
    static char buffer[1024];
    const std::type_info *type = abi::__cxa_current_exception_type();
    if (!type)
        writeCrashLog("terminate was called although no exception was thrown", 3);

    const char *name = type->name();
    if (name)
        name = demangle(name);
    else
        name = "(null)";
    try {
        throw;
    } catch (const std::exception &e) {
        snprintf(buffer, sizeof buffer, "uncaught exception of type %s (%s)", name, e.what());
    } catch (...) {
        snprintf(buffer, sizeof buffer, "uncaught exception of type %s", name);
    }
    writeCrashLog(buffer, 4);
}

void install(int sig)
{
    struct sigaction action = {};
    action.sa_handler = sigHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    sigaction(sig, &action, nullptr);

    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, sig);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
}

} // namespace

void initCrashlogger()
{
    printBacktrace = true;
    dumpCore = true;
    useAnsiColor = isatty(STDERR_FILENO);
    demangleBufferSize = 512;
    demangleBuffer = static_cast<char *>(malloc(demangleBufferSize));

    // Only this thread gets it; threads started later run their handlers on their own stacks.
    stack_t altStack = {};
    altStack.ss_sp = ALT_STACK_BUFFER;
    altStack.ss_size = sizeof ALT_STACK_BUFFER;
    altStack.ss_flags = 0;
    sigaltstack(&altStack, nullptr);

    install(SIGSEGV);
    install(SIGABRT);
    install(SIGFPE);
    std::set_terminate(terminateHandler);
}
