/*
 * Draws the editor's preset box and builds its pop-up menu from the processor's program names,
 * grouped into pack sub-menus when an instrument processor has pack folders. Each menu item's id
 * is the program index plus one, so a pick goes straight back to the processor as a program
 * change. Every access to the processor goes through useProcessor, which gives nothing once an
 * instrument processor has gone. Processor change notices only post a rebuild through postedCalls,
 * which the destructor cancels before anything else.
 */
#include "screens/PresetsComboBox.h"

#include "core/InternalPlugin.h"
#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"

#include <unordered_map>

namespace
{
    constexpr int minItemHeight = 12, maxItemHeight = 24;
    constexpr float darkFillBrightness = 0.5f, textBrightnessOnDark = 0.8f;
    constexpr float modifiedHueTurn = 0.3f;
    constexpr float notLoadedFontHeight = 12.0f;

    /** The first index of each name; std::hash of the UTF-8 text keeps the look-up linear. */
    struct NameIndex
    {
        // emplace never overwrites, so a name that appears twice keeps its first index; with
        // ignoringCase, {"Pad", "pad"} both map to 0.
        NameIndex (const juce::StringArray& names, bool ignoringCase)
            : ignoreCase (ignoringCase)
        {
            for (int i = 0; i < names.size(); ++i)
                firstIndex.emplace (key (names[i]), i);
        }

        int find (const juce::String& name) const
        {
            const auto found = firstIndex.find (key (name));
            return found != firstIndex.end() ? found->second : -1;
        }

    private:
        std::string key (const juce::String& name) const
        {
            return (ignoreCase ? name.toLowerCase() : name).toStdString();
        }

        bool ignoreCase;
        std::unordered_map<std::string, int> firstIndex;
    };

    /** An instrument processor's lifetime; a lifetime that never ends for any other. */
    ProcessorLifetime lifetimeOf (juce::AudioProcessor* processor)
    {
        if (auto* plugin = dynamic_cast<InternalPlugin*> (processor))
            return plugin->getLifetime();

        return {};
    }

    // The id is the index plus one because a menu result of 0 means it was dismissed; an item is
    // ticked only when its index matches the current program.
    juce::PopupMenu::Item makeItem (int programIndex, const juce::String& text, float colourStep, int currentProgram)
    {
        juce::PopupMenu::Item item (text.isNotEmpty() ? text : juce::String (PresetsComboBox::unnamedText));
        item.itemID = programIndex + 1;
        item.colour = PresetsComboBox::itemColour (colourStep);
        item.isEnabled = true;
        item.isTicked = programIndex == currentProgram;
        return item;
    }
}

//==============================================================================
PresetsComboBox::PresetsComboBox (juce::AudioProcessor* processorToUse)
    : processor (processorToUse),
      processorLifetime (lifetimeOf (processorToUse))
{
    // An instrument processor tells its own listeners of a program its host chose, too.
    if (auto* plugin = dynamic_cast<InternalPlugin*> (processor))
        plugin->addOwnListener (this);
    else if (processor != nullptr)
        processor->addListener (this);

    // Without a use of the processor, which is whole while it builds its editor: the framework
    // builds the editor under a lock of its own, which is never taken inside a use.
    fillPresetMenu (processor != nullptr);
}

PresetsComboBox::~PresetsComboBox()
{
    // Cancelled first so that a rebuild posted by audioProcessorChanged cannot run on a box being
    // destroyed.
    postedCalls.cancel();

    // The listener is removed only while the processor can still be used; one that has gone is not
    // touched.
    if (const auto use = useProcessor())
    {
        if (auto* plugin = dynamic_cast<InternalPlugin*> (processor))
            plugin->removeOwnListener (this);
        else
            processor->removeListener (this);
    }

    menu.clear();
}

std::optional<ProcessorLifetime::Use> PresetsComboBox::useProcessor() const
{
    if (processor == nullptr)
        return {};

    auto use = processorLifetime.use();

    if (! use)
        return {};

    return use;
}

//==============================================================================
juce::Colour PresetsComboBox::itemColour (float step)
{
    return juce::Colours::lightblue.withRotatedHue (step);
}

void PresetsComboBox::fillMenu (juce::PopupMenu& target, const juce::StringArray& names, int current,
                                const std::vector<PackFiles>& packs, const juce::Drawable* packIcon)
{
    // A pack list made only of loose files, or an empty one, gives a flat menu.
    const auto hasPackFolders = std::any_of (packs.begin(), packs.end(), [] (const PackFiles& p) { return p.pack.isNotEmpty(); });

    if (! hasPackFolders)
    {
        // Duplicate names share the first one's id: with {"A", "B", "A"} the ids are 1, 2, 1, both
        // "A" items are ticked when the current program is 0, and neither is ticked when it is 2.
        const NameIndex exact (names, false);

        for (int i = 0; i < names.size(); ++i)
            target.addItem (makeItem (exact.find (names[i]), names[i], (float) i * flatColourStep, current));

        return;
    }

    const NameIndex anyCase (names, true);

    for (const auto& pack : packs)
    {
        juce::PopupMenu subMenu;

        // Files that match no program name, found regardless of case, are left out of the
        // sub-menu.
        for (int i = 0; i < pack.files.size(); ++i)
            if (const auto index = anyCase.find (pack.files[i]); index >= 0)
                subMenu.addItem (makeItem (index, pack.files[i], (float) i * packColourStep, current));

        // A pack with no files gets no entry; a pack whose files all went unmatched still shows,
        // but disabled.
        if (pack.files.isEmpty())
            continue;

        const auto enabled = subMenu.getNumItems() > 0;
        target.addSubMenu (pack.pack.isNotEmpty() ? pack.pack : juce::String (noPackTitle), std::move (subMenu), enabled,
                           packIcon != nullptr ? packIcon->createCopy() : nullptr, false, 0);
    }
}

juce::StringArray PresetsComboBox::collectProgramNames (int& current)
{
    current = getLoadedProgram();

    if (auto* plugin = dynamic_cast<InternalPlugin*> (processor))
    {
        // The first program call starts the processor's one-time preset scan.
        plugin->getNumPrograms();
        return plugin->getProgramNames();
    }

    // Any other processor: what the framework's program calls tell.
    juce::StringArray names;

    for (int i = 0; i < processor->getNumPrograms(); ++i)
        names.add (processor->getProgramName (i));

    return names;
}

std::vector<PresetsComboBox::PackFiles> PresetsComboBox::collectPacks()
{
    std::vector<PackFiles> packs;
    auto* plugin = dynamic_cast<InternalPlugin*> (processor);

    if (plugin == nullptr)
        return packs;

    auto packNames = plugin->getPackNames();
    // The empty name stands for the loose files and becomes the "No Pack" sub-menu.
    packNames.add ({});

    // Without pack folders the menu is flat: the loose files are not read.
    if (packNames.size() == 1)
        return packs;

    for (const auto& pack : packNames)
        packs.push_back ({ pack, plugin->getPresetFileNames (pack) });

    return packs;
}

void PresetsComboBox::buildPresetMenu()
{
    const auto use = useProcessor();
    fillPresetMenu (use.has_value());
}

void PresetsComboBox::fillPresetMenu (bool processorThere)
{
    menu.clear();
    setEnabled (true);

    int current = -1;
    juce::StringArray names;
    std::vector<PackFiles> packs;

    if (processorThere)
    {
        names = collectProgramNames (current);
        packs = collectPacks();
    }

    auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel());
    fillMenu (menu, names, current, packs, sheet != nullptr ? sheet->getIcon (StyleSheet::packsIcon) : nullptr);
    repaint();
}

//==============================================================================
void PresetsComboBox::mouseDown (const juce::MouseEvent&)
{
    // The menu is rebuilt on every click so that names and ticks match the processor now. Item
    // height follows the box height, clamped to 12..24; a 30-pixel box gives 24.
    buildPresetMenu();

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (juce::jlimit (minItemHeight, maxItemHeight, getHeight()));

    // The menu completes asynchronously, so the box may be deleted before the choice arrives; the
    // safe pointer then drops it.
    juce::Component::SafePointer<PresetsComboBox> safeThis (this);
    menu.showMenuAsync (options, [safeThis] (int result) {
        if (safeThis != nullptr)
            safeThis->menuItemChosen (result);
    });
}

void PresetsComboBox::menuItemChosen (int result)
{
    const auto use = useProcessor();

    // A dismissed menu, or a processor that has gone, changes nothing.
    if (result == 0 || ! use)
        return;

    if (auto* plugin = dynamic_cast<InternalPlugin*> (processor))
        plugin->chooseProgram (result - 1);
    else
        processor->setCurrentProgram (result - 1);

    repaint();
}

void PresetsComboBox::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    // May be called off the message thread, so only a rebuild is posted here.
    postedCalls.post ([this] { buildPresetMenu(); });
}

//==============================================================================
int PresetsComboBox::getLoadedProgram() const
{
    // A VST3 host's program call names the first program while none plays, since the host's
    // program parameter has no value for none: the box asks which one plays.
    if (auto* plugin = dynamic_cast<InternalPlugin*> (processor))
        return plugin->getCurrentPresetIndex();

    return processor != nullptr ? processor->getCurrentProgram() : -1;
}

juce::String PresetsComboBox::getShownText() const
{
    const auto use = useProcessor();

    if (! use)
        return notLoadedText;

    const auto loaded = getLoadedProgram();
    // An index below 0, or an empty program name, shows notLoadedText.
    const auto text = loaded >= 0 ? processor->getProgramName (loaded) : juce::String();
    return text.isNotEmpty() ? text : juce::String (notLoadedText);
}

void PresetsComboBox::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto fill = findColour (StyleSheet::deepestBackgroundColourId);
    g.fillAll (fill);

    auto textColour = findColour (StyleSheet::textColourId);

    // On a fill darker than 0.5 brightness, the text is set to 0.8 brightness.
    if (fill.getBrightness() < darkFillBrightness)
        textColour = textColour.withBrightness (textBrightnessOnDark);

    const auto text = getShownText();

    if (text == notLoadedText)
        g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), notLoadedFontHeight, juce::Font::italic));

    // Names starting with "*" are drawn with their hue turned by 0.3.
    g.setColour (text.startsWith ("*") ? textColour.withRotatedHue (modifiedHueTurn) : textColour);
    g.drawText (text, 4, 3, w - 8, h - 6, juce::Justification::centredLeft, true);

    // Both arrows sit in the rightmost h-by-h square. For a 120 x 24 box, o is 96: the upper
    // triangle has its apex at (108, 6) and its base at y 10.8 from x 103.2 to 112.8, and the
    // lower one has its apex at y 18 and its base at y 13.2.
    const auto o = (float) (w - h), s = (float) h;
    juce::Path arrows;
    arrows.addTriangle (o + 0.5f * s, 0.25f * s, o + 0.7f * s, 0.45f * s, o + 0.3f * s, 0.45f * s);
    arrows.addTriangle (o + 0.5f * s, 0.75f * s, o + 0.7f * s, 0.55f * s, o + 0.3f * s, 0.55f * s);
    g.setColour (findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrows);

    drawPanelBackground (g, *this);
    drawFrameOutline (g, *this);
}

void PresetsComboBox::resized()
{
    ColorShiftingComponent::resized();

    // Height is capped at half the width, so 200 x 150 becomes 200 x 100. The resized call that
    // setSize triggers then finds the height within the cap and stops.
    if (getHeight() > getWidth() / 2)
        setSize (getWidth(), getWidth() / 2);
}
