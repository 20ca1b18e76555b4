#pragma once

#include "core/PresetTesting.h"
#include "screens/CustomTreeComponent.h"
#include "screens/ItemRows.h"
#include "screens/LibraryView.h"
#include "ui/StyleSheet.h"

/** A library tree over a real pad processor, its shared library and the local test service, on
    the desktop of the test's display, with the pointer driven through the view's window as real
    mouse input comes.
*/
class LibraryTreeTest : public PresetTest
{
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! library().isLoading(); }));
        juce::ModifierKeys::currentModifiers = {};
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        view = nullptr;
        juce::ModifierKeys::currentModifiers = {};
        PresetTest::TearDown();
    }

    LibraryManager& library() { return processor->getSharedData().getLibraryManager(); }

    /** The processor's preset entries as the preset scan leaves them in the library. */
    juce::ValueTree processorPresets() { return library().presetsTree.getOrCreateChildWithName (processor->getName(), nullptr); }

    void addPreset (const juce::String& name, const juce::String& pack = {})
    {
        juce::ValueTree preset ("Preset");
        preset.setProperty (ItemRows::nameKey, name, nullptr);
        preset.setProperty (ItemRows::presetNameKey, name, nullptr);
        preset.setProperty (ItemRows::pathKey, folder().getChildFile (pack).getChildFile (name + ".fx").getFullPathName(), nullptr);

        if (pack.isNotEmpty())
            preset.setProperty (ItemRows::packKey, pack, nullptr);

        processorPresets().appendChild (preset, nullptr);
    }

    void addPackFolder (const juce::String& pack) { folder().getChildFile (pack).createDirectory(); }

    static juce::ValueTree entry (const char* type, const juce::String& title, const juce::var& artist)
    {
        juce::ValueTree e (type);
        e.setProperty (ItemRows::titleKey, title, nullptr);
        e.setProperty (ItemRows::artistKey, artist, nullptr);
        return e;
    }

    void addSample (const juce::String& title, const juce::var& artist) { library().samplesTree.appendChild (entry ("Sample", title, artist), nullptr); }
    void addTrack (const juce::String& title, const juce::var& artist) { library().tracksTree.appendChild (entry ("Track", title, artist), nullptr); }

    void addPlugin (const juce::String& name, bool instrument)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = "/plugins/" + name + ".vst3";
        d.uniqueId = name.hashCode();
        d.isInstrument = instrument;
        processor->getSharedData().getKnownPlugins().addType (d);
    }

    /** Makes the view, sized and shown on the desktop. */
    LibraryView& makeView (int width = 320, int height = 400)
    {
        // The library's change messages of the set-up are delivered before the view exists, and the
        // one the view's first look at the pack folders causes right after.
        runPostedMessages();
        view = std::make_unique<LibraryView> (processor.get());
        runPostedMessages();
        view->setSize (width, height);
        view->addToDesktop (0);
        view->setVisible (true);
        desktopComponent = view.get();
        return *view;
    }

    /** What a node shows: its name, title or artist, else its type. */
    static juce::String describe (const juce::ValueTree& node)
    {
        const auto text = ItemRows::firstText (node, { ItemRows::nameKey, ItemRows::titleKey, ItemRows::artistKey });
        return text.isNotEmpty() ? text : node.getType().toString();
    }

    static juce::StringArray describeChildren (juce::TreeViewItem* parent)
    {
        juce::StringArray texts;

        for (int i = 0; parent != nullptr && i < parent->getNumSubItems(); ++i)
            texts.add (describe (static_cast<LibraryTreeItem*> (parent->getSubItem (i))->tree));

        return texts;
    }

    /** The sub-item of parent that describes itself so. */
    static juce::TreeViewItem* child (juce::TreeViewItem* parent, const juce::String& text)
    {
        for (int i = 0; parent != nullptr && i < parent->getNumSubItems(); ++i)
            if (describe (static_cast<LibraryTreeItem*> (parent->getSubItem (i))->tree) == text)
                return parent->getSubItem (i);

        return nullptr;
    }

    /** Opens the items along a path of descriptions; the last one reached. */
    juce::TreeViewItem* open (juce::StringArray path)
    {
        auto* item = view->getShownRoot();

        for (const auto& text : path)
        {
            item = child (item, text);

            if (item == nullptr)
                return nullptr;

            item->setOpen (true);
        }

        return item;
    }

    /** The row that shows the label, once the tree has laid it out. */
    CustomTreeComponent* row (const juce::String& label)
    {
        CustomTreeComponent* found = nullptr;
        pumpMessagesUntil ([&] { return (found = findRow (*view, label)) != nullptr; }, 3000);
        return found;
    }

    static CustomTreeComponent* findRow (juce::Component& parent, const juce::String& label)
    {
        for (auto* c : parent.getChildren())
        {
            if (auto* r = dynamic_cast<CustomTreeComponent*> (c); r != nullptr && r->getLabel() == label)
                return r;

            if (auto* r = findRow (*c, label))
                return r;
        }

        return nullptr;
    }

    //==============================================================================
    /** Sends pointer input through the view's window, as the system delivers it. */
    void pointer (juce::Point<int> at, juce::ModifierKeys mods, juce::int64 time)
    {
        juce::ModifierKeys::currentModifiers = mods;
        desktopComponent->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                                       juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Point<int> centreOf (juce::Component& c) const { return desktopComponent->getLocalPoint (&c, c.getLocalBounds().getCentre()); }

    /** Moves the display's pointer over the component, and tells its window. */
    void hover (juce::Component& c)
    {
        juce::Desktop::setMousePosition (c.getScreenBounds().getCentre());
        pointer (centreOf (c), {}, juce::Time::currentTimeMillis());
    }

    void moveAwayTo (juce::Point<int> at)
    {
        juce::Desktop::setMousePosition (desktopComponent->localPointToGlobal (at));
        pointer (at, {}, juce::Time::currentTimeMillis());
    }

    void click (juce::Component& c, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        auto time = juce::Time::currentTimeMillis();

        for (int i = 0; i < clicks; ++i)
        {
            pointer (centreOf (c), button, time += 20);
            pointer (centreOf (c), {}, time += 20);
        }
    }

    std::unique_ptr<LibraryView> view;

    // The window that pointer input goes through.
    juce::Component* desktopComponent = nullptr;
};

namespace juce
{
    inline void PrintTo (const StringArray& texts, std::ostream* os) { *os << "{ " << texts.joinIntoString (" | ").toStdString() << " }"; }
} // namespace juce
