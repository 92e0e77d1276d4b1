#pragma once

// How the program ends. The entry returns the framework's status through
// endProgram, and the static objects are destroyed as usual. Two ends skip
// that, since a thread of ours may still be using what it would destroy:
// a thread left to end by itself that has not (below), and an X display
// that has gone (WindowEventsX11.cpp), where Xlib's own exit() would run
// the destructors under every thread. A second quit signal ends the program
// as the signal's default action does (QuitHandlingLinux.cpp), so that who
// started it sees it ended by that signal.
namespace platform
{
    // Threads that nobody joins: work left to end by itself, such as a
    // download that the network holds up. Such a thread may still be in the
    // framework's or a library's code when the program's shutdown begins.
    // Call on the starting thread before the thread is made, and as the very
    // last thing the thread does, once everything it held is released.
    void detachedThreadStarted();
    void detachedThreadEnded();

    // Once the framework's main, or a test program's run, has returned:
    // gives the threads above half a second to end and returns status, for
    // the entry to return; when one still runs, ends the process here with
    // endProgramNow.
    int endProgram (int status);

    // Ends the process with status at once, what it wrote flushed, before
    // any static object is destroyed.
    [[noreturn]] void endProgramNow (int status);
}
