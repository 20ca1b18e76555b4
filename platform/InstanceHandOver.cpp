#include "platform/InstanceHandOver.h"
#include "core/FileReplacement.h"
#include "platform/BoundedFileRead.h"
#include "platform/FolderMaker.h"
#include "platform/MessageThread.h"
#include "platform/Utf8Text.h"
#include "platform/WholeNumber.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    constexpr int handOverConnectTimeoutMs = 1000;
    constexpr int replyTimeoutMs = 3000;
    constexpr int retryIntervalMs = 100;
    constexpr int tokenBytes = 16;
    constexpr size_t tokenTextBytes = 2 * tokenBytes;
    constexpr size_t headerBytes = 8;

    // The listener's thread looks at least this often whether it should stop.
    constexpr int pollIntervalMs = 100;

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
        Requester() : juce::InterprocessConnection (false, InstanceHandOver::magicHeader) {}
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

    /** One peer of the listener, as far as it has spoken: the header, then the message that the
        header announced. Owned by the listener's thread.
    */
    struct Peer
    {
        enum class Next
        {
            read,   // wait for more
            answer, // the message is whole and its token right
            close   // close unheard
        };

        Peer (std::unique_ptr<juce::StreamingSocket> s, juce::uint32 now)
            : socket (std::move (s)), deadline (now + (juce::uint32) InstanceHandOver::readBoundMilliseconds)
        {
        }

        /** Reads what has arrived, never past the message, and checks each part once it is whole. */
        Next read (const juce::String& token)
        {
            const auto inHeader = receivedBytes < headerBytes;
            auto* target = inHeader ? header + receivedBytes : static_cast<char*> (message.getData()) + (receivedBytes - headerBytes);
            const auto wanted = inHeader ? headerBytes - receivedBytes : headerBytes + message.getSize() - receivedBytes;
            const auto got = ::recv (socket->getRawSocketHandle(), target, wanted, MSG_DONTWAIT);

            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return Next::close;

            if (got < 0)
                return Next::read;

            receivedBytes += (size_t) got;
            return check (token);
        }

        Next check (const juce::String& token)
        {
            if (receivedBytes == headerBytes && message.isEmpty())
            {
                const auto announced = juce::ByteOrder::littleEndianInt (header + 4);

                // The token and a line break at least; a length beyond the cap is never allocated.
                if (juce::ByteOrder::littleEndianInt (header) != InstanceHandOver::magicHeader
                    || announced <= tokenTextBytes || announced > (juce::uint32) InstanceHandOver::maxMessageBytes)
                    return Next::close;

                message.setSize (announced);
            }

            const auto bodyBytes = receivedBytes - juce::jmin (receivedBytes, headerBytes);

            if (! tokenChecked && bodyBytes > tokenTextBytes)
            {
                if (! isToken (token))
                    return Next::close;

                tokenChecked = true;
            }

            return tokenChecked && bodyBytes == message.getSize() ? Next::answer : Next::read;
        }

        bool isToken (const juce::String& token) const
        {
            const auto* sent = static_cast<const juce::uint8*> (message.getData());
            const auto* expected = token.toRawUTF8();

            if (token.getNumBytesAsUTF8() != tokenTextBytes)
                return false;

            // Every byte is compared, so the time taken says nothing about how much matched.
            juce::uint8 difference = sent[tokenTextBytes] ^ (juce::uint8) '\n';

            for (size_t i = 0; i < tokenTextBytes; ++i)
                difference |= (juce::uint8) (sent[i] ^ (juce::uint8) expected[i]);

            return difference == 0;
        }

        /** The command line after the token, or nothing when it is no text. */
        std::optional<juce::String> commandLine() const
        {
            return Utf8Text::decode (static_cast<const char*> (message.getData()) + tokenTextBytes + 1, message.getSize() - tokenTextBytes - 1);
        }

        void answer()
        {
            juce::MemoryOutputStream reply;
            reply.writeInt ((int) InstanceHandOver::magicHeader);
            reply.writeInt ((int) acceptedReply.getNumBytesAsUTF8());
            reply << acceptedReply;

            // A few bytes on a fresh socket: they fit its buffer, so the thread never waits here.
            ::send (socket->getRawSocketHandle(), reply.getData(), reply.getDataSize(), MSG_DONTWAIT | MSG_NOSIGNAL);
        }

        std::unique_ptr<juce::StreamingSocket> socket;
        const juce::uint32 deadline;
        char header[headerBytes] {};
        juce::MemoryBlock message;
        size_t receivedBytes = 0;
        bool tokenChecked = false;
    };

    bool hasPassed (juce::uint32 deadline, juce::uint32 now)
    {
        return (juce::int32) (now - deadline) >= 0;
    }
} // namespace

//==============================================================================
InstanceHandOver::InstanceHandOver (const juce::File& folder, const juce::String& name)
    : juce::Thread ("Instance hand-over"),
      lockFile (folder.getChildFile (name + ".lock")),
      addressFile (folder.getChildFile (name + ".instance"))
{
}

InstanceHandOver::~InstanceHandOver()
{
    stopListening();

    // Let go last: a later start may run only once this instance has written its files.
    lock.reset();
}

InstanceHandOver::Claim InstanceHandOver::claim (const juce::String& commandLine, int boundMilliseconds)
{
    if (! FolderMaker::make (lockFile.getParentDirectory()))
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

    // The listener never waits in accept: a peer that is gone before it is taken blocks nobody.
    if (token.isEmpty() || ! listener.createListener (0, loopback)
        || ::fcntl (listener.getRawSocketHandle(), F_SETFL, ::fcntl (listener.getRawSocketHandle(), F_GETFL) | O_NONBLOCK) != 0)
    {
        listener.close();
        return false;
    }

    weakThis = this;
    listening = true;
    startThread();

    // Only the user may read the token: the file is private from the moment it is made.
    const auto address = juce::String (listener.getBoundPort()) + " " + token + " " + juce::String ((int) ::getpid());
    if (replaceFileText (addressFile, address, StagedReplacement::Readers::userAlone))
        return true;

    // An address left by a crashed instance names a port that anyone may hold by now: a later
    // start must not hand its command line there.
    addressFile.deleteFile();
    return false;
}

void InstanceHandOver::stopListening()
{
    if (! listening.exchange (false))
        return;

    // The thread looks at least every pollIntervalMs whether to stop, and closes its peers.
    stopThread (10 * pollIntervalMs);
    listener.close();

    // Another instance may own the file by now only if it holds the lock, which this one does.
    addressFile.deleteFile();
}

void InstanceHandOver::run()
{
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<pollfd> watched;

    while (! threadShouldExit())
    {
        auto now = juce::Time::getMillisecondCounter();
        auto timeout = pollIntervalMs;

        watched.clear();
        watched.push_back ({ listener.getRawSocketHandle(), POLLIN, 0 });

        for (const auto& peer : peers)
        {
            watched.push_back ({ peer->socket->getRawSocketHandle(), POLLIN, 0 });
            timeout = juce::jmin (timeout, hasPassed (peer->deadline, now) ? 0 : (int) (peer->deadline - now));
        }

        if (::poll (watched.data(), (nfds_t) watched.size(), timeout) < 0 && errno != EINTR)
            break;

        now = juce::Time::getMillisecondCounter();

        // Peers are looked at before new ones join, so the indices of watched still fit.
        for (size_t i = peers.size(); i-- > 0;)
        {
            auto& peer = *peers[i];
            auto next = Peer::Next::read;

            if ((watched[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                next = peer.read (token);

            if (next == Peer::Next::read && hasPassed (peer.deadline, now))
                next = Peer::Next::close;

            if (next == Peer::Next::answer)
            {
                if (const auto commandLine = peer.commandLine())
                {
                    peer.answer();
                    // The hand-over is deleted on the message thread, which reads the reference
                    // there only, after this thread has ended.
                    MessageThread::post ([weak = weakThis, line = *commandLine] {
                        if (auto* handOver = weak.get(); handOver != nullptr && handOver->listening)
                            handOver->accept (line);
                    });
                }
            }

            if (next != Peer::Next::read)
                peers.erase (peers.begin() + (std::ptrdiff_t) i);
        }

        if ((watched[0].revents & POLLIN) != 0)
        {
            // Every waiting peer is taken; those beyond the cap are closed at once.
            while (auto* accepted = listener.waitForNextConnection())
            {
                std::unique_ptr<juce::StreamingSocket> socket (accepted);

                if ((int) peers.size() < maxConnections)
                    peers.push_back (std::make_unique<Peer> (std::move (socket), now));
            }
        }
    }
}

bool InstanceHandOver::sendToRunningInstance (const juce::File& addressFileToRead, const juce::String& commandLine)
{
    return sendToRunningInstance (addressFileToRead, commandLine, replyTimeoutMs);
}

bool InstanceHandOver::sendToRunningInstance (const juce::File& addressFileToRead, const juce::String& commandLine, int replyBoundMilliseconds)
{
    const auto bytes = BoundedFileRead::read (addressFileToRead, maxAddressFileBytes);
    const auto text = bytes.has_value() ? Utf8Text::decode (bytes->getData(), bytes->getSize()) : std::nullopt;

    if (! text.has_value())
        return false;

    const auto fields = juce::StringArray::fromTokens (*text, " ", "");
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

juce::String InstanceHandOver::makeToken()
{
    juce::FileInputStream random (juce::File ("/dev/urandom"));
    juce::MemoryBlock bytes ((size_t) tokenBytes);

    if (! random.openedOk() || random.read (bytes.getData(), tokenBytes) != tokenBytes)
        return {};

    return juce::String::toHexString (bytes.getData(), tokenBytes, 0);
}
