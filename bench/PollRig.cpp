#include "PollRig.h"

#include "LoopbackBlock.h"
#include "PostedEvents.h"

#include <QCoreApplication>
#include <QTimerEvent>

#include <cstdio>
#include <cstdlib>

namespace orvel {
namespace bench {

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "PollRig: %s\n", what);
    std::exit(1);
}

} // namespace

PollRig::PollRig(const PollBodies &bodies)
    : m_bodies(bodies)
{
    views.watch(&controller);
    controller.start();
    controller.setNeedSats(true);
    // Only text here: nothing listens there while the rig runs.
    controller.connectToService(LoopbackBlock::host(1));
    // Replies created while connecting are delivered and then discarded, so the first tick
    // collects only its own three.
    deliver();
    takeStandInReplies();

    tick();
    const char *paths[] = {"/api/status", "/api/config", "/api/sats"};
    for (int i = 0; i < 3; ++i) {
        if (m_replies.at(i)->operation() != QNetworkAccessManager::GetOperation
            || m_replies.at(i)->url().path() != QLatin1String(paths[i]))
            fail("a tick's requests are not the status, configuration and satellites, in this order");
    }
    answer(Status);
    answer(Config);
    answer(Sats);
    deliver();
    if (views.states != 1 || views.configs != 2 || views.satLists != 1)
        fail("the answers did not come through");
}

void PollRig::tick()
{
    QTimerEvent event(0);
    // sendEvent delivers synchronously, so the tick's requests already exist when it returns.
    QCoreApplication::sendEvent(&controller, &event);
    m_replies = takeStandInReplies();
    if (m_replies.size() != 3)
        fail("a tick did not make three requests: is a reply still in flight?");
}

void PollRig::answer(Endpoint endpoint)
{
    // The Endpoint values index m_replies in the order checked by the constructor: Status 0,
    // Config 1, Sats 2. The QPointer is null once its reply has been deleted.
    StandInReply *reply = m_replies.at(endpoint);
    if (!reply)
        fail("a request was released before its answer");
    reply->answer(endpoint == Status ? m_bodies.status : endpoint == Config ? m_bodies.config : m_bodies.sats);
}

void PollRig::deliver()
{
    deliverPostedEvents();
}

void PollRig::cycle()
{
    tick();
    answer(Status);
    answer(Config);
    answer(Sats);
    deliver();
}

} // namespace bench
} // namespace orvel
