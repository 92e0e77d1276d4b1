#include "ProgramRun.h"

#include "ProgramEnd.h"

int platform::runProgram (const char* programPath, juce::JUCEApplicationBase::CreateInstanceFunction createInstance)
{
    if (! startProgram (programPath))
        return 1;

    juce::JUCEApplicationBase::createInstance = createInstance;

   #if defined (_WIN32)
    // The framework asks the system for the command line, if anyone asks it.
    const auto status = juce::JUCEApplicationBase::main();
   #else
    // The command line is never read: the framework, which would make a
    // string of every argument, is given the program's path alone.
    const char* programOnly[] = { programPath, nullptr };
    const auto status = juce::JUCEApplicationBase::main (programPath != nullptr ? 1 : 0, programOnly);
   #endif

    return endProgram (status);
}
