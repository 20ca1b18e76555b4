/*
 * Tests for ImageBox, which shows a picture taken from a local file or a web address, and for
 * PictureLoader::read, which decodes a file on its own. Each test puts picture bytes in the home
 * folder or has the LocalTestService serve them. It then gives a box a source, pumps the message
 * loop until loading or fetching ends, and checks the decoded picture, the copy scaled to the box
 * and the rendered pixels. The fixture wipes the user folders before and after every test, so a
 * file or download left by one test cannot answer another. The anonymous-namespace helpers build
 * pictures with known colours and broken PNG bytes.
 */
#include "core/FolderLayout.h"
#include "support/DamagedPictures.h"
#include "support/LocalTestService.h"
#include "support/MemoryLimit.h"
#include "support/MessagePump.h"
#include "ui/ImageBox.h"
#include "ui/PictureLoader.h"
#include "ui/support/PixelTesting.h"

// After the product's headers: it uses the JUCE modules they bring in.
#include "support/UserFolders.h"

namespace
{
    /** A picture whose left half is red and right half blue. */
    juce::Image halves (int width, int height)
    {
        // The two clears together cover every pixel even for an odd width. For width 5, red takes
        // columns 0 to 1 and blue takes the remaining 5 - 2 = 3 columns.
        juce::Image image (juce::Image::RGB, width, height, false);
        image.clear ({ 0, 0, width / 2, height }, juce::Colours::red);
        image.clear ({ width / 2, 0, width - width / 2, height }, juce::Colours::blue);
        return image;
    }

    // Encodes into memory and copies the bytes into a std::string with an explicit size, so zero
    // bytes inside the PNG are kept.
    std::string pngBytes (const juce::Image& image)
    {
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return { static_cast<const char*> (out.getData()), out.getDataSize() };
    }

    void writeFile (const juce::File& file, const std::string& bytes)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.data(), bytes.size());
    }

    /** A PNG whose header claims width x height but that carries no pixels. */
    std::string claimedPng (juce::uint32 width, juce::uint32 height)
    {
        // In a PNG, the 8-byte signature, the IHDR length and the IHDR type come first, so the
        // width sits in bytes 16 to 19 and the height in bytes 20 to 23. Both are big-endian. For
        // i = 0 the shift is 24, which writes the most significant byte first. A width of 60000
        // (0x0000EA60) becomes 00 00 EA 60. The compressed data and the IHDR CRC stay as written
        // for the 4 x 4 picture.
        auto bytes = pngBytes (halves (4, 4));
        for (int i = 0; i < 4; ++i)
        {
            bytes[(size_t) (16 + i)] = (char) ((width >> (24 - 8 * i)) & 0xff);
            bytes[(size_t) (20 + i)] = (char) ((height >> (24 - 8 * i)) & 0xff);
        }
        return bytes;
    }

    // JPEG is lossy, so decoded colours are only near pure red and blue. isRed and isBlue use
    // thresholds for this reason.
    std::string jpegBytes (const juce::Image& image)
    {
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat().writeImageToStream (image, out);
        return { static_cast<const char*> (out.getData()), out.getDataSize() };
    }

    /** A whole PNG whose compressed pixels are overwritten in the middle. */
    std::string damagedPng()
    {
        // The 64 x 64 size makes the file long enough that 16 bytes of 0xa5 written from half its
        // length leave the signature at the start intact.
        auto bytes = pngBytes (halves (64, 64));
        for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i)
            bytes[i] = (char) 0xa5;
        return bytes;
    }

    // Thresholds instead of exact matches let through the blending that JPEG decoding and scaling
    // cause at the colour edge.
    bool isRed (juce::Colour c) { return c.getRed() > 200 && c.getBlue() < 50; }
    bool isBlue (juce::Colour c) { return c.getBlue() > 200 && c.getRed() < 50; }
}

class ImageBoxTest : public StyleSheetTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, and then the folders are emptied before the test writes
        // anything.
        StyleSheetTest::SetUp();
        wipeUserFolders();
    }

    void TearDown() override { wipeUserFolders(); }

    juce::String webAddress (const std::string& path) { return service.getAddress() + path; }

    /** Gives the box a source and waits, with a bound, until its picture has come. */
    static bool showSource (ImageBox& box, const juce::String& source)
    {
        box.setImageSource (source);
        // Returns false when pumpMessagesUntil gives up. Callers ASSERT on it, so a load that
        // never ends fails the test instead of letting later checks read a half-loaded box.
        return pumpMessagesUntil ([&] { return ! box.isLoading(); });
    }

    juce::File home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    LocalTestService service;
};

TEST_F (ImageBoxTest, SourcesAreTakenOnceAndOnlyWhatNamesAFileOrAnAddressChangesThePicture)
{
    ImageBox box;
    box.setSize (100, 100);

    // Even in a 100 x 100 box, the empty picture is 400 x 80 until a source loads.
    EXPECT_EQ (box.getPicture().getBounds(), juce::Rectangle<int> (400, 80)) << "a new box holds a transparent picture";
    bool clicksSelf = true, clicksChildren = true;
    // Both flags start true, so a call that failed to write them would make the expectation fail.
    box.getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf || clicksChildren) << "clicks pass through to what lies behind";

    const auto file = home.getChildFile ("art/pic.png");
    writeFile (file, pngBytes (halves (40, 20)));

    ASSERT_TRUE (showSource (box, file.getFullPathName()));
    EXPECT_EQ (box.getPicture().getBounds(), juce::Rectangle<int> (40, 20));

    // The same text again loads nothing: the changed file is not read.
    writeFile (file, pngBytes (halves (10, 10)));
    ASSERT_TRUE (showSource (box, file.getFullPathName()));
    EXPECT_EQ (box.getPicture().getBounds(), juce::Rectangle<int> (40, 20));

    // The relative path is still recorded as the source, but no picture replaces the 40 x 20 one.
    ASSERT_TRUE (showSource (box, "artwork/pic.png"));
    EXPECT_EQ (box.getSource(), "artwork/pic.png");
    EXPECT_EQ (box.getPicture().getBounds(), juce::Rectangle<int> (40, 20)) << "a relative path changes nothing";

    // Clearing needs no pumping: both the picture and the scaled picture are gone as soon as the
    // call returns.
    box.setImageSource ("");
    EXPECT_FALSE (box.getPicture().isValid());
    EXPECT_FALSE (box.getScaledPicture().isValid());

    const auto image = renderComponent (box);
    // The centre pixel matches the panel colour, so nothing but the background is painted.
    EXPECT_TRUE (coloursClose (image.getPixelAt (50, 50), box.findColour (StyleSheet::panelColourId))) << "only the background";
}

TEST_F (ImageBoxTest, ALocalPictureIsDecodedAwayFromTheMessageThreadAndOnlyTheLatestSourceShows)
{
    const auto first = home.getChildFile ("art/first.png");
    const auto second = home.getChildFile ("art/second.png");
    writeFile (first, pngBytes (halves (400, 200)));
    writeFile (second, pngBytes (halves (30, 30)));

    ImageBox box;
    box.setSize (100, 100);
    box.setImageSource (first.getFullPathName());
    // The check comes straight after the call, before any pumping, so a decode done on the message
    // thread would already have produced a picture.
    EXPECT_FALSE (box.getPicture().isValid()) << "nothing decoded while the message thread waits";

    // The second source arrives before the first has shown anything.
    box.setImageSource (second.getFullPathName());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box.getPicture().isValid(); }));
    // The extra 100 ms gives a late decode of the 400 x 200 file time to land, so the size check
    // shows that such a result is dropped.
    pumpMessagesFor (100);
    EXPECT_EQ (box.getPicture().getBounds(), juce::Rectangle<int> (30, 30)) << "the earlier source's picture never shows";
    // The 30 x 30 picture is scaled up to the 100 x 100 box.
    EXPECT_EQ (box.getScaledPicture().getBounds(), juce::Rectangle<int> (100, 100));

    // Boxes that go while their pictures are decoded are never called back.
    for (int i = 0; i < 20; ++i)
    {
        // Each box is destroyed at the end of its iteration while its decode is still pending. The
        // 200 ms pump below then lets any leftover callbacks run.
        auto gone = std::make_unique<ImageBox>();
        gone->setImageSource (first.getFullPathName());
    }

    pumpMessagesFor (200);
}

TEST_F (ImageBoxTest, AWebPictureIsFetchedOnceThenTakenFromTheDownloadsFolder)
{
    // The reply waits a while, so that the box is still fetching when the next source comes.
    LocalTestService::Script slow;
    // 500 ms is long enough that the box is still fetching when the next call comes.
    slow.delayMs = 500;
    slow.body = pngBytes (halves (60, 30));
    slow.contentType = "image/png";
    service.script ("/media/art/cover.png", slow);
    const auto address = webAddress ("/media/art/cover.png");

    {
        ImageBox box;
        box.setSize (100, 100);
        box.setImageSource (address);

        // isFetching is already true when setImageSource returns.
        EXPECT_TRUE (box.isFetching());
        EXPECT_FALSE (box.getPicture().isValid());

        // Sources given while the fetch runs are lost.
        box.setImageSource (home.getChildFile ("other.png").getFullPathName());
        EXPECT_EQ (box.getSource(), address);

        ASSERT_TRUE (pumpMessagesUntil ([&] { return box.getPicture().isValid(); }));
        EXPECT_EQ (box.getPicture().getBounds(), juce::Rectangle<int> (60, 30));
        // The download is saved under the downloads folder at the address's path, without its
        // leading slash.
        EXPECT_TRUE (downloadsFolder.getChildFile ("media/art/cover.png").existsAsFile());
        // Waits until the fetch has fully ended before the box goes out of scope.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! box.isFetching(); }));
    }

    ImageBox second;
    second.setSize (100, 100);
    second.setImageSource (address);

    // The cached file is found at once, so this box starts no request.
    EXPECT_FALSE (second.isFetching()) << "no request for a cached picture";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! second.isLoading(); }));
    EXPECT_EQ (second.getPicture().getBounds(), juce::Rectangle<int> (60, 30));
    // Exactly one request reached the service across both boxes.
    EXPECT_EQ (service.requestsTo ("/media/art/cover.png").size(), 1u);
}

TEST_F (ImageBoxTest, TheLoadingDotsCountThirdsOfASecond)
{
    const struct
    {
        juce::int64 ms;
        const char* text;
        float brightness;
    } cases[] = { { 0, "..", 0.7f }, { 333, "..", 0.7f }, { 334, "...", 0.7667f }, { 1667, "...", 0.7667f }, { 999, "....", 0.8333f } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ImageBox::loadingDots (c.ms), c.text) << c.ms;
        EXPECT_NEAR (ImageBox::loadingDotsBrightness (c.ms), c.brightness, 1.0e-3) << c.ms;
    }
}

TEST_F (ImageBoxTest, TilesTheScaledPictureOrFillsTheBox)
{
    const auto file = home.getChildFile ("square.png");
    writeFile (file, pngBytes (halves (500, 500)));

    ImageBox box;
    box.setSize (300, 100);
    ASSERT_TRUE (showSource (box, file.getFullPathName()));
    // A 500 x 500 picture in a 300 x 100 box is scaled to fit the height, giving 100 x 100.
    ASSERT_EQ (box.getScaledPicture().getBounds(), juce::Rectangle<int> (100, 100));

    // Mode 1: three 100 x 100 tiles side by side, each red then blue.
    const auto tiled = renderComponent (box);
    // At x = 25 and x = 75 of each 100-wide tile, the samples fall in its red and blue halves.
    for (int tile = 0; tile < 3; ++tile)
    {
        EXPECT_TRUE (isRed (tiled.getPixelAt (tile * 100 + 25, 50))) << "tile " << tile;
        EXPECT_TRUE (isBlue (tiled.getPixelAt (tile * 100 + 75, 50))) << "tile " << tile;
    }

    // Mode 0: the picture at 300 x 300, centred: red up to x = 150, blue after it.
    box.displayMode = 0;
    const auto filled = renderComponent (box);
    EXPECT_TRUE (isRed (filled.getPixelAt (140, 50)));
    EXPECT_TRUE (isBlue (filled.getPixelAt (160, 50)));
    EXPECT_TRUE (isBlue (filled.getPixelAt (280, 50)));

    box.displayMode = 2;
    EXPECT_TRUE (coloursClose (renderComponent (box).getPixelAt (150, 50), box.findColour (StyleSheet::panelColourId)));

    // A box without an area keeps its picture but draws none until it has one again.
    box.setSize (0, 100);
    EXPECT_TRUE (box.getPicture().isValid());
    EXPECT_FALSE (box.getScaledPicture().isValid());
    box.setSize (300, 100);
    EXPECT_TRUE (box.getScaledPicture().isValid());
}

TEST_F (ImageBoxTest, FilesAndRepliesThatAreNoPicturesOrTooBigLeaveOnlyTheBackground)
{
    // The cases are plain text, no bytes, a PNG cut to 60 bytes, a PNG with damaged middle bytes,
    // and two headers claiming 60000 x 60000 and 2147483647 x 1.
    const std::pair<const char*, std::string> files[] = {
        { "text.png", "not a picture at all" },
        { "empty.png", "" },
        { "cut.png", pngBytes (halves (40, 40)).substr (0, 60) },
        { "damaged.png", damagedPng() },
        { "huge.png", claimedPng (60000, 60000) },
        { "wide.png", claimedPng (0x7fffffff, 1) },
    };

    for (const auto& [name, bytes] : files)
    {
        const auto file = home.getChildFile (name);
        writeFile (file, bytes);

        ImageBox local;
        local.setSize (100, 100);
        // showSource still returns true: loading ends even though no picture comes.
        ASSERT_TRUE (showSource (local, file.getFullPathName())) << name;
        EXPECT_FALSE (local.getPicture().isValid()) << name;
        // The render result is not checked. The call only shows that painting a box without a
        // picture completes.
        renderComponent (local);

        // The same bytes from the web: fetched, refused, nothing cached.
        const std::string path = std::string ("/media/") + name;
        service.serveFile (path, bytes, "image/png");

        ImageBox web;
        web.setSize (100, 100);
        web.setImageSource (webAddress (path));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! web.isFetching(); })) << name;
        // The 50 ms after the fetch ends gives any decode or caching of the reply time to run
        // before the checks.
        pumpMessagesFor (50);

        EXPECT_FALSE (web.getPicture().isValid()) << name;
        // The reply is refused, so no file is written under the downloads folder.
        EXPECT_FALSE (downloadsFolder.getChildFile (path.substr (1)).exists()) << name;
        renderComponent (web);
    }

    // A JPEG cut off halfway is shown as far as it came, at its full size.
    const auto cutJpeg = home.getChildFile ("cut.jpg");
    // Only the first 400 bytes of the 64 x 64 JPEG are kept, yet the expected picture keeps the
    // size from the header.
    writeFile (cutJpeg, jpegBytes (halves (64, 64)).substr (0, 400));

    ImageBox partial;
    partial.setSize (100, 100);
    ASSERT_TRUE (showSource (partial, cutJpeg.getFullPathName()));
    EXPECT_EQ (partial.getPicture().getBounds(), juce::Rectangle<int> (64, 64));
    renderComponent (partial);
}

TEST_F (ImageBoxTest, DamagedPngJpegAndGifFilesGiveNoPictureOrOneOfTheSizeTheirHeaderClaimsWithinBoundsAndStayAsTheyWere)
{
    const auto file = home.getChildFile ("art/damaged");
    int pictures = 0;

    for (const auto& cases : { DamagedPictures::pngs(), DamagedPictures::jpegs(), DamagedPictures::gifs() })
    {
        for (const auto& c : cases)
        {
            writeFile (file, c.bytes);
            SCOPED_TRACE (c.name);
            juce::Image picture;

            {
                // The limit lasts only while read runs, so the checks that follow are not bound by
                // it.
                const MemoryLimit limit (MemoryLimit::oneGigabyte);
                picture = PictureLoader::read (file);
            }

            // checkOutcome checks the case's rules. It returns true when a picture was produced,
            // and those cases are counted.
            if (DamagedPictures::checkOutcome (c, picture))
                ++pictures;

            juce::MemoryBlock after;
            file.loadFileAsData (after);
            // Reading must leave the file byte for byte as it was written.
            EXPECT_TRUE (after.matches (c.bytes.data(), c.bytes.size())) << "the file is left as it was";
        }
    }

    EXPECT_GT (pictures, 0) << "damage that leaves a picture readable still shows it";

    // Whole pictures of each kind still show.
    for (const auto& [name, bytes, size] : { std::tuple<const char*, std::string, juce::Rectangle<int>> { "whole.jpg", DamagedPictures::wholeJpeg(), { 32, 16 } },
                                             { "progressive.jpg", DamagedPictures::otherJpeg (true, false), { 32, 16 } },
                                             { "arithmetic.jpg", DamagedPictures::otherJpeg (false, true), { 32, 16 } },
                                             { "both.jpg", DamagedPictures::otherJpeg (true, true), { 32, 16 } },
                                             { "whole.png", DamagedPictures::wholePng(), { 8, 6 } },
                                             { "whole.gif", DamagedPictures::wholeGif (false), { 8, 6 } },
                                             { "interlaced.gif", DamagedPictures::wholeGif (true), { 8, 6 } } })
    {
        writeFile (file, bytes);
        EXPECT_EQ (PictureLoader::read (file).getBounds(), size) << name;
    }
}
