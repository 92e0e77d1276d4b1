#pragma once

#include <string>

namespace platform
{
    // The framework makes strings of some names before the program runs any
    // code of its own, and uses them as paths: the working directory, the
    // program's own path and the folders the environment names. A name that
    // is not valid UTF-8 would be read as another name, so the entry looks
    // first: the settings, the logs and the update would go to a folder that
    // is not there. So would they from a working directory that cannot be
    // read, or whose name is too long to open anything below it by.
    // Empty when they all are good; else which one is not, for the operator.
    std::string unreadableStartingPath (const char* programPath);
}
