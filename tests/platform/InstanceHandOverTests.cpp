/*
 * Tests InstanceHandOver. A first start claims a folder, listens on a local port and writes an
 * address file holding the port, a token and its process id. A later start then sends its command
 * line there with sendToRunningInstance. The HandOverListener fixture claims as the first
 * instance, reads the port and the 32-character token back from the address file, and collects
 * each command line delivered through onAnotherInstance. Peers send malformed frames, leave early
 * or stay silent beyond the connection cap, after which a genuine later start must still be heard.
 * Separate tests write the address file under a file-size limit and refuse an oversized one under
 * a memory limit.
 */
#include "platform/InstanceHandOver.h"
#include "support/FileSizeLimit.h"
#include "support/MemoryLimit.h"
#include "support/MessagePump.h"
#include "support/SparseFile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

namespace
{
    /** Entries of a folder of /proc/self: the process's open descriptors or its threads. */
    int countEntries (const char* folder)
    {
        // Returns -1 when the folder cannot be opened. Entries starting with a dot, such as . and
        // .., are not counted.
        auto* dir = ::opendir (folder);

        if (dir == nullptr)
            return -1;

        int count = 0;

        while (auto* entry = ::readdir (dir))
            if (entry->d_name[0] != '.')
                ++count;

        ::closedir (dir);
        return count;
    }

    // Each entry of /proc/self/fd is one open descriptor and each entry of /proc/self/task is one
    // thread, so comparing counts before and after shows what was kept.
    int openDescriptors() { return countEntries ("/proc/self/fd"); }
    int runningThreads() { return countEntries ("/proc/self/task"); }

    /** What a peer writes: the hand-over's magic number and a length, little-endian, then bytes. */
    juce::MemoryBlock frame (juce::uint32 magic, juce::uint32 announced, const juce::String& body = {})
    {
        juce::MemoryOutputStream out;
        // writeInt writes four little-endian bytes, so the magic and the length take eight bytes
        // and the body follows with no terminator. The announced length may differ from the body's
        // real size, which lets cases claim sizes they never send.
        out.writeInt ((int) magic);
        out.writeInt ((int) announced);
        out.write (body.toRawUTF8(), body.getNumBytesAsUTF8());
        return out.getMemoryBlock();
    }

    // The length is in UTF-8 bytes, the unit the frame's length field counts.
    juce::uint32 lengthOf (const juce::String& body) { return (juce::uint32) body.getNumBytesAsUTF8(); }

    /** Whether the listener has closed its end: the peer reads the end of the stream, or a reset. */
    bool closedByListener (juce::StreamingSocket& peer)
    {
        char byte;
        // MSG_PEEK leaves any byte in the socket, and MSG_DONTWAIT returns at once. A result of 0
        // is the end of the stream, and an error other than would-block is a reset; both count as
        // closed, while a waiting byte or would-block means the connection is still open.
        const auto got = ::recv (peer.getRawSocketHandle(), &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    class HandOverListener : public testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("hand-over");
            folder.deleteRecursively();
            handOver = std::make_unique<InstanceHandOver> (folder, "Listener");
            handOver->onAnotherInstance = [this] (const juce::String& commandLine) { received.add (commandLine); };
            // The first claim must report running, and the address file read below holds what that
            // claim wrote.
            ASSERT_EQ (handOver->claim ("--first", 0), InstanceHandOver::Claim::running);

            // The address file holds space-separated fields, with the port first and the token
            // second.
            const auto fields = juce::StringArray::fromTokens (handOver->getAddressFile().loadFileAsString(), " ", "");
            port = fields[0].getIntValue();
            token = fields[1];
            ASSERT_GT (port, 0);
            ASSERT_EQ (token.length(), 32);
        }

        void TearDown() override
        {
            handOver = nullptr;
            folder.deleteRecursively();
        }

        std::unique_ptr<juce::StreamingSocket> connectPeer() const
        {
            auto peer = std::make_unique<juce::StreamingSocket>();
            // Connects with a one-second timeout. On failure the test is marked failed, but the
            // socket is still returned.
            EXPECT_TRUE (peer->connect ("127.0.0.1", port, 1000));
            return peer;
        }

        static void send (juce::StreamingSocket& peer, const juce::MemoryBlock& bytes)
        {
            // An empty block sends nothing, which is how a peer that connects and stays silent is
            // made.
            if (! bytes.isEmpty())
            {
                EXPECT_EQ (peer.write (bytes.getData(), (int) bytes.getSize()), (int) bytes.getSize());
            }
        }

        /** A later start's own request, made on a thread of its own as a later start makes it:
            sent again while the listener turns it away at its cap, within the bound of a start.
            The listener's answer is what counts, not its speed on a loaded machine. */
        bool handsOver (const juce::String& commandLine)
        {
            constexpr int boundMs = 20000;
            std::atomic<int> answer { -1 };

            std::thread later ([&] {
                const auto start = juce::Time::getMillisecondCounter();
                auto sent = false;

                // Each attempt may itself take up to boundMs. Failed attempts are followed by a
                // 100 ms sleep, and retrying stops once 20000 ms have passed since the first
                // attempt.
                while (! (sent = InstanceHandOver::sendToRunningInstance (handOver->getAddressFile(), commandLine, boundMs))
                       && juce::Time::getMillisecondCounter() - start < (juce::uint32) boundMs)
                    juce::Thread::sleep (100);

                answer = sent ? 1 : 0;
            });

            // received fills only while messages are pumped, so pumping goes on until the sender
            // has finished and the command line has arrived, for at most 30000 ms.
            pumpMessagesUntil ([&] { return answer.load() >= 0 && received.contains (commandLine); }, boundMs + 10000);
            later.join();
            // Both must hold: the sender's own success, and delivery of that exact command line.
            return answer.load() == 1 && received.contains (commandLine);
        }

        juce::File folder;
        std::unique_ptr<InstanceHandOver> handOver;
        juce::StringArray received;
        int port = 0;
        juce::String token;
    };
} // namespace

TEST_F (HandOverListener, HostilePeersAreClosedUnheardAndTheListenerGoesOnAnswering)
{
    constexpr auto magic = InstanceHandOver::magicHeader;
    const auto body = token + "\n--from-peer";
    // nearMiss keeps the token's first 31 characters and changes the last: a token ending in 0
    // gets 1, and any other ending gets 0. Only a comparison of the whole token can refuse it.
    const auto nearMiss = token.substring (0, 31) + (token.getLastCharacter() == '0' ? "1" : "0") + "\n--from-peer";
    // This wrong token is sent with a frame announcing 4000 bytes that never arrive, so the
    // listener must close the connection without the rest of the body.
    const auto wrongTokenFirst = juce::String::repeatedString ("0", 32) + "\n";

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    // The cases run from no bytes, through a short header and a wrong magic, to announced lengths
    // that are never sent, and then to well-framed bodies whose token is missing, wrong or cut
    // short.
    const std::vector<Case> cases {
        { "nothing at all", {} },
        { "fewer than 8 bytes", juce::MemoryBlock ("rMd", 3) },
        { "a wrong magic number", frame (0x12345678, lengthOf (body), body) },
        { "2 GiB announced", frame (magic, 0x7fffffff) },
        { "4 GiB announced", frame (magic, 0xffffffff) },
        { "1 MiB announced", frame (magic, 1 << 20, body) },
        { "one byte past the cap announced", frame (magic, InstanceHandOver::maxMessageBytes + 1, body) },
        { "an empty message", frame (magic, 0) },
        { "a token and nothing else", frame (magic, lengthOf (token), token) },
        { "a token one character off", frame (magic, lengthOf (nearMiss), nearMiss) },
        { "a wrong token, the rest still to come", frame (magic, 4000, wrongTokenFirst) },
        { "the right token cut short", frame (magic, lengthOf (body), token.substring (0, 10)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto peer = connectPeer();
        send (*peer, c.bytes);
        // received is never cleared between cases, so a single wrong delivery would fail that case
        // and every case after it.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return closedByListener (*peer); }));
        EXPECT_TRUE (received.isEmpty()) << received.joinIntoString ("|");
    }

    // After every refused peer, a genuine later start must still be heard.
    EXPECT_TRUE (handsOver ("--later"));
}

TEST_F (HandOverListener, APeerThatLeavesEarlyLeavesNoDescriptorBehind)
{
    // A first real hand-over runs before measuring, so the baseline includes whatever a first
    // request opens.
    ASSERT_TRUE (handsOver ("--warm-up"));
    const auto before = openDescriptors();

    for (int i = 0; i < 50; ++i)
    {
        // Each round opens three peers: one sends three bytes, one sends a full frame with a wrong
        // magic, and one sends nothing. Each socket closes when it goes out of scope, making 150
        // peers in all.
        for (const auto& bytes : { juce::MemoryBlock ("rMd", 3), frame (0x12345678, 8, "12345678"), juce::MemoryBlock() })
        {
            auto peer = connectPeer();
            send (*peer, bytes);
        }
    }

    // The later start queues behind every peer, so once it is answered the listener has taken
    // them all, and what it kept of them must go.
    EXPECT_TRUE (handsOver ("--later"));
    // Descriptors may be released a little after the answer, so the count is polled until it falls
    // back to the baseline.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return openDescriptors() <= before; })) << openDescriptors() << " open, " << before << " before";
}

TEST_F (HandOverListener, SilentPeersBeyondTheCapAreTurnedAwayAndHoldNoThreads)
{
    ASSERT_TRUE (handsOver ("--warm-up"));
    const auto threadsBefore = runningThreads();
    std::vector<std::unique_ptr<juce::StreamingSocket>> peers;

    // 64 connections, more than maxConnections, none of which ever sends a byte.
    for (int i = 0; i < 64; ++i)
        peers.push_back (connectPeer());

    const auto closedCount = [&] { return (int) std::count_if (peers.begin(), peers.end(), [] (auto& p) { return closedByListener (*p); }); };

    // Those beyond the cap are closed at once, the others when their time to speak has passed.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return closedCount() >= 64 - InstanceHandOver::maxConnections; })) << closedCount();
    // Held connections may add at most one thread, so the listener does not give each peer a
    // thread of its own.
    EXPECT_LE (runningThreads(), threadsBefore + 1);
    // All 64 must close in the end, and a real later start must still get through.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return closedCount() == 64; })) << closedCount();
    EXPECT_TRUE (handsOver ("--later"));
}

TEST_F (HandOverListener, ARequestSentInPiecesIsHeard)
{
    const auto body = token + "\n--in-pieces";
    const auto bytes = frame (InstanceHandOver::magicHeader, lengthOf (body), body);
    auto peer = connectPeer();

    // The frame goes out five bytes at a time with 10 ms of pumping after each write, so both the
    // header and the body arrive split across reads.
    for (size_t start = 0; start < bytes.getSize(); start += 5)
    {
        const auto size = juce::jmin ((size_t) 5, bytes.getSize() - start);
        EXPECT_EQ (peer->write (static_cast<const char*> (bytes.getData()) + start, (int) size), (int) size);
        pumpMessagesFor (10);
    }

    EXPECT_TRUE (pumpMessagesUntil ([&] { return received.contains ("--in-pieces"); }));
}

TEST (HandOverAddressFile, IsWrittenWholeForTheUserAloneOrNotAtAll)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("address file");
    // older is a leftover address file of the same three-field form: a port, a token of zeros and
    // a process id.
    const juce::String older ("1234 00000000000000000000000000000000 1");

    const struct
    {
        const char* what;
        size_t sizeLimit;
        // A limit of 16 bytes cannot hold even the 32-character token, so writing the address file
        // fails in those cases.
        bool olderFile, written;
    } cases[] {
        { "room on the disk", 0, false, true },
        { "room on the disk, over an older file", 0, true, true },
        { "a full disk", 16, false, false },
        { "a full disk, over an older file", 16, true, false },
    };

    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        InstanceHandOver handOver (folder, "Limited");

        if (c.olderFile)
        {
            ASSERT_TRUE (handOver.getAddressFile().replaceWithText (older));
        }

        {
            // The limit is scoped to the claim alone, so reading the file back below is not
            // limited.
            const FileSizeLimit limit (c.sizeLimit);
            EXPECT_EQ (handOver.claim ("--first", 0), InstanceHandOver::Claim::running) << c.what << ": the program runs either way";
        }

        const auto text = handOver.getAddressFile().loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (text, " ", "");

        if (c.written)
        {
            EXPECT_EQ (fields.size(), 3) << c.what << ": " << text;
            EXPECT_EQ (fields[1].length(), 32) << c.what << ": " << text;
            EXPECT_EQ (fields[2].getIntValue(), (int) ::getpid()) << c.what << ": " << text;

            struct stat status = {};
            ASSERT_EQ (::stat (handOver.getAddressFile().getFullPathName().toRawUTF8(), &status), 0);
            // The permission bits must be exactly 0600: read and write for the owner, nothing for
            // group or others.
            EXPECT_EQ (status.st_mode & 0777, (mode_t) 0600) << c.what;
        }
        else
        {
            // An older file is a crashed instance's: its port may be anyone's by now.
            EXPECT_FALSE (handOver.getAddressFile().exists()) << c.what << ": " << text;
        }

        // Nothing half-written is left beside it, hidden or not.
        juce::StringArray names;

        // With the pattern * and findFilesAndDirectories, hidden entries are listed too, so a
        // leftover file of any name would show up.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        // Only the lock file and the address file may remain.
        names.removeString ("Limited.lock");
        names.removeString ("Limited.instance");
        EXPECT_TRUE (names.isEmpty()) << c.what << ": " << names.joinIntoString (", ");
    }

    folder.deleteRecursively();
}

TEST (InstanceHandOverAddress, AnAddressFileLargerThanAnyAddressIsNotReadAndStaysAsItWas)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("hand-over");
    const auto address = folder.getChildFile ("Large.instance");
    ASSERT_TRUE (folder.createDirectory());
    // A sparse six-gigabyte address file, far larger than any address, takes up almost no real
    // space on the disk.
    ASSERT_TRUE (makeSparseFile (address, sixGigabytes));

    {
        // Under a one-gigabyte memory limit the file cannot be read whole, and the send must
        // report false within its 100 ms bound.
        const MemoryLimit limit (MemoryLimit::oneGigabyte);
        EXPECT_FALSE (InstanceHandOver::sendToRunningInstance (address, "--second", 100));
    }

    // The file keeps its full size, so the refused send neither truncated nor replaced it.
    EXPECT_EQ (address.getSize(), sixGigabytes);
    folder.deleteRecursively();
}
