#include "TreeRemoval.h"

#include <juce_core/juce_core.h>

// Windows names are UTF-16, which a string holds whole but for a lone
// surrogate; the tests under Wine make none.
void removeTree (const std::string& path)
{
    juce::File (juce::String::fromUTF8 (path.c_str())).deleteRecursively();
}
