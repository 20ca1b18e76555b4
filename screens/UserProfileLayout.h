#pragma once

#include "screens/UserImageBox.h"
#include "ui/ColorShiftingComponent.h"

/** The "MY ACCOUNT" section of the account page while a user is signed in: the user's picture
    (which the user can replace), the name in an editable field, "Logout", and the store rows
    "Credit", "clips owned" and "packs owned".

    It follows every change of the user data; an edited name is stored in the user data, saved
    and sent to the web service; "Logout" clears the user data and sends a change message, which
    the account page listens for.

    Message thread only; the user data's listener callbacks come on the thread that changes it,
    which is the message thread. Sending an edit blocks it up to the request's time-out.
*/
class UserProfileLayout : public ColorShiftingComponent,
                          public juce::TextEditor::Listener,
                          public juce::Button::Listener,
                          public juce::ValueTree::Listener,
                          public juce::ChangeBroadcaster,
                          public juce::DeletedAtShutdown
{
public:
    UserProfileLayout();
    ~UserProfileLayout() override;

    /** Follows the sign-in state: the name field, the button's text and the picture. */
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    /** The text of the credit row: "$ " and the whole balance, or "-" when the balance is
        missing or no usable number. */
    static juce::String creditText (const juce::ValueTree& marketplace);

    /** The text of a count row: the whole number from 0 to the largest int, "0" when it is
        missing, or "-" when it is no such number. */
    static juce::String countText (const juce::ValueTree& marketplace, const juce::Identifier& key);

    /** The row colour and the label colour, from the component's colours. */
    juce::Colour rowColour() const;
    juce::Colour labelColour() const;

    static constexpr const char* loginText = "Login";
    static constexpr const char* logoutText = "Logout";
    // Shown for a credit or a count that the service gave as no usable number.
    static constexpr const char* unknownCredit = "-";

private:
    void placeNameField();

    /** What the page shows in a field for the user data as it is. */
    juce::String shownText (const juce::TextEditor& field) const;
    void drawStoreRow (juce::Graphics&, int y, const juce::String& label, const juce::String& value, juce::Colour textColour);

    juce::SharedResourcePointer<MySharedData> sharedData;

public:
    UserImageBox pictureBox;
    juce::TextButton signInButton;

private:
    juce::ValueTree marketplace;
    juce::ValueTree userData;

public:
    int minimumHeight = 200;
    juce::TextEditor nameField { "userName" }, headlineField { "userHeadline" }, linkField { "userURL" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserProfileLayout)
};
