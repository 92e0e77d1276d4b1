// The update check against the local server, its boxes answered with the
// pointer on the X display. Nothing here quits the program.
#include "BoxAnswerer.h"
#include "MessageLoop.h"
#include "UpdateFixture.h"

#include "CheckNewSofyVersion.h"

namespace
{
// The list's path on the local server, with its leading slash as routes and the request log use
// it; serve() is given it without that slash, through substring (1).
const juce::String listPath = "/Uploadfiles/file/apx/urlapp.xml";

// The box for a list whose version matches the running one; its only button is OK, so the tests
// answer OK.
const ShownBox upToDateBox { "Updates tips", "The current version is already the latest version!", { "OK" } };
// The question box has two buttons; ListContent answers with the last one, Cancel, so no download
// starts.
const ShownBox questionBox { "Updates tips", "Do you need to download the update for the latest version?",
                             { "Download updates", "Cancel" } };

// Builds a list document around the given entries as a juce::String, for entries that are plain
// text; list() below does the same with raw bytes.
juce::String listWith (const juce::String& entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updateList>\n<updateFiles>\n" + entries
         + "\n</updateFiles>\n</updateList>\n";
}

// Fixture for the check: it skips without a display, closes boxes a test left open, and check()
// asks for the list on the local server with "Flintmoor" as the application.
class Check : public UpdateFixture
{
protected:
    void SetUp() override
    {
        // The skip comes before the base SetUp, so a skipped test never starts the fixture's
        // server or working state.
        if (! canClickBoxes())
            GTEST_SKIP() << "needs an X display and xdotool (run under xvfb-run)";

        UpdateFixture::SetUp();
    }

    void TearDown() override
    {
        // Boxes still open after a failed test are closed and the loop is pumped for up to 5 s
        // until they are gone, so no modal box carries over into the next test.
        for (auto* box : BoxAnswerer::openBoxes())
            box->exitModalState (0);

        runMessagesUntil ([] { return BoxAnswerer::openBoxes().empty(); }, 5000);
        UpdateFixture::TearDown();
    }

    // The list entries in these tests are elements named Flintmoor, matching the name passed here.
    void check()
    {
        CheckNewSofyVersion().checkForNewVersion (juce::URL (server.address (listPath)), "Flintmoor");
    }

    // Every queued answer given, and no other box open.
    void expectBoxes (const std::vector<ShownBox>& expected)
    {
        // The message loop runs for up to 30 s until every queued answer is given; on a timeout
        // the answerer's state is printed. The wait of 5 s that follows lets the answered boxes
        // close, so the check of openBoxes below finds only boxes that nobody answered.
        EXPECT_TRUE (runMessagesUntil ([this] { return answers.allAnswered(); }, 30000)) << answers.describeState();
        runMessagesUntil ([] { return BoxAnswerer::openBoxes().empty(); }, 5000);

        // answered() lists the boxes in the order they were answered, so the order of the expected
        // boxes matters.
        EXPECT_EQ (answers.answered(), expected);
        EXPECT_EQ (answers.unexpected(), std::vector<ShownBox>());

        for (auto* box : BoxAnswerer::openBoxes())
            ADD_FAILURE() << "unexpected box " << BoxAnswerer::describe (*box);
    }

    // Holds the queued answers (box title and button to click) and records the boxes shown.
    BoxAnswerer answers;
};

//==============================================================================
struct ListCase
{
    // Printed by operator<< and used by CaseName as the test's name.
    const char* name;
    // Raw bytes served as the list, so invalid UTF-8 and a body of several megabytes reach the
    // server unchanged.
    std::string body;
    // The exact log lines the check must write.
    juce::StringArray log;
    std::vector<ShownBox> boxes;   // the question is answered with Cancel
};

// gtest prints the parameter with this, so failures show the case's name instead of its bytes.
std::ostream& operator<< (std::ostream& os, const ListCase& c) { return os << c.name; }

class ListContent : public Check,
                    public ::testing::WithParamInterface<ListCase> {};

TEST_P (ListContent, DecidesBetweenUpToDateAndTheQuestion)
{
    const auto& c = GetParam();
    // The body goes into a MemoryBlock straight from the std::string's bytes, with no juce::String
    // conversion that could change bytes which are not UTF-8.
    server.serve (listPath.substring (1), juce::MemoryBlock (c.body.data(), c.body.size()));

    // Each expected box is answered with its last button: OK for the up-to-date box and Cancel for
    // the question (buttons[1]).
    for (auto& box : c.boxes)
        answers.answer (box.title, box.buttons[box.buttons.size() - 1]);

    check();
    expectBoxes (c.boxes);

    EXPECT_EQ (logLines(), c.log);
    // Exactly one request, the list: Cancel on the question must not fetch the package, and no
    // case may ask for the list twice.
    EXPECT_EQ (server.requests(), juce::StringArray { "GET " + listPath });   // never the package
}

// Raw bytes, which a juce::String would not keep when they are not UTF-8.
std::string list (const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updateList>\n<updateFiles>\n" + entries
         + "\n</updateFiles>\n</updateList>\n";
}

// 100000 unclosed updateFiles tags under updateList, about 1.3 MB with no end; the check must
// treat it as unreadable rather than fail while parsing.
std::string deeplyNested()
{
    std::string s = "<updateList>";
    for (int i = 0; i < 100000; ++i)
        s += "<updateFiles>";
    return s;
}

// Entities a and b each expand to two copies of the other, so the url attribute has no finite
// value; the expected result is the unreadable log line.
const char* const recursiveEntity =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE updateList [\n<!ENTITY a \"&b;&b;\">\n<!ENTITY b \"&a;&a;\">\n]>\n"
    "<updateList><updateFiles><Flintmoor url=\"&a;\" lastver=\"2.0\" appName=\"Flintmoor.exe\"/></updateFiles></updateList>";

// The log line for a list whose version differs from the running one; it goes with the question
// box.
const auto found = juce::StringArray { "Find new Soft Version" };
// The log line for a matching version; it goes with the up-to-date box.
const auto current = juce::StringArray { "Current Version is New." };
// The log line for any list the check cannot use; no box is shown with it.
const auto unreadable = juce::StringArray { "Can't read appName" };

// In these cases only lastver "1.0.1" counts as current. Both older and newer versions, and an
// entry with no lastver, lead to the question. Tag names match in any case, but the appName
// attribute's name and value match only as written. The first Flintmoor entry decides, and
// anything that is not a usable list ends with the unreadable line and no box.
INSTANTIATE_TEST_SUITE_P (Lists, ListContent, ::testing::Values (
    ListCase { "SameVersion",  list (R"(<Flintmoor url="@/p.zip" lastver="1.0.1" appName="Flintmoor.exe"/>)"), current, { upToDateBox } },
    ListCase { "OlderVersion", list (R"(<Flintmoor url="@/p.zip" lastver="1.0.0" appName="Flintmoor.exe"/>)"), found, { questionBox } },
    ListCase { "NewerVersion", list (R"(<Flintmoor url="@/p.zip" lastver="1.0.2" appName="Flintmoor.exe"/>)"), found, { questionBox } },
    ListCase { "NoVersion",    list (R"(<Flintmoor url="@/p.zip" appName="Flintmoor.exe"/>)"), found, { questionBox } },
    ListCase { "TagsInCapitals",
               "<LIST><UPDATEFILES><FLINTMOOR url=\"x\" lastver=\"1.0.1\" appName=\"Flintmoor.exe\"/></UPDATEFILES></LIST>",
               current, { upToDateBox } },
    ListCase { "FirstOfTwoEntries",
               list (R"(<Flintmoor lastver="1.0.1" appName="Flintmoor.exe"/><Flintmoor lastver="2.0" appName="Flintmoor.exe"/>)"),
               current, { upToDateBox } },
    ListCase { "OtherEntriesIgnored",
               list (R"(<Other lastver="2.0" appName="Flintmoor.exe"/><Flintmoor lastver="1.0.1" appName="Flintmoor.exe" size="9"/>)"),
               current, { upToDateBox } },
    ListCase { "AttributeNameInCapitals", list (R"(<Flintmoor lastver="2.0" AppName="Flintmoor.exe"/>)"), unreadable, {} },
    ListCase { "AppNameInOtherCase",      list (R"(<Flintmoor lastver="2.0" appName="flintmoor.exe"/>)"), unreadable, {} },
    ListCase { "NoEntry",                 list (R"(<Other lastver="2.0" appName="Flintmoor.exe"/>)"), unreadable, {} },
    ListCase { "NoUpdateFiles",  "<updateList><Flintmoor lastver=\"2.0\" appName=\"Flintmoor.exe\"/></updateList>", unreadable, {} },
    ListCase { "EmptyBody",      "", unreadable, {} },
    ListCase { "NotXml",         "<html><body>Service unavailable", unreadable, {} },
    ListCase { "DeeplyNested",   deeplyNested(), unreadable, {} },
    ListCase { "RecursiveEntity", recursiveEntity, unreadable, {} },
    ListCase { "BrokenUtf8",
               list ("<Flintmoor lastver=\"2.0\xc3\x28\" appName=\"Flintmoor.exe\"/>"), unreadable, {} },
    ListCase { "Huge",
               list (R"(<Flintmoor lastver="2.0" appName="Flintmoor.exe" pad=")" + std::string (3000000, 'x') + "\"/>"),
               unreadable, {} }),
    CaseName());

// A 404 for the list ends the check with no box and no log line, unlike a server that cannot be
// reached, which logs the unreadable line.
TEST_F (Check, AnAnswerOtherThan200EndsSilently)
{
    server.setRoutes (R"({"/Uploadfiles/file/apx/urlapp.xml": {"status": 404}})");

    check();
    expectBoxes ({});
    EXPECT_EQ (logLines(), juce::StringArray());
}

TEST_F (Check, NoServerIsLogged)
{
    // The address is taken from a server that is destroyed when the lambda returns, so the check
    // connects to a port where nothing answers.
    const auto address = [] { UpdateServer gone; return gone.address (listPath); }();

    CheckNewSofyVersion().checkForNewVersion (juce::URL (address), "Flintmoor");
    expectBoxes ({});
    EXPECT_EQ (logLines(), unreadable);
}

TEST_F (Check, RedirectsOfTheListAreFollowed)
{
    // The list is served under another name, and the route answers the list's own path with a 302
    // to it; the up-to-date box can only appear if the redirect is followed.
    server.serve ("list.xml", listWith (R"(<Flintmoor lastver="1.0.1" appName="Flintmoor.exe"/>)"));
    server.setRoutes (R"({"/Uploadfiles/file/apx/urlapp.xml": {"status": 302, "location": "@/list.xml"}})");
    answers.answer (upToDateBox.title, "OK");

    check();
    expectBoxes ({ upToDateBox });
}

//==============================================================================
// Yes to the question, then a download that cannot succeed: the failure is
// shown and the hand-over finds no batch file. No relaunch is armed.
TEST_F (Check, AnEntryWithoutUrlFailsTheDownload)
{
    // The entry has no url attribute, so the download that follows Download updates has nothing to
    // fetch.
    server.serve (listPath.substring (1), listWith (R"(<Flintmoor lastver="2.0" appName="Flintmoor.exe"/>)"));
    answers.answer ("Updates tips", "Download updates");
    answers.answer ("Tips", "OK");
    answers.answer ("Installation Failed", "OK");

    check();
    // The Tips box comes before Installation Failed, and the failure message ends right after
    // "from: " because the entry gave no URL.
    expectBoxes ({ questionBox,
                   { "Tips", "Can't  find  autoUpdate.bat!", { "OK" } },
                   { "Installation Failed", "Failed to download from: ", { "OK" } } });

    EXPECT_EQ (logLines(), (juce::StringArray { "Find new Soft Version", "Can't find app autoUpdate.bat" }));
    // The failed download leaves no app folder behind.
    EXPECT_FALSE (work ("app").exists());
    runMessagesFor (2500);   // longer than the relaunch delay
    // The program is not asked to quit after a failed update.
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}

TEST_F (Check, CancelDuringTheDownloadLeavesAppAlone)
{
    // 2 MB of zeros, which the route sends in 1024-byte chunks every 20 ms: 2048 chunks, about 41
    // s, so the download is still running when Cancel is clicked.
    juce::MemoryBlock bigPackage;
    bigPackage.setSize (2 * 1024 * 1024, true);
    server.serve ("p.zip", bigPackage);
    server.setRoutes (R"({"/p.zip": {"file": "p.zip", "chunk": 1024, "delayMs": 20}})");
    // "@" in the url is replaced with the server's address, so the entry holds a full URL to
    // p.zip.
    server.serve (listPath.substring (1), listWith (R"(<Flintmoor url="@/p.zip" lastver="2.0" appName="Flintmoor.exe"/>)")
                                              .replace ("@", server.address ({})));
    // A previous app folder with one file; after the cancel it must still hold only that file, and
    // no app_old may exist.
    work ("app").createDirectory();
    work ("app/Flintmoor.exe").replaceWithText ("previous");

    answers.answer ("Updates tips", "Download updates");
    // Cancelled during the download, once the window says so: its text
    // follows the download's thread on a timer of its own, after the request.
    answers.answer ("Downloading new version", "Cancel", [this]
    {
        // Cancel is clicked only once the package has been requested and the first open box's text
        // reads "Downloading...", so the click reaches a download in progress.
        const auto boxes = BoxAnswerer::openBoxes();
        return server.requests().contains ("GET /p.zip") && ! boxes.empty()
                && BoxAnswerer::describe (*boxes.front()).message.startsWith ("Downloading...");
    });
    answers.answer ("Tips", "OK");

    check();
    EXPECT_TRUE (runMessagesUntil ([this] { return answers.allAnswered(); }, 30000));
    // Asserted, not expected, because answered()[1] and [2] are read below.
    ASSERT_EQ (answers.answered().size(), 3u);

    const auto& progress = answers.answered()[1];
    EXPECT_TRUE (progress.message.startsWith ("Downloading...")) << progress;
    EXPECT_EQ (progress.buttons, juce::StringArray { "Cancel" });
    EXPECT_EQ (answers.answered()[2], (ShownBox { "Tips", "Can't  find  autoUpdate.bat!", { "OK" } }));

    EXPECT_EQ (entryNames (work ("app")), juce::StringArray { "Flintmoor.exe" });
    EXPECT_FALSE (work ("app_old").exists());
    runMessagesFor (2500);   // longer than the relaunch delay
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}

//==============================================================================
// The whole fetch of the list ends within its 10 s, however slowly the server
// answers or sends; a list not complete by then counts as no answer.
struct SlowListCase
{
    // Printed by operator<< and used as the test's name.
    const char* name;
    // JSON route for the list's path, inserted into setRoutes.
    const char* route;
    bool complete;   // the list arrives within the time
};

std::ostream& operator<< (std::ostream& os, const SlowListCase& c) { return os << c.name; }

class SlowList : public Check,
                 public ::testing::WithParamInterface<SlowListCase> {};

TEST_P (SlowList, TheCheckEndsWithinItsTime)
{
    const auto& c = GetParam();
    // Complete cases get 400 spaces of padding and the others 12000. The complete list is about
    // 550 bytes, 3 chunks of 200 at 500 ms, so about 1.5 s. The slow one is about 12150 bytes, 61
    // chunks at 1 s, so about 61 s, far past the time limit.
    const auto padding = juce::String::repeatedString (" ", 12000);
    server.serve ("list.xml", listWith (R"(<Flintmoor lastver="1.0.1" appName="Flintmoor.exe"/>)" + padding.substring (0, c.complete ? 400 : 12000)));
    server.setRoutes (juce::String (R"({"/Uploadfiles/file/apx/urlapp.xml": )") + c.route + "}");

    if (c.complete)
        answers.answer (upToDateBox.title, "OK");

    // check() is timed from start to return, so its time limit is measured from the caller's side.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    check();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_LT (elapsed, 15000.0);

    if (c.complete)
    {
        expectBoxes ({ upToDateBox });
        EXPECT_EQ (logLines(), current);
    }
    else
    {
        // An incomplete list must not be dropped early: the check has to wait out nearly all of
        // its 10 s.
        EXPECT_GE (elapsed, 9900.0);
        expectBoxes ({});
        EXPECT_EQ (logLines(), unreadable);
    }
}

// HeadersNeverCome holds the headers back for 600 s, so only the check's own time limit can end
// it.
INSTANTIATE_TEST_SUITE_P (Answers, SlowList, ::testing::Values (
    SlowListCase { "SlowButInTime",     R"({"file": "list.xml", "chunk": 200, "delayMs": 500})", true },
    SlowListCase { "BodyTooSlow",       R"({"file": "list.xml", "chunk": 200, "delayMs": 1000})", false },
    SlowListCase { "HeadersNeverCome",  R"({"file": "list.xml", "headerDelayMs": 600000})", false }),
    CaseName());

//==============================================================================
// Cancel while the server holds the download up: the thread sees it within
// about a second, so it is never killed, and the run ends as cancelled with
// nothing unpacked.
struct StallCase
{
    // Printed by operator<< and used as the test's name.
    const char* name;
    // JSON route for the package's path.
    const char* route;
};

std::ostream& operator<< (std::ostream& os, const StallCase& c) { return os << c.name; }

// Notes when the download window's Cancel button is clicked.
class CancelClickWatch : private juce::Timer,
                         private juce::Button::Listener
{
public:
    // Polls every 5 ms, so the Cancel button is found soon after the download window opens.
    CancelClickWatch() { startTimer (5); }

    // The listener is removed only when the button still exists; the SafePointer is null once the
    // box has been deleted.
    ~CancelClickWatch() override
    {
        if (auto* b = button.getComponent())
            b->removeListener (this);
    }

    // The millisecond counter at the click; it stays 0 if Cancel is never clicked.
    double clickedAt = 0;

private:
    void timerCallback() override
    {
        // A button has already been found. If its box is deleted, the SafePointer turns null and
        // the search runs again.
        if (button != nullptr)
            return;

        // Searches the open boxes for the download window, and within it for a child button
        // labelled Cancel.
        for (auto* box : BoxAnswerer::openBoxes())
            if (box->getName() == "Downloading new version")
                for (auto* child : box->getChildren())
                    if (auto* b = dynamic_cast<juce::Button*> (child))
                        if (b->getButtonText() == "Cancel")
                        {
                            button = b;
                            b->addListener (this);
                        }
    }

    // Records the click time so the test can measure how soon downloadAndInstall returns after it.
    void buttonClicked (juce::Button*) override { clickedAt = juce::Time::getMillisecondCounterHiRes(); }

    // A SafePointer, so the watch never touches a button that has been deleted with its box.
    juce::Component::SafePointer<juce::Button> button;
};

class StalledServer : public Check,
                      public ::testing::WithParamInterface<StallCase> {};

TEST_P (StalledServer, CancelEndsTheRunAtOnce)
{
    const auto& c = GetParam();
    // The fixed seed gives the same noise on every run: 500 hex strings of up to 16 characters
    // each.
    juce::Random random (3);
    juce::String noise;
    for (int i = 0; i < 500; ++i)
        noise << juce::String::toHexString (random.nextInt64());

    // Some kilobytes that do not deflate away, about 18 s at the slowest.
    server.serve ("p.zip", makeZip ({ { "autoUpdate.bat", "rem " + noise } }));
    // The stall case's route is wrapped into a route for /p.zip.
    server.setRoutes (juce::String (R"({"/p.zip": )") + c.route + "}");
    // The previous app folder, which must be left exactly as it was after the cancel.
    work ("app").createDirectory();
    work ("app/Flintmoor.exe").replaceWithText ("previous");

    // Cancel once the request has been held up for a while.
    double requestSeenAt = 0;
    // Notes the first time the package request is seen, and reports true once 1.5 s have passed
    // since then, so Cancel lands while the server is holding the download up.
    const auto heldUp = [this, &requestSeenAt]
    {
        if (requestSeenAt == 0 && server.requests().contains ("GET /p.zip"))
            requestSeenAt = juce::Time::getMillisecondCounterHiRes();

        return requestSeenAt > 0 && juce::Time::getMillisecondCounterHiRes() - requestSeenAt > 1500;
    };

    // downloadAndInstall is called directly, so there is no question box to answer; only the
    // download window and the Tips box follow.
    answers.answer ("Downloading new version", "Cancel", heldUp);
    answers.answer ("Tips", "OK");
    // Created before downloadAndInstall so that its timer is already running while the download
    // window is up.
    CancelClickWatch watch;

    // -1 is the result of a cancelled run.
    EXPECT_EQ (CheckNewSofyVersion().downloadAndInstall (juce::URL (server.address ("/p.zip"))), -1);
    const auto returnedAt = juce::Time::getMillisecondCounterHiRes();

    ASSERT_GT (watch.clickedAt, 0.0) << answers.describeState();
    EXPECT_LT (returnedAt - watch.clickedAt, 4000.0);   // about 1 s; the framework kills after 10 s

    EXPECT_TRUE (runMessagesUntil ([this] { return answers.allAnswered(); }, 30000)) << answers.describeState();
    // Asserted because answered()[1] is read next.
    ASSERT_EQ (answers.answered().size(), 2u);
    EXPECT_EQ (answers.answered()[1], (ShownBox { "Tips", "Can't  find  autoUpdate.bat!", { "OK" } }));
    EXPECT_EQ (answers.unexpected(), std::vector<ShownBox>());
    // Neither the package's autoUpdate.bat nor any other file reaches app, and the previous
    // program is unchanged.
    EXPECT_EQ (entryNames (work ("app")), juce::StringArray { "Flintmoor.exe" });
    EXPECT_EQ (work ("app/Flintmoor.exe").loadFileAsString(), "previous");
    // Neither an app_old nor an app_new folder is left behind, so the cancelled run moved no
    // folders.
    EXPECT_FALSE (work ("app_old").exists());
    EXPECT_FALSE (work ("app_new").exists());
}

// The server holds back the headers for 600 s, or sends 200 bytes and then waits 600 s, or
// trickles 25 bytes every 100 ms (250 bytes a second).
INSTANTIATE_TEST_SUITE_P (Stalls, StalledServer, ::testing::Values (
    StallCase { "BeforeTheHeaders", R"({"file": "p.zip", "headerDelayMs": 600000})" },
    StallCase { "After200Bytes",    R"({"file": "p.zip", "chunk": 200, "delayMs": 600000})" },
    StallCase { "At250BytesASecond", R"({"file": "p.zip", "chunk": 25, "delayMs": 100})" }),
    CaseName());
}
