#pragma once

#include "core/MySharedData.h"
#include "core/StagedReplacement.h"
#include "ui/PictureLoader.h"
#include "web/API_Adaptor.h"

class VW_FileBrowserDialog;

/** A person's small square picture: the signed-in user's, another user's, or a producer's.

    It fetches the picture with its own web client and shows grey with a question mark until one
    arrives. A click on the signed-in user's own picture opens a file dialog; the chosen picture
    is cropped to a centred square, scaled to 80 x 80 and uploaded, and once the service has
    taken it, it is shown and written over the profile picture file (ProfilePictureFile) as the
    signed-in account's.

    Message thread only: picture requests run on client's thread and come back as its change
    messages; the upload blocks the message thread up to its time-out. The stored and the chosen
    picture files are read and decoded by PictureLoaders: only the latest choice is taken, and a
    picture of the service or a choice replaces a stored picture that has not come yet.
*/
class UserImageBox : public juce::Component,
                     public juce::ChangeListener
{
public:
    UserImageBox();
    ~UserImageBox() override;

    /** Shows a user's picture (-1: nobody); the same id in user mode again changes nothing. */
    void setUserId (int userId);

    /** Shows a producer's picture; the same id in producer mode again changes nothing. */
    void setProducerId (int producerId);

    /** Shows the last chosen picture from the profile picture file, when there is one and it is
        the signed-in account's. */
    void loadFromCache();

    /** Puts a new picture staged for the profile picture file in its place as the signed-in
        account's; false (the old file kept) on failure. */
    bool saveToCache (StagedReplacement& staged);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The centred square of a picture: side the smaller of width and height, its corner at
        the integer halves of what is left over. */
    static juce::Rectangle<int> centredSquare (int width, int height);

    /** The stored and uploaded picture: the centred square scaled to pictureSide. */
    static juce::Image profilePicture (const juce::Image& chosen);

    const juce::Image& getPicture() const noexcept { return picture; }

    /** Whether a stored or chosen picture file is still being read. */
    bool isLoadingPicture() const noexcept { return storedPicture.isLoading() || chosenPicture.isLoading(); }
    int getShownId() const noexcept { return shownId; }
    bool isProducerMode() const noexcept { return producerMode; }
    const juce::File& getImageFile() const noexcept { return imageFile; }

    static constexpr int pictureSide = 80;
    static constexpr const char* dialogName = "Select a Profile Image";
    static constexpr const char* dialogText = "Select a profile image";
    static constexpr const char* notSignedInNotice = "Sign in to change your profile picture";
    static constexpr const char* notAPictureNotice = "That file is not a picture that can be used";
    static constexpr const char* notSavedNotice = "The profile picture could not be saved";
    static constexpr const char* unreadableCacheNotice = "The saved profile picture could not be read";
    static inline const juce::Colour placeholderGrey { 0xff808080 };

private:
    void openDialog();
    void takePictureReply();
    void takeChoice (VW_FileBrowserDialog& dialog);
    void takeChosenPicture (const juce::Image& chosen, VW_FileBrowserDialog* dialog);
    bool mayChangePicture (VW_FileBrowserDialog* dialog);
    bool uploadAndStore (const juce::Image& newPicture);
    void closeDialog (VW_FileBrowserDialog& dialog);

    juce::SharedResourcePointer<MySharedData> sharedData;
    API_Adaptor client;
    juce::Image picture { juce::Image::ARGB, 200, 200, true };
    juce::File imageFile;
    int shownId = -1;
    bool producerMode = false;

    // The picture request whose reply is shown: an earlier person's late picture never is.
    juce::String awaitedAddress, awaitedIdField, awaitedId;

    // The dialogs this box listens to, so that none calls it after it is gone.
    juce::Array<juce::Component::SafePointer<VW_FileBrowserDialog>> openDialogs;

    // Last, so that no picture reaches the box once its other members start to go.
    PictureLoader storedPicture, chosenPicture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserImageBox)
};
