#pragma once

#include <string>

namespace platform
{
    // Once the framework's windowing is up: empty when it has a display to
    // open windows on, else why not, for the operator (a remote shell
    // without a display). Always empty on Windows.
    std::string missingDisplay();

    // Message thread, once the framework's windowing is up (the program's
    // start, a test's main). The framework's loop handles window events when
    // the X connection becomes readable; an Xlib call that reads from it
    // elsewhere (a round trip from a timer or a paint) moves waiting events
    // into Xlib's own queue, where they would wait for the next X traffic, a
    // click for the next pointer move. From here on such events are handled
    // without further input. Nothing to do on Windows.
    void handleQueuedWindowEvents();

    // Message thread, once the framework's windowing is up. Xlib ends the
    // process with exit() when the connection to the X server is lost, which
    // runs the static destructors while the program's threads still use
    // what they destroy. From here on such a loss ends the process with the
    // same status, 1, without them, also when a write to the connection is
    // the first to meet the loss (SIGPIPE no longer ends the process).
    // Nothing to do on Windows.
    void endProgramWhenDisplayIsLost();

    // The events read from the X connection and not yet handled; for tests.
    int windowEventsInXlibQueue();
}
