#pragma once

#include <juce_events/juce_events.h>

namespace platform
{
    // The program's start, before any thread of its own: refuses to go on
    // where the framework would misread the names it makes paths of (says so
    // on standard error), waits for a copy that relaunched this one, and
    // holds the quit signals back. False when the program must not start.
    // The program's path is argv[0], null if there is none; Windows finds it
    // itself.
    bool startProgram (const char* programPath);

    // The whole program: startProgram, the framework's main with the
    // application that createInstance makes, then endProgram. For the entry
    // point and for the test programs that stand in for the program, so that
    // these start and end as it does. Returns the status for the entry to
    // return.
    int runProgram (const char* programPath, juce::JUCEApplicationBase::CreateInstanceFunction createInstance);
}
