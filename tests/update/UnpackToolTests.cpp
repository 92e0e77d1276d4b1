// Packages that real zip tools make at test time from a tree a publisher
// ships, installed as the program installs them and compared with the tree
// byte for byte; and the packages of theirs that the installer refuses.
// Linux only: the tools are Debian's (tools/setup installs them).
#include "UnpackFixture.h"

#include "DownloadNewVersionThread.h"

#include <algorithm>
#include <sys/stat.h>

namespace
{
// What the packing leaves in the package of the tree's modes.
enum class RunBits
{
    asInTree,   // the owner's execute bit of each file, from a Unix host
    none,       // no Unix mode, or one from another host
    all         // every file asks for it, and for setuid, setgid, sticky and more
};

enum class Tree { publisher, largeText };

struct ToolCase
{
    const char* name;
    Tree tree;
    const char* script;             // sh: "$1" the tree, "$2" the package to write
    const char* message;            // empty: the package installs
    RunBits runBits = RunBits::asInTree;
    bool emptyFolders = true;       // the package holds the empty folders
    const char* storedLast = "";    // this file's bytes stand last in the package, as they are
};

std::ostream& operator<< (std::ostream& os, const ToolCase& c) { return os << c.name; }

void writeFile (const juce::File& file, const void* data, size_t size, bool executable = false)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);
    chmod (file.getFullPathName().toRawUTF8(), executable ? 0755 : 0644);
}

void writeText (const juce::File& file, const juce::String& text, bool executable = false)
{
    writeFile (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), executable);
}

juce::MemoryBlock randomBytes (juce::Random& random, size_t size)
{
    juce::MemoryBlock bytes (size);
    random.fillBitsRandomly (bytes.getData(), size);
    return bytes;
}

// Log lines with CR LF, compressible as a real log is.
juce::String logText (size_t size)
{
    const char* const words[] = { "flash", "device", "block", "verify", "sum", "port", "baud", "reply", "retry", "ok" };
    juce::Random random (34);
    juce::MemoryOutputStream text;

    for (int line = 0; text.getDataSize() < size; ++line)
    {
        text << juce::String (line).paddedLeft ('0', 8);

        for (int i = 0; i < 8; ++i)
            text << " " << words[random.nextInt (10)];

        text << "\r\n";
    }

    return text.toString();
}

// An executable of a few MB, DLLs, a batch file with CR LF, scripts with and
// without the run bit, nested and empty folders, files at the sizes around a
// 64 KiB block, a log, names in Chinese and with spaces, and a zip file.
void makePublisherTree (const juce::File& tree)
{
    juce::Random random (2024);
    const auto program = randomBytes (random, 3 * 1024 * 1024);
    writeFile (tree.getChildFile ("Flintmoor.exe"), program.getData(), program.getSize(), true);

    for (auto [name, size] : { std::pair<const char*, size_t> { "bin/flint_core.dll", 300000 }, { "bin/zlib1.dll", 90000 } })
    {
        // A header, code that repeats and zeros, as a DLL has.
        juce::MemoryOutputStream dll;
        dll << "MZ";
        dll.writeRepeatedByte (0x90, 58);
        dll.writeInt (0x80);

        while (dll.getDataSize() < size)
        {
            const auto code = randomBytes (random, 64);
            dll << code << code << juce::MemoryBlock (128, true);
        }

        writeFile (tree.getChildFile (name), dll.getData(), dll.getDataSize());
    }

    writeText (tree.getChildFile ("autoUpdate.bat"), "@echo off\r\nmove /y app\\Flintmoor.exe .\r\nstart \"\" Flintmoor.exe\r\n");
    writeText (tree.getChildFile ("tools/flash_helper.sh"), "#!/bin/sh\nexec ./flash --port \"$1\"\n", true);
    writeText (tree.getChildFile ("tools/settings.sh"), "#!/bin/sh\nBAUD=115200\n");
    writeText (tree.getChildFile ("docs/manual/en/index.txt"), "Flintmoor manual\n");
    tree.getChildFile ("docs/manual/empty").createDirectory();
    tree.getChildFile ("logs").createDirectory();
    writeText (tree.getChildFile ("docs/history.log"), logText (2 * 1024 * 1024));
    writeText (tree.getChildFile (juce::String::fromUTF8 ("\xe8\xaf\xb4\xe6\x98\x8e.txt")),
               juce::String::fromUTF8 ("\xe8\xaf\xb4\xe6\x98\x8e\xef\xbc\x9a\xe5\x9b\xba\xe4\xbb\xb6\r\n"));
    writeText (tree.getChildFile ("user guide/release notes.txt"), "What is new\n");

    for (const size_t size : { 0, 1, 65535, 65536 })
    {
        const auto bytes = randomBytes (random, size);
        writeFile (tree.getChildFile ("sizes/" + juce::String (size) + ".bin"), bytes.getData(), bytes.getSize());
    }

    // A zip file of the publisher's own, stored: its end record stays in the
    // package as it is.
    const auto firmware = makeZip ({ { "image.dsb", "firmware image", {}, 0, -1, true }, { "notes.txt", "notes", {}, 0, -1, true } });
    writeFile (tree.getChildFile ("firmware/flint.zip"), firmware.getData(), firmware.getSize());
}

void makeLargeTextTree (const juce::File& tree)
{
    writeText (tree.getChildFile ("autoUpdate.bat"), "@echo off\r\n");
    writeText (tree.getChildFile ("docs/history.log"), logText (30 * 1024 * 1024));
}

// The trees are made once: every case reads them, none changes them.
class PackedByATool : public UnpackFixture,
                      public ::testing::WithParamInterface<ToolCase>
{
public:
    static void SetUpTestSuite()
    {
        trees = new TempFolder();
        makePublisherTree (*trees / "publisher");
        makeLargeTextTree (*trees / "large");
    }

    static void TearDownTestSuite()
    {
        delete trees;
        trees = nullptr;
    }

protected:
    // A umask other than the usual one shows that it is applied.
    void SetUp() override
    {
        UnpackFixture::SetUp();
        savedMask = umask (027);
    }

    void TearDown() override
    {
        umask (savedMask);
        UnpackFixture::TearDown();
    }

    static juce::File treeFor (Tree tree) { return *trees / (tree == Tree::publisher ? "publisher" : "large"); }

    static TempFolder* trees;
    mode_t savedMask = 0;
};

TempFolder* PackedByATool::trees = nullptr;

// Runs the case's script with the tree and the package's path: empty when it
// succeeded, else what it said.
juce::String pack (const ToolCase& c, const juce::File& tree, const juce::File& package)
{
    juce::ChildProcess tool;

    if (! tool.start (juce::StringArray { "/bin/sh", "-c", juce::String ("set -e; ") + c.script, "sh",
                                          tree.getFullPathName(), package.getFullPathName() }))
        return "could not start /bin/sh";

    const auto output = tool.readAllProcessOutput();
    return tool.getExitCode() == 0 ? juce::String() : "exit " + juce::String (tool.getExitCode()) + ": " + output;
}

juce::StringArray withoutEmptyFolders (const juce::File& tree, const juce::StringArray& paths)
{
    juce::StringArray kept;

    for (auto& path : paths)
        if (! (tree.getChildFile (path).isDirectory() && tree.getChildFile (path).getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0))
            kept.add (path);

    return kept;
}

int modeOf (const juce::File& file)
{
    struct stat info {};
    lstat (file.getFullPathName().toRawUTF8(), &info);
    return (int) (info.st_mode & 07777);
}

TEST_P (PackedByATool, InstallsByteForByteOrIsRefusedBeforeAnythingIsWritten)
{
    const auto& c = GetParam();
    const auto tree = treeFor (c.tree);
    const auto package = work ("package.zip");
    const auto packed = pack (c, tree, package);
    ASSERT_TRUE (packed.isEmpty()) << packed;

    juce::MemoryBlock data;
    ASSERT_TRUE (package.loadFileAsData (data));
    package.deleteFile();

    if (*c.storedLast != 0)
    {
        juce::MemoryBlock inner;
        ASSERT_TRUE (tree.getChildFile (c.storedLast).loadFileAsData (inner));
        juce::MemoryInputStream input (data, false);
        const juce::ZipFile zip (input);
        ASSERT_GT (zip.getNumEntries(), 0);
        EXPECT_EQ (zip.getEntry (zip.getNumEntries() - 1)->filename, c.storedLast);
        EXPECT_TRUE (std::search (data.begin(), data.end(), inner.begin(), inner.end()) != data.end());
    }

    work ("app").createDirectory();
    work ("app/marker.txt").replaceWithText ("previous");
    int asked = 0;

    const auto result = DownloadNewVersionThread::install (data, work ("app"), [&] { ++asked; return false; });

    if (*c.message != 0)
    {
        EXPECT_EQ (result.getErrorMessage(), juce::String (c.message));
        EXPECT_EQ (asked, 0) << "refused only once the unpack had begun";
        EXPECT_EQ (entryNames (workFolder.get()), juce::StringArray { "app" });
        EXPECT_EQ (entryNames (work ("app")), juce::StringArray { "marker.txt" });
        return;
    }

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (entryNames (workFolder.get()), (juce::StringArray { "app", "app_old" }));
    EXPECT_EQ (entryNames (work ("app_old")), juce::StringArray { "marker.txt" });

    const auto paths = treeOf (tree);
    const auto app = work ("app");
    EXPECT_EQ (treeOf (app), c.emptyFolders ? paths : withoutEmptyFolders (tree, paths));

    for (auto& path : paths)
    {
        const auto from = tree.getChildFile (path);
        const auto to = app.getChildFile (path);

        if (from.isDirectory())
        {
            if (to.isDirectory())
            {
                EXPECT_EQ (modeOf (to), 0750) << path;
            }

            continue;
        }

        juce::MemoryBlock expected, unpacked;
        from.loadFileAsData (expected);
        EXPECT_TRUE (to.loadFileAsData (unpacked)) << path;
        EXPECT_TRUE (unpacked == expected) << path << ": " << unpacked.getSize() << " of " << expected.getSize() << " bytes";

        const bool runs = c.runBits == RunBits::all || (c.runBits == RunBits::asInTree && (modeOf (from) & 0100) != 0);
        EXPECT_EQ (modeOf (to), runs ? 0750 : 0640) << path;
    }
}

// Each package of the publisher's tree, by each tool and its usual options.
const char* const python = "\"" FLINT_PYTHON3 "\" \"" FLINT_PACK_WITH_ZIPFILE "\" ";

std::string pythonPacks (const char* how) { return std::string (python) + how + " \"$1\" \"$2\""; }

const std::string pythonStored = pythonPacks ("stored"), pythonDeflated = pythonPacks ("deflated"),
                  pythonWindows = pythonPacks ("windows"), pythonUnixModeWindows = pythonPacks ("unix-mode-windows"),
                  pythonZip64Local = pythonPacks ("zip64-local"), pythonEveryModeBit = pythonPacks ("every-mode-bit");

constexpr auto zip64 = "The package uses Zip64, which the installer does not read";

INSTANTIATE_TEST_SUITE_P (Tools, PackedByATool, ::testing::Values (
    ToolCase { "InfoZip", Tree::publisher, "cd \"$1\"; zip -qr \"$2\" .", "" },
    ToolCase { "InfoZipStored", Tree::publisher, "cd \"$1\"; zip -qr -0 \"$2\" .", "" },
    ToolCase { "InfoZipBest", Tree::publisher, "cd \"$1\"; zip -qr -9 \"$2\" .", "" },
    ToolCase { "InfoZipNoFolderEntries", Tree::publisher, "cd \"$1\"; zip -qr -D \"$2\" .", "", RunBits::asInTree, false },
    ToolCase { "InfoZipNoExtraAttributes", Tree::publisher, "cd \"$1\"; zip -qr -X \"$2\" .", "" },
    ToolCase { "InfoZipWithAComment", Tree::publisher, "cd \"$1\"; echo 'Flintmoor 2.0 for the field' | zip -qr -z \"$2\" .", "" },
    ToolCase { "InfoZipToAPipe", Tree::publisher, "cd \"$1\"; zip -qr - . | cat > \"$2\"", "" },
    ToolCase { "InfoZipLargeText", Tree::largeText, "cd \"$1\"; zip -qr \"$2\" .", "" },
    // Info-ZIP stores a .zip as it is: its end record stands in the last
    // bytes of the package, inside an entry, before the package's own.
    ToolCase { "InfoZipZipFileLast", Tree::publisher,
               "cd \"$1\"; zip -qr \"$2\" . -x firmware/flint.zip; zip -q \"$2\" firmware/flint.zip", "",
               RunBits::asInTree, true, "firmware/flint.zip" },
    ToolCase { "PythonStored", Tree::publisher, pythonStored.c_str(), "" },
    ToolCase { "PythonDeflated", Tree::publisher, pythonDeflated.c_str(), "" },
    ToolCase { "PythonWindowsHost", Tree::publisher, pythonWindows.c_str(), "", RunBits::none },
    ToolCase { "PythonUnixModeFromAWindowsHost", Tree::publisher, pythonUnixModeWindows.c_str(), "", RunBits::none },
    // The framework reads sizes from the directory alone: Zip64 fields in the
    // local headers change nothing for it.
    ToolCase { "PythonZip64LocalHeaders", Tree::publisher, pythonZip64Local.c_str(), "" },
    ToolCase { "PythonEveryModeBit", Tree::publisher, pythonEveryModeBit.c_str(), "", RunBits::all },
    ToolCase { "SevenZip", Tree::publisher, "cd \"$1\"; 7z a -tzip -bso0 -bsp0 \"$2\" .", "" },
    ToolCase { "SevenZipBest", Tree::publisher, "cd \"$1\"; 7z a -tzip -bso0 -bsp0 -mx=9 \"$2\" .", "" },
    ToolCase { "SevenZipCopy", Tree::publisher, "cd \"$1\"; 7z a -tzip -bso0 -bsp0 -mm=Copy \"$2\" .", "" },
    ToolCase { "SevenZipUtf8Names", Tree::publisher, "cd \"$1\"; 7z a -tzip -bso0 -bsp0 -mcu=on \"$2\" .", "" },
    ToolCase { "Bsdtar", Tree::publisher, "bsdtar --format zip -cf \"$2\" -C \"$1\" .", "" },
    // What the framework cannot unpack, named before anything is written.
    ToolCase { "SevenZipDeflate64", Tree::publisher, "cd \"$1\"; 7z a -tzip -bso0 -bsp0 -mm=Deflate64 \"$2\" docs/history.log",
               "Entry docs/history.log uses compression method 9, which the installer cannot unpack" },
    ToolCase { "InfoZipBzip2", Tree::publisher, "cd \"$1\"; zip -q -Z bzip2 \"$2\" autoUpdate.bat docs/history.log",
               "Entry docs/history.log uses compression method 12, which the installer cannot unpack" },
    ToolCase { "InfoZipEncrypted", Tree::publisher, "cd \"$1\"; zip -q -P secret \"$2\" autoUpdate.bat Flintmoor.exe",
               "Entry autoUpdate.bat is encrypted" },
    ToolCase { "InfoZipZip64", Tree::publisher, "cd \"$1\"; zip -qr -fz \"$2\" .", zip64 },
    ToolCase { "InfoZipZip64ToAPipe", Tree::publisher, "cd \"$1\"; zip -qr -fz - . | cat > \"$2\"", zip64 }),
    CaseName());
}
