#include "ProgramRun.h"

#include "DetachedThreads.h"
#include "ProcessLauncher.h"

// Names come from the system as UTF-16 here, and no signal asks the program
// to quit: what is left of the start is the wait for a relaunching copy.
bool platform::startProgram (const char*)
{
    waitForRelaunchingProgram();
    return true;
}

int platform::runProgram (const char* programPath, juce::JUCEApplicationBase::CreateInstanceFunction createInstance)
{
    if (! startProgram (programPath))
        return 1;

    juce::JUCEApplicationBase::createInstance = createInstance;
    return endProgram (juce::JUCEApplicationBase::main());
}
