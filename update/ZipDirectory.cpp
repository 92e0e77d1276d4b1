#include "ZipDirectory.h"

#include "Utf8.h"

#include <cstring>

namespace
{
    constexpr juce::uint32 endSignature = 0x06054b50, entrySignature = 0x02014b50, zip64LocatorSignature = 0x07064b50;
    constexpr size_t endSize = 22, entrySize = 46, zip64LocatorSize = 20, frameworkReach = 1048576;
    constexpr juce::uint32 unixHost = 3, ownerExecute = 0100, encrypted = 0x0001, zip64ExtraField = 0x0001;
    constexpr juce::uint32 stored = 0, deflated = 8;
    constexpr size_t maxNameShown = 260;

    juce::uint32 read32 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }
    juce::uint32 read16 (const juce::uint8* p) { return juce::ByteOrder::littleEndianShort (p); }

    juce::Result damaged() { return juce::Result::fail ("The package's directory is damaged"); }
    juce::Result zip64() { return juce::Result::fail ("The package uses Zip64, which the installer does not read"); }

    // Some archives give the directory's offset just past the first entry's
    // signature; the framework takes them, so this does too.
    size_t frameworkDirectoryStart (const juce::uint8* bytes, size_t size, size_t offset)
    {
        const auto signatureAt = [&] (size_t pos) { return pos + 4 <= size && read32 (bytes + pos) == entrySignature; };

        if (offset >= 4 && ! signatureAt (offset) && signatureAt (offset - 4))
            return offset - 4;

        return offset;
    }

    // Zip64 marks a field it moves to its own records with all ones; the
    // framework reads the marks as values, other readers the Zip64 records.
    bool endRecordUsesZip64 (const juce::uint8* bytes, size_t end)
    {
        const auto* record = bytes + end;

        return (end >= zip64LocatorSize && read32 (record - zip64LocatorSize) == zip64LocatorSignature)
            || read16 (record + 4) == 0xffff || read16 (record + 6) == 0xffff
            || read16 (record + 8) == 0xffff || read16 (record + 10) == 0xffff
            || read32 (record + 12) == 0xffffffff || read32 (record + 16) == 0xffffffff;
    }

    // extra holds the record's extra fields, as far as the archive holds them.
    bool entryUsesZip64 (const juce::uint8* record, const juce::uint8* extra, size_t extraSize)
    {
        if (read32 (record + 20) == 0xffffffff || read32 (record + 24) == 0xffffffff
            || read16 (record + 34) == 0xffff || read32 (record + 42) == 0xffffffff)
            return true;

        for (size_t pos = 0; pos + 4 <= extraSize; pos += 4 + read16 (extra + pos + 2))
            if (read16 (extra + pos) == zip64ExtraField)
                return true;

        return false;
    }

    // What the framework cannot unpack, or would not read as other readers
    // do: its ZipFile inflates every entry whose method is not stored and
    // knows no encryption.
    juce::Result checkUnpackable (const juce::uint8* record, const juce::uint8* extra, size_t extraSize,
                                  const juce::String& name)
    {
        if (entryUsesZip64 (record, extra, extraSize))
            return zip64();

        if ((read16 (record + 8) & encrypted) != 0)
            return juce::Result::fail ("Entry " + name + " is encrypted");

        const auto method = read16 (record + 10);

        if (method != stored && method != deflated)
            return juce::Result::fail ("Entry " + name + " uses compression method " + juce::String (method)
                                       + ", which the installer cannot unpack");

        return juce::Result::ok();
    }
}

std::optional<ZipDirectory::EndRecord> ZipDirectory::findEndRecord (const juce::MemoryBlock& archive)
{
    const auto* bytes = static_cast<const juce::uint8*> (archive.getData());
    const auto size = archive.getSize();
    juce::uint8 block[endSize + 4] = {};
    const auto lowest = size > frameworkReach ? size - frameworkReach : 0;

    for (size_t pos = size; pos > lowest;)
    {
        pos = pos > endSize ? pos - endSize : 0;
        std::memmove (block + endSize, block, 4);

        if (size - pos < endSize)
            return {};

        std::memcpy (block, bytes + pos, endSize);
        std::optional<EndRecord> found;

        for (size_t i = 0; i < endSize; ++i)
        {
            if (read32 (block + i) != endSignature)
                continue;

            if (found)
            {
                found->anotherAfterIt = true;
                break;
            }

            found = EndRecord { pos + i };
        }

        if (found)
            return found;
    }

    return {};
}

juce::Result ZipDirectory::read (const juce::MemoryBlock& archive, std::vector<Entry>& entries)
{
    entries.clear();
    const auto* bytes = static_cast<const juce::uint8*> (archive.getData());
    const auto size = archive.getSize();
    const auto found = findEndRecord (archive);

    if (! found)
        return juce::Result::ok();

    // Readers that search from the end take the last end signature that
    // leaves room for a record; one inside an entry's data, before this
    // record, none takes. Some readers want the comment to end the archive.
    const auto end = found->position;

    if (found->anotherAfterIt || size - end < endSize || read32 (bytes + end) != endSignature
        || end + endSize + read16 (bytes + end + 20) != size)
        return damaged();

    if (endRecordUsesZip64 (bytes, end))
        return zip64();

    const auto count = read16 (bytes + end + 10);
    auto pos = frameworkDirectoryStart (bytes, size, read32 (bytes + end + 16));

    // The framework stops, without a word, at the first record that does not
    // fit; it never looks at a record's signature.
    for (juce::uint32 i = 0; i < count && pos < size && size - pos >= entrySize; ++i)
    {
        const auto* record = bytes + pos;
        const auto nameLength = read16 (record + 28);

        if (size - pos - entrySize < nameLength)
            break;

        if (read32 (record) != entrySignature)
            return damaged();

        // The framework's ZipFile keeps a name's bytes as they are: only
        // well-formed UTF-8 may reach anything that reads them as text.
        const auto* name = reinterpret_cast<const char*> (record + entrySize);
        const auto number = "Entry " + juce::String (i + 1);

        if (! platform::isValidUtf8 (name, nameLength))
            return juce::Result::fail (number + " has a name that is not valid UTF-8: "
                                       + juce::String::fromUTF8 (platform::escapedUtf8 (name, nameLength, maxNameShown).c_str()));

        if (std::memchr (name, 0, nameLength) != nullptr)
            return juce::Result::fail (number + " has a name that cannot be unpacked");

        Entry entry;
        entry.name = juce::String::fromUTF8 (name, (int) nameLength);

        const auto extraStart = pos + entrySize + nameLength;
        const auto unpackable = checkUnpackable (record, bytes + extraStart,
                                                 juce::jmin ((size_t) read16 (record + 30), size - extraStart), entry.name);

        if (unpackable.failed())
            return unpackable;

        entry.crc = read32 (record + 16);
        entry.uncompressedSize = (juce::int64) read32 (record + 24);
        entry.externalFileAttributes = read32 (record + 38);
        entry.ownerMayRun = (read16 (record + 4) >> 8) == unixHost && ((entry.externalFileAttributes >> 16) & ownerExecute) != 0;
        entries.push_back (entry);

        pos += entrySize + nameLength + read16 (record + 30) + read16 (record + 32);
    }

    return juce::Result::ok();
}

bool ZipDirectory::isZipFilesOwn (const juce::ZipFile& zip, const std::vector<Entry>& entries)
{
    if (entries.size() != (size_t) zip.getNumEntries())
        return false;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto& ours = entries[(size_t) i];
        const auto& theirs = *zip.getEntry (i);

        if (ours.name != theirs.filename || ours.uncompressedSize != theirs.uncompressedSize
            || ours.externalFileAttributes != theirs.externalFileAttributes)
            return false;
    }

    return true;
}
