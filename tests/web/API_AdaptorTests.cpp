/*
 * Exercises API_Adaptor against the local test service of WebTest. Queued requests go out as GETs
 * on a worker, and their replies are stored and announced through the adaptor's change
 * broadcaster, while requests sent at once go out as POSTs and return their reply directly. Stored
 * results are keyed by address, purged by age and taken by listeners. Fetched pictures pass the
 * size and damage checks of PictureSize and PictureDecoder before they are cached below the
 * downloads folder. Each test builds its own adaptor, scripts the service, makes its requests and
 * then pumps the message loop until the expected state appears.
 */
#include "WebTestFixture.h"
#include "core/FolderLayout.h"
#include "support/DamagedPictures.h"
#include "support/DeletionDuringCallback.h"
#include "support/FakeSystemClock.h"
#include "support/MemoryLimit.h"
#include "web/API_Adaptor_Deleting.h"
#include "web/PictureDecoder.h"
#include "web/PictureSize.h"

#include <atomic>
#include <thread>

using Failure = LocalTestService::Failure;

namespace
{
    // Counts change messages from one broadcaster. It registers in its constructor and unregisters
    // in its destructor, so it must be destroyed before the broadcaster it refers to; declaring it
    // after the adaptor in each test gives that order.
    struct MessageCounter : juce::ChangeListener
    {
        explicit MessageCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
        ~MessageCounter() override { broadcaster.removeChangeListener (this); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

        juce::ChangeBroadcaster& broadcaster;
        int count = 0;
    };

    // Encodes an RGB image of one flat colour in the given format and returns the bytes as a
    // string, so the test service can serve them as a file body.
    std::string encoded (juce::ImageFileFormat&& format, int width, int height, juce::Colour colour)
    {
        // The image is not cleared here because the next line fills every pixel.
        juce::Image image (juce::Image::RGB, width, height, false);
        image.clear (image.getBounds(), colour);
        juce::MemoryOutputStream out;
        format.writeImageToStream (image, out);
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    }

    // A 4 x 3 picture stays far below the size limit that later tests probe.
    std::string pngBytes (juce::Colour colour) { return encoded (juce::PNGImageFormat(), 4, 3, colour); }

    // A GIF whose screen is 1 x 1 but whose one picture claims width x height.
    std::string gifBytes (int width, int height)
    {
        std::string gif = "GIF89a";
        gif += { 1, 0, 1, 0, (char) 0x80, 0, 0 };                  // screen, two colours
        gif += { (char) 0xff, (char) 0xff, (char) 0xff, 0, 0, 0 }; // the palette
        // Width and height are written little-endian as two bytes each, so 5000 becomes the low
        // byte 136 followed by the high byte 19.
        gif += { ',', 0, 0, 0, 0, (char) (width & 0xff), (char) (width >> 8), (char) (height & 0xff), (char) (height >> 8), 0 };
        gif += { 2, 2, 0x44, 0x01, 0, ';' }; // one pixel of data
        return gif;
    }
    /** A clock whose reading on the message thread runs an action: the idle tick reads it as it
        purges old replies. */
    class ClockReadInTheTick : public SystemClock
    {
    public:
        // Installs itself as the system clock on construction and keeps the clock it replaced,
        // which the destructor puts back. Nested instances must therefore be destroyed in reverse
        // order of creation.
        explicit ClockReadInTheTick (std::function<void()> actionOnMessageThread)
            : action (std::move (actionOnMessageThread)),
              previous (SystemClock::install (this))
        {
        }

        ~ClockReadInTheTick() override { SystemClock::install (previous); }

        // The action runs only when the clock is read on the message thread, so reads from the
        // worker or from other threads leave it alone. The reading itself is always the same fixed
        // value.
        juce::uint32 millisecondsSinceStart() const override
        {
            if (juce::MessageManager::existsAndIsCurrentThread())
                action();

            return 3600000;
        }

    private:
        std::function<void()> action;
        const SystemClock* previous;
    };
} // namespace

// The fixture adds waits that poll the local service or the adaptor's results while pumping
// messages, so work posted to the message thread can run during the wait.
class AdaptorTest : public WebTest
{
protected:
    // Waits for the adaptor's worker and idle timer to have worked off the whole queue.
    bool waitForRequestsTo (const std::string& path, size_t count)
    {
        return pumpMessagesUntil ([&] { return service.requestsTo (path).size() >= count; });
    }

    bool waitForResults (API_Adaptor& adaptor, int count)
    {
        // Replies with the same address replace one another, so count is a number of distinct
        // addresses, not of replies received.
        return pumpMessagesUntil ([&] { return adaptor.results.size() >= count; });
    }
};

TEST_F (AdaptorTest, aQueuedRequestGoesOutAsAGetAndItsReplyIsStoredAndAnnounced)
{
    API_Adaptor adaptor;
    MessageCounter messages (adaptor);

    const auto url = serviceUrl ("/presets/get_preset/").withParameter ("preset_name", "Lead").withParameter ("product_name", "Padmira");
    // Passing false queues the request: the call returns at once with an empty result and no URL,
    // and the real reply arrives later with a change message.
    const auto immediate = adaptor.sendRequest (url, false);
    EXPECT_TRUE (immediate.isEmptyReply());
    EXPECT_TRUE (immediate.url.isEmpty());

    // The first message means the queued reply has been stored, so the service's record and the
    // latest result can be checked from here on.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return messages.count > 0; }));

    const auto sent = service.requestsTo ("/presets/get_preset/");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].method, "GET");
    // The parameters travel in the query of a GET, and the expected vector lists them in the order
    // they were added.
    EXPECT_EQ (sent[0].fieldNames(), (std::vector<std::string> { "preset_name", "product_name" }));

    const auto result = adaptor.getLatestResult();
    EXPECT_EQ (result.tree.getType().toString(), "response");
    EXPECT_EQ (result.tree["name"].toString(), "Lead");
    EXPECT_EQ (result.url.toString (true), url.toString (true));
}

TEST_F (AdaptorTest, aRequestSentAtOnceIsAPostWhoseReplyIsReturnedAndAnnounced)
{
    API_Adaptor adaptor;
    MessageCounter messages (adaptor);

    // Passing true sends on the calling thread and returns the parsed reply, which the test
    // expects to carry id 12 from the service.
    const auto result = adaptor.sendRequest (serviceUrl ("/presets/get_preset/").withParameter ("preset_id", "3"), true);

    EXPECT_EQ ((int) result.tree["id"], 12);
    ASSERT_EQ (service.requestsTo ("/presets/get_preset/").size(), 1u);
    EXPECT_EQ (service.requestsTo ("/presets/get_preset/")[0].method, "POST");
    EXPECT_EQ (service.requestsTo ("/presets/get_preset/")[0].field ("preset_id"), "3");
    // A direct send also stores its reply and broadcasts exactly one message, but that message
    // arrives only once the loop is pumped.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return messages.count == 1; }));
    EXPECT_EQ (adaptor.results.size(), 1);
}

TEST_F (AdaptorTest, aRequestSentAtOnceReturnsItsOwnReplyWhileOtherRepliesAreStored)
{
    API_Adaptor adaptor;
    std::atomic<bool> done { false };

    // Stores replies of another address all the time, as a worker or another caller would.
    std::thread other ([&] {
        while (! done)
            adaptor.addResult (serviceUrl ("/presets/get_presets/"), R"({"id": 99})");
    });

    const auto url = serviceUrl ("/presets/get_preset/").withParameter ("preset_id", "3");
    int foreignReplies = 0;

    // Stops at the first foreign reply or after 30 sends. Each direct send must return the reply
    // to its own URL with id 12, never the result that the other thread keeps storing meanwhile.
    for (int i = 0; i < 30 && foreignReplies == 0; ++i)
    {
        const auto result = adaptor.sendRequest (url, true);

        if (result.getFullUrlText() != url.toString (true) || (int) result.tree["id"] != 12)
            ++foreignReplies;
    }

    done = true;
    other.join();
    EXPECT_EQ (foreignReplies, 0);
}

TEST_F (AdaptorTest, withoutAServiceAddressNothingIsSent)
{
    // With empty addresses nothing is sent: the direct send returns an empty URL, nothing is
    // stored and the service sees no request.
    ServiceAddresses::setActive (ServiceAddresses ("", "", ""));
    API_Adaptor adaptor;

    EXPECT_TRUE (adaptor.sendRequest (serviceUrl ("/presets/get_preset/"), true).url.isEmpty());
    EXPECT_EQ (adaptor.results.size(), 0);
    EXPECT_TRUE (service.requests().empty());
}

TEST_F (AdaptorTest, queuedRequestsWithoutFieldsAreSentOnceAndOthersEachTime)
{
    API_Adaptor adaptor;

    // Holds the worker while the rest is queued.
    service.script ("/slow/", { 200, 300, Failure::none, 50, 0, "{}", "application/json" });
    // This first request sits in the scripted delay, so the four requests below are all queued
    // behind it before any of them leaves.
    adaptor.enqueueRequest (serviceUrl ("/slow/"), ApiRequest::text);
    ASSERT_TRUE (service.waitForRequests ("/slow/", 1));

    service.serveFile ("/plain/", "{}", "application/json");
    service.serveFile ("/fields/", "{}", "application/json");

    // Two identical field-less requests and two with different fields: the plain duplicates
    // collapse to one send, while both paged requests go out.
    adaptor.enqueueRequest (serviceUrl ("/plain/"), ApiRequest::text);
    adaptor.enqueueRequest (serviceUrl ("/plain/"), ApiRequest::text);
    adaptor.enqueueRequest (serviceUrl ("/fields/").withParameter ("page", "1"), ApiRequest::text);
    adaptor.enqueueRequest (serviceUrl ("/fields/").withParameter ("page", "2"), ApiRequest::text);

    ASSERT_TRUE (waitForRequestsTo ("/fields/", 2));
    // The extra pumping gives a second /plain/ request time to arrive before the counts are
    // checked.
    pumpMessagesFor (300);

    EXPECT_EQ (service.requestsTo ("/plain/").size(), 1u);
    EXPECT_EQ (service.requestsTo ("/fields/").size(), 2u);
    // Queue order is kept, so page 1 goes out before page 2.
    EXPECT_EQ (service.requestsTo ("/fields/")[0].field ("page"), "1");

    // The second reply from the same address replaced the first.
    int fromFields = 0;

    for (int i = 0; i < adaptor.results.size(); ++i)
        if (adaptor.results.getResult (i).getAddress().endsWith ("/fields/"))
            ++fromFields;

    EXPECT_EQ (fromFields, 1);
    // The kept reply is the later one, page 2, because results are stored per address without the
    // query.
    EXPECT_TRUE (adaptor.getLatestResult().url.toString (true).endsWith ("page=2"));
}

TEST_F (AdaptorTest, storedRepliesReplaceByAddressAndAreRemovedByFullUrlIgnoringCase)
{
    API_Adaptor adaptor;
    const auto base = serviceUrl ("/presets/get_preset/");

    adaptor.addResult (base.withParameter ("preset_id", "1"), R"({"id": 1})");
    adaptor.addResult (base.withParameter ("preset_id", "2"), R"({"id": 2})");
    // Both URLs share the address without fields, so the second reply replaced the first and only
    // one result remains.
    ASSERT_EQ (adaptor.results.size(), 1);
    EXPECT_EQ ((int) adaptor.getLatestResult().tree["id"], 2);

    // The address minds case when storing...
    adaptor.addResult (serviceUrl ("/PRESETS/get_preset/"), R"({"id": 3})");
    EXPECT_EQ (adaptor.results.size(), 2);

    // ... and removal compares the fields but ignores case.
    adaptor.removeResultsForUrl (ApiResult (base.withParameter ("preset_id", "1"), {}));
    // Removal matches the full URL including fields, so preset_id 1 no longer matches the stored
    // preset_id 2 reply and nothing is removed.
    EXPECT_EQ (adaptor.results.size(), 2);
    adaptor.removeResultsForUrl (ApiResult (juce::URL (base.toString (false).toUpperCase()).withParameter ("PRESET_ID", "2"), {}));
    // Upper-casing the whole URL, field name included, still matches the stored lower-case reply,
    // leaving only the /PRESETS/ one.
    EXPECT_EQ (adaptor.results.size(), 1);

    // Text that is not JSON keeps its text and an empty tree.
    adaptor.addResult (serviceUrl ("/html/"), "<html></html>");
    EXPECT_EQ (adaptor.getLatestResult().text, "<html></html>");
    // A reply that does not parse as JSON counts as empty even though its text is kept.
    EXPECT_TRUE (adaptor.getLatestResult().isEmptyReply());
}

TEST_F (AdaptorTest, repliesArePurgedWhenOlderThanFiveSeconds)
{
    API_Adaptor adaptor;
    FakeSystemClock clock (1000);
    adaptor.addResult (serviceUrl ("/a/"), "{}");

    // Stored at 1000, the reply is 5000 ms old at 6000 and stays; at 6001 it is 5001 ms old and
    // goes.
    clock.set (6000);
    adaptor.purgeOldResults();
    EXPECT_EQ (adaptor.results.size(), 1);

    clock.set (6001);
    adaptor.purgeOldResults();
    EXPECT_EQ (adaptor.results.size(), 0);

    // The age is an unsigned difference, so it survives the counter's wrap-around.
    clock.set (0xffffff00u);
    adaptor.addResult (serviceUrl ("/a/"), "{}");
    clock.set (100);
    adaptor.purgeOldResults();
    EXPECT_EQ (adaptor.results.size(), 1);
}

TEST_F (AdaptorTest, aListenerTakesTheNewestReplyOfItsAddressesAndPurgesOnlyAboveNine)
{
    API_Adaptor adaptor;
    FakeSystemClock clock (1000);

    adaptor.addResult (serviceUrl ("/mine/").withParameter ("page", "1"), R"({"page": 1})");
    adaptor.addResult (serviceUrl ("/other/"), "{}");
    clock.set (1500);
    // Same address with the same field, so this reply replaces the first /mine/ reply and carries
    // the later time of 1500.
    adaptor.addResult (serviceUrl ("/mine/").withParameter ("page", "1"), R"({"page": 2})");

    // A listener names addresses without fields, and taking a reply removes it, so the second take
    // finds nothing.
    const auto taken = adaptor.takeNewestReplyFor ({ serviceUrl ("/mine/").toString (false) });
    ASSERT_TRUE (taken.has_value());
    EXPECT_EQ ((int) taken->tree["page"], 2);
    EXPECT_FALSE (adaptor.takeNewestReplyFor ({ serviceUrl ("/mine/").toString (false) }).has_value());
    EXPECT_EQ (adaptor.results.size(), 1) << "the other listener's reply stays";

    // Nine stored replies, all old: a listener walk leaves them; a tenth makes it purge first.
    adaptor.results.clear();

    for (int i = 0; i < 9; ++i)
        adaptor.addResult (serviceUrl ("/old/" + juce::String (i) + "/"), "{}");

    // At 20000 all nine replies, stored at 1500, are 18500 ms old, yet with only nine stored the
    // walk leaves them; the tenth makes the same walk purge them, keeping only /new/, stored at
    // 20000.
    clock.set (20000);
    adaptor.takeNewestReplyFor ({ "none" });
    EXPECT_EQ (adaptor.results.size(), 9);

    adaptor.addResult (serviceUrl ("/new/"), "{}");
    adaptor.takeNewestReplyFor ({ "none" });
    EXPECT_EQ (adaptor.results.size(), 1);
}

TEST_F (AdaptorTest, aFailedQueuedRequestStillYieldsAnAnnouncedEmptyReply)
{
    API_Adaptor adaptor;
    MessageCounter messages (adaptor);

    for (auto status : { 404, 503 })
    {
        // Both error statuses still end in a stored reply and a message, whose text and tree are
        // empty although the body carries JSON.
        service.script ("/broken/", { status, 0, Failure::none, 50, 0, R"({"error_message": "x"})", "application/json" });
        const auto before = messages.count;
        adaptor.enqueueRequest (serviceUrl ("/broken/"), ApiRequest::text);

        ASSERT_TRUE (pumpMessagesUntil ([&] { return messages.count > before; }));
        EXPECT_TRUE (adaptor.getLatestResult().isEmptyReply()) << status;
        EXPECT_TRUE (adaptor.getLatestResult().text.isEmpty()) << status;
        // Clearing makes the next status's reply the latest and only result.
        adaptor.results.clear();
    }
}

TEST_F (AdaptorTest, aStoredReplySaysWhetherItWasJsonAnEmptyListOrObjectAmongThem)
{
    struct Case
    {
        const char* what;
        LocalTestService::Script script;
        bool answered;
        // Only the plain list has a child; every other case expects an empty tree.
        int children = 0;
    };

    const auto json = [] (const std::string& body) { return LocalTestService::Script { 200, 0, Failure::none, 50, 0, body, "application/json" }; };

    const Case cases[] {
        { "an empty list", json ("[]"), true },
        { "an empty object", json (" {} "), true },
        { "a list", json (R"([{"product": "A"}])"), true, 1 },
        { "blanks", json (" \n "), false },
        { "nothing", { 200, 0, Failure::emptyBody }, false },
        { "a cut-off list", json (R"([{"product": )"), false },
        { "a page", { 200, 0, Failure::htmlPage }, false },
        { "garbage", { 200, 0, Failure::garbage }, false },
        { "an error status", { 500, 0, Failure::none, 50, 0, "[]", "application/json" }, false },
        { "a dropped connection", { 200, 0, Failure::dropConnection }, false },
    };

    API_Adaptor adaptor;
    MessageCounter messages (adaptor);

    // One adaptor serves every case. The message count taken before each request makes the wait
    // catch only this case's message, and clearing keeps getLatestResult on it.
    for (const auto& c : cases)
    {
        service.script ("/versions/", c.script);
        const auto before = messages.count;
        adaptor.enqueueRequest (serviceUrl ("/versions/"), ApiRequest::text);

        ASSERT_TRUE (pumpMessagesUntil ([&] { return messages.count > before; })) << c.what;
        // answered is true only for a 200 reply that parses as JSON, empty list or object
        // included; blanks, a cut-off list and a JSON body with status 500 are not answered.
        EXPECT_EQ (adaptor.getLatestResult().answered, c.answered) << c.what;
        EXPECT_EQ (adaptor.getLatestResult().tree.getNumChildren(), c.children) << c.what;
        adaptor.results.clear();
    }
}

TEST_F (AdaptorTest, imagesAreCachedBelowDownloadsOnceAndNeverOutsideIt)
{
    API_Adaptor adaptor;
    service.serveFile ("/media/art/cover.png", pngBytes (juce::Colours::red), "image/png");
    service.serveFile ("/media/art/cover.jpg", pngBytes (juce::Colours::red), "image/png");
    service.serveFile ("/media/art/cover.bmp", pngBytes (juce::Colours::red), "image/png");
    service.serveFile ("/media/art/", pngBytes (juce::Colours::red), "image/png");
    service.serveFile ("/media/../../escape.png", pngBytes (juce::Colours::red), "image/png");
    service.serveFile ("/media/art/broken.png", "not an image", "image/png");

    // These six addresses test caching: with a known extension, with an unknown one, with a folder
    // and with encoded dot segments, plus a body that does not decode.
    const juce::String paths[] = { "/media/art/cover.png", "/media/art/cover.jpg", "/media/art/cover.bmp",
                                   "/media/art/", "/media/%2E%2E/%2E%2E/escape.png", "/media/art/broken.png" };

    for (const auto& path : paths)
        adaptor.fetchImage (service.getAddress() + path);

    ASSERT_TRUE (waitForResults (adaptor, 1));
    // Six results mean each fetch produced one, including those that are not cached.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return service.requestsTo ("/media/art/broken.png").size() == 1 && adaptor.results.size() == 6; }));

    EXPECT_TRUE (downloadsFolder.getChildFile ("media/art/cover.png").existsAsFile());
    EXPECT_TRUE (downloadsFolder.getChildFile ("media/art/cover.jpg").existsAsFile());
    EXPECT_FALSE (downloadsFolder.getChildFile ("media/art/cover.bmp").exists()) << "no format for the extension";
    EXPECT_FALSE (downloadsFolder.getChildFile ("media/art/broken.png").exists());
    EXPECT_FALSE (userBaseFolder.getChildFile ("escape.png").exists());
    EXPECT_FALSE (downloadsFolder.getParentDirectory().getParentDirectory().getChildFile ("escape.png").exists());

    const auto cached = juce::ImageFileFormat::loadFrom (downloadsFolder.getChildFile ("media/art/cover.png"));
    EXPECT_EQ (cached.getPixelAt (0, 0), juce::Colours::red);

    // Caching and decoding are separate steps: the .bmp, folder and escaping addresses are not
    // cached yet still decode, so broken.png alone gives a null image.
    int nullImages = 0;

    for (int i = 0; i < adaptor.results.size(); ++i)
        if (! adaptor.results.getResult (i).image.isValid())
            ++nullImages;

    EXPECT_EQ (nullImages, 1) << "only the image that did not decode";

    // Fetched again, the cached file is left as it is.
    service.serveFile ("/media/art/cover.png", pngBytes (juce::Colours::blue), "image/png");
    adaptor.results.clear();
    adaptor.fetchImage (service.getAddress() + "/media/art/cover.png");
    ASSERT_TRUE (waitForResults (adaptor, 1));
    // The result shows the newly served blue picture while the file stays red, so a cache file
    // that already exists is not rewritten.
    EXPECT_EQ (adaptor.getLatestResult().image.getPixelAt (0, 0), juce::Colours::blue);
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (downloadsFolder.getChildFile ("media/art/cover.png")).getPixelAt (0, 0), juce::Colours::red);
}

TEST_F (AdaptorTest, imageCacheFilesStayBelowDownloadsWhateverTheAddress)
{
    // getImageCacheFile is static, so the address-to-file mapping is checked here without any
    // request being made.
    const auto cacheFile = [] (const juce::String& address) { return API_Adaptor::getImageCacheFile (juce::URL (address)); };
    const auto cover = downloadsFolder.getChildFile ("media/art/cover.png");

    // Empty components are skipped, whichever separator made them.
    for (auto address : { "https://example.com/media/art/cover.png",
                          "https://example.com//media//art/cover.png",
                          "https://example.com/media\\\\art\\cover.png",
                          "https://example.com/media/art%2Fcover.png" })
        EXPECT_EQ (cacheFile (address), cover) << address;

    // Any dot-dot segment, whether raw, percent-encoded or between backslashes, and any path that
    // ends in a separator or is empty maps to an empty File, so nothing is cached for it.
    for (auto address : { "https://example.com/media/../../escape.png",
                          "https://example.com/media/%2E%2E/%2E%2E/escape.png",
                          "https://example.com/media\\..\\..\\escape.png",
                          "https://example.com/media/art/",
                          "https://example.com/media/art\\",
                          "https://example.com/" })
        EXPECT_EQ (cacheFile (address), juce::File()) << address;
}

TEST_F (AdaptorTest, picturesAboveTheSizeLimitAreNeitherDecodedNorCached)
{
    API_Adaptor adaptor;
    // Side 4097 is one above the 4096 that the scan test still decodes; the GIF's header claims
    // 5000 x 5000 over one pixel of data, and the cut PNG keeps only its first 20 bytes.
    const std::pair<std::string, std::string> pictures[] = {
        { "/media/big.png", encoded (juce::PNGImageFormat(), 4097, 4097, juce::Colours::red) },
        { "/media/big.jpg", encoded (juce::JPEGImageFormat(), 4097, 4097, juce::Colours::red) },
        { "/media/big.gif", gifBytes (5000, 5000) },
        { "/media/cut.png", pngBytes (juce::Colours::red).substr (0, 20) },
    };

    for (const auto& [path, bytes] : pictures)
    {
        service.serveFile (path, bytes, "image/png");
        adaptor.fetchImage (service.getAddress() + path);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return adaptor.results.size() == 1; })) << path;

        EXPECT_FALSE (adaptor.getLatestResult().image.isValid()) << path;
        // substring(1) drops the leading slash to give the cache path below the downloads folder.
        EXPECT_FALSE (downloadsFolder.getChildFile (juce::String (path).substring (1)).exists()) << path;
        adaptor.results.clear();
    }

    // A picture of a sane size still decodes.
    for (const auto& [path, bytes] : { std::pair<std::string, std::string> { "/media/small.png", encoded (juce::PNGImageFormat(), 300, 200, juce::Colours::blue) },
                                       { "/media/small.jpg", encoded (juce::JPEGImageFormat(), 300, 200, juce::Colours::blue) } })
    {
        service.serveFile (path, bytes, "image/png");
        adaptor.fetchImage (service.getAddress() + path);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return adaptor.results.size() == 1; })) << path;

        EXPECT_EQ (adaptor.getLatestResult().image.getBounds(), juce::Rectangle<int> (300, 200)) << path;
        EXPECT_TRUE (downloadsFolder.getChildFile (juce::String (path).substring (1)).existsAsFile()) << path;
        adaptor.results.clear();
    }

    // A GIF of a sane size decodes when its codes fill its frame; one whose codes end after a
    // pixel does not.
    const auto gif = DamagedPictures::wholeGif (false, 640, 480);
    // PictureSize reads only the header, so it reports 640 x 480 for both GIFs; only the decoder
    // sees that the one-pixel GIF's data does not fill its frame.
    EXPECT_EQ (PictureSize::read (gif.data(), gif.size()), std::optional<juce::Point<int>> ({ 640, 480 }));
    EXPECT_EQ (PictureDecoder::decode (gif.data(), gif.size()).getBounds(), juce::Rectangle<int> (640, 480));

    const auto onePixel = gifBytes (640, 480);
    EXPECT_EQ (PictureSize::read (onePixel.data(), onePixel.size()), std::optional<juce::Point<int>> ({ 640, 480 }));
    EXPECT_FALSE (PictureDecoder::decode (onePixel.data(), onePixel.size()).isValid());
}

TEST_F (AdaptorTest, theDecoderRefusesPicturesDamagedBeyondShowingAndDecodesWholeOnes)
{
    int refused = 0;

    // Only the refused cases are checked here; cases that still show a picture are held to their
    // expected outcome in the damaged-replies test.
    for (const auto& cases : { DamagedPictures::pngs(), DamagedPictures::jpegs(), DamagedPictures::gifs() })
    {
        for (const auto& c : cases)
        {
            if (c.refused)
            {
                EXPECT_FALSE (PictureDecoder::decode (c.bytes.data(), c.bytes.size()).isValid()) << c.name;
                ++refused;
            }
        }
    }

    // The count must exceed 100, so damage lists that produced few refusals fail this test.
    EXPECT_GT (refused, 100);

    for (const auto& whole : { DamagedPictures::wholePng(), DamagedPictures::wholeJpeg(), DamagedPictures::otherJpeg (true, false), DamagedPictures::otherJpeg (false, true),
                               DamagedPictures::otherJpeg (true, true), DamagedPictures::wholeGif (false), DamagedPictures::wholeGif (true),
                               // A clear code mid-way, then each code the entry that is next defined.
                               DamagedPictures::gif (8, 6, 2, { { 4, 3 }, { 0, 3 }, { 4, 3 }, { 1, 3 }, { 6, 3 }, { 7, 3 }, { 8, 4 }, { 9, 4 },
                                                                { 10, 4 }, { 11, 4 }, { 12, 4 }, { 13, 4 }, { 14, 4 }, { 5, 4 } }) })
        EXPECT_TRUE (PictureDecoder::decode (whole.data(), whole.size()).isValid()) << whole.size() << " bytes";
}

TEST_F (AdaptorTest, aJpegWhoseScansAskForMoreWorkThanTheBoundGivesNoPictureHoweverSmallItsFile)
{
    // Each scan of a progressive picture is a pass over all of it: the work is its pixels times
    // its scans, up to what the largest picture takes in sixteen scans.
    struct Case
    {
        int side, scans;
        bool decodes;
    };

    // 4096 x 4096 x 16 and 1024 x 1024 x 256 both come to 268,435,456 pixel passes and decode,
    // while one more scan exceeds that. 16 x 16 x 501 is far below it yet fails, so the number of
    // scans is capped at 500 on its own.
    for (const auto& c : { Case { 4096, 10, true },
                           Case { 4096, 16, true },
                           Case { 4096, 17, false },
                           Case { 1024, 256, true },
                           Case { 1024, 257, false },
                           Case { 1024, 499, false },
                           Case { 16, 500, true },
                           Case { 16, 501, false } })
    {
        const auto bytes = DamagedPictures::manyScansJpeg (c.side, c.side, c.scans);
        const auto picture = PictureDecoder::decode (bytes.data(), bytes.size());
        EXPECT_EQ (picture.isValid(), c.decodes) << c.side << " x " << c.side << " in " << c.scans << " scans, " << bytes.size() << " bytes";

        if (c.decodes)
        {
            EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (c.side, c.side));
        }
    }
}

TEST_F (AdaptorTest, damagedPngJpegAndGifRepliesGiveNoPictureOrOneOfTheSizeTheirHeaderClaimsAndOnlyPicturesAreCached)
{
    API_Adaptor adaptor;
    int served = 0, offsetCases = 0, pictures = 0;

    for (const auto& cases : { DamagedPictures::pngs(), DamagedPictures::jpegs(), DamagedPictures::gifs() })
    {
        for (const auto& c : cases)
        {
            // Of the cases that differ only in where the damage lies, every seventh.
            if (c.oneOfEveryOffset && offsetCases++ % 7 != 0)
                continue;

            // Addresses ending in ".png": the cache writes what it can, and GIF it cannot.
            const auto path = "/media/damaged/" + std::to_string (served++) + ".png";
            service.serveFile (path, c.bytes, "image/jpeg");

            {
                // The memory limit holds only within this block, which covers the fetch and the
                // decode.
                const MemoryLimit limit (MemoryLimit::oneGigabyte);
                adaptor.fetchImage (service.getAddress() + path);

                // A picture of 4096 x 4096 is decoded and cached as PNG: slow in a sanitizer build.
                ASSERT_TRUE (pumpMessagesUntil ([&] { return adaptor.results.size() == 1; }, 60000)) << c.name;
            }

            const auto image = adaptor.getLatestResult().image;
            const auto cached = downloadsFolder.getChildFile (juce::String (path).substring (1));
            // A cache file must exist exactly when the result carries a picture.
            EXPECT_EQ (cached.existsAsFile(), image.isValid()) << c.name;
            adaptor.results.clear();

            // The web path is held to what the file path is: a refused case gives no picture.
            if (DamagedPictures::checkOutcome (c, image))
                ++pictures;
        }
    }

    EXPECT_GT (pictures, 0) << "damage that leaves a picture readable still shows it";
}

TEST_F (AdaptorTest, anImageRequestThatFailsYieldsNoResultAndNoMessage)
{
    API_Adaptor adaptor;
    MessageCounter messages (adaptor);
    // A 404 with an HTML page: a failed image fetch gives no result at all, whereas a failed text
    // request still yields an announced empty reply.
    service.script ("/media/missing.png", { 404, 0, Failure::htmlPage });

    adaptor.fetchImage (service.getAddress() + "/media/missing.png");
    ASSERT_TRUE (service.waitForRequests ("/media/missing.png", 1));
    // The extra pumping gives a late result or message time to appear before the counts are
    // checked.
    pumpMessagesFor (300);

    EXPECT_EQ (messages.count, 0);
    EXPECT_EQ (adaptor.results.size(), 0);
    EXPECT_FALSE (downloadsFolder.getChildFile ("media/missing.png").exists());
}

TEST_F (AdaptorTest, stoppingTheWorkerWhileItWaitsCancelsTheRequestWithoutAResultOrMessage)
{
    // The reply would come only after a minute, so a worker that stops in time gave up on it.
    service.script ("/silent/", { 200, 60000, Failure::none, 50, 0, "{}", "application/json" });
    int messages = 0;

    {
        API_Adaptor adaptor;
        MessageCounter counter (adaptor);
        adaptor.enqueueRequest (serviceUrl ("/silent/"), ApiRequest::text);
        ASSERT_TRUE (service.waitForRequests ("/silent/", 1));

        // stopThread must return true within 30 s, long before the 60 s reply, so the worker gave
        // up on the request it was waiting for.
        EXPECT_TRUE (adaptor.stopThread (30000)) << "the worker waited for the reply";
        pumpMessagesFor (200);
        // The count is copied while the counter still exists, since the counter ends with this
        // scope; it covers whatever arrived during the 200 ms pump.
        messages = counter.count;
        EXPECT_EQ (adaptor.results.size(), 0);
    }

    EXPECT_EQ (messages, 0);
}

TEST_F (AdaptorTest, theSelfDeletingAdaptorGoesSoonAfterItsOneRequest)
{
    auto* adaptor = new API_Adaptor_Deleting();
    // The weak reference turns null once the adaptor deletes itself, so the test watches it
    // instead of touching the raw pointer again.
    juce::WeakReference<API_Adaptor> watch (adaptor);

    adaptor->enqueueRequest (serviceUrl ("/usage/start_session/"), ApiRequest::text);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return watch == nullptr; }, 5000));
    EXPECT_EQ (service.requestsTo ("/usage/start_session/").size(), 1u);
}

TEST_F (AdaptorTest, theSelfDeletingAdaptorEndsEvenWhenItHasNothingToSend)
{
    // As when the module's usage session has gone out before: nothing is queued, no worker runs.
    juce::WeakReference<API_Adaptor> watch (new API_Adaptor_Deleting());

    EXPECT_TRUE (pumpMessagesUntil ([&] { return watch == nullptr; }));
}

TEST_F (AdaptorTest, aFinishedDownloadIsAnnouncedWithItsOwnAddressWhenAnotherWasAskedForMeanwhile)
{
    API_Adaptor adaptor;
    service.script ("/media/clips/first.wav", { 200, 1000, Failure::none, 50, 0, std::string (3000, 'f'), "audio/wav" });
    service.serveFile ("/media/clips/second.wav", std::string (3000, 's'));

    pumpMessagesFor (50); // lets the adaptor listen to its downloader
    adaptor.downloadLink (serviceUrl ("/media/clips/first.wav"));
    ASSERT_TRUE (service.waitForRequests ("/media/clips/first.wav", 1));
    // The second download is requested while the first is held in its 1000 ms delay.
    adaptor.downloadLink (serviceUrl ("/media/clips/second.wav"));

    ASSERT_TRUE (pumpMessagesUntil ([&] { return adaptor.results.size() > 0; }));
    EXPECT_EQ (adaptor.getLatestResult().text, "downloaded");
    // The announcement names the first file's address, and the 3000-byte size shows that its whole
    // body was written.
    EXPECT_EQ (adaptor.getLatestResult().getAddress(), serviceUrl ("/media/clips/first.wav").toString (false));
    EXPECT_EQ (downloadsFolder.getChildFile ("media/clips/first.wav").getSize(), 3000);
}

TEST_F (AdaptorTest, aFinishedDownloadOfTheEmbeddedDownloaderIsAnnouncedAsDownloaded)
{
    API_Adaptor adaptor;
    MessageCounter messages (adaptor);
    service.serveFile ("/media/clips/clip.wav", std::string (3000, 'w'));

    pumpMessagesFor (50); // lets the adaptor listen to its downloader
    adaptor.downloadLink (serviceUrl ("/media/clips/clip.wav"));

    ASSERT_TRUE (pumpMessagesUntil ([&] { return adaptor.results.size() > 0 && messages.count > 0; }));
    EXPECT_EQ (adaptor.getLatestResult().text, "downloaded");
    EXPECT_EQ (adaptor.getLatestResult().getAddress(), serviceUrl ("/media/clips/clip.wav").toString (false));
    EXPECT_EQ (downloadsFolder.getChildFile ("media/clips/clip.wav").getSize(), 3000);
}

TEST_F (AdaptorTest, adaptorsMadeAndDeletedOnAWorkerNeverMeetTheirDeferredStepsOnTheMessageThread)
{
    std::atomic<int> made { 0 };

    std::thread worker ([&] {
        // Each of the 200 adaptors is built and destroyed on this thread, while the message thread
        // runs the steps they posted.
        for (int i = 0; i < 200; ++i)
        {
            API_Adaptor adaptor;
            ++made;
            juce::Thread::yield();
        }
    });

    // The message thread runs the deferred steps while the worker deletes their adaptors; the
    // sanitizer builds see a step that reaches a deleted adaptor.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return made.load() == 200; }, 60000));
    worker.join();
    // The final pump runs any steps still posted after the last adaptor went.
    pumpMessagesFor (50);
}

// A host deletes the web client on a thread of its own, whenever the idle tick runs.
TEST_F (AdaptorTest, anAdaptorDeletedOnAnotherThreadDuringItsIdleTickGoesOnlyAfterTheTick)
{
    auto adaptor = std::make_unique<API_Adaptor>();
    // The action resets the only owner of the adaptor; insideCallback is reached from the clock
    // read in the idle tick.
    DeletionDuringCallback deletion ([&] { adaptor = nullptr; });
    const ClockReadInTheTick clock ([&] { deletion.insideCallback(); });

    // A queued request gives the adaptor work, so its idle tick runs and reads the clock.
    adaptor->sendRequest (serviceUrl ("/presets/get_preset/"), false);

    // The three checks require that the deletion finished, that the tick reached the clock read,
    // and that the deletion waited until that tick was over.
    EXPECT_TRUE (deletion.finish());
    EXPECT_TRUE (deletion.callbackEntered());
    EXPECT_TRUE (deletion.deletionWaitedForCallback());
}
