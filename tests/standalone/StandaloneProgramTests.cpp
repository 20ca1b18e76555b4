#include "standalone/StandaloneTesting.h"

#include "core/FolderLayout.h"
#include "core/ValueTreeFile.h"
#include "platform/InstanceHandOver.h"
#include "platform/SpecialFolders.h"
#include "standalone/VW_PluginStandaloneApp.h"
#include "support/MessagePump.h"
#include "support/NotUtf8Names.h"
#include "support/PeerProgram.h"
#include "support/UserFolders.h"
#include "ui/StyleSheet.h"

#include <map>
#include <set>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <sys/stat.h>

namespace
{
    const juce::File program { PADMIRA_STANDALONE_PROGRAM };

    // A hang guard only: a sanitizer build of the program starts and ends many times slower.
    constexpr int programBound = 120000;

    // How long a click may take to reach the program and close a window: a hang guard too.
    constexpr int clickTakenBound = 10000;

    /** The display's top-level windows by title, through a connection of the test's own. */
    class DisplayWindows
    {
    public:
        /** Makes the window manager's atoms exist first, as a desktop's window manager does: the
            program looks them up only if they exist when it starts, and ignores a close request
            otherwise.
        */
        DisplayWindows() : display (XOpenDisplay (nullptr))
        {
            if (display != nullptr)
                for (const auto* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS" })
                    XInternAtom (display, atom, False);
        }
        ~DisplayWindows()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        bool isOpen() const { return display != nullptr; }

        /** Every window with that title (WM_NAME or _NET_WM_NAME). */
        std::vector<::Window> named (const juce::String& title)
        {
            std::vector<::Window> found;

            for (const auto& [window, windowTitle] : titled())
                if (windowTitle == title)
                    found.push_back (window);

            return found;
        }

        /** Every window with a title, by its title. */
        std::map<::Window, juce::String> titled()
        {
            std::map<::Window, juce::String> found;
            collectTitled (XDefaultRootWindow (display), found);
            return found;
        }

        /** An event the program ignores. Xlib may hold a sent event in its own queue while the
            program waits for its connection to become readable, which on a desktop the next
            mouse move or window manager message does; without a window manager, this does.
        */
        void nudge (::Window window) { sendClientMessage (window, "PADMIRA_TEST_NUDGE", 0); }

        /** Whether the window is on the screen, where a person can see it. */
        bool isShown (::Window window)
        {
            XWindowAttributes attributes {};
            return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
        }

        /** Where the window lies on the screen. */
        juce::Rectangle<int> screenBoundsOf (::Window window)
        {
            XWindowAttributes attributes {};
            ::Window child = 0;
            int x = 0, y = 0;

            if (XGetWindowAttributes (display, window, &attributes) == 0
                || XTranslateCoordinates (display, window, XDefaultRootWindow (display), 0, 0, &x, &y, &child) == 0)
                return {};

            return { x, y, attributes.width, attributes.height };
        }

        /** A person's click with the left button: the pointer moves there, presses and lets go,
            through the server's XTest extension, so the window under it gets what a mouse sends.
        */
        void click (juce::Point<int> screenPosition)
        {
            XTestFakeMotionEvent (display, DefaultScreen (display), screenPosition.x, screenPosition.y, CurrentTime);
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XSync (display, False);
        }

        /** Asks the window to close, as a window manager's close button does. */
        void requestClose (::Window window) { sendClientMessage (window, "WM_PROTOCOLS", (long) XInternAtom (display, "WM_DELETE_WINDOW", False)); }

    private:
        void sendClientMessage (::Window window, const char* type, long value)
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom (display, type, False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = value;
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent (display, window, False, NoEventMask, &event);

            // A window gone meanwhile is reported now, while the framework's error handler is
            // there, never when the connection closes after the framework has shut down.
            XSync (display, False);
        }

        juce::String titleOf (::Window window)
        {
            for (const auto* name : { "_NET_WM_NAME", "WM_NAME" })
            {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, remaining = 0;
                unsigned char* value = nullptr;

                const auto status = XGetWindowProperty (display, window, XInternAtom (display, name, False), 0, 1024, False,
                                                        AnyPropertyType, &type, &format, &count, &remaining, &value);

                juce::String title;

                if (status == Success && value != nullptr && format == 8)
                    title = juce::String::fromUTF8 ((const char*) value, (int) count);

                if (value != nullptr)
                    XFree (value);

                if (title.isNotEmpty())
                    return title;
            }

            return {};
        }

        void collectTitled (::Window parent, std::map<::Window, juce::String>& found)
        {
            ::Window root = 0, parentOfParent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
                return;

            for (unsigned int i = 0; i < count; ++i)
            {
                if (const auto title = titleOf (children[i]); title.isNotEmpty())
                    found.emplace (children[i], title);

                collectTitled (children[i], found);
            }

            if (children != nullptr)
                XFree (children);
        }

        Display* display;
    };

    /** Bytes as printf's format writes them back: each byte but a letter or a digit as its octal
        escape, so that bytes no text holds reach the program through the shell. */
    juce::String printfFormatOf (const std::string& bytes)
    {
        std::string format;

        for (const auto c : bytes)
        {
            const auto byte = (unsigned char) c;

            if (std::isalnum (byte) != 0 && byte < 0x80)
            {
                format += c;
                continue;
            }

            char escape[8];
            std::snprintf (escape, sizeof (escape), "\\%03o", (unsigned) byte);
            format += escape;
        }

        return format;
    }

    /** The built program, started with its standard error in a file of its own. */
    class RunningProgram
    {
    public:
        explicit RunningProgram (const juce::File& errorFile) : errors (errorFile)
        {
            // The paths go to the shell as its arguments, never as its text: a home folder may
            // hold quotes and spaces.
            started = process.start (juce::StringArray { "/bin/sh", "-c", "exec \"$0\" 2>\"$1\"",
                                                         program.getFullPathName(), errors.getFullPathName() },
                                     0);
        }

        /** The same with HOME set to these bytes, which may be no text. */
        RunningProgram (const juce::File& errorFile, const std::string& homeBytes) : errors (errorFile)
        {
            started = process.start (juce::StringArray { "/bin/sh", "-c", "HOME=\"$(printf \"$2\")\" exec \"$0\" 2>\"$1\"",
                                                         program.getFullPathName(), errors.getFullPathName(), printfFormatOf (homeBytes) },
                                     0);
        }

        ~RunningProgram()
        {
            if (process.isRunning())
                process.kill();
        }

        bool hasStarted() const { return started; }
        bool endsWithin (int milliseconds) { return process.waitForProcessToFinish (milliseconds); }
        bool isRunning() { return process.isRunning(); }
        juce::uint32 exitCode() { return process.getExitCode(); }
        juce::String errorText() const { return errors.loadFileAsString(); }

    private:
        juce::File errors;
        juce::ChildProcess process;
        bool started = false;
    };

    /** Waits, with a bound, without the message loop: the program under test is another process. */
    bool becomesTrue (const std::function<bool()>& condition, int boundMilliseconds = programBound)
    {
        return PeerProgram::becomesTrue (condition, boundMilliseconds);
    }

    class StandaloneProgram : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (program.existsAsFile()) << program.getFullPathName();
            ASSERT_TRUE (windows.isOpen());
            wipeUserFolders();
            pointWebServiceNowhere();
            ASSERT_TRUE (logs.createDirectory());
        }

        void TearDown() override { wipeUserFolders(); }

        juce::File errorFile (const juce::String& name) const { return logs.getChildFile (name); }

        /** Waits until a start has become the one instance with its window open. */
        bool becomesTheInstance (RunningProgram& running)
        {
            return becomesTrue ([&] { return addressFile.existsAsFile() && ! windows.named ("VW Padmira").empty(); })
                   && running.isRunning();
        }

        /** Closes the program's main window, once, as soon as it is on the display, and waits,
            with a bound, for the program to end.
        */
        bool closesWithin (RunningProgram& running, int boundMilliseconds)
        {
            const auto mainWindows = windows.named ("VW Padmira");

            if (mainWindows.empty())
                return false;

            windows.requestClose (mainWindows.front());
            return endsWithin (running, mainWindows.front(), boundMilliseconds);
        }

        /** Waits for the program to end, nudging its window meanwhile. */
        bool endsWithin (RunningProgram& running, ::Window window, int boundMilliseconds)
        {
            return becomesTrue ([&] {
                windows.nudge (window);
                return running.endsWithin (50);
            },
                                boundMilliseconds);
        }

        void expectNoAssertion (const RunningProgram& running, const char* which)
        {
            EXPECT_FALSE (running.errorText().contains ("JUCE Assertion failure")) << which << ": " << running.errorText();
        }

        const InstanceHandOver names { MySharedData::settingsFileLocation().getParentDirectory(), MySharedData::getProductName() };
        const juce::File addressFile = names.getAddressFile();
        const juce::File logs = juce::File ("~/standalone-logs");

        // One connection for the whole program, opened once the display's threads are set up.
        static DisplayWindows& display()
        {
            static DisplayWindows connection;
            return connection;
        }

        DisplayWindows& windows = display();
    };
}

TEST_F (StandaloneProgram, ALaterStartHandsOverAndEndsAndTheFirstWarnsEachTime)
{
    RunningProgram first (errorFile ("first"));
    ASSERT_TRUE (first.hasStarted());
    ASSERT_TRUE (becomesTheInstance (first)) << first.errorText();

    // Only the user may read the hand-over's token.
    struct stat info
    {
    };
    ASSERT_EQ (::stat (addressFile.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    for (int start = 1; start <= 2; ++start)
    {
        RunningProgram second (errorFile ("second" + juce::String (start)));
        ASSERT_TRUE (second.endsWithin (programBound)) << "the second start must not stay";
        EXPECT_EQ (second.exitCode(), 0u);
        expectNoAssertion (second, "second");

        ASSERT_TRUE (becomesTrue ([&] { return windows.named ("Another Instance Running").size() == (size_t) start; }))
            << "the first instance warns once per further start, and shows " << windows.named ("Another Instance Running").size();
    }

    EXPECT_TRUE (first.isRunning());

    // The warnings up do not hold the program: a close of its main window ends it.
    ASSERT_TRUE (closesWithin (first, programBound));
    EXPECT_EQ (first.exitCode(), 0u);
    expectNoAssertion (first, "first");
}

TEST_F (StandaloneProgram, PresetFilesWhoseNamesAreNotUtf8NeitherEndTheProgramNorHideAnyOther)
{
    const auto folder = presetsFolder.getChildFile ("VW Padmira");
    const auto preset = [] (const char* name, const char* pack) {
        const auto text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Preset name=\"") + name + "\" pack=\"" + pack + "\"/>\r\n";
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    };

    writeBytes (folder.getChildFile ("Good.fx"), preset ("Good", ""));

    for (const auto& name : namesThatAreNotUtf8 (".fx"))
        ASSERT_TRUE (writeFileNamedByBytes (folder, name, preset ("Lax", "")));

    // The scan moves this one into its pack's folder: a sign, seen from outside, that it has run.
    writeBytes (folder.getChildFile ("Mover.fx"), preset ("Mover", "Keys"));

    {
        RunningProgram running (errorFile ("program"));
        ASSERT_TRUE (becomesTheInstance (running)) << running.errorText();
        ASSERT_TRUE (becomesTrue ([&] { return folder.getChildFile ("Keys/Mover.fx").existsAsFile() || ! running.isRunning(); }));
        ASSERT_TRUE (running.isRunning()) << running.errorText();

        ASSERT_TRUE (closesWithin (running, programBound)) << running.errorText();
        EXPECT_EQ (running.exitCode(), 0u) << running.errorText();
        expectNoAssertion (running, "program");
        EXPECT_FALSE (running.errorText().contains ("Sanitizer")) << running.errorText();
    }

    // The library lists the others by their names, and no name stands for bytes that are not UTF-8.
    const auto library = ValueTreeFile::read (libraryFolder.getChildFile ("Presets"), {}, ValueTreeFile::libraryCategory).tree;
    juce::StringArray listed;

    for (const auto& entry : library.getChildWithName ("VW Padmira"))
        listed.add (entry["name"].toString());

    listed.sort (false);
    EXPECT_EQ (listed, juce::StringArray ("Good", "Mover"));
    deleteFolderByBytes (presetsFolder);
}

TEST_F (StandaloneProgram, AStartWhileTheFirstIsClosingNeitherHangsNorLosesItsFiles)
{
    juce::ValueTree user ("userData");
    user.setProperty ("email", "player@example.org", nullptr);
    ASSERT_TRUE (ValueTreeFile::write (MySharedData::userDataFile(), user, ValueTreeFile::smallFile, ValueTreeFile::Excess::refuse));

    RunningProgram first (errorFile ("first"));
    ASSERT_TRUE (becomesTheInstance (first)) << first.errorText();

    // Closing the main window quits the program; a start comes in meanwhile.
    const auto mainWindows = windows.named ("VW Padmira");
    ASSERT_FALSE (mainWindows.empty());
    const auto mainWindow = mainWindows.front();
    windows.requestClose (mainWindow);
    RunningProgram second (errorFile ("second"));

    ASSERT_TRUE (endsWithin (first, mainWindow, programBound));
    EXPECT_EQ (first.exitCode(), 0u);

    // The later start either reached the first in time (and ended) or runs now as the one
    // instance; it never waits for ever.
    ASSERT_TRUE (becomesTrue ([&] { return ! second.isRunning() || (addressFile.existsAsFile() && ! windows.named ("VW Padmira").empty()); }));

    if (second.isRunning())
    {
        ASSERT_TRUE (closesWithin (second, programBound));
    }

    // A start that found the first still closing past its own bound ends and says so.
    EXPECT_TRUE (second.exitCode() == 0u || second.errorText().contains ("did not answer")) << second.errorText();
    expectNoAssertion (first, "first");
    expectNoAssertion (second, "second");
    EXPECT_EQ (ValueTreeFile::read (MySharedData::userDataFile()).tree["email"].toString(), "player@example.org");
    EXPECT_TRUE (MySharedData::settingsFileLocation().existsAsFile());
}

TEST_F (StandaloneProgram, OneClickOnTheWarningsOkClosesItEveryTime)
{
    RunningProgram first (errorFile ("first"));
    ASSERT_TRUE (becomesTheInstance (first)) << first.errorText();

    // Where the alert puts its one button: centred, its bottom at 95% of the alert's height.
    const auto buttonHeight = StyleSheet().getAlertWindowButtonHeight();
    const auto okOf = [&] (juce::Rectangle<int> alert) {
        return juce::Point<int> (alert.getCentreX(), alert.getY() + juce::roundToInt ((float) alert.getHeight() * 0.95f) - buttonHeight / 2);
    };

    // The fault showed in some starts only, so one test makes many.
    constexpr int starts = 10;

    for (int start = 1; start <= starts; ++start)
    {
        RunningProgram second (errorFile ("second" + juce::String (start)));
        ASSERT_TRUE (second.endsWithin (programBound)) << "the second start must not stay";

        ::Window alert = 0;
        ASSERT_TRUE (becomesTrue ([&] {
            const auto shown = windows.named (VW_PluginStandaloneApp::anotherInstanceTitle);
            alert = shown.size() == 1 && windows.isShown (shown.front()) ? shown.front() : 0;
            return alert != 0;
        })) << "start " << start << ": the warning must show";

        windows.click (okOf (windows.screenBoundsOf (alert)));

        // Nothing else reaches the program meanwhile: a person's hand rests after the click.
        ASSERT_TRUE (becomesTrue ([&] { return windows.named (VW_PluginStandaloneApp::anotherInstanceTitle).empty(); }, clickTakenBound))
            << "start " << start << ": the warning needed a second click";
    }

    ASSERT_TRUE (closesWithin (first, programBound));
    EXPECT_EQ (first.exitCode(), 0u);
    expectNoAssertion (first, "first");
}

// The framework's text of a home folder's name that is not UTF-8 names another place: the program
// runs, tells once that the user's folders cannot be reached, and makes no folder anywhere else.
TEST_F (StandaloneProgram, AHomeWhoseNameIsNotUtf8IsToldOnceAndNoFolderIsMadeBesideIt)
{
    const auto homes = juce::File ("~/homes");
    const std::string name = "user \x80 home";
    ASSERT_TRUE (homes.createDirectory());
    ASSERT_TRUE (makeFolderNamedByBytes (homes, name));

    // Every window but the main one that the program shows from its start until it has ended.
    std::map<::Window, juce::String> shown;
    const auto watchWindows = [&] {
        for (const auto& [window, title] : windows.titled())
            if (title != "VW Padmira")
                shown.emplace (window, title);
    };

    const auto notice = DisplayWindow::shownText (SpecialFolders::unreachableNotice);
    const auto noticeOnDesktop = [&] { return ! windows.named (notice).empty(); };

    {
        RunningProgram running (errorFile ("program"), homes.getFullPathName().toStdString() + "/" + name);
        ASSERT_TRUE (running.hasStarted());
        ASSERT_TRUE (becomesTrue ([&] {
            watchWindows();
            return ! windows.named ("VW Padmira").empty() || ! running.isRunning();
        }));
        ASSERT_TRUE (running.isRunning()) << running.errorText();

        const auto told = becomesTrue ([&] {
            watchWindows();
            return noticeOnDesktop() || ! running.isRunning();
        });
        EXPECT_TRUE (told && running.isRunning()) << "the program told nothing: " << running.errorText();

        // The start's work is done by the time its notice has faded.
        EXPECT_TRUE (becomesTrue ([&] {
            watchWindows();
            return ! noticeOnDesktop();
        }));

        const auto mainWindow = windows.named ("VW Padmira").front();
        windows.requestClose (mainWindow);
        ASSERT_TRUE (becomesTrue ([&] {
            watchWindows();
            windows.nudge (mainWindow);
            return running.endsWithin (50);
        })) << running.errorText();

        EXPECT_EQ (running.exitCode(), 0u) << running.errorText();
        expectNoAssertion (running, "program");
        EXPECT_FALSE (running.errorText().contains ("Sanitizer")) << running.errorText();
    }

    juce::StringArray shownTitles;

    for (const auto& [window, title] : shown)
        shownTitles.add (title);

    EXPECT_EQ (shownTitles.joinIntoString ("\n"), notice) << "told once, and nothing else";

    // Nothing beside the home folder; in it, nothing of the program's own.
    const auto homesPath = homes.getFullPathName().toStdString();
    EXPECT_EQ (namesInFolderAsBytes (homesPath), std::set<std::string> { name }) << "a folder was made beside the home folder";
    EXPECT_EQ (namesInFolderAsBytes (homesPath + "/" + name).count (".config"), 0u);
    deleteFolderByBytes (homes);
}
