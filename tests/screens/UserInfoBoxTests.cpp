/*
 * Tests UserInfoBox against the fixture's local test service and the shared user data. Whether a
 * shown tree's userId matches the signed-in id decides if the three text fields can be edited and
 * how empty values show. showUser and showProducer post requests to two paths, and the replies
 * fill the box later on the message thread, so the tests pump messages until a condition holds.
 * Leaving an own, changed field writes its key into the user data and the user data file, and
 * sends it with the user's email.
 */
#include "screens/ProfileTesting.h"
#include "screens/UserInfoBox.h"
#include "support/RecordingLauncher.h"

#include "core/ValueTreeFile.h"
#include "support/Snapshots.h"

#include <algorithm>

namespace
{
    // Both paths are scripted per test and counted through service.requestsTo, so a test can check
    // what the box asked for and how often.
    constexpr const char* userInfoPath = "/registration/get_user_info/";
    constexpr const char* producerInfoPath = "/producer/get_producer_info/";

    // Only body and content type are set; status, delay and failure keep the Script's defaults.
    LocalTestService::Script replyWith (const std::string& json)
    {
        LocalTestService::Script s;
        s.body = json;
        s.contentType = "application/json";
        return s;
    }

    // Joins the three texts so one comparison checks them all: "Ann |  | " means name Ann with an
    // empty headline and link, while "- | - | -" means all three show the missing-value dash.
    juce::String texts (const UserInfoBox& box)
    {
        return box.nameField.getText() + " | " + box.headlineField.getText() + " | " + box.linkField.getText();
    }
} // namespace

using UserInfoBoxTest = ProfileTest;

// Editability follows from matching the signed-in id with the shown tree's userId, and every field
// follows the same rule.
TEST_F (UserInfoBoxTest, OnlyTheSignedInUsersOwnTreeIsEditable)
{
    struct Case
    {
        // A void id means the property is not set at all, which is different from setting it to an
        // empty value.
        const char* what;
        juce::var signedInId, shownUserId;
        bool editable;
    };

    // Only a whole-number match is editable: text "7" counts as 7, but "7abc", 7.5 and 4294967303
    // do not. 4294967303 is 2^32 + 7, so its low 32 bits equal 7, yet it must still be refused.
    // Signing in as -1 never makes a tree editable, even when the shown id is also -1.
    for (const auto& c : { Case { "own tree", 7, 7, true },
                           Case { "own id as text", 7, "7", true },
                           Case { "another user", 7, 8, false },
                           Case { "nobody signed in", juce::var(), juce::var(), false },
                           Case { "signed in as -1", -1, -1, false },
                           Case { "id with trailing text", 7, "7abc", false },
                           Case { "id as a fraction", 7, 7.5, false },
                           Case { "id beyond int32", 7, (juce::int64) 4294967303LL, false } })
    {
        // Cleared for each case so an id left from the case before cannot make the next tree look
        // like the user's own.
        sharedData->clearUserData();

        if (! c.signedInId.isVoid())
            sharedData->userData.setProperty ("id", c.signedInId, nullptr);

        UserInfoBox box;
        juce::ValueTree shown ("response");
        shown.setProperty ("name", "Someone", nullptr);

        if (! c.shownUserId.isVoid())
            shown.setProperty ("userId", c.shownUserId, nullptr);

        // The box is new for each case, so the enabled states come from this one setUserInfo call
        // alone.
        box.setUserInfo (shown);
        EXPECT_EQ (box.nameField.isEnabled(), c.editable) << c.what;
        EXPECT_EQ (box.headlineField.isEnabled(), c.editable) << c.what;
        EXPECT_EQ (box.linkField.isEnabled(), c.editable) << c.what;
        // The shown tree has no headline property in any case, and the box shows the dash for it,
        // so the field stays visible whether or not it is editable.
        EXPECT_EQ (box.headlineField.isVisible(), true) << c.what << ": a missing headline shows \"-\"";
    }

    // An empty headline is hidden unless the box is editable.
    signIn (7);
    UserInfoBox box;
    juce::ValueTree foreign ("response");
    foreign.setProperty ("userId", 8, nullptr);
    foreign.setProperty ("headline", "", nullptr);
    foreign.setProperty ("url", "", nullptr);
    // For another user, an empty headline and link are hidden.
    box.setUserInfo (foreign);
    EXPECT_FALSE (box.headlineField.isVisible());
    EXPECT_FALSE (box.linkField.isVisible());

    // The same tree with the signed-in id becomes the user's own, so its empty fields are shown
    // again for editing.
    foreign.setProperty ("userId", 7, nullptr);
    box.setUserInfo (foreign);
    EXPECT_TRUE (box.headlineField.isVisible());
    EXPECT_TRUE (box.linkField.isVisible());
}

// The layout switches at a height of 90: below it only the picture and the name are placed.
TEST_F (UserInfoBoxTest, ALowBoxLaysOutOnlyThePictureAndTheName)
{
    signIn (7);
    UserInfoBox box;

    // At 89 high, the picture fills an 89 by 89 square at the origin. The name starts 4 past it at
    // x 93, spans 300 - 93 - 4 = 203, and is inset 4 at top and bottom, giving 89 - 8 = 81.
    box.setSize (300, 89);
    EXPECT_EQ (box.pictureBox.getBounds(), juce::Rectangle<int> (0, 0, 89, 89));
    EXPECT_EQ (box.nameField.getBounds(), juce::Rectangle<int> (93, 4, 203, 81));
    EXPECT_TRUE (box.headlineField.getBounds().isEmpty()) << "the others keep their bounds: none at first";
    EXPECT_TRUE (box.linkField.getBounds().isEmpty());

    // From 90 high, the picture is inset 4 to 82 by 82. The fields start at 4 + 82 + 4 = 90, are
    // 205 wide, and stack in rows of 20 at y 4, 29 and 54, which is 25 apart.
    box.setSize (300, 90);
    EXPECT_EQ (box.pictureBox.getBounds(), juce::Rectangle<int> (4, 4, 82, 82));
    EXPECT_EQ (box.nameField.getBounds(), juce::Rectangle<int> (90, 4, 205, 20));
    EXPECT_EQ (box.headlineField.getBounds(), juce::Rectangle<int> (90, 29, 205, 20));
    EXPECT_EQ (box.linkField.getBounds(), juce::Rectangle<int> (90, 54, 205, 20));

    // Shrinking again does not reset the headline and link, which keep the bounds from the taller
    // layout.
    box.setSize (300, 89);
    EXPECT_EQ (box.headlineField.getBounds(), juce::Rectangle<int> (90, 29, 205, 20)) << "kept from before";
}

TEST_F (UserInfoBoxTest, AUserOrAProducerIsAskedForAndShownFromTheReply)
{
    signIn (7);
    UserInfoBox box;
    box.setSize (300, 90);
    // Before any request, the box shows the signed-in user's own tree, with the name Ann and an
    // empty headline and link.
    EXPECT_EQ (texts (box), "Ann |  | ");
    EXPECT_TRUE (box.nameField.isEnabled()) << "the user data's own tree";

    // An id of -1 sends no request, and the picture keeps -1 as its shown id.
    box.showUser (-1);
    pumpMessagesFor (250);
    EXPECT_TRUE (service.requestsTo (userInfoPath).empty()) << "no info request for -1";
    EXPECT_EQ (box.pictureBox.getShownId(), -1);

    box.showProducer (3);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box.nameField.getText() == "Test Label"; }));
    EXPECT_EQ (service.requestsTo (producerInfoPath).front().field ("id"), "3");
    EXPECT_EQ (texts (box), "Test Label | Beats | ");
    EXPECT_FALSE (box.nameField.isEnabled());
    EXPECT_FALSE (box.linkField.isVisible()) << "an empty link of someone else is hidden";
    // A producer reply also switches the picture into producer mode.
    EXPECT_TRUE (box.pictureBox.isProducerMode());

    box.showUser (42);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box.nameField.getText() == "Test User"; }));
    EXPECT_EQ (service.requestsTo (userInfoPath).front().field ("user_id"), "42");
    EXPECT_FALSE (box.nameField.isEnabled());
}

// Replies may arrive in any order, but the name must only ever show the reply to the last request.
// No earlier reply may flash up on the way.
TEST_F (UserInfoBoxTest, OnlyTheReplyToTheLastRequestIsShownHoweverTheRepliesArrive)
{
    // Each reply carries both "name" and "label_name", so the same script fills the name from
    // either path. delayMs holds a reply back to make it arrive late.
    auto named = [] (const std::string& name, int delayMs = 0) {
        auto s = replyWith ("{\"name\": \"" + name + "\", \"label_name\": \"" + name + "\", \"headline\": \"h\"}");
        s.delayMs = delayMs;
        return s;
    };

    // A 500 reply with no body, delayed, checks that a late failure does not blank or replace a
    // newer result.
    auto failed = [] (int delayMs) {
        LocalTestService::Script s;
        s.status = 500;
        s.delayMs = delayMs;
        return s;
    };

    struct Request
    {
        bool producer;
        int id;
    };

    struct Case
    {
        const char* what;
        std::vector<LocalTestService::Script> userReplies, producerReplies;
        std::vector<Request> requests;
        juce::String shown;
    };

    const Case cases[] {
        { "a user, then a producer", { named ("Early User") }, { named ("Last Label") },
          { { false, 42 }, { true, 3 } }, "Last Label" },
        { "a producer, then a user", { named ("Last User") }, { named ("Early Label") },
          { { true, 3 }, { false, 42 } }, "Last User" },
        { "a late reply for the user asked before", { named ("Late User", 400), named ("Last User") }, {},
          { { false, 41 }, { false, 42 } }, "Last User" },
        { "a late reply for the producer asked before", {}, { named ("Late Label", 400), named ("Last Label") },
          { { true, 3 }, { true, 4 } }, "Last Label" },
        { "a user, a producer and the user again", { named ("Some User"), named ("Some User") }, { named ("Between Label", 300) },
          { { false, 42 }, { true, 3 }, { false, 42 } }, "Some User" },
        { "a late failure for the user asked before", { failed (400), named ("Last User") }, {},
          { { false, 41 }, { false, 42 } }, "Last User" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service.clearRecords();
        // The cases expect each path to hand out its scripts in request order: user 41 gets the
        // reply held 400 ms, and user 42 gets the prompt one.
        service.scriptInTurn (userInfoPath, c.userReplies);
        service.scriptInTurn (producerInfoPath, c.producerReplies);

        UserInfoBox box;
        box.setSize (300, 90);

        // Every name the box shows on the way.
        struct Shown : public juce::TextEditor::Listener
        {
            void textEditorTextChanged (juce::TextEditor& e) override { names.add (e.getText()); }
            juce::StringArray names;
        } shown;

        box.nameField.addListener (&shown);

        for (const auto& r : c.requests)
            r.producer ? box.showProducer (r.id) : box.showUser (r.id);

        // The client asks one request after the other: once the last has reached the service,
        // the replies before it have come back and their change messages are on their way.
        const auto users = (size_t) std::count_if (c.requests.begin(), c.requests.end(), [] (auto r) { return ! r.producer; });
        const auto producers = c.requests.size() - users;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return service.requestsTo (userInfoPath).size() == users
                                                     && service.requestsTo (producerInfoPath).size() == producers; }));
        // A message posted now is queued behind the reply messages already on their way. Once it
        // has run, those messages have been handled too.
        auto ran = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([ran] { *ran = true; });
        ASSERT_TRUE (pumpMessagesUntil ([ran] { return *ran; }));

        // This waits up to 3000 ms for the expected name and prints the shown name if it never
        // comes.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return box.nameField.getText() == c.shown; }, 3000)) << box.nameField.getText();
        // An extra 300 ms gives any late message the chance to overwrite the name before the final
        // checks.
        pumpMessagesFor (300);

        EXPECT_EQ (box.nameField.getText(), c.shown);
        // Every scripted reply sets the headline "h", so a mismatch here means a failed or empty
        // reply was shown.
        EXPECT_EQ (box.headlineField.getText(), "h");

        for (const auto& name : shown.names)
            EXPECT_TRUE (name == c.shown) << "showed " << name << " on the way";

        box.nameField.removeListener (&shown);
    }
}

TEST_F (UserInfoBoxTest, HostileRepliesShowWhatTheyCanAndNothingOpensALink)
{
    // The launcher records every link or document the box would open; both lists must still be
    // empty at the end.
    const RecordingLauncher launcher;
    signIn (7);

    const std::string longName (10000, 'n');

    struct Case
    {
        const char* what;
        LocalTestService::Script reply;
        juce::String shown;
        bool editable;
    };

    auto failure = [] (LocalTestService::Failure f, int status = 200) {
        LocalTestService::Script s;
        s.failure = f;
        s.status = status;
        return s;
    };

    const Case cases[] = {
        { "no keys", replyWith ("{}"), "- | - | -", false },
        { "numbers and booleans", replyWith ("{\"name\": 42, \"headline\": true, \"url\": 1.5}"), "42 | - | 1.5", false },
        { "objects and lists", replyWith ("{\"name\": {\"a\": 1}, \"headline\": [1, 2], \"url\": null}"), "- | - | -", false },
        { "control characters", replyWith ("{\"name\": \"B\\u0007o\\nb\\r\", \"headline\": \"\\t\\r\", \"url\": \"x\\u001by\"}"), "Bo b |  | xy", false },
        { "links that are no web addresses", replyWith ("{\"name\": \"Eve\", \"headline\": \"h\", \"url\": \"javascript:alert(1)\"}"), "Eve | h | javascript:alert(1)", false },
        { "links outside the service", replyWith ("{\"name\": \"Eve\", \"headline\": \"h\", \"url\": \"file:///etc/passwd\"}"), "Eve | h | file:///etc/passwd", false },
        { "an id of the signed-in user with text after it", replyWith ("{\"name\": \"Eve\", \"userId\": \"7x\"}"), "Eve | - | -", false },
        { "an HTML page", failure (LocalTestService::Failure::htmlPage, 500), "- | - | -", false },
        { "garbage", failure (LocalTestService::Failure::garbage), "- | - | -", false },
        { "a dropped connection", failure (LocalTestService::Failure::dropConnection), "- | - | -", false },
    };

    // Each case asks for a new id, starting at 101, on a new box.
    int userId = 100;

    for (const auto& c : cases)
    {
        service.script (userInfoPath, c.reply);
        UserInfoBox box;
        box.setSize (300, 90);
        box.showUser (++userId);

        // The box starts out showing the signed-in user's own tree, so a different tree means the
        // reply has been handled.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return box.getShownTree() != sharedData->userData; })) << c.what;
        EXPECT_EQ (texts (box), c.shown) << c.what;
        EXPECT_EQ (box.nameField.isEnabled(), c.editable) << c.what;

        box.linkField.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &box.linkField, &box.linkField, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 2, false));
    }

    // A name of 10000 characters is cut to what the box shows.
    service.script (userInfoPath, replyWith ("{\"name\": \"" + longName + "\"}"));
    UserInfoBox box;
    box.showUser (5);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box.nameField.getText().startsWith ("nnn"); }));
    // A 10000-character name is cut to 256 characters.
    EXPECT_EQ (box.nameField.getText().length(), 256);

    EXPECT_TRUE (launcher.opened.isEmpty()) << launcher.opened.joinIntoString (", ");
    EXPECT_TRUE (launcher.openedDocuments.isEmpty());
}

// Each own field maps to a user data key and a service key that differ from each other.
TEST_F (UserInfoBoxTest, LeavingAnOwnFieldStoresSavesAndSendsItsKey)
{
    signIn (7);
    UserInfoBox box;
    box.setSize (300, 90);
    box.setUserInfo (sharedData->userData);
    ASSERT_TRUE (box.linkField.isEnabled());

    struct Case
    {
        juce::TextEditor* field;
        const char* userDataKey;
        const char* serviceKey;
    };

    // Counts the requests sent so far; each accepted change adds exactly one.
    size_t sent = 0;

    for (const auto& c : { Case { &box.linkField, "userURL", "url" },
                           Case { &box.headlineField, "userHeadline", "headline" },
                           Case { &box.nameField, "user_name", "name" } })
    {
        const juce::String typed = juce::String ("typed ") + c.serviceKey;
        c.field->setText (typed);
        leaveField (*c.field);
        ASSERT_TRUE (requestsArrive (setUserInfoPath, ++sent)) << c.serviceKey;

        EXPECT_EQ (sharedData->userData[c.userDataKey].toString(), typed);
        EXPECT_EQ (ValueTreeFile::read (MySharedData::userDataFile()).tree[c.userDataKey].toString(), typed) << "saved";

        const auto request = service.requestsTo (setUserInfoPath).back();
        // A request holds exactly two fields: the email first, then the changed key.
        EXPECT_EQ (request.fieldNames(), (std::vector<std::string> { "user_email", c.serviceKey }));
        EXPECT_EQ (request.field ("user_email"), "ann@example.com");
        EXPECT_EQ (request.field (c.serviceKey), typed.toStdString());
    }

    // Entries that may not be stored: a notice, the field as before, nothing stored or sent.
    for (const auto& entry : { juce::String::repeatedString ("x", 10000),
                               juce::String::repeatedString ("y", 257),
                               juce::String ("tab\there"),
                               juce::String ("esc\x1b[31m"),
                               juce::String::charToString (0x7f) + "del",
                               juce::String::charToString (0x85) + "next line" })
    {
        // Typed or pasted.
        box.linkField.selectAll();
        // Inserting at the caret over a full selection stands in for both typing and pasting the
        // entry.
        box.linkField.insertTextAtCaret (entry);
        leaveField (box.linkField);

        // Each refused entry raises exactly one notice and brings back "typed url" in the field,
        // in the user data and in the file.
        EXPECT_EQ (takeNotices().size(), 1) << entry.substring (0, 20);
        EXPECT_EQ (box.linkField.getText(), "typed url") << entry.substring (0, 20);
        EXPECT_EQ (sharedData->userData["userURL"].toString(), "typed url");
        EXPECT_EQ (ValueTreeFile::read (MySharedData::userDataFile()).tree["userURL"].toString(), "typed url");
    }

    // After a pause, no refused entry has sent a request.
    pumpMessagesFor (200);
    EXPECT_EQ (service.requestsTo (setUserInfoPath).size(), sent);
}

// Right-to-left writers type direction marks between words; the controls that turn text
// around are still refused.
TEST_F (UserInfoBoxTest, DirectionMarksInAnEntryAreStoredAndSentAndOtherDirectionControlsRefused)
{
    signIn (7);
    UserInfoBox box;
    box.setSize (300, 90);
    box.setUserInfo (sharedData->userData);

    // Builds an entry with one code point between two UTF-8 pieces, so each case tests a single
    // direction character.
    const auto with = [] (const char* before, juce::juce_wchar c, const char* after) {
        return juce::String::fromUTF8 (before) + juce::String::charToString (c) + juce::String::fromUTF8 (after);
    };

    struct Case
    {
        const char* what;
        juce::String entry;
        bool stored;
    };

    // Only the plain marks U+200F, U+200E and U+061C are accepted. Overrides, embeddings, isolates
    // and their pop characters are refused with a notice.
    const Case cases[] = {
        { "right-to-left mark", with ("\xd7\xa9\xd7\x99\xd7\xa8", 0x200f, " 2"), true },
        { "left-to-right mark", with ("Ann", 0x200e, " \xd7\xa9"), true },
        { "Arabic letter mark", with ("\xd9\x84\xd8\xad\xd9\x86", 0x061c, " 3"), true },
        { "right-to-left override", with ("moc.", 0x202e, "elpmaxe"), false },
        { "left-to-right embedding", with ("a", 0x202a, "b"), false },
        { "pop directional formatting", with ("a", 0x202c, "b"), false },
        { "right-to-left isolate", with ("a", 0x2067, "b"), false },
        { "pop directional isolate", with ("a", 0x2069, "b"), false },
    };

    size_t sent = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Kept so a refused entry can be shown to leave the stored headline as it was.
        const auto before = sharedData->userData["userHeadline"].toString();
        box.headlineField.selectAll();
        box.headlineField.insertTextAtCaret (c.entry);
        leaveField (box.headlineField);

        if (c.stored)
        {
            ASSERT_TRUE (requestsArrive (setUserInfoPath, ++sent));
            EXPECT_TRUE (takeNotices (0).isEmpty());
            EXPECT_EQ (sharedData->userData["userHeadline"].toString(), c.entry);
            EXPECT_EQ (ValueTreeFile::read (MySharedData::userDataFile()).tree["userHeadline"].toString(), c.entry) << "saved";
            EXPECT_EQ (service.requestsTo (setUserInfoPath).back().field ("headline"), c.entry.toStdString());

            // Shown again from what was stored, the mark is there, and leaving the field as it
            // shows sends nothing.
            sharedData->userData.setProperty ("headline", c.entry, nullptr);
            box.setUserInfo (sharedData->userData);
            EXPECT_EQ (box.headlineField.getText(), c.entry);
            leaveField (box.headlineField);
            pumpMessagesFor (100);
            EXPECT_EQ (service.requestsTo (setUserInfoPath).size(), sent);
        }
        else
        {
            // A refused direction control gives exactly this one notice.
            EXPECT_EQ (takeNotices().joinIntoString (" | "), "That entry holds characters that cannot be stored.");
            EXPECT_EQ (sharedData->userData["userHeadline"].toString(), before);
        }
    }

    // In total, only the three accepted marks were sent.
    pumpMessagesFor (200);
    EXPECT_EQ (service.requestsTo (setUserInfoPath).size(), sent);
}

TEST_F (UserInfoBoxTest, TheUsersOwnEmptyFieldsShowNothingAndOnlyAChangedFieldIsStoredAndSent)
{
    signIn (7);
    UserInfoBox box;
    box.setSize (300, 90);

    // As the save panel shows its author: the user's own tree, with no headline or link yet.
    box.setUserInfo (sharedData->userData);
    // Own empty fields show as empty text, not the dash used for other people.
    EXPECT_EQ (texts (box), "Ann |  | ");

    // Leaving fields that were not changed must neither send anything nor add the keys to the user
    // data.
    for (auto* field : { &box.nameField, &box.headlineField, &box.linkField })
        leaveField (*field);

    pumpMessagesFor (300);
    EXPECT_TRUE (service.requestsTo (setUserInfoPath).empty()) << "nothing changed, nothing sent";

    for (const auto* key : { "user_name", "userHeadline", "userURL" })
        EXPECT_FALSE (sharedData->userData.hasProperty (key)) << key;

    // One changed field is stored and sent once; leaving it again sends nothing more.
    box.headlineField.setText ("new line");
    leaveField (box.headlineField);
    ASSERT_TRUE (requestsArrive (setUserInfoPath, 1));
    // Leaving the field again with the value already stored, and leaving an untouched field, sends
    // nothing more.
    leaveField (box.headlineField);
    leaveField (box.nameField);
    pumpMessagesFor (300);

    const auto sent = service.requestsTo (setUserInfoPath);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent.front().fieldNames(), (std::vector<std::string> { "user_email", "headline" }));
    EXPECT_EQ (sharedData->userData["userHeadline"].toString(), "new line");

    // Another person's card still marks what its reply lacks.
    juce::ValueTree other ("response");
    // Another user's tree with no name, headline or link shows the dash in all three fields.
    other.setProperty ("userId", 8, nullptr);
    box.setUserInfo (other);
    EXPECT_EQ (texts (box), "- | - | -");
}

TEST_F (UserInfoBoxTest, SnapshotsOfTheSignedInUserInBothSchemes)
{
    signIn (7);
    // The user data gets a headline and a link so that every field has text in the snapshot.
    sharedData->userData.setProperty ("headline", "Grid player", nullptr);
    sharedData->userData.setProperty ("url", "https://ann.example.com", nullptr);
    std::map<bool, juce::Image> images;

    for (auto light : { false, true })
    {
        // Dark comes first, then light, both on the default base colour; each is rendered to a
        // separate image.
        useScheme (juce::Colour (StyleSheet::defaultBaseColour), light);
        UserInfoBox box;
        box.setSize (320, 100);
        // Waits for the picture the service returns, which is 8 pixels wide, so the snapshot does
        // not capture an empty picture.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return box.pictureBox.getPicture().getWidth() == 8; })) << "the service's picture";

        images[light] = renderComponent (box);
        const auto readBack = writeSnapshot (images[light], light ? "user-info-box-light.png" : "user-info-box-dark.png");
        ASSERT_TRUE (readBack.isValid());
        // A point 10 pixels above the bottom edge of the 100-pixel-high box must be close to the
        // scheme's panel colour.
        EXPECT_TRUE (coloursClose (images[light].getPixelAt (200, 90), box.findColour (StyleSheet::panelColourId)));
    }

    // The two schemes must render visibly different images.
    EXPECT_FALSE (sameImages (images[false], images[true]));
}
