#pragma once

#include "core/AutomationControl.h"
#include "core/MySharedData.h"
#include "core/PostedCallGuard.h"
#include "core/ProcessorLifetime.h"
#include "screens/PresetsComboBox.h"
#include "ui/CPU_Monitor.h"
#include "ui/MetronomeWidget.h"
#include "ui/NotificationScreen.h"
#include "ui/SelfOwnedWindows.h"

#include <juce_audio_processors/juce_audio_processors.h>

#if PADMIRA_OPENGL
#include <juce_opengl/juce_opengl.h>
#endif

#include <functional>
#include <optional>

class AccountUI;
class ColorShifter;
class TempWindow;
class InternalPlugin;

/** The processor's user interface: a 26 px top bar over the instrument's main panel, which keeps
    its design size and is scaled by a transform to fill the rest of the window. It restores the
    window size and the colour scheme from the user data when it is made and stores them again
    when it is deleted, sets the desktop scale for narrow displays, draws a version box over
    everything and lays the busy overlay over it all. The top bar's buttons step through the
    programs, open the save panel and the main menu, whose items open the editor's pages and,
    for staff accounts, start the content maintenance jobs.

    The framework's editor base refers to a StandInProcessor: a host may delete the processor
    before the editor, and the framework's last look at the editor's processor must not meet
    freed memory. The processor tells its editor first (processorEnding), which then lets go of
    everything that reaches it. A processor deleted while the message thread is stuck cannot
    tell it: its lifetime ends all the same, and the editor and its parts check the lifetime
    before they reach the processor; the editor that finds it ended lets go in the same way,
    without reaching the processor.

    Threads: message thread only, apart from audioProcessorChanged, which any thread may call; it
    only posts the re-targeting through a PostedCallGuard, cancelled first in the destructor.
    processorEnding runs on the message thread or on a thread that holds it.
*/
class AP_Editor : public juce::AudioProcessorEditor,
                  public juce::Button::Listener,
                  public juce::ComboBox::Listener,
                  public juce::AudioProcessorListener,
                  private juce::Timer
{
public:
    /** Takes ownership of mainPanel (null gives an empty panel). The framework's editor base
        needs a processor, so processorToUse must not be null.
    */
    AP_Editor (juce::Component* mainPanel, InternalPlugin* processorToUse);
    ~AP_Editor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override { resized(); }

    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override {}
    void comboBoxChanged (juce::ComboBox*) override {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    /** Any thread: posts refreshAutomationTarget to the message thread. */
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;

    /** The processor is about to go while this editor stays: the main panel, the busy overlay,
        the meter, the preset box, the automation window and the pages opened for the processor
        go now, while it is still whole, and the editor never reaches it again. Message thread,
        or a thread that holds it; the processor calls it first in its destructor.
    */
    void processorEnding();

    /** Points the automation panel at the processor; nothing without a processor. */
    virtual void refreshAutomationTarget();
    InternalPlugin* getAutomationTarget() const noexcept { return automationTarget; }

    //==============================================================================
    /** The main menu, with the staff's "Admin" sub-menu last for staff accounts; the menu
        button shows it.
    */
    juce::PopupMenu createMainMenu();

    enum MenuItemIds
    {
        accountItem = 1,
        audioSettingsItem = 2,
        colourPageItem = 3,
        automationItem = 4,
        updatesItem = 5,
        showDebugItem = 6,
        refreshCurrentPresetItem = 7,
        refreshAllPresetsItem = 8,
        downloadPackPresetsItem = 9,
        exportCurrentItem = 10,
        exportAllPacksItem = 11
    };

    /** The main menu's completion callback; 0 is a dismissed menu. */
    static void menuItemChosen (int result, AP_Editor* editor);

    /** The program that "next" (step 1) or "previous" (step -1) selects from the current one (-1
        when there is none) among that many programs.
    */
    static int steppedProgram (int current, int numPrograms, int step);

    /** The audio and MIDI settings page on a page overlay; only in the standalone program (or
        when the wrapper type is undefined).
    */
    void showAudioSettingsPage();
    bool offersAudioSettings() const;

    /** The colour settings page at the top centre of the editor, with the keyboard focus; it
        closes itself when the focus leaves it. Returns the page, which nobody owns.
    */
    ColorShifter* showColourPage();

    /** The account page for the editor's processor, directly on a page overlay, which owns it.
        Returns the page.
    */
    AccountUI* showAccountPage();

    /** The automation panel in the editor's one tool window, brought to the front when it is
        open already; the panel stays the editor's, and the window goes with the editor.
    */
    void openAutomationWindow();
    AutomationControl& getAutomationControl() noexcept { return automationControl; }

    /** The tempo strip, hidden until the standalone program's window shows it. */
    MetronomeWidget& getMetronome() noexcept { return metronome; }
    CPU_Monitor& getCpuMonitor() noexcept { return *cpuMonitor; }
    NotificationScreen& getBusyOverlay() noexcept { return *busyOverlay; }

    juce::Component& getMainPanel() const noexcept { return *mainPanel; }
    juce::Button& getMenuButton() noexcept { return menuButton; }
    juce::Button& getPreviousButton() noexcept { return previousButton; }
    juce::Button& getNextButton() noexcept { return nextButton; }
    juce::DrawableButton& getSaveButton() noexcept { return saveButton; }
    juce::DrawableButton& getBrowseButton() noexcept { return browseButton; }
    PresetsComboBox& getPresetsBox() noexcept { return *presetsBox; }

    //==============================================================================
    static constexpr int topBarHeight = 26;
    static constexpr int margin = 4;

    /** Where the top bar's controls go in an editor of that width. */
    struct TopBar
    {
        juce::Rectangle<int> menu, cpuMeter, metronome, previous, presets, next, save, browse;
    };

    static TopBar layOutTopBar (int editorWidth);

    /** Where the version box is drawn in an editor of that size. */
    static juce::Rectangle<int> getVersionBoxArea (int editorWidth, int editorHeight);
    static juce::String getVersionText();

    /** The desktop scale for displays with these user areas in physical pixels: the narrowest
        width up to 1280, over 1280; areas without size are skipped.
    */
    static float desktopScaleFor (const juce::Array<juce::Rectangle<int>>& userAreas);

    /** The user areas of the displays in physical pixels, whatever scale is in force; replaceable
        for displays that the machine does not have. nullptr restores the desktop's.
    */
    using DisplayAreaSource = std::function<juce::Array<juce::Rectangle<int>>()>;
    static void setDisplayAreaSource (DisplayAreaSource source);

    /** The size an editor starts with: the stored width (the height following the aspect
        ratio), kept within the limits; the panel's size when nothing usable is stored.
    */
    static juce::Rectangle<int> initialSizeFor (int storedWidth, juce::Rectangle<int> panelSize);

    /** The text of a stored colour: one to eight hexadecimal digits and nothing else. */
    static bool isColourText (const juce::String& text);

    /** Whether a GL renderer name is one of the drivers that draw on the CPU (Mesa's llvmpipe,
        softpipe and swrast). */
    static bool isSoftwareRenderer (const juce::String& rendererName);

#if PADMIRA_OPENGL
    /** Clears the frame; the context renders the components itself. */
    class CustomOpenGlRenderer : public juce::OpenGLRenderer
    {
    public:
        /** Called on the GL thread when the context turns out to draw on the CPU. */
        std::function<void()> onSoftwareDriver;

        void newOpenGLContextCreated() override;
        void renderOpenGL() override;
        void openGLContextClosing() override {}
    };
#endif

    /** Whether the editor draws through its OpenGL context now. */
    bool isRenderingThroughOpenGL() const;

private:
    /** The posted calls stop, the main panel, the busy overlay, the meter, the preset box and the
        pages opened for the processor go, then leaveProcessor; processorWhole: false once its
        lifetime has ended, when nothing reaches the processor any more. */
    void letGoOfProcessor (bool processorWhole);

    /** Closes the automation window, stores the size and colours and, while the processor is
        whole, leaves its lists; the processor then is null. The caller has stopped the posted
        calls. */
    void leaveProcessor (bool processorWhole);

    /** A use of the processor for one of the editor's own paths; none once the editor has let go
        of it, and an editor that finds its lifetime ended lets go first. */
    std::optional<ProcessorLifetime::Use> useProcessor();

    /** Points the automation panel at the processor; the caller uses it. */
    void targetAutomation();

    /** Looks for the processor's end now and then, so that an editor whose processor went
        while the message thread was stuck empties itself soon. */
    void timerCallback() override { useProcessor(); }

    /** Notes a page just opened from this editor, forgetting those closed since. */
    void keepPage (juce::Component* page);

    /** Deletes the pages still open, with their overlays. */
    void closePages();
    void applyDesktopScale();
    void setUpTopBarButtons();
    void setUpPresetButton (juce::Button&, const juce::String& tooltip, int connectedEdges);
    void stepProgram (int step);

    /** An arrow's press whose preset could not be read: the next press of the same arrow, with
        the same preset still current, goes on from the one it tried. Message thread. */
    struct UnreadableStep
    {
        int current, tried, step;
    };

    std::optional<UnreadableStep> unreadableStep;
    void addStaffMenu (juce::PopupMenu&);
    void showDebugComponent();
    void startMaintenanceJob (int result);
    void setUpSizeLimits();
    void readStoredSize();
    void readColourSettings();
    void writeColourSettings();
    void tellUserWhatWasUnusable();

    // First, so it ends last: a plug-in's windows that own themselves may outlive its
    // processor, until the editor goes.
    SelfOwnedWindows::User windowsUser;

    std::unique_ptr<juce::Component> mainPanel;
    std::unique_ptr<NotificationScreen> busyOverlay;
    MetronomeWidget metronome;
    AutomationControl automationControl;
    juce::Component::SafePointer<TempWindow> automationWindow;

    // The pages opened from this editor, on overlays of their own; a closed one is null.
    juce::Array<juce::Component::SafePointer<juce::Component>> pagesServingProcessor;
    std::unique_ptr<CPU_Monitor> cpuMonitor;
    std::unique_ptr<PresetsComboBox> presetsBox;
    InternalPlugin* processor = nullptr;
    InternalPlugin* automationTarget = nullptr;
    const ProcessorLifetime processorLifetime;
    juce::SharedResourcePointer<MySharedData> sharedData;
    int schemeIndex = 0;

#if PADMIRA_OPENGL
    juce::OpenGLContext openGLContext;
    CustomOpenGlRenderer renderer;
#endif

    juce::TextButton nextButton { ">" };
    juce::TextButton previousButton { "<" };
    juce::DrawableButton menuButton { "menu", juce::DrawableButton::ImageFitted };
    juce::DrawableButton saveButton { "save program", juce::DrawableButton::ImageFitted };
    juce::DrawableButton browseButton { "browse presets", juce::DrawableButton::ImageFitted };
    float panelWidth = 0.0f, panelHeight = 0.0f;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    // What the user data held but could not be used; said once, after construction.
    juce::StringArray unusableSettings;

    // First to stop: no posted re-targeting runs once the destructor has begun.
    PostedCallGuard postedCalls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Editor)
};
