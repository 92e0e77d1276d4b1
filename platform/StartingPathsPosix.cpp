#include "StartingPaths.h"

#include "ExecutableFolder.h"
#include "Utf8.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace
{
    bool valid (const char* text)
    {
        return text == nullptr || platform::isValidUtf8 (text, std::strlen (text));
    }

    // Its name, or why the program cannot take it: a folder deeper than the
    // longest name tried (no file below it could be opened by its path), or
    // one removed while the program's parent was in it.
    bool workingDirectory (std::string& name, std::string& refusal)
    {
        constexpr size_t longest = 65536;

        for (size_t size = 256; size <= longest; size *= 2)
        {
            std::vector<char> buffer (size);

            if (::getcwd (buffer.data(), buffer.size()) != nullptr)
            {
                name = buffer.data();
                return true;
            }

            if (errno != ERANGE)
            {
                refusal = std::string ("the working directory cannot be read (") + std::strerror (errno) + ")";
                return false;
            }
        }

        refusal = "the working directory's name is longer than " + std::to_string (longest) + " bytes";
        return false;
    }

    // Where the framework looks for the home folder: HOME, else the user's
    // entry in the password database.
    const char* homeFolder()
    {
        if (const char* home = std::getenv ("HOME"))
            return home;

        const auto* entry = ::getpwuid (::getuid());
        return entry != nullptr ? entry->pw_dir : nullptr;
    }
}

std::string platform::unreadableStartingPath (const char* programPath)
{
    std::string folder, refusal;

    if (! workingDirectory (folder, refusal))
        return refusal;

    if (! valid (folder.c_str()))
        return "the working directory's name is not valid UTF-8";

    if (! valid (programPath) || ! valid (executableFolder().c_str()))
        return "the program's path is not valid UTF-8";

    if (! valid (homeFolder()))
        return "the home folder's name (HOME) is not valid UTF-8";

    // Folders the framework takes from the environment: the temporary
    // folder, and where it looks for fonts.
    for (const char* name : { "TMPDIR", "XDG_DATA_HOME", "JUCE_FONT_PATH" })
        if (! valid (std::getenv (name)))
            return std::string (name) + " is not valid UTF-8";

    return {};
}
