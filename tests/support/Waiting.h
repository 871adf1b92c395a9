#ifndef WAITING_H
#define WAITING_H

namespace fixture {

// How long a test waits for an event before it fails. Only ever an upper
// bound, never a measure of speed: generous, as a machine busy with other
// work, under a sanitizer, is slow.
constexpr int WAIT_MS = 30000;

} // namespace fixture

#endif // WAITING_H
