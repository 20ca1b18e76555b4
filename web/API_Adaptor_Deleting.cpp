#include "web/API_Adaptor_Deleting.h"

API_Adaptor_Deleting::API_Adaptor_Deleting()
{
    // Queueing a request starts the idle timer; one that queues nothing still needs a tick.
    idleTimer.start (idleTimerMs);
}

void API_Adaptor_Deleting::handleIdle()
{
    delete this;
}
