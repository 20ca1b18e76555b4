#pragma once

#include "screens/UserImageBox.h"
#include "ui/ColorShiftingComponent.h"

/** The compact author card of the preset screens: a person's picture and three one-line fields
    for the name, the headline and the web link.

    It shows the signed-in user (whose own fields can be edited: an edit is stored in the user
    data, saved and sent to the web service), another user or a producer (read-only; their info
    comes from client's replies). Links are shown as text and never opened.

    Message thread only: info requests run on client's thread and come back as its change
    messages; sending an edit blocks the message thread up to its time-out.
*/
class UserInfoBox : public ColorShiftingComponent,
                    public juce::TextEditor::Listener,
                    public juce::ChangeListener
{
public:
    UserInfoBox();
    ~UserInfoBox() override;

    /** Shows the person of that tree (the user data tree itself for the signed-in user); a
        reply to an earlier request no longer replaces it. */
    void setUserInfo (juce::ValueTree tree);

    /** Asks the marketplace for a producer's info and picture; the reply comes later. Only the
        reply to the last request (its kind and id) is ever shown. */
    void showProducer (int producerId);

    /** Asks the web service for a user's info (ids of 0 and more) and picture. */
    void showUser (int userId);

    /** Fields are editable only while the shown tree is the signed-in user's. */
    void updateEditing();

    void paint (juce::Graphics&) override;
    void resized() override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    const juce::ValueTree& getShownTree() const noexcept { return shownTree; }

    /** Below this height only the picture and the name field are laid out. */
    static constexpr int fullLayoutHeight = 90;

private:
    void showText (juce::TextEditor& field, const juce::String& text);

    /** The request whose reply the box shows: its address and the id field it sent. */
    struct AwaitedReply
    {
        juce::String address, idField, id;
        bool isAnsweredBy (const ApiResult&) const;
    };

    std::optional<AwaitedReply> awaited;

    API_Adaptor client;
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::ValueTree shownTree;

    // What each field showed before the user typed into it, by field name.
    juce::NamedValueSet shownTexts;

public:
    UserImageBox pictureBox;
    juce::TextEditor nameField { "userName" }, headlineField { "userHeadline" }, linkField { "userURL" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserInfoBox)
};
