#pragma once

#include <string>

// What a string must hold once made of bytes, worked out from the rule itself
// rather than from the framework's code: well-formed sequences as they are,
// each maximal ill-formed subsequence (the longest run that starts some
// well-formed sequence, else one byte) as U+FFFD. Stops at a zero byte.
namespace utf8reference
{
    std::string wellFormed (const std::string& bytes);

    constexpr const char* replacement = "\xef\xbf\xbd";
}
