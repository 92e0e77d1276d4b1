#include "ArvikApplication.h"
#include "DetachedThreads.h"
#include "ProcessLauncher.h"
#include "QuitHandling.h"
#include "StartingPaths.h"

#include <cstdio>

int main (int argc, char* argv[])
{
    const char* program = argc > 0 ? argv[0] : nullptr;
    const auto unreadable = platform::unreadableStartingPath (program);

    if (! unreadable.empty())
    {
        std::fprintf (stderr, "Flintmoor cannot start: %s.\n", unreadable.c_str());
        return 1;
    }

    platform::waitForRelaunchingProgram();
    platform::holdQuitSignals();
    juce::JUCEApplicationBase::createInstance = &createApplicationInstance;

    // The command line is never read: the framework, which would make a
    // string of every argument, is given the program's path alone.
    const char* programOnly[] = { program, nullptr };
    return platform::endProgram (juce::JUCEApplicationBase::main (program != nullptr ? 1 : 0, programOnly));
}
