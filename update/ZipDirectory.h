#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The central directory of a zip archive as the framework's ZipFile reads
// it, read from the archive's own bytes for what ZipFile does not tell.
namespace ZipDirectory
{
    struct Entry
    {
        juce::String name;
        juce::uint32 crc = 0;
        juce::int64 uncompressedSize = 0;
        juce::uint32 externalFileAttributes = 0;
        bool ownerMayRun = false;   // made on Unix, its mode with the owner's execute bit
    };

    // The end record as juce::ZipFile's own search finds it
    // (findCentralDirectoryFileHeader): in 22-byte blocks from the end
    // backwards, each searched forwards with the first four bytes of the
    // block after it behind it, zeros after the last; within the last 1 MiB.
    // It takes a signature in the last 21 bytes too, a record cut off.
    struct EndRecord
    {
        size_t position = 0;

        // Another end signature starts after position. Every block after
        // this one held none, so it lies in the same block: inside the
        // record, where a reader that searches byte by byte from the end
        // would take it instead.
        bool anotherAfterIt = false;
    };

    std::optional<EndRecord> findEndRecord (const juce::MemoryBlock& archive);

    // The entries of the directory that juce::ZipFile reads from archive, in
    // its order: the end record that findEndRecord finds, the records walked
    // as the framework walks them. None, and no failure, where the framework
    // finds no end record. Fails with "The package's directory is damaged"
    // where another reader could take another end record (a second end
    // signature after the start of this one, a record whose comment does not
    // end exactly where the archive does) and where a record has no
    // signature; with a message naming the entry for one the framework
    // cannot unpack (encrypted, compressed by a method other than stored or
    // deflated) and for an archive with Zip64 records or fields, which the
    // framework does not read; with "Entry N has a name that is not valid
    // UTF-8: " and the name's bytes, those not UTF-8 as \xNN (N counted from
    // 1, in the directory's order), before any juce::String is made of such
    // a name, and "... cannot be unpacked" for a name that holds a NUL.
    juce::Result read (const juce::MemoryBlock& archive, std::vector<Entry>& entries);

    // True when entries (from read) are zip's own: the same names, sizes and
    // attributes, in the same order.
    bool isZipFilesOwn (const juce::ZipFile& zip, const std::vector<Entry>& entries);
}
