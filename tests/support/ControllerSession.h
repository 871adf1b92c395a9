#ifndef CONTROLLERSESSION_H
#define CONTROLLERSESSION_H

#include "ControllerRig.h"
#include "MessageLog.h"
#include "ServiceSim.h"

// What a controller test begins with: the messages logged, the stand-in
// service (not yet listening) and a controller on its rig. The log comes
// first and goes last, so that it hears everything the others say.
struct ControllerSession
{
    MessageLog log;
    orvel::sim::ServiceSim service;
    ControllerRig rig;
    SignalRecorder &recorder = rig.recorder();
    orvel::Controller *const controller = rig.controller();
};

#endif // CONTROLLERSESSION_H
