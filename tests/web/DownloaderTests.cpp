/*
 * Tests Downloader against the local service. Each test gives a downloader a job with setSource or
 * a one-step form, runs it blocking with downloadNow or in the background with startDownload, and
 * then checks the target file, its folder, the recorded requests and the change messages that
 * announce each job's end. Scripts make the service fail, drop, trickle, hide the length or refuse
 * GET. FakeSystemClock places the start inside or just past the window in which a background start
 * is delayed. FileSizeLimit and setLimits bound what may be written and how long it may take.
 * After every failure the folder must hold neither the target nor a hidden partial copy, and an
 * older target must survive unchanged.
 */
#include "WebTestFixture.h"
#include "support/DeletionDuringCallback.h"
#include "support/FakeSystemClock.h"
#include "support/FileSizeLimit.h"
#include "support/OneShotChangeListener.h"
#include "web/Downloader.h"

using Failure = LocalTestService::Failure;

namespace
{
    // Counts a downloader's change messages. It registers in its constructor and unregisters in
    // its destructor, so it is never left registered after it is destroyed.
    struct EndCounter : juce::ChangeListener
    {
        explicit EndCounter (Downloader& d) : downloader (d) { downloader.addChangeListener (this); }
        ~EndCounter() override { downloader.removeChangeListener (this); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

        Downloader& downloader;
        int count = 0;
    };

    /** Whether anything but the target lies in its folder: the downloader's partial copy is a
        hidden ".<name>.part" beside it, and nothing else may be left there either. */
    bool hasTemporarySiblings (const juce::File& target)
    {
        // Listing files and directories without ignoreHiddenFiles includes hidden entries, so a
        // leftover partial copy or folder is caught.
        for (const auto& f : target.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (f != target)
                return true;

        return false;
    }
} // namespace

class DownloaderTest : public WebTest
{
protected:
    // The target used by most tests, under a downloads folder in the home directory.
    juce::File target = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("downloads/file.bin");
};

TEST_F (DownloaderTest, aBlockingDownloadWritesTheWholeReplyAndReportsIt)
{
    const std::string content (500000, 'd');
    service.serveFile ("/files/file.bin", content);

    Downloader downloader;
    downloader.setSource (serviceUrl ("/files/file.bin"), target);

    EXPECT_TRUE (downloader.downloadNow());
    EXPECT_EQ (target.getSize(), (juce::int64) content.size());
    // Progress is exactly 1.0 after a whole reply of known length.
    EXPECT_DOUBLE_EQ (downloader.getProgress(), 1.0);
    EXPECT_FALSE (hasTemporarySiblings (target));
    EXPECT_EQ (service.requestsTo ("/files/file.bin")[0].method, "GET");
}

TEST_F (DownloaderTest, aDiskThatFillsUpKeepsTheOlderFileAndReportsFailure)
{
    // The disk takes 64 KiB of a file; the reply is larger by a little or by much.
    for (const size_t size : { (size_t) 70 * 1024, (size_t) 150000, (size_t) 500000 })
    {
        target.getParentDirectory().createDirectory();
        ASSERT_TRUE (target.replaceWithText ("older"));
        service.serveFile ("/files/big.bin", std::string (size, 'd'));

        Downloader downloader;
        // The third argument allows the existing older file to be replaced.
        downloader.setSource (serviceUrl ("/files/big.bin"), target, true);

        bool downloaded = true;
        {
            // FileSizeLimit allows 64 KiB per file within this scope, so every size here fails
            // part-way through writing.
            const FileSizeLimit limit (64 * 1024);
            downloaded = downloader.downloadNow();
        }

        EXPECT_FALSE (downloaded) << size;
        // The older text must survive byte for byte: a partial copy is never moved over it.
        EXPECT_TRUE (target.loadFileAsString() == "older") << size << ": the older file is now " << target.getSize() << " other bytes";
        EXPECT_FALSE (hasTemporarySiblings (target)) << size;
    }
}

TEST_F (DownloaderTest, everyFailedDownloadLeavesNoFileAndReportsFailure)
{
    struct Case
    {
        const char* name;
        LocalTestService::Script script;
    };

    const Case cases[] = {
        { "error page with status 404", { 404, 0, Failure::htmlPage } },
        { "error page with status 500", { 500, 0, Failure::none, 50, 0, "Internal error", "text/plain" } },
        { "empty reply", { 200, 0, Failure::none, 50, 0, "", "application/octet-stream" } },
        { "dropped mid-way", { 200, 0, Failure::dropConnection, 50, 0, std::string (10000, 'x'), "application/octet-stream" } },
    };

    for (const auto& c : cases)
    {
        service.script ("/files/failing.bin", c.script);
        Downloader downloader;
        downloader.setSource (serviceUrl ("/files/failing.bin"), target);

        EXPECT_FALSE (downloader.downloadNow()) << c.name;
        EXPECT_FALSE (target.exists()) << c.name;
        EXPECT_FALSE (hasTemporarySiblings (target)) << c.name;
    }

    // A downloader pointed at deadAddress, where nothing answers, fails the same way and writes
    // nothing.
    Downloader dead;
    dead.setSource (juce::URL (LocalTestService::deadAddress() + "/x.bin"), target);
    EXPECT_FALSE (dead.downloadNow());
    EXPECT_FALSE (target.exists());
}

TEST_F (DownloaderTest, aServerThatRefusesGetIsAskedByPost)
{
    service.serveFile ("/files/post-only.bin", "posted");
    // refuseGet makes the path reject GET, so only the downloader's retry by POST can succeed; the
    // two recorded requests show that order.
    service.script ("/files/post-only.bin", { 200, 0, Failure::refuseGet });

    Downloader downloader;
    downloader.setSource (serviceUrl ("/files/post-only.bin"), target);

    EXPECT_TRUE (downloader.downloadNow());
    EXPECT_TRUE (target.loadFileAsString() == "posted");

    const auto sent = service.requestsTo ("/files/post-only.bin");
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].method, "GET");
    EXPECT_EQ (sent[1].method, "POST");
}

TEST_F (DownloaderTest, anExistingFileIsNeverReplacedUnlessAskedTo)
{
    service.serveFile ("/files/file.bin", "new");
    ASSERT_TRUE (target.create());
    ASSERT_TRUE (target.replaceWithText ("old"));

    Downloader downloader;
    downloader.setSource (serviceUrl ("/files/file.bin"), target);
    // Without the replace flag, an existing target is kept as it is and the call still returns
    // true.
    EXPECT_TRUE (downloader.downloadNow());
    EXPECT_EQ (target.loadFileAsString(), "old");

    downloader.setSource (serviceUrl ("/files/file.bin"), target, true);
    EXPECT_TRUE (downloader.downloadNow());
    EXPECT_EQ (target.loadFileAsString(), "new");

    // A failed replacement keeps the old file.
    service.script ("/files/file.bin", { 500, 0, Failure::htmlPage });
    // The downloader keeps its last source and replace flag, so a second downloadNow repeats the
    // same job, which now fails.
    EXPECT_FALSE (downloader.downloadNow());
    EXPECT_EQ (target.loadFileAsString(), "new");
}

TEST_F (DownloaderTest, aBackgroundStartWithAnExistingTargetWritesNothingAndAnnouncesItsEnd)
{
    ASSERT_TRUE (target.create());
    ASSERT_TRUE (target.replaceWithText ("kept"));

    Downloader downloader;
    EndCounter ends (downloader);
    downloader.setSource (serviceUrl ("/files/file.bin"), target);

    // An existing target without the replace flag returns true, sends no request and announces one
    // end.
    EXPECT_TRUE (downloader.startDownload());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ends.count >= 1; }));
    pumpMessagesFor (300);
    EXPECT_EQ (target.loadFileAsString(), "kept");
    EXPECT_TRUE (service.requests().empty());
    EXPECT_EQ (ends.count, 1) << "one end, announced once";
}

TEST_F (DownloaderTest, aReplyWithoutALengthKeepsItsFileAndANegativeProgress)
{
    // noLength sends the body without a declared length. The whole body is still kept, and
    // progress stays negative because no fraction can be computed.
    service.script ("/files/chunked.bin", { 200, 0, Failure::noLength, 50, 0, std::string (12345, 'c'), "application/octet-stream" });

    Downloader downloader;
    downloader.setSource (serviceUrl ("/files/chunked.bin"), target);

    EXPECT_TRUE (downloader.downloadNow());
    EXPECT_EQ (target.getSize(), 12345);
    EXPECT_LT (downloader.getProgress(), 0.0);
}

TEST_F (DownloaderTest, aBackgroundDownloadReportsProgressAndCanBeStoppedWithoutLeavingAFile)
{
    // A slow trickle of 400000 bytes leaves time to see progress between 0 and 1 and to stop
    // part-way.
    service.script ("/files/slow.bin", { 200, 0, Failure::trickle, 50, 0, std::string (400000, 's'), "application/octet-stream", 4000 });

    Downloader downloader;
    EndCounter ends (downloader);
    downloader.setSource (serviceUrl ("/files/slow.bin"), target);
    ASSERT_TRUE (downloader.startDownload());
    EXPECT_TRUE (downloader.isThreadRunning());
    EXPECT_FALSE (downloader.startDownload()) << "one download at a time";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return downloader.getProgress() > 0.0; }));
    EXPECT_LT (downloader.getProgress(), 1.0);

    // A thread killed by force would be a JUCE assertion (a failure); one that a loaded machine
    // keeps from ending at once is waited for.
    downloader.stop();
    // The running thread is waited for, not killed, before the folder is checked.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! downloader.isThreadRunning(); }));
    EXPECT_FALSE (target.exists());
    EXPECT_FALSE (hasTemporarySiblings (target));
    // A stop clears the target, which is why the final start without a new source fails.
    EXPECT_EQ (downloader.getTarget(), juce::File());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ends.count >= 1; }));
    pumpMessagesFor (300);
    EXPECT_EQ (ends.count, 1) << "one stop, announced once";

    // Without a new source nothing more is downloaded.
    EXPECT_FALSE (downloader.startDownload());
}

TEST_F (DownloaderTest, aBackgroundDownloadEndsWithItsFileAndAnnouncesIt)
{
    service.serveFile ("/files/file.bin", std::string (300000, 'b'));

    Downloader downloader;
    EndCounter ends (downloader);
    downloader.setSource (serviceUrl ("/files/file.bin"), target);
    ASSERT_TRUE (downloader.startDownload());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! downloader.isThreadRunning() && ends.count >= 1 && target.existsAsFile(); }));
    // Pumping a little longer checks that no second end message follows.
    pumpMessagesFor (250);
    EXPECT_EQ (target.getSize(), 300000);
    EXPECT_EQ (ends.count, 1) << "one download, announced once";
}

TEST_F (DownloaderTest, inTheFirstTenSecondsAfterStartTheDownloadWaitsOneHundredTicksThenStarts)
{
    service.serveFile ("/files/file.bin", "early");

    {
        // A clock just under 10000 puts the start inside the delayed window, so startDownload
        // returns true without starting a thread.
        FakeSystemClock clock (9999);
        Downloader downloader;
        EndCounter ends (downloader);
        downloader.setSource (serviceUrl ("/files/file.bin"), target);
        ASSERT_TRUE (downloader.startDownload());
        EXPECT_FALSE (downloader.isThreadRunning());

        // Twenty ticks at the most, however slow the machine: still counting down.
        pumpMessagesFor (2000);
        EXPECT_TRUE (service.requests().empty()) << "still counting down";
        EXPECT_FALSE (target.exists());

        // The hundredth tick starts it (about ten seconds in), and the download ends as usual.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return target.existsAsFile() && ! downloader.isThreadRunning() && ends.count >= 1; }, 60000));
        EXPECT_EQ (target.loadFileAsString(), "early");
        // The countdown leads to exactly one request.
        EXPECT_EQ (service.requestsTo ("/files/file.bin").size(), 1u);
    }

    // Stopped while counting down, it never starts.
    ASSERT_TRUE (target.deleteFile());
    service.clearRecords();

    {
        FakeSystemClock clock (9999);
        Downloader downloader;

        // After a job that failed, the stopped one says nothing of that failure.
        EXPECT_FALSE (downloader.downloadNow (serviceUrl ("/files/missing.bin"), target, true));
        ASSERT_TRUE (downloader.failed());
        service.clearRecords();

        downloader.setSource (serviceUrl ("/files/file.bin"), target);
        ASSERT_TRUE (downloader.startDownload());
        downloader.stop();
        pumpMessagesFor (300);
        EXPECT_FALSE (downloader.isThreadRunning());
        EXPECT_FALSE (downloader.failed()) << "a stopped download does not count as failed";
        EXPECT_FALSE (downloader.endedEarly());
    }

    // Neither downloader in the stopped case sent a request or wrote the target.
    EXPECT_TRUE (service.requests().empty());
    EXPECT_FALSE (target.exists());

    {
        // At 10000 the window has passed, and the thread starts at once.
        FakeSystemClock clock (10000);
        Downloader downloader;
        downloader.setSource (serviceUrl ("/files/file.bin"), target);
        ASSERT_TRUE (downloader.startDownload());
        EXPECT_TRUE (downloader.isThreadRunning()) << "started at once";
        ASSERT_TRUE (pumpMessagesUntil ([&] { return target.existsAsFile(); }));
    }
}

TEST_F (DownloaderTest, aDownloadInFlightIsInvisibleToEveryScanOfItsFolder)
{
    // A preset that trickles in, so that its partial copy sits in the folder for a while: what
    // a scan sees now is what it would see after the program was killed.
    const auto folder = home().getChildFile ("Presets/VW Padmira");
    const auto preset = folder.getChildFile ("Lead One.fx");
    service.script ("/presets/download_preset/", { 200, 0, Failure::trickle, 50, 0, std::string (400000, 'p'), "application/octet-stream", 4000 });

    Downloader downloader;
    downloader.setSource (serviceUrl ("/presets/download_preset/"), preset);
    ASSERT_TRUE (downloader.startDownload());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return downloader.getProgress() > 0.0; }));

    // A search that includes hidden files finds no .fx file, and a search that excludes them finds
    // nothing at all, so the partial copy neither matches the preset pattern nor shows up in a
    // plain scan.
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, "*.fx").isEmpty()) << "hidden files included";
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*").isEmpty());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "the partial copy is there, hidden";

    downloader.stop();
    // Stopping removes the partial copy from the folder.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return folder.getNumberOfChildFiles (juce::File::findFiles) == 0; }));
}

TEST_F (DownloaderTest, anEmptySourceKeepsTheOldOneAndAnEmptyDownloaderDoesNothing)
{
    Downloader downloader;
    // A downloader with no source refuses both forms.
    EXPECT_FALSE (downloader.startDownload());
    EXPECT_FALSE (downloader.downloadNow());

    downloader.setSource (serviceUrl ("/files/file.bin"), target);
    // An empty URL and file are ignored by setSource, so the previous job's source and target
    // stay.
    downloader.setSource (juce::URL(), juce::File());
    EXPECT_EQ (downloader.getSource().toString (false), serviceUrl ("/files/file.bin").toString (false));
    EXPECT_EQ (downloader.getTarget(), target);
}

TEST_F (DownloaderTest, aDownloadAboveItsSizeCapOrThatStallsLeavesNoFile)
{
    // The default cap must be at least 2^31 bytes.
    EXPECT_GE (Downloader::defaultSizeLimit, (juce::int64) 1 << 31) << "room for packs and installers";

    constexpr juce::int64 cap = 100000;
    service.serveFile ("/files/at-cap.bin", std::string ((size_t) cap, 'c'));
    service.serveFile ("/files/above-cap.bin", std::string ((size_t) cap + 1, 'a'));
    service.serveFile ("/files/above-cap-unannounced.bin", std::string ((size_t) cap * 3, 'u'));
    // This path hides its length, so the cap can only be enforced while bytes arrive, not from a
    // declared length.
    service.script ("/files/above-cap-unannounced.bin", { 200, 0, Failure::noLength });

    struct Case
    {
        const char* path;
        bool kept;
    };

    // A reply exactly at the cap is kept. One byte more, or a larger reply without a length,
    // leaves nothing behind, in both forms.
    for (const auto& c : { Case { "/files/above-cap.bin", false }, Case { "/files/above-cap-unannounced.bin", false }, Case { "/files/at-cap.bin", true } })
    {
        for (const auto background : { false, true })
        {
            Downloader downloader;
            downloader.setLimits (cap, Downloader::defaultStallSeconds);
            downloader.setSource (serviceUrl (c.path), target);

            if (background)
            {
                ASSERT_TRUE (downloader.startDownload());
                ASSERT_TRUE (pumpMessagesUntil ([&] { return ! downloader.isThreadRunning(); })) << c.path;
            }
            else
            {
                EXPECT_EQ (downloader.downloadNow(), c.kept) << c.path;
            }

            EXPECT_EQ (target.existsAsFile(), c.kept) << c.path << (background ? " in the background" : " at once");
            EXPECT_FALSE (hasTemporarySiblings (target)) << c.path;
            // Removed so the next form starts without a target.
            target.deleteFile();
        }
    }

    // A byte every 100 ms would take hours: far below any real connection, so it is a stall.
    service.script ("/files/stalling.bin", { 200, 0, Failure::trickle, 100, 0, std::string (100000, 's'), "application/octet-stream" });

    for (const auto background : { false, true })
    {
        Downloader downloader;
        // The second argument, the stall seconds, is set to 1 here, so the slow stream is given up
        // within the 15 s guard.
        downloader.setLimits (Downloader::defaultSizeLimit, 1);
        downloader.setSource (serviceUrl ("/files/stalling.bin"), target);

        if (background)
        {
            ASSERT_TRUE (downloader.startDownload());
            EXPECT_TRUE (pumpMessagesUntil ([&] { return ! downloader.isThreadRunning(); }, 15000)) << "gave up by itself";
        }
        else
        {
            EXPECT_FALSE (downloader.downloadNow());
        }

        EXPECT_FALSE (target.exists());
        EXPECT_FALSE (hasTemporarySiblings (target));
    }
}

TEST_F (DownloaderTest, aBusyDownloaderKeepsItsJobAndRefusesEveryNewOne)
{
    const auto other = home().getChildFile ("downloads/other.bin");
    const auto existing = home().getChildFile ("downloads/existing.bin");
    service.script ("/files/slow.bin", { 200, 0, Failure::trickle, 50, 0, std::string (40000, 's'), "application/octet-stream", 4000 });
    service.serveFile ("/files/other.bin", "other");

    // Each way a caller gives a downloader a job.
    struct Attempt
    {
        const char* what;
        std::function<bool (Downloader&)> give;
    };

    // Each attempt combines its calls with | rather than ||, so every call runs even when an
    // earlier one returns true, and the whole must still be false.
    const Attempt attempts[] {
        { "a new source", [&] (Downloader& d) { return d.setSource (serviceUrl ("/files/other.bin"), other); } },
        { "a new source started", [&] (Downloader& d) { return d.setSource (serviceUrl ("/files/other.bin"), other) | d.startDownload(); } },
        { "a new source whose target is there", [&] (Downloader& d) { return d.setSource (serviceUrl ("/files/other.bin"), existing) | d.startDownload(); } },
        { "a new source downloaded at once", [&] (Downloader& d) { return d.setSource (serviceUrl ("/files/other.bin"), other) | d.downloadNow(); } },
        { "a job started in one step", [&] (Downloader& d) { return d.startDownload (serviceUrl ("/files/other.bin"), other, true); } },
        { "a job downloaded at once in one step", [&] (Downloader& d) { return d.downloadNow (serviceUrl ("/files/other.bin"), other, true); } },
    };

    // Each way a downloader is busy: counting down to its start, copying in the background,
    // copying for a caller on another thread.
    enum class Busy
    {
        countingDown,
        inTheBackground,
        onAnotherThread
    };

    for (const auto busy : { Busy::countingDown, Busy::inTheBackground, Busy::onAnotherThread })
    {
        for (const auto& attempt : attempts)
        {
            target.deleteFile();
            other.deleteFile();
            existing.getParentDirectory().createDirectory();
            existing.replaceWithText ("existing");
            service.clearRecords();

            // The fake clock is set only for the countdown case; in the other two cases the job
            // starts at once.
            std::optional<FakeSystemClock> early;

            if (busy == Busy::countingDown)
                early.emplace (9999);

            Downloader downloader;
            ASSERT_TRUE (downloader.setSource (serviceUrl ("/files/slow.bin"), target));
            std::thread caller;

            if (busy == Busy::onAnotherThread)
            {
                // downloadNow blocks on this thread. Waiting until the service sees the request
                // ensures the job is copying before the attempt is made.
                caller = std::thread ([&] { downloader.downloadNow(); });
                ASSERT_TRUE (service.waitForRequests ("/files/slow.bin", 1));
            }
            else
            {
                ASSERT_TRUE (downloader.startDownload());
            }

            const auto what = juce::String (attempt.what) + (busy == Busy::countingDown ? ", counting down" : busy == Busy::inTheBackground ? ", in the background" : ", on another thread");
            EXPECT_TRUE (downloader.isBusy()) << what;
            // A busy downloader refuses the attempt and keeps its source and target unchanged.
            EXPECT_FALSE (attempt.give (downloader)) << what;
            EXPECT_EQ (downloader.getSource().toString (false), serviceUrl ("/files/slow.bin").toString (false)) << what;
            EXPECT_EQ (downloader.getTarget(), target) << what;

            if (busy == Busy::countingDown)
            {
                // The countdown is stopped, so the slow job never starts.
                downloader.stop();
            }
            else
            {
                // The running download ends with its own file, announced as its own.
                ASSERT_TRUE (pumpMessagesUntil ([&] { return ! downloader.isBusy(); }, 30000)) << what;
                // All 40000 bytes of the slow job arrive, and getDownloadedSource names that job,
                // not the refused one.
                EXPECT_EQ (target.getSize(), 40000) << what;
                EXPECT_EQ (downloader.getDownloadedSource().toString (false), serviceUrl ("/files/slow.bin").toString (false)) << what;
            }

            if (caller.joinable())
                caller.join();

            // No attempt reached the service, wrote other or touched the existing file.
            EXPECT_TRUE (service.requestsTo ("/files/other.bin").empty()) << what;
            EXPECT_FALSE (other.exists()) << what;
            EXPECT_EQ (existing.loadFileAsString(), "existing") << what;
        }
    }

    // Idle again, it takes the next job.
    Downloader downloader;
    // The one-step form without the replace flag: other was deleted above, so it downloads.
    EXPECT_TRUE (downloader.downloadNow (serviceUrl ("/files/other.bin"), other, false));
    EXPECT_EQ (other.loadFileAsString(), "other");
}

TEST_F (DownloaderTest, aDownloadEndsWithinTheTimeItsCapTakesAtTheLeastRateAndSaysItEndedEarly)
{
    // 40000 bytes at 10 kB/s take four seconds: above the stall rate, below a least rate of
    // 40000 bytes a second, which gives a cap of 40000 bytes about two seconds.
    constexpr juce::int64 cap = 40000;
    service.script ("/files/trickling.bin", { 200, 0, Failure::trickle, 50, 0, std::string ((size_t) cap, 't'), "application/octet-stream", 500 });
    service.serveFile ("/files/quick.bin", std::string ((size_t) cap, 'q'));

    struct Case
    {
        const char* what;
        bool capOfTheJob; // the job's own cap, else the downloader's
        bool background;
    };

    for (const auto& c : { Case { "the downloader's cap, in the background", false, true }, Case { "the downloader's cap, at once", false, false },
                           Case { "the job's cap, in the background", true, true }, Case { "the job's cap, at once", true, false } })
    {
        Downloader downloader;
        EndCounter ends (downloader);
        // The third argument is the least rate in bytes a second, 40000 here. The 40000-byte cap
        // is either the downloader's own or passed with the job, and the other one is left at the
        // default.
        downloader.setLimits (c.capOfTheJob ? Downloader::defaultSizeLimit : cap, Downloader::defaultStallSeconds, (int) cap);
        const auto jobCap = c.capOfTheJob ? cap : Downloader::defaultSizeLimit;

        if (c.background)
        {
            ASSERT_TRUE (downloader.startDownload (serviceUrl ("/files/trickling.bin"), target, false, jobCap)) << c.what;
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! downloader.isBusy(); }, 30000)) << c.what;
        }
        else
        {
            EXPECT_FALSE (downloader.downloadNow (serviceUrl ("/files/trickling.bin"), target, false, jobCap)) << c.what;
        }

        EXPECT_FALSE (target.exists()) << c.what;
        EXPECT_FALSE (hasTemporarySiblings (target)) << c.what;
        // endedEarly is true for the job cut off by its time bound and false after the quick one.
        EXPECT_TRUE (downloader.endedEarly()) << c.what;
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ends.count >= 1; })) << c.what;

        // A download that arrives whole within the bound did not end early.
        EXPECT_TRUE (downloader.downloadNow (serviceUrl ("/files/quick.bin"), target, false, jobCap)) << c.what;
        EXPECT_FALSE (downloader.endedEarly()) << c.what;
        target.deleteFile();
    }
}

TEST_F (DownloaderTest, theRetryByPostOnlyGetsWhatTheGetLeftOfTheJobsBound)
{
    // A cap of one byte at the least rate gives the whole job one second; the service answers
    // later than one attempt may wait, so the GET uses the job's time up and no POST follows.
    // Each form has an address of its own: on a loaded machine the service may take in one
    // job's GET only after the client has given up on it, while the next job runs.
    for (const auto background : { true, false })
    {
        const std::string path = background ? "/files/late-background.bin" : "/files/late-at-once.bin";
        service.script (path, { 200, 8000, Failure::none, 50, 0, "late", "application/octet-stream" });
        Downloader downloader;
        // A one-byte cap at the default least rate gives the whole job about one second, covering
        // both tries.
        downloader.setLimits (1, Downloader::defaultStallSeconds, Downloader::defaultLeastBytesPerSecond);

        if (background)
        {
            ASSERT_TRUE (downloader.startDownload (serviceUrl (path), target, false));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! downloader.isBusy(); }, 60000));
        }
        else
        {
            EXPECT_FALSE (downloader.downloadNow (serviceUrl (path), target, false));
        }

        // A loaded machine may spend the second before the GET reaches the service; a POST
        // never follows it.
        const auto sent = service.requestsTo (path);
        const auto what = background ? "in the background" : "at once";
        // At most one request, and only GET: the POST retry gets no time once the GET has used the
        // job's bound.
        EXPECT_LE (sent.size(), 1u) << what;

        for (const auto& request : sent)
            EXPECT_EQ (request.method, "GET") << what;

        EXPECT_FALSE (target.exists());
    }
}

TEST_F (DownloaderTest, aDownloadCutShortIsSaidToHaveEndedEarlyAfterAListenerStartsTheNextJob)
{
    service.script ("/files/cut.bin", { 200, 0, Failure::dropConnection, 50, 0, std::string (4000, 'c'), "application/octet-stream" });
    service.serveFile ("/files/next.bin", "next");

    const auto existing = target.getSiblingFile ("existing.bin");
    ASSERT_TRUE (existing.getParentDirectory().createDirectory());
    ASSERT_TRUE (existing.replaceWithText ("kept"));

    // The last listener added hears of the end first: it starts the next job, one whose file is
    // there already; the other asks about the job that ended.
    Downloader downloader;
    OneShotChangeListener startsNext, asks;
    bool started = false;
    std::optional<bool> endedEarly;
    // The next job's target already exists and replace is false, so it starts without writing
    // anything.
    startsNext.action = [&] { started = downloader.startDownload (serviceUrl ("/files/next.bin"), existing, false); };
    asks.action = [&] { endedEarly = downloader.endedEarly(); };
    downloader.addChangeListener (&asks);
    downloader.addChangeListener (&startsNext);

    ASSERT_TRUE (downloader.startDownload (serviceUrl ("/files/cut.bin"), target, false));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return endedEarly.has_value(); }, 30000));

    EXPECT_TRUE (started);
    // Although the next job has started, endedEarly and getDownloadedTarget still describe the job
    // that was cut off.
    EXPECT_TRUE (*endedEarly) << "the notice belongs to the job that ended";
    EXPECT_EQ (downloader.getDownloadedTarget(), target);
    EXPECT_FALSE (target.exists());

    // The next job ends whole, and is said to have.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! downloader.isBusy(); }));
    // Once the next job ends, these describe it: it did not end early, and its target is the
    // existing file.
    EXPECT_FALSE (downloader.endedEarly());
    EXPECT_EQ (downloader.getDownloadedTarget(), existing);
    downloader.removeChangeListener (&startsNext);
    downloader.removeChangeListener (&asks);
}

// A host deletes the web client, and its downloader, on a thread of its own.
TEST_F (DownloaderTest, aDownloaderDeletedOnAnotherThreadWhileItsEndIsAnnouncedGoesOnlyAfterTheAnnouncement)
{
    ASSERT_TRUE (target.create());
    // Held through Downloader::Ptr; the deletion callback sets it to null while a change message
    // is being delivered.
    Downloader::Ptr downloader (new Downloader());
    DeletionDuringCallback deletion ([&] { downloader = nullptr; });
    DeletionDuringChangeMessage listener (deletion);
    downloader->addChangeListener (&listener);

    // The target exists and replace is false, so the job ends without a request and promptly
    // triggers the end announcement the listener waits in.
    ASSERT_TRUE (downloader->startDownload (serviceUrl ("/files/file.bin"), target, false));

    // The checks confirm that the listener was entered and that the deletion waited for it to
    // return.
    EXPECT_TRUE (deletion.finish());
    EXPECT_TRUE (deletion.callbackEntered());
    EXPECT_TRUE (deletion.deletionWaitedForCallback());
}
