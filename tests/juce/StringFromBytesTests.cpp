// Bytes that are not UTF-8 (a file name copied from a Chinese Windows
// machine keeps its GBK bytes) through every road by which the framework
// makes a string of UTF-8 bytes. Run under AddressSanitizer: a string sized
// for the characters and filled with the bytes overflows the heap.
#include "TempFolder.h"
#include "Utf8.h"
#include "Utf8Reference.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// "c0 b4 R 2e": bytes in hex, R for U+FFFD.
std::string bytesOf (const char* text)
{
    std::string out;

    for (auto& token : juce::StringArray::fromTokens (text, " ", {}))
    {
        if (token == "R")
            out += utf8reference::replacement;
        else if (token.isNotEmpty())
            out += (char) token.getHexValue32();
    }

    return out;
}

std::string hex (const std::string& bytes)
{
    return juce::String::toHexString (bytes.data(), (int) bytes.size()).toStdString();
}

struct Row
{
    const char* what;
    const char* bytes;
    const char* expected;   // nullptr: the bytes are well-formed and come out unchanged
};

const Row rows[] =
{
    { "GBK 蓝牙连接量产固件来源.dsb", "c0 b6 d1 c0 c1 ac bd d3 c1 bf b2 fa b9 cc bc fe c0 b4 d4 b4 2e 64 73 62",
      "R R R R R R R R R R R R R cc bc R R R d4 b4 2e 64 73 62" },
    { "GBK 来 between slashes", "2f c0 b4 2f", "2f R R 2f" },
    { "overlong two-byte '/'", "61 c0 af 62", "61 R R 62" },
    { "overlong two-byte NUL", "c0 80 61", "R R 61" },
    { "overlong three-byte '/'", "e0 80 af", "R R R" },
    { "overlong four-byte '/'", "f0 80 80 af", "R R R R" },
    { "stray continuation first", "af 61", "R 61" },
    { "stray continuation after a slash", "61 2f af 2f", "61 2f R 2f" },
    { "stray continuation at the end", "61 62 bf", "61 62 R" },
    { "three-byte sequence cut off at the end", "61 e8 93", "61 R" },
    { "four-byte sequence cut off at the end", "f0 9f 98", "R" },
    { "sequence cut off by a letter", "e8 93 61", "R 61" },
    { "surrogate", "ed a0 80 61", "R R R 61" },
    { "past U+10FFFF", "f4 90 80 80", "R R R R" },
    { "lead byte past F4", "f5 80 80 80", "R R R R" },
    { "FE and FF", "fe ff 61", "R R 61" },
    { "well-formed Chinese, emoji, U+10FFFF and U+FFFD", "e8 93 9d e7 89 99 2e f0 9f 98 80 f4 8f bf bf ef bf bd", nullptr },
    { "ASCII", "61 2f 62 2e 64 73 62", nullptr },
};

// Every view of the string sees the same characters: it is well-formed, its
// length, its iteration both ways of stepping and its bytes agree, the
// slashes a path would be split at are the bytes' slashes, and its UTF-16
// and UTF-32 forms read back the same.
void expectConsistent (const juce::String& s)
{
    const auto* raw = s.toRawUTF8();
    const auto numBytes = std::strlen (raw);
    EXPECT_TRUE (platform::isValidUtf8 (raw, numBytes)) << hex (raw);
    EXPECT_EQ (s.getNumBytesAsUTF8(), numBytes);

    size_t decoded = 0, encodedBytes = 0, slashes = 0, stepped = 0;

    for (auto p = s.getCharPointer(); auto c = p.getAndAdvance(); ++decoded)
    {
        encodedBytes += juce::CharPointer_UTF8::getBytesRequiredFor (c);
        slashes += c == '/' ? 1 : 0;
    }

    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
        ++stepped;

    EXPECT_EQ ((size_t) s.length(), decoded);
    EXPECT_EQ (stepped, decoded);
    EXPECT_EQ (encodedBytes, numBytes);
    EXPECT_EQ (slashes, (size_t) std::count (raw, raw + numBytes, '/'));
    EXPECT_EQ (juce::String (s.toUTF16()), s);
    EXPECT_EQ (juce::String (s.toUTF32()), s);
}

// The roads, each given exactly the bytes (in a buffer of their size where
// the road takes a length, so that a read past them is seen).
struct Road
{
    const char* what;
    std::string prefix;   // what the road puts before the bytes
    std::function<juce::String (const std::string&)> make;
};

std::unique_ptr<char[]> exactCopy (const std::string& bytes)
{
    auto copy = std::make_unique<char[]> (bytes.size() + 1);
    std::memcpy (copy.get(), bytes.data(), bytes.size());
    return copy;
}

const std::string arrow = "\xe2\x86\x92";

std::vector<Road> roads()
{
    return {
        { "String (CharPointer_UTF8)", {}, [] (const std::string& b) { return juce::String (juce::CharPointer_UTF8 (b.c_str())); } },
        { "String (CharPointer_UTF8, maxChars)", {}, [] (const std::string& b) { return juce::String (juce::CharPointer_UTF8 (b.c_str()), 1000); } },
        { "String (CharPointer_UTF8 start, end)", {}, [] (const std::string& b)
          {
              auto copy = exactCopy (b);
              return juce::String (juce::CharPointer_UTF8 (copy.get()), juce::CharPointer_UTF8 (copy.get() + b.size()));
          } },
        { "String (std::string)", {}, [] (const std::string& b) { return juce::String (b); } },
        { "String::fromUTF8 (bytes, size)", {}, [] (const std::string& b)
          {
              auto copy = exactCopy (b);
              return juce::String::fromUTF8 (copy.get(), (int) b.size());
          } },
        { "String::fromUTF8 (bytes)", {}, [] (const std::string& b) { return juce::String::fromUTF8 (b.c_str()); } },
        { "String (StringRef)", {}, [] (const std::string& b) { return juce::String (juce::StringRef (b.c_str())); } },
        { "Identifier (const char*)", {}, [] (const std::string& b) { return juce::Identifier (b.c_str()).toString(); } },
        { "String += const char*", arrow, [] (const std::string& b) { juce::String s (juce::CharPointer_UTF8 (arrow.c_str())); s += b.c_str(); return s; } },
        { "String + std::string", arrow, [] (const std::string& b) { return juce::String (juce::CharPointer_UTF8 (arrow.c_str())) + b; } },
        { "String << std::string", arrow, [] (const std::string& b) { juce::String s (juce::CharPointer_UTF8 (arrow.c_str())); s << b; return s; } },
        { "String::appendCharPointer (start, end)", arrow, [] (const std::string& b)
          {
              auto copy = exactCopy (b);
              juce::String s (juce::CharPointer_UTF8 (arrow.c_str()));
              s.appendCharPointer (juce::CharPointer_UTF8 (copy.get()), juce::CharPointer_UTF8 (copy.get() + b.size()));
              return s;
          } },
        { "MemoryOutputStream::toUTF8", {}, [] (const std::string& b)
          {
              juce::MemoryOutputStream out;
              out.write (b.data(), b.size());
              return out.toUTF8();
          } },
        { "InputStream::readNextLine", {}, [] (const std::string& b)
          {
              juce::MemoryInputStream in (b.data(), b.size(), false);
              return in.readNextLine();
          } },
    };
}

TEST (StringFromBytes, EveryRoadMakesTheSameWellFormedString)
{
    for (const auto& row : rows)
    {
        const auto bytes = bytesOf (row.bytes);
        const auto expected = row.expected != nullptr ? bytesOf (row.expected) : bytes;
        ASSERT_EQ (hex (utf8reference::wellFormed (bytes)), hex (expected)) << row.what;

        for (const auto& road : roads())
        {
            SCOPED_TRACE (std::string (row.what) + " through " + road.what);
            const auto s = road.make (bytes);
            expectConsistent (s);
            EXPECT_EQ (hex (s.toStdString()), hex (road.prefix + expected));
        }
    }
}

// Where the framework guesses the encoding (a file read as text), bytes it
// takes for UTF-8 make a well-formed string all the same.
TEST (StringFromBytes, DataOfAnUnknownEncodingMakesAWellFormedString)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto bytes = bytesOf (row.bytes);
        const juce::MemoryBlock block (bytes.data(), bytes.size());
        expectConsistent (block.toString());
        expectConsistent (juce::String::createStringFromData (bytes.data(), (int) bytes.size()));
    }
}

TEST (StringFromBytes, ALimitCountsCharactersAReplacementAsOne)
{
    const auto bytes = bytesOf ("c0 b4 61 e8 93 9d 62");
    EXPECT_EQ (hex (juce::String (juce::CharPointer_UTF8 (bytes.c_str()), 4).toStdString()), hex (bytesOf ("R R 61 e8 93 9d")));
    EXPECT_EQ (hex (juce::String (juce::CharPointer_UTF8 (bytes.c_str()), 1).toStdString()), hex (bytesOf ("R")));
}

// A Windows name is UTF-16 and may hold a surrogate without its pair, at the
// end in particular. Only a high surrogate followed by a low one is a pair;
// anything else is read as one character, which a string holds as U+FFFD.
TEST (StringFromBytes, Utf16PairsOnlyAHighSurrogateWithALowOne)
{
    struct Utf16Row { const char* what; std::vector<juce::uint16> units; const char* expected; };
    const Utf16Row utf16Rows[] =
    {
        { "lone high surrogate at the end", { 'a', 0xd800 }, "61 R" },
        { "lone high surrogate before a letter", { 0xd800, 'a' }, "R 61" },
        { "lone low surrogate", { 0xdc00, 'a' }, "R 61" },
        { "two low surrogates", { 0xdc00, 0xdc00 }, "R R" },
        { "high surrogate before a character above the low ones", { 0xd800, 0xe000 }, "R ee 80 80" },
        { "a pair", { 0xd83d, 0xde00, '.' }, "f0 9f 98 80 2e" },
        { "蓝", { 0x84dd }, "e8 93 9d" },
    };

    for (const auto& row : utf16Rows)
    {
        SCOPED_TRACE (row.what);
        // In a buffer of exactly its size with its terminator, as the system hands a name over.
        std::vector<juce::CharPointer_UTF16::CharType> units (row.units.begin(), row.units.end());
        units.push_back (0);
        const juce::CharPointer_UTF16 name (units.data());
        const juce::String s (name);

        expectConsistent (s);
        EXPECT_EQ (hex (s.toStdString()), hex (bytesOf (row.expected)));
        EXPECT_EQ (name.length(), (size_t) s.length());

        size_t stepped = 0;

        for (auto p = name; ! p.isEmpty(); ++p)
            ++stepped;

        EXPECT_EQ (stepped, (size_t) s.length());

        // Read from a file in UTF-16 with a byte-order mark.
        juce::MemoryOutputStream file;
        file.writeShort ((short) 0xfeff);

        for (auto unit : row.units)
            file.writeShort ((short) unit);

        EXPECT_EQ (juce::String::createStringFromData (file.getData(), (int) file.getDataSize()), s);
    }
}

TEST (StringFromBytes, CodePointsThatUtf8CannotCarryBecomeReplacements)
{
    for (const juce::juce_wchar c : { (juce::juce_wchar) 0xd800, (juce::juce_wchar) 0xdfff, (juce::juce_wchar) 0x110000,
                                      (juce::juce_wchar) 0x7fffffff, (juce::juce_wchar) -1 })
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) (juce::uint32) c).toStdString());
        const juce::juce_wchar text[] = { 'a', c, 0 };
        expectConsistent (juce::String (juce::CharPointer_UTF32 (text)));
        EXPECT_EQ (hex (juce::String (juce::CharPointer_UTF32 (text)).toStdString()), hex (bytesOf ("61 R")));
        EXPECT_EQ (hex (juce::String::charToString (c).toStdString()), hex (bytesOf ("R")));
    }
}

// The road of the fault as a user met it: the framework lists a folder that
// holds such names (the file browser, the font folders).
TEST (StringFromBytes, ANameInAListedFolderIsReadWellFormed)
{
    TempFolder folder;
    std::vector<std::string> expectedNames;

    for (const auto& row : rows)
    {
        auto name = bytesOf (row.bytes);

        if (name.find ('/') != std::string::npos)
            continue;

        const auto path = folder.get().getFullPathName().toStdString() + "/" + name;
        FILE* f = std::fopen (path.c_str(), "wb");
        ASSERT_NE (f, nullptr) << row.what;
        std::fclose (f);
        expectedNames.push_back (hex (row.expected != nullptr ? bytesOf (row.expected) : name));
    }

    std::vector<std::string> listed;

    for (const auto& entry : juce::RangedDirectoryIterator (folder.get(), false, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        expectConsistent (name);
        expectConsistent (entry.getFile().getFullPathName());
        EXPECT_EQ (entry.getFile().getParentDirectory(), folder.get());
        listed.push_back (hex (name.toStdString()));
    }

    std::sort (listed.begin(), listed.end());
    std::sort (expectedNames.begin(), expectedNames.end());
    EXPECT_EQ (listed, expectedNames);
}
}
