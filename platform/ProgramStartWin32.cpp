#include "ProgramRun.h"

#include "ProcessLauncher.h"

// Names come from the system as UTF-16 here, and no signal asks the program
// to quit: what is left of the start is the wait for a relaunching copy.
bool platform::startProgram (const char*)
{
    waitForRelaunchingProgram();
    return true;
}
