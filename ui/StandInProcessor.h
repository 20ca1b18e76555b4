#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The processor that the framework's editor base of every AP_Editor refers to, in place of the
    instrument's own.

    The framework asks an editor's processor about its active editor once more while the editor
    is deleted (the VST3 client's view, and ~AudioProcessorEditor itself). A host in a hurry
    deletes the instrument before the view that shows its editor, so that last question must
    meet a processor that is still there: this one lives as long as the module. It is never any
    editor's active one, plays nothing and holds nothing; the editor tells the instrument itself
    that it goes (AP_Editor's destructor).

    Any thread: the framework's calls on it take its own editor lock.
*/
class StandInProcessor final : public juce::AudioProcessor
{
public:
    /** The one for the module, made on first use. */
    static StandInProcessor& get();

    const juce::String getName() const override { return "Stand-in"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return getName(); }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    StandInProcessor() = default;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInProcessor)
};
