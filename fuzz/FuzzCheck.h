#ifndef ORVEL_FUZZCHECK_H
#define ORVEL_FUZZCHECK_H

#include <QByteArray>
#include <QHash>
#include <QString>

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

// The inputs named on a target's command line (the files given, and the
// files of the directories given), by their bytes, for a target whose seeds
// say in their names what must become of them. The names that libFuzzer
// gives what it finds and what fails (the input's SHA-1, perhaps after
// "crash-" and the like) say nothing and are left out.
QHash<QByteArray, QString> namedInputs(int argc, char **argv);

} // namespace fuzz

#endif // ORVEL_FUZZCHECK_H
