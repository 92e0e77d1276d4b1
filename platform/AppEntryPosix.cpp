/*
 * POSIX entry point: passes argv[0], or null when absent, to runProgram.
 */
#include "ArvikApplication.h"
#include "ProgramRun.h"

int main (int argc, char* argv[])
{
    return platform::runProgram (argc > 0 ? argv[0] : nullptr, &createApplicationInstance);
}
