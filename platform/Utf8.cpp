/*
 * Checks and escapes runs of UTF-8 bytes. sequenceLength decodes the one sequence at a pointer and
 * returns its length, or 0 when it is ill-formed. isValidUtf8 steps through the bytes by those
 * lengths and fails at the first 0. escapedUtf8 takes the same steps, copying well-formed
 * sequences and writing other bytes as \xNN until the byte limit.
 */
#include "Utf8.h"

namespace
{
    // The length of the well-formed sequence that starts at p, 0 when none
    // does.
    size_t sequenceLength (const unsigned char* p, const unsigned char* end) noexcept
    {
        const unsigned lead = *p;

        if (lead < 0x80)
            return 1;

        // The lead byte sets the length and the value's lowest bound, which
        // an overlong form stays under.
        size_t extra;
        unsigned value, lowest;

        // C0 and C1 could only start overlong two-byte forms, so they fall through to the else
        // with 80 to BF and F5 to FF.
        if (lead >= 0xC2 && lead <= 0xDF)      { extra = 1; value = lead & 0x1F; lowest = 0x80; }
        else if (lead >= 0xE0 && lead <= 0xEF) { extra = 2; value = lead & 0x0F; lowest = 0x800; }
        else if (lead >= 0xF0 && lead <= 0xF4) { extra = 3; value = lead & 0x07; lowest = 0x10000; }
        else                                   return 0;

        // The sequence needs extra bytes after p: E2 with two bytes left gives 2 <= 2, so 0.
        if ((size_t) (end - p) <= extra)
            return 0;

        for (size_t i = 1; i <= extra; ++i)
        {
            if ((p[i] & 0xC0) != 0x80)
                return 0;

            value = (value << 6) | (p[i] & 0x3Fu);
        }

        // F4 90 80 80 gives 4<<18 | 0x10<<12 = 0x110000, past the top, so 0.
        if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return 0;

        return extra + 1;
    }
}

bool platform::isValidUtf8 (const char* bytes, size_t count) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    const auto* const end = p + count;

    while (p < end)
    {
        const auto length = sequenceLength (p, end);

        if (length == 0)
            return false;

        p += length;
    }

    return true;
}

std::string platform::escapedUtf8 (const char* bytes, size_t count, size_t maxBytes)
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    const auto* const end = p + count;
    const auto* const last = p + (count < maxBytes ? count : maxBytes);
    std::string text;

    while (p < end)
    {
        const auto length = sequenceLength (p, end);

        // An ill-formed byte counts as one; a sequence that would cross last is left out whole,
        // never cut.
        if (p + (length == 0 ? 1 : length) > last)
            return text + "...";

        // Only the one byte is escaped, so the walk resumes at the next byte, which may start a
        // well-formed sequence.
        if (length == 0 || *p < 0x20 || *p == 0x7f)
        {
            const char* const digits = "0123456789abcdef";
            text += "\\x";
            text += digits[*p >> 4];
            text += digits[*p & 0xf];
            ++p;
            continue;
        }

        text.append (reinterpret_cast<const char*> (p), length);
        p += length;
    }

    return text;
}
