#include "BackgroundThread.h"

#include "MyMsg.h"
#include "ProgressWindowKeys.h"

namespace
{
    // How long a cancel or a close waits for the bar's thread to end.
    constexpr int threadStopMs = 10000;
}

BackgroundThread::BackgroundThread (juce::MessageListener* ownerToUse)
    : juce::ThreadWithProgressWindow (TRANS ("Progress"), true, true, threadStopMs, TRANS ("Cancel"), nullptr)
{
    setStatusMessage (TRANS ("Wait..."));
    setProgressWindowKeys (*getAlertWindow());
    owner = ownerToUse;
}

// The thread is stopped here, before any part of this object goes: the
// framework's own destructor stops it only once this class is gone, and a
// thread that had not yet begun would then run into a half-destroyed object.
BackgroundThread::~BackgroundThread()
{
    stopThread (threadStopMs);
}

void BackgroundThread::run()
{
    setStatusMessage (TRANS ("Prepare to do..."));
    double x = 0.0;

    while (! threadShouldExit())
    {
        setProgress (x);
        wait (100);
        x += 0.1;
    }
}

void BackgroundThread::threadComplete (bool userPressedCancel)
{
    if (userPressedCancel)
        postCancel();
}

void BackgroundThread::postCancel()
{
    if (owner != nullptr)
        owner->postMessage (new MyMsg (MSG_CANCEL, 0));
}
