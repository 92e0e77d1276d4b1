#include "Utf8Reference.h"

#include "Utf8.h"

namespace
{
    bool continuations (const std::string& s)
    {
        for (size_t i = 1; i < s.size(); ++i)
            if (((unsigned char) s[i] & 0xc0) != 0x80)
                return false;

        return true;
    }

    // One well-formed sequence: the strict validator accepts it, and no byte
    // after the first could start another.
    bool oneSequence (const std::string& s)
    {
        return continuations (s) && platform::isValidUtf8 (s.data(), s.size());
    }

    // Some well-formed sequence starts with s, two bytes or more: completed
    // with continuation bytes (any will do after the second), one of the
    // lengths up to 4 is well-formed.
    bool startsASequence (const std::string& s)
    {
        for (auto candidate = s; candidate.size() <= 4; candidate += '\x80')
            if (oneSequence (candidate))
                return true;

        return false;
    }
}

std::string utf8reference::wellFormed (const std::string& bytes)
{
    std::string out;
    const auto end = bytes.find ('\0') == std::string::npos ? bytes.size() : bytes.find ('\0');

    for (size_t i = 0; i < end;)
    {
        size_t taken = 0;

        for (size_t length = 1; length <= 4 && i + length <= end && taken == 0; ++length)
            if (oneSequence (bytes.substr (i, length)))
                taken = length;

        if (taken > 0)
        {
            out += bytes.substr (i, taken);
            i += taken;
            continue;
        }

        size_t subpart = 1;

        for (size_t length = 2; length <= 3 && i + length <= end; ++length)
            if (startsASequence (bytes.substr (i, length)))
                subpart = length;

        out += replacement;
        i += subpart;
    }

    return out;
}
