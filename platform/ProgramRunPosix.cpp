#include "ProgramRun.h"

#include "DetachedThreads.h"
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

int platform::runProgram (const char* programPath, juce::JUCEApplicationBase::CreateInstanceFunction createInstance)
{
    if (! startProgram (programPath))
        return 1;

    juce::JUCEApplicationBase::createInstance = createInstance;

    // The command line is never read: the framework, which would make a
    // string of every argument, is given the program's path alone.
    const char* programOnly[] = { programPath, nullptr };
    return endProgram (juce::JUCEApplicationBase::main (programPath != nullptr ? 1 : 0, programOnly));
}
