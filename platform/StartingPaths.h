#pragma once

#include <string>

namespace platform
{
    // The framework makes strings of some names before the program runs any
    // code of its own, and uses them as paths: the working directory, the
    // program's own path and the folders the environment names. A name that
    // is not valid UTF-8 corrupts its heap there, so the entry looks first.
    // Empty when they all are valid; else which one is not, for the operator.
    std::string unreadableStartingPath (const char* programPath);
}
