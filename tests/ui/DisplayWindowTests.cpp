/*
 * Tests the DisplayWindow notice popup. The static helpers shownText, sizeFor, arrangeText and
 * namesNotice cut, measure and wrap a notice's text. The popup appears centred, shrinks, fades and
 * deletes itself. showMessage is tested from the message thread and from worker threads, and the
 * record keeps the notices shown. Desktop tests poll with pumpMessagesUntil and watch popups
 * through SafePointers, because a popup deletes itself; TearDown waits until no popup is left.
 * Where see-through windows are not available, ProgramUnderneath paints a known colour behind the
 * notices so their pixels can be compared against it.
 */
#include "support/DesktopNotices.h"
#include "ui/support/PixelTesting.h"
#include "support/MessagePump.h"
#include "ui/DisplayWindow.h"

namespace
{
    juce::Array<DisplayWindow*> popupsOnDesktop() { return noticesOnDesktop(); }

    juce::Rectangle<int> mainUserArea()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }

    /** The program's window under the notices: one colour over the main display's user area. */
    struct ProgramUnderneath : public juce::Component
    {
        static inline const juce::Colour colour = juce::Colours::orange;

        // Covers the main display's user area and goes on the desktop as it is built, so any
        // notice shown while it lives lies over it.
        ProgramUnderneath()
        {
            setBounds (mainUserArea());
            setOpaque (true);
            addToDesktop (juce::ComponentPeer::windowIsTemporary);
            setVisible (true);
        }

        void paint (juce::Graphics& g) override { g.fillAll (colour); }
    };

    /** How far a pixel is from the program's colour, summed over red, green and blue. */
    int distanceFromTheProgram (juce::Colour c)
    {
        // Ranges from 0 for the program's own colour to 765 when every channel differs by 255;
        // alpha is not counted.
        const auto p = ProgramUnderneath::colour;
        return std::abs (c.getRed() - p.getRed()) + std::abs (c.getGreen() - p.getGreen()) + std::abs (c.getBlue() - p.getBlue());
    }

    /** A worker thread that shows one notice, telling the test when it is about to. */
    struct NoticeThread : public juce::Thread
    {
        // keepPopup chooses between building a DisplayWindow on this thread and keeping it in
        // popup, or calling showMessage.
        explicit NoticeThread (bool keepPopup) : juce::Thread ("notice"),
                                                 keep (keepPopup) {}

        void run() override
        {
            // Signalled before the popup is made, so a test can act while the worker is about to
            // wait on the message thread.
            aboutToShow.signal();

            if (keep)
                popup = new DisplayWindow ("From a worker");
            else
                showMessage ("From a worker");

            // Set only once the construction or showMessage has returned.
            finished = true;
        }

        bool keep;
        // Not deleted by the thread; the test that reads it deletes it.
        DisplayWindow* popup = nullptr;
        juce::WaitableEvent aboutToShow;
        std::atomic<bool> finished { false };
    };
}

class NoticePopup : public StyleSheetTest
{
protected:
    void TearDown() override
    {
        // Waits for every popup to fade and delete itself, so no test's popups are still on the
        // desktop when the next one starts.
        pumpMessagesUntil ([] { return popupsOnDesktop().isEmpty(); });
    }
};

TEST_F (NoticePopup, PopupSizeCountsCharactersNotBytes)
{
    // The expected widths are 15 per character plus 80, at a height of 60. The 13 characters of
    // Scan Complete give 13 * 15 + 80 = 275, the empty text gives 80 and 200 x's give 3080. The
    // third text takes more bytes than characters in UTF-8 but is counted as 13 characters.
    const std::vector<std::pair<juce::String, int>> cases {
        { "Scan Complete", 275 },
        { "", 80 },
        { juce::String (juce::CharPointer_UTF8 ("Pr\xc3\xa9"
                                                "f\xc3\xa9rences \xe2\x9c\x93")),
          15 * 13 + 80 },
        { juce::String::repeatedString ("x", 200), 3080 },
    };

    for (auto& [text, width] : cases)
        EXPECT_EQ (DisplayWindow::sizeFor (text), juce::Rectangle<int> (width, 60)) << text;
}

TEST_F (NoticePopup, ATextOfAnyLengthShowsItsBeginningOnOneLineNeverWiderThanTheScreen)
{
    // Texts from outside (a service's refusal, a device's or a preset's name) reach notices whole.
    struct Case
    {
        const char* name;
        juce::String text;
        juce::String shown;
    };

    // Two hundred characters is the most a notice shows whole; longer texts keep their first 200
    // characters and get ... added.
    const auto longest = juce::String::repeatedString ("x", 200);
    // Each carriage return, newline and tab becomes a space and trailing ones are dropped, so \r\n
    // leaves two spaces. In the last case the 200th character takes four bytes in UTF-8, two
    // UTF-16 units, and is kept whole before the ... rather than split.
    const Case cases[] {
        { "a million characters", juce::String::repeatedString ("x", 1000000), longest + "..." },
        { "twenty thousand", "a" + juce::String::repeatedString ("b", 19999), "a" + juce::String::repeatedString ("b", 199) + "..." },
        { "just the longest", longest, longest },
        { "lines and tabs", "Not\r\nenough\tcredit\n", "Not  enough credit" },
        { "surrogate pair at the cut", juce::String::repeatedString ("x", 199) + juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9 tail")),
          juce::String::repeatedString ("x", 199) + juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9")) + "..." },
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<DisplayWindow> popup (new DisplayWindow (c.text));

        EXPECT_EQ (popup->getMessage(), c.shown) << c.name;
        EXPECT_LE (popup->getWidth(), mainUserArea().getWidth()) << c.name;
        EXPECT_TRUE (mainUserArea().contains (popup->getBounds())) << c.name;
    }
}

// A notice of 200 characters was one line squeezed into the screen's width: strokes nobody could
// read. Whatever its length and the screen's width, a notice's text stands inside its popup at
// its full height, squeezed little or wrapped into lines.
TEST_F (NoticePopup, ANoticeOfAnyLengthIsWrittenReadablyInsideItsPopup)
{
    const juce::String texts[] {
        "Scan Complete",
        juce::String::repeatedString ("x", 200),
        juce::String::repeatedString ("Not enough credit to buy this pack. ", 6),
        juce::String::repeatedString ("W", 150),
        juce::String::repeatedString ("refused ", 1000000),
    };

    // The bold font at the notice's text height, whose natural glyph widths the laid-out glyphs
    // are measured against.
    const juce::Font font (DisplayWindow::textHeight, juce::Font::bold);

    // sizeFor is given each of these widths instead of the real screen's, with a height of 1024,
    // so wrapping is checked on narrow screens too.
    for (const auto screenWidth : { 1280, 800, 400 })
    {
        for (const auto& text : texts)
        {
            const auto shown = DisplayWindow::shownText (text);
            const auto size = DisplayWindow::sizeFor (shown, screenWidth, 1024);
            auto glyphs = DisplayWindow::arrangeText (shown, size.getWidth(), size.getHeight());
            const auto what = juce::String (screenWidth) + " wide, " + shown.substring (0, 30);

            EXPECT_LE (size.getWidth(), screenWidth) << what;
            EXPECT_GE (size.getHeight(), 60) << what;

            auto written = 0;

            for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            {
                auto& glyph = glyphs.getGlyph (i);

                // Whitespace glyphs are not counted, in line with the spaces removed from shown in
                // the check after the loop.
                if (glyph.isWhitespace())
                    continue;

                ++written;
                EXPECT_TRUE (size.toFloat().contains (glyph.getBounds())) << what << ": " << glyph.getBounds().toString();
                // A glyph must keep at least the full text height: long notices may be squeezed
                // sideways or wrapped, never shrunk in height.
                EXPECT_GE (glyph.getBounds().getHeight(), DisplayWindow::textHeight) << what;

                const auto natural = font.getStringWidthFloat (juce::String::charToString (glyph.getCharacter()));
                // A glyph may be squeezed, but to no less than narrowestTextScale of its natural
                // width; the 0.01 allows for float rounding.
                EXPECT_GE (glyph.getRight() - glyph.getLeft(), natural * DisplayWindow::narrowestTextScale - 0.01f) << what;
            }

            // Every non-space character of shown is laid out once; a dropped or repeated glyph
            // changes the count.
            EXPECT_EQ (written, shown.removeCharacters (" ").length()) << what << ": every character is written";
        }
    }

    // On the display: a long notice is taller than one line, inside the screen.
    std::unique_ptr<DisplayWindow> popup (new DisplayWindow (juce::String::repeatedString ("x", 200)));
    // Taller than the 60 of a single line, so the 200 characters were wrapped.
    EXPECT_GT (popup->getHeight(), 60);
    EXPECT_TRUE (mainUserArea().contains (popup->getBounds()));
}

TEST_F (NoticePopup, AScreenShowsAReplysTextByTheSameRuleWithItsOwnLengthAndMayKeepItsLines)
{
    using LineBreaks = DisplayWindow::LineBreaks;

    struct Case
    {
        const char* name;
        juce::String text;
        int length;
        LineBreaks lineBreaks;
        juce::String shown;
    };

    // A kept newline counts as one character: in the fourth case a, b, newline and c fill the
    // length of 4 before the .... With lines kept, \r still becomes a space, the tab a space and
    // the trailing newline is dropped.
    const Case cases[] {
        { "a long line at a screen's length", juce::String::repeatedString ("y", 10 * 1024 * 1024), 500, LineBreaks::madeSpaces,
          juce::String::repeatedString ("y", 500) + "..." },
        { "lines kept in wrapped text", "First\nsecond\r\nthird\tend\n", 100, LineBreaks::kept, "First\nsecond \nthird end" },
        { "lines made spaces in one line", "First\nsecond", 100, LineBreaks::madeSpaces, "First second" },
        { "cut after kept lines", "ab\ncd\nef", 4, LineBreaks::kept, "ab\nc..." },
        { "exactly the length", "abcd", 4, LineBreaks::kept, "abcd" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DisplayWindow::shownText (c.text, c.length, c.lineBreaks), c.shown) << c.name;
}

TEST_F (NoticePopup, ANoticeThatNamesFilesNamesWholeNamesThatFitAndCountsTheRest)
{
    // Builds a name of length copies of one character.
    const auto named = [] (int length, juce::juce_wchar c) { return juce::String::repeatedString (juce::String::charToString (c), length); };
    const auto wide = named (60, 0x266b); // three bytes each in UTF-8, one character

    struct Case
    {
        const char* name;
        juce::StringArray names;
        juce::String shown;
    };

    // The names must fit in the 200 characters a notice shows whole. With 95-character names,
    // "Files: " (7) + 95 + ", " + 95 is 199, and " and 1 more" would make 210, so only one name
    // fits. With 90 the same sum is 189 + 11 = 200 exactly. Four 60-character wide names fit two:
    // three would reach 191 + 11 = 202. Counted in bytes, at three per character, none would fit.
    // A first name too long for the space turns the notice into a count of files.
    const Case cases[] {
        { "none", {}, "Files:" },
        { "one", { "a.fx" }, "Files: a.fx" },
        { "as many as are named", { "a.fx", "b.fx", "c.fx" }, "Files: a.fx, b.fx, c.fx" },
        { "more than are named", { "a.fx", "b.fx", "c.fx", "d.fx", "e.fx" }, "Files: a.fx, b.fx, c.fx and 2 more" },
        { "long names, as many as fit", { named (95, 'x'), named (95, 'y'), named (95, 'z') }, "Files: " + named (95, 'x') + " and 2 more" },
        { "long names that fit exactly", { named (90, 'x'), named (90, 'y'), named (90, 'z') }, "Files: " + named (90, 'x') + ", " + named (90, 'y') + " and 1 more" },
        { "characters, not bytes, count", { wide, wide, wide, wide }, "Files: " + wide + ", " + wide + " and 2 more" },
        { "the first too long to fit", { named (250, 'x'), "b.fx" }, "Files: 2 files" },
        { "the only one too long to fit", { named (250, 'x') }, "Files: 1 file" },
    };

    for (const auto& c : cases)
    {
        const auto text = DisplayWindow::namesNotice ("Files:", c.names);
        EXPECT_EQ (text, c.shown) << c.name;
        // Whatever namesNotice builds is short enough that shownText leaves it unchanged.
        EXPECT_EQ (DisplayWindow::shownText (text), text) << c.name << ": shown whole";
    }
}

TEST_F (NoticePopup, IsShownCentredAtOnceThenShrinksFadesAndDeletesItself)
{
    auto* popup = new DisplayWindow ("Scan Complete");
    juce::Component::SafePointer<DisplayWindow> watch (popup);

    EXPECT_TRUE (popup->isVisible());
    EXPECT_TRUE (popup->isAlwaysOnTop());
    EXPECT_FALSE (popup->getWantsKeyboardFocus());
    // Before any message has run, the popup is already visible, on top, takes no focus and sits at
    // 275 by 60 centred in the user area, 275 being 13 * 15 + 80.
    EXPECT_EQ (popup->getBounds(), mainUserArea().withSizeKeepingCentre (275, 60));

    // It reaches the desktop only once messages run; its peer must be temporary and ignore key
    // presses.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return watch != nullptr && watch->isOnDesktop(); }));
    EXPECT_TRUE ((watch->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0);
    EXPECT_TRUE ((watch->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIgnoresKeyPresses) != 0);

    // A width under 200 shows the shrink has begun; the 10 s wait then covers the rest of the fade
    // until the SafePointer goes null.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return watch == nullptr || watch->getWidth() < 200; }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return watch == nullptr; }, 10000)) << "the popup deletes itself";
}

TEST_F (NoticePopup, EndsAtHalfSizeAboutItsCentre)
{
    // Every bounds change is recorded as it happens, so a busy machine cannot hide the last one.
    struct BoundsRecorder : public juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component& c, bool, bool) override { last = c.getBounds(); }
        juce::Rectangle<int> last;
    } recorder;

    auto* popup = new DisplayWindow ("Scan Complete");
    const auto start = popup->getBounds();
    popup->addComponentListener (&recorder);
    juce::Component::SafePointer<DisplayWindow> watch (popup);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return watch == nullptr; }));
    // Half of 275 by 60 is 137 by 30 after rounding down. Its offsets are a quarter of each side,
    // also rounded down: 275 / 4 gives 68 and 60 / 4 gives 15.
    EXPECT_EQ (recorder.last, juce::Rectangle<int> (start.getX() + 68, start.getY() + 15, 137, 30));
}

TEST_F (NoticePopup, ShowMessageFromTheMessageThreadPutsAPopupOnTheDesktop)
{
    showMessage ("Scan Complete");

    ASSERT_TRUE (pumpMessagesUntil ([] { return popupsOnDesktop().size() == 1; }));
    EXPECT_LE (popupsOnDesktop()[0]->getBounds().getCentre().getDistanceFrom (mainUserArea().getCentre()), 1)
        << "shrinking about the centre may round by a pixel";
    EXPECT_TRUE (pumpMessagesUntil ([] { return popupsOnDesktop().isEmpty(); }));
}

TEST_F (NoticePopup, ShowMessageFromAWorkerThreadWaitsForTheMessageThread)
{
    NoticeThread worker (false);
    worker.startThread();

    // The popup appears only through the messages pumped here; by then the worker must have
    // returned from showMessage.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return popupsOnDesktop().size() == 1; }));
    EXPECT_TRUE (worker.finished);
    EXPECT_TRUE (worker.stopThread (1000));
}

TEST_F (NoticePopup, WorkerAskedToExitIsNotBlockedAndShowsNothing)
{
    NoticeThread worker (true);
    worker.startThread();
    // Waits up to 5 s for the worker to reach the point just before it constructs the popup.
    ASSERT_TRUE (worker.aboutToShow.wait (5000));

    // The message thread does not dispatch here, so the worker can only wait for the lock.
    juce::Thread::sleep (50);
    // stopThread must return within 5 s even though the worker is constructing a popup that waits
    // for the message thread. The popup object then exists but was never shown.
    EXPECT_TRUE (worker.stopThread (5000)) << "the stop is not held up by the waiting popup";
    ASSERT_TRUE (worker.finished);
    ASSERT_NE (worker.popup, nullptr);

    // 300 ms of messages give any late step of the popup a chance to run; it must stay hidden,
    // timerless and off the desktop.
    pumpMessagesFor (300);
    EXPECT_FALSE (worker.popup->isVisible());
    EXPECT_FALSE (worker.popup->isTimerRunning());
    EXPECT_FALSE (worker.popup->isOnDesktop());
    EXPECT_TRUE (popupsOnDesktop().isEmpty());

    // The popup never reached the desktop, so it did not delete itself and the test owns it.
    delete worker.popup;
}

TEST_F (NoticePopup, PopupPlacedInAComponentLeavesItAtItsFirstTickKeepingItsPlace)
{
    juce::Component host;
    host.setBounds (200, 150, 600, 400);
    host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    host.setVisible (true);

    auto* popup = new DisplayWindow ("Wrong password");
    // The popup starts as a child of host, at 30, 40 inside it.
    host.addAndMakeVisible (popup);
    popup->setTopLeftPosition (30, 40);
    // It shrinks about its centre as it fades, which a loaded machine may have begun by the time
    // it is looked at: its centre is its place.
    const auto screenCentre = popup->getScreenBounds().getCentre();
    juce::Component::SafePointer<DisplayWindow> watch (popup);

    // At its first tick the popup leaves host for the desktop; the wait also ends if it has
    // already deleted itself, which the next assertion catches.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return watch == nullptr || watch->isOnDesktop(); }));
    ASSERT_NE (watch, nullptr);
    EXPECT_EQ (watch->getParentComponent(), nullptr);
    EXPECT_EQ (host.getNumChildComponents(), 0);
    // Within 2 pixels of its centre on screen before the move, allowing for the shrink's rounding.
    EXPECT_LE (watch->getScreenBounds().getCentre().getDistanceFrom (screenCentre), 2)
        << "the popup stays where it was on screen";

    EXPECT_TRUE (pumpMessagesUntil ([&] { return watch == nullptr; }));
    host.removeFromDesktop();
}

TEST_F (NoticePopup, ShutDownCleanUpDeletesAnAnimatingPopupOnce)
{
    // The threadsafe style runs the death test in a fresh run of the test binary instead of
    // forking a process that already has threads running.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The child exits with 0 only if deleteAll removed the popup while it was animating. The 200
    // ms pumped afterwards give the popup's own timer a chance to fire after the deletion before
    // the child exits.
    EXPECT_EXIT ({
        auto* popup = new DisplayWindow ("Closing");
        juce::Component::SafePointer<DisplayWindow> watch (popup);
        pumpMessagesUntil ([&] { return watch != nullptr && watch->isOnDesktop(); });
        pumpMessagesFor (200);

        juce::DeletedAtShutdown::deleteAll();
        const auto deleted = watch == nullptr;
        pumpMessagesFor (200);
        std::exit (deleted ? 0 : 1);
    },
                 testing::ExitedWithCode (0), "");
}

TEST_F (NoticePopup, FadeDarkensTheColoursTickByTick)
{
    DisplayWindow popup ("Dim");
    // With its own timer stopped, only the timerCallback calls below advance the fade.
    popup.stopTimer();
    popup.setSize (200, 60);

    // A pixel near the middle of the 200 by 60 popup before any tick.
    const auto fresh = renderComponent (popup).getPixelAt (100, 50);

    // Ticks advance only once the popup is on the desktop; twenty of them pass the fade's end.
    for (int i = 0; i < 21; ++i)
        popup.timerCallback();

    const auto faded = renderComponent (popup).getPixelAt (100, 50);
    EXPECT_GT (fresh.getBrightness(), 0.01f);
    EXPECT_EQ (faded.getBrightness(), 0.0f) << "past fifteen ticks the fill is black";
}

TEST_F (NoticePopup, WithoutSeeThroughWindowsTheNoticeShowsTheProgramUnderItsCornersAndFadesOntoIt)
{
    // Plain Xvfb has no compositor: a window's see-through pixels would show black.
    ASSERT_FALSE (juce::Desktop::canUseSemiTransparentWindows());

    const ProgramUnderneath underneath;

    showMessage ("Scan Complete");
    DisplayWindow* notice = nullptr;
    // notice is read afresh at each poll, because the list of popups changes as they come and go.
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        notice = popupsOnDesktop().isEmpty() ? nullptr : popupsOnDesktop().getFirst();
        return notice != nullptr && notice->isOnDesktop();
    }));

    EXPECT_TRUE (notice->isOpaque()) << "its window shows every pixel as painted";
    const auto first = notice->createComponentSnapshot (notice->getLocalBounds());
    const auto corner = first.getPixelAt (0, 0);
    // The corner pixel is fully opaque and yet matches the program's colour: around its rounded
    // shape the notice shows what lies under it, not transparent pixels.
    EXPECT_EQ (corner.getAlpha(), 255);
    EXPECT_EQ (corner.withAlpha ((juce::uint8) 255), ProgramUnderneath::colour) << "the program under the rounded corner";

    // Fading, the middle comes closer to the program underneath.
    const auto centreAt = [] (const juce::Image& image) { return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2); };
    const auto startDistance = distanceFromTheProgram (centreAt (first));

    // Its own timer, which deletes it once the fade has ended, is held: on a loaded machine the
    // fade's last frame and that deletion can come within one turn of the message loop.
    juce::Component::SafePointer<DisplayWindow> watched (notice);
    notice->stopTimer();
    // The wait also ends if the notice is already gone, which the next assertion reports.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return watched == nullptr || watched->getAlpha() < 0.3f; }));
    ASSERT_NE (watched, nullptr);
    const auto faded = watched->createComponentSnapshot (watched->getLocalBounds());
    // With its timer held it will not delete itself, so the test deletes it.
    delete watched.getComponent();
    // The faded centre must be less than half its starting distance from the program's colour, and
    // still opaque.
    EXPECT_LT (distanceFromTheProgram (centreAt (faded)), startDistance / 2);
    EXPECT_EQ (centreAt (faded).getAlpha(), 255);

    pumpMessagesUntil ([] { return popupsOnDesktop().isEmpty(); });
}

TEST_F (NoticePopup, WithoutSeeThroughWindowsNoticesThatArriveTogetherShowTheProgramUnderThemNeverEachOther)
{
    ASSERT_FALSE (juce::Desktop::canUseSemiTransparentWindows());

    const ProgramUnderneath underneath;

    // The later notice lies within the earlier one, and around it.
    const std::pair<const char*, const char*> cases[] { { "Purchase Complete!", "Done" }, { "Done", "Purchase Complete!" } };

    // Each order is tried: the short notice over the long one, then the long one over the short
    // one.
    for (const auto& [earlier, later] : cases)
    {
        SCOPED_TRACE (juce::String (earlier) + " then " + later);
        showMessage (earlier);
        showMessage (later);

        // Each notice's own timer, which deletes it once its fade has ended, is held from the
        // moment it is on the screen: on a loaded machine the earlier one could otherwise be gone
        // before the later one arrives, or the later one skip the frames between a third of its
        // colour and its end.
        juce::Component::SafePointer<DisplayWindow> notice, other;
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            const auto shown = popupsOnDesktop();

            // At each poll every notice already on the desktop has its timer stopped and is sorted
            // by its text into notice or other.
            for (auto* p : shown)
            {
                if (p->isOnDesktop())
                    p->stopTimer();

                (p->getMessage() == later ? notice : other) = p;
            }

            // Both must be on the desktop, so both are painted together with one under the other.
            return shown.size() == 2 && shown[0]->isOnDesktop() && shown[1]->isOnDesktop();
        }));

        ASSERT_NE (notice, nullptr);
        const auto fresh = notice->createComponentSnapshot (notice->getLocalBounds());
        EXPECT_EQ (fresh.getPixelAt (2, 2).withAlpha ((juce::uint8) 255), ProgramUnderneath::colour) << "under the rounded corner";

        // Faded, the later notice shows what lies under both: the program, not the earlier text.
        juce::Image faded;
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            // The snapshot is taken at the first poll where the later notice's alpha has dropped
            // below 0.35.
            if (notice != nullptr && notice->getAlpha() < 0.35f)
                faded = notice->createComponentSnapshot (notice->getLocalBounds());

            return notice == nullptr || faded.isValid();
        }));
        ASSERT_TRUE (faded.isValid()) << "gone before it had faded";
        // Both timers are held, so neither notice will delete itself; both are deleted here.
        delete notice.getComponent();
        delete other.getComponent();

        // Three points across the middle row must be within 220 of the program's colour, out of a
        // possible 765, so the earlier notice's text does not show through the later one.
        for (auto x : { faded.getWidth() / 4, faded.getWidth() / 2, 3 * faded.getWidth() / 4 })
            EXPECT_LT (distanceFromTheProgram (faded.getPixelAt (x, faded.getHeight() / 2)), 220) << "at x " << x;

        ASSERT_TRUE (pumpMessagesUntil ([] { return popupsOnDesktop().isEmpty(); }));
    }
}

TEST_F (NoticePopup, TheNoticeLayerRecordsEveryNoticeShownAfterItHasFadedAndGone)
{
    // The record spans the whole process, so counts are taken relative to what was shown before
    // this test.
    const auto before = DisplayWindow::getNumShown();

    showMessage ("First");
    NoticeThread worker (false);
    worker.startThread();
    // Waiting for the worker before showing Last is what puts its notice second in the record.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return worker.finished.load(); }));
    worker.stopThread (1000);
    showMessage ("Last");

    // Gone from the desktop, still in the record, in the order shown.
    ASSERT_TRUE (pumpMessagesUntil ([] { return popupsOnDesktop().isEmpty(); }));
    EXPECT_EQ (DisplayWindow::getNumShown(), before + 3);
    EXPECT_EQ (DisplayWindow::getShownSince (before), juce::StringArray ("First", "From a worker", "Last"));
    EXPECT_EQ (DisplayWindow::getShownSince (before + 2), juce::StringArray ("Last"));

    // The record keeps the last ones.
    for (int i = 0; i < DisplayWindow::recordSize + 5; ++i)
        showMessage ("n" + juce::String (i));

    // getNumShown keeps counting past the record's size. Of the 3 + recordSize + 5 notices since
    // before, only the last recordSize are kept. The three earlier notices and n0 to n4 fall out,
    // so the first one kept is n5 and the last is n(recordSize + 4).
    EXPECT_EQ (DisplayWindow::getNumShown(), before + 3 + DisplayWindow::recordSize + 5);
    const auto kept = DisplayWindow::getShownSince (before);
    ASSERT_EQ (kept.size(), DisplayWindow::recordSize);
    EXPECT_EQ (kept[0], "n5");
    EXPECT_EQ (kept[kept.size() - 1], "n" + juce::String (DisplayWindow::recordSize + 4));
    // These notices were not waited for, so they are closed here before TearDown waits for an
    // empty desktop.
    closeNoticesOnDesktop();
}
