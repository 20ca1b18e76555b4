/*
 * Shows a person's card: a picture box and name, headline and website fields filled from a value
 * tree. showUser and showProducer record in awaited the one request whose reply counts, ask the
 * web client and set the picture; the client's change message finds the newest matching reply and
 * hands its tree to setUserInfo. The fields are editable only when the shown tree's user id is the
 * signed-in user's. Leaving an edited field stores it through ProfileEdit, and shownTexts holds
 * each field's last shown text to compare with and to restore.
 */
#include "screens/UserInfoBox.h"

#include "core/MySharedData.h"
#include "screens/ProfileEdit.h"
#include "screens/ProfileText.h"
#include "ui/StyleSheet.h"
#include "web/ServiceAddresses.h"

namespace
{
    constexpr const char* missingText = "-";

    // A tree that has label_name shows it in place of the name key's value.
    const juce::Identifier labelNameKey { "label_name" };

    juce::String nameOf (const juce::ValueTree& tree, const juce::String& missing)
    {
        return ProfileText::shown (tree.hasProperty (labelNameKey) ? tree[labelNameKey] : tree[MySharedData::nameKey], missing);
    }
} // namespace

UserInfoBox::UserInfoBox() : shownTree (sharedData->userData)
{
    const auto& userData = sharedData->userData;
    // Texts and prompts follow the fields' order in the loop below: name, headline, link.
    const juce::String texts[] = { ProfileText::shown (userData[MySharedData::nameKey], {}),
                                   ProfileText::shown (userData[MySharedData::headlineKey], {}),
                                   ProfileText::shown (userData[MySharedData::urlKey], {}) };
    const char* prompts[] = { "Your Name", "Your headline!", "Your Website!" };

    pictureBox.setUserId (sharedData->getUserId());
    addAndMakeVisible (pictureBox);

    const auto promptColour = findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 0x80);
    int i = 0;

    for (auto* field : { &nameField, &headlineField, &linkField })
    {
        addAndMakeVisible (field);
        field->setTextToShowWhenEmpty (prompts[i], promptColour);
        showText (*field, texts[i]);
        field->addListener (this);
        ++i;
    }

    setAlwaysOnTop (true);
    setRepaintsOnMouseActivity (true);
    client.addChangeListener (this);
    setVisible (true);
    updateEditing();
}

UserInfoBox::~UserInfoBox()
{
    client.removeChangeListener (this);
}

//==============================================================================
void UserInfoBox::updateEditing()
{
    const auto signedInId = sharedData->getUserId();
    // With nobody signed in (-1) nothing is editable, even a tree whose id also reads -1.
    const auto editable = signedInId != -1 && MySharedData::userIdFrom (shownTree[MySharedData::userIdKey]) == signedInId;

    for (auto* field : { &nameField, &headlineField, &linkField })
        field->setEnabled (editable);

    // An empty headline or link that cannot be edited is hidden; another person's missing value
    // reads "-" and stays visible.
    headlineField.setVisible (editable || headlineField.getText().isNotEmpty());
    linkField.setVisible (editable || linkField.getText().isNotEmpty());
}

void UserInfoBox::setUserInfo (juce::ValueTree tree)
{
    // A tree given directly cancels the awaited reply, so a late reply cannot overwrite it.
    awaited.reset();
    shownTree = tree;

    // The user's own card shows an empty field (with its prompt) where another's shows "-".
    const auto missing = tree == sharedData->userData ? juce::String() : juce::String (missingText);

    showText (nameField, nameOf (tree, missing));
    showText (headlineField, ProfileText::shown (tree[MySharedData::headlineKey], missing));
    showText (linkField, ProfileText::shown (tree[MySharedData::urlKey], missing));
    updateEditing();
}

void UserInfoBox::showProducer (int producerId)
{
    // This replaces any earlier awaited request; a reply matches by address and the "id" field it
    // was sent with.
    awaited = AwaitedReply { ServiceAddresses::marketplaceUrl (API_Adaptor::producerInfoPath).toString (false), "id", juce::String (producerId) };
    client.getProducerInfo (producerId);
    pictureBox.setProducerId (producerId);
}

void UserInfoBox::showUser (int userId)
{
    awaited.reset();

    // A negative id asks for nothing and leaves awaited empty; the picture box still gets the id,
    // so -1 shows nobody.
    if (userId >= 0)
    {
        awaited = AwaitedReply { ServiceAddresses::serviceUrl (API_Adaptor::userInfoPath).toString (false), "user_id", juce::String (userId) };
        client.getUserInfoById (userId);
    }

    pictureBox.setUserId (userId);
}

bool UserInfoBox::AwaitedReply::isAnsweredBy (const ApiResult& result) const
{
    return result.getAddress() == address && result.getSentField (idField) == id;
}

//==============================================================================
void UserInfoBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &client)
        return;

    if (client.results.size() > API_Adaptor::purgeAboveResults)
        client.purgeOldResults();

    // Replies to earlier requests (another person, or the same kind asked for another id) may
    // still arrive or stay listed: only the newest reply to the last request is shown, once.
    const ApiResultList snapshot (client.results);

    // The copy is walked from newest to oldest, so the first match is the newest reply.
    for (int i = snapshot.size(); awaited.has_value() && --i >= 0;)
    {
        const auto result = snapshot.getResult (i);

        if (awaited->isAnsweredBy (result))
        {
            // The reply leaves the client's list so that a later change message does not show it
            // again; setUserInfo then resets awaited, which ends the loop.
            client.removeResultsForUrl (result);
            setUserInfo (result.tree);
        }
    }

    repaint();
}

void UserInfoBox::textEditorFocusLost (juce::TextEditor& field)
{
    // Only an edit is stored and sent: leaving a field as it was shown changes nothing.
    if (! field.isEnabled() || field.getText() == shownTexts[field.getName()].toString())
        return;

    // A refused entry gives way to the text the field showed before.
    if (ProfileEdit::store (*sharedData, client, field))
        shownTexts.set (field.getName(), field.getText());
    else
        field.setText (shownTexts[field.getName()].toString(), true);
}

void UserInfoBox::showText (juce::TextEditor& field, const juce::String& text)
{
    // The recorded text is what a later focus loss compares with and falls back to.
    field.setText (text, true);
    shownTexts.set (field.getName(), text);
}

//==============================================================================
void UserInfoBox::resized()
{
    ColorShiftingComponent::resized();

    const auto w = getWidth();
    const auto h = getHeight();

    // For a width of 300 and a height of 80 in the full layout, the picture is 72 pixels square at
    // 4, 4 and the fields start at x 80, 215 wide, at y 4, 29 and 54.
    if (h >= fullLayoutHeight)
    {
        pictureBox.setBounds (4, 4, h - 8, h - 8);

        int y = 4;

        for (auto* field : { &nameField, &headlineField, &linkField })
        {
            field->setBounds (h, y, w - h - 5, 20);
            y += 25;
        }
    }
    else
    {
        // A short box shows only the name beside an h by h picture; headline and link keep their
        // old bounds.
        pictureBox.setBounds (0, 0, h, h);
        nameField.setBounds (h + 4, 4, w - h - 8, h - 8);
    }
}

void UserInfoBox::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::panelColourId));
}
