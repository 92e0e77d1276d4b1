// The built program on an X server of the test's own, watched through a
// connection of the test's: where its main window is first shown, and what
// happens when the server goes while the program runs.
#include "MessageLoop.h"
#include "ProgramProcess.h"
#include "TempFolder.h"
#include "XProxy.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int screenWidth = 1280, screenHeight = 1024;

// An X server that the test can take away.
class XServer
{
public:
    XServer()
    {
        int fds[2];

        if (::pipe2 (fds, O_CLOEXEC) != 0)
            return;

        const auto screen = juce::String (screenWidth) + "x" + juce::String (screenHeight) + "x24";
        pid = ::fork();

        if (pid == 0)
        {
            ::dup2 (fds[1], 3);
            const int null = ::open ("/dev/null", O_WRONLY);
            ::dup2 (null, 1);
            ::dup2 (null, 2);
            // No reset when the last client goes: a test connects again at once.
            ::execlp ("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.toRawUTF8(), "-nolisten", "tcp",
                      "-noreset", (char*) nullptr);
            ::_exit (127);
        }

        ::close (fds[1]);
        std::string text;
        char c = 0;

        // Xvfb writes the display's number, and a newline, once it listens.
        while (::read (fds[0], &c, 1) == 1 && c != '\n')
            text += c;

        ::close (fds[0]);

        if (! text.empty())
            display = ":" + juce::String (text);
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

    juce::String display;

private:
    pid_t pid = -1;
};

// The test's own connection, told of every top-level window made, moved,
// sized or shown.
class WindowWatch
{
public:
    explicit WindowWatch (const juce::String& displayName)
        : display (XOpenDisplay (displayName.toRawUTF8()))
    {
        if (display == nullptr)
            return;

        XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
        XSync (display, False);
    }

    ~WindowWatch()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool connected() const { return display != nullptr; }

    // Moves the pointer to a point of the screen, as a hand on the mouse does.
    void movePointer (juce::Point<int> to)
    {
        XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, to.x, to.y);
        XFlush (display);
    }

    // Where the first window titled so was when it was shown; empty if none
    // was shown in time.
    juce::Rectangle<int> placeWhenShown (const juce::String& title, int timeoutMs)
    {
        std::map<Window, juce::Rectangle<int>> places;
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            if (XPending (display) == 0)
            {
                pollfd fd { ConnectionNumber (display), POLLIN, 0 };
                ::poll (&fd, 1, 50);
                continue;
            }

            XEvent event;
            XNextEvent (display, &event);

            if (event.type == CreateNotify)
                places[event.xcreatewindow.window] = { event.xcreatewindow.x, event.xcreatewindow.y,
                                                       event.xcreatewindow.width, event.xcreatewindow.height };
            else if (event.type == ConfigureNotify)
                places[event.xconfigure.window] = { event.xconfigure.x, event.xconfigure.y,
                                                    event.xconfigure.width, event.xconfigure.height };
            else if (event.type == MapNotify && nameOf (event.xmap.window) == title)
                return places[event.xmap.window];
        }

        return {};
    }

private:
    juce::String nameOf (Window window) const
    {
        XTextProperty property {};
        juce::String name;

        if (XGetWMName (display, window, &property) != 0 && property.value != nullptr)
        {
            name = juce::String::fromUTF8 (reinterpret_cast<const char*> (property.value), (int) property.nitems);
            XFree (property.value);
        }

        return name;
    }

    Display* display = nullptr;
};

class ProgramDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.display.isNotEmpty()) << "Xvfb did not start";
    }

    // The program, or a shell script that starts it as "$0", in the
    // working directory or in a folder of the test's.
    std::unique_ptr<ProgramProcess> launch (const juce::String& script = {}, const juce::File& folder = {},
                                            const juce::String& display = {})
    {
        juce::StringArray command { "env", "DISPLAY=" + (display.isEmpty() ? server.display : display) };

        if (script.isNotEmpty())
            command.addArray ({ "sh", "-c", script });

        command.add (FLINT_PROGRAM_PATH);
        return std::make_unique<ProgramProcess> (folder == juce::File() ? workDir.get() : folder, lockDir.get(), command);
    }

    XServer server;
    TempFolder workDir, lockDir;
};

// Shown elsewhere first, the window would take a click meant for its place,
// and an operator would see it jump.
TEST_F (ProgramDisplay, TheMainWindowIsShownWhereItStays)
{
    WindowWatch watch (server.display);
    ASSERT_TRUE (watch.connected());

    auto program = launch();
    const auto place = watch.placeWhenShown ("Flintmoor V1.0.1", 60000);

    ASSERT_FALSE (place.isEmpty()) << "no main window: " << program->output();
    EXPECT_EQ (place.getPosition(), juce::Point<int> ((screenWidth - place.getWidth()) / 2,
                                                      (screenHeight - place.getHeight()) / 2))
        << "shown at " << place.toString();

    program->terminate();
    EXPECT_EQ (program->waitForExit (60000), 0) << program->output();
}

// The server goes (a remote session ends, the server dies): the program
// ends with status 1, as Xlib's exit() would end it, but neither aborts on
// the way nor destroys, under the sanitizers' eyes, what its own threads
// still use.
TEST_F (ProgramDisplay, ALostServerEndsTheProgramWithoutAnAbort)
{
    auto watch = std::make_unique<WindowWatch> (server.display);
    ASSERT_TRUE (watch->connected());

    auto program = launch();
    ASSERT_FALSE (watch->placeWhenShown ("Flintmoor V1.0.1", 60000).isEmpty()) << "no main window: " << program->output();

    // Closed before the server goes, which would end the test as well.
    watch.reset();
    server.kill();
    const auto status = program->waitForExit (60000);

    // An abort or a sanitizer's report ends the program by a signal instead.
    EXPECT_EQ (status, 1) << program->output();
    EXPECT_FALSE (program->output().contains ("terminate called")) << program->output();
}

// The same, when the first to meet the loss is a write of the program's
// (a repaint, here for the pointer that crosses its window) rather than a
// read: the write's SIGPIPE must not end it before Xlib can tell the handler
// that ends it with status 1.
TEST_F (ProgramDisplay, ALostServerMetByAWriteEndsTheProgramWithStatus1)
{
    XProxy proxy (server.display);
    ASSERT_TRUE (proxy.display.isNotEmpty()) << "no display free for the proxy";
    WindowWatch watch (server.display);
    ASSERT_TRUE (watch.connected());

    auto program = launch ({}, {}, proxy.display);
    const auto place = watch.placeWhenShown ("Flintmoor V1.0.1", 60000);
    ASSERT_FALSE (place.isEmpty()) << "no main window: " << program->output();

    proxy.refuseWrites();

    // Across the window until the program has written, met the loss and ended.
    for (int step = 0; step < 600 && program->isRunning(); ++step)
    {
        watch.movePointer ({ place.getX() + 20 + (step * 37) % juce::jmax (1, place.getWidth() - 40),
                             place.getY() + 40 + (step * 23) % juce::jmax (1, place.getHeight() - 60) });
        juce::Thread::sleep (50);
    }

    EXPECT_EQ (program->waitForExit (60000), 1) << program->output();
}

// The framework makes strings of some names before any code of the program
// runs, and uses them as paths: bytes that are not UTF-8 there would name
// another folder (each ill-formed run read as U+FFFD), where the settings,
// logs and update would go. So would a working directory deeper than any
// name the program can open a file by, or one already removed. The program
// looks at them first and refuses to start, saying which; its command line,
// which it never reads, is not handed to the framework at all. Each script
// makes the bytes with printf (overlong forms of '.') and starts the program
// as "$0".
TEST_F (ProgramDisplay, StartingFoldersThatCannotBeTakenAsTheyAreAreRefused)
{
    const juce::String bad = "bad\\360\\200\\200\\256\\360\\200\\200\\256\\360\\200\\200\\256";
    const auto badFolder = "d=\"$(printf '" + bad + "')\"; mkdir \"$d\" && ";
    // 270 folders of 250 bytes each, deeper than 64 KiB: each entered by its
    // own name, as a shell would not.
    const juce::String deepFolder = "exec python3 -c 'import os, sys\n"
                                    "os.mkdir (\"bad\"); os.chdir (\"bad\")\n"
                                    "for i in range (270): os.mkdir (250 * \"x\"); os.chdir (250 * \"x\")\n"
                                    "os.execv (sys.argv[1], sys.argv[1:])' \"$0\"";

    struct Case { const char* what; juce::String script; const char* refusal; };
    const Case cases[] =
    {
        { "working directory", badFolder + "cd \"$d\" && exec \"$0\"",
          "the working directory's name is not valid UTF-8" },
        { "program's folder", badFolder + "cp \"$0\" \"$d/Flintmoor\" && exec \"./$d/Flintmoor\"",
          "the program's path is not valid UTF-8" },
        { "HOME", "HOME=\"$(printf '/" + bad + "')\" exec \"$0\"",
          "the home folder's name (HOME) is not valid UTF-8" },
        { "TMPDIR", "TMPDIR=\"$(printf '/" + bad + "')\" exec \"$0\"", "TMPDIR is not valid UTF-8" },
        { "deep working directory", deepFolder,
          "the working directory's name is longer than 65536 bytes" },
        { "removed working directory", "mkdir bad && cd bad && rmdir ../bad && exec \"$0\"",
          "the working directory cannot be read (No such file or directory)" },
        { "argument", "exec \"$0\" \"$(printf '" + bad + "')\"", nullptr },
    };

    WindowWatch watch (server.display);
    ASSERT_TRUE (watch.connected());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = workDir.get().getChildFile (juce::String (c.what).retainCharacters ("abcdefghijklmnopqrstuvwxyz"));
        ASSERT_TRUE (folder.createDirectory());

        auto program = launch (c.script, folder);

        if (c.refusal != nullptr)
        {
            EXPECT_EQ (program->waitForExit (60000), 1) << program->output();
            EXPECT_TRUE (program->output().contains (juce::String ("Flintmoor cannot start: ") + c.refusal + "."))
                << program->output();
        }
        else
        {
            EXPECT_FALSE (watch.placeWhenShown ("Flintmoor V1.0.1", 60000).isEmpty())
                << "no main window: " << program->output();
            program->terminate();
            EXPECT_EQ (program->waitForExit (60000), 0) << program->output();
        }
    }
}

// A new user's first start over a remote shell: no display to open the
// window on. The program says so, naming the display it tried, and ends.
TEST_F (ProgramDisplay, WithoutADisplayTheProgramSaysSoAndEnds)
{
    struct Case { const char* script; const char* message; };
    const Case cases[] =
    {
        { "unset DISPLAY; exec \"$0\"", "Flintmoor cannot start: no X display (DISPLAY is not set)." },
        { "DISPLAY=:64999 exec \"$0\"", "Flintmoor cannot start: no X display (DISPLAY=:64999 cannot be opened)." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        auto program = launch (c.script);
        EXPECT_EQ (program->waitForExit (60000), 1) << program->output();
        EXPECT_TRUE (program->output().contains (c.message)) << program->output();
    }
}

// A font copied from a Chinese Windows machine keeps its name's GBK bytes
// ("蓝牙连接量产固件来源"). The framework lists the user's font folders as
// the program sets its typeface, before the window opens.
TEST_F (ProgramDisplay, AFontNamedInGbkInTheHomeFontFoldersIsPassedOver)
{
    const juce::String gbk = "\\300\\266\\321\\300\\301\\254\\275\\323\\301\\277\\262\\372\\271\\314\\274\\376\\300\\264\\324\\264";
    const auto font = juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE (font.existsAsFile());

    const auto home = workDir.get().getChildFile ("home");
    const auto script = "export HOME='" + home.getFullPathName() + "' && n=\"$(printf '" + gbk + "')\" && "
                        "for d in \"$HOME/.fonts\" \"$HOME/.local/share/fonts\"; do "
                        "mkdir -p \"$d\" && cp '" + font.getFullPathName() + "' \"$d/$n.ttf\" || exit 2; done && exec \"$0\"";

    WindowWatch watch (server.display);
    ASSERT_TRUE (watch.connected());

    auto program = launch (script);
    EXPECT_FALSE (watch.placeWhenShown ("Flintmoor V1.0.1", 60000).isEmpty()) << "no main window: " << program->output();
    program->terminate();
    EXPECT_EQ (program->waitForExit (60000), 0) << program->output();
}
}
