#ifndef ORVEL_BENCH_POSTEDEVENTS_H
#define ORVEL_BENCH_POSTEDEVENTS_H

namespace orvel {
namespace bench {

// Delivers everything posted to this thread so far, deferred deletions
// included, as the event loop would on its next pass: the queued signals of a
// cycle and the replies it let go. Delivering to one receiver only would leave
// the queue's spent entries in place, and every later delivery would walk
// them again.
void deliverPostedEvents();

} // namespace bench
} // namespace orvel

#endif // ORVEL_BENCH_POSTEDEVENTS_H
