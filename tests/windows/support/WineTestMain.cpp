#include "ProgramEnd.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// GoogleTest with JUCE's message manager and GUI support, for the Windows
// executables (the Linux main also holds libX11 open, which has no place here).
namespace
{
int runTests (int& argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
}

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    // As the program ends: a download that a test left to end by itself
    // (Wine's WinINet ends a held-up read only at its time-out) may still
    // use the static objects.
    return platform::endProgram (runTests (argc, argv));
}
