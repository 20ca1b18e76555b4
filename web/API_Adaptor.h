#pragma once

#include "core/GuardedChangeMessage.h"
#include "core/GuardedTimer.h"
#include "core/PostedCallGuard.h"
#include "ui/NoticeGroup.h"
#include "web/ApiRequest.h"
#include "web/ApiResultList.h"
#include "web/Downloader.h"
#include "web/ObjectReply.h"
#include "web/SearchQuery.h"

#include <optional>

/** The client of the maker's web service.

    Requests are prepared juce::URLs: sent at once on the caller's thread (a POST), or queued for
    the worker thread "API connection" (a GET), which works through the queue one request per
    thread run, with the idle timer restarting it between runs. Every reply becomes an ApiResult
    in `results` and is announced by a change message; each listener takes the newest reply of
    its own addresses (takeNewestReplyFor) and removes it. Replies nobody takes are purged after
    5000 ms. A failed request, or a reply whose status is not 2xx, is stored as an empty reply.

    Threads: any thread queues and sends; the worker runs queued requests; the timer, the change
    messages and the constructor's deferred steps run on the message thread. Any thread may
    delete an adaptor (a host deletes the processor that owns one on its own threads): the
    deletion waits for an idle tick or a change message that is running on the message thread. The queue lock guards
    requestQueue, the result lock (inside `results`) guards the replies; neither is held while a
    request runs, a reply is parsed, or the other lock is taken. `userData` is shared by every
    adaptor and read without a lock of its own.
*/
class API_Adaptor : public juce::ChangeBroadcaster,
                    public juce::ChangeListener,
                    public juce::Thread
{
    // First, so that it outlives downloader: a finished download announced on the message thread
    // while another thread deletes us finds the guard cancelled. It also runs the constructor's
    // deferred steps.
    PostedCallGuard messageThreadCalls;

public:
    API_Adaptor();
    ~API_Adaptor() override;

    //==============================================================================
    /** Queues a request for the worker (kind ApiRequest::text or ApiRequest::image), asked in
        an account session or none (0), which its reply carries. A queued request to the same
        address without form fields is replaced. */
    void enqueueRequest (juce::URL url, int kind, juce::uint32 session = 0);

    /** now: POSTs the request on this thread, stores and announces the reply and returns it.
        Otherwise queues it as a text request and returns a default result. */
    ApiResult sendRequest (juce::URL url, bool now);

    /** Queues an image request; the image reaches the listeners and the image cache. */
    void fetchImage (const juce::String& urlText);

    /** Sends this object's change message, delivered on the message thread; any thread. */
    void announceChange() { changeMessage.send(); }

    /** Stores a reply (replacing every stored reply from the same address); sends no message. */
    void addResult (juce::URL url, const juce::String& replyText);

    /** A copy of the newest stored reply (left in the list), or a default result. */
    ApiResult getLatestResult() const;

    /** Removes every stored reply whose full URL text equals the given one's, ignoring case. */
    void removeResultsForUrl (ApiResult result);

    /** Removes every stored reply older than resultLifetimeMs. */
    void purgeOldResults();

    /** More stored replies than this make a listener purge the old ones before it walks them. */
    static constexpr int purgeAboveResults = 9;

    /** The listener protocol: purges when more than 9 replies are stored, then walks a snapshot
        from the newest reply to the oldest and takes (returns and removes) the first whose
        address equals one of the given addresses. */
    std::optional<ApiResult> takeNewestReplyFor (const juce::StringArray& addresses);

    /** The image cache file of an image address below the downloads folder, or juce::File()
        when the address cannot name a safe file there. */
    static juce::File getImageCacheFile (const juce::URL& imageUrl);

    //==============================================================================
    // Content, report and session requests

    void getAudioInfoByTitle (const juce::String& title, bool now, const juce::String& pack);
    void getAudioInfoById (int clipId, bool now);
    ApiResult getPresetInfoByName (const juce::String& productName, const juce::String& presetName, bool now);
    ApiResult getPresetInfoById (int presetId, bool now);

    /** Whether the user is told when a download gets nothing to take; a fact of the
        downloader's job. */
    using FailureNotice = Downloader::FailureNotice;

    /** Downloads a preset into the processor's own preset folder (presetsFolder / processorName),
        replacing an older file of that name only when the download succeeds. now: blocks and
        returns whether the file is there; otherwise starts it and returns whether it started.
        Either way its failure is told as notice says. A busy downloader starts nothing (false);
        the caller tells the user. */
    bool downloadPreset (const juce::String& presetName, const juce::String& processorName, bool now,
                         FailureNotice notice = FailureNotice::told);

    /** Downloads a link into the downloads folder at the link's path, in the background; false
        when it could not start (no safe file for the link, or the downloader is busy). */
    bool downloadLink (const juce::URL& link);

    /** Uploads a saved preset and shows the outcome: "Preset Saved", the refusal, or
        "connection error" when no readable answer came; returns the notice shown. */
    static juce::String uploadPreset (juce::ValueTree presetData, const juce::String& presetFilePath);

    /** Sends "crashLog" once per module, then deletes it (started by the constructor). */
    void sendCrashReport();

    /** Queues the usage session once per module. */
    void startUsageSession();

    /** Asks for an account's data: now, the reply as a "userData" tree; else queued (its reply
        carrying the account session it was asked in) and an invalid tree. */
    juce::ValueTree getUserInfo (const juce::String& email, bool now, juce::uint32 session = 0);

    /** Queues the request for every product's current version and installer address. */
    void getAllCurrentVersions();
    static constexpr const char* currentVersionsPath = "/updates/get_all_current_versions/";

    //==============================================================================
    // Search, store and account requests. The search and store requests run on the message
    // thread; the account requests sent at once block their caller up to their time-out and
    // touch neither the queue nor the results.

    /** The search the search screens share (on the library manager's adaptor); message thread. */
    SearchQuery currentQuery;

    /** Makes query the current one and queues the preset search. */
    void search (SearchQuery query);

    /** Queues the preset search of query (fields "product_name", "user_email", "page", then
        "search" when there is search text). */
    void searchPresets (SearchQuery query);

    /** Asks at once for a clip's links and downloads "download_link", else "preview_link"; tells
        the user when that download could not start. */
    void fetchAudioClip (int clipId);

    /** Buys a preset with the marketplace credit and stores the new "balance" exactly as the
        reply holds it; true when bought or already owned. Shows the outcome. */
    bool purchasePreset (int presetId);

    /** Adds a preset to one of the product's packs on the service; the reply is not read. */
    void addPresetToPack (int presetId, int packId);

    /** Sent at once; the reply as a "response" tree, empty when it failed. */
    juce::ValueTree registerCustomer (const juce::String& email, const juce::String& userName, const juce::String& password);
    juce::ValueTree login (const juce::String& loginName, const juce::String& password);

    /** Queued; the reply reaches the listeners. Returns an empty tree. */
    juce::ValueTree getUserInfoById (int userId);
    juce::ValueTree getProducerInfo (int producerId);

    /** Writes the non-empty properties of userInfo to the signed-in user's profile (at once);
        the reply says whether the service took it (ObjectReply::failureNotice). */
    ObjectReply setUserInfo (juce::ValueTree userInfo);

    /** Uploads a JPEG as the signed-in user's profile picture (at once) and shows the outcome;
        a failed upload is shown and reported as one. True when the service took it. */
    bool uploadProfileImage (const juce::String& imagePath);

    /** As above, with the picture's bytes, sent under the file name. */
    bool uploadProfileImage (const juce::MemoryBlock& picture, const juce::String& fileName);

    /** Queued image requests; the picture reaches the listeners. */
    void getProfileImage (int userId);
    void getProducerImage (int producerId);

    static constexpr const char* presetSearchPath = "/presets/get_presets/";
    static constexpr const char* purchasePath = "/presets/purchase/";
    static constexpr const char* addToPackPath = "/presets/add_preset_to_pack/";
    static constexpr const char* registerPath = "/customer/register/";
    static constexpr const char* loginPath = "/customer/login/";
    static constexpr const char* setUserInfoPath = "/registration/set_user_info/";
    static constexpr const char* profileImageUploadPath = "/registration/upload_profile_image/";
    static constexpr const char* profileImagePath = "/registration/get_profile_image/";
    static constexpr const char* producerInfoPath = "/producer/get_producer_info/";
    static constexpr const char* producerImagePath = "/producer/get_producer_image/";

    //==============================================================================
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void run() override;

    /** Called by the idle tick once the worker has stopped: restarts it for the next queued
        request and purges old replies. */
    virtual void handleIdle();

    //==============================================================================
    Downloader downloader;
    ApiResultList results;

    /** The signed-in user's data, shared by every adaptor of the module; the processor makes it
        refer to the shared data object's user data tree. */
    static juce::ValueTree userData;

    static constexpr juce::uint32 resultLifetimeMs = 5000;
    static constexpr int idleTimerMs = 100;
    static constexpr int sendNowTimeoutMs = 5000;
    static constexpr int queuedTimeoutMs = 7000;

    static constexpr const char* audioInfoPath = "/audioclip/get_audio_info/";
    static constexpr const char* presetInfoPath = "/presets/get_preset/";
    static constexpr const char* presetDownloadPath = "/presets/download_preset/";
    static constexpr const char* presetUploadPath = "/presets/upload_preset/";
    static constexpr const char* errorReportPath = "/send_error_email/";
    static constexpr const char* crashReportPath = "/crashlogs/report_crash/";
    static constexpr const char* usageSessionPath = "/usage/start_session/";
    static constexpr const char* userInfoPath = "/registration/get_user_info/";

    static constexpr const char* downloadedText = "downloaded";
    static constexpr const char* crashLogName = "crashLog";

    /** What the user is told when a request sent at once got no answer, or one that could not
        be read. */
    static constexpr const char* connectionErrorNotice = "connection error";

    /** What the user is told of an upload that the service refused without a text to show. */
    static constexpr const char* presetRefusedNotice = "The service refused the preset";
    static constexpr const char* pictureRefusedNotice = "The service refused the picture";

    /** Files an upload reads whole, each bounded far above real use. */
    static constexpr juce::int64 maxCrashLogBytes = 1 << 20;
    static constexpr const char* presetFileTooLargeNotice = "The preset file cannot be uploaded: it is missing, unreadable or larger than 16 MB";
    static constexpr const char* pictureTooLargeNotice = "The picture cannot be uploaded: it is missing, unreadable or larger than 64 MB";

    /** Told, with the name the log is kept as, of a crash log too large to send. */
    static constexpr const char* crashLogTooLargeNotice = "The crash report is too large to send; it is kept as ";

private:
    ApiResult storeResult (const juce::URL& url, const juce::String& replyText, juce::uint32 session = 0);
    void runTextRequest (const ApiRequest& request);
    void runImageRequest (const juce::URL& url);
    static void saveInImageCache (const juce::URL& url, const juce::Image& image);
    static void uploadCrashLog (const juce::URL& url);
    static void keepCrashLogAside (const juce::File& crashLog);
    static bool isServiceAddressSet();
    void idleTick();

    GuardedChangeMessage changeMessage { *this };

protected:
    GuardedTimer idleTimer { [this] { idleTick(); } };

private:

    juce::CriticalSection queueLock;
    juce::Array<ApiRequest> requestQueue;

    // What this client tells the user goes with it, as a plug-in instance's notices do.
    NoticeGroup notices;

    JUCE_DECLARE_WEAK_REFERENCEABLE (API_Adaptor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (API_Adaptor)
};

/** The web layer's name for the shared user-data tree. */
inline juce::ValueTree& apiUserData = API_Adaptor::userData;

/** Sends an error report to the maker (a GET on the caller's thread, 2500 ms; reply ignored),
    its message cut as a notice's text is. */
void sendErrorReport (const juce::String& subject, const juce::String& message);
