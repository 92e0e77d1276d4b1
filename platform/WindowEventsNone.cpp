#include "WindowEvents.h"

std::string platform::missingDisplay()
{
    return {};
}

// The system's own message queue holds window events until they are taken.
void platform::handleQueuedWindowEvents()
{
}

void platform::endProgramWhenDisplayIsLost()
{
}

int platform::windowEventsInXlibQueue()
{
    return 0;
}
