/*
 * Tests the profile picture box against a local test service that serves a user's picture, a
 * producer's picture and the upload of a new one. A picture chosen through the box's file dialog
 * is cut to its centred square, scaled to 80 by 80 and stored as a JPEG in the settings folder,
 * beside a record of its account, and then uploaded. Other tests cover when pictures are
 * requested, which files the dialog lists, and what happens to unusable, damaged or unwritable
 * pictures and to refused uploads. Further tests check decoding away from the message thread,
 * out-of-order replies, and that one account's picture is never shown to another. The helpers draw
 * pictures whose centred square alone is green, so any other colour in the result shows the wrong
 * part was kept.
 */
#include "screens/ProfileTesting.h"
#include "screens/UserImageBox.h"
#include "screens/UserProfileLayout.h"
#include "platform/ListedFileName.h"
#include "support/DamagedPictures.h"
#include "support/FileSizeLimit.h"
#include "support/MemoryLimit.h"
#include "support/NotUtf8Names.h"
#include "support/RealPointer.h"

#include <string>
#include <vector>

namespace
{
    // The three service paths the box uses; tests script replies and count requests by them.
    constexpr const char* profileImagePath = "/registration/get_profile_image/";
    constexpr const char* producerImagePath = "/producer/get_producer_image/";
    constexpr const char* uploadPath = "/registration/upload_profile_image/";

    /** A picture in three bands across its longer side: red, the centred square in green, blue. */
    juce::Image bands (int width, int height)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        const auto square = UserImageBox::centredSquare (width, height);
        image.clear (image.getBounds(), juce::Colours::red);
        image.clear (square, juce::Colours::lime);

        // Blue fills what lies past the square on the longer side. For a square picture such as 80
        // by 80 the else branch gives a band of height 0, so the picture is all green.
        if (width > height)
            image.clear ({ square.getRight(), 0, width - square.getRight(), height }, juce::Colours::blue);
        else
            image.clear ({ 0, square.getBottom(), width, height - square.getBottom() }, juce::Colours::blue);

        return image;
    }

    // A fixed seed makes the same pixels on every run; OR-ing in the top byte keeps every pixel
    // opaque. The result compresses badly as a JPEG.
    juce::Image noise (int width, int height)
    {
        juce::Random random (1);
        juce::Image image (juce::Image::RGB, width, height, true);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));

        return image;
    }

    /** A PNG whose header claims width x height but that carries no such pixels. */
    std::string claimedPng (juce::uint32 width, juce::uint32 height)
    {
        auto bytes = encoded (bands (4, 4), juce::PNGImageFormat());

        for (int i = 0; i < 4; ++i)
        {
            bytes[(size_t) (16 + i)] = (char) ((width >> (24 - 8 * i)) & 0xff);
            bytes[(size_t) (20 + i)] = (char) ((height >> (24 - 8 * i)) & 0xff);
        }

        return bytes;
    }

    // Loose thresholds, so JPEG colour drift still counts as green.
    bool isGreen (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; }

    // Sends only a mouse-down at the component's origin with one click, which is enough to make
    // the box react.
    void click (juce::Component& c)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e (source, {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
        c.mouseDown (e);
    }

    std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        // A missing or empty file gives an empty string, so both compare equal to an empty
        // expectation.
        return data.isEmpty() ? std::string() : std::string (static_cast<const char*> (data.getData()), data.getSize());
    }

    juce::Image readImage (const juce::File& file)
    {
        juce::FileInputStream in (file);
        // A file that cannot be opened or decoded gives an invalid image, whose bounds are empty.
        return in.openedOk() ? juce::ImageFileFormat::loadFrom (in) : juce::Image();
    }
} // namespace

class UserImageBoxTest : public ProfileTest
{
protected:
    /** Clicks the box and chooses a file in the dialog it opens; false when no dialog opened. */
    bool choose (UserImageBox& box, const juce::File& file)
    {
        // Exactly one dialog must be open; the file is put in the browser and then double-clicked,
        // as a user would choose it.
        click (box);
        const auto dialogs = dialogsOnDesktop();

        if (dialogs.size() != 1)
            return false;

        auto& browser = *dialogs.getFirst()->fileBrowser;
        browser.setRoot (file.getParentDirectory());
        browser.setFileName (file.getFileName());
        dialogs.getFirst()->fileDoubleClicked (file);
        // Whether the dialog took the double-clicked file as its choice.
        return choiceTaken (*dialogs.getFirst());
    }

    /** The service has no picture for anyone, so none arrives while a choice is checked. */
    void noServicePictures()
    {
        // Every profile picture request gets a 404, so no service picture replaces the one being
        // checked.
        LocalTestService::Script missing;
        missing.status = 404;
        service.script (profileImagePath, missing);
    }

    /** A stored picture, recorded as the account's with that id (as the box records one the
        service took). */
    static void storePicture (const std::string& bytes, int accountId = 7)
    {
        // Writes the picture and an owner record holding the account id, 7 by default, in the
        // settings folder.
        writeFileBytes (settingsFolder.getChildFile ("Profile Image.jpeg"), bytes);
        writeFileBytes (settingsFolder.getChildFile ("Profile Image.owner"), std::to_string (accountId));
    }

    static juce::Image solid (juce::Colour colour)
    {
        juce::Image image (juce::Image::RGB, 400, 300, false);
        image.clear (image.getBounds(), colour);
        return image;
    }

    // A folder below the test's home that the chosen pictures are written to.
    juce::File pictures = home().getChildFile ("pictures");
};

TEST_F (UserImageBoxTest, TheCentredSquareIsCutAtIntegerHalvesAndScaledTo80)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> square;
    };

    // The offsets are integer halves of the spare length: (300-200)/2 = 50, (301-200)/2 = 50,
    // (1000-1)/2 = 499 and (81-80)/2 = 0.
    for (const auto& c : { Case { 300, 200, { 50, 0, 200, 200 } },
                           Case { 200, 301, { 0, 50, 200, 200 } },
                           Case { 80, 80, { 0, 0, 80, 80 } },
                           Case { 1, 1000, { 0, 499, 1, 1 } },
                           Case { 81, 80, { 0, 0, 80, 80 } } })
    {
        EXPECT_EQ (UserImageBox::centredSquare (c.width, c.height), c.square) << c.width << " x " << c.height;

        // Every case comes out 80 by 80, whether its square is scaled down, kept as it is or
        // scaled up from 1 by 1.
        const auto picture = UserImageBox::profilePicture (bands (c.width, c.height));
        ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (80, 80)) << c.width << " x " << c.height;

        // Only the green square is left: nothing of the bands on either side shows.
        for (auto p : { juce::Point<int> (0, 0), { 79, 0 }, { 0, 79 }, { 79, 79 }, { 40, 40 } })
            EXPECT_TRUE (isGreen (picture.getPixelAt (p.x, p.y))) << c.width << " x " << c.height << " at " << p.toString();
    }

    // An invalid input image gives an invalid picture.
    EXPECT_FALSE (UserImageBox::profilePicture ({}).isValid());
}

TEST_F (UserImageBoxTest, AChosenPictureIsStoredAs80x80JpegAndUploadedForTheSignedInUser)
{
    noServicePictures();
    signIn();

    for (const auto& [width, height] : { std::pair { 300, 200 }, std::pair { 200, 301 } })
    {
        // Clearing the records makes `requestsArrive` count this pass's upload from zero.
        service.clearRecords();
        const auto file = pictures.getChildFile ("me-" + juce::String (width) + ".png");
        writeFileBytes (file, encoded (bands (width, height), juce::PNGImageFormat()));

        UserImageBox box;
        box.setSize (100, 100);
        ASSERT_TRUE (choose (box, file));
        ASSERT_TRUE (requestsArrive (uploadPath, 1));

        // The corner pixels sit two pixels inside the edge, so they show the cut without scaling
        // blur at the border.
        const auto stored = readImage (box.getImageFile());
        ASSERT_EQ (stored.getBounds(), juce::Rectangle<int> (80, 80));
        EXPECT_TRUE (isGreen (stored.getPixelAt (2, 2)));
        EXPECT_TRUE (isGreen (stored.getPixelAt (77, 77)));
        EXPECT_EQ (box.getImageFile(), settingsFolder.getChildFile ("Profile Image.jpeg"));
        EXPECT_EQ (box.getPicture().getBounds(), juce::Rectangle<int> (80, 80));
        // Choosing a picture changes the stored and shown picture, not the id of the person shown.
        EXPECT_EQ (box.getShownId(), 7) << "the shown person stays";

        const auto upload = service.requestsTo (uploadPath).front();
        EXPECT_EQ (upload.field ("user_email"), "ann@example.com");
        ASSERT_NE (upload.part ("profile_image"), nullptr);
        // The upload carries exactly the bytes of the stored file, as a JPEG part next to the
        // signed-in account's email.
        EXPECT_EQ (upload.part ("profile_image")->content, bytesOf (box.getImageFile()));
        EXPECT_EQ (upload.part ("profile_image")->contentType, "image/jpeg");

        EXPECT_EQ (takeNotices().joinIntoString (" | "), "Profile Updated");
        ASSERT_TRUE (pumpMessagesUntil ([] { return dialogsOnDesktop().isEmpty(); })) << "an accepted choice closes its dialog";
    }
}

TEST_F (UserImageBoxTest, PicturesAreRequestedOncePerIdAndMode)
{
    {
        UserImageBox nobody;
        // Gives the box time to send any request on its own; with no account it sends none and
        // shows id -1.
        pumpMessagesFor (300);
        EXPECT_TRUE (service.requests().empty()) << "nobody signed in: no request";
        EXPECT_EQ (nobody.getShownId(), -1);

        // Grey with a question mark in the text colour.
        nobody.setSize (80, 80);
        const auto image = renderComponent (nobody);
        const auto text = nobody.findColour (StyleSheet::textColourId);
        int questionMark = 0;

        // Counts pixels near the text colour in the middle 40 by 40 area, where the question mark
        // is drawn.
        for (int y = 20; y < 60; ++y)
            for (int x = 20; x < 60; ++x)
                questionMark += coloursClose (image.getPixelAt (x, y), text, 24) ? 1 : 0;

        EXPECT_GT (questionMark, 20);
        // A point left of the mark shows the placeholder grey.
        EXPECT_TRUE (coloursClose (image.getPixelAt (12, 40), UserImageBox::placeholderGrey, 12));
    }

    signIn (7);
    UserImageBox box;
    // A signed-in account makes a new box ask for that account's picture once.
    ASSERT_TRUE (requestsArrive (profileImagePath, 1));
    EXPECT_EQ (service.requestsTo (profileImagePath).front().field ("user_id"), "7");

    struct Step
    {
        bool producer;
        int id;
        size_t userRequests, producerRequests;
        juce::String lastId;
    };

    // Request counts are cumulative over the steps. A box asks again only when the id or the mode
    // changes, and an id of -1 is asked for as a producer but not as a user.
    for (const auto& step : { Step { false, 7, 1, 0, "7" },     // the same user again: nothing
                              Step { true, 7, 1, 1, "7" },      // the same id as a producer
                              Step { true, 7, 1, 1, "7" },      // that producer again: nothing
                              Step { false, 7, 2, 1, "7" },     // back to the user: asked again
                              Step { true, -1, 2, 2, "-1" },    // a producer of -1 is still asked for
                              Step { false, -1, 2, 2, "" },     // nobody: nothing asked
                              Step { false, 12, 3, 2, "12" } }) // another user
    {
        if (step.producer)
            box.setProducerId (step.id);
        else
            box.setUserId (step.id);

        ASSERT_TRUE (requestsArrive (profileImagePath, step.userRequests));
        ASSERT_TRUE (requestsArrive (producerImagePath, step.producerRequests));
        // Extra time, so a request sent late would still show in the counts below.
        pumpMessagesFor (250);

        const auto users = service.requestsTo (profileImagePath);
        const auto producers = service.requestsTo (producerImagePath);
        EXPECT_EQ (users.size(), step.userRequests) << step.producer << " " << step.id;
        EXPECT_EQ (producers.size(), step.producerRequests) << step.producer << " " << step.id;
        EXPECT_EQ (box.isProducerMode(), step.producer);

        // The "nobody" step sends nothing, so there is no last request to check.
        if (step.lastId.isNotEmpty())
        {
            const auto& last = step.producer ? producers.back() : users.back();
            EXPECT_EQ (last.field (step.producer ? "id" : "user_id"), step.lastId.toStdString());
        }
    }
}

// A name that truly holds U+FFFD is a picture like any other; one whose bytes are not UTF-8 is
// left out and told, also beside its text twin, by which the framework lists it.
TEST_F (UserImageBoxTest, TheDialogLeavesOutPicturesWhoseNamesAreNotUtf8AndTellsTheirFolderOnce)
{
    // The text twin of a name whose bytes are not UTF-8.
    const auto twin = juce::String::fromUTF8 (textTwinOf ("me \x80.png").c_str());
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // In the first folder only "me.png" is listed. In the second, the twin is listed as an
    // ordinary picture and the raw-byte name is left out.
    const struct
    {
        juce::File folder;
        std::vector<std::string> names;
        juce::StringArray listed;
    } cases[] = {
        { home.getChildFile ("Unzipped pictures"), namesThatAreNotUtf8 (".png"), juce::StringArray ("me.png") },
        { home.getChildFile ("Twins"), { textTwinOf ("me \x80.png"), "me \x80.png" }, juce::StringArray ("me.png", twin) },
    };

    // Finds the list behind the browser's display child; null if the browser has none.
    const auto listedIn = [] (VW_FileBrowserDialog& dialog) -> juce::DirectoryContentsList* {
        for (auto* child : dialog.fileBrowser->getChildren())
            if (auto* display = dynamic_cast<juce::DirectoryContentsDisplayComponent*> (child))
                return &display->directoryContentsList;

        return nullptr;
    };

    signIn (7);
    UserImageBox box;
    box.setSize (80, 80);
    box.setUserId (7);

    for (const auto& c : cases)
    {
        const auto& folder = c.folder;
        // Each folder also holds a plain "me.png", so the listing is never empty.
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (folder.getChildFile ("me.png").create());

        for (const auto& name : c.names)
            ASSERT_TRUE (writeFileNamedByBytes (folder, name, juce::MemoryBlock ("x", 1)));

        // Opened twice on the folder, as a user goes back to it: told the first time only.
        for (int opening = 0; opening < 2; ++opening)
        {
            // Only notices from this opening are compared below.
            markNotices();
            click (box);
            ASSERT_EQ (dialogsOnDesktop().size(), 1);
            auto& dialog = *dialogsOnDesktop().getFirst();
            dialog.fileBrowser->setRoot (folder);
            auto* list = listedIn (dialog);
            ASSERT_NE (list, nullptr);
            // Waits until the list shows this folder and has finished reading it.
            ASSERT_TRUE (pumpMessagesUntil ([&] { return list->getDirectory() == folder && ! list->isStillLoading(); }));

            // What the listing posted runs before this.
            auto ran = std::make_shared<std::atomic<bool>> (false);
            // Messages run in the order they are posted, so once this one has run, everything the
            // listing posted before it has run too.
            juce::MessageManager::callAsync ([ran] { *ran = true; });
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ran->load(); }));

            juce::StringArray listed;

            for (int i = 0; i < list->getNumFiles(); ++i)
                listed.add (list->getFile (i).getFileName());

            auto expected = c.listed;
            // Both lists are sorted, so the listing order does not matter.
            listed.sort (false);
            expected.sort (false);
            EXPECT_EQ (listed.joinIntoString ("|"), expected.joinIntoString ("|")) << opening;
            // The notice names the folder and comes on the first opening only; the second opening
            // of the same folder gives none.
            EXPECT_EQ (noticesShownSinceMark().joinIntoString ("|"),
                       opening == 0 ? juce::String (ListedFileName::skippedNotice) + " " + folder.getFullPathName() : juce::String())
                << folder.getFullPathName() << " " << opening;
            closeDialogs();
        }

        // Deleted by bytes, since some names cannot be written as text.
        deleteFolderByBytes (folder);
    }
}

TEST_F (UserImageBoxTest, OnlyTheSignedInUsersOwnPictureOpensTheDialog)
{
    struct Case
    {
        bool signedIn, producer;
        int shown;
        bool opens;
    };

    // The dialog opens only when the box shows the signed-in account's id, in either mode, or when
    // nobody is signed in and the box shows -1.
    for (const auto& c : { Case { true, false, 7, true },
                           Case { true, true, 7, true }, // a producer whose id equals the user's
                           Case { true, false, 8, false },
                           Case { true, true, 8, false },
                           Case { false, false, -1, true } })
    {
        // Each case starts with no account.
        sharedData->clearUserData();

        if (c.signedIn)
            signIn (7);

        UserImageBox box;
        box.setSize (80, 80);

        if (c.producer)
            box.setProducerId (c.shown);
        else
            box.setUserId (c.shown);

        click (box);
        EXPECT_EQ (dialogsOnDesktop().size(), c.opens ? 1 : 0) << c.signedIn << c.producer << c.shown;

        if (c.opens)
        {
            auto* dialog = dialogsOnDesktop().getFirst();
            // The dialog's title and its 400 by 600 size.
            EXPECT_EQ (dialog->getName(), "Select a Profile Image");
            EXPECT_EQ (dialog->getBounds().getWidth(), 400);
            EXPECT_EQ (dialog->getBounds().getHeight(), 600);
        }

        closeDialogs();
    }
}

TEST_F (UserImageBoxTest, WithoutAnAccountAChosenPictureIsNeitherStoredNorSent)
{
    const auto file = pictures.getChildFile ("me.png");
    writeFileBytes (file, encoded (bands (300, 200), juce::PNGImageFormat()));

    UserImageBox box;
    box.setSize (80, 80);
    // The dialog takes the file even without an account; the box then refuses it.
    ASSERT_TRUE (choose (box, file));

    EXPECT_EQ (takeNotices().joinIntoString (" | "), UserImageBox::notSignedInNotice);
    pumpMessagesFor (200);
    // The pumping gives a late upload time to show; nothing at all is sent.
    EXPECT_TRUE (service.requestsTo (uploadPath).empty()) << "nothing sent, also not for \"none\"";
    EXPECT_FALSE (box.getImageFile().exists());
}

TEST_F (UserImageBoxTest, AChosenFileThatIsNoUsablePictureChangesNothing)
{
    noServicePictures();
    signIn();
    // The stored picture that must survive every case.
    const auto oldBytes = encoded (bands (80, 80), juce::JPEGImageFormat());
    writeFileBytes (settingsFolder.getChildFile ("Profile Image.jpeg"), oldBytes);

    auto png = encoded (bands (64, 64), juce::PNGImageFormat());

    struct Case
    {
        const char* name;
        std::string bytes;
    };

    // Text, an empty file, half a PNG, a PNG claiming 60000 by 60000, and 4096 bytes of one value.
    for (const auto& c : { Case { "notes.png", "just some text, not a picture" },
                           Case { "empty.png", "" },
                           Case { "cut.png", png.substr (0, png.size() / 2) },
                           Case { "huge.png", claimedPng (60000, 60000) },
                           Case { "garbage.jpg", std::string (4096, '\xa5') } })
    {
        const auto file = pictures.getChildFile (c.name);
        writeFileBytes (file, c.bytes);

        UserImageBox box;
        box.setSize (80, 80);
        const auto before = box.getPicture();
        ASSERT_TRUE (choose (box, file)) << c.name;

        EXPECT_EQ (takeNotices().joinIntoString (" | "), UserImageBox::notAPictureNotice) << c.name;
        EXPECT_TRUE (box.getPicture() == before) << c.name;
        // On a refused choice the dialog stays open and visible for another try.
        EXPECT_EQ (dialogsOnDesktop().size(), 1) << c.name << ": the dialog stays for another choice";
        EXPECT_TRUE (dialogsOnDesktop().getFirst()->isVisible()) << c.name;

        EXPECT_EQ (bytesOf (settingsFolder.getChildFile ("Profile Image.jpeg")), oldBytes) << c.name;
        closeDialogs();
    }

    pumpMessagesFor (200);
    EXPECT_TRUE (service.requestsTo (uploadPath).empty());
}

TEST_F (UserImageBoxTest, DamagedPicturesChosenOrStoredAreShownWhenTheyDecodeAndOtherwiseToldOnceAndLeftAlone)
{
    noServicePictures();
    signIn();
    const auto stored = settingsFolder.getChildFile ("Profile Image.jpeg");

    // The stored picture: shown at its size, or the notice once and the file kept as it is.
    for (const auto& cases : { DamagedPictures::pngs(), DamagedPictures::jpegs(), DamagedPictures::gifs() })
    {
        for (const auto& c : cases)
        {
            // The damage at every offset is the picture reply's and the file's to check.
            if (c.oneOfEveryOffset)
                continue;

            SCOPED_TRACE (c.name);
            storePicture (c.bytes);
            UserImageBox box;
            const auto before = box.getPicture();

            {
                // Reading the stored file runs under a memory limit of one gigabyte, which is
                // lifted when this scope ends.
                const MemoryLimit limit (MemoryLimit::oneGigabyte);
                box.loadFromCache();
                ASSERT_TRUE (pumpMessagesUntil ([&] { return ! box.isLoadingPicture(); }));
            }

            // A notice is shown at once on the message thread.
            const auto notices = takeNotices (0);

            // An unchanged picture is passed on as an invalid image. Where `checkOutcome` accepts
            // what is shown there is no notice; otherwise there is the unreadable-cache notice.
            if (DamagedPictures::checkOutcome (c, box.getPicture() == before ? juce::Image() : box.getPicture()))
                EXPECT_TRUE (notices.isEmpty()) << notices.joinIntoString (" | ");
            else
                EXPECT_EQ (notices.joinIntoString (" | "), UserImageBox::unreadableCacheNotice);

            // The stored file's bytes are left untouched whether they decode or not.
            EXPECT_EQ (bytesOf (stored), c.bytes);
        }
    }

    // A chosen picture the decoder refuses: the notice once, nothing stored or sent; one it
    // decodes is taken.
    const auto oldBytes = encoded (bands (80, 80), juce::JPEGImageFormat());

    for (const auto& c : DamagedPictures::pngs())
    {
        // Only refused pictures and ones whose name starts with "picture-"; rfind at 0 is a prefix
        // test.
        if (! c.refused && c.name.rfind ("picture-", 0) != 0)
            continue;

        SCOPED_TRACE (c.name);
        // The old picture is put back before each case.
        writeFileBytes (stored, oldBytes);
        const auto file = pictures.getChildFile ("chosen.png");
        writeFileBytes (file, c.bytes);

        UserImageBox box;
        box.setSize (80, 80);
        ASSERT_TRUE (choose (box, file));

        // Refused: the notice once (shown at once) and the stored picture kept. Taken: stored as
        // an 80 x 80 JPEG.
        const auto notices = takeNotices (0);

        // A picture the decoder refused, or one the box turned down with the notice, must leave
        // the old picture in place.
        if (c.refused || notices.contains (UserImageBox::notAPictureNotice))
        {
            EXPECT_EQ (notices.joinIntoString (" | "), UserImageBox::notAPictureNotice);
            EXPECT_EQ (bytesOf (stored), oldBytes);
        }
        else
        {
            EXPECT_EQ (readImage (stored).getBounds(), juce::Rectangle<int> (80, 80));
        }

        // The chosen file itself is never changed.
        EXPECT_EQ (bytesOf (file), c.bytes);
        closeDialogs();
    }
}

TEST_F (UserImageBoxTest, AFailedWriteKeepsTheOldPictureFileAndUploadsNothing)
{
    noServicePictures();
    signIn();
    const auto stored = settingsFolder.getChildFile ("Profile Image.jpeg");
    const auto oldBytes = encoded (bands (80, 80), juce::JPEGImageFormat());
    writeFileBytes (stored, oldBytes);

    // A noisy picture makes a JPEG far larger than the flat old one.
    const auto file = pictures.getChildFile ("noisy.png");
    writeFileBytes (file, encoded (noise (200, 200), juce::PNGImageFormat()));
    // Makes sure the new JPEG is over 1024 bytes larger than the old one, so the size limit below
    // lies between them.
    ASSERT_GT (encoded (UserImageBox::profilePicture (noise (200, 200)), juce::JPEGImageFormat()).size(), oldBytes.size() + 1024);

    UserImageBox box;
    box.setSize (80, 80);

    {
        // Writes larger than the old file plus 512 bytes fail while this limit is in scope, so the
        // new picture cannot be saved.
        const FileSizeLimit diskFull (oldBytes.size() + 512);
        ASSERT_TRUE (choose (box, file));
    }

    EXPECT_EQ (bytesOf (stored), oldBytes) << "the old picture is whole";
    EXPECT_EQ (takeNotices().joinIntoString (" | "), UserImageBox::notSavedNotice);
    pumpMessagesFor (200);
    EXPECT_TRUE (service.requestsTo (uploadPath).empty()) << "no upload of a file that was not written";
}

TEST_F (UserImageBoxTest, TheStoredPictureIsShownWhenItCanBeReadAndLeftAloneWhenNot)
{
    noServicePictures();
    signIn();
    const auto stored = settingsFolder.getChildFile ("Profile Image.jpeg");

    {
        UserImageBox box;
        box.loadFromCache();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! box.isLoadingPicture(); }));
        // With no stored file, the box keeps the 200 by 200 picture it starts with.
        EXPECT_EQ (box.getPicture().getBounds(), juce::Rectangle<int> (200, 200)) << "no file: unchanged";
    }

    storePicture (encoded (bands (80, 80), juce::JPEGImageFormat()));

    {
        UserImageBox box;
        box.loadFromCache();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! box.isLoadingPicture(); }));
        EXPECT_EQ (box.getPicture().getBounds(), juce::Rectangle<int> (80, 80));
    }

    // Text, 2000 zero bytes and a PNG claiming 60000 by 60000, each stored as the account's
    // picture.
    for (const auto& bytes : { std::string ("broken"), std::string (2000, '\0'), claimedPng (60000, 60000) })
    {
        storePicture (bytes);
        UserImageBox box;
        box.loadFromCache();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! box.isLoadingPicture(); }));
        EXPECT_EQ (box.getPicture().getBounds(), juce::Rectangle<int> (200, 200));
        // Each unreadable file gives the notice and leaves the starting picture shown.
        EXPECT_EQ (takeNotices().joinIntoString (" | "), UserImageBox::unreadableCacheNotice);
        EXPECT_TRUE (stored.existsAsFile()) << "a user's file that cannot be read is never deleted";
    }
}

TEST_F (UserImageBoxTest, TheNewestPictureReplyIsShown)
{
    signIn (7);
    UserImageBox box;
    box.setSize (80, 80);
    // The service's default reply for the signed-in user is an 8 by 8 picture, orange at its
    // centre.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box.getPicture().getBounds() == juce::Rectangle<int> (8, 8); }));
    EXPECT_EQ (box.getPicture().getPixelAt (4, 4), juce::Colours::orange) << "the service's picture";

    // A reply that is no picture gives no picture: the question mark shows.
    LocalTestService::Script garbage;
    garbage.failure = LocalTestService::Failure::garbage;
    service.script (producerImagePath, garbage);
    box.setProducerId (3);
    // A garbage reply for the producer clears the picture instead of keeping the user's.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! box.getPicture().isValid(); }));

    const auto image = renderComponent (box);
    EXPECT_TRUE (coloursClose (image.getPixelAt (40, 10), UserImageBox::placeholderGrey, 12));
}

TEST_F (UserImageBoxTest, APictureForThePersonAskedBeforeNeverShowsForTheOneAskedLast)
{
    struct Case
    {
        const char* what;
        bool firstIsProducer;
    };

    for (const auto& c : { Case { "a user, then another user", false }, Case { "a producer, then a user", true } })
    {
        SCOPED_TRACE (c.what);
        service.clearRecords();

        // The first person's picture comes late; the last one has none.
        LocalTestService::Script late, missing;
        // The first person's reply comes 300 ms late; every later profile request gets a 404.
        late.delayMs = 300;
        missing.status = 404;

        if (c.firstIsProducer)
            service.scriptInTurn (producerImagePath, { late });
        else
            service.scriptInTurn (profileImagePath, { late });

        service.script (profileImagePath, missing);

        UserImageBox box;
        box.setSize (80, 80);
        // The first request, as producer 3 or as user 41, is overtaken right away by user 42.
        c.firstIsProducer ? box.setProducerId (3) : box.setUserId (41);
        box.setUserId (42);

        // As a producer the first request goes to the other path, so only one request reaches the
        // profile path.
        ASSERT_TRUE (requestsArrive (profileImagePath, c.firstIsProducer ? 1 : 2));
        auto ran = std::make_shared<bool> (false);
        // Lets the posted messages run, then waits out the 300 ms delay, so the late reply has
        // arrived before the checks.
        juce::MessageManager::callAsync ([ran] { *ran = true; });
        ASSERT_TRUE (pumpMessagesUntil ([ran] { return *ran; }));
        pumpMessagesFor (300);

        // The late 8 by 8 picture of the first person must not be shown for user 42, who gets the
        // placeholder.
        EXPECT_NE (box.getPicture().getBounds(), juce::Rectangle<int> (8, 8)) << "the picture of the person asked before";
        const auto image = renderComponent (box);
        EXPECT_TRUE (coloursClose (image.getPixelAt (40, 10), UserImageBox::placeholderGrey, 12));
        // Clears the profile script so the next case starts without it.
        service.script (profileImagePath, {});
    }
}

TEST_F (UserImageBoxTest, PicturesAreDecodedAwayFromTheMessageThreadAndOnlyTheLatestChoiceIsTaken)
{
    noServicePictures();
    signIn();

    const auto red = pictures.getChildFile ("red.png");
    const auto blue = pictures.getChildFile ("blue.png");
    writeFileBytes (red, encoded (solid (juce::Colours::red), juce::PNGImageFormat()));
    writeFileBytes (blue, encoded (solid (juce::Colours::blue), juce::PNGImageFormat()));

    UserImageBox box;
    box.setSize (80, 80);
    click (box);
    ASSERT_EQ (dialogsOnDesktop().size(), 1);
    auto* dialog = dialogsOnDesktop().getFirst();
    auto& browser = *dialog->fileBrowser;
    browser.setRoot (pictures);
    const auto before = box.getPicture();

    // The dialog tells the box of a choice; the box returns before the picture is decoded.
    browser.setFileName (red.getFileName());
    // Called directly, as the dialog would call it on a choice; it returns before the picture is
    // decoded.
    box.changeListenerCallback (dialog);
    EXPECT_TRUE (box.getPicture() == before) << "nothing decoded while the message thread waits";
    EXPECT_FALSE (box.getImageFile().exists());

    // A second choice before the first has come: only the latest is stored and sent.
    browser.setFileName (blue.getFileName());
    // A second choice before the first has finished; only this one is stored and uploaded.
    box.changeListenerCallback (dialog);
    ASSERT_TRUE (requestsArrive (uploadPath, 1));
    pumpMessagesFor (200);

    // Exactly one upload in all, and both the stored file and the shown picture are blue.
    EXPECT_EQ (service.requestsTo (uploadPath).size(), 1u);
    const auto stored = readImage (box.getImageFile());
    ASSERT_EQ (stored.getBounds(), juce::Rectangle<int> (80, 80));
    EXPECT_TRUE (coloursClose (stored.getPixelAt (40, 40), juce::Colours::blue, 24));
    EXPECT_TRUE (coloursClose (box.getPicture().getPixelAt (40, 40), juce::Colours::blue, 24));
    EXPECT_EQ (takeNotices().joinIntoString (" | "), "Profile Updated");

    // The stored picture comes the same way.
    UserImageBox other;
    // Loading from the file also returns at once; the 200 by 200 starting picture stays until the
    // decode finishes.
    other.loadFromCache();
    EXPECT_EQ (other.getPicture().getBounds(), juce::Rectangle<int> (200, 200)) << "nothing decoded while the message thread waits";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return other.getPicture().getBounds() == juce::Rectangle<int> (80, 80); }));

    // A box that goes while its picture is decoded is never called back.
    for (int i = 0; i < 20; ++i)
    {
        // Each box is destroyed right after starting its load; the pumping afterwards lets those
        // decodes finish with their boxes already gone.
        auto gone = std::make_unique<UserImageBox>();
        gone->loadFromCache();
    }

    pumpMessagesFor (200);
}

// The service has the last word on a new picture: one it refuses, or never answers for, leaves the
// old picture on the profile and in the file, still the account's.
TEST_F (UserImageBoxTest, APictureTheServiceDoesNotTakeLeavesTheOldPictureShownAndStored)
{
    noServicePictures();
    signIn();
    const auto stored = settingsFolder.getChildFile ("Profile Image.jpeg");
    const auto blue = pictures.getChildFile ("blue.png");
    const auto green = pictures.getChildFile ("green.png");
    writeFileBytes (blue, encoded (solid (juce::Colours::blue), juce::PNGImageFormat()));
    writeFileBytes (green, encoded (solid (juce::Colours::lime), juce::PNGImageFormat()));

    {
        UserImageBox box;
        box.setSize (80, 80);
        // A first choice the service accepts, which gives the stored picture the cases below must
        // keep.
        ASSERT_TRUE (choose (box, blue));
        ASSERT_EQ (takeNotices().joinIntoString (" | "), "Profile Updated");
    }

    const auto oldBytes = bytesOf (stored);
    ASSERT_FALSE (oldBytes.empty());

    LocalTestService::Script refused, failed, cut;
    // An error message in the reply body, a 500 status and a dropped connection.
    refused.body = "{\"errorMessage\": \"That picture is not allowed\"}";
    refused.contentType = "application/json";
    failed.status = 500;
    cut.failure = LocalTestService::Failure::dropConnection;

    struct Case
    {
        const char* what;
        LocalTestService::Script reply;
    };

    size_t sent = 0;

    for (const auto& c : { Case { "a refusal", refused }, Case { "an error status", failed }, Case { "a cut reply", cut } })
    {
        SCOPED_TRACE (c.what);
        service.script (uploadPath, c.reply);

        UserImageBox box;
        box.setSize (80, 80);
        box.loadFromCache();
        // Each box first shows the stored blue picture, read from the file.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return coloursClose (box.getPicture().getPixelAt (40, 40), juce::Colours::blue, 24); }));

        ASSERT_TRUE (choose (box, green));
        ASSERT_TRUE (requestsArrive (uploadPath, ++sent));
        const auto notices = takeNotices();
        EXPECT_FALSE (notices.isEmpty());
        // A notice is shown, but never the success message.
        EXPECT_FALSE (notices.contains ("Profile Updated"));

        EXPECT_TRUE (coloursClose (box.getPicture().getPixelAt (40, 40), juce::Colours::blue, 24)) << "the old picture stays on the profile";
        EXPECT_EQ (bytesOf (stored), oldBytes) << "and in the file";
        closeDialogs();

        // A new box reading the file still shows blue for the signed-in account.
        UserImageBox later;
        later.loadFromCache();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! later.isLoadingPicture(); }));
        EXPECT_TRUE (coloursClose (later.getPicture().getPixelAt (40, 40), juce::Colours::blue, 24)) << "shown again to its account";
    }

    // Nothing is left beside the picture but its owner's record.
    juce::StringArray names;

    // Only the picture and its owner record may remain, with no other file matching the pattern
    // left beside them.
    for (const auto& file : settingsFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*Profile Image*"))
        names.add (file.getFileName());

    names.sort (false);
    EXPECT_EQ (names.joinIntoString (", "), "Profile Image.jpeg, Profile Image.owner");
}

// A picture is its account's own: sign-out takes it away, and another account, whose own picture
// is slow to come or never comes, never sees it; its own account sees it again.
TEST_F (UserImageBoxTest, AnAccountsPictureIsGoneAtSignOutAndShownToNoOtherAccount)
{
    const auto stored = settingsFolder.getChildFile ("Profile Image.jpeg");
    const auto green = pictures.getChildFile ("green.png");
    writeFileBytes (green, encoded (solid (juce::Colours::lime), juce::PNGImageFormat()));

    // True only for a valid picture that is green at its centre.
    const auto showsGreen = [] (const UserImageBox& box) {
        return box.getPicture().isValid() && coloursClose (box.getPicture().getPixelAt (40, 40), juce::Colours::lime, 24);
    };

    // A page as the account screen shows it, its picture read from the file.
    const auto openPage = [] {
        // A profile page on the desktop, which reads its picture from the file.
        auto page = std::make_unique<UserProfileLayout>();
        page->setBounds (100, 100, 400, 300);
        page->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        page->setVisible (true);
        return page;
    };

    // Waits until the page's box has finished loading, then a little more for any late reply.
    const auto settled = [] (UserProfileLayout& page) {
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! page.pictureBox.isLoadingPicture(); }));
        pumpMessagesFor (100);
    };

    LocalTestService::Script slow, missing;
    // A held reply is not answered until it is released at the end of the case; a missing one is a
    // 404.
    slow.held = true;
    missing.status = 404;

    struct Case
    {
        const char* what;
        LocalTestService::Script picture;
    };

    for (const auto& c : { Case { "a slow picture reply", slow }, Case { "no picture from the service", missing } })
    {
        SCOPED_TRACE (c.what);
        // Each case starts with no recorded requests and its own profile reply.
        service.clearRecords();
        service.script (profileImagePath, c.picture);

        // Ann chooses a picture, which the service takes.
        sharedData->clearUserData();
        // Account 7 chooses the green picture, and the service accepts it.
        signIn (7, "ann@example.com", "Ann");
        {
            auto page = openPage();
            ASSERT_TRUE (choose (page->pictureBox, green));
            ASSERT_EQ (takeNotices().joinIntoString (" | "), "Profile Updated");
            ASSERT_TRUE (stored.existsAsFile());
        }

        // Another account signs in over Ann's without a sign-out, as a login does.
        sharedData->clearAccountFields();
        signIn (8, "bob@example.com", "Bob");
        {
            auto page = openPage();
            settled (*page);
            // Account 8's page must not show account 7's stored picture.
            EXPECT_FALSE (showsGreen (page->pictureBox)) << "Bob is shown Ann's picture";
        }

        // Ann again: her own picture shows until the service's comes.
        sharedData->clearAccountFields();
        signIn (7, "ann@example.com", "Ann");
        auto page = openPage();
        settled (*page);

        // While the service's reply is held, account 7 sees its own stored picture; with a 404
        // nothing is checked here.
        if (c.picture.held)
        {
            EXPECT_TRUE (showsGreen (page->pictureBox)) << "Ann's own picture";
        }

        // Ann signs out on her page: the picture is gone with her.
        ASSERT_TRUE (RealPointer::click (page->signInButton));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! sharedData->isLoggedIn(); }));
        // Signing out deletes the stored picture.
        EXPECT_FALSE (stored.exists()) << "Ann's picture outlives her sign-out";
        page = nullptr;

        signIn (8, "bob@example.com", "Bob");
        page = openPage();
        settled (*page);
        EXPECT_FALSE (showsGreen (page->pictureBox)) << "Bob is shown Ann's picture after her sign-out";
        page = nullptr;

        // The held requests of the boxes that have gone end too.
        for (auto held = service.requestsTo (profileImagePath).size(); held > 0; --held)
            service.release (profileImagePath);

        // Clears the profile script for the next case.
        service.script (profileImagePath, {});
    }
}
