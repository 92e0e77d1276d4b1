#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

// One entry of the central directory as juce::ZipFile reads it, its name as
// the bytes the archive holds.
struct DirectoryRecord
{
    std::string name;
    juce::uint32 crc = 0;
    juce::int64 size = 0;
    juce::uint32 attributes = 0;
    juce::uint32 madeBy = 0;        // "version made by": the host in its upper byte
};

// The records juce::ZipFile lists for archive, in its order: the end record
// where the reader's copy of the framework's search finds it, then the
// framework's walk of the directory, repeated step by step with the same
// streams. Nothing where the framework takes a record that is cut off, whose
// fields it reads partly from a buffer of its own: no package like that may
// install.
std::optional<std::vector<DirectoryRecord>> frameworkDirectory (const juce::MemoryBlock& archive);

// Well-formed UTF-8, by the table of well-formed byte sequences.
bool isWellFormedUtf8 (const std::string& bytes);
