# Run-time options of the sanitizer builds (ORVEL_SANITIZE), handed to every
# test through ORVEL_SANITIZER_ENVIRONMENT. This is the one place that says
# what is relaxed and why; nothing here hides a report about our own code.
#
# address (ASan + UBSan):
#   LeakSanitizer reports Qt 5.15's offscreen platform plug-in, which never
#   frees its screen and cursor (a bare QApplication shows it), and
#   fontconfig's caches, which fill while Qt loads fonts (the fuzz targets
#   show it). lsan.supp names the one Qt function that makes the first and
#   the fontconfig library. Qt has no frame pointers, so only slow unwinding
#   on malloc gives stacks long enough to match the Qt function (it lies
#   within 8 frames of every such allocation; 16 frames keep the cost of
#   unwinding every allocation to about half of the default 30). The fuzz
#   targets keep their QApplication to the end, need only the library entry
#   and keep the fast unwinding.
#   UBSan prints the stack of what it finds.
#
# thread (TSan):
#   Debian's Qt is not instrumented: its mutexes, its event queue and the
#   allocations it makes while handing data from one thread to another are
#   invisible. ignore_noninstrumented_modules makes the interceptors (malloc,
#   free, memcpy, ...) ignore calls coming from uninstrumented libraries, so
#   Qt's own copies are not reported, while every access made by our code
#   (and every interceptor it calls itself) is still checked. Locks of our
#   own that are implemented inside Qt must be described to TSan by our code
#   (see the controller's snapshot lock). One thing stays invisible all the
#   same: a queued signal's arguments are copied (QMetaType::create, code
#   instantiated in our binaries) in the emitting thread and read in the
#   receiving one, ordered only by Qt's event-queue lock. tsan.supp suppresses
#   the races that have that copy in one of their stacks, and nothing else.
set(ORVEL_SANITIZER_ENVIRONMENT "")
set(ORVEL_LSAN_SUPPRESSIONS "${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
if(ORVEL_SANITIZE STREQUAL "address")
  set(ORVEL_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=16"
    "LSAN_OPTIONS=suppressions=${ORVEL_LSAN_SUPPRESSIONS}"
    "UBSAN_OPTIONS=print_stacktrace=1")
elseif(ORVEL_SANITIZE STREQUAL "thread")
  set(ORVEL_SANITIZER_ENVIRONMENT
    "TSAN_OPTIONS=ignore_noninstrumented_modules=1:suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
endif()
