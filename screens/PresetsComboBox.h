#pragma once

#include "core/PostedCallGuard.h"
#include "core/ProcessorLifetime.h"
#include "ui/ColorShiftingComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

/** The editor's preset chooser: a box in the top bar that shows the processor's current program
    and pops up a menu of all presets, one sub-menu per pack when the processor has pack folders,
    from which the user picks the program to load. It keeps no preset state: the name and the
    ticks come from the processor each time they are drawn or built.

    Threads: message thread only, apart from audioProcessorChanged, which the processor calls from
    wherever a change happens; it only posts the rebuild through a PostedCallGuard, which the
    destructor cancels first. An instrument processor that has gone is reached no more: the box
    then shows notLoadedText and offers nothing.
*/
class PresetsComboBox : public ColorShiftingComponent,
                        public juce::AudioProcessorListener
{
public:
    /** processor may be null: the menu is then empty. It is not owned. */
    explicit PresetsComboBox (juce::AudioProcessor* processor);
    ~PresetsComboBox() override;

    /** Rebuilds the menu from the processor's programs and packs, then repaints. */
    void buildPresetMenu();
    const juce::PopupMenu& getMenu() const noexcept { return menu; }

    /** What the box shows: the current program's name (starred while changed), or
        notLoadedText. */
    juce::String getShownText() const;

    /** The menu's completion: 0 is a dismissed menu, any other the program index plus 1. */
    void menuItemChosen (int result);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;

    //==============================================================================
    /** The preset files of one pack folder; an empty pack is the loose files. */
    struct PackFiles
    {
        juce::String pack;
        juce::StringArray files;
    };

    /** Fills menu from the program names: a flat list without packs, otherwise one sub-menu per
        pack that lists its files under the id of the first program of the same name (ignoring
        case). packIcon (may be null) is copied for each sub-menu.
    */
    static void fillMenu (juce::PopupMenu& menu, const juce::StringArray& programNames, int currentProgram,
                          const std::vector<PackFiles>& packs, const juce::Drawable* packIcon);

    /** An item's text colour: light blue with its hue turned by step. */
    static juce::Colour itemColour (float step);

    static constexpr const char* notLoadedText = "- not loaded -";
    static constexpr const char* noPackTitle = "No Pack";
    static constexpr const char* unnamedText = "- unnamed -";
    static constexpr float flatColourStep = 1.0f / 500.0f;
    static constexpr float packColourStep = 1.0f / 100.0f;

private:
    /** A use of the processor; none without one or once it has gone. */
    std::optional<ProcessorLifetime::Use> useProcessor() const;

    /** buildPresetMenu's work; processorThere: the caller uses the processor, from which the
        programs and packs come. */
    void fillPresetMenu (bool processorThere);

    /** The index of the program that plays, or -1; these three reach the processor, which the
        caller uses. */
    int getLoadedProgram() const;
    std::vector<PackFiles> collectPacks();
    juce::StringArray collectProgramNames (int& current);

    juce::PopupMenu menu;
    juce::AudioProcessor* processor = nullptr;

    // An instrument processor's; any other processor lives as long as the box.
    const ProcessorLifetime processorLifetime;

    // First to stop: no posted rebuild runs once the destructor has begun.
    PostedCallGuard postedCalls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsComboBox)
};
