#include "screens/UserImageBox.h"

#include "core/ProfilePictureFile.h"
#include "platform/MessageThread.h"
#include "ui/DisplayWindow.h"
#include "ui/PaintFunctions.h"
#include "ui/ReachableFileFilter.h"
#include "ui/StyleSheet.h"
#include "ui/VW_FileBrowserDialog.h"
#include "web/ServiceAddresses.h"
#include "web/ServiceRequestValues.h"

namespace
{
    constexpr int dialogWidth = 400;
    constexpr int dialogHeight = 600;

    // The filter outlives every dialog: a dialog may live on hidden until shut-down.
    ReachableFileFilter& pictureFilter()
    {
        static ReachableFileFilter filter ("*.jpg, *.jpeg, *.png", "*", "JPEG");
        return filter;
    }
} // namespace

UserImageBox::UserImageBox() : imageFile (ProfilePictureFile::file())
{
    client.addChangeListener (this);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setUserId (sharedData->getUserId());
}

UserImageBox::~UserImageBox()
{
    for (auto& dialog : openDialogs)
        if (dialog != nullptr)
            dialog->removeChangeListener (this);

    client.removeChangeListener (this);
}

//==============================================================================
void UserImageBox::setUserId (int userId)
{
    if (! producerMode && userId == shownId)
        return;

    shownId = userId;
    picture.clear (picture.getBounds(), placeholderGrey);
    producerMode = false;
    awaitedAddress.clear();

    if (userId != -1)
    {
        awaitedAddress = ServiceAddresses::serviceUrl (API_Adaptor::profileImagePath).toString (false);
        awaitedIdField = "user_id";
        awaitedId = juce::String (userId);
        client.getProfileImage (userId);
    }

    repaint();
}

void UserImageBox::setProducerId (int producerId)
{
    if (producerMode && producerId == shownId)
        return;

    producerMode = true;
    shownId = producerId;
    picture.clear (picture.getBounds(), juce::Colours::transparentBlack);
    awaitedAddress = ServiceAddresses::marketplaceUrl (API_Adaptor::producerImagePath).toString (false);
    awaitedIdField = "id";
    awaitedId = juce::String (producerId);
    client.getProducerImage (producerId);
    repaint();
}

void UserImageBox::loadFromCache()
{
    // Another account's picture, or one whose account is not known, is never shown.
    const auto owner = ProfilePictureFile::owner();

    if (owner == -1 || owner != sharedData->getUserId() || ! imageFile.existsAsFile())
        return;

    storedPicture.load (imageFile, [this, owner] (const juce::Image& stored) {
        if (producerMode || shownId != owner)
            return;

        // A broken or oversized file is left alone: the picture shown stays.
        if (! stored.isValid())
        {
            showMessage (unreadableCacheNotice);
            return;
        }

        picture = stored;
        repaint();
    });
}

bool UserImageBox::saveToCache (StagedReplacement& staged)
{
    return ProfilePictureFile::commit (staged, sharedData->getUserId());
}

//==============================================================================
juce::Rectangle<int> UserImageBox::centredSquare (int width, int height)
{
    const auto side = juce::jmin (width, height);
    return { (width - side) / 2, (height - side) / 2, side, side };
}

juce::Image UserImageBox::profilePicture (const juce::Image& chosen)
{
    const auto square = centredSquare (chosen.getWidth(), chosen.getHeight());

    if (! chosen.isValid() || square.isEmpty())
        return {};

    return chosen.getClippedImage (square).rescaled (pictureSide, pictureSide);
}

//==============================================================================
void UserImageBox::mouseDown (const juce::MouseEvent&)
{
    // Only the signed-in user's own picture can be replaced.
    if (MySharedData::userIdFrom (sharedData->getUserData()[MySharedData::userIdKey]) != shownId)
        return;

    openDialog();
}

void UserImageBox::openDialog()
{
    auto* browser = new juce::FileBrowserComponent (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                                    juce::File(),
                                                    &pictureFilter(),
                                                    nullptr);

    auto* dialog = new VW_FileBrowserDialog (dialogName, dialogText, browser);
    dialog->setLookAndFeel (&juce::LookAndFeel::getDefaultLookAndFeel());
    dialog->setAlwaysOnTop (true);
    dialog->setOpaque (true);
    dialog->setVisible (true);
    dialog->centreWithSize (dialogWidth, dialogHeight);
    dialog->addChangeListener (this);
    dialog->addToDesktop (juce::ComponentPeer::windowIsTemporary);

    openDialogs.removeIf ([] (const auto& d) { return d == nullptr; });
    openDialogs.add (dialog);
}

void UserImageBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &client)
        takePictureReply();
    else if (auto* dialog = dynamic_cast<VW_FileBrowserDialog*> (source))
        takeChoice (*dialog);
}

void UserImageBox::takePictureReply()
{
    if (client.results.size() > API_Adaptor::purgeAboveResults)
        client.purgeOldResults();

    // The newest reply to the last picture request wins; it stays in the list until the client
    // purges it. Pictures of people asked for before are left alone.
    const ApiResultList snapshot (client.results);

    for (int i = snapshot.size(); awaitedAddress.isNotEmpty() && --i >= 0;)
    {
        const auto result = snapshot.getResult (i);

        if (result.getAddress() == awaitedAddress && result.getSentField (awaitedIdField) == awaitedId)
        {
            storedPicture.cancel();
            picture = result.image;
            break;
        }
    }

    repaint();
}

void UserImageBox::takeChoice (VW_FileBrowserDialog& dialog)
{
    if (! mayChangePicture (&dialog))
        return;

    // The choice is newer than the stored picture, whichever comes first.
    storedPicture.cancel();
    chosenPicture.load (dialog.fileBrowser->getSelectedFile (0),
                        [this, safeDialog = juce::Component::SafePointer<VW_FileBrowserDialog> (&dialog)] (const juce::Image& chosen) {
                            takeChosenPicture (chosen, safeDialog.getComponent());
                        });
}

void UserImageBox::takeChosenPicture (const juce::Image& chosen, VW_FileBrowserDialog* dialog)
{
    if (! mayChangePicture (dialog))
        return;

    // Not a picture, or one too big or too broken to decode: the dialog stays for another choice.
    if (! chosen.isValid())
    {
        showMessage (notAPictureNotice);
        return;
    }

    if (uploadAndStore (profilePicture (chosen)))
        repaint();

    if (dialog != nullptr)
        closeDialog (*dialog);
}

bool UserImageBox::uploadAndStore (const juce::Image& newPicture)
{
    auto* format = juce::ImageFileFormat::findImageFormatForFileExtension (imageFile);
    juce::MemoryOutputStream bytes;
    StagedReplacement staged (imageFile);

    // A picture that could not be kept is not sent; the disk has the new one aside before the
    // service is asked, and it takes the file's place only once the service has taken it.
    if (format == nullptr || ! format->writeImageToStream (newPicture, bytes) || ! staged.open()
        || ! staged.getStream().write (bytes.getData(), bytes.getDataSize()) || ! staged.writeOut())
    {
        showMessage (notSavedNotice);
        return false;
    }

    // A refusal or no answer is told by the client; the old picture stays, shown and kept.
    if (! client.uploadProfileImage (bytes.getMemoryBlock(), imageFile.getFileName()))
        return false;

    picture = newPicture;

    if (! saveToCache (staged))
        showMessage (notSavedNotice);

    return true;
}

bool UserImageBox::mayChangePicture (VW_FileBrowserDialog* dialog)
{
    if (ServiceRequestValues::isEmailSet (ServiceRequestValues::userEmail (API_Adaptor::userData)))
        return true;

    // The request would go out without an account: nothing is changed or sent.
    showMessage (notSignedInNotice);

    if (dialog != nullptr)
        closeDialog (*dialog);

    return false;
}

void UserImageBox::closeDialog (VW_FileBrowserDialog& dialog)
{
    dialog.removeChangeListener (this);
    dialog.setVisible (false);

    // The dialog is still telling its listeners: it goes once they are done, whether or not this
    // box is still there; the message thread deletes components and checks.
    MessageThread::post ([safe = juce::Component::SafePointer<VW_FileBrowserDialog> (&dialog)] {
        delete safe.getComponent();
    });
}

//==============================================================================
void UserImageBox::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds();

    g.fillAll (placeholderGrey);
    g.setFont (juce::Font ((float) getHeight() * 0.5f));
    g.setColour (findColour (StyleSheet::textColourId));
    g.drawText ("?", area, juce::Justification::centred, false);

    if (shownId != -1 && picture.isValid())
        g.drawImageWithin (picture, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::centred);

    drawPanelBackground (g, *this);
}
