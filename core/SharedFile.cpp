#include "core/SharedFile.h"

#include "core/SavingLock.h"
#include "platform/FileExchange.h"

namespace
{
    // Rounds lost to other programs' saves before the lock is held from the merge on.
    constexpr int roundsWithoutHoldingTheLock = 2;

    // A save that goes on without the lock may meet others that do too: past this many rounds
    // it is given up, and reported as not written.
    constexpr int mostRounds = 8;
} // namespace

int SharedFile::Wait::millisecondsNow() const
{
    return milliseconds >= 0 ? milliseconds : SavingLock::LastSaves::waitLeftMilliseconds();
}

SharedFile::SharedFile (const juce::File& fileToShare) : file (fileToShare)
{
}

void SharedFile::noteVersionBeforeReading()
{
    version = FileStamp::of (file);
    versionKnown = true;
}

bool SharedFile::isVersionNoted() const
{
    return versionKnown && FileStamp::of (file) == version;
}

void SharedFile::mergeWhatItHolds (Copy& copy)
{
    noteVersionBeforeReading();
    copy.merge (file);
}

SharedFile::Outcome SharedFile::replace (Copy& copy, Wait wait, StagedReplacement::Readers readers)
{
    const auto folder = file.getParentDirectory();

    for (int round = 1; round <= mostRounds; ++round)
    {
        std::optional<SavingLock> saving;

        const auto takeLock = [&] {
            saving.emplace (folder, wait.millisecondsNow());
            return saving->isHeld() || wait.thenGoOn;
        };

        if (round > roundsWithoutHoldingTheLock && ! takeLock())
            return Outcome::lockedOut;

        if (! isVersionNoted())
            mergeWhatItHolds (copy);

        StagedReplacement staged (file, readers);

        if (! staged.open() || ! copy.write (staged.getStream()))
            return Outcome::failed;

        auto lockedOut = false, changedMeanwhile = false;
        std::optional<FileStamp> merged;
        juce::File displaced;

        // Runs once the sibling's bytes are on the disk.
        const auto putInPlace = [&] (const juce::File& sibling, const juce::File& target) {
            lockedOut = ! saving.has_value() && ! takeLock();
            changedMeanwhile = ! lockedOut && ! isVersionNoted();

            if (lockedOut || changedMeanwhile)
                return false;

            merged = version;
            const auto ours = FileStamp::of (sibling);
            const auto placed = FileExchange::putInPlace (sibling, target);

            if (placed == FileExchange::Result::failed)
                return false;

            // Another program that went on without the lock may have replaced it already.
            version = FileStamp::of (target);
            versionKnown = ours.has_value() && version.has_value() && version->isSameFileAs (*ours);

            if (placed == FileExchange::Result::exchanged)
                displaced = sibling;

            // The name is in place for every program: what remains is to wait for the disk.
            saving.reset();
            return true;
        };

        const auto committed = staged.commit (putInPlace);
        saving.reset();

        if (lockedOut)
            return Outcome::lockedOut;

        if (changedMeanwhile)
            continue;

        if (! committed)
            return Outcome::failed;

        if (displaced == juce::File())
        {
            copy.written (nullptr);
            return Outcome::written;
        }

        const auto displacedVersion = FileStamp::of (displaced);
        const auto wasMerged = merged.has_value() && displacedVersion.has_value() && displacedVersion->isSameFileAs (*merged);
        copy.written (wasMerged ? nullptr : &displaced);
        displaced.deleteFile();

        if (wasMerged)
            return Outcome::written;
    }

    return Outcome::failed;
}
