#include "ArvikApplication.h"
#include "ProgramRun.h"

#include <windows.h>

// The Windows entry point. The command line is never read.
int WINAPI WinMain (HINSTANCE, HINSTANCE, LPSTR, int)
{
    return platform::runProgram (nullptr, &createApplicationInstance);
}
