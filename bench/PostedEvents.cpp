#include "PostedEvents.h"

#include <QCoreApplication>
#include <QEvent>

namespace orvel {
namespace bench {

void deliverPostedEvents()
{
    QCoreApplication::sendPostedEvents();
    // A deletion asked for outside any event, as the rigs' direct calls ask
    // for them, comes only when asked for by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace bench
} // namespace orvel
