#include "screens/LoginLayout.h"
#include "screens/PresetDeleteRequest.h"
#include "screens/ProfileEdit.h"
#include "screens/SearchScreenTesting.h"

#include <functional>

namespace
{
    /** A refusal member in a shape the service may give it, and the text the user sees of it:
        the service's own when it is text, else (nullptr) the request's. */
    struct Shape
    {
        const char* what;
        const char* member;
        const char* serviceText;
    };

    const Shape shapes[] {
        { "text", R"("Not today")", "Not today" },
        { "number", "402", nullptr },
        { "true", "true", nullptr },
        { "zero", "0", nullptr },
        { "false", "false", nullptr },
    };

    /** A refusal member that says nothing: no refusal at all. */
    const char* const emptyMembers[] { "null", R"("")", R"("  ")", R"(" \n\t ")" };

    LocalTestService::Script jsonReply (const std::string& json)
    {
        LocalTestService::Script s;
        s.body = json;
        s.contentType = "application/json";
        return s;
    }
} // namespace

/** Every request the user makes, answered with a refusal beside everything an acceptance carries.
    The purchase is not among them: a credit in its reply is a purchase whatever else the reply
    holds (the store's own tests). A search shows the rows its reply carries whatever else it
    holds, and tells the refusal beside them (the search screen's own tests). */
class RefusalRule : public SearchScreenTest
{
protected:
    struct Request
    {
        const char* what;
        std::string path;
        const char* refusalKey;
        std::string acceptance;          // the other members of the reply, as an acceptance has them
        juce::String ownText;            // what the request says of a refusal without a text
        std::function<void()> send;      // sends it as the user does, signed in or out as it needs
        std::function<bool()> actedOnIt; // whether anything of an acceptance was done; none when the
                                         // request keeps its effect whatever the reply (a profile edit)
    };

    void SetUp() override
    {
        SearchScreenTest::SetUp();
        presetFile = folder().getChildFile ("User/Lead.fx");
        ASSERT_TRUE (presetFile.create());
        picture = folder().getChildFile ("Profile Image.jpeg");
        ASSERT_TRUE (picture.replaceWithText ("not really a jpeg"));
    }

    void TearDown() override
    {
        form = nullptr;
        SearchScreenTest::TearDown();
    }

    juce::ValueTree userData() { return processor->getSharedData().userData; }
    juce::ValueTree marketplace() { return userData().getOrCreateChildWithName (MySharedData::marketplaceChildType, nullptr); }

    void signIn()
    {
        userData().setProperty (MySharedData::emailKey, "ann@example.org", nullptr);
        userData().setProperty (MySharedData::idKey, 42, nullptr);
        marketplace().setProperty (MySharedData::balanceKey, 50.0, nullptr);
    }

    void signOut() { processor->getSharedData().signOut(); }

    void logInThroughForm (bool signingUp)
    {
        signOut();
        form = std::make_unique<LoginLayout>();
        form->setBounds (0, 0, 200, 322);

        auto& toggle = signingUp ? form->getSignUpToggle() : form->getLoginToggle();
        toggle.triggerClick();
        pumpMessagesUntil ([&] { return form->isSignUpMode() == signingUp; });

        form->getEmailField().setText ("new@example.org", juce::sendNotificationSync);
        form->getUserField().setText (signingUp ? "newuser" : "new@example.org", juce::sendNotificationSync);
        form->getPasswordField().setText ("pw", juce::sendNotificationSync);
        form->getConfirmationField().setText ("pw", juce::sendNotificationSync);
        form->getActionButton().triggerClick();
        pumpMessagesUntil ([&] { return ! service.requestsTo (signingUp ? API_Adaptor::registerPath : API_Adaptor::loginPath).empty(); });
        pumpMessagesFor (50);
    }

    std::vector<Request> requests()
    {
        return {
            { "preset upload", API_Adaptor::presetUploadPath, "error_message", R"("success": 1, "id": 99)", API_Adaptor::presetRefusedNotice,
              [this] { signIn(); API_Adaptor::uploadPreset (juce::ValueTree ("Preset"), presetFile.getFullPathName()); },
              [] { return noticesShownSinceMark().contains ("Preset Saved"); } },
            { "picture upload", API_Adaptor::profileImageUploadPath, "errorMessage", R"("success": 1)", API_Adaptor::pictureRefusedNotice,
              [this] { signIn(); client().uploadProfileImage (picture.getFullPathName()); },
              [] { return noticesShownSinceMark().contains ("Profile Updated"); } },
            { "login", API_Adaptor::loginPath, "error_message", R"("id": 77, "email": "new@example.org")", LoginLayout::loginRefusedNotice,
              [this] { logInThroughForm (false); },
              [this] { return userData().hasProperty (MySharedData::idKey) || noticesShownSinceMark().contains (LoginLayout::successNotice); } },
            { "sign-up", API_Adaptor::registerPath, "error_message", R"("id": 77, "email": "new@example.org")", LoginLayout::signUpRefusedNotice,
              [this] { logInThroughForm (true); },
              [this] { return userData().hasProperty (MySharedData::idKey) || noticesShownSinceMark().contains (LoginLayout::successNotice); } },
            { "profile edit", API_Adaptor::setUserInfoPath, "error_message", R"("success": 1)", ProfileEdit::refusedNotice,
              [this] {
                  signIn();
                  juce::TextEditor field ("userName");
                  field.setText ("Bob");
                  ProfileEdit::store (processor->getSharedData(), client(), field);
              },
              nullptr },
            { "preset delete", "/presets/delete/", "error_message", R"("success": 1)", presetDeleteRefusedNotice,
              [this] { signIn(); deleted = sendPresetDeleteRequest ("31", "Lead"); },
              [this] { return deleted; } },
            { "search", searchPath, "error_message", R"("presets": [{"id": 1, "name": "Lead"}], "pagination": {"page": 1, "pages": 1})",
              SearchLayout::searchFailedNotice,
              [this] {
                  signIn();

                  if (layout == nullptr)
                      makeScreen();

                  type ("search " + juce::String (++searches));
                  searchesHandled ((size_t) searches);
              },
              nullptr },
        };
    }

    juce::File presetFile, picture;
    std::unique_ptr<LoginLayout> form;
    bool deleted = false;
    int searches = 0;
};

TEST_F (RefusalRule, AReplyWithARefusalIsARefusalForEveryRequestToldOnceWithTheServicesTextOnlyWhenItIsText)
{
    for (const auto& request : requests())
    {
        for (const auto& shape : shapes)
        {
            SCOPED_TRACE (std::string (request.what) + ", refusal as " + shape.what);
            deleted = false;

            service.script (request.path, jsonReply ("{\"" + std::string (request.refusalKey) + "\": " + shape.member + ", " + request.acceptance + "}"));
            markNotices();
            request.send();

            // Each request tells what it got before it returns; a second notice would follow.
            pumpMessagesFor (2 * DisplayWindow::tickMilliseconds);

            const auto told = shape.serviceText != nullptr ? juce::String (shape.serviceText) : request.ownText;
            EXPECT_EQ (noticesShownSinceMark(), juce::StringArray (told));
            EXPECT_FALSE (request.actedOnIt && request.actedOnIt()) << "taken as an acceptance";
            closeNoticesOnDesktop();
        }
    }
}

TEST_F (RefusalRule, AnEmptyRefusalMemberBesideAnAcceptanceIsNoRefusalForAnyRequest)
{
    for (const auto& request : requests())
    {
        for (const auto* member : emptyMembers)
        {
            SCOPED_TRACE (std::string (request.what) + ", refusal member " + member);
            deleted = false;

            service.script (request.path, jsonReply ("{\"" + std::string (request.refusalKey) + "\": " + member + ", " + request.acceptance + "}"));
            markNotices();
            request.send();
            pumpMessagesFor (2 * DisplayWindow::tickMilliseconds);

            EXPECT_FALSE (noticesShownSinceMark().contains (request.ownText));
            EXPECT_TRUE (! request.actedOnIt || request.actedOnIt()) << "taken as a refusal";
            closeNoticesOnDesktop();
        }
    }
}
