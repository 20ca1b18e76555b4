/*
 * Scans /proc for this process's children still running this program's executable, then kills and
 * reaps each one with waitpid so that no zombie stays behind.
 */
#include "support/StuckChildren.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <juce_core/juce_core.h>

void endChildrenStuckBeforeExec()
{
    const auto self = juce::File ("/proc/self/exe").getLinkedTarget();

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto pid = (pid_t) entry.getFileName().getIntValue();
        // A command name may hold spaces, so the fields are taken after its last ") ": the state
        // comes first and the parent id second.
        const auto stat = entry.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (") ", false, false);
        const auto parent = juce::StringArray::fromTokens (stat, " ", "")[1].getIntValue();

        if (pid > 0 && parent == (int) ::getpid() && entry.getChildFile ("exe").getLinkedTarget() == self)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }
}
