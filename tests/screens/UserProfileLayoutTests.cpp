/*
 * Tests for the user profile page, covering its layout, its store rows, how it edits the name and
 * how it logs out. Each test signs in through the ProfileTest fixture, builds a UserProfileLayout
 * and checks the shared user data, the user data file and the requests the local test service
 * received. Some checks render the page to an image, because the name field gets its place only
 * when the page is painted. Tests that need real pointer and keyboard input put the page in a
 * PageWindow and are skipped when the display cannot synthesise that input.
 */
#include "core/ValueTreeFile.h"
#include "screens/ProfileEdit.h"
#include "screens/ProfileTesting.h"
#include "screens/UserProfileLayout.h"
#include "support/RealKeyboard.h"
#include "support/RealPointer.h"
#include "support/Snapshots.h"
#include "web/ServiceAddresses.h"
#include "web/JsonToJuceReader.h"

namespace
{
    // Counts change broadcasts so a test can check how many times the page told its listeners
    // something changed.
    struct ChangeCounter : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    /** The page in a window of its own with another field below it, where a person goes next. */
    struct PageWindow : public juce::Component
    {
        // Puts the page and a second editor on the desktop so real pointer clicks and key presses
        // reach them. The window is 400 by 330: 300 for the page and 30 for the editor below it.
        PageWindow()
        {
            addAndMakeVisible (page);
            addAndMakeVisible (elsewhere);
            setBounds (20, 20, 400, 330);
            addToDesktop (0);
            setVisible (true);
        }

        // The page fills the top 300 pixels and the extra editor fills the 30-pixel strip below.
        // Clicking that editor takes focus from the name field, which ends the edit.
        void resized() override
        {
            page.setBounds (0, 0, 400, 300);
            elsewhere.setBounds (0, 300, 400, 30);
        }

        /** The name field in the place that painting gives it, where a person sees it. */
        bool nameFieldPlaced()
        {
            // Runs the message loop until painting has moved the name field to its laid-out
            // rectangle and it is on screen. A click aimed at the field before then could miss it.
            return pumpMessagesUntil ([this] { return page.nameField.getBounds() == juce::Rectangle<int> (220, 22, 160, 16) && page.nameField.isShowing(); });
        }

        // Declared before the editor, so the page is built first and its bounds are set first in
        // resized.
        UserProfileLayout page;
        juce::TextEditor elsewhere;
    };
} // namespace

// Fixture that adds a store-account sign-in to ProfileTest's helpers (signIn, sharedData, service,
// clock, notices).
class UserProfileLayoutTest : public ProfileTest
{
protected:
    /** A signed-in user with a store account, as a login leaves them. */
    void signInWithStore()
    {
        signIn (7);
        // A copy of a ValueTree refers to the same shared data, so these properties land in the
        // program's store data.
        auto marketplace = sharedData->marketplaceUserData;
        marketplace.setProperty ("balance", 40, nullptr);
        marketplace.setProperty ("owned_clips", 5, nullptr);
        marketplace.setProperty ("owned_packs", 2, nullptr);
    }
};

// Asking for 150 pixels of height gives the 200-pixel minimum and keeps the requested position. A
// height above the minimum is kept as asked.
TEST_F (UserProfileLayoutTest, APageIsNeverLowerThanItsMinimum)
{
    UserProfileLayout page;
    page.setBounds (5, 6, 400, 150);
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (5, 6, 400, 200));

    page.setSize (400, 260);
    EXPECT_EQ (page.getHeight(), 260);
}

// Checks where each part sits at width 400 once a signed-in user has store data.
TEST_F (UserProfileLayoutTest, AtWidth400ThePartsAndStoreRowsTakeTheirPlaces)
{
    signInWithStore();
    UserProfileLayout page;
    page.setSize (400, 360);

    EXPECT_EQ (page.pictureBox.getBounds(), juce::Rectangle<int> (10, 20, 100, 100));
    EXPECT_EQ (page.signInButton.getBounds(), juce::Rectangle<int> (266, 100, 123, 20));
    EXPECT_EQ (page.signInButton.getButtonText(), "Logout");
    EXPECT_EQ (page.nameField.getText(), "Ann");

    // The render comes before the name-field check because painting is what gives that field its
    // bounds.
    const auto image = renderComponent (page);
    EXPECT_EQ (page.nameField.getBounds(), juce::Rectangle<int> (220, 22, 160, 16)) << "placed by painting";
    // The headline and link fields are given no space in this layout.
    EXPECT_TRUE (page.headlineField.getBounds().isEmpty());
    EXPECT_TRUE (page.linkField.getBounds().isEmpty());

    // The username bar and the store rows are filled in the row colour, and nothing else is.
    const auto row = page.rowColour();

    // Points inside the username bar, next to the picture.
    for (auto p : { juce::Point<int> (125, 21), { 121, 38 } })
        EXPECT_TRUE (coloursClose (image.getPixelAt (p.x, p.y), row, 4)) << p.toString();

    // The store rows start at 268, 290 and 312, one every 22 pixels. Each row is filled in two
    // parts. Pixels at x 11, 197 and 389 lie in the fills, and x 198 falls in the gap between
    // them.
    for (int y : { 268, 290, 312 })
    {
        EXPECT_TRUE (coloursClose (image.getPixelAt (11, y + 1), row, 4)) << y;
        EXPECT_TRUE (coloursClose (image.getPixelAt (197, y + 18), row, 4)) << y;
        EXPECT_TRUE (coloursClose (image.getPixelAt (389, y + 1), row, 4)) << y;
        EXPECT_FALSE (coloursClose (image.getPixelAt (198, y + 10), row, 4)) << y << ": the gap between the two fills";
    }

    // A fourth row would begin at 312 + 22 = 334, so a pixel there must not be in the row colour.
    EXPECT_FALSE (coloursClose (image.getPixelAt (11, 334 + 2), row, 4)) << "three rows only";

    // Without store data no row is drawn.
    sharedData->marketplaceUserData.removeAllProperties (nullptr);
    // The same page is rendered again after its store data is emptied. The first row's place is
    // then not filled.
    const auto withoutStore = renderComponent (page);
    EXPECT_FALSE (coloursClose (withoutStore.getPixelAt (11, 269), row, 4));
}

// creditText shows a whole-dollar amount only for a balance that reads as a number of zero or more
// within range. Fractions are cut toward zero, so 12.75 shows as "$ 12". A missing balance, a
// negative, text that is not a number, a boolean, NaN and 1e300 all show "-".
TEST_F (UserProfileLayoutTest, TheStoreRowsShowWhatTheServiceGaveAndNoInventedCredit)
{
    struct Case
    {
        const char* what;
        juce::var balance;
        juce::String credit;
    };

    for (const auto& c : { Case { "absent", juce::var(), "-" },
                           Case { "whole", 40, "$ 40" },
                           Case { "fraction", 12.75, "$ 12" },
                           Case { "negative", -1, "-" },
                           Case { "negative fraction", -3.5, "-" },
                           Case { "negative as text", "-1", "-" },
                           Case { "whole as text", "25", "$ 25" },
                           Case { "text", "lots", "-" },
                           Case { "absurd", 1.0e300, "-" },
                           Case { "not a number", std::numeric_limits<double>::quiet_NaN(), "-" },
                           Case { "boolean", true, "-" } })
    {
        // A fresh tree for each case, so an earlier case's balance cannot carry over.
        juce::ValueTree marketplace ("Marvessa");
        marketplace.setProperty ("owned_clips", 3, nullptr);

        // A void balance stands for the case where the property is missing entirely.
        if (! c.balance.isVoid())
            marketplace.setProperty ("balance", c.balance, nullptr);

        EXPECT_EQ (UserProfileLayout::creditText (marketplace), c.credit) << c.what;
    }

    // A missing count shows "0", whereas a missing balance shows "-".
    juce::ValueTree clipsOnly ("Marvessa");
    clipsOnly.setProperty ("owned_clips", 3, nullptr);
    EXPECT_EQ (UserProfileLayout::countText (clipsOnly, "owned_clips"), "3");
    EXPECT_EQ (UserProfileLayout::countText (clipsOnly, "owned_packs"), "0");

    // Text with a newline and a control character after the digits still reads as 9.
    clipsOnly.setProperty ("owned_packs", "9\n\x01", nullptr);
    EXPECT_EQ (UserProfileLayout::countText (clipsOnly, "owned_packs"), "9");
}

// countText accepts only whole values from 0 to INT_MAX. A double such as 4.0 counts as whole.
// Text is trimmed, and a trailing direction mark is ignored. A 64-bit INT_MAX + 1, 1e20 as a
// number or as text, negatives, fractions, NaN, infinity, words, booleans and arrays all show "-".
TEST_F (UserProfileLayoutTest, ACountIsShownOnlyAsAWholeNumberFromZeroToTheLargestInt)
{
    struct Case
    {
        const char* what;
        juce::var count;
        juce::String shown;
    };

    for (const auto& c : { Case { "zero", 0, "0" },
                           Case { "whole", 12, "12" },
                           Case { "whole as a double", 4.0, "4" },
                           Case { "whole as text", " 25 ", "25" },
                           Case { "whole as text with a direction mark", juce::String ("25") + juce::String::charToString (0x200f), "25" },
                           Case { "the largest int", std::numeric_limits<int>::max(), "2147483647" },
                           Case { "past the largest int", (juce::int64) std::numeric_limits<int>::max() + 1, "-" },
                           Case { "absurd", 1.0e20, "-" },
                           Case { "absurd as text", "1.0e20", "-" },
                           Case { "negative", -1, "-" },
                           Case { "negative as text", "-3", "-" },
                           Case { "fraction", 2.5, "-" },
                           Case { "not a number", std::numeric_limits<double>::quiet_NaN(), "-" },
                           Case { "infinity", std::numeric_limits<double>::infinity(), "-" },
                           Case { "text", "lots", "-" },
                           Case { "boolean", true, "-" },
                           Case { "list", juce::Array<juce::var> { 1, 2 }, "-" } })
    {
        juce::ValueTree marketplace ("Marvessa");
        marketplace.setProperty ("owned_clips", c.count, nullptr);
        EXPECT_EQ (UserProfileLayout::countText (marketplace, "owned_clips"), c.shown) << c.what;
    }
}

// Replies are parsed as the service's JSON would be. Arrays and objects, including empty ones,
// give "-" for both the count and the credit. An empty reply gives a count of "0" and a credit of
// "-".
TEST_F (UserProfileLayoutTest, ACountOrCreditThatArrivesAsAListOrAnObjectIsUnknown)
{
    struct Case
    {
        const char* reply;
        const char* clips;
        const char* credit;
    };

    for (const auto& c : { Case { R"({"owned_clips": [1, 2], "balance": [5]})", "-", "-" },
                           Case { R"({"owned_clips": {"count": 2}, "balance": {"amount": 5}})", "-", "-" },
                           Case { R"({"owned_clips": [], "balance": {}})", "-", "-" },
                           Case { R"({"owned_clips": 2, "balance": 5})", "2", "$ 5" },
                           Case { R"({})", "0", "-" } })
    {
        juce::ValueTree marketplace ("Marvessa");
        // ASSERT stops a case whose reply fails to parse before its values are checked.
        ASSERT_TRUE (JsonToJuceReader().parse (c.reply, marketplace)) << c.reply;
        EXPECT_EQ (UserProfileLayout::countText (marketplace, "owned_clips"), c.clips) << c.reply;
        EXPECT_EQ (UserProfileLayout::creditText (marketplace), c.credit) << c.reply;
    }
}

// The store data has a clip count but no balance, so the credit row must show only the unknown
// mark.
TEST_F (UserProfileLayoutTest, WithoutABalanceTheCreditRowShowsNoAmount)
{
    signIn (7);
    sharedData->marketplaceUserData.setProperty ("owned_clips", 3, nullptr);

    UserProfileLayout page;
    page.setSize (400, 360);

    // The value texts are drawn into the right half of each row; compare with a page whose
    // credit is the unknown mark drawn by hand.
    const auto drawn = renderComponent (page);
    // The right half of the first row: x 200 to 380 and y 268 to 288.
    const auto credit = drawn.getClippedImage ({ 200, 268, 180, 20 });

    // The expected image is drawn with the page's own row colour and text colour, a 14-point font
    // and right-centred text, so only the credit text itself can differ.
    auto expected = juce::Image (juce::Image::ARGB, 180, 20, true);
    {
        juce::Graphics g (expected);
        g.fillAll (page.rowColour());
        g.setColour (page.findColour (StyleSheet::textColourId));
        g.setFont (juce::Font (14.0f));
        g.drawText ("-", 0, 0, 180, 20, juce::Justification::centredRight, true);
    }

    // Counts pixels that differ by more than 8 from the expected image. Any such pixel fails the
    // check.
    int differing = 0;

    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 180; ++x)
            differing += coloursClose (credit.getPixelAt (x, y), expected.getPixelAt (x, y), 8) ? 0 : 1;

    EXPECT_EQ (differing, 0) << "the credit row shows only the unknown mark";
}

// Leaving the field after an edit stores the text as "user_name", both in memory and in the user
// data file. It also sends the email and then the name, in that order. The field then shows the
// account's name again.
TEST_F (UserProfileLayoutTest, EditingTheNameStoresUserNameSendsNameAndShowsTheNameAgain)
{
    signIn (7, "ann@example.com", "Ann");
    UserProfileLayout page;
    page.setSize (400, 300);

    page.nameField.setText ("Bob");
    leaveField (page.nameField);
    ASSERT_TRUE (requestsArrive (setUserInfoPath, 1));

    EXPECT_EQ (sharedData->userData["user_name"].toString(), "Bob");
    EXPECT_EQ (ValueTreeFile::read (MySharedData::userDataFile()).tree["user_name"].toString(), "Bob");

    const auto request = service.requestsTo (setUserInfoPath).front();
    EXPECT_EQ (request.fieldNames(), (std::vector<std::string> { "user_email", "name" }));
    EXPECT_EQ (request.field ("user_email"), "ann@example.com");
    EXPECT_EQ (request.field ("name"), "Bob");
    EXPECT_EQ (page.nameField.getText(), "Ann") << "the user data's name wins over the user name";

    // A name that may not be stored: a notice, and nothing stored or sent.
    page.nameField.setText (juce::String::repeatedString ("z", 10000));
    leaveField (page.nameField);
    EXPECT_EQ (takeNotices().size(), 1);
    EXPECT_EQ (sharedData->userData["user_name"].toString(), "Bob");
    EXPECT_EQ (page.nameField.getText(), "Ann");
    pumpMessagesFor (200);
    EXPECT_EQ (service.requestsTo (setUserInfoPath).size(), 1u);
}

// Leaving the field with its text unchanged, even twice, sends nothing and never creates
// "user_name".
TEST_F (UserProfileLayoutTest, LeavingTheNameUntouchedStoresAndSendsNothing)
{
    signIn (7, "ann@example.com", "Ann");
    UserProfileLayout page;
    page.setSize (400, 300);

    leaveField (page.nameField);
    leaveField (page.nameField);
    pumpMessagesFor (300);

    EXPECT_TRUE (service.requestsTo (setUserInfoPath).empty());
    EXPECT_FALSE (sharedData->userData.hasProperty ("user_name"));

    // After an edit the page shows the name again; leaving it then does not send that name.
    page.nameField.setText ("Bob");
    // After the edit the field shows the account name again. Leaving it again compares against
    // that shown text, so nothing new is sent.
    leaveField (page.nameField);
    ASSERT_TRUE (requestsArrive (setUserInfoPath, 1));
    EXPECT_EQ (page.nameField.getText(), "Ann");
    leaveField (page.nameField);
    pumpMessagesFor (300);

    EXPECT_EQ (service.requestsTo (setUserInfoPath).size(), 1u);
    EXPECT_EQ (sharedData->userData["user_name"].toString(), "Bob") << "the edit is not undone";
}

// When the user data file cannot be written, the name is still sent and kept in memory, and a
// notice says it was not saved. The shown clock values place 9999 ms before saving starts and
// 20000 ms after it.
TEST_F (UserProfileLayoutTest, AnEditThatWasNotWrittenSaysSoAndIsStillKeptAndSent)
{
    struct Case
    {
        const char* what;
        juce::uint32 millisecondsSinceStart;
        bool fileBlocked, written;
    };

    const Case cases[] {
        { "written", 20000, false, true },
        { "in the first seconds after the computer started", 5000, false, false },
        { "the last moment before saving starts", 9999, false, false },
        { "a folder where the file belongs", 20000, true, false },
    };

    signIn (7, "ann@example.com", "Ann");
    UserProfileLayout page;
    page.setSize (400, 300);
    // The page and the service persist across cases, so the expected request count grows by one
    // each time.
    size_t sent = 0;

    for (const auto& c : cases)
    {
        // The file is deleted first so that a file left by the previous case cannot look like a
        // successful write.
        const auto file = MySharedData::userDataFile();
        file.deleteRecursively();

        // Creating a child inside the path turns the file's place into a folder, which blocks the
        // write.
        if (c.fileBlocked)
            file.getChildFile ("inside").create();

        clock.set (c.millisecondsSinceStart);
        const auto name = juce::String ("Bob ") + c.what;
        page.nameField.setText (name);
        leaveField (page.nameField);

        ASSERT_TRUE (requestsArrive (setUserInfoPath, ++sent)) << c.what;
        EXPECT_EQ (service.requestsTo (setUserInfoPath).back().field ("name"), name.toStdString()) << c.what;
        EXPECT_EQ (sharedData->userData["user_name"].toString(), name) << c.what << ": kept for a later save";
        EXPECT_EQ (ValueTreeFile::read (file).tree["user_name"].toString() == name, c.written) << c.what;
        // A missing notice is awaited for 200 ms, and an expected one for up to 1000 ms.
        EXPECT_EQ (takeNotices (c.written ? 200 : 1000).joinIntoString (" | "), c.written ? juce::String() : juce::String (ProfileEdit::notSavedNotice)) << c.what;
        file.deleteRecursively();
    }
}

// The name is always stored in memory and in the file, whatever the service answers. A notice
// appears only when the service refuses the change or the request fails. A refusal's text is shown
// when it is a string, and a generic refusal text is shown otherwise, even alongside "success": 1.
// A 500 status or a dropped connection gives the not-taken notice, even when the body says
// success. HTML, empty, plain-text and cut-off answers give no notice.
TEST_F (UserProfileLayoutTest, AnEditIsKeptAndSavedWhateverTheServiceAnswersAndOnlyAFailureIsTold)
{
    using Failure = LocalTestService::Failure;

    struct Case
    {
        const char* what;
        LocalTestService::Script script;
        juce::String notice; // empty: none
    };

    const auto json = [] (const std::string& body) { return LocalTestService::Script { 200, 0, Failure::none, 50, 0, body, "application/json" }; };
    const auto plain = [] (int status, const std::string& body) { return LocalTestService::Script { status, 0, Failure::none, 50, 0, body, "text/plain" }; };
    const juce::String notTaken ("Your profile change could not be saved on the service");

    const Case cases[] {
        { "taken", json (R"({"success": 1})"), {} },
        { "an OK", plain (200, "OK"), {} },
        { "no content", plain (204, ""), {} },
        { "an HTML page", { 200, 0, Failure::htmlPage }, {} },
        { "cut-off JSON", json (R"({"success": 1)"), {} },
        { "refused", json (R"({"error_message": "Name taken"})"), "Name taken" },
        { "refused without a text", json (R"({"error_message": 409, "success": 1})"), "The service refused the profile change" },
        { "a server error", { 500, 0, Failure::none, 50, 0, R"({"success": 1})", "application/json" }, notTaken },
        { "a dropped connection", { 200, 0, Failure::dropConnection }, notTaken },
    };

    if (! RealPointer::isAvailable())
        GTEST_SKIP() << "the display has no XTest";

    signIn (7, "ann@example.com", "Ann");
    PageWindow window;
    auto& field = window.page.nameField;
    size_t sent = 0;

    // A person clicks behind the name, types, and clicks the next field, which ends the edit.
    const auto editByHand = [&] (const juce::String& typed) {
        ASSERT_TRUE (window.nameFieldPlaced());
        // Clicking two pixels from the right edge puts the caret after the existing text, so the
        // typed text is appended to it.
        ASSERT_TRUE (RealPointer::click (field, juce::Point<int> (field.getWidth() - 2, field.getHeight() / 2)));
        ASSERT_TRUE (RealKeyboard::type (typed));
        ASSERT_EQ (field.getText(), "Ann" + typed);
        // ASSERTs inside this lambda only return from the lambda, so each caller checks
        // HasFatalFailure afterwards.
        ASSERT_TRUE (RealPointer::click (window.elsewhere));
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets its own scripted answer, an unset user name, no user data file and no
        // open notices.
        service.script (setUserInfoPath, c.script);
        sharedData->userData.removeProperty ("user_name", nullptr);
        MySharedData::userDataFile().deleteFile();
        closeNoticesOnDesktop();

        const auto typed = juce::String (" ") + c.what;
        editByHand (typed);
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_TRUE (requestsArrive (setUserInfoPath, ++sent));

        // When a notice is expected, the wait can last up to 10 seconds. When none is expected,
        // 300 ms shows that none came.
        EXPECT_EQ (takeNotices (c.notice.isEmpty() ? 300 : 10000).joinIntoString (" | "), c.notice);
        EXPECT_EQ (sharedData->userData["user_name"].toString(), "Ann" + typed);
        EXPECT_EQ (ValueTreeFile::read (MySharedData::userDataFile()).tree["user_name"].toString(), "Ann" + typed);
        EXPECT_EQ (field.getText(), "Ann") << "the user data's name wins over the user name";
    }

    // Nobody to take it: the edit is kept all the same.
    ServiceAddresses::setActive (ServiceAddresses (LocalTestService::deadAddress(), LocalTestService::deadAddress(), ""));
    editByHand (" offline");
    ASSERT_FALSE (HasFatalFailure());
    // With no answer, the not-taken notice appears while the name is still stored in memory and in
    // the file.
    EXPECT_EQ (takeNotices (5000).joinIntoString (" | "), notTaken);
    EXPECT_EQ (sharedData->userData["user_name"].toString(), "Ann offline");
    EXPECT_EQ (ValueTreeFile::read (MySharedData::userDataFile()).tree["user_name"].toString(), "Ann offline");
}

// Right-to-left writers type direction marks, and the program stores and sends them: the page
// shows every character of such a name, and a person's next edit keeps the mark.
TEST_F (UserProfileLayoutTest, ADirectionMarkInTheNameShowsAndOutlivesTheNextEditByHand)
{
    if (! RealPointer::isAvailable())
        GTEST_SKIP() << "the display has no XTest";

    // Builds a name from UTF-8 text with one code point between its two parts.
    const auto with = [] (const char* before, juce::juce_wchar c, const char* after) {
        return juce::String::fromUTF8 (before) + juce::String::charToString (c) + juce::String::fromUTF8 (after);
    };

    struct Case
    {
        const char* what;
        juce::String name;
        const char* key; // where the user data holds it: the typed "user_name" or the account's "name"
    };

    // Each name is six characters long, and exactly one of them is a direction mark. The key says
    // whether the name arrives as the typed "user_name" or as the account's "name".
    const Case cases[] {
        { "right-to-left mark, typed", with ("\xd7\xa9\xd7\x99\xd7\xa8", 0x200f, " 2"), "user_name" },
        { "left-to-right mark, typed", with ("Ann", 0x200e, " \xd7\xa9"), "user_name" },
        { "Arabic letter mark, typed", with ("\xd9\x84\xd8\xad\xd9\x86", 0x061c, " 3"), "user_name" },
        { "right-to-left mark, the account's", with ("\xd7\xa9\xd7\x99\xd7\xa8", 0x200f, " 4"), "name" },
    };

    signIn (7, "ann@example.com", "Ann");
    PageWindow window;
    auto& field = window.page.nameField;
    size_t sent = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ (c.name.length(), 6);

        // The account name is removed, so the case's key alone supplies the name that the page
        // shows.
        auto userData = sharedData->userData;
        userData.removeProperty ("name", nullptr);
        userData.setProperty (c.key, c.name, nullptr);
        ASSERT_TRUE (window.nameFieldPlaced());
        EXPECT_EQ (field.getText(), c.name) << "all six characters show";
        EXPECT_EQ (field.getTotalNumChars(), 6);

        // A person clicks behind the name, types, and clicks the next field, which ends the edit.
        ASSERT_TRUE (RealPointer::click (field, juce::Point<int> (field.getWidth() - 2, field.getHeight() / 2)));
        ASSERT_TRUE (RealKeyboard::type (" x"));
        ASSERT_EQ (field.getText(), c.name + " x");
        ASSERT_TRUE (RealPointer::click (window.elsewhere));
        ASSERT_TRUE (requestsArrive (setUserInfoPath, ++sent));

        const auto edited = c.name + " x";
        EXPECT_EQ (service.requestsTo (setUserInfoPath).back().field ("name"), edited.toStdString());
        EXPECT_EQ (sharedData->userData["user_name"].toString(), edited);
        EXPECT_EQ (ValueTreeFile::read (MySharedData::userDataFile()).tree["user_name"].toString(), edited);
        // When the name comes from the account's "name", that name still wins after the edit.
        // Otherwise the edited "user_name" is what shows.
        EXPECT_EQ (field.getText(), juce::String (c.key) == "name" ? c.name : edited) << "the user data's name shows again, mark and all";
        EXPECT_TRUE (takeNotices (300).isEmpty());
    }
}

// Signed out, the field is disabled. Setting its text in code, leaving it and pressing Login store
// no name and make no request within 200 ms.
TEST_F (UserProfileLayoutTest, SignedOutTheNameCannotBeEditedAndNothingIsStored)
{
    UserProfileLayout page;
    page.setSize (400, 300);

    EXPECT_FALSE (page.nameField.isEnabled());
    EXPECT_EQ (page.signInButton.getButtonText(), "Login");

    page.nameField.setText ("Mallory");
    leaveField (page.nameField);
    page.signInButton.triggerClick();
    pumpMessagesFor (200);

    EXPECT_FALSE (sharedData->userData.hasProperty ("user_name"));
    EXPECT_TRUE (service.requests().empty());
}

// Logout removes the account's data but keeps the library folder, the editor size, this product's
// settings and another product's child tree. It notifies the listener once and resets the page's
// button, field and picture.
TEST_F (UserProfileLayoutTest, LogoutClearsTheAccountOnceKeepsWhatIsNotItsAndTellsTheAccountPage)
{
    signInWithStore();
    auto user = sharedData->userData;
    user.setProperty ("balance", 12, nullptr);
    user.setProperty ("user_name", "ann", nullptr);
    user.setProperty (MySharedData::directoryKey, home().getFullPathName(), nullptr);
    sharedData->marketplaceUserData.appendChild (juce::ValueTree ("purchases"), nullptr);

    // Not the account's: this editor's size and colours, and another product's entries.
    sharedData->saveEditorSize ("VW Padmira", { 0, 0, 900, 600 });
    sharedData->getProductSettings().setProperty ("schemeIndex", 3, nullptr);
    user.appendChild (juce::ValueTree ("OtherProduct").setProperty ("width", 700, nullptr), nullptr);

    UserProfileLayout page;
    page.setSize (400, 300);
    ChangeCounter accountPage;
    page.addChangeListener (&accountPage);

    page.signInButton.triggerClick();
    // The notice to listeners arrives through the message loop, so the test waits for it before
    // checking the data.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return accountPage.count > 0; }));

    juce::StringArray left;

    // Collects the names of the properties left at the top of the user data.
    for (int i = 0; i < user.getNumProperties(); ++i)
        left.add (user.getPropertyName (i).toString());

    EXPECT_EQ (left, juce::StringArray (MySharedData::directoryKey.toString())) << "only the library folder stays at the top";
    EXPECT_EQ (sharedData->loadEditorSize ("VW Padmira"), juce::Rectangle<int> (0, 0, 900, 600));
    EXPECT_EQ ((int) sharedData->getProductSettings()["schemeIndex"], 3);
    EXPECT_EQ ((int) user.getChildWithName ("OtherProduct")["width"], 700);
    EXPECT_FALSE (sharedData->isLoggedIn());
    EXPECT_EQ (sharedData->getUserBalance(), 0.0f);
    EXPECT_EQ (sharedData->marketplaceUserData.getNumChildren(), 0);
    EXPECT_EQ (sharedData->marketplaceUserData.getNumProperties(), 0);
    EXPECT_EQ (page.signInButton.getButtonText(), "Login");
    EXPECT_FALSE (page.nameField.isEnabled());
    EXPECT_EQ (page.nameField.getText(), "");
    EXPECT_EQ (page.pictureBox.getShownId(), -1);

    // Already signed out, a second press must not notify again.
    page.signInButton.triggerClick();
    pumpMessagesFor (200);
    EXPECT_EQ (accountPage.count, 1) << "a second press does nothing";

    // The counter is destroyed before the page, so it is removed first to keep the page from
    // holding a pointer to it.
    page.removeChangeListener (&accountPage);
}

// Writes a snapshot of the signed-in page in the dark scheme and in the light scheme, and checks
// that the two differ.
TEST_F (UserProfileLayoutTest, SnapshotsOfTheSignedInPageInBothSchemes)
{
    signInWithStore();
    std::map<bool, juce::Image> images;

    for (auto light : { false, true })
    {
        useScheme (juce::Colour (StyleSheet::defaultBaseColour), light);
        UserProfileLayout page;
        page.setSize (400, 360);
        // Waits until the service's picture, which is 8 pixels wide, has been loaded into the
        // picture box.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return page.pictureBox.getPicture().getWidth() == 8; })) << "the service's picture";

        // The first render places the name field, so the second render captures the final layout.
        renderComponent (page); // places the name field
        images[light] = renderComponent (page);
        const auto readBack = writeSnapshot (images[light], light ? "profile-page-light.png" : "profile-page-dark.png");
        ASSERT_TRUE (readBack.isValid());
    }

    EXPECT_FALSE (sameImages (images[false], images[true]));
}
