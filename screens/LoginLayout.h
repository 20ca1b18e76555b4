#pragma once

#include "core/MySharedData.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The login and sign-up form of the account page, shown while nobody is signed in.

    Two toggles choose the mode ("Sign Up" or "Login"); four one-line fields take the e-mail, the
    user name (or, when logging in, the user name or e-mail), the password and its confirmation;
    the action button ("Register" or "Login") sends the request at once and waits for it. An
    accepted account replaces the previous account's fields in the shared user data, and the form
    sends a change message so that the account page can switch to its signed-in face.

    The typed password goes into the request and nowhere else: it is never put into the user data
    (which is written to disk) nor shown, as both password fields mask their text. A login that
    fails or is refused leaves the user data exactly as it was.

    Message thread only. The requests block the message thread up to their time-outs.
*/
class LoginLayout : public juce::Component,
                    public juce::ChangeBroadcaster,
                    public juce::Button::Listener,
                    public juce::Label::Listener
{
public:
    LoginLayout();
    ~LoginLayout() override;

    /** Shows the fields and texts of the current mode and lays the form out. */
    void updateMode();

    /** Gives each field its placeholder look (while it holds its placeholder word) or its normal one. */
    void updateFieldStyles();

    /** Puts the prompts back into both password fields: after every account reply, and whenever
        the form is shown, so that a typed password never waits for the next person at the screen. */
    void emptyPasswordFields();

    bool isSignUpMode() const { return signUpToggle.getToggleState(); }

    void visibilityChanged() override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;

    /** The message for sign-up input that must not be sent, or an empty text when it may be. */
    static juce::String signUpProblem (const juce::String& email, const juce::String& userName,
                                       const juce::String& password, const juce::String& confirmation);

    /** Shows a notice over a component (the form's own checks use it). */
    static void showMessageInComponent (juce::Component& component, const juce::String& text);

    juce::Label& getEmailField() noexcept { return emailField; }
    juce::Label& getUserField() noexcept { return userField; }
    juce::Label& getPasswordField() noexcept { return passwordField; }
    juce::Label& getConfirmationField() noexcept { return confirmationField; }
    juce::TextButton& getSignUpToggle() noexcept { return signUpToggle; }
    juce::TextButton& getLoginToggle() noexcept { return loginToggle; }
    juce::TextButton& getActionButton() noexcept { return actionButton; }

    static constexpr const char* emailPlaceholder = "email";
    static constexpr const char* userNamePlaceholder = "username";
    static constexpr const char* loginNamePlaceholder = "username or email";
    static constexpr const char* passwordPlaceholder = "password";
    static constexpr const char* confirmationPlaceholder = "password (confirm)";

    static constexpr const char* invalidEmailNotice = "Invalid Email";
    static constexpr const char* invalidUserNameNotice = "User Name Invalid";
    static constexpr const char* passwordMismatchNotice = "Passwords Don't Match";
    static constexpr const char* successNotice = "Success!!";
    static constexpr const char* networkErrorNotice = "Network Error";

    /** What the user is told of a refusal without a text to show: the service answered. */
    static constexpr const char* loginRefusedNotice = "The service refused the login";
    static constexpr const char* signUpRefusedNotice = "The service refused the sign-up";

    /** Longest e-mail address that mail can carry, and longest user name the form sends. */
    static constexpr int maxEmailLength = 254;
    static constexpr int maxUserNameLength = 150;

private:
    void signUp();
    void logIn();

    /** Takes an accepted sign-up or login reply; false (after telling the user) when the reply is
        a refusal or no answer at all. */
    bool takeAccountReply (const juce::ValueTree& reply);

    /** The previous account's fields make way for the new account's. */
    void replaceAccount (const juce::ValueTree& reply);

    /** Asks for the signed-in account's data and takes it when it is that account's: a
        refusal, or data naming another e-mail, is told and changes nothing. */
    void fetchUserInfo();
    void setFieldStyle (juce::Label&, bool placeholderLook);

    /** Puts a password field's prompt in, marked for the style sheet as a prompt, not a password. */
    static void showPrompt (juce::Label& field, const char* prompt);

    juce::Label emailField, userField, passwordField, confirmationField;
    juce::TextButton signUpToggle, loginToggle, actionButton;
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoginLayout)
};
