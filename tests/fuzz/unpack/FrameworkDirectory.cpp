/*
 * Rebuilds, from a package's bytes, the list of directory records the framework's zip reader would
 * take, and checks a name's bytes against the well-formed UTF-8 sequences. It locates the end
 * record through ZipDirectory, reads the entry count and the directory offset from it, then walks
 * the directory's headers one after another. The walk stops at the first header whose fixed part
 * or name runs past the data, keeping the records before it.
 */
#include "FrameworkDirectory.h"

#include "ZipDirectory.h"

namespace
{
    juce::uint32 le16 (const char* p) { return juce::ByteOrder::littleEndianShort (p); }
    juce::uint32 le32 (const char* p) { return juce::ByteOrder::littleEndianInt (p); }
}

// juce_ZipFile.cpp, findCentralDirectoryFileHeader after its search, and
// ZipFile::init, as JUCE 7.0.5 has them.
std::optional<std::vector<DirectoryRecord>> frameworkDirectory (const juce::MemoryBlock& archive)
{
    std::vector<DirectoryRecord> records;
    const auto endRecord = ZipDirectory::findEndRecord (archive);

    if (! endRecord)
        return records;

    // Fewer than the end record's 22 bytes remain, so its fields would be read partly from outside
    // the archive; the result is then nothing rather than an empty list.
    if (archive.getSize() - endRecord->position < 22)
        return {};

    juce::MemoryInputStream in (archive, false);
    char buffer[22];
    in.setPosition ((juce::int64) endRecord->position);
    in.read (buffer, 22);
    const auto numEntries = (int) le16 (buffer + 10);
    auto start = (juce::int64) le32 (buffer + 16);

    // An offset that misses the header signature, with the signature four bytes earlier, is moved
    // back: an offset of 104 with the signature at 100 gives 100.
    if (start >= 4)
    {
        in.setPosition (start);

        if (in.readInt() != 0x02014b50)
        {
            in.setPosition (start - 4);

            if (in.readInt() == 0x02014b50)
                start -= 4;
        }
    }

    // An offset outside the archive lists no entries.
    if (start < 0 || start >= in.getTotalLength())
        return records;

    const auto size = (size_t) (in.getTotalLength() - start);
    in.setPosition (start);
    juce::MemoryBlock headerData;

    if (in.readIntoMemoryBlock (headerData, (ssize_t) size) != size)
        return records;

    size_t pos = 0;

    for (int i = 0; i < numEntries; ++i)
    {
        if (pos + 46 > size)
            break;

        const auto* record = static_cast<const char*> (headerData.getData()) + pos;
        const auto nameLength = le16 (record + 28);

        if (pos + 46 + nameLength > size)
            break;

        // The CRC is at 16, the uncompressed size at 24, the external attributes at 38 and the
        // "made by" field at 4 of each 46-byte header.
        records.push_back ({ std::string (record + 46, nameLength), le32 (record + 16),
                             (juce::int64) le32 (record + 24), le32 (record + 38), le16 (record + 4) });

        // The next header follows the name, extra field and comment: a 5-byte name with neither of
        // the others gives a step of 51. Whether those fields fit is left to the next pass's
        // checks.
        pos += 46 + nameLength + le16 (record + 30) + le16 (record + 32);
    }

    return records;
}

bool isWellFormedUtf8 (const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes.data());
    const auto* end = p + bytes.size();

    while (p < end)
    {
        const unsigned lead = *p++;
        int more = 0;
        unsigned low = 0x80, high = 0xBF;   // the range of the byte after the lead

        // The lead byte fixes how many continuation bytes follow and the range of the first one.
        // E0, ED, F0 and F4 narrow that range to exclude overlong forms, surrogates and values
        // past U+10FFFF, and C0, C1 and F5 to FF fail at once.
        if (lead <= 0x7F)                   more = 0;
        else if (lead >= 0xC2 && lead <= 0xDF) more = 1;
        else if (lead == 0xE0)              { more = 2; low = 0xA0; }
        else if (lead == 0xED)              { more = 2; high = 0x9F; }
        else if (lead >= 0xE1 && lead <= 0xEF) more = 2;
        else if (lead == 0xF0)              { more = 3; low = 0x90; }
        else if (lead == 0xF4)              { more = 3; high = 0x8F; }
        else if (lead >= 0xF1 && lead <= 0xF3) more = 3;
        else                                return false;

        for (int k = 0; k < more; ++k, ++p)
        {
            if (p == end || *p < low || *p > high)
                return false;

            // Only the first continuation byte has a narrowed range, so "ed a0 80" fails at a0.
            low = 0x80;
            high = 0xBF;
        }
    }

    return true;
}
