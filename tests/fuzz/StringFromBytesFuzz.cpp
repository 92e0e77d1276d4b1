// Arbitrary bytes through the roads by which the framework makes a string of
// UTF-8 bytes, and of UTF-16 and UTF-32 units. Whatever the bytes, the string
// is well-formed, reads the same by every view, and holds what the rule
// gives: well-formed text unchanged, each ill-formed subsequence as U+FFFD.
#include "Utf8.h"
#include "Utf8Reference.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
void check (bool condition)
{
    if (! condition)
        std::abort();
}

void checkConsistent (const juce::String& s)
{
    const auto* raw = s.toRawUTF8();
    const auto numBytes = std::strlen (raw);
    check (platform::isValidUtf8 (raw, numBytes));
    check (s.getNumBytesAsUTF8() == numBytes);

    size_t decoded = 0, encodedBytes = 0, stepped = 0;

    for (auto p = s.getCharPointer(); auto c = p.getAndAdvance(); ++decoded)
        encodedBytes += juce::CharPointer_UTF8::getBytesRequiredFor (c);

    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
        ++stepped;

    check ((size_t) s.length() == decoded && stepped == decoded && encodedBytes == numBytes);
    check (juce::String (s.toUTF16()) == s && juce::String (s.toUTF32()) == s);
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // Exactly the bytes, so that a read past them is seen.
    auto exact = std::make_unique<char[]> (size + 1);
    std::memcpy (exact.get(), data, size);
    const std::string bytes (exact.get(), size);
    const auto expected = utf8reference::wellFormed (bytes);

    const auto fromRange = juce::String (juce::CharPointer_UTF8 (exact.get()), juce::CharPointer_UTF8 (exact.get() + size));
    checkConsistent (fromRange);
    check (fromRange.toStdString() == expected);
    check (juce::String (bytes).toStdString() == expected);
    check (juce::String (juce::CharPointer_UTF8 (exact.get())).toStdString() == expected);

    if (platform::isValidUtf8 (bytes.data(), bytes.size()) && std::memchr (bytes.data(), 0, size) == nullptr)
        check (expected == bytes);

    // A limit in characters, a replacement counting as one.
    const auto limit = size > 0 ? (size_t) data[0] % 16 : 0;
    const juce::String limited (juce::CharPointer_UTF8 (exact.get()), limit);
    checkConsistent (limited);
    check (fromRange.startsWith (limited) && (size_t) limited.length() == juce::jmin (limit, (size_t) fromRange.length()));

    juce::String appended ("x");
    appended += exact.get();
    check (appended.toStdString() == "x" + expected);

    checkConsistent (juce::String::createStringFromData (data, (int) size));

    // The same bytes as UTF-16 and UTF-32 units, each ending where the bytes do.
    std::vector<juce::CharPointer_UTF16::CharType> utf16 (size / 2 + 1, 0);
    std::memcpy (utf16.data(), data, size / 2 * 2);
    checkConsistent (juce::String (juce::CharPointer_UTF16 (utf16.data())));

    std::vector<juce::CharPointer_UTF32::CharType> utf32 (size / 4 + 1, 0);
    std::memcpy (utf32.data(), data, size / 4 * 4);
    checkConsistent (juce::String (juce::CharPointer_UTF32 (utf32.data())));
    return 0;
}
