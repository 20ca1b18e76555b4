// The content, report, session and account requests of API_Adaptor.

#include "core/FolderLayout.h"
#include "core/PresetFile.h"
#include "core/UnreadFile.h"
#include "platform/BoundedFileRead.h"
#include "platform/SafeFileName.h"
#include "ui/DisplayWindow.h"
#include "web/API_Adaptor.h"
#include "web/ObjectReply.h"
#include "web/ServiceAddresses.h"
#include "web/ServiceRequestValues.h"
#include "web/UrlFileMapping.h"
#include "web/WebRequest.h"

#include <atomic>

namespace
{
    // Each bounds how long a request sent on the calling thread blocks that thread.
    constexpr int audioInfoNowTimeoutMs = 1500;
    constexpr int uploadTimeoutMs = 4000;
    constexpr int errorReportTimeoutMs = 2500;
    constexpr int crashReportTimeoutMs = 4000;
    constexpr int userInfoNowTimeoutMs = 6000;

    // Shared by every adaptor in the module: exchange(true) lets exactly one caller, on any
    // thread, pass the once-only check; every later call returns at once.
    std::atomic<bool> crashReportSent { false };
    std::atomic<bool> usageSessionSent { false };

    juce::String currentUserEmail() { return ServiceRequestValues::currentUserEmail (API_Adaptor::userData); }

    // Message thread.
    juce::String crashReportEmail()
    {
        return API_Adaptor::userData.hasProperty ("email") ? currentUserEmail() : MySharedData::placeholderEmail;
    }

    juce::URL withUserEmailWhenSet (juce::URL url)
    {
        const auto email = currentUserEmail();
        // When isEmailSet rejects the e-mail, the URL carries no "user_email" parameter at all
        // rather than an empty one.
        return ServiceRequestValues::isEmailSet (email) ? url.withParameter ("user_email", email) : url;
    }

    bool isSkippedUploadProperty (const juce::String& name)
    {
        // "state" and "owned" are never uploaded, in any letter case.
        return name.equalsIgnoreCase ("state") || name.equalsIgnoreCase ("owned");
    }
} // namespace

void API_Adaptor::getAudioInfoByTitle (const juce::String& title, bool now, const juce::String& pack)
{
    // The ApiResult that sendRequest returns is dropped, so callers hear the reply only through
    // the listeners.
    sendRequest (ServiceAddresses::serviceUrl (audioInfoPath).withParameter ("pack", pack).withParameter ("title", title), now);
}

void API_Adaptor::getAudioInfoById (int clipId, bool now)
{
    auto url = ServiceAddresses::serviceUrl (audioInfoPath).withParameter ("id", juce::String (clipId));
    const auto email = currentUserEmail();

    // Added only when non-empty, and here under "email" rather than the "user_email" other
    // requests use.
    if (email.isNotEmpty())
        url = url.withParameter ("email", email);

    if (! now)
    {
        // Queued as text with session 0; the reply is announced by the worker.
        enqueueRequest (url, ApiRequest::text);
        return;
    }

    // Stored without a change message: a caller that wants the listeners to hear it sends one.
    addResult (url, WebRequest::fetchText (url, WebRequest::Method::post, audioInfoNowTimeoutMs));
}

ApiResult API_Adaptor::getPresetInfoByName (const juce::String& productName, const juce::String& presetName, bool now)
{
    const auto url = ServiceAddresses::serviceUrl (presetInfoPath)
                         .withParameter ("preset_name", presetName)
                         .withParameter ("product_name", productName);

    // Called with now, this returns the stored and announced reply; otherwise it returns a default
    // result and the reply reaches listeners later.
    return sendRequest (withUserEmailWhenSet (url), now);
}

ApiResult API_Adaptor::getPresetInfoById (int presetId, bool now)
{
    const auto url = ServiceAddresses::serviceUrl (presetInfoPath).withParameter ("preset_id", juce::String (presetId));
    return sendRequest (withUserEmailWhenSet (url), now);
}

bool API_Adaptor::downloadPreset (const juce::String& presetName, const juce::String& processorName, bool now, FailureNotice notice)
{
    // SafeFileName::inside gives juce::File() when presetName cannot name a file inside the
    // processor's preset folder.
    const auto target = SafeFileName::inside (presetsFolder.getChildFile (processorName), presetName + ".fx");

    // Nothing is started and nothing is told; the caller tells the user.
    if (target == juce::File())
        return false;

    // The service knows the product by the processor name without the maker prefix.
    const auto url = ServiceAddresses::serviceUrl (presetDownloadPath)
                         .withParameter ("preset_name", presetName)
                         .withParameter ("product_name", MySharedData::withoutMakerPrefix (processorName));

    // An older file of the same name is replaced only by a complete download.
    const auto sizeLimit = PresetFile::maxBytesFromOutside;

    // downloadNow blocks and returns whether the file is there; startDownload returns only whether
    // it started, a busy downloader giving false.
    if (now)
        return downloader.downloadNow (url, target, true, sizeLimit, notice);

    return downloader.startDownload (url, target, true, sizeLimit, notice);
}

bool API_Adaptor::downloadLink (const juce::URL& link)
{
    // && stops early, so the downloader is never asked when the link maps to no safe file.
    const auto target = UrlFileMapping::downloadedFileFor (link);
    return target != juce::File() && downloader.startDownload (link, target, false);
}

juce::String API_Adaptor::uploadPreset (juce::ValueTree presetData, const juce::String& presetFilePath)
{
    const juce::File presetFile (presetFilePath);
    // The file is read whole before anything is sent; a missing, unreadable or oversized file ends
    // here with nothing uploaded.
    const auto presetBytes = BoundedFileRead::read (presetFile, PresetFile::maxBytesFromOutside);

    if (! presetBytes.has_value())
    {
        showMessage (presetFileTooLargeNotice);
        return presetFileTooLargeNotice;
    }

    // juce::ValueTree copies share their data, so this also sets product_version in the caller's
    // tree, replacing any value there.
    presetData.setProperty ("product_version", ServiceRequestValues::versionTextWithTwoDecimals(), nullptr);

    auto url = ServiceAddresses::serviceUrl (presetUploadPath);

    for (int i = 0; i < presetData.getNumProperties(); ++i)
    {
        const auto name = presetData.getPropertyName (i).toString();
        const auto text = presetData.getProperty (name).toString();

        // Properties with empty names or values are skipped, as are "state" and "owned"; every
        // other property becomes a form field.
        if (name.isNotEmpty() && text.isNotEmpty() && ! isSkippedUploadProperty (name))
            url = url.withParameter (name, text);
    }

    // The e-mail is added last, as currentUserEmail gives it, even when empty.
    url = url.withDataToUpload ("preset_file", presetFile.getFileName(), *presetBytes, "txt")
              .withParameter ("user_email", currentUserEmail());

    const auto reply = ObjectReply::fetch (url, WebRequest::Method::post, uploadTimeoutMs, ApiResult::responseType);

    // Without a readable answer nothing is known of the upload; the preset is saved locally.
    const auto failure = reply.failureNotice (presetRefusedNotice, connectionErrorNotice);
    // With no failure the notice is "Preset Saved".
    const auto notice = failure.value_or ("Preset Saved");

    // Only an answered refusal is reported; when nothing readable came, no report is sent.
    if (failure.has_value() && reply.answered)
        sendErrorReport ("ERROR", "connection error " + notice);

    showMessage (notice);
    // The returned text is the one shown, so a caller can compare it with "Preset Saved".
    return notice;
}

void sendErrorReport (const juce::String& subject, const juce::String& message)
{
    // A report quotes the service's text as a notice does: a whole one could make a GET of
    // megabytes, which takes minutes to encode and which no server takes.
    const auto url = ServiceAddresses::serviceUrl (API_Adaptor::errorReportPath)
                         .withParameter ("subject", subject)
                         .withParameter ("message", DisplayWindow::shownText (message));

    // Blocks the caller up to 2500 ms; the reply is discarded and a failure goes unnoticed.
    WebRequest::fetchText (url, WebRequest::Method::get, errorReportTimeoutMs);
}

void API_Adaptor::sendCrashReport()
{
    // Before the one report of this module: a log past its bound is never read, and a log
    // written later may still go.
    if (const auto crashLog = userBaseFolder.getChildFile (crashLogName); crashLog.getSize() > maxCrashLogBytes)
    {
        // The log is moved out of the way and the user told where it is kept; nothing is sent.
        keepCrashLogAside (crashLog);
        return;
    }

    // exchange returns the old value, so only the first caller in the module goes on.
    if (crashReportSent.exchange (true))
        return;

    // Built on the calling thread; only the e-mail is added later, in the posted call.
    const auto url = ServiceAddresses::serviceUrl (crashReportPath)
                         .withParameter ("product_name", MySharedData::getProductName())
                         .withParameter ("version", ServiceRequestValues::versionText())
                         .withParameter ("OS", ServiceRequestValues::systemText());

    // The e-mail is read where the user data lives, when the report goes out.
    messageThreadCalls.post ([url] { uploadCrashLog (url.withParameter ("user_email", crashReportEmail())); });
}

// Runs from the call that sendCrashReport posts; the upload blocks its thread up to 4000 ms.
void API_Adaptor::uploadCrashLog (const juce::URL& url)
{
    const auto crashLog = userBaseFolder.getChildFile (crashLogName);

    // With no log there is nothing to send, and the once-only flag stays set.
    if (! crashLog.existsAsFile())
        return;

    // It may have grown since the report was started.
    const auto bytes = BoundedFileRead::read (crashLog, maxCrashLogBytes);

    // No value means the log is unreadable or grew past maxCrashLogBytes; it is kept aside instead
    // of sent.
    if (! bytes.has_value())
    {
        keepCrashLogAside (crashLog);
        return;
    }

    const auto upload = url.withDataToUpload ("crash_file", crashLog.getFileName(), *bytes, "text/plain");
    // The reply is ignored.
    WebRequest::fetchText (upload, WebRequest::Method::post, crashReportTimeoutMs);

    // Sent or not, the log goes: a report that keeps failing must not be retried for ever.
    crashLog.deleteFile();
}

void API_Adaptor::keepCrashLogAside (const juce::File& crashLog)
{
    // keepAside gives juce::File() when the log could not be moved; the user is then not told.
    if (const auto aside = UnreadFile::keepAside (crashLog); aside != juce::File())
        UnreadFile::tell (crashLogTooLargeNotice, aside);
}

void API_Adaptor::startUsageSession()
{
    // Once per module, whichever adaptor calls first; an API_Adaptor_Deleting that calls later
    // queues nothing and still deletes itself at its first idle tick.
    if (usageSessionSent.exchange (true))
        return;

    // The e-mail is sent as currentUserEmail gives it, even when empty.
    const auto url = ServiceAddresses::serviceUrl (usageSessionPath)
                         .withParameter ("user_email", currentUserEmail())
                         .withParameter ("product_name", MySharedData::getProductName())
                         .withParameter ("version", ServiceRequestValues::versionText())
                         .withParameter ("OS", ServiceRequestValues::systemText())
                         .withParameter ("host", ServiceRequestValues::hostText())
                         .withParameter ("region", ServiceRequestValues::regionText());

    enqueueRequest (url, ApiRequest::text);
}

juce::ValueTree API_Adaptor::getUserInfo (const juce::String& email, bool now, juce::uint32 session)
{
    // The account is the one named by the given e-mail, which need not be the signed-in one.
    const auto url = ServiceAddresses::serviceUrl (userInfoPath).withParameter ("user_email", email);

    if (! now)
    {
        // The session travels with the queued request into its reply, so a listener can tell which
        // account session asked for it.
        enqueueRequest (url, ApiRequest::text, session);
        return {};
    }

    // Blocks up to 6000 ms; the reply is read as a tree of type "userData", not
    // ApiResult::responseType.
    return ObjectReply::fetch (url, WebRequest::Method::post, userInfoNowTimeoutMs, "userData").tree;
}

void API_Adaptor::getAllCurrentVersions()
{
    // The OS text comes from juce::SystemStats here, unlike the ServiceRequestValues::systemText
    // the other requests send.
    enqueueRequest (ServiceAddresses::serviceUrl (currentVersionsPath).withParameter ("OS", juce::SystemStats::getOperatingSystemName()),
                    ApiRequest::text);
}
