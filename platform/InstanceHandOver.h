#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>
#include <memory>

/** Keeps the standalone program to one running instance per user. JUCE's own check uses one lock
    for every user of the machine and an inter-process broadcast that is empty on Linux, so the
    program carries this hand-over instead.

    The first instance holds a lock file in the given folder and listens on a loopback socket; its
    port and a random token go into an address file that only the user may read, written whole or
    not at all (on a full disk the instance runs without one, and a later start cannot reach it).
    A later start sends the token and its command line there and ends once the running instance
    has answered.

    Any local user can reach a loopback port, so the listener trusts nothing a peer says: a
    message may announce at most maxMessageBytes, the token is checked before the command line is
    read, a peer has readBoundMilliseconds to say all of it, and at most maxConnections are heard
    at once. A peer that breaks any of this is closed unheard and forgotten.

    An instance that is closing stops listening first (stopListening) and lets the lock go last,
    when the object is deleted after the program's files are written; a start in between waits for
    the lock, within its bound, and then runs as the one instance.

    Threads: claim, stopListening and deletion run on the message thread; onAnotherInstance is
    called there. The listener's own thread owns the peers' sockets; it reads the token, which
    is set before the thread starts and not changed while it runs. Two objects in one process
    share the process's lock, so a test of the hand-over itself runs the program twice.
*/
class InstanceHandOver : private juce::Thread
{
public:
    InstanceHandOver (const juce::File& folder, const juce::String& name);
    ~InstanceHandOver() override;

    enum class Claim
    {
        running,    // this process is the one instance and listens for later starts
        handedOver, // a running instance took the command line: this process ends
        notReached  // another instance holds the lock but did not answer within the bound
    };

    /** Claims the single instance, else hands the command line to the running one; waits at most
        about boundMilliseconds for an instance that is still starting or closing.
    */
    Claim claim (const juce::String& commandLine, int boundMilliseconds);

    /** Peers heard at once; a peer beyond them is closed unheard. */
    static constexpr int maxConnections = 8;

    /** The longest message a peer may announce: the token, a line break and a command line. */
    static constexpr int maxMessageBytes = 8192;

    /** The time a peer has from its connection to the end of its message. */
    static constexpr int readBoundMilliseconds = 2000;

    /** The address file holds a port, a token and a process id: one larger is none and is not read. */
    static constexpr juce::int64 maxAddressFileBytes = 256;

    /** The number that starts every message, little-endian, before its length. */
    static constexpr juce::uint32 magicHeader = 0x50644d72;

    /** Later starts are no longer answered (they wait for the lock). */
    void stopListening();

    /** Called on the message thread with a later start's command line. */
    std::function<void (const juce::String&)> onAnotherInstance;

    juce::File getLockFile() const { return lockFile; }
    juce::File getAddressFile() const { return addressFile; }

    /** A later start's half: sends the command line to the instance that the address file names;
        true once that instance has taken it. Any thread but the running instance's message thread.
    */
    static bool sendToRunningInstance (const juce::File& addressFileToRead, const juce::String& commandLine);

    /** The same, waiting at most about replyBoundMilliseconds for the running instance's answer. */
    static bool sendToRunningInstance (const juce::File& addressFileToRead, const juce::String& commandLine, int replyBoundMilliseconds);

private:
    void run() override;
    bool startListening();
    void accept (const juce::String& commandLine);

    static juce::String makeToken();

    const juce::File lockFile, addressFile;
    std::unique_ptr<juce::InterProcessLock> lock;
    juce::String token;
    std::atomic<bool> listening { false };
    juce::StreamingSocket listener;

    // Made on the message thread; the listener's thread posts through copies of it.
    juce::WeakReference<InstanceHandOver> weakThis;

    JUCE_DECLARE_WEAK_REFERENCEABLE (InstanceHandOver)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceHandOver)
};
