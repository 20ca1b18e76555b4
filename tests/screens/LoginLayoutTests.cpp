/*
 * Tests the account form: how sign-up input is checked, what requests go to a local scripted
 * service, how replies are merged into the shared user data, what must stay unchanged when a
 * request fails, how passwords are handled, and how the form looks and lays itself out. The
 * LoginForm fixture builds a new 200 by 322 LoginLayout for each test on top of ScreenTest, and
 * its fill helpers first switch the form to the right mode. Most tests follow the same order:
 * script the service's reply for a path, fill the fields, click the action button, then check the
 * recorded requests, the notices shown and the shared state. Replies that are not scripted come
 * from the service's defaults, which accept the account.
 */
#include "screens/LoginLayout.h"
#include "screens/ScreenTesting.h"
#include "support/Snapshots.h"
#include "ui/StyleSheet.h"

#include <functional>

namespace
{
    // The password typed throughout the tests; user data and saved files are searched for this
    // exact text to prove it is never kept.
    const juce::String typedPassword { "Hunter2-secret" };

    // Lets cases build very long inputs inline, such as 10 000 characters or one million.
    juce::String repeated (const juce::String& text, int times) { return juce::String::repeatedString (text, times); }

    /** True when the tree or any child holds a "password" key or the password's text. */
    bool holdsPassword (const juce::ValueTree& tree, const juce::String& password)
    {
        // A property matches by its name, compared without case, or by its value, compared with
        // case; so a key "userPassword" counts, and so does any value containing the typed text.
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);

            if (name.toString().containsIgnoreCase ("password") || tree[name].toString().contains (password))
                return true;
        }

        // The recursion visits every descendant, so a copy stored in a nested child tree is caught
        // as well.
        for (const auto& child : tree)
            if (holdsPassword (child, password))
                return true;

        return false;
    }

    // Searches the file's raw bytes rather than decoded text, so the match does not depend on how
    // the file is encoded; a file that cannot be read leaves the block empty and gives false.
    bool fileHolds (const juce::File& file, const juce::String& text)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // The string is built with an explicit size, so zero bytes inside the file do not end the
        // search early.
        const std::string all (static_cast<const char*> (bytes.getData()), bytes.getSize());
        return all.find (text.toStdString()) != std::string::npos;
    }

    // Fixture shared by every test below; it owns the form and reaches the service, shared data
    // and notices through ScreenTest.
    class LoginForm : public ScreenTest
    {
    protected:
        // The base SetUp runs first because constructing the form reads the stored user data. The
        // bounds give the layout the rows that the layout test expects: 20 pixels high, 30 pixels
        // apart, 200 wide.
        void SetUp() override
        {
            ScreenTest::SetUp();
            form = std::make_unique<LoginLayout>();
            form->setBounds (0, 0, 200, 322);
        }

        // Teardown runs in reverse order, so the form is destroyed before the base fixture tears
        // down what it reads.
        void TearDown() override
        {
            form.reset();
            ScreenTest::TearDown();
        }

        /** A signed-in earlier account beside another product's entry and the editor's size and
            colours, as a user of several of the maker's programs has them. */
        void storeEarlierAccountAndSettings()
        {
            // These account fields stand for a user who was signed in before. A later login may
            // replace them, while the values set further down must survive.
            userData().setProperty ("email", "old@example.org", nullptr);
            userData().setProperty ("id", 7, nullptr);
            userData().setProperty ("directory", shared().libraryDirectory, nullptr);
            userData().setProperty ("name", "Old Name", nullptr);
            // A child for another product with version 5.0;
            // expectOtherProductAndEditorSettingsKept reads it back.
            userData().appendChild (juce::ValueTree ("Keyzone").setProperty ("version", 5.0, nullptr), nullptr);
            shared().saveEditorSize ("VW Padmira", { 0, 0, 900, 600 });
            shared().getProductSettings().setProperty ("UIcolor", "ff336699", nullptr).setProperty ("lightColorMode", true, nullptr);
            // A balance of 12.5 reveals whether the marketplace data was replaced: a successful
            // login must reset it to 0.0, and a failed one must leave it unchanged.
            shared().marketplaceUserData.setProperty ("balance", 12.5, nullptr);
        }

        // Checks only what belongs outside the account: the other product's child, the editor size
        // and the two product colour settings.
        void expectOtherProductAndEditorSettingsKept()
        {
            EXPECT_EQ ((double) userData().getChildWithName ("Keyzone")["version"], 5.0);
            EXPECT_EQ (shared().loadEditorSize ("VW Padmira"), juce::Rectangle<int> (0, 0, 900, 600));
            EXPECT_EQ (shared().getProductSettings()["UIcolor"].toString(), "ff336699");
            EXPECT_TRUE ((bool) shared().getProductSettings()["lightColorMode"]);
        }

        // Clicks the toggle only when the form is not already in sign-up mode, because clicking a
        // toggle that is on leaves it on. Synchronous notifications let the form react to each
        // field, for example by restoring a placeholder, before the next field is set.
        void fillSignUp (const juce::String& email, const juce::String& userName, const juce::String& password, const juce::String& confirmation)
        {
            if (! form->isSignUpMode())
                click (form->getSignUpToggle());

            form->getEmailField().setText (email, juce::sendNotificationSync);
            form->getUserField().setText (userName, juce::sendNotificationSync);
            form->getPasswordField().setText (password, juce::sendNotificationSync);
            form->getConfirmationField().setText (confirmation, juce::sendNotificationSync);
        }

        // Login mode shows only the user and password fields, so only those two are filled.
        void fillLogin (const juce::String& loginName, const juce::String& password)
        {
            if (form->isSignUpMode())
                click (form->getLoginToggle());

            form->getUserField().setText (loginName, juce::sendNotificationSync);
            form->getPasswordField().setText (password, juce::sendNotificationSync);
        }

        // Rebuilt for each test, so every test starts from a form that nobody has clicked.
        std::unique_ptr<LoginLayout> form;
    };
} // namespace

//==============================================================================
TEST_F (LoginForm, SignUpInputThatMustNotBeSentShowsItsMessageAndSendsNothing)
{
    // Each case has a name for failure output, the four inputs and the one notice expected.
    struct Case
    {
        const char* name;
        juce::String email, userName, password, confirmation, notice;
    };

    const juce::String good = "ana@example.org";
    // Each case breaks exactly one check and keeps the other inputs valid. The e-mail cases keep a
    // good name and matching passwords, and the name cases keep a good e-mail, so the notice tells
    // which check failed. The login-mode placeholder "username or email" is rejected here, while
    // the sign-up placeholder "username" is accepted by the next test. Password matching is exact:
    // case matters, and the two untouched placeholders differ.
    const std::vector<Case> cases {
        { "untouched e-mail placeholder", "email", "ana", "pw", "pw", "Invalid Email" },
        { "empty e-mail", "", "ana", "pw", "pw", "Invalid Email" },
        { "e-mail without a dot", "ana@example", "ana", "pw", "pw", "Invalid Email" },
        { "e-mail without @", "ana.example.org", "ana", "pw", "pw", "Invalid Email" },
        { "e-mail with a space", "ana @example.org", "ana", "pw", "pw", "Invalid Email" },
        { "e-mail with a tab", "ana\t@example.org", "ana", "pw", "pw", "Invalid Email" },
        { "e-mail with a line break", "ana@exa\nmple.org", "ana", "pw", "pw", "Invalid Email" },
        { "e-mail with a NUL-like control", juce::String ("ana@example.org") + juce::String::charToString (1), "ana", "pw", "pw", "Invalid Email" },
        { "e-mail of 10 000 characters", repeated ("a", 10000) + "@example.org", "ana", "pw", "pw", "Invalid Email" },
        { "cleared user field", good, "", "pw", "pw", "User Name Invalid" },
        { "user field placeholder of login mode", good, "username or email", "pw", "pw", "User Name Invalid" },
        { "user name with -", good, "ana-b", "pw", "pw", "User Name Invalid" },
        { "user name with a non-ASCII letter", good, juce::String::fromUTF8 ("an\xc3\xa4"), "pw", "pw", "User Name Invalid" },
        { "user name with a control character", good, "ana\x01", "pw", "pw", "User Name Invalid" },
        { "user name with a quote", good, "ana'b", "pw", "pw", "User Name Invalid" },
        { "user name with ../", good, "../ana", "pw", "pw", "User Name Invalid" },
        { "user name of 10 000 characters", good, repeated ("a", 10000), "pw", "pw", "User Name Invalid" },
        { "passwords differing in case", good, "ana", "Secret", "secret", "Passwords Don't Match" },
        { "confirmation shorter than the password", good, "ana", "secret", "secre", "Passwords Don't Match" },
        { "untouched password placeholders", good, "ana", "password", "password (confirm)", "Passwords Don't Match" },
    };

    for (const auto& c : cases)
    {
        // The static check and the form must agree on each case.
        EXPECT_EQ (LoginLayout::signUpProblem (c.email, c.userName, c.password, c.confirmation), c.notice) << c.name;

        // Through the form: a cleared field gets its placeholder back, which must fail the same way.
        fillSignUp (c.email, c.userName, c.password, c.confirmation);
        click (form->getActionButton());
        // The comparison is exact on every pass, so notices from earlier cases must not carry over
        // into this one.
        EXPECT_EQ (noticesShown(), c.notice) << c.name;
    }

    // Across all twenty cases, no register request reaches the service and nobody is signed in.
    EXPECT_TRUE (service.requestsTo (API_Adaptor::registerPath).empty());
    EXPECT_FALSE (shared().isLoggedIn());
}

TEST_F (LoginForm, SignUpInputThatMayBeSentGoesToTheServiceAsTyped)
{
    struct Case
    {
        const char* name;
        juce::String email, userName, password;
    };

    // Inputs that pass the check are sent unchanged, including the sign-up placeholder "username"
    // and a name exactly maxUserNameLength long.
    const std::vector<Case> cases {
        { "ordinary", "ana@example.org", "ana_b1", "Secret" },
        { "untouched user name placeholder of sign-up", "ana@example.org", "username", "Secret" },
        { "short password that matches", "ana@example.org", "ana", "a" },
        { "longest user name", "ana@example.org", repeated ("b", LoginLayout::maxUserNameLength), "Secret" },
    };

    for (const auto& c : cases)
    {
        // An empty string from signUpProblem means that nothing is wrong.
        EXPECT_EQ (LoginLayout::signUpProblem (c.email, c.userName, c.password, c.password), "") << c.name;

        service.clearRecords();
        // Clearing the user data keeps the previous case's successful sign-up from leaving an
        // account behind.
        userData().removeAllProperties (nullptr);
        fillSignUp (c.email, c.userName, c.password, c.password);
        click (form->getActionButton());

        const auto sent = service.requestsTo (API_Adaptor::registerPath);
        // Exactly one register request must reach the service for each click.
        ASSERT_EQ (sent.size(), 1u) << c.name;
        EXPECT_EQ (sent[0].method, "POST");
        // The body must hold exactly these three fields and no others.
        EXPECT_EQ (sent[0].fieldNames(), (std::vector<std::string> { "email", "password", "user_name" })) << c.name;
        EXPECT_EQ (sent[0].field ("email"), c.email.toStdString()) << c.name;
        EXPECT_EQ (sent[0].field ("password"), c.password.toStdString()) << c.name;
        EXPECT_EQ (sent[0].field ("user_name"), c.userName.toStdString()) << c.name;
        // Other notices may come with it, so the test only looks for the success notice.
        EXPECT_TRUE (takeNotices().contains ("Success!!")) << c.name;
    }
}

//==============================================================================
TEST_F (LoginForm, LoginSendsWhatWasTypedWithoutCheckingIt)
{
    // Every login that reaches the service is refused with this text, so "No such user" proves the
    // request arrived.
    service.script (API_Adaptor::loginPath, jsonReply ("{\"error_message\": \"No such user\"}"));
    storeEarlierAccountAndSettings();
    // Taken after the earlier account is stored; after every case, the user data must still be
    // equivalent to this copy.
    const auto before = userData().createCopy();

    struct Case
    {
        juce::String loginName, password;
        bool received;
        juce::String notice;
    };

    // The local service, like many servers, takes no form of more than 8192 bytes: a status that
    // is no answer.
    const std::vector<Case> cases {
        { "username or email", "password", true, "No such user" },
        { repeated ("n", 3000), repeated ("p", 3000), true, "No such user" },
        { "ana\n\t\x01@example.org", "pass\x02word", true, "No such user" },
        { "' OR 1=1 --", "\"; ../*?", true, "No such user" },
        { repeated ("n", 10000), repeated ("p", 10000), false, "Network Error" },
    };

    for (const auto& c : cases)
    {
        service.clearRecords();
        fillLogin (c.loginName, c.password);
        click (form->getActionButton());

        const auto sent = service.requestsTo (API_Adaptor::loginPath);
        // On failure the name's length is printed instead of the name, so the output stays short
        // for long names.
        ASSERT_EQ (sent.size(), c.received ? 1u : 0u) << c.loginName.length();

        if (c.received)
        {
            // Whatever was typed in the user field goes out as the "email" field.
            EXPECT_EQ (sent[0].field ("email"), c.loginName.toStdString());
            EXPECT_EQ (sent[0].field ("password"), c.password.toStdString());
        }

        EXPECT_EQ (noticesShown(), c.notice) << c.loginName.length();
        EXPECT_TRUE (userData().isEquivalentTo (before));
    }
}

//==============================================================================
TEST_F (LoginForm, LoginMergesTheReplyAndTheUserInfoAndAnnouncesTheChange)
{
    storeEarlierAccountAndSettings();
    // Counts the change messages the form sends. They arrive through the message loop, so they are
    // read only after pumping messages.
    ChangeCounter changes (*form);

    fillLogin ("ana@example.org", typedPassword);
    click (form->getActionButton());

    EXPECT_EQ (noticesShown(), "Success!!");

    const auto login = service.requestsTo (API_Adaptor::loginPath);
    ASSERT_EQ (login.size(), 1u);
    EXPECT_EQ (login[0].field ("email"), "ana@example.org");
    EXPECT_EQ (login[0].field ("password"), typedPassword.toStdString()) << "the request carries the password";

    // A successful login is followed by one user-info request for the e-mail that just signed in.
    const auto info = service.requestsTo (API_Adaptor::userInfoPath);
    ASSERT_EQ (info.size(), 1u);
    EXPECT_EQ (info[0].field ("user_email"), "ana@example.org") << "asked for the account that just signed in";

    // The id 42 and the name "Test User" come from the service's unscripted replies. They replace
    // the earlier account's id and name, while the headline ends up empty.
    EXPECT_EQ (shared().getUserId(), 42);
    EXPECT_EQ ((int) userData()["userId"], 42);
    EXPECT_EQ (shared().getUserEmail(), "ana@example.org");
    EXPECT_EQ (userData()["name"].toString(), "Test User");
    EXPECT_EQ (userData()["headline"].toString(), "");
    expectOtherProductAndEditorSettingsKept();
    // The 12.5 stored for the earlier account is reset to 0.0.
    EXPECT_EQ ((double) shared().marketplaceUserData["balance"], 0.0) << "the earlier account's credit is not the new account's";

    // The account page lays itself out again on this message, and finds a signed-in user.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return changes.count > 0; }));
    // Checked only after the change message arrives, matching the order in which the account page
    // reacts.
    EXPECT_TRUE (shared().isLoggedIn());
}

TEST_F (LoginForm, PasswordIsNeitherKeptInTheUserDataNorWrittenToDisk)
{
    storeEarlierAccountAndSettings();

    // Sign-up runs second, after the login case has already signed in; the fill helper switches
    // the mode.
    for (const auto signUp : { false, true })
    {
        if (signUp)
            fillSignUp ("ana@example.org", "ana", typedPassword, typedPassword);
        else
            fillLogin ("ana@example.org", typedPassword);

        click (form->getActionButton());
        // Discards this round's notices, so only the stored data is checked.
        takeNotices();

        ASSERT_TRUE (shared().isLoggedIn()) << (signUp ? "sign-up" : "login");
        // On failure, prints the whole tree so the stray property can be found.
        EXPECT_FALSE (holdsPassword (userData(), typedPassword)) << userData().toXmlString();

        // The data is saved first, so the file on disk reflects the account just signed in.
        ASSERT_TRUE (shared().saveUserData());
        const auto file = MySharedData::userDataFile();
        ASSERT_TRUE (file.existsAsFile());
        // The saved file may contain neither the word "password" as a key nor the typed text.
        EXPECT_FALSE (fileHolds (file, "password")) << (signUp ? "sign-up" : "login");
        EXPECT_FALSE (fileHolds (file, typedPassword)) << (signUp ? "sign-up" : "login");
    }
}

TEST_F (LoginForm, FailedRefusedOrUnreadableAccountRequestsChangeNothing)
{
    using Failure = LocalTestService::Failure;

    struct Case
    {
        const char* name;
        LocalTestService::Script script;
        juce::String notice;
    };

    // Only a name, so the cases read as refusals; it builds the same JSON reply.
    auto refusal = [] (const std::string& json) { return jsonReply (json); };

    // The service answered: a refusal without a text of its own is told as the form's refusal.
    const juce::String refusedByTheService ("(refused)");

    const std::vector<Case> cases {
        { "refused", refusal ("{\"error_message\": \"Wrong password\"}"), "Wrong password" },
        { "an empty text is no refusal", refusal ("{\"error_message\": \"\"}"), "Network Error" },
        { "refused with an object for a text", refusal ("{\"error_message\": {\"code\": 3}}"), refusedByTheService },
        { "refused with a number for a text", refusal ("{\"error_message\": 402}"), refusedByTheService },
        { "refused with true for a text", refusal ("{\"error_message\": true}"), refusedByTheService },
        { "refused with 0 for a text", refusal ("{\"error_message\": 0, \"id\": 42, \"email\": \"ana@example.org\"}"), refusedByTheService },
        { "refused with control characters", refusal ("{\"error_message\": \"Bad\\n\\u0007login\"}"), "Bad login" },
        { "only blanks and control characters are no refusal", refusal ("{\"error_message\": \" \\n\\t\\u0007 \"}"), "Network Error" },
        { "dropped connection", failingWith (Failure::dropConnection), "Network Error" },
        { "garbage", failingWith (Failure::garbage), "Network Error" },
        { "an HTML page", failingWith (Failure::htmlPage), "Network Error" },
        { "an empty body", failingWith (Failure::emptyBody), "Network Error" },
        { "a server error", failingWith (Failure::none, 500), "Network Error" },
        { "a list for an object", refusal ("[{\"id\": 42}]"), "Network Error" },
        { "an empty object", refusal ("{}"), "Network Error" },
        { "no id", refusal ("{\"email\": \"ana@example.org\"}"), "Network Error" },
        { "an id that is no number", refusal ("{\"id\": \"forty-two\", \"email\": \"ana@example.org\"}"), "Network Error" },
        { "an id that is an object", refusal ("{\"id\": {\"value\": 42}, \"email\": \"ana@example.org\"}"), "Network Error" },
        { "the signed-out id", refusal ("{\"id\": -1, \"email\": \"ana@example.org\"}"), "Network Error" },
    };

    storeEarlierAccountAndSettings();
    const auto before = userData().createCopy();
    const auto marketplaceBefore = shared().marketplaceUserData.createCopy();
    ChangeCounter changes (*form);

    for (const auto signUp : { false, true })
    {
        for (const auto& c : cases)
        {
            // Each mode scripts its own path, so the same failure is tried for both login and
            // sign-up.
            const auto path = signUp ? API_Adaptor::registerPath : API_Adaptor::loginPath;
            service.script (path, c.script);
            service.clearRecords();

            if (signUp)
                fillSignUp ("ana@example.org", "ana", typedPassword, typedPassword);
            else
                fillLogin ("ana@example.org", typedPassword);

            click (form->getActionButton());
            const auto what = juce::String (signUp ? "sign-up, " : "login, ") + c.name;

            const auto refusedNotice = signUp ? "The service refused the sign-up" : "The service refused the login";
            // The "(refused)" marker stands for the mode's own refusal text.
            EXPECT_EQ (noticesShown(), c.notice == refusedByTheService ? juce::String (refusedNotice) : c.notice) << what;
            EXPECT_EQ (service.requestsTo (path).size(), 1u) << what;
            // A failed account request is never followed by a user-info request.
            EXPECT_TRUE (service.requestsTo (API_Adaptor::userInfoPath).empty()) << what;
            EXPECT_TRUE (userData().isEquivalentTo (before)) << what << "\n"
                                                             << userData().toXmlString();
            EXPECT_TRUE (shared().marketplaceUserData.isEquivalentTo (marketplaceBefore)) << what;
        }
    }

    // After 38 failed attempts, the pumped message loop must have delivered no change message at
    // all.
    pumpMessagesFor (100);
    EXPECT_EQ (changes.count, 0);
}

TEST_F (LoginForm, AccountRequestsToAStoppedServiceChangeNothing)
{
    // A service is started in an inner scope only to obtain a real address; it stops when the
    // scope ends, so nothing listens there.
    juce::String stoppedAddress;
    {
        LocalTestService stopped;
        stoppedAddress = stopped.getAddress();
    }
    // All three service addresses point at the stopped service, so every request the form makes
    // fails to connect.
    ServiceAddresses::setActive (ServiceAddresses (stoppedAddress, stoppedAddress, stoppedAddress));

    storeEarlierAccountAndSettings();
    const auto before = userData().createCopy();

    for (const auto signUp : { false, true })
    {
        if (signUp)
            fillSignUp ("ana@example.org", "ana", typedPassword, typedPassword);
        else
            fillLogin ("ana@example.org", typedPassword);

        click (form->getActionButton());
        // Neither mode may change the user data when it cannot connect; both show "Network Error".
        EXPECT_EQ (noticesShown(), "Network Error") << (signUp ? "sign-up" : "login");
        EXPECT_TRUE (userData().isEquivalentTo (before)) << userData().toXmlString();
    }
}

TEST_F (LoginForm, AccountReplyReachesOnlyTheAccountsOwnFields)
{
    // A reply that tries to carry the password, the library folder and the editor's settings.
    service.script (API_Adaptor::loginPath,
                    jsonReply ("{\"id\": 42, \"email\": \"ana@example.org\", \"password\": \"from-the-reply\", \"directory\": \"/etc\","
                               " \"Padmira\": {\"UIcolor\": \"ff000000\", \"width\": 1}, \"Keyzone\": {\"version\": 0},"
                               " \"Marvessa\": {\"email\": \"ana@market.example\", \"balance\": 3},"
                               " \"padding\": \""
                               + std::string (100000, 'p') + "\", \"presets\": [{\"id\": 1}], \"pagination\": {\"page\": 1}}"));
    storeEarlierAccountAndSettings();
    // The library folder stored earlier must survive the reply's "/etc".
    const auto directory = userData()["directory"];

    fillLogin ("ana", typedPassword);
    click (form->getActionButton());
    takeNotices();

    ASSERT_TRUE (shared().isLoggedIn());
    // Keys that the user data never kept, such as the password, the 100 000-character padding and
    // the lists, are not copied in.
    EXPECT_FALSE (userData().hasProperty ("password"));
    EXPECT_FALSE (userData().hasProperty ("padding"));
    EXPECT_FALSE (userData().getChildWithName ("presets").isValid());
    EXPECT_FALSE (userData().getChildWithName ("pagination").isValid());
    EXPECT_EQ (userData()["directory"], directory);
    expectOtherProductAndEditorSettingsKept();
    // Only the marketplace child comes from the reply: its e-mail and balance of 3 replace the
    // stored ones, and it stays a child of the user data.
    EXPECT_EQ (shared().marketplaceUserData["email"].toString(), "ana@market.example") << "the marketplace account is the account's own";
    EXPECT_EQ ((double) shared().marketplaceUserData["balance"], 3.0);
    EXPECT_EQ (shared().marketplaceUserData.getParent(), userData());
}

TEST_F (LoginForm, ALoginKeepsTheStoreCountsAndNoFieldLongerThanAReplyMayLeaveBehind)
{
    // A name of 1 M characters (fifteen times what an account field keeps, and a reply that
    // arrives within the login's time-out on a loaded machine under a sanitizer), shown in the
    // profile as its start, and the store's counts.
    const auto huge = repeated ("n", 1000 * 1000);
    // The store counts ride inside the marketplace object of the login reply.
    const std::string store = R"("Marvessa": {"email": "ana@market.example", "balance": 3, "owned_clips": 4, "owned_packs": 2})";
    service.script (API_Adaptor::loginPath, jsonReply (R"({"id": 42, "email": "ana@example.org", "headline": "Keys", "name": ")" + huge.toStdString() + "\", " + store + "}"));
    // A matching user-info reply, so nothing in this test comes from another account.
    service.script (API_Adaptor::userInfoPath, jsonReply ("{\"userId\": 42, \"email\": \"ana@example.org\"}"));

    fillLogin ("ana@example.org", typedPassword);
    click (form->getActionButton());
    takeNotices();

    ASSERT_TRUE (shared().isLoggedIn());
    EXPECT_EQ (userData()["headline"].toString(), "Keys");
    // The million-character name is dropped rather than stored, while the short headline is kept.
    EXPECT_FALSE (userData().hasProperty ("name"));

    const auto marketplace = shared().marketplaceUserData;
    EXPECT_EQ ((int) marketplace["owned_clips"], 4);
    EXPECT_EQ ((int) marketplace["owned_packs"], 2);

    ASSERT_TRUE (shared().saveUserData());
    // Saving must not write out a long reply text; the file stays under 10 000 bytes.
    EXPECT_LT (MySharedData::userDataFile().getSize(), 10000) << "the user file holds no reply's long text";

    // Signed out, nothing of the account is left.
    shared().signOut();
    EXPECT_EQ (marketplace.getNumProperties(), 0);
    EXPECT_FALSE (userData().hasProperty ("headline"));
}

TEST_F (LoginForm, UserInfoOfAnotherAccountOrARefusalNeverReplacesTheSignedInAccount)
{
    struct Case
    {
        const char* what;
        std::string reply;
        const char* notice;
    };

    // Each user-info reply carries someone else's id, name or headline: once under a different
    // e-mail, once with a refusal text and once with a refusal that is not text. The login itself
    // succeeds, so each notice follows "Success!!" joined by " | ".
    const Case cases[] {
        { "another e-mail", R"({"userId": 66, "email": "mallory@example.org", "name": "Mallory", "headline": "Not Ana"})", "Network Error" },
        { "a refusal", R"({"error_message": "Come back later", "userId": 66, "email": "ana@example.org", "name": "Mallory"})", "Come back later" },
        { "a refusal without a text", R"({"error_message": 1, "userId": 66, "email": "ana@example.org", "name": "Mallory"})", "Network Error" },
    };

    for (const auto& c : cases)
    {
        // Starting each case from empty user data shows that any userId or headline could only
        // have come from this reply.
        userData().removeAllProperties (nullptr);
        service.script (API_Adaptor::userInfoPath, jsonReply (c.reply));

        fillLogin ("ana@example.org", typedPassword);
        click (form->getActionButton());

        EXPECT_EQ (noticesShown(), juce::String ("Success!! | ") + c.notice) << c.what;
        EXPECT_EQ (userData()["email"].toString(), "ana@example.org") << c.what;
        // The login's own id and e-mail stay in place.
        EXPECT_EQ (shared().getUserId(), 42) << c.what << ": the login's own fields stay";

        // None of the rejected reply's fields is merged into the user data.
        EXPECT_FALSE (userData().hasProperty ("userId")) << c.what;
        EXPECT_FALSE (userData().hasProperty ("headline")) << c.what;
        EXPECT_NE (userData()["name"].toString(), "Mallory") << c.what;
    }
}

TEST_F (LoginForm, UserInfoWithoutANameGetsTheTypedNameSentToTheProfile)
{
    // The user info arrives with an empty name.
    service.script (API_Adaptor::userInfoPath, jsonReply ("{\"userId\": 42, \"email\": \"ana@example.org\", \"name\": \"\"}"));

    fillSignUp ("ana@example.org", "ana_b", typedPassword, typedPassword);
    click (form->getActionButton());
    takeNotices();

    // An empty name makes the form send one profile update carrying the typed user name and the
    // e-mail, without the password.
    const auto profile = service.requestsTo (API_Adaptor::setUserInfoPath);
    ASSERT_EQ (profile.size(), 1u);
    EXPECT_EQ (profile[0].field ("name"), "ana_b");
    EXPECT_EQ (profile[0].field ("user_email"), "ana@example.org");
    EXPECT_FALSE (profile[0].hasField ("password"));
    EXPECT_EQ ((int) userData()["userId"], 42);
}

TEST_F (LoginForm, UserInfoThatFailsShowsNetworkErrorAndKeepsTheSignedInAccount)
{
    // Garbage, a reply with no userId and a dropped connection each make the user-info step fail
    // after the login has succeeded.
    for (const auto& script : { failingWith (LocalTestService::Failure::garbage), jsonReply ("{\"email\": \"ana@example.org\"}"),
                                failingWith (LocalTestService::Failure::dropConnection) })
    {
        userData().removeAllProperties (nullptr);
        service.script (API_Adaptor::userInfoPath, script);

        fillLogin ("ana@example.org", typedPassword);
        click (form->getActionButton());

        EXPECT_EQ (noticesShown(), "Success!! | Network Error");
        EXPECT_EQ (shared().getUserId(), 42) << "the login's own fields stay";
        // The login's fields stay in place, but no userId from user info is added.
        EXPECT_FALSE (userData().hasProperty ("userId"));
    }
}

TEST_F (LoginForm, LongRefusalIsShownShortenedOnOneLine)
{
    // A refusal text of 10 000 characters.
    service.script (API_Adaptor::loginPath, jsonReply ("{\"error_message\": \"" + repeated ("x", 10000).toStdString() + "\"}"));

    fillLogin ("ana", typedPassword);
    click (form->getActionButton());

    const auto shown = takeNotices();
    ASSERT_EQ (shown.size(), 1);
    // Shown as a single notice, cut to maxShownCharacters followed by "...".
    EXPECT_EQ (shown[0], repeated ("x", DisplayWindow::maxShownCharacters) + "...");
}

//==============================================================================
TEST_F (LoginForm, TogglesSwitchTheFieldsTextsAndLayout)
{
    // The fixture's form, built while no e-mail is stored, opens in sign-up mode with its four
    // prompts.
    EXPECT_TRUE (form->isSignUpMode()) << "nobody signed in yet";
    EXPECT_EQ (form->getEmailField().getText(), "email");
    EXPECT_EQ (form->getUserField().getText(), "username");
    EXPECT_EQ (form->getPasswordField().getText(), "password");
    EXPECT_EQ (form->getConfirmationField().getText(), "password (confirm)");
    EXPECT_EQ (form->getActionButton().getButtonText(), "Register");
    EXPECT_TRUE (form->getEmailField().isVisible());
    EXPECT_TRUE (form->getConfirmationField().isVisible());
    EXPECT_TRUE (form->getSignUpToggle().getToggleState());
    EXPECT_FALSE (form->getLoginToggle().getToggleState());

    // The toggles split the top row 100 and 100; below them, each field and the button take a
    // full-width row 20 high, 30 pixels apart.
    EXPECT_EQ (form->getSignUpToggle().getBounds(), juce::Rectangle<int> (0, 0, 100, 20));
    EXPECT_EQ (form->getLoginToggle().getBounds(), juce::Rectangle<int> (100, 0, 100, 20));
    EXPECT_EQ (form->getEmailField().getBounds(), juce::Rectangle<int> (0, 30, 200, 20));
    EXPECT_EQ (form->getUserField().getBounds(), juce::Rectangle<int> (0, 60, 200, 20));
    EXPECT_EQ (form->getPasswordField().getBounds(), juce::Rectangle<int> (0, 90, 200, 20));
    EXPECT_EQ (form->getConfirmationField().getBounds(), juce::Rectangle<int> (0, 120, 200, 20));
    EXPECT_EQ (form->getActionButton().getBounds(), juce::Rectangle<int> (0, 150, 200, 20));

    // Login mode hides the e-mail and confirmation fields and gives the user field its login
    // prompt.
    click (form->getLoginToggle());
    EXPECT_FALSE (form->isSignUpMode());
    EXPECT_TRUE (form->getLoginToggle().getToggleState());
    EXPECT_FALSE (form->getEmailField().isVisible());
    EXPECT_FALSE (form->getConfirmationField().isVisible());
    EXPECT_EQ (form->getUserField().getText(), "username or email");
    EXPECT_EQ (form->getActionButton().getButtonText(), "Login");

    // Clicking a toggle that is already on does not switch the mode back.
    click (form->getLoginToggle());
    EXPECT_FALSE (form->isSignUpMode()) << "a toggle that is on stays on";

    click (form->getSignUpToggle());
    EXPECT_TRUE (form->isSignUpMode());
    EXPECT_EQ (form->getActionButton().getButtonText(), "Register");

    // In the style sheet's button look, whose captions read in both colour modes.
    for (auto light : { false, true })
    {
        // Each colour mode is tried on the style sheet's default base colour.
        useScheme (juce::Colour (StyleSheet::defaultBaseColour), light);

        // Each button must render exactly like a plain TextButton with the same text, edges,
        // toggle state, bounds and press state.
        for (auto* b : { &form->getSignUpToggle(), &form->getLoginToggle(), &form->getActionButton() })
        {
            juce::TextButton plain { b->getButtonText() };
            plain.setConnectedEdges (b->getConnectedEdgeFlags());
            plain.setToggleState (b->getToggleState(), juce::dontSendNotification);
            plain.setBounds (b->getBounds());
            plain.setState (b->getState()); // a click flashes its button down for a moment
            EXPECT_TRUE (sameImages (renderComponent (*b), renderComponent (plain))) << b->getButtonText() << (light ? " light" : " dark");
        }
    }
}

TEST_F (LoginForm, StoredEmailOpensTheFormInLoginModeWithThatEmail)
{
    // A stored e-mail opens a new form in login mode, with the e-mail in both the e-mail and user
    // fields.
    userData().setProperty ("email", "ana@example.org", nullptr);
    LoginLayout remembered;

    EXPECT_FALSE (remembered.isSignUpMode());
    EXPECT_EQ (remembered.getEmailField().getText(), "ana@example.org");
    EXPECT_EQ (remembered.getUserField().getText(), "ana@example.org");
    EXPECT_EQ (remembered.getActionButton().getButtonText(), "Login");

    // The placeholder e-mail counts as nobody stored, so the form opens in sign-up mode with its
    // prompt.
    userData().setProperty ("email", MySharedData::placeholderEmail, nullptr);
    LoginLayout signedOut;
    EXPECT_TRUE (signedOut.isSignUpMode());
    EXPECT_EQ (signedOut.getEmailField().getText(), "email");
}

TEST_F (LoginForm, ClearedFieldsGetTheirPlaceholderAndItsLookBack)
{
    // The prompt look is italic text at half alpha, 128 of 255.
    auto isPlaceholderLook = [] (juce::Label& field) {
        return field.getFont().isItalic() && field.findColour (StyleSheet::textColourId).getAlpha() == 128;
    };

    auto& fields = *form;
    const std::vector<std::pair<juce::Label*, juce::String>> placeholders {
        { &fields.getEmailField(), "email" },
        { &fields.getUserField(), "username or email" },
        { &fields.getPasswordField(), "password" },
        { &fields.getConfirmationField(), "password (confirm)" },
    };

    // Typed text uses the normal look, with a height of 12 and full alpha. Clearing the field
    // restores its prompt and the prompt look.
    for (auto& [field, placeholder] : placeholders)
    {
        field->setText ("typed", juce::sendNotificationSync);
        EXPECT_FALSE (isPlaceholderLook (*field)) << placeholder;
        EXPECT_EQ (field->getFont().getHeight(), 12.0f);
        EXPECT_EQ (field->findColour (StyleSheet::textColourId).getAlpha(), 255);

        field->setText ({}, juce::sendNotificationSync);
        EXPECT_EQ (field->getText(), placeholder);
        EXPECT_TRUE (isPlaceholderLook (*field)) << placeholder;
    }
}

TEST_F (LoginForm, PasswordFieldsAreEmptiedAfterEveryAccountReplyAndWheneverTheFormIsShown)
{
    using Failure = LocalTestService::Failure;

    struct Case
    {
        const char* name;
        bool signUp;
        LocalTestService::Script script;
    };

    // An empty script leaves the service's default, which accepts the request. Each mode is tried
    // with acceptance, refusal and a failed transport.
    const std::vector<Case> cases {
        { "login accepted", false, {} },
        { "login refused", false, jsonReply ("{\"error_message\": \"Wrong password\"}") },
        { "login without a reply", false, failingWith (Failure::dropConnection) },
        { "sign-up accepted", true, {} },
        { "sign-up refused", true, jsonReply ("{\"error_message\": \"Taken\"}") },
        { "sign-up without a reply", true, failingWith (Failure::none, 500) },
    };

    auto expectEmptied = [this] (const juce::String& what) {
        EXPECT_EQ (form->getPasswordField().getText(), "password") << what;
        EXPECT_EQ (form->getConfirmationField().getText(), "password (confirm)") << what;
    };

    for (const auto& c : cases)
    {
        // Each case starts signed out, so the login or sign-up really runs.
        shared().clearUserData();
        service.script (c.signUp ? API_Adaptor::registerPath : API_Adaptor::loginPath, c.script);

        if (c.signUp)
            fillSignUp ("ana@example.org", "ana", typedPassword, typedPassword);
        else
            fillLogin ("ana@example.org", typedPassword);

        click (form->getActionButton());
        takeNotices();
        // Whatever the outcome, both password fields are back to their prompts.
        expectEmptied (c.name);
    }

    // Signed out on the same open page: the form is hidden while signed in and shown again.
    shared().clearUserData();
    fillLogin ("ana@example.org", typedPassword);
    // The confirmation field is filled as well, although login mode hides it, so hiding and
    // showing the form must empty it too.
    form->getConfirmationField().setText (typedPassword, juce::sendNotificationSync);
    form->setVisible (false);
    form->setVisible (true);
    expectEmptied ("shown again");
}

TEST_F (LoginForm, PasswordPromptsShowAsTheyStandAndWhatIsTypedAsStars)
{
    // The form as a user first sees it, in sign-up mode.
    auto& password = form->getPasswordField();
    auto& confirmation = form->getConfirmationField();

    // Renders a plain label with the field's bounds, font and text colour, and compares it with
    // the field pixel for pixel.
    auto drawnAs = [] (juce::Label& field, const juce::String& text) {
        juce::Label plain ("plain", text);
        plain.setBounds (field.getBounds());
        plain.setFont (field.getFont());
        plain.setColour (StyleSheet::textColourId, field.findColour (StyleSheet::textColourId));
        return sameImages (renderComponent (field), renderComponent (plain));
    };

    // Prompts are drawn as plain text, not masked.
    for (auto* field : { &password, &confirmation })
    {
        const auto prompt = field->getText();
        EXPECT_TRUE (drawnAs (*field, prompt)) << prompt;
        EXPECT_FALSE (drawnAs (*field, repeated ("*", prompt.length()))) << prompt;
    }

    // Typed text is masked, even when it reads like a prompt; cleared, the prompt shows again.
    for (const auto* typed : { "hunter2", "password", "password (confirm)" })
    {
        for (auto* field : { &password, &confirmation })
        {
            field->setText (typed, juce::sendNotificationSync);
            EXPECT_TRUE (drawnAs (*field, repeated ("*", field->getText().length()))) << typed;
            EXPECT_FALSE (drawnAs (*field, typed)) << typed;
        }
    }

    // Clearing the field brings the readable prompt back.
    password.setText ({}, juce::sendNotificationSync);
    EXPECT_TRUE (drawnAs (password, "password"));
}

TEST_F (LoginForm, PasswordFieldsNeverShowTheirText)
{
    auto& password = form->getPasswordField();
    EXPECT_EQ (password.getName(), "password");
    EXPECT_EQ (form->getConfirmationField().getName(), "password2");

    // The star label gets one star for each character of the typed password.
    juce::Label stars ("password", repeated ("*", typedPassword.length()));
    stars.setBounds (password.getBounds());

    password.setText (typedPassword, juce::sendNotificationSync);
    // The font and colour are copied after setText, because typing replaces the italic, half-alpha
    // prompt look.
    stars.setFont (password.getFont());
    stars.setColour (StyleSheet::textColourId, password.findColour (StyleSheet::textColourId));
    EXPECT_TRUE (sameImages (renderComponent (password), renderComponent (stars))) << "drawn as one star per character";

    // The editor that opens on a click masks what is typed, in both password fields.
    form->addToDesktop (0);
    form->setVisible (true);

    for (auto* field : { &form->getPasswordField(), &form->getConfirmationField() })
    {
        field->showEditor();
        auto* editor = field->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        // The editor masks input with '*'.
        EXPECT_EQ (editor->getPasswordCharacter(), (juce::juce_wchar) '*');
        // Passing true discards whatever the editor holds.
        field->hideEditor (true);
    }

    form->removeFromDesktop();
}

//==============================================================================
TEST_F (LoginForm, SnapshotsOfBothFacesInBothColourModes)
{
    // Indexed as [signUp][light], so [0][0] is login dark and [1][0] is sign-up dark.
    juce::Image images[2][2];

    for (const auto signUp : { true, false })
    {
        click (signUp ? form->getSignUpToggle() : form->getLoginToggle());
        // The typed password is drawn masked in both faces.
        form->getPasswordField().setText (typedPassword, juce::sendNotificationSync);

        for (const auto light : { false, true })
        {
            useScheme (juce::Colour (StyleSheet::defaultBaseColour), light);
            // Tells the form's components that the scheme changed, so they repaint in its colours.
            form->sendLookAndFeelChange();

            // A height of 180 covers every row down to the action button, which ends at 170.
            juce::Image image (juce::Image::ARGB, form->getWidth(), 180, true, juce::SoftwareImageType());
            {
                juce::Graphics g (image);
                g.fillAll (styleSheet().findColour (StyleSheet::backgroundColourId));
                form->paintEntireComponent (g, true);
            }

            const auto name = juce::String ("login-form-") + (signUp ? "signup" : "login") + (light ? "-light.png" : "-dark.png");
            images[signUp][light] = writeSnapshot (image, name);
            ASSERT_TRUE (images[signUp][light].isValid()) << name;
        }
    }

    // The login face must differ between dark and light, and in dark mode it must differ from the
    // sign-up face.
    EXPECT_FALSE (sameImages (images[0][0], images[0][1]));
    EXPECT_FALSE (sameImages (images[0][0], images[1][0]));
}
