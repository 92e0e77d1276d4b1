// The X server goes while the program runs: a remote session ends, the
// display's server dies. The program ends with status 1, as Xlib's exit()
// would end it, but neither aborts on the way nor destroys, under the
// sanitizers' eyes, what its own threads still use.
#include "MessageLoop.h"
#include "ProgramProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// An X server of the test's own, which the test can take away.
class XServer
{
public:
    XServer()
    {
        int fds[2];

        if (::pipe2 (fds, O_CLOEXEC) != 0)
            return;

        pid = ::fork();

        if (pid == 0)
        {
            ::dup2 (fds[1], 3);
            const int null = ::open ("/dev/null", O_WRONLY);
            ::dup2 (null, 1);
            ::dup2 (null, 2);
            ::execlp ("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                      (char*) nullptr);
            ::_exit (127);
        }

        ::close (fds[1]);
        char text[16] {};
        ssize_t got = 0;

        // Xvfb writes the display's number once it listens.
        while (got < (ssize_t) sizeof (text) - 1)
        {
            const auto n = ::read (fds[0], text + got, sizeof (text) - 1 - (size_t) got);

            if (n <= 0 || text[got + n - 1] == '\n')
            {
                got += n > 0 ? n : 0;
                break;
            }

            got += n;
        }

        ::close (fds[0]);

        if (got > 0)
            display = ":" + juce::String (text).trim();
    }

    ~XServer() { kill(); }

    void kill()
    {
        if (pid <= 0)
            return;

        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
    }

    bool hasWindowTitled (const juce::String& pattern) const
    {
        juce::ChildProcess search;

        if (! search.start ({ "env", "DISPLAY=" + display, "xdotool", "search", "--onlyvisible", "--name", pattern }))
            return false;

        const auto found = search.readAllProcessOutput().trim();
        search.waitForProcessToFinish (20000);
        return found.isNotEmpty();
    }

    juce::String display;

private:
    pid_t pid = -1;
};

TEST (DisplayLoss, TheProgramEndsAsXlibEndsItWithoutAnAbort)
{
    XServer server;
    ASSERT_TRUE (server.display.isNotEmpty()) << "Xvfb did not start";

    TempFolder workDir, lockDir;
    ProgramProcess program (workDir.get(), lockDir.get(), { "env", "DISPLAY=" + server.display, FLINT_PROGRAM_PATH });

    ASSERT_TRUE (waitUntil ([&] { return server.hasWindowTitled ("^Flintmoor") || ! program.isRunning(); }, 60000))
        << "no main window: " << program.output();
    ASSERT_TRUE (program.isRunning()) << program.output();

    server.kill();
    const auto status = program.waitForExit (60000);

    // Xlib's exit status on a lost connection; an abort or a sanitizer's
    // report ends the program by a signal instead.
    EXPECT_EQ (status, 1) << program.output();
    EXPECT_FALSE (program.output().contains ("terminate called")) << program.output();
}
}
