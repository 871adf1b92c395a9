// Marks the entry of main() on standard error, so that a test sees whether the tick
// rate was determined before it, and prints the rate on standard output.

#include "utils.h"

#include <cstdio>

int main()
{
    std::fputs("main entered\n", stderr);
#ifdef NO_KERNEL_CALL
    orvel::setDebugLoggingEnabled(false);
#else
    std::printf("%ld\n", orvel::kernel::getUserHzKernelVariableValue());
#endif
    return 0;
}
