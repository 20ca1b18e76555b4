#pragma once

#include "library/LibraryManager.h"
#include "platform/Utf8Text.h"
#include "support/MessagePump.h"
#include "support/UserFolders.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <juce_audio_formats/juce_audio_formats.h>

/** Generated audio files and archives for the library's tests and benchmarks. */
namespace LibraryTesting
{
    /** A silent 8-bit mono WAV of exactly this many samples, with the given INFO tags. */
    inline juce::File writeWav (const juce::File& file, double sampleRate, juce::int64 samples, const juce::StringPairArray& tags = {})
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();

        juce::WavAudioFormat wav;
        auto out = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), sampleRate, 1, 8, tags, 0));

        if (writer == nullptr)
            return {};

        out.release();
        juce::AudioBuffer<float> silence (1, 8192);
        silence.clear();

        for (juce::int64 done = 0; done < samples;)
        {
            const auto n = (int) juce::jmin ((juce::int64) silence.getNumSamples(), samples - done);
            writer->writeFromAudioSampleBuffer (silence, 0, n);
            done += n;
        }

        return file;
    }

    /** An ID3v2.3 tag with text frames (Latin-1) in the order given. */
    inline juce::MemoryBlock id3Tag (const std::vector<std::pair<juce::String, juce::String>>& frames)
    {
        juce::MemoryOutputStream body;

        for (const auto& [id, text] : frames)
        {
            body.write (id.toRawUTF8(), 4);
            body.writeIntBigEndian ((int) text.length() + 1);
            body.writeShort (0);
            body.writeByte (0);
            body.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }

        const auto size = (juce::uint32) body.getDataSize();
        juce::MemoryOutputStream tag;
        tag.write ("ID3\x03\x00\x00", 6);

        for (int shift = 21; shift >= 0; shift -= 7)
            tag.writeByte ((char) ((size >> shift) & 0x7f));

        tag << body.getMemoryBlock();
        return tag.getMemoryBlock();
    }

    /** Appends a chunk to a WAV file and mends the RIFF size. */
    inline void appendWavChunk (const juce::File& wav, const char* id, const juce::MemoryBlock& data)
    {
        juce::MemoryBlock bytes;
        wav.loadFileAsData (bytes);
        juce::MemoryOutputStream out (bytes, true);
        out.write (id, 4);
        out.writeInt ((int) data.getSize());
        out << data;

        if ((data.getSize() & 1) != 0)
            out.writeByte (0);

        out.flush();
        const auto riffSize = (juce::uint32) bytes.getSize() - 8;

        for (size_t b = 0; b < 4; ++b)
            bytes[4 + b] = (char) ((riffSize >> (8 * b)) & 0xff);
        wav.replaceWithData (bytes.getData(), bytes.getSize());
    }

    /** Silent MPEG-1 layer III frames (128 kbit/s, 44100 Hz) after an optional ID3 tag. */
    inline juce::File writeMp3 (const juce::File& file, const juce::MemoryBlock& tag, int frames)
    {
        juce::MemoryOutputStream out;
        out << tag;

        for (int i = 0; i < frames; ++i)
        {
            const unsigned char header[] { 0xff, 0xfb, 0x90, 0x00 };
            out.write (header, 4);
            out.writeRepeatedByte (0, 417 - 4);
        }

        file.getParentDirectory().createDirectory();
        file.replaceWithData (out.getData(), out.getDataSize());
        return file;
    }

    struct ZipMember
    {
        juce::String name;
        juce::String text;
    };

    /** A ZIP archive of text members, stored without compression unless level > 0. */
    inline juce::File writeZip (const juce::File& file, const std::vector<ZipMember>& members, int level = 0)
    {
        juce::ZipFile::Builder builder;

        for (const auto& member : members)
            builder.addEntry (new juce::MemoryInputStream (member.text.toRawUTF8(), member.text.getNumBytesAsUTF8(), true),
                              level,
                              member.name,
                              juce::Time::getCurrentTime());

        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        builder.writeToStream (out, nullptr);
        return file;
    }

    /** A ZIP archive of stored text members whose names are given as bytes, UTF-8 or not. No
        juce::String holds a name that is not UTF-8: each such member is written under a stand-in
        of the same length (its bytes from 0x80 up replaced by a letter of its own), and the
        stand-in's bytes are then replaced by the name's own. */
    inline juce::File writeZipOfRawNames (const juce::File& file, const std::vector<std::pair<std::string, juce::String>>& members)
    {
        std::vector<ZipMember> standIns;
        std::vector<std::pair<std::string, std::string>> replacements;

        for (const auto& [rawName, text] : members)
        {
            if (Utf8Text::isValid (rawName.data(), rawName.size()))
            {
                standIns.push_back ({ juce::String (rawName), text });
                continue;
            }

            jassert (replacements.size() < 26);
            auto standIn = rawName;
            const auto letter = (char) ('A' + replacements.size());
            std::replace_if (standIn.begin(), standIn.end(), [] (char c) { return (unsigned char) c >= 0x80; }, letter);
            standIns.push_back ({ juce::String (standIn), text });
            replacements.emplace_back (standIn, rawName);
        }

        writeZip (file, standIns);

        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        auto archive = std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());

        // Each name stands in the local header and in the central directory.
        for (const auto& [standIn, rawName] : replacements)
            for (auto at = archive.find (standIn); at != std::string::npos; at = archive.find (standIn, at + 1))
                archive.replace (at, standIn.size(), rawName);

        file.replaceWithData (archive.data(), archive.size());
        return file;
    }

    /** Patches a field of every central-directory record of a ZIP file. */
    inline void patchCentralDirectory (const juce::File& zip, int offset, juce::uint32 value)
    {
        juce::MemoryBlock bytes;
        zip.loadFileAsData (bytes);
        auto* data = static_cast<juce::uint8*> (bytes.getData());

        for (size_t i = 0; i + 46 <= bytes.getSize(); ++i)
        {
            if (data[i] == 0x50 && data[i + 1] == 0x4b && data[i + 2] == 0x01 && data[i + 3] == 0x02)
                for (int b = 0; b < 4; ++b)
                    data[i + (size_t) offset + (size_t) b] = (juce::uint8) ((value >> (8 * b)) & 0xff);
        }

        zip.replaceWithData (bytes.getData(), bytes.getSize());
    }

    inline std::unique_ptr<LibraryManager> loadedLibrary()
    {
        auto manager = std::make_unique<LibraryManager>();
        pumpMessagesUntil ([&] { return ! manager->isLoading(); });

        // Runs the manager's posted registration on its web client.
        auto ran = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([ran] { *ran = true; });
        pumpMessagesUntil ([&] { return ran->load(); });
        return manager;
    }

    /** Counts the change messages of one broadcaster while it lives. */
    struct ChangeCounter final : public juce::ChangeListener
    {
        explicit ChangeCounter (juce::ChangeBroadcaster& source) : broadcaster (source) { broadcaster.addChangeListener (this); }
        ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

        juce::ChangeBroadcaster& broadcaster;
        int count = 0;
    };

    /** A loaded library over empty user folders, gone with its folders after each test. */
    class LoadedLibraryTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            wipeUserFolders();
            manager = loadedLibrary();
        }

        void TearDown() override
        {
            manager.reset();
            wipeUserFolders();
        }

        std::unique_ptr<LibraryManager> manager;
    };
} // namespace LibraryTesting
