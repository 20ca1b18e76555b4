/*
 * Runs the sign-up and login form. The constructor wires the four labels and three buttons to this
 * object as their listener, fills the fields from the stored e-mail, and picks the mode from
 * whether that e-mail is usable. Every mode change goes through updateMode, which shows or hides
 * fields, rewrites the user field and the action text, and lays out; updateFieldStyles then dims
 * the fields still holding a placeholder. The action button checks sign-up input, sends the
 * request through a short-lived API_Adaptor, clears both password fields, and passes the reply to
 * takeAccountReply, which replaces the shared account data and broadcasts only on success;
 * fetchUserInfo follows.
 */
#include "screens/LoginLayout.h"

#include "core/ControlCharacter.h"
#include "ui/DisplayWindow.h"
#include "ui/StyleSheet.h"
#include "web/API_Adaptor.h"
#include "web/ApiResult.h"
#include "web/ServiceRequestValues.h"

namespace
{
    // The plain and the italic placeholder font share this height, so a field keeps its size when
    // its look changes.
    constexpr float fieldFontHeight = 12.0f;

    // Read from the default look and feel at each call, so the field setup and every style update
    // start from the same base colour.
    juce::Colour styleSheetTextColour()
    {
        return juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::textColourId);
    }

    // Only ASCII letters, digits and underscore pass; any other character, accented letters
    // included, makes signUpProblem reject the name.
    bool isUserNameCharacter (juce::juce_wchar c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
} // namespace

LoginLayout::LoginLayout()
{
    const auto stored = sharedData->getUserEmail();

    // Each field starts editing on a single click and keeps its typed text when focus leaves; the
    // destructor removes the listeners added here.
    for (auto* field : { &emailField, &userField, &passwordField, &confirmationField })
    {
        field->setColour (juce::TextEditor::textColourId, styleSheetTextColour());
        field->setEditable (true, false, false);
        field->addListener (this);
        addAndMakeVisible (*field);
    }

    emailField.setText (ServiceRequestValues::isEmailSet (stored) ? stored : juce::String (emailPlaceholder), juce::dontSendNotification);
    userField.setText (loginNamePlaceholder, juce::dontSendNotification);
    passwordField.setName ("password");
    confirmationField.setName ("password2");
    // Both password fields start with their prompt, marked as a prompt, before the mode and styles
    // are chosen.
    emptyPasswordFields();

    signUpToggle.setButtonText ("Sign Up");
    loginToggle.setButtonText ("Login");
    actionButton.setButtonText ("Login");

    for (auto* button : { &signUpToggle, &loginToggle, &actionButton })
    {
        // Connected on both sides, the toggles and the action button draw with square ends.
        button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    // The placeholder check covers a field holding "email": remembered is then false and the form
    // opens in Sign Up mode; a usable stored e-mail opens it in Login mode.
    const auto remembered = ServiceRequestValues::isEmailSet (emailField.getText()) && emailField.getText() != emailPlaceholder;
    signUpToggle.setToggleState (! remembered, juce::dontSendNotification);
    loginToggle.setToggleState (remembered, juce::dontSendNotification);

    // Styles come after updateMode because it rewrites the user field's text.
    updateMode();
    updateFieldStyles();
}

LoginLayout::~LoginLayout()
{
    for (auto* button : { &signUpToggle, &loginToggle, &actionButton })
        button->removeListener (this);

    for (auto* field : { &emailField, &userField, &passwordField, &confirmationField })
        field->removeListener (this);
}

//==============================================================================
void LoginLayout::updateMode()
{
    const auto signingUp = isSignUpMode();

    // In login mode only the user field and password show, and the user field takes a name or an
    // e-mail.
    confirmationField.setVisible (signingUp);
    emailField.setVisible (signingUp);

    if (signingUp)
    {
        // Switching mode discards whatever was typed into the user field.
        userField.setText (userNamePlaceholder, juce::dontSendNotification);
        actionButton.setButtonText ("Register");
    }
    else
    {
        const auto stored = sharedData->getUserEmail();
        userField.setText (ServiceRequestValues::isEmailSet (stored) ? stored : juce::String (loginNamePlaceholder), juce::dontSendNotification);
        actionButton.setButtonText ("Login");
    }

    // Lays out at once; resized does nothing while someone is signed in.
    resized();
}

void LoginLayout::emptyPasswordFields()
{
    showPrompt (passwordField, passwordPlaceholder);
    showPrompt (confirmationField, confirmationPlaceholder);
    updateFieldStyles();
}

void LoginLayout::showPrompt (juce::Label& field, const char* prompt)
{
    field.setText (prompt, juce::dontSendNotification);
    field.getProperties().set (StyleSheet::showsPromptProperty, true);
}

void LoginLayout::updateFieldStyles()
{
    // Matched by containment, so the login prompt "username or email" contains "username" and the
    // confirmation prompt "password (confirm)" contains "password": both prompts get the
    // placeholder look.
    setFieldStyle (userField, userField.getText().contains (userNamePlaceholder));
    setFieldStyle (passwordField, passwordField.getText().contains (passwordPlaceholder));
    setFieldStyle (confirmationField, confirmationField.getText().contains (passwordPlaceholder));
    setFieldStyle (emailField, emailField.getText().contains (emailPlaceholder));
}

void LoginLayout::setFieldStyle (juce::Label& field, bool placeholderLook)
{
    const auto text = styleSheetTextColour();

    // Placeholders are italic at alpha 128 of 255; real text is upright and opaque.
    if (placeholderLook)
    {
        field.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Italic", fieldFontHeight));
        field.setColour (StyleSheet::textColourId, text.withAlpha ((juce::uint8) 128));
    }
    else
    {
        field.setFont (juce::Font (fieldFontHeight));
        field.setColour (StyleSheet::textColourId, text.withAlpha (1.0f));
    }
}

//==============================================================================
void LoginLayout::visibilityChanged()
{
    // Whoever comes to the screen next finds no password to send again.
    if (isVisible())
        emptyPasswordFields();

    // Also runs when the form is hidden, so updateMode then resets the user field as well.
    updateMode();
    updateFieldStyles();
    resized();
}

void LoginLayout::resized()
{
    // A signed-in user no longer sees the form; it keeps the layout it had.
    if (sharedData->getUserId() != -1)
        return;

    const auto w = getWidth();
    // With a width of 301, half is 150, giving toggles at 0 and 150, each 150 wide.
    const auto half = (int) ((float) w / 2.0f);

    signUpToggle.setBounds (0, 0, half, 20);
    loginToggle.setBounds (half, 0, half, 20);

    // Fields stack 30 pixels apart from y 30 (30, 60, 90, 120), and hidden ones keep their slot,
    // leaving a gap where the e-mail field sits in login mode; the action button goes below at
    // 150.
    int i = 0;

    for (auto* field : { &emailField, &userField, &passwordField, &confirmationField })
        field->setBounds (0, 30 + 30 * i++, w, 20);

    actionButton.setVisible (true);
    actionButton.setBounds (0, 150, w, 20);
}

//==============================================================================
void LoginLayout::labelTextChanged (juce::Label* field)
{
    // What the user typed into a password field is masked, even when it reads like the prompt.
    if (field == &passwordField || field == &confirmationField)
        field->getProperties().set (StyleSheet::showsPromptProperty, false);

    // An emptied field gets its prompt back; for the password fields showPrompt sets the prompt
    // flag again, after it was cleared above.
    if (field != nullptr && field->getText().isEmpty())
    {
        if (field == &emailField)
            field->setText (emailPlaceholder, juce::dontSendNotification);
        else if (field == &userField)
            field->setText (loginNamePlaceholder, juce::dontSendNotification);
        else if (field == &passwordField)
            showPrompt (passwordField, passwordPlaceholder);
        else if (field == &confirmationField)
            showPrompt (confirmationField, confirmationPlaceholder);
    }

    updateFieldStyles();
}

void LoginLayout::editorShown (juce::Label* field, juce::TextEditor& editor)
{
    // A new editor is made each time editing starts, so the mask is set here every time.
    if (field == &passwordField || field == &confirmationField)
        editor.setPasswordCharacter ('*');
}

//==============================================================================
void LoginLayout::buttonClicked (juce::Button* button)
{
    if (button == &signUpToggle)
    {
        // The toggle states are set here without notification, which keeps the two mode buttons
        // exclusive; clicking the active one only reruns updateMode.
        signUpToggle.setToggleState (true, juce::dontSendNotification);
        loginToggle.setToggleState (false, juce::dontSendNotification);
        updateMode();
    }
    else if (button == &loginToggle)
    {
        signUpToggle.setToggleState (false, juce::dontSendNotification);
        loginToggle.setToggleState (true, juce::dontSendNotification);
        updateMode();
    }
    else if (button == &actionButton)
    {
        if (isSignUpMode())
            signUp();
        else
            logIn();
    }
}

juce::String LoginLayout::signUpProblem (const juce::String& email, const juce::String& userName,
                                         const juce::String& password, const juce::String& confirmation)
{
    // The checks run in order and the first failure wins: "a@b" has no '.', so it returns
    // invalidEmailNotice before the user name is looked at.
    if (email.isEmpty() || ! email.containsChar ('@') || ! email.containsChar ('.') || email.containsChar (' ')
        || hasControlCharacter (email) || email.length() > maxEmailLength)
        return invalidEmailNotice;

    // The limits count characters: a 151-character name fails.
    if (userName.isEmpty() || userName == loginNamePlaceholder || userName.length() > maxUserNameLength)
        return invalidUserNameNotice;

    for (auto c : userName)
        if (! isUserNameCharacter (c))
            return invalidUserNameNotice;

    if (password != confirmation)
        return passwordMismatchNotice;

    return {};
}

void LoginLayout::signUp()
{
    const auto email = emailField.getText();
    const auto userName = userField.getText();
    const auto password = passwordField.getText();

    // The confirmation is read only for this check and is not part of the request.
    if (const auto problem = signUpProblem (email, userName, password, confirmationField.getText()); problem.isNotEmpty())
    {
        showMessageInComponent (*this, problem);
        return;
    }

    juce::ValueTree reply;
    {
        // The client exists only for this request and is gone before the reply is handled.
        API_Adaptor api;
        reply = api.registerCustomer (email, userName, password);
    }

    // The fields are cleared whatever the reply, before it is judged, so a refused attempt leaves
    // no password on screen either.
    emptyPasswordFields();

    if (takeAccountReply (reply))
        fetchUserInfo();
}

void LoginLayout::logIn()
{
    juce::ValueTree reply;
    {
        API_Adaptor api;
        // Login input goes out without local checks; only the service judges it.
        reply = api.login (userField.getText(), passwordField.getText());
    }

    emptyPasswordFields();

    if (takeAccountReply (reply))
        fetchUserInfo();
}

bool LoginLayout::takeAccountReply (const juce::ValueTree& reply)
{
    // The fallback text for a refusal that carries no text of its own depends on the current mode.
    if (const auto refusal = ApiResult::refusalNotice (reply, isSignUpMode() ? signUpRefusedNotice : loginRefusedNotice))
    {
        showMessage (*refusal);
        return false;
    }

    // No connection, a broken reply or one without an account: nothing is taken from it.
    if (MySharedData::userIdFrom (reply[MySharedData::idKey]) == -1)
    {
        showMessage (networkErrorNotice);
        return false;
    }

    showMessage (successNotice);
    // The account data is replaced before the change message goes out, so listeners find the new
    // account.
    replaceAccount (reply);
    sendChangeMessage();
    return true;
}

void LoginLayout::replaceAccount (const juce::ValueTree& reply)
{
    auto& user = sharedData->userData;

    // The earlier account's marketplace data (its credit) is not the new account's.
    if (! reply[MySharedData::emailKey].toString().equalsIgnoreCase (user[MySharedData::emailKey].toString()))
    {
        sharedData->marketplaceUserData.removeAllChildren (nullptr);
        sharedData->marketplaceUserData.removeAllProperties (nullptr);
    }

    // The top level holds the account; the library folder and the products' children stay.
    sharedData->clearAccountFields();

    sharedData->mergeUserData (MySharedData::accountFieldsOf (reply));
}

void LoginLayout::fetchUserInfo()
{
    // Taken before the request so that the reply is matched against the account that was signed in
    // when it was asked for.
    const auto session = sharedData->getAccountSession();
    const auto email = sharedData->getUserEmail();
    juce::ValueTree info;
    {
        API_Adaptor api;
        info = api.getUserInfo (email, true);

        if (const auto refusal = ApiResult::refusalNotice (info, networkErrorNotice))
        {
            showMessage (*refusal);
            return;
        }

        // Only the data of the account that just signed in is taken, by the processor's rule.
        if (info.hasProperty (MySharedData::userIdKey) && sharedData->isReplyForSignedInAccount (session, email, info))
        {
            sharedData->mergeUserData (MySharedData::accountFieldsOf (info));

            // An account without a name gets the user field's text, sent back to the service;
            // after a sign-up that is the name just registered.
            if (info[MySharedData::nameKey].toString().isEmpty())
            {
                info.setProperty (MySharedData::nameKey, userField.getText(), nullptr);
                api.setUserInfo (info);
            }

            updateMode();
            updateFieldStyles();
            return;
        }
    }

    // Reached when the reply has no user id or belongs to another account.
    showMessage (networkErrorNotice);
}

//==============================================================================

void LoginLayout::showMessageInComponent (juce::Component& component, const juce::String& text)
{
    // The popup starts inside the component and moves to the desktop at its first tick, where it
    // fades out and deletes itself.
    auto* popup = new DisplayWindow (text);
    // Keeping the popup's own size, it is centred in the component's bounds.
    popup->setBounds (component.getLocalBounds().withSizeKeepingCentre (popup->getWidth(), popup->getHeight()));
    component.addAndMakeVisible (popup);
}
