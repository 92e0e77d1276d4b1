/*
 * POSIX start: reports a bad starting path on standard error and refuses, else waits for a
 * relaunching copy and holds quit signals.
 */
#include "ProgramRun.h"

#include "ProcessLauncher.h"
#include "QuitHandling.h"
#include "StartingPaths.h"

#include <cstdio>

bool platform::startProgram (const char* programPath)
{
    const auto unreadable = unreadableStartingPath (programPath);

    if (! unreadable.empty())
    {
        std::fprintf (stderr, "Flintmoor cannot start: %s.\n", unreadable.c_str());
        return false;
    }

    waitForRelaunchingProgram();
    holdQuitSignals();
    return true;
}
