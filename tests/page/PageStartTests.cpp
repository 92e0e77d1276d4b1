// Start's checks in order, the firmware pre-check and what the page posts.
#include "PageFixture.h"

#include "Settings.h"

namespace
{
    // Job kinds as jobKinds() names them; the passing cases show the order Start posts them: path,
    // then data, then open.
    const juce::String pathJob = "1003/0", dataJob = "1003/5", openJob = "1006/1", closeJob = "1006/0";

    // Builds file content from small integers; each value is cast to a byte, so only its low eight
    // bits are kept.
    dsb::Bytes bytes (std::initializer_list<int> list)
    {
        dsb::Bytes b;

        for (auto v : list)
            b.push_back ((std::uint8_t) v);

        return b;
    }

    // One row of the parameterised Start test: the path to type, whether the port and baud boxes
    // keep a selection, the warning expected (empty for none) and the jobs posted before Start
    // stops.
    struct StartCase
    {
        const char* name;
        // Chooses what pathFor makes under workDir; shortFolder is a relative two-character name,
        // below the three-character limit named in the cases.
        enum Path { emptyPath, missingFile, shortFolder, folder, longPath, file } path;
        dsb::Bytes content;          // for file and longPath
        bool portSelected, baudSelected;
        juce::String boxText;        // empty: no box
        juce::StringArray jobs;
    };
}

class StartChecks : public PageFixture, public ::testing::WithParamInterface<StartCase>
{
protected:
    // Links a pseudo-terminal under a /dev name and stores it as the last port, so that the page
    // preselects it; the final assert checks that before any case runs.
    void SetUp() override
    {
        PageFixture::SetUp();

        // A skipped fixture returns before making a page, so nothing below may use one.
        if (IsSkipped())
            return;

        port = linkPort ("start", pty.slavePath());
        SettingValues[settingLastComPort] = port;
        makePage();
        showPage();
        ASSERT_EQ (page->getPortBox().getText(), port);
    }

    // Creates on disk what the case needs and returns the text to type; longPath nests names of
    // 200, 200 and 120 characters, so that the file exists but its full path is long.
    juce::String pathFor (const StartCase& c)
    {
        switch (c.path)
        {
            case StartCase::emptyPath:   return {};
            case StartCase::missingFile: return (workDir / "missing.dsb").getFullPathName();
            case StartCase::shortFolder: (workDir / "ab").createDirectory(); return "ab";
            case StartCase::folder:      (workDir / "folder").createDirectory(); return (workDir / "folder").getFullPathName();
            case StartCase::longPath:
            {
                auto dir = (workDir / juce::String::repeatedString ("a", 200)).getChildFile (juce::String::repeatedString ("b", 200));
                dir.createDirectory();
                auto f = dir.getChildFile (juce::String::repeatedString ("c", 120) + ".dsb");
                f.replaceWithData (c.content.data(), c.content.size());
                return f.getFullPathName();
            }
            case StartCase::file:
            {
                // Deleted and made again, so that no case sees content left by an earlier one.
                auto f = workDir / "firmware.dsb";
                f.deleteFile();
                EXPECT_TRUE (f.create());   // replaceWithData deletes a file it would leave empty

                if (! c.content.empty())
                    f.replaceWithData (c.content.data(), c.content.size());
                return f.getFullPathName();
            }
        }

        // Not reached for any listed enum value; it keeps every path through the switch returning.
        return {};
    }

    // Held for the fixture's life, as the page's port is a link to its slave path.
    Pty pty;
    juce::String port;
};

// The path is set with notification so the page takes it, while the box selections are cleared
// without one; after Start and settling, the jobs show how far the checks got.
TEST_P (StartChecks, StopAtTheFirstFailureWithItsBox)
{
    const auto& c = GetParam();
    const auto path = pathFor (c);
    page->getPathEditor().setText (path, true);

    if (! c.portSelected)
        page->getPortBox().setSelectedId (0, juce::dontSendNotification);

    if (! c.baudSelected)
        page->getBaudBox().setSelectedId (0, juce::dontSendNotification);

    click (page->getStartButton());
    settle();

    EXPECT_EQ (jobKinds(), c.jobs);
    // The page keeps the typed path whether or not a check fails.
    EXPECT_EQ (page->getFirmwarePath(), path);

    auto* alert = findAlert();

    // A passing case shows no box and leaves the stored last port as SetUp set it.
    if (c.boxText.isEmpty())
    {
        EXPECT_EQ (alert, nullptr) << readAlert (*alert).message;
        EXPECT_EQ (SettingValues[settingLastComPort], port);
        return;
    }

    ASSERT_NE (alert, nullptr);
    const auto shown = readAlert (*alert);
    EXPECT_EQ (shown.title, "Tips");
    EXPECT_EQ (shown.message, c.boxText);
    EXPECT_EQ (shown.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (shown.buttons, juce::StringArray { "OK" });

    // Dismissing the box must close it and leave the page not running, since a failed check starts
    // nothing.
    EXPECT_TRUE (pressAlertButton (*alert, "OK"));
    EXPECT_TRUE (runMessagesUntil ([] { return findAlert() == nullptr; }, 5000));
    EXPECT_FALSE (page->isRunning());
}

// Cases follow the check order, so each job list shows how far Start got. Going by the cases, the
// first four bytes hold a checksum and the rest are summed as unsigned bytes: WrongSum expects
// 0x10 but sums 1 + 2 = 3; BytesSumUnsigned expects 0x1fe and sums 0xff + 0xff = 510, which signed
// bytes would make -2; FourZerosPass expects 0 from no bytes.
INSTANTIATE_TEST_SUITE_P (Cases, StartChecks, ::testing::Values (
    StartCase { "EmptyPath", StartCase::emptyPath, {}, true, true, "The file path is null!", {} },
    StartCase { "MissingFile", StartCase::missingFile, {}, true, true, "The file does not exist!", {} },
    StartCase { "NoPort", StartCase::file, exampleFile(), false, true, "Com port is null!", {} },
    // Under three characters the path is not posted; a folder cannot be loaded.
    StartCase { "ShortPathOfAFolder", StartCase::shortFolder, {}, true, true, "Load firmware file fail!", {} },
    StartCase { "Folder", StartCase::folder, {}, true, true, "Load firmware file fail!", { pathJob } },
    StartCase { "LongPath", StartCase::longPath, exampleFile(), true, true, "Firmware file path error!", { pathJob } },
    StartCase { "WrongSum", StartCase::file, bytes ({ 0, 0, 0, 0x10, 1, 2 }), true, true,
                "Firmware file cs error! :10,3.", { pathJob } },
    StartCase { "NoBaudAfterPathAndFile", StartCase::file, exampleFile(), true, false, "Baudrate is null!", { pathJob, dataJob } },
    StartCase { "EmptyFilePasses", StartCase::file, {}, true, true, "", { pathJob, dataJob, openJob } },
    StartCase { "FourZerosPass", StartCase::file, bytes ({ 0, 0, 0, 0 }), true, true, "", { pathJob, dataJob, openJob } },
    StartCase { "BytesSumUnsigned", StartCase::file, bytes ({ 0, 0, 1, 0xfe, 0xff, 0xff }), true, true, "", { pathJob, dataJob, openJob } }),
    [] (const auto& p) { return std::string (p.param.name); });

// Checks each payload: the path as UTF-16 bytes with its size, the file bytes with their length,
// and the port name with the baud rate.
TEST_F (StartChecks, JobsCarryThePathTheFileAndThePort)
{
    // A path outside ASCII, to see UTF-16 units in the path job.
    auto file = workDir / juce::String (juce::CharPointer_UTF8 ("firmware-\xc3\xa9\xf0\x9f\x98\x80.dsb"));
    const auto content = exampleFile();
    file.replaceWithData (content.data(), content.size());
    page->getPathEditor().setText (file.getFullPathName(), true);

    click (page->getStartButton());
    settle();
    ASSERT_EQ (jobKinds(), (juce::StringArray { pathJob, dataJob, openJob }));

    const auto& path = tap->jobs[0];
    const auto utf16 = file.getFullPathName().toUTF16();
    // sizeInBytes counts the terminating zero unit, so value includes it.
    EXPECT_EQ (path.value, (int) utf16.sizeInBytes());
    EXPECT_EQ (path.data, juce::MemoryBlock (utf16.getAddress(), utf16.sizeInBytes()));

    const auto& data = tap->jobs[1];
    EXPECT_EQ (data.value2, (int) content.size());
    EXPECT_EQ (data.data, juce::MemoryBlock (content.data(), content.size()));

    const auto& open = tap->jobs[2];
    // The open job holds the port name's bytes and then two zero bytes; value counts both, so a
    // name of n characters gives n + 2.
    juce::MemoryBlock name (port.toRawUTF8(), (size_t) port.length());
    name.append ("\0\0", 2);
    EXPECT_EQ (open.value, port.length() + 2);
    EXPECT_EQ (open.value2, 115200);
    EXPECT_EQ (open.data, name);

    // The worker took them and opened the port; the page follows it.
    ASSERT_TRUE (runMessagesUntil ([this] { return page->isRunning(); }, 20000));
    // The worker opens the device by the /dev name that SetUp linked.
    EXPECT_EQ (worker->devicePath(), "/dev/" + port);
    EXPECT_EQ (SettingValues[settingLastComPort], port);
}

// The file chooser, run modally; a timer plays the user inside its loop. The
// action is repeated while the box stays open (the folder may still be read
// when it first acts); past the deadline the box is closed, as the test waits
// below the box's modal loop and could not time out itself.
class ChooserUser : private juce::Timer
{
public:
    using Action = std::function<bool (juce::FileChooserDialogBox&)>;
    // Polls every 100 ms from construction; the deadline is fixed 30 s after the object is made.
    explicit ChooserUser (Action a) : action (std::move (a)) { startTimer (100); }

    // acted becomes true once the action returns true; gaveUp becomes true once a box had to be
    // closed at the deadline.
    bool acted = false, gaveUp = false;

private:
    // Scans the desktop's components for a modal chooser box; while it stays open the action runs
    // on each tick, so an action that returns false simply tries again.
    void timerCallback() override
    {
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        {
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i));
                box != nullptr && box->isCurrentlyModal())
            {
                if (juce::Time::getMillisecondCounter() > deadline)
                {
                    gaveUp = true;
                    // Ending the modal loop lets the test's own wait resume; the timer stops so
                    // the box is not closed twice.
                    box->exitModalState (0);
                    stopTimer();
                }
                else if (action (*box))
                {
                    acted = true;
                }
            }
        }
    }

    Action action;
    juce::uint32 deadline = juce::Time::getMillisecondCounter() + 30000;
};

// Depth-first: each child is tested before its descendants, and the first match in child order
// wins.
template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
    {
        if (auto* t = dynamic_cast<Type*> (c))
            return t;

        if (auto* t = findChild<Type> (*c))
            return t;
    }

    return nullptr;
}

// The same depth-first walk, matching a button by its exact text.
juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* c : parent.getChildren())
    {
        if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getButtonText() == text)
            return b;

        if (auto* b = findButton (*c, text))
            return b;
    }

    return nullptr;
}

// Returns false when no such button exists yet, which the chooser actions pass on in order to
// retry.
bool pressButton (juce::Component& parent, const juce::String& text)
{
    auto* button = findButton (parent, text);

    if (button != nullptr)
        button->triggerClick();

    return button != nullptr;
}

TEST_F (StartChecks, ChoosingSeveralFilesGivesTheFirst)
{
    // Two files give the list two rows to select.
    for (auto name : { "a.dsb", "b.dsb" })
        (workDir / name).replaceWithText ("x");

    juce::File root;
    int selected = 0;
    ChooserUser user ([&root, &selected] (juce::FileChooserDialogBox& box)
    {
        auto* browser = findChild<juce::FileBrowserComponent> (box);
        auto* list = findChild<juce::FileListComponent> (box);

        if (browser == nullptr || list == nullptr || static_cast<juce::ListBox*> (list)->getModel()->getNumRows() < 2)
            return false;   // still reading the folder

        root = browser->getRoot();
        // Rows 0 to 1 inclusive, so the browser should report two selected files.
        list->selectRangeOfRows (0, 1);
        selected = browser->getNumSelectedFiles();
        return pressButton (box, "Open");
    });

    click (page->getBrowseButton());
    // Waiting on gaveUp as well means that a chooser which never acts fails the test instead of
    // hanging it.
    ASSERT_TRUE (runMessagesUntil ([&] { return page->getFirmwarePath().isNotEmpty() || user.gaveUp; }, 60000));
    ASSERT_FALSE (user.gaveUp);

    EXPECT_EQ (selected, 2);
    EXPECT_EQ (root, workDir.get());   // no FirmPath yet: the working directory
    EXPECT_EQ (page->getFirmwarePath(), (workDir / "a.dsb").getFullPathName());
    EXPECT_EQ (page->getPathEditor().getText(), page->getFirmwarePath());
}

// Cancel must leave the typed text in the editor and the page's firmware path empty; Start then
// reads the editor.
TEST_F (StartChecks, CancellingTheChooserKeepsTheTypedPath)
{
    // The chooser opens where the last firmware was.
    auto last = (workDir / "last").getChildFile ("old.dsb");
    // create() also makes the folder last, so the chooser has an existing folder to open in.
    last.create();
    SettingValues[settingFirmPath] = last.getFullPathName();

    auto typed = workDir / "typed.dsb";
    const auto content = exampleFile();
    typed.replaceWithData (content.data(), content.size());
    page->getPathEditor().setText (typed.getFullPathName(), true);

    juce::File root;
    ChooserUser user ([&root] (juce::FileChooserDialogBox& box)
    {
        if (auto* browser = findChild<juce::FileBrowserComponent> (box))
            root = browser->getRoot();

        // The root is read before Cancel; if the button is missing, the false result makes the
        // timer retry.
        return pressButton (box, "Cancel");
    });

    click (page->getBrowseButton());
    ASSERT_TRUE (runMessagesUntil ([&] { return user.acted || user.gaveUp; }, 60000));
    ASSERT_FALSE (user.gaveUp);
    // Lets the page handle the chooser's closing before the checks.
    settle();

    EXPECT_EQ (root, last.getParentDirectory());
    EXPECT_EQ (page->getPathEditor().getText(), typed.getFullPathName());
    EXPECT_EQ (page->getFirmwarePath(), "");

    click (page->getStartButton());
    settle();
    ASSERT_EQ (jobKinds(), (juce::StringArray { pathJob, dataJob, openJob }));
    // The path job's bytes, read back as UTF-16, give the typed path.
    EXPECT_EQ (payload::readUtf16 ((const std::uint8_t*) tap->jobs[0].data.getData(), tap->jobs[0].data.getSize()),
               typed.getFullPathName());
}

// A firmware file copied from a Chinese Windows machine keeps its name's GBK
// bytes ("蓝牙连接量产固件来源.dsb"). The chooser's thread lists the folder;
// the name is shown with U+FFFD for what is not UTF-8, and names no file:
// the browser does not let it be chosen, and handed to Start as shown (the
// one way to hand it on) it ends in the page's own box, nothing written.
TEST_F (StartChecks, AFileNamedInGbkIsListedAndItsShownNameOpensNoFile)
{
    // Written with fopen, so the name reaches the disk as raw bytes without any framework string.
    const std::string gbk = "\xc0\xb6\xd1\xc0\xc1\xac\xbd\xd3\xc1\xbf\xb2\xfa\xb9\xcc\xbc\xfe\xc0\xb4\xd4\xb4.dsb";
    const auto onDisk = workDir.get().getFullPathName().toStdString() + "/" + gbk;
    FILE* f = std::fopen (onDisk.c_str(), "wb");
    ASSERT_NE (f, nullptr);
    const auto content = exampleFile();
    std::fwrite (content.data(), 1, content.size(), f);
    std::fclose (f);

    const juce::String replacement (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));
    // The name as the list shows it: runs of U+FFFD, with the two well-formed sequences kept.
    const auto shownName = juce::String::repeatedString (replacement, 13) + juce::String (juce::CharPointer_UTF8 ("\xcc\xbc"))
                         + juce::String::repeatedString (replacement, 3) + juce::String (juce::CharPointer_UTF8 ("\xd4\xb4")) + ".dsb";

    int rows = 0;
    juce::String listedName;
    // Starts as true, so if the action never runs the disabled check cannot pass by default.
    bool openEnabled = true;
    ChooserUser user ([&] (juce::FileChooserDialogBox& box)
    {
        auto* list = findChild<juce::FileListComponent> (box);
        auto* open = findButton (box, "Open");

        if (list == nullptr || open == nullptr || static_cast<juce::ListBox*> (list)->getModel()->getNumRows() < 1)
            return false;   // still reading the folder

        rows = static_cast<juce::ListBox*> (list)->getModel()->getNumRows();
        list->selectRow (0);
        listedName = list->getSelectedFile (0).getFileName();
        // Read after the row is selected: a disabled Open shows that the shown name names no file.
        openEnabled = open->isEnabled();
        return pressButton (box, "Cancel");
    });

    click (page->getBrowseButton());
    ASSERT_TRUE (runMessagesUntil ([&] { return user.acted || user.gaveUp; }, 60000));
    ASSERT_FALSE (user.gaveUp);
    settle();

    // Listed by the test only now: the chooser's thread is the first to.
    auto tree = [this]
    {
        // Recursive listing, sorted so that two snapshots compare in order.
        auto found = workDir.get().findChildFiles (juce::File::findFilesAndDirectories, true);
        found.sort();
        return found;
    };
    // Snapshot taken after the chooser closed; comparing it at the end shows that Start wrote
    // nothing.
    const auto before = tree();

    EXPECT_EQ (rows, 1);
    EXPECT_EQ (listedName, shownName);
    EXPECT_FALSE (openEnabled);
    EXPECT_EQ (page->getFirmwarePath(), "");

    // Types the shown name as a user could; the page's existence check fails before any job is
    // posted.
    page->getPathEditor().setText ((workDir / shownName).getFullPathName(), true);
    click (page->getStartButton());
    ASSERT_TRUE (waitForAlert());
    const auto shown = readAlert (*findAlert());
    EXPECT_EQ (shown.title, "Tips");
    EXPECT_EQ (shown.message, "The file does not exist!");
    EXPECT_EQ (jobKinds(), juce::StringArray());
    EXPECT_EQ (tree(), before);
}
