// Installs the crash logger and then dies in the way its one argument names. Every statement that
// crashes carries a "site:" comment, by which the test finds the line the report must name.
//
// The crashing functions stay out of line so that each is a frame of its own, and they are exempt
// from the undefined-behaviour sanitizer so that the fault reaches the processor as written.

#include "crashlogger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

#define CRASHING __attribute__((noinline, no_sanitize("undefined")))

namespace crashchild {

// Volatile, so that the compiler can neither see the faults coming nor fold the calls into loops.
volatile int *volatile nowhere = nullptr;
volatile int zero = 0;
volatile int one = 1;
volatile int sink = 0;
volatile bool keepRecursing = true;

CRASHING void writeToNull()
{
    *nowhere = 1; // site:segv
}

CRASHING void writeToNullInThread()
{
    *nowhere = 2; // site:segv-thread
}

CRASHING void overflowStack(volatile char *previous)
{
    volatile char frame[1024];
    frame[0] = previous ? previous[0] : 0;
    if (keepRecursing)
        overflowStack(frame);
    sink = frame[1];
}

CRASHING int divideByZero()
{
    return one / zero; // site:fpe
}

CRASHING void callAbort()
{
    abort(); // site:abort
}

CRASHING void throwRuntimeError()
{
    throw std::runtime_error("boom"); // site:runtime-error
}

CRASHING void throwInt()
{
    throw 42; // site:int
}

CRASHING void callTerminate()
{
    std::terminate(); // site:terminate
}

CRASHING void recurse(int depth)
{
    if (depth == 0)
        *nowhere = 3; // site:deep
    else
        recurse(depth - 1);
    sink = depth;
}

// The demangled name of crashWithLongName repeats this type's name five times: over 511 characters.
struct AnIntentionallyLongTypeNameThatMakesTheDemangledNameOfTheCrashingFunctionOutgrowTheFirstBuffer
{
};
using LongName = AnIntentionallyLongTypeNameThatMakesTheDemangledNameOfTheCrashingFunctionOutgrowTheFirstBuffer;

CRASHING void crashWithLongName(LongName, LongName *, const LongName *, LongName **, LongName &)
{
    *nowhere = 4; // site:long-name
}

CRASHING void callWithLongName()
{
    LongName value;
    LongName *pointer = &value;
    crashWithLongName(value, pointer, pointer, &pointer, value);
    sink = 0;
}

namespace {

// Always inlined, under a name that the demangler would read as a type ("f" as float): the debug
// information may give an inlined function's plain name, which the report must print as it is.
__attribute__((always_inline, no_sanitize("undefined"))) inline void f()
{
    *nowhere = 5; // site:inlined
}

} // namespace

CRASHING void callInlined()
{
    f();
    sink = 5;
}

} // namespace crashchild

int main(int argc, char **argv)
{
    initCrashlogger();
    using namespace crashchild;
    const char *mode = argc > 1 ? argv[1] : "";
    if (!strcmp(mode, "segv"))
        writeToNull();
    else if (!strcmp(mode, "segv-thread"))
        std::thread(writeToNullInThread).join();
    else if (!strcmp(mode, "stack-overflow"))
        overflowStack(nullptr);
    else if (!strcmp(mode, "fpe"))
        sink = divideByZero();
    else if (!strcmp(mode, "abort"))
        callAbort();
    else if (!strcmp(mode, "runtime-error"))
        throwRuntimeError();
    else if (!strcmp(mode, "int"))
        throwInt();
    else if (!strcmp(mode, "terminate"))
        callTerminate();
    else if (!strcmp(mode, "deep"))
        recurse(150);
    else if (!strcmp(mode, "long-name"))
        callWithLongName();
    else if (!strcmp(mode, "inlined"))
        callInlined();
    fprintf(stderr, "unknown mode '%s' or no crash\n", mode);
    return 2;
}
