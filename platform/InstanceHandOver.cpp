#include "platform/InstanceHandOver.h"
#include "platform/WholeNumber.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    constexpr juce::uint32 magicHeader = 0x50644d72;
    constexpr int handOverConnectTimeoutMs = 1000;
    constexpr int replyTimeoutMs = 3000;
    constexpr int retryIntervalMs = 100;
    constexpr int tokenBytes = 16;
    const juce::String loopback { "127.0.0.1" };
    const juce::String acceptedReply { "ok" };

    juce::MemoryBlock toBlock (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    /** The later start's side: sends the request and waits on its own thread for the answer. */
    class Requester final : public juce::InterprocessConnection
    {
    public:
        Requester() : juce::InterprocessConnection (false, magicHeader) {}
        ~Requester() override { disconnect(); }

        bool ask (int port, const juce::String& request, int replyBoundMs)
        {
            if (! connectToSocket (loopback, port, handOverConnectTimeoutMs) || ! sendMessage (toBlock (request)))
                return false;

            return answered.wait (replyBoundMs) && accepted.load();
        }

    private:
        void connectionMade() override {}
        void connectionLost() override { answered.signal(); }

        void messageReceived (const juce::MemoryBlock& message) override
        {
            accepted = message.toString() == acceptedReply;
            answered.signal();
        }

        juce::WaitableEvent answered;
        std::atomic<bool> accepted { false };
    };
}

//==============================================================================
/** The running instance's side of one connection; its callbacks arrive on the message thread. */
class InstanceHandOver::Connection final : public juce::InterprocessConnection
{
public:
    explicit Connection (InstanceHandOver& handOverToUse)
        : juce::InterprocessConnection (true, magicHeader),
          owner (&handOverToUse)
    {
    }

    ~Connection() override { disconnect(); }

private:
    void connectionMade() override {}

    void connectionLost() override { leave(); }

    /** Message thread: asks the owner, once, to delete this connection. */
    void leave()
    {
        if (auto* handOver = owner.get(); handOver != nullptr && ! std::exchange (left, true))
            handOver->forget (this);
    }

    void messageReceived (const juce::MemoryBlock& message) override
    {
        auto* handOver = owner.get();

        if (handOver == nullptr || ! handOver->listening)
            return;

        const auto text = message.toString();
        const auto sentToken = text.upToFirstOccurrenceOf ("\n", false, false);

        if (handOver->token.isEmpty() || sentToken != handOver->token)
        {
            leave();
            return;
        }

        sendMessage (toBlock (acceptedReply));
        handOver->accept (text.fromFirstOccurrenceOf ("\n", false, false));
    }

    juce::WeakReference<InstanceHandOver> owner;
    bool left = false;
};

//==============================================================================
InstanceHandOver::InstanceHandOver (const juce::File& folder, const juce::String& name)
    : lockFile (folder.getChildFile (name + ".lock")),
      addressFile (folder.getChildFile (name + ".instance"))
{
}

InstanceHandOver::~InstanceHandOver()
{
    stopListening();

    {
        const juce::ScopedLock sl (connectionLock);
        connections.clear();
    }

    // Let go last: a later start may run only once this instance has written its files.
    lock.reset();
}

InstanceHandOver::Claim InstanceHandOver::claim (const juce::String& commandLine, int boundMilliseconds)
{
    if (! lockFile.getParentDirectory().createDirectory())
        return Claim::running;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, boundMilliseconds);

    for (;;)
    {
        // JUCE's lock keeps the file where an absolute name puts it: the user's own folder.
        auto candidate = std::make_unique<juce::InterProcessLock> (lockFile.getFullPathName());

        if (candidate->enter (0))
        {
            lock = std::move (candidate);
            startListening();
            return Claim::running;
        }

        // A busy instance answers late: a request sent again would warn twice for one start, so
        // the answer is awaited for as long as the bound allows.
        const auto remaining = (int) (end - juce::jmin (end, juce::Time::getMillisecondCounter()));

        if (sendToRunningInstance (addressFile, commandLine, juce::jmax (replyTimeoutMs, remaining)))
            return Claim::handedOver;

        if (juce::Time::getMillisecondCounter() >= end)
            return Claim::notReached;

        juce::Thread::sleep (retryIntervalMs);
    }
}

bool InstanceHandOver::startListening()
{
    token = makeToken();

    if (token.isEmpty() || ! beginWaitingForSocket (0, loopback))
        return false;

    listening = true;

    // Only the user may read the token: the file is made private before it gets its text.
    juce::TemporaryFile temporary (addressFile);
    const auto written = temporary.getFile().create()
                         && ::chmod (temporary.getFile().getFullPathName().toRawUTF8(), S_IRUSR | S_IWUSR) == 0
                         && temporary.getFile().appendText (juce::String (getBoundPort()) + " " + token + " " + juce::String ((int) ::getpid()))
                         && temporary.overwriteTargetFileWithTemporary();
    return written;
}

void InstanceHandOver::stopListening()
{
    if (! listening)
        return;

    listening = false;
    stop();

    // Another instance may own the file by now only if it holds the lock, which this one does.
    addressFile.deleteFile();
}

bool InstanceHandOver::sendToRunningInstance (const juce::File& addressFileToRead, const juce::String& commandLine)
{
    return sendToRunningInstance (addressFileToRead, commandLine, replyTimeoutMs);
}

bool InstanceHandOver::sendToRunningInstance (const juce::File& addressFileToRead, const juce::String& commandLine, int replyBoundMilliseconds)
{
    const auto fields = juce::StringArray::fromTokens (addressFileToRead.loadFileAsString(), " ", "");
    const auto port = WholeNumber::read (fields[0], WholeNumber::refuse, 1, 65535);

    if (fields.size() < 2 || ! port.has_value() || fields[1].isEmpty())
        return false;

    Requester requester;
    return requester.ask (*port, fields[1] + "\n" + commandLine, replyBoundMilliseconds);
}

void InstanceHandOver::accept (const juce::String& commandLine)
{
    if (onAnotherInstance != nullptr)
        onAnotherInstance (commandLine);
}

juce::InterprocessConnection* InstanceHandOver::createConnectionObject()
{
    const juce::ScopedLock sl (connectionLock);
    return connections.add (new Connection (*this));
}

void InstanceHandOver::forget (Connection* connection)
{
    // A connection is not deleted inside its own callback.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<InstanceHandOver> (this), connection] {
        if (auto* handOver = weak.get())
        {
            const juce::ScopedLock sl (handOver->connectionLock);
            handOver->connections.removeObject (connection);
        }
    });
}

juce::String InstanceHandOver::makeToken()
{
    juce::FileInputStream random (juce::File ("/dev/urandom"));
    juce::MemoryBlock bytes ((size_t) tokenBytes);

    if (! random.openedOk() || random.read (bytes.getData(), tokenBytes) != tokenBytes)
        return {};

    return juce::String::toHexString (bytes.getData(), tokenBytes, 0);
}
