#include "TreeRemoval.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Empties the folder open as fd, each entry by its name relative to the
// folder, so that no path grows with the depth; closes fd.
void emptyFolder (int fd)
{
    DIR* folder = ::fdopendir (fd);

    if (folder == nullptr)
    {
        ::close (fd);
        return;
    }

    while (const auto* entry = ::readdir (folder))
    {
        const char* name = entry->d_name;

        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0 || ::unlinkat (fd, name, 0) == 0)
            continue;

        const int child = ::openat (fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

        if (child >= 0)
        {
            emptyFolder (child);
            ::unlinkat (fd, name, AT_REMOVEDIR);
        }
    }

    ::closedir (folder);
}
}

void removeTree (const std::string& path)
{
    if (::unlink (path.c_str()) == 0)
        return;

    const int fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return;

    emptyFolder (fd);
    ::rmdir (path.c_str());
}
