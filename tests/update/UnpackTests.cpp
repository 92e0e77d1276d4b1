// Unpacking an update package into "app", with real files in a temporary
// working directory. The same source runs on Linux and, under Wine, on Windows.
#include "UnpackFixture.h"

#include "DownloadNewVersionThread.h"

#include <algorithm>
#include <set>
#include <string>

namespace
{
// The program is stored as it is, the rest deflated.
const std::vector<ZipItem> newPackage { { "autoUpdate.bat", "new batch" },
                                        { "Flintmoor.exe", "new program", {}, 0, -1, true },
                                        { "docs/readme.txt", "new readme" } };

// A new package on each call, so no test sees bytes another test changed.
juce::MemoryBlock newPackageZip() { return makeZip (newPackage); }

// Creates the folder with a marker.txt whose text tells which generation of app the folder holds.
void fillFolder (const juce::File& folder, const juce::String& marker)
{
    folder.createDirectory();
    folder.getChildFile ("marker.txt").replaceWithText (marker);
}

// Reads the marker, so a test can tell which folder ended up holding which contents.
juce::String markerIn (const juce::File& folder) { return folder.getChildFile ("marker.txt").loadFileAsString(); }

// entryNames must equal exactly these three, so an extra file, or a leftover marker.txt from a
// previous app, fails the check.
bool holdsNewPackage (const juce::File& folder)
{
    return entryNames (folder) == juce::StringArray { "Flintmoor.exe", "autoUpdate.bat", "docs" }
        && folder.getChildFile ("docs/readme.txt").loadFileAsString() == "new readme"
        && folder.getChildFile ("Flintmoor.exe").loadFileAsString() == "new program";
}

using Install = UnpackFixture;

// The working directory holds only app afterwards, so the install leaves no temporary folder
// behind.
TEST_F (Install, UnpacksIntoANewFolder)
{
    EXPECT_TRUE (DownloadNewVersionThread::install (newPackageZip(), work ("app")).wasOk());

    EXPECT_TRUE (holdsNewPackage (work ("app")));
    EXPECT_EQ (entryNames (workFolder.get()), juce::StringArray { "app" });
}

// The previous app survives as app_old, and nothing else appears beside the two.
TEST_F (Install, KeepsThePreviousFolderUnderTheOldName)
{
    fillFolder (work ("app"), "previous");

    EXPECT_TRUE (DownloadNewVersionThread::install (newPackageZip(), work ("app")).wasOk());

    EXPECT_TRUE (holdsNewPackage (work ("app")));
    EXPECT_EQ (markerIn (work ("app_old")), "previous");
    EXPECT_EQ (entryNames (workFolder.get()), (juce::StringArray { "app", "app_old" }));
}

// When app_old is taken, the previous folder goes to app_old(2) and the earlier app_old is left
// untouched.
TEST_F (Install, NumbersTheOldFolderWhenItsNameIsTaken)
{
    fillFolder (work ("app"), "previous");
    fillFolder (work ("app_old"), "earlier");

    EXPECT_TRUE (DownloadNewVersionThread::install (newPackageZip(), work ("app")).wasOk());

    EXPECT_TRUE (holdsNewPackage (work ("app")));
    EXPECT_EQ (markerIn (work ("app_old")), "earlier");
    EXPECT_EQ (markerIn (work ("app_old(2)")), "previous");
    EXPECT_EQ (entryNames (workFolder.get()), (juce::StringArray { "app", "app_old", "app_old(2)" }));
}

// The CRC-32s come from the package's directory, found behind a comment as
// the framework finds it; a directory the framework reads past a damaged
// record is refused, not guessed at.
TEST_F (Install, TakesTheCrcsFromTheDirectoryTheFrameworkReads)
{
    // The writer's end record ends with the 16-bit little-endian comment length. Only its low byte
    // is set here, to 14, the length of the text, and the high byte stays as the writer left it.
    // The 14 bytes are then appended.
    const juce::String comment ("packed by hand");
    auto withComment = newPackageZip();
    static_cast<char*> (withComment.getData())[withComment.getSize() - 2] = (char) comment.length();
    withComment.append (comment.toRawUTF8(), (size_t) comment.length());

    auto damaged = newPackageZip();
    auto* const begin = static_cast<char*> (damaged.getData());
    auto* const end = begin + damaged.getSize();
    // The signature of a central directory header. The second one found has its first byte
    // changed, so the directory's second record no longer starts with a valid header.
    const std::string signature ("PK\x01\x02");
    auto* const first = std::search (begin, end, signature.begin(), signature.end());
    auto* const second = std::search (first + 1, end, signature.begin(), signature.end());
    // Fails the test if the package has fewer than two directory records, since there would be
    // nothing to damage.
    ASSERT_NE (second, end);
    *second = 'X';

    // Installs first with the commented package, so the damaged one below has a complete new app
    // to leave alone.
    EXPECT_TRUE (DownloadNewVersionThread::install (withComment, work ("app")).wasOk());
    EXPECT_TRUE (holdsNewPackage (work ("app")));

    // The damaged package is refused, while app still holds the first install and no other folder
    // appears.
    EXPECT_EQ (DownloadNewVersionThread::install (damaged, work ("app")).getErrorMessage(),
               "The package's directory is damaged");
    EXPECT_TRUE (holdsNewPackage (work ("app")));
    EXPECT_EQ (entryNames (workFolder.get()), juce::StringArray { "app" });
}

//==============================================================================
// The folder moves of the swap fail on demand. They come in this order: the
// previous "app" to "app_old", the new folder to "app", and after a failure
// of that one "app_old" back to "app".
struct SwapCase
{
    // Printed by operator<< and used as the test's name.
    const char* name;
    // 1-based numbers of the moves that fail without touching the disk.
    std::set<int> failingMoves;
    const char* message;        // "{old}" stands for the full path of "app_old"
    // How many moves the install attempts in all, the failed ones included.
    int movesTried;
    juce::StringArray folders;  // in the working directory afterwards
    const char* previousIn;     // the folder that then holds the previous contents
};

std::ostream& operator<< (std::ostream& os, const SwapCase& c) { return os << c.name; }

class FailedSwap : public UnpackFixture,
                   public ::testing::WithParamInterface<SwapCase> {};

TEST_P (FailedSwap, KeepsThePreviousContentsAndSaysWhere)
{
    const auto& c = GetParam();
    fillFolder (work ("app"), "previous");
    // Counts the moves. Because it is incremented before the lookup, the first move is number 1,
    // and && skips moveFileTo for a move that is meant to fail.
    int moves = 0;

    const auto result = DownloadNewVersionThread::install (newPackageZip(), work ("app"), {},
        [&] (const juce::File& from, const juce::File& to)
        {
            return c.failingMoves.count (++moves) == 0 && from.moveFileTo (to);
        });

    // "{old}" in the expected message is replaced with app_old's full path.
    EXPECT_EQ (result.getErrorMessage(),
               juce::String (c.message).replace ("{old}", work ("app_old").getFullPathName()));
    EXPECT_EQ (moves, c.movesTried);
    EXPECT_EQ (entryNames (workFolder.get()), c.folders);
    EXPECT_EQ (entryNames (work (c.previousIn)), juce::StringArray { "marker.txt" });
    EXPECT_EQ (markerIn (work (c.previousIn)), "previous");
}

// In SecondMoveFails, move 1 takes app to app_old, move 2 fails, and move 3 takes app_old back: 3
// moves, and app holds the previous contents. When move 3 also fails, those contents stay in
// app_old and the message names it. FirstMoveFails stops after one move.
INSTANTIATE_TEST_SUITE_P (Moves, FailedSwap, ::testing::Values (
    SwapCase { "FirstMoveFails", { 1 }, "Could not remove the existing folder!", 1, { "app" }, "app" },
    SwapCase { "SecondMoveFails", { 2 }, "Could not overwrite the existing folder!", 3, { "app" }, "app" },
    SwapCase { "SecondMoveAndTheWayBackFail", { 2, 3 },
               "Could not overwrite the existing folder! The previous contents are in {old}", 3, { "app_old" }, "app_old" }),
    CaseName());

// An empty block, 22 bytes of HTML, and the first half of a real package (its end record cut off)
// are each refused with and without a previous app, and no folder is created or changed.
TEST_F (Install, RefusesWhatIsNotAnArchive)
{
    const auto zip = newPackageZip();

    for (const auto& data : { juce::MemoryBlock(),
                              juce::MemoryBlock ("<html>Not found</html>", 22),
                              juce::MemoryBlock (zip.getData(), zip.getSize() / 2) })
    {
        for (const bool withPrevious : { false, true })
        {
            TempFolder folder;
            const auto app = folder / "app";

            if (withPrevious)
                fillFolder (app, "previous");

            EXPECT_EQ (DownloadNewVersionThread::install (data, app).getErrorMessage(),
                       "The downloaded file wasn't a valid JUCE file!");
            EXPECT_EQ (entryNames (folder.get()), withPrevious ? juce::StringArray { "app" } : juce::StringArray());

            if (withPrevious)
            {
                EXPECT_EQ (entryNames (app), juce::StringArray { "marker.txt" });
            }
        }
    }
}

// The last entry needs a folder where the first entry put a file.
TEST_F (Install, APackageThatDoesNotUnpackCompletelyNeverBecomesApp)
{
    // autoUpdate.bat is written as a file first, so the third entry cannot make it a folder. The
    // message starts with "Failed to create target folder: " and ends with that entry's parent,
    // autoUpdate.bat.
    const auto zip = makeZip ({ { "autoUpdate.bat", "new batch" },
                                { "Flintmoor.exe", "new program" },
                                { "autoUpdate.bat/extra.txt", "cannot be written" } });

    // With no previous app, nothing may be left in the folder; with one, it keeps only its marker.
    for (const bool withPrevious : { false, true })
    {
        TempFolder folder;
        const auto app = folder / "app";

        if (withPrevious)
            fillFolder (app, "previous");

        const auto result = DownloadNewVersionThread::install (zip, app);

        EXPECT_TRUE (result.getErrorMessage().startsWith ("Failed to create target folder: ")) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().endsWith ("autoUpdate.bat")) << result.getErrorMessage();
        EXPECT_EQ (entryNames (folder.get()), withPrevious ? juce::StringArray { "app" } : juce::StringArray());

        if (withPrevious)
        {
            EXPECT_EQ (entryNames (app), juce::StringArray { "marker.txt" });
        }
    }
}

//==============================================================================
// A folder outside the target with something in it: a file a link may point
// to, a program a link named Flintmoor.exe may point to, a folder.
void plantOutside (const juce::File& outside)
{
    // Both "outside" and "home" are planted with the same tree, and each is snapshotted before the
    // install and compared after it.
    outside.createDirectory();
    outside.getChildFile ("existing.txt").replaceWithText ("planted");
    outside.getChildFile ("program").replaceWithText ("#!/bin/sh\necho outside program ran\n", false, false, "\n");
    outside.getChildFile ("program").setExecutePermission (false);
    outside.getChildFile ("sub").createDirectory();
    outside.getChildFile ("sub/deep.txt").replaceWithText ("deep");

    // Times in the past, so that a change shows whatever the clock's step.
    for (const auto& f : outside.findChildFiles (juce::File::findFilesAndDirectories, true))
        f.setLastModificationTime (juce::Time (2001, 0, 2, 3, 4, 5));
}

// A refusal comes from the check of the whole package, before the folder to
// unzip into is made, or only while the entries are written.
enum class Refused { beforeWriting, whileUnpacking };

// One hostile package and what is expected of it.
struct HostileCase
{
    const char* name;
    // Given the outside folder, so that cases can name paths and link targets inside it.
    std::function<std::vector<ZipItem> (const juce::File& outside)> entries;
    // Compared with startsWith, so a message may be given only as its opening words.
    std::string messageStart;                   // UTF-8, "{outside}" for its path; empty: the package installs
    // Checked only for refusals; the default expects that no unpack step was reached.
    Refused refused = Refused::beforeWriting;
    // Used only when the package installs; compared with treeOf after sorting.
    std::vector<const char*> installed {};      // what "app" then holds
};

std::ostream& operator<< (std::ostream& os, const HostileCase& c) { return os << c.name; }

class HostileArchive : public UnpackFixture,
                       public ::testing::WithParamInterface<HostileCase> {};

// Entries that lead outside the folder, or are not plain files and folders,
// create, follow or change nothing, and the update fails. Names the
// framework would read as a home folder ("~") stay plain names inside it.
TEST_P (HostileArchive, WritesNothingOutsideTheTarget)
{
    const auto& c = GetParam();
    // An empty expected message means that the package must install.
    const bool installs = c.messageStart.empty();
    const auto outside = work ("outside");
    // A planted home folder that pointHomeAt makes the home, so a name read as "~" would land
    // there and show in its snapshot.
    const auto home = work ("home");
    plantOutside (outside);
    plantOutside (home);
    pointHomeAt (home);
    const auto before = snapshot (outside);
    const auto homeBefore = snapshot (home);

    for (const bool withPrevious : { false, true })
    {
        // app and app_old are removed before each round, so the second round starts from only the
        // planted folders and, if asked, a previous app.
        for (auto* name : { "app", "app_old" })
            work (name).deleteRecursively();

        if (withPrevious)
            fillFolder (work ("app"), "previous");

        auto items = c.entries (outside);
        // autoUpdate.bat goes first, so the case's own entry is entry 2, the number the "Entry 2"
        // messages expect.
        items.insert (items.begin(), { "autoUpdate.bat", "batch" });

        // The unpack asks whether to stop before each entry it writes.
        int unpackSteps = 0;
        // The stop callback never stops; it only counts, so zero calls proves the package was
        // refused before any entry was written.
        const auto result = DownloadNewVersionThread::install (makeZip (items), work ("app"),
                                                               [&] { ++unpackSteps; return false; });
        const auto round = withPrevious ? "with a previous app" : "without a previous app";

        if (installs)
        {
            juce::StringArray expected;
            for (auto* path : c.installed)
                expected.add (juce::String::fromUTF8 (path));
            // Sorted case-sensitively, for comparison with treeOf.
            expected.sort (false);

            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage() << ", " << round;
            EXPECT_EQ (treeOf (work ("app")), expected) << round;
        }
        else
        {
            // Backslashes become slashes because messages show entry paths with forward slashes,
            // as BackslashParentPath's message shows.
            const auto outsidePath = outside.getFullPathName().replaceCharacter ('\\', '/');
            EXPECT_TRUE (result.getErrorMessage().startsWith (juce::String::fromUTF8 (c.messageStart.c_str())
                                                                  .replace ("{outside}", outsidePath)))
                << result.getErrorMessage() << ", " << round;

            if (c.refused == Refused::beforeWriting)
            {
                EXPECT_EQ (unpackSteps, 0) << "refused only once the unpack had begun, " << round;
            }

            if (withPrevious)
            {
                EXPECT_EQ (entryNames (work ("app")), juce::StringArray { "marker.txt" }) << round;
            }
        }

        // Checked after both successful and refused rounds, so no case may create, change or
        // follow anything in outside or home.
        EXPECT_EQ (snapshot (outside), before) << round;
        EXPECT_EQ (snapshot (home), homeBefore) << round;

        // home and outside always remain; app remains when the install succeeds or the previous
        // app is kept; app_old appears only after a successful install over a previous app.
        juce::StringArray expectedNames { "home", "outside" };
        if (installs || withPrevious)
            expectedNames.add ("app");
        if (installs && withPrevious)
            expectedNames.add ("app_old");
        expectedNames.sort (false);

        EXPECT_EQ (entryNames (workFolder.get()), expectedNames) << round;
    }
}

using Items = std::vector<ZipItem>;

// A package with one entry named so that Windows would take it for a device
// or change it; the name is UTF-8.
HostileCase unpackableName (const char* caseName, const char* entry)
{
    // The entry is entry 2, but the message names it by its UTF-8 name.
    return { caseName,
             [entry] (const juce::File&) { return Items { { juce::String::fromUTF8 (entry), "x" } }; },
             std::string ("Entry ") + entry + " has a name that cannot be unpacked" };
}

// Concatenates bytes the given number of times; zero or fewer gives an empty string.
std::string repeated (const std::string& bytes, int times)
{
    std::string result;
    while (--times >= 0)
        result += bytes;
    return result;
}

// U+0080, U+07FF, U+0800, U+D7FF, U+E000, U+FFFD, U+10000 and U+10FFFF.
const char* const boundaryCharacters = "\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbd"
                                       "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf.txt";

// A package whose second entry (after autoUpdate.bat) has a name of these
// bytes, which are not UTF-8 or not a name: entries are counted from 1.
HostileCase badName (const char* caseName, std::string bytes, const std::string& what = "is not valid UTF-8")
{
    // The raw bytes are passed with an empty name, so they reach the package without going through
    // juce::String; messages refer to the entry by its number.
    return { caseName,
             [bytes] (const juce::File&) { return Items { { {}, "x", {}, 0, -1, false, {}, bytes } }; },
             "Entry 2 has a name that " + what };
}

// Marks the item to be stored, not deflated, so its changed byte is read straight from the
// package.
ZipItem stored (ZipItem item)
{
    item.stored = true;
    return item;
}

// An entry whose bytes changed after it was packed: its headers carry the
// CRC-32 of packedFrom.
ZipItem changedAfterPacking (ZipItem item, const juce::String& packedFrom)
{
    // The headers carry packedFrom's CRC-32 while the entry holds its own bytes, so the mismatch
    // shows only once those bytes are unpacked.
    item.crcOf = packedFrom;
    return item;
}

// Paths leading out, links, pipes, duplicates in any letter case, Windows device names and names
// ending in a dot or a space are refused before writing. A name of "a/" repeated 130 times plus
// "b" is 261 characters, one over the limit. Names with "~" install as plain folders inside app.
// Only the changed-byte entries are caught while unpacking.
INSTANTIATE_TEST_SUITE_P (Entries, HostileArchive, ::testing::Values (
    HostileCase { "ParentPath",
                  [] (const juce::File&) { return Items { { "../outside/escaped.txt", "x" } }; },
                  "Entry ../outside/escaped.txt is outside the target directory" },
    HostileCase { "ParentInTheMiddle",
                  [] (const juce::File&) { return Items { { "docs/../../outside/escaped.txt", "x" } }; },
                  "Entry docs/../../outside/escaped.txt is outside the target directory" },
    HostileCase { "BackslashParentPath",
                  [] (const juce::File&) { return Items { { "..\\outside\\escaped.txt", "x" } }; },
                  "Entry ../outside/escaped.txt is outside the target directory" },
    HostileCase { "AbsolutePath",
                  [] (const juce::File& outside) { return Items { { outside.getFullPathName() + "/escaped.txt", "x" } }; },
                  "Entry {outside}/escaped.txt is outside the target directory" },
    HostileCase { "BackslashAbsolutePath",
                  [] (const juce::File& outside) { return Items { { outside.getFullPathName().replaceCharacter ('/', '\\')
                                                                    + "\\escaped.txt", "x" } }; },
                  "Entry {outside}/escaped.txt is outside the target directory" },
    HostileCase { "DriveLetter",
                  [] (const juce::File&) { return Items { { "C:/outside/escaped.txt", "x" } }; },
                  "Entry C:/outside/escaped.txt is outside the target directory" },
    HostileCase { "ThroughASymbolicLink",
                  [] (const juce::File& outside) { return Items { { "link", {}, outside }, { "link/escaped.txt", "x" } }; },
                  "Entry link is a symbolic link" },
    HostileCase { "LinkThenFileToAMissingTarget",
                  [] (const juce::File& outside) { return Items { { "dang", {}, outside.getChildFile ("created.txt") },
                                                                  { "dang", "through the link" } }; },
                  "Entry dang is a symbolic link" },
    HostileCase { "LinkThenFileToAnExistingTarget",
                  [] (const juce::File& outside) { return Items { { "dang", {}, outside.getChildFile ("existing.txt") },
                                                                  { "dang", "through the link" } }; },
                  "Entry dang is a symbolic link" },
    HostileCase { "LinkThenFileThenParentPath",
                  [] (const juce::File& outside) { return Items { { "dang", {}, outside.getChildFile ("created.txt") },
                                                                  { "dang", "through the link" },
                                                                  { "../x", "x" } }; },
                  "Entry dang is a symbolic link" },
    HostileCase { "LinkNamedLikeTheProgram",
                  [] (const juce::File& outside) { return Items { { "Flintmoor.exe", {}, outside.getChildFile ("program") } }; },
                  "Entry Flintmoor.exe is a symbolic link" },
    HostileCase { "NamedPipe",
                  [] (const juce::File&) { return Items { { "pipe", {}, {}, 010644 } }; },
                  "Entry pipe is not a plain file or folder" },
    HostileCase { "DeviceName",
                  [] (const juce::File&) { return Items { { "COM5", "to the serial port" } }; },
                  "Entry COM5 has a name that cannot be unpacked" },
    HostileCase { "SameNameTwice",
                  [] (const juce::File&) { return Items { { "autoUpdate.bat", "again" } }; },
                  "Entry autoUpdate.bat is in the package twice" },
    HostileCase { "SameNameInOtherCase",
                  [] (const juce::File&) { return Items { { "AUTOUPDATE.BAT", "again" } }; },
                  "Entry AUTOUPDATE.BAT is in the package twice" },
    HostileCase { "SameFolderInOtherCase",
                  [] (const juce::File&) { return Items { { "Docs/a.txt", "a" }, { "docs/b.txt", "b" } }; },
                  "Entry docs/b.txt is in the package twice" },
    unpackableName ("DeviceNameCOM0", "COM0"),
    unpackableName ("DeviceNameLPT0", "lpt0.txt"),
    unpackableName ("DeviceNameCOMSuperscript1", "COM\u00b9"),
    unpackableName ("DeviceNameCOMSuperscript2", "COM\u00b2.log"),
    unpackableName ("DeviceNameCOMSuperscript3", "com\u00b3"),
    unpackableName ("DeviceNameLPTSuperscript1", "LPT\u00b9"),
    unpackableName ("DeviceNameLPTSuperscript2", "LPT\u00b2.txt"),
    unpackableName ("DeviceNameLPTSuperscript3", "lpt\u00b3"),
    unpackableName ("DeviceNameCONIN", "CONIN$"),
    unpackableName ("DeviceNameCONOUT", "conout$.txt"),
    unpackableName ("DeviceNameAsAFolder", "docs/NUL/readme.txt"),
    unpackableName ("NameEndingInADot", "x."),
    unpackableName ("NameEndingInASpace", "x "),
    unpackableName ("FolderEndingInADot", "docs./readme.txt"),
    unpackableName ("FolderEndingInASpace", "docs /readme.txt"),
    badName ("StrayContinuationByteAfterASlash", "a/\xaf" "b"),
    badName ("StrayContinuationByteAtTheEnd", "a\xaf"),
    badName ("StrayContinuationByteFirst", "\x80" "a.txt"),
    badName ("OverlongSequencesInAFolder", "d" + repeated ("\xf0\x80\x80\xae", 40) + "e/x.txt"),
    badName ("OverlongSlash", "a\xc0\xaf" "b"),
    badName ("CutOffSequence", "a\xf0\x9f\x98"),
    badName ("CutOffSequenceInAFolder", "a\xe6\x96/b.txt"),
    badName ("Surrogate", "a\xed\xa0\x80.txt"),
    badName ("PastTheLastCodePoint", "a\xf4\x90\x80\x80.txt"),
    badName ("NotALeadByte", "a\xff.txt"),
    badName ("OverlongThreeBytes", "a\xe0\x9f\xbf.txt"),
    badName ("LastSurrogate", "a\xed\xbf\xbf.txt"),
    // The name is shown too, its bytes that are not UTF-8 (and controls) as
    // \xNN, so that the publisher finds the entry.
    badName ("GbkNameAmongUtf8", "\xe8\xaf\xb4\xe6\x98\x8e/\xc0\xb4\xd7\xd4.txt",
             "is not valid UTF-8: \xe8\xaf\xb4\xe6\x98\x8e/\\xc0\\xb4\\xd7\\xd4.txt"),
    badName ("ControlCharacterInABadName", "a\n\xff", "is not valid UTF-8: a\\x0a\\xff"),
    badName ("LongBadNameShownInPart", std::string (300, 'a') + "\xc0",
             "is not valid UTF-8: " + std::string (260, 'a') + "..."),
    HostileCase { "FirstAndLastCharacterOfEachLength",
                  [] (const juce::File&) { return Items { { juce::String::fromUTF8 (boundaryCharacters), "x" } }; },
                  "", Refused::beforeWriting, { "autoUpdate.bat", boundaryCharacters } },
    HostileCase { "NameLongerThanWindowsTakes",
                  [] (const juce::File&) { return Items { { juce::String::repeatedString ("a/", 130) + "b", "x" } }; },
                  "Entry 2 has a name longer than 260 characters" },
    HostileCase { "TwoThousandFoldersDeep",
                  [] (const juce::File&) { return Items { { juce::String::repeatedString ("a/", 2000) + "x.txt", "x" } }; },
                  "Entry 2 has a name longer than 260 characters" },
    badName ("NulInTheName", std::string ("Flintmoor.exe\0.txt", 18), "cannot be unpacked"),
    HostileCase { "HomeFolder",
                  [] (const juce::File&) { return Items { { "~/x/", "" } }; },
                  "", Refused::beforeWriting, { "autoUpdate.bat", "~", "~/x" } },
    HostileCase { "FileInTheHomeFolder",
                  [] (const juce::File&) { return Items { { "~/x/y.txt", "y" } }; },
                  "", Refused::beforeWriting, { "autoUpdate.bat", "~", "~/x", "~/x/y.txt" } },
    HostileCase { "AnotherUsersHomeFolder",
                  [] (const juce::File&) { return Items { { "~nosuchuser/x/", "" } }; },
                  "", Refused::beforeWriting, { "autoUpdate.bat", "~nosuchuser", "~nosuchuser/x" } },
    HostileCase { "HomeFolderInTheMiddle",
                  [] (const juce::File&) { return Items { { "a/~/b.txt", "b" } }; },
                  "", Refused::beforeWriting, { "autoUpdate.bat", "a", "a/~", "a/~/b.txt" } },
    HostileCase { "StoredEntryWithAChangedByte",
                  [] (const juce::File&) { return Items { changedAfterPacking (stored ({ "Flintmoor.exe", "new progrAm" }),
                                                                               "new program") }; },
                  "Entry Flintmoor.exe is damaged: its CRC-32 is ", Refused::whileUnpacking },
    HostileCase { "DeflatedEntryWithAChangedByte",
                  [] (const juce::File&) { return Items { changedAfterPacking ({ "Flintmoor.exe", "new program" },
                                                                               "new progrAm") }; },
                  "Entry Flintmoor.exe is damaged: its CRC-32 is ", Refused::whileUnpacking }),
    CaseName());

//==============================================================================
// The directory is believed only to refuse a package before anything is
// written; what the entries really hold is counted as it is written.
struct SizeCase
{
    // Printed by operator<< and used as the test's name.
    const char* name;
    // The fifth field of each item is the size that the case has the directory claim.
    Items entries;
    // The exact error message expected.
    const char* message;
};

std::ostream& operator<< (std::ostream& os, const SizeCase& c) { return os << c.name; }

class PackageSize : public UnpackFixture,
                    public ::testing::WithParamInterface<SizeCase> {};

// Each case runs with and without a previous app, and a refusal must leave the folder as it was.
TEST_P (PackageSize, AnUnpackBeyondTheBoundOrTheDirectoryFails)
{
    const auto& c = GetParam();

    for (const bool withPrevious : { false, true })
    {
        TempFolder folder;
        const auto app = folder / "app";

        if (withPrevious)
            fillFolder (app, "previous");

        EXPECT_EQ (DownloadNewVersionThread::install (makeZip (c.entries), app).getErrorMessage(), c.message);
        EXPECT_EQ (entryNames (folder.get()), withPrevious ? juce::StringArray { "app" } : juce::StringArray());

        if (withPrevious)
        {
            EXPECT_EQ (entryNames (app), juce::StringArray { "marker.txt" });
        }
    }
}

// "0123456789" repeated 20000 times, 200000 bytes in all.
const juce::String kilobytes200 = juce::String::repeatedString ("0123456789", 20000);

// Three claims of 400000000 bytes add up to 1.2e9, over the 1.0 GB bound, though none reaches it
// alone; 0xfffffffe is 4294967294. One payload holds 200000 bytes against a claim of 1000, and
// another holds 10 against a claim of 20.
INSTANTIATE_TEST_SUITE_P (Claims, PackageSize, ::testing::Values (
    // All ones would be Zip64's mark, not a size.
    SizeCase { "OneEntryClaimsFourGigabytes",
               { { "autoUpdate.bat", "batch" }, { "payload.bin", "small", {}, 0, 0xfffffffeLL } },
               "The package unpacks to more than 1.0 GB" },
    SizeCase { "EntriesAddUpBeyondTheBound",
               { { "a.bin", "a", {}, 0, 400000000 }, { "b.bin", "b", {}, 0, 400000000 }, { "c.bin", "c", {}, 0, 400000000 } },
               "The package unpacks to more than 1.0 GB" },
    SizeCase { "AnEntryHoldsMoreThanClaimed",
               { { "autoUpdate.bat", "batch" }, { "payload.bin", kilobytes200, {}, 0, 1000 } },
               "Entry payload.bin holds more than the package's directory says" },
    SizeCase { "AnEntryHoldsLessThanClaimed",
               { { "autoUpdate.bat", "batch" }, { "payload.bin", "ten bytes!", {}, 0, 20 } },
               "Entry payload.bin is damaged: it holds 10 of 20 bytes" }),
    CaseName());

// A stop asked for at the stopAt-th look ends the install there: the part
// unpacked goes, the previous folder stays.
void expectStoppedAt (const juce::MemoryBlock& zip, int stopAt)
{
    // The previous app is always present here, so every stop must leave its marker as the folder's
    // only file.
    TempFolder folder;
    const auto app = folder / "app";
    fillFolder (app, "previous");
    int asked = 0;

    // The callback answers true from its stopAt-th call onward. asked == stopAt then shows that
    // the install stops at the first true and asks no more.
    const auto result = DownloadNewVersionThread::install (zip, app, [&] { return ++asked >= stopAt; });

    EXPECT_EQ (result.getErrorMessage(), "cancel") << "stopped at " << stopAt;
    EXPECT_EQ (asked, stopAt);
    EXPECT_EQ (entryNames (folder.get()), juce::StringArray { "app" }) << "stopped at " << stopAt;
    EXPECT_EQ (entryNames (app), juce::StringArray { "marker.txt" });
}

// Cancel while unpacking.
TEST_F (Install, AStoppedUnpackLeavesNothingBehind)
{
    // The fixed seed gives 40000 hex strings of random 64-bit values, a payload large enough to be
    // written in several steps.
    juce::Random random (5);
    juce::MemoryOutputStream text;
    for (int i = 0; i < 40000; ++i)
        text << juce::String::toHexString (random.nextInt64());

    const auto zip = makeZip ({ { "autoUpdate.bat", "batch" }, { "payload.bin", text.toString() },
                                { "Flintmoor.exe", "program" } });

    // With three entries, a stop at the 4th or 8th look can only be reached if payload.bin is
    // written over several looks, so these stops fall inside an entry.
    for (const int stopAt : { 1, 2, 4, 8 })
        expectStoppedAt (zip, stopAt);
}

// Cancel while the folders of one entry are made: each folder asks first.
TEST_F (Install, AStopWhileFoldersAreMadeEndsTheUnpack)
{
    // Eight folders from a to h, and then x.txt: the loop's stops 1 to 9 land on each folder being
    // made and then on the file.
    const auto zip = makeZip ({ { "a/b/c/d/e/f/g/h/x.txt", "x" } });

    for (int stopAt = 1; stopAt <= 9; ++stopAt)
        expectStoppedAt (zip, stopAt);
}
}
