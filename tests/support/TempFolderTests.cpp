#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool exists (const std::string& path)
{
    struct stat info {};
    return ::lstat (path.c_str(), &info) == 0;
}

void writeFileAt (int folder, const char* name)
{
    const int fd = ::openat (folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE (fd, 0) << name;
    ::close (fd);
}
}

// Tests leave names in their folders that the framework cannot name (a GBK
// file name reads as U+FFFD) and trees deeper than a path can name. The
// folder goes all the same, so that runs do not fill the temporary
// directory; a link in it is removed, not followed.
TEST (TempFolder, GoesWithNamesAndDepthsTheFrameworkCannotReach)
{
    TempFolder outside;
    const auto kept = (outside / "kept").getFullPathName().toStdString();
    ASSERT_TRUE ((outside / "kept").replaceWithText ("x"));

    std::string path;

    {
        TempFolder folder;
        path = folder.get().getFullPathName().toStdString();
        const int top = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE (top, 0);

        const char gbk[] = "\xc0\xb6\xd1\xc0\xc1\xac\xbd\xd3\xc1\xbf";
        writeFileAt (top, (std::string (gbk) + ".dsb").c_str());
        ASSERT_EQ (::mkdirat (top, gbk, 0755), 0);
        ASSERT_EQ (::symlinkat (outside.get().getFullPathName().toRawUTF8(), top, "link"), 0);

        // 20 folders of 250 bytes: past the 4 KiB a path may hold.
        int fd = ::openat (top, gbk, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const std::string longName (250, 'x');

        for (int i = 0; i < 20 && fd >= 0; ++i)
        {
            ASSERT_EQ (::mkdirat (fd, longName.c_str(), 0755), 0);
            const int next = ::openat (fd, longName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close (fd);
            fd = next;
        }

        ASSERT_GE (fd, 0);
        writeFileAt (fd, gbk);
        ::close (fd);
        ::close (top);
    }

    EXPECT_FALSE (exists (path)) << path;
    EXPECT_TRUE (exists (kept));
}
