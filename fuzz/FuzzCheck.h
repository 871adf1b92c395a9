#ifndef ORVEL_FUZZCHECK_H
#define ORVEL_FUZZCHECK_H

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// What every fuzz target checks with, on the toolkit's core alone: each
// defines LLVMFuzzerTestOneInput and LLVMFuzzerInitialize.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fuzz {

// A property of the reader does not hold: the input is a finding.
[[noreturn]] void fail(const char *file, int line, const char *what);

#define FUZZ_CHECK(condition) ((condition) ? void(0) : ::fuzz::fail(__FILE__, __LINE__, #condition))

// The input as the network hands it over: a copy, so that nothing may keep
// pointing into the fuzzer's buffer.
QByteArray bytes(const uint8_t *data, size_t size);

} // namespace fuzz

#endif // ORVEL_FUZZCHECK_H
