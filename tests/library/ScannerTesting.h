#pragma once

#include "core/PresetTesting.h"
#include "library/Preset_Scanner.h"

/** The pad instrument with presets on disk, the local test service as the web service and an
    empty desktop; jobs are started the way the editor's staff menu starts them.
*/
class ScannerTest : public PresetTest
{
protected:
    void SetUp() override
    {
        desktop().deleteRecursively();
        PresetTest::SetUp();
    }

    void TearDown() override
    {
        PresetTest::TearDown();
        desktop().deleteRecursively();
    }

    static juce::File desktop() { return SpecialFolders::desktop(); }

    /** Starts a job and waits until it has ended. */
    void runJob (int mode)
    {
        ASSERT_TRUE (processor->startContentRescan (mode));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isContentRescanRunning(); }, 60000)) << "mode " << mode;
    }

    /** A loadable preset file in the plug-in preset folder (or a sub-folder), listed once scanned. */
    juce::File addPreset (const juce::String& name, juce::StringPairArray attributes = {}, const juce::String& subFolder = {})
    {
        attributes.set ("name", name);
        const auto parent = subFolder.isEmpty() ? folder() : folder().getChildFile (subFolder);
        return writeLoadablePreset (parent.getChildFile (name + ".fx"), 2, 3, attributes);
    }

    /** Two presets of one name: the program plays "Keys/Soft/Init.fx", listed first, while a
        search by the name finds the loose "Init.fx" beside the pack folders. */
    struct Namesakes
    {
        juce::File played, loose;
    };

    Namesakes presetWithALooseNamesake()
    {
        Namesakes files;
        files.played = addPreset ("Init", attributes ({ { "pack", "Keys" }, { "group_subdir", "Soft" } }), "Keys/Soft");
        scanAndWait();
        files.loose = addPreset ("Init", attributes ({ { "comments", "loose" } }));
        scanAndWait();
        loadProgram ("Init");
        EXPECT_EQ (processor->metaTree["path"].toString(), files.played.getFullPathName());
        EXPECT_EQ (processor->getPresetFile ("Init"), files.loose);
        return files;
    }

    static std::string reportBytes()
    {
        juce::MemoryBlock bytes;
        Preset_Scanner::reportFile().loadFileAsData (bytes);
        return asString (bytes);
    }

    static LocalTestService::Script reply (const juce::String& json)
    {
        LocalTestService::Script script;
        script.body = json.toStdString();
        script.contentType = "application/json";
        return script;
    }

    static LocalTestService::Script failing (int status)
    {
        LocalTestService::Script script;
        script.status = status;
        return script;
    }

    /** A preset record as the service sends it. */
    static juce::String presetRecord (const juce::String& name, const juce::String& extra = {})
    {
        return "{\"preset\": {\"name\": \"" + name + "\", \"product_name\": \"" + MySharedData::productDisplayName + "\""
               + (extra.isEmpty() ? juce::String() : ", " + extra) + "}}";
    }

    /** The requests that a job sent at once (the processor's own lookups on a load are queued
        GETs). */
    std::vector<LocalTestService::RecordedRequest> sentAtOnce (const std::string& path = {}) const
    {
        std::vector<LocalTestService::RecordedRequest> sent;

        for (const auto& r : service.requests())
            if (r.method == "POST" && (path.empty() || r.path == path))
                sent.push_back (r);

        return sent;
    }

    /** The preset names asked for by downloads, each once, in order. */
    std::vector<std::string> downloadedNames() const
    {
        std::vector<std::string> names;

        for (const auto& r : service.requestsTo (API_Adaptor::presetDownloadPath))
            if (const auto name = r.field ("preset_name"); ! name.empty() && std::find (names.begin(), names.end(), name) == names.end())
                names.push_back (name);

        return names;
    }

    /** Every request received, one a line, for failure messages. */
    std::string requestList() const
    {
        std::string list;

        for (const auto& r : service.requests())
            list += "\n" + r.method + " " + r.path + "?" + r.query;

        return list;
    }

    size_t uploads() const { return service.requestsTo (API_Adaptor::presetUploadPath).size(); }

    juce::ValueTree meta() { return processor->metaTree; }
};
