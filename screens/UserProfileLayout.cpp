/*
 * Builds the signed-in account section: a picture, three text fields filled from the shared user
 * data, a sign-in/out button, and store rows painted from the marketplace tree. The component
 * listens to the user data tree, so each property change runs refresh(), which sets the name
 * field, button text and picture by whether getUserId() is -1, then lays out and repaints. paint()
 * moves the name field beside the picture on every paint and draws the store rows only while the
 * marketplace tree has properties. A field that loses focus with changed text goes to
 * ProfileEdit::store, and is reset from the user data when refused.
 */
#include "screens/UserProfileLayout.h"

#include "core/ControlCharacter.h"
#include "core/MySharedData.h"
#include "platform/WholeNumber.h"
#include "screens/ProfileEdit.h"
#include "screens/ProfileText.h"
#include "ui/StyleSheet.h"

namespace
{
    // Each painted row is 20 px high, and store rows start 22 px apart, which leaves 2 px between
    // them.
    constexpr int rowHeight = 20;
    constexpr int rowSpacing = 22;
    constexpr int rowsBelowPicture = 148;
    constexpr float textHeight = 14.0f;
} // namespace

UserProfileLayout::UserProfileLayout()
{
    // These are JUCE ValueTree handles to the shared trees, so this listener hears changes made
    // through sharedData anywhere; the destructor must remove it.
    userData = sharedData->userData;
    userData.addListener (this);
    marketplace = sharedData->marketplaceUserData;

    // texts, prompts and the loop below pair up by index, so the loop's field order (name,
    // headline, link) must match both arrays.
    const juce::String texts[] = { ProfileText::shown (userData[MySharedData::nameKey], {}),
                                   ProfileText::shown (userData[MySharedData::headlineKey], {}),
                                   ProfileText::shown (userData[MySharedData::urlKey], {}) };
    const char* prompts[] = { "Your Name", "Your headline!", "Your Website!" };

    signInButton.setButtonText (loginText);
    addAndMakeVisible (signInButton);
    signInButton.addListener (this);
    signInButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    addAndMakeVisible (pictureBox);
    pictureBox.loadFromCache();
    pictureBox.setUserId (sharedData->getUserId());

    // Prompts use the text colour at about half opacity (alpha 0x80 of 0xff).
    const auto promptColour = findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 0x80);
    int i = 0;

    for (auto* field : { &nameField, &headlineField, &linkField })
    {
        addAndMakeVisible (field);
        field->addListener (this);
        field->setTextToShowWhenEmpty (prompts[i], promptColour);
        field->setText (texts[i], true);
        ++i;
    }

    setRepaintsOnMouseActivity (true);
    // refresh() then overrides the name field by the sign-in state and lays the children out.
    refresh();
}

UserProfileLayout::~UserProfileLayout()
{
    userData.removeListener (this);
}

//==============================================================================
void UserProfileLayout::refresh()
{
    const auto userId = sharedData->getUserId();

    // A user id of -1 means nobody is signed in: the name is cleared and disabled, the button
    // offers "Login" and the picture shows no user.
    if (userId == -1)
    {
        nameField.setText ({}, true);
        nameField.setEnabled (false);
        signInButton.setButtonText (loginText);
        pictureBox.setUserId (-1);
    }
    else
    {
        nameField.setEnabled (true);
        // The name is read through shownText(), which uses getUserName() rather than the name key
        // the constructor read.
        nameField.setText (shownText (nameField), true);
        pictureBox.setUserId (userId);
        signInButton.setButtonText (logoutText);
    }

    // resized() is called directly because the layout depends on the sign-in state, not only on
    // the size.
    resized();
    repaint();
}

void UserProfileLayout::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    refresh();
}

//==============================================================================
void UserProfileLayout::resized()
{
    ColorShiftingComponent::resized();

    // A height below minimumHeight is raised to it; setSize calls resized() again when the size
    // changes, and that pass does the layout.
    if (getHeight() < minimumHeight)
    {
        setSize (getWidth(), minimumHeight);
        return;
    }

    // While signed out the children keep whatever bounds they had.
    if (! sharedData->isLoggedIn())
        return;

    const auto w = getWidth();
    // The picture is a square a quarter of the width: at w = 400, p = 100, and the name field and
    // button sit at x 266 with width 123.
    const auto p = (int) ((float) w * 0.25f);

    pictureBox.setBounds (10, 20, p, p);
    nameField.setBounds (2 * w / 3, 20, w / 3 - 10, 20);
    signInButton.setBounds (2 * w / 3, p, w / 3 - 10, 20);
}

void UserProfileLayout::placeNameField()
{
    // u is the start of the "Username" row, 10 px right of the picture.
    const auto u = pictureBox.getRight() + 10;
    const auto v = pictureBox.getY();

    // The field starts 100 px into the row, past its label, and 2 px inside the 20 px row: with
    // the picture's right at 110 and w = 400, u = 120 and the field runs from x 220 with width
    // 160.
    nameField.setBounds (u + 100, v + 2, getWidth() - u - 120, 16);
}

juce::Colour UserProfileLayout::rowColour() const
{
    return findColour (StyleSheet::controlColourId).withRotatedHue (0.1f).withMultipliedBrightness (0.8f);
}

juce::Colour UserProfileLayout::labelColour() const
{
    return findColour (StyleSheet::textColourId).withRotatedHue (0.1f);
}

// Only a value that wholeAmount yields gets the "$ " prefix; a balance read as n shows as "$ "
// followed by n.
juce::String UserProfileLayout::creditText (const juce::ValueTree& marketplaceTree)
{
    // A credit the service did not give is unknown, not some amount.
    if (const auto amount = ProfileText::wholeAmount (marketplaceTree[MySharedData::balanceKey]))
        return "$ " + juce::String (*amount);

    return unknownCredit;
}

juce::String UserProfileLayout::countText (const juce::ValueTree& marketplaceTree, const juce::Identifier& key)
{
    // A list or an object where the count belongs is no count.
    if (marketplaceTree.getChildWithName (key).isValid())
        return unknownCredit;

    // A missing key counts as none owned, unlike a present value that cannot be read, which shows
    // "-".
    if (! marketplaceTree.hasProperty (key))
        return "0";

    // A count is a whole number of things owned; a text loses its control characters first.
    const auto& value = marketplaceTree[key];
    // Text values are cut to ProfileText::maxLength shown characters before reading; a non-text
    // value is read as it is, and an empty result gives "-".
    const auto count = WholeNumber::read (value.isString() ? juce::var (shownCharacters (value.toString(), ProfileText::maxLength, false)) : value,
                                          WholeNumber::refuse, 0);
    return count.has_value() ? juce::String (*count) : juce::String (unknownCredit);
}

void UserProfileLayout::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto u = pictureBox.getRight() + 10;
    const auto v = pictureBox.getY();
    const auto text = findColour (StyleSheet::textColourId);

    g.setFont (juce::Font (textHeight));
    g.setColour (rowColour());
    g.fillRect (u, v, w - u - 10, rowHeight);
    g.fillRect (w / 2, v, w / 2 - 10, rowHeight);

    g.setColour (text);
    g.drawText ("Username", u + 10, v, 100, rowHeight, juce::Justification::centredLeft, true);

    // The name field is placed on every paint, after its label is drawn, so it follows the picture
    // even while resized() returns early.
    placeNameField();

    // With no marketplace properties the store rows are left out entirely rather than shown as "0"
    // or "-".
    if (marketplace.getNumProperties() == 0)
        return;

    // Store rows start rowsBelowPicture under the picture: with the picture's bottom at 120 they
    // sit at 268, 290 and 312.
    const auto m = pictureBox.getBottom() + rowsBelowPicture;

    drawStoreRow (g, m, "Credit", creditText (marketplace), text);
    drawStoreRow (g, m + rowSpacing, "clips owned", countText (marketplace, MySharedData::ownedClipsKey), labelColour());
    drawStoreRow (g, m + 2 * rowSpacing, "packs owned", countText (marketplace, MySharedData::ownedPacksKey), labelColour());
}

// Each row is a label cell from x 10 to just short of the middle and a value cell over the right
// half; the label is left-aligned 20 px in and the value right-aligned to end 20 px short of the
// width.
void UserProfileLayout::drawStoreRow (juce::Graphics& g, int y, const juce::String& label, const juce::String& value, juce::Colour textColour)
{
    const auto w = getWidth();

    g.setColour (rowColour());
    g.fillRect (10, y, w / 2 - 12, rowHeight);
    g.fillRect (w / 2, y, w / 2 - 10, rowHeight);

    g.setColour (textColour);
    g.drawText (label, 20, y, w / 2, rowHeight, juce::Justification::centredLeft, true);
    g.drawText (value, w / 2, y, w / 2 - 20, rowHeight, juce::Justification::centredRight, true);
}

//==============================================================================
void UserProfileLayout::textEditorFocusLost (juce::TextEditor& field)
{
    // Only an edit is stored and sent: leaving a field as the page shows it changes nothing.
    if (! sharedData->isLoggedIn() || field.getText() == shownText (field))
        return;

    // A temporary client, as the request is sent at once and touches no queue or results.
    API_Adaptor client;

    // When store takes the entry the typed text stays in the field.
    if (ProfileEdit::store (*sharedData, client, field))
        return;

    // A refused entry gives way to what the user data holds.
    if (&field == &nameField)
        refresh();
    else
        field.setText (shownText (field), true);
}

// Any field other than the name and headline fields is treated as the link field.
juce::String UserProfileLayout::shownText (const juce::TextEditor& field) const
{
    if (&field == &nameField)
        return ProfileText::shown (sharedData->getUserName(), {});

    return ProfileText::shown (userData[&field == &headlineField ? MySharedData::headlineKey : MySharedData::urlKey], {});
}

// The button only signs out: a click while signed out does nothing here. The change message goes
// out after signOut() returns.
void UserProfileLayout::buttonClicked (juce::Button* button)
{
    if (button != &signInButton || ! sharedData->isLoggedIn())
        return;

    sharedData->signOut();
    sendChangeMessage();
}
