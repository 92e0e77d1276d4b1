/*
 * Makes a folder with a random hex name under the system temporary directory when constructed, and
 * removes its whole tree through removeTree when destroyed.
 */
#include "TempFolder.h"

#include "TreeRemoval.h"

TempFolder::TempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("flintmoor-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    removeTree (folder.getFullPathName().toStdString());
}
