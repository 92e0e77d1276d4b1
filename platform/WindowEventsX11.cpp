#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "ProgramEnd.h"
#include "WindowEvents.h"

#include <X11/Xproto.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>

// Xlib turns every event it reads from the connection into an XEvent through
// a converter per event type, whichever call did the reading. Each converter
// is wrapped: once an event is queued, a message is posted, which wakes the
// loop and hands the queue to the framework's own X callback. A message, not
// a descriptor of our own: the framework's loop walks the callbacks of one
// pass in a list that a nested modal loop rebuilds, and each more descriptor
// ready in a pass makes that walk more likely to meet a rebuilt list.
namespace
{
    using WireToEvent = Bool (*) (Display*, XEvent*, xEvent*);
    using SetWireToEvent = WireToEvent (*) (Display*, int, WireToEvent);

    constexpr int firstEventType = 2, eventTypes = 128;   // 0 and 1 are errors and replies

    struct Hook
    {
        juce::DynamicLibrary xlib;
        Display* display = nullptr;
        std::array<WireToEvent, eventTypes> converters {};
        std::atomic<bool> wakePosted { false };
    };

    // Never destroyed: Xlib may call a converter until its display is closed.
    Hook& hook()
    {
        static auto* h = new Hook();
        return *h;
    }

    Display* display()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }

    void handleQueue()
    {
        hook().wakePosted = false;
        auto* d = display();

        // The display is the one hooked, and not closed meanwhile.
        if (d == nullptr || d != hook().display)
            return;

        auto* x = juce::X11Symbols::getInstance();

        if (x->xEventsQueued (d, QueuedAlready) > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x->xConnectionNumber (d));
    }

    // Only there to be called instead of the default action; see below.
    void takeBrokenPipe (int) {}

    // Called by Xlib, with its display locked, on the thread that reads.
    Bool convertAndWake (Display* d, XEvent* event, xEvent* wire)
    {
        auto& h = hook();
        const auto converter = h.converters[(size_t) (wire->u.u.type & 0x7f)];

        if (converter == nullptr || ! converter (d, event, wire))
            return False;

        // One message for all that is read before it is handled.
        if (! h.wakePosted.exchange (true) && ! juce::MessageManager::callAsync (handleQueue))
            h.wakePosted = false;

        return True;
    }
}

std::string platform::missingDisplay()
{
    // Where it is not set the framework tries :0.0, which over a remote shell
    // is the screen of the machine's console, not the operator's: an X
    // program takes no display then.
    const char* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == 0)
        return "no X display (DISPLAY is not set)";

    if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
        return std::string ("no X display (DISPLAY=") + name + " cannot be opened)";

    return {};
}

void platform::handleQueuedWindowEvents()
{
    auto& h = hook();
    auto* d = juce::XWindowSystem::getInstance()->getDisplay();

    if (d == nullptr || h.display == d)
        return;

    if (h.xlib.getNativeHandle() == nullptr && ! h.xlib.open ("libX11.so.6"))
        return;

    const auto setWireToEvent = reinterpret_cast<SetWireToEvent> (h.xlib.getFunction ("XESetWireToEvent"));

    if (setWireToEvent == nullptr)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    h.display = d;

    for (int type = firstEventType; type < eventTypes; ++type)
        h.converters[(size_t) type] = setWireToEvent (d, type, convertAndWake);
}

void platform::endProgramWhenDisplayIsLost()
{
    // In place of the framework's own handler, which the windowing's start
    // installs. The display is gone, and with it every window an operator
    // could still use: the program ends at once, with the status Xlib's
    // exit() would give.
    if (juce::XWindowSystem::getInstance()->getDisplay() != nullptr)
        juce::X11Symbols::getInstance()->xSetIOErrorHandler ([] (Display*) -> int { platform::endProgramNow (1); });

    // A write to the connection of a server that has gone raises SIGPIPE,
    // whose default action would end the program by the signal before Xlib
    // could tell the handler above. Caught, the write fails and Xlib tells
    // it. A handler rather than SIG_IGN, which the programs an update starts
    // would inherit.
    struct sigaction action {};
    action.sa_handler = takeBrokenPipe;
    sigemptyset (&action.sa_mask);
    ::sigaction (SIGPIPE, &action, nullptr);
}

int platform::windowEventsInXlibQueue()
{
    auto* d = display();
    return d != nullptr ? juce::X11Symbols::getInstance()->xEventsQueued (d, QueuedAlready) : 0;
}
