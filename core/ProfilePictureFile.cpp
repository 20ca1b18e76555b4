/*
 * Finds, reads and writes the profile picture and its owner record in the settings folder; owner
 * reads the record within a byte bound as UTF-8 text holding a whole number, and commit and forget
 * order their deletions so the record never names a picture it did not own.
 */
#include "core/ProfilePictureFile.h"

#include "core/FileReplacement.h"
#include "core/FolderLayout.h"
#include "platform/BoundedFileRead.h"
#include "platform/Utf8Text.h"
#include "platform/WholeNumber.h"

namespace
{
    // An account id in decimal digits, with room to spare.
    constexpr juce::int64 maxOwnerBytes = 32;
} // namespace

juce::File ProfilePictureFile::file()
{
    return settingsFolder.getChildFile (fileName);
}

juce::File ProfilePictureFile::ownerFile()
{
    return settingsFolder.getChildFile (ownerFileName);
}

int ProfilePictureFile::owner()
{
    const auto bytes = BoundedFileRead::read (ownerFile(), maxOwnerBytes);

    if (! bytes.has_value())
        return -1;

    const auto text = Utf8Text::decode (static_cast<const char*> (bytes->getData()), bytes->getSize());

    if (! text.has_value())
        return -1;

    // A record that cannot be read, decoded or parsed gives -1, the same as nobody's.
    return WholeNumber::read (*text, WholeNumber::refuse, 0).value_or (-1);
}

bool ProfilePictureFile::recordOwner (int accountId)
{
    // A negative id is never recorded, since -1 reads as nobody.
    return accountId >= 0 && replaceFileText (ownerFile(), juce::String (accountId));
}

bool ProfilePictureFile::commit (StagedReplacement& staged, int accountId)
{
    if (! ownerFile().deleteFile())
        return false;

    return staged.commit() && recordOwner (accountId);
}

bool ProfilePictureFile::forget()
{
    // The record first: a picture left behind is then nobody's.
    const auto recordGone = ownerFile().deleteFile();
    const auto pictureGone = file().deleteFile();
    // Both deletions are tried even when the first fails; juce::File::deleteFile is true for a
    // file already absent, so forgetting nothing succeeds.
    return recordGone && pictureGone;
}
