#pragma once

#include "support/DesktopNotices.h"
#include "core/FolderLayout.h"
#include "core/Padmira_AP.h"
#include "core/PresetFile.h"
#include "core/SharedDataTesting.h"
#include "library/LibraryManager.h"
#include "support/FakeMidiDevices.h"
#include "support/LocalTestService.h"
#include "ui/DisplayWindow.h"

/** The pad instrument with its preset state within the tests' reach. */
struct PresetProcessor : public Padmira_AP
{
    using InternalPlugin::currentPresetName;
    using InternalPlugin::loadPending;
    using InternalPlugin::metaTree;
    using InternalPlugin::packsTree;
    using InternalPlugin::presetRefreshDone;
    using InternalPlugin::presetsScanned;
    using InternalPlugin::presetsTree;
    using InternalPlugin::savePending;
    using InternalPlugin::stateTree;
    using InternalPlugin::webClient;
};

inline juce::StringPairArray attributes (std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    juce::StringPairArray result;

    for (const auto& [key, value] : pairs)
        result.set (key, juce::String::fromUTF8 (value));

    return result;
}

/** A processor's metadata tree ("meta") holding these properties. */
inline juce::ValueTree meta (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree tree ("meta");

    for (const auto& [key, value] : properties)
        tree.setProperty (key, value, nullptr);

    return tree;
}

/** Counts the processor's announcements to its host. */
struct HostListener : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++programChanges;
    }

    std::atomic<int> programChanges { 0 };
};

/** A processor made as the factory makes it, a local test service as the web service, and the
    user's folders empty. Notices the processor shows are collected and closed at the end.
*/
class PresetTest : public SharedDataTest
{
protected:
    void SetUp() override
    {
        SharedDataTest::SetUp();
        processor = std::make_unique<PresetProcessor>();

        // Once the shared data is there: it takes the addresses from its settings.
        service.activate();
        processor->finishCreation();
    }

    void TearDown() override
    {
        processor = nullptr;
        closeNotices();
        SharedDataTest::TearDown();
    }

    juce::File folder() const { return processor->getPluginPresetFolder(); }

    /** A preset file with these root attributes (and children), as the product writes them. */
    static juce::File writePresetFile (const juce::File& file, const juce::StringPairArray& attributes, const juce::String& children = {})
    {
        juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Preset");

        for (const auto& key : attributes.getAllKeys())
            text << " " << key << "=\"" << attributes[key] << "\"";

        text << (children.isEmpty() ? "/>\r\n" : ">\r\n" + children + "\r\n</Preset>\r\n");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    /** A loadable preset file: the processor's own state with this scale, under a name. */
    juce::File writeLoadablePreset (const juce::File& file, int scale, int base, juce::StringPairArray attributes = {})
    {
        attributes.set ("state", stateText (scale, base));
        return writePresetFile (file, attributes);
    }

    /** The host state of a processor with this scale, as a preset file holds it. */
    static juce::String stateText (int scale, int base)
    {
        Padmira_AP source;
        source.setScale (scale, base);
        juce::MemoryBlock state;
        source.getStateInformation (state);
        return PresetFile::stateToText (state);
    }

    /** Runs a scan and waits until what it found has reached the trees. */
    void scanAndWait()
    {
        processor->scanPresets();
        waitForScan();
    }

    /** Waits until a running scan has ended and what it found has reached the trees. */
    void waitForScan()
    {
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isScanningPresets(); }));
        runPostedMessages();
    }

    /** Runs every message posted so far. */
    static void runPostedMessages()
    {
        auto ran = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([ran] { *ran = true; });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ran->load(); }));
    }

    /** Loads a program and waits until the restore has ended, and the scan that the first
        program query starts has reached the trees: a test that edits them afterwards must not
        see that scan undo its edits. */
    void loadProgram (const juce::String& name)
    {
        const auto index = processor->getProgramNames().indexOf (name);
        ASSERT_GE (index, 0) << name;
        processor->setCurrentProgram (index);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));
        waitForScan();
    }

    /** A new processor that the processor's host state was handed to, once it is restored. */
    std::unique_ptr<PresetProcessor> restoredFromHostState()
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        auto restored = std::make_unique<PresetProcessor>();
        restored->finishCreation();
        EXPECT_EQ (restored->applyStateInformation (state.getData(), (int) state.getSize()), InternalPlugin::StateResult::restoring);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! restored->isLoading(); }));
        return restored;
    }

    juce::ValueTree libraryPresets()
    {
        return processor->getSharedData().getLibraryManager().presetsTree.getChildWithName (processor->getName());
    }

    /** The texts of the notices shown so far, as the notice layer recorded them. */
    static juce::StringArray notices()
    {
        runPostedMessages();
        return noticesShownSinceMark();
    }

    static void closeNotices()
    {
        pumpMessagesFor (2 * DisplayWindow::tickMilliseconds);
        closeNoticesOnDesktop();
    }

    /** Every file below the user's home, for checks that nothing was written elsewhere. */
    static juce::StringArray filesBelowHome()
    {
        juce::StringArray paths;

        for (const auto& f : juce::File::getSpecialLocation (juce::File::userHomeDirectory).findChildFiles (juce::File::findFiles, true, "*"))
            paths.add (f.getFullPathName());

        paths.sort (false);
        return paths;
    }

    FakeMidiDevices midiDevices;
    LocalTestService service;
    std::unique_ptr<PresetProcessor> processor;
};
