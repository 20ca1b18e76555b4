// A second program that holds the saving lock of a folder, as the standalone program or a
// plug-in in a host holds it while it saves: once it has the lock it writes its process id into
// its ready file, and it keeps the lock until its ".release" file exists or it is killed. The
// test stops it (SIGSTOP) while it holds the lock, as a debugger or a shell's Ctrl+Z does.
//
// saving_lock_peer <ready file> <folder>

#include "core/SavingLock.h"
#include "support/PeerProgram.h"

#include <unistd.h>

namespace
{
    constexpr int releaseBoundMs = 600000;

    /** What went wrong, or nothing. */
    juce::String run (const juce::StringArray& args)
    {
        const juce::File ready (args[1]), folder (args[2]), release (args[1] + ".release");
        const SavingLock saving (folder, releaseBoundMs);

        if (! saving.isHeld())
            return "the lock was not had";

        if (! ready.replaceWithText (juce::String ((int) getpid())))
            return "not ready";

        if (! PeerProgram::becomesTrue ([&] { return release.exists(); }, releaseBoundMs))
            return "never released";

        return {};
    }
}

int main (int argc, char* argv[])
{
    return PeerProgram::peerMain (argc, argv, 3, 1, run);
}
