#include "ui/AP_Editor.h"

#include "core/InternalPlugin.h"
#include "platform/PluginXErrorHandler.h"
#include "platform/WholeNumber.h"
#include "screens/AccountUI.h"
#include "screens/PresetBrowserLayout.h"
#include "screens/PresetSavePanel.h"
#include "ui/AudioSettingsLayout.h"
#include "ui/ColorShifter.h"
#include "ui/DisplayWindow.h"
#include "ui/PaintFunctions.h"
#include "ui/Screen.h"
#include "ui/SettingsWindow.h"
#include "ui/StandInProcessor.h"
#include "ui/StyleSheet.h"
#include "ui/TempWindow.h"
#include "web/AutoUpdaterUI.h"

#include <cmath>

namespace
{
    const juce::Identifier colourKey { "UIcolor" };
    const juce::Identifier lightModeKey { "lightColorMode" };
    const juce::Identifier contrastKey { "contrast" };
    const juce::Identifier schemeIndexKey { "schemeIndex" };

    constexpr const char* audioSettingsTitle = "Audio & Midi";
    constexpr int audioSettingsWidth = 400;
    constexpr int audioSettingsHeight = 500;

    // Displays at least this wide show the editor unscaled.
    constexpr float referenceDisplayWidth = 1280.0f;

    constexpr juce::uint32 menuButtonColour = 0xffffd700;
    constexpr float menuHueStep = 0.02f;

    // Pale gold sets the staff's sub-menu apart from everything a user sees.
    constexpr juce::uint32 staffMenuColour = 0xffeee8aa;
    constexpr const char* staffMenuName = "Admin";
    constexpr juce::uint8 versionBoxAlpha = 0xa8;

    // How soon an editor whose processor went while the message thread was stuck empties itself.
    constexpr int lifetimeCheckMilliseconds = 200;

    AP_Editor::DisplayAreaSource& displayAreaSource()
    {
        static AP_Editor::DisplayAreaSource source;
        return source;
    }

    /** The displays' user areas in physical pixels. The desktop reports them divided by each
        display's scale, which includes the global scale this editor sets: read as they are,
        a 1024 px display would seem 1280 px wide once the factor is 0.8.
    */
    juce::Array<juce::Rectangle<int>> physicalUserAreas()
    {
        juce::Array<juce::Rectangle<int>> areas;

        for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
            areas.add ((display.userArea.toDouble() * display.scale).toNearestInt());

        return areas;
    }

    float aspectRatioOf (juce::Rectangle<int> panelSize)
    {
        const auto ratio = (float) panelSize.getWidth() / (float) (panelSize.getHeight() + 30);
        return ratio > 0.0f && std::isfinite (ratio) ? ratio : 0.0f;
    }

    /** A stored flag: a bool, or the whole number 0 or 1. */
    std::optional<bool> readStoredFlag (const juce::var& stored)
    {
        if (stored.isBool())
            return (bool) stored;

        if (const auto number = WholeNumber::read (stored, WholeNumber::refuse, 0, 1))
            return *number != 0;

        return std::nullopt;
    }

    /** A stored finite number (a number or its decimal text). */
    std::optional<float> readStoredNumber (const juce::var& stored)
    {
        double value = 0.0;

        if (stored.isDouble() || stored.isInt() || stored.isInt64())
            value = (double) stored;
        else if (stored.isString() && stored.toString().trim().containsOnly ("+-.0123456789eE") && stored.toString().trim().isNotEmpty())
            value = stored.toString().getDoubleValue();
        else
            return std::nullopt;

        if (! std::isfinite (value) || std::abs (value) > 1.0e6)
            return std::nullopt;

        return (float) value;
    }
}

//==============================================================================
AP_Editor::AP_Editor (juce::Component* mainPanelToOwn, InternalPlugin* processorToUse)
    : juce::AudioProcessorEditor (StandInProcessor::get()),
      mainPanel (mainPanelToOwn != nullptr ? mainPanelToOwn : new juce::Component()),
      processor (processorToUse),
      processorLifetime (processorToUse->getLifetime())
{
    jassert (processor != nullptr);

    // In a plug-in the editor's window lives inside the host's, which may go first.
    PluginXErrorHandler::install();
    applyDesktopScale();

    busyOverlay = std::make_unique<NotificationScreen> (*processor);
    addChildComponent (*busyOverlay);

    cpuMonitor = std::make_unique<CPU_Monitor> (processor);
    addAndMakeVisible (*cpuMonitor);

    addChildComponent (metronome);

    presetsBox = std::make_unique<PresetsComboBox> (processor);
    addAndMakeVisible (*presetsBox);

    tooltipWindow = std::make_unique<juce::TooltipWindow>();
    tooltipWindow->setWantsKeyboardFocus (false);
    setRepaintsOnMouseActivity (true);
    setOpaque (true);

    addAndMakeVisible (*mainPanel);

#if PADMIRA_OPENGL
    // A driver that draws on the CPU is slower than the framework's own renderer, and costs a
    // live player's machine a share of every core while the editor only sits there.
    renderer.onSoftwareDriver = [this] { postedCalls.post ([this] { openGLContext.detach(); }); };
    openGLContext.setRenderer (&renderer);
    openGLContext.attachTo (*this);
#endif

    setUpTopBarButtons();
    processor->addOwnListener (this);

    setUpSizeLimits();
    readStoredSize();
    readColourSettings();

    // Without a use of the processor, which is whole while it builds its editor: the framework
    // builds the editor under a lock of its own, which is never taken inside a use.
    targetAutomation();
    tellUserWhatWasUnusable();
    startTimer (lifetimeCheckMilliseconds);
}

AP_Editor::~AP_Editor()
{
    stopTimer();

    // Outside any use of the processor: a posted call takes the guard's lock before the
    // lifetime's, and so does everything else.
    postedCalls.cancel();

    // An editor that finds the processor gone lets go of it without reaching it. The pages
    // it opened go first, while a processor still there is kept whole.
    {
        const auto use = useProcessor();
        closePages();
        leaveProcessor (use.has_value());
    }

    processorLifetime.releaseKept();

#if PADMIRA_OPENGL
    openGLContext.detach();
#endif

    tooltipWindow = nullptr;
}

void AP_Editor::processorEnding()
{
    letGoOfProcessor (true);
}

std::optional<ProcessorLifetime::Use> AP_Editor::useProcessor()
{
    if (processor == nullptr)
        return {};

    {
        auto use = processorLifetime.use();

        if (use)
            return use;
    }

    // Out of the use, which ended nothing: letting go takes the posted calls' guard.
    letGoOfProcessor (false);
    return {};
}

void AP_Editor::letGoOfProcessor (bool processorWhole)
{
    postedCalls.cancel();

    if (processor == nullptr)
        return;

    // The parts that reach the processor go first, so that their own destructors may still
    // leave its lists while it is whole (they check its lifetime); the editor stays an empty
    // window until the host deletes it.
    closePages();
    mainPanel = nullptr;
    busyOverlay = nullptr;
    cpuMonitor = nullptr;
    presetsBox = nullptr;
    leaveProcessor (processorWhole);

    // What the processor left for the parts that have just gone.
    processorLifetime.releaseKept();
}

void AP_Editor::closePages()
{
    for (auto& page : pagesServingProcessor)
        delete page.getComponent();

    pagesServingProcessor.clear();
}

void AP_Editor::keepPage (juce::Component* page)
{
    pagesServingProcessor.removeIf ([] (const auto& kept) { return kept == nullptr; });
    pagesServingProcessor.add (page);
}

void AP_Editor::leaveProcessor (bool processorWhole)
{
    delete automationWindow.getComponent();

    if (processor == nullptr)
        return;

    if (processorWhole)
    {
        automationControl.getList().setTarget (nullptr);
        processor->editorBeingDeleted (this);
        sharedData->saveEditorSize (processor->getName(), getBounds());
        processor->removeOwnListener (this);
    }
    else
    {
        // The processor's lists went with it; its destructor dropped the framework's pointer to
        // this editor.
        automationControl.getList().forgetTarget();
    }

    writeColourSettings();
    processor = automationTarget = nullptr;
}

//==============================================================================
void AP_Editor::applyDesktopScale()
{
    const auto& source = displayAreaSource();
    const auto factor = desktopScaleFor (source != nullptr ? source() : physicalUserAreas());
    auto& desktop = juce::Desktop::getInstance();

    if (! juce::approximatelyEqual (desktop.getGlobalScaleFactor(), factor))
        desktop.setGlobalScaleFactor (factor);
}

float AP_Editor::desktopScaleFor (const juce::Array<juce::Rectangle<int>>& userAreas)
{
    auto width = referenceDisplayWidth;

    for (const auto& area : userAreas)
        if (area.getWidth() > 0 && area.getHeight() > 0 && (float) area.getWidth() < width)
            width = (float) area.getWidth();

    return width / referenceDisplayWidth;
}

void AP_Editor::setDisplayAreaSource (DisplayAreaSource source)
{
    displayAreaSource() = std::move (source);
}

void AP_Editor::setUpTopBarButtons()
{
    auto setIcon = [] (juce::DrawableButton& button, int slot) {
        auto* icon = StyleSheet::getDefault() != nullptr ? StyleSheet::getDefault()->getIcon (slot) : nullptr;
        button.setImages (icon, nullptr, nullptr, nullptr, icon);
    };

    setUpPresetButton (nextButton, "Next Preset", juce::Button::ConnectedOnLeft);
    setUpPresetButton (previousButton, "Previous Preset", juce::Button::ConnectedOnRight);

    setIcon (saveButton, StyleSheet::saveIcon);
    setUpPresetButton (saveButton, "Save preset", juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    setIcon (menuButton, StyleSheet::menuIcon);
    menuButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    menuButton.setColour (juce::TextButton::buttonColourId, juce::Colour (menuButtonColour));
    menuButton.setToggleState (true, juce::dontSendNotification);
    menuButton.addListener (this);
    addAndMakeVisible (menuButton);

    setIcon (browseButton, StyleSheet::searchIcon);
    setUpPresetButton (browseButton, "Browse presets", juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
}

void AP_Editor::setUpPresetButton (juce::Button& button, const juce::String& tooltip, int connectedEdges)
{
    button.setTooltip (tooltip);
    button.setConnectedEdges (connectedEdges);
    button.setColour (StyleSheet::controlColourId, juce::Colours::transparentBlack);
    button.setToggleState (true, juce::dontSendNotification);
    button.addListener (this);
    addAndMakeVisible (button);
}

void AP_Editor::setUpSizeLimits()
{
    // A panel without a size is shown at the fallback size, which then stands for its size.
    const auto panel = initialSizeFor (0, mainPanel->getBounds());
    const auto w = panel.getWidth(), h = panel.getHeight();
    panelWidth = (float) mainPanel->getWidth();
    panelHeight = (float) mainPanel->getHeight();

    setResizeLimits (juce::jmax (1, 2 * w / 3), juce::jmax (1, 2 * h / 3), 2 * w, 2 * h);
    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio ((double) aspectRatioOf (panel));

    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
}

juce::Rectangle<int> AP_Editor::initialSizeFor (int storedWidth, juce::Rectangle<int> panelSize)
{
    const auto w = panelSize.getWidth(), h = panelSize.getHeight();
    const auto ratio = aspectRatioOf (panelSize);

    if (storedWidth > 0 && ratio > 0.0f)
    {
        // Limits of the resizer: the width range whose heights also stay within theirs.
        const auto lowest = juce::jmax (2 * w / 3, (int) std::ceil ((float) (2 * h / 3) * ratio));
        const auto highest = juce::jmin (2 * w, (int) ((float) (2 * h) * ratio));
        const auto width = juce::jlimit (lowest, juce::jmax (lowest, highest), storedWidth);
        return { width, (int) ((float) width / ratio) };
    }

    if (w > 0 && h > 0)
        return { w, h };

    return { 100, 100 };
}

void AP_Editor::readStoredSize()
{
    const auto stored = sharedData->loadEditorSize (processor->getName());

    if (stored.getWidth() <= 0 && sharedData->hasStoredEditorSize (processor->getName()))
        unusableSettings.add ("size");

    const auto size = initialSizeFor (stored.getWidth(), mainPanel->getBounds());
    setSize (size.getWidth(), size.getHeight());
}

bool AP_Editor::isColourText (const juce::String& text)
{
    return text.isNotEmpty() && text.length() <= 8 && text.containsOnly ("0123456789abcdefABCDEF");
}

void AP_Editor::readColourSettings()
{
    auto* sheet = StyleSheet::getDefault();

    if (processor->isPrepared() && sheet != nullptr)
    {
        auto settings = sharedData->getProductSettings();

        const auto light = readStoredFlag (settings.getProperty (lightModeKey, false));
        const auto contrast = readStoredNumber (settings.getProperty (contrastKey, 0.0));
        const auto index = WholeNumber::read (settings.getProperty (schemeIndexKey, 0), WholeNumber::refuse);
        auto colourText = settings.getProperty (colourKey, findColour (StyleSheet::baseColourId).toString()).toString().trim();

        auto usable = light.has_value() && contrast.has_value() && index.has_value();
        schemeIndex = index.value_or (0);

        if (colourText.isNotEmpty() && ! isColourText (colourText))
        {
            usable = false;
            colourText.clear();
        }

        if (colourText.isNotEmpty())
        {
            // A stored colour's alpha would make the whole scheme see-through; contrast beyond
            // what the colour page offers only washes out or overdoes every colour.
            const auto base = juce::Colour::fromString (colourText).withAlpha (1.0f);
            const auto usableContrast = juce::jlimit (0.0f, (float) ColorShifter::maxContrast, contrast.value_or (0.0f));
            sheet->setColourScheme (base, light.value_or (false), usableContrast);
            sheet->applyStandardColours();
        }

        if (! usable)
            unusableSettings.add ("colour scheme");
    }

    if (auto* top = getTopLevelComponent())
        top->sendLookAndFeelChange();
}

void AP_Editor::writeColourSettings()
{
    auto settings = sharedData->getProductSettings();
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    auto* sheet = StyleSheet::getDefault();

    const auto base = sheet != nullptr ? sheet->tableColour (StyleSheet::baseColourId) : juce::Colours::black;
    const auto background = lf.isColourSpecified (StyleSheet::backgroundColourId) ? lf.findColour (StyleSheet::backgroundColourId) : juce::Colours::black;

    settings.setProperty (colourKey, base.toString(), nullptr);
    settings.setProperty (lightModeKey, background.getBrightness() > 0.5f, nullptr);
    settings.setProperty (schemeIndexKey, schemeIndex, nullptr);
    settings.setProperty (contrastKey, sheet != nullptr ? (double) sheet->getContrast() : 0.0, nullptr);
}

void AP_Editor::tellUserWhatWasUnusable()
{
    if (! unusableSettings.isEmpty())
        showMessage ("Could not use the stored editor " + unusableSettings.joinIntoString (" and ") + ": the defaults are shown");
}

//==============================================================================
void AP_Editor::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    postedCalls.post ([this] { refreshAutomationTarget(); });
}

void AP_Editor::refreshAutomationTarget()
{
    if (const auto use = useProcessor())
        targetAutomation();
}

void AP_Editor::targetAutomation()
{
    automationControl.getList().setTarget (processor);
    automationTarget = processor;
}

//==============================================================================
AP_Editor::TopBar AP_Editor::layOutTopBar (int editorWidth)
{
    constexpr int y = margin, button = 18;

    TopBar bar;
    bar.menu = { editorWidth - 22, y, button, button };
    bar.cpuMeter = { editorWidth - 76, y, 50, button };
    bar.previous = { margin, y, button, button };
    bar.presets = { bar.previous.getRight(), y, 100, button };
    bar.next = { bar.presets.getRight(), y, button, button };
    bar.save = { bar.next.getRight() + margin, y, button, button };
    bar.browse = { bar.save.getRight(), y, button, button };

    // The tempo strip stands left of the load meter, and in a narrow editor gives up width
    // rather than reach over the preset buttons.
    const auto stripLeft = juce::jmax (editorWidth - 210, bar.browse.getRight() + margin);
    bar.metronome = { stripLeft, y, juce::jlimit (0, 130, bar.cpuMeter.getX() - margin - stripLeft), button };
    return bar;
}

void AP_Editor::resized()
{
    const auto bar = layOutTopBar (getWidth());

    menuButton.setVisible (true);
    menuButton.setBounds (bar.menu);
    menuButton.toFront (false);

    previousButton.setBounds (bar.previous);
    nextButton.setBounds (bar.next);
    saveButton.setBounds (bar.save);
    saveButton.setVisible (true);
    browseButton.setBounds (bar.browse);

    if (metronome.isVisible())
        metronome.setBounds (bar.metronome);

    // What reaches the processor is gone once the processor has ended.
    if (processor == nullptr)
        return;

    cpuMonitor->setBounds (bar.cpuMeter);
    presetsBox->setBounds (bar.presets);
    mainPanel->setBounds (margin, topBarHeight, mainPanel->getWidth(), mainPanel->getHeight());

    if (panelWidth > 0.0f && panelHeight > 0.0f)
    {
        const auto sx = (float) (getWidth() - 2 * margin) / panelWidth;
        const auto sy = (float) (getHeight() - topBarHeight - margin) / panelHeight;
        mainPanel->setTransform (juce::AffineTransform (sx, 0.0f, (float) margin * (1.0f - sx),
                                                        0.0f, sy, (float) topBarHeight * (1.0f - sy)));
    }
}

void AP_Editor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::backgroundColourId));
    drawGradientBox (g, *this);
}

juce::Rectangle<int> AP_Editor::getVersionBoxArea (int editorWidth, int editorHeight)
{
    return { editorWidth - 52, editorHeight - 20, 40, 12 };
}

juce::String AP_Editor::getVersionText()
{
    return juce::String (MySharedData::getVersion(), 2);
}

void AP_Editor::paintOverChildren (juce::Graphics& g)
{
    const auto area = getVersionBoxArea (getWidth(), getHeight());

    g.setColour (findColour (StyleSheet::backgroundColourId).withAlpha (versionBoxAlpha));
    g.fillRect (area);

    g.setColour (findColour (StyleSheet::textColourId).withAlpha (versionBoxAlpha));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::italic));
    g.drawText (getVersionText(), area, juce::Justification::centred, true);
}

//==============================================================================
void AP_Editor::buttonClicked (juce::Button* button)
{
    const auto use = useProcessor();

    if (! use)
        return;

    if (button == &menuButton)
    {
        createMainMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                                        juce::ModalCallbackFunction::forComponent (menuItemChosen, this));
    }
    else if (button == &saveButton)
    {
        keepPage (PresetSavePanel::open (processor));
        resized();
    }
    else if (button == &nextButton)
    {
        stepProgram (1);
    }
    else if (button == &previousButton)
    {
        stepProgram (-1);
    }
    else if (button == &browseButton)
    {
        keepPage (PresetBrowserLayout::open (*processor));
    }
}

int AP_Editor::steppedProgram (int current, int numPrograms, int step)
{
    const auto count = juce::jmax (1, numPrograms);

    // From no preset, the next is the first and the previous the last.
    if (current < 0)
        return step >= 0 ? 0 : count - 1;

    // C++'s remainder keeps the dividend's sign; what would come out negative is the first.
    const auto program = (step >= 0 ? current + 1 : current + count - 1) % count;
    return juce::jmax (0, program);
}

void AP_Editor::stepProgram (int step)
{
    const auto current = processor->getCurrentPresetIndex();
    const auto goesOn = unreadableStep.has_value() && unreadableStep->current == current && unreadableStep->step == step;
    const auto program = steppedProgram (goesOn ? unreadableStep->tried : current, processor->getNumPrograms(), step);

    // The processor refuses a preset it cannot read, with its notice, and keeps the current one.
    unreadableStep.reset();

    if (! processor->chooseProgram (program))
        unreadableStep = UnreadableStep { current, program, step };
}

bool AP_Editor::offersAudioSettings() const
{
    const auto type = processor->wrapperType;
    return type == juce::AudioProcessor::wrapperType_Standalone || type == juce::AudioProcessor::wrapperType_Undefined;
}

juce::PopupMenu AP_Editor::createMainMenu()
{
    juce::PopupMenu menu;
    auto colour = findColour (StyleSheet::accentColourId);

    auto add = [&menu, &colour] (int id, const juce::String& text) {
        colour = colour.withRotatedHue (menuHueStep);
        menu.addColouredItem (id, text, colour);
    };

    add (accountItem, "My Account");

    if (offersAudioSettings())
        add (audioSettingsItem, audioSettingsTitle);

    add (colourPageItem, "Change Colors");
    add (automationItem, AutomationControl::panelName);
    add (updatesItem, "Get Updates");

    if (sharedData->isAdminUser())
        addStaffMenu (menu);

    return menu;
}

void AP_Editor::addStaffMenu (juce::PopupMenu& menu)
{
    const std::pair<int, const char*> items[] {
        { showDebugItem, "Show Debug" },
        { refreshCurrentPresetItem, "Refresh Current Preset" },
        { refreshAllPresetsItem, "Refresh All Presets" },
        { downloadPackPresetsItem, "Download All Pack Presets" },
        { exportCurrentItem, "Export Current" },
        { exportAllPacksItem, "Export All Packs" },
    };

    juce::PopupMenu staffMenu;
    auto colour = juce::Colour (staffMenuColour);

    for (const auto& [id, text] : items)
    {
        staffMenu.addColouredItem (id, text, colour);
        colour = colour.withRotatedHue (menuHueStep);
    }

    menu.addSubMenu (staffMenuName, staffMenu);
}

void AP_Editor::menuItemChosen (int result, AP_Editor* editor)
{
    if (editor == nullptr)
        return;

    const auto use = editor->useProcessor();

    if (! use)
        return;

    switch (result)
    {
        case accountItem:
            editor->showAccountPage();
            break;
        case audioSettingsItem:
            editor->showAudioSettingsPage();
            break;
        case colourPageItem:
            editor->showColourPage();
            break;
        case automationItem:
            editor->openAutomationWindow();
            break;
        case updatesItem:
            editor->keepPage (AutoUpdaterUI::openUpdatePanel (*editor->sharedData));
            break;
        default:
            break;
    }

    // The account may have been signed out while the menu was open.
    if (result >= showDebugItem && result <= exportAllPacksItem && editor->sharedData->isAdminUser())
    {
        if (result == showDebugItem)
            editor->showDebugComponent();
        else
            editor->startMaintenanceJob (result);
    }
}

void AP_Editor::showDebugComponent()
{
    // The overlay owns what the processor hands over.
    if (auto* debugComponent = processor->createDebugComponent())
    {
        new Screen (debugComponent);
        keepPage (debugComponent);
    }
}

void AP_Editor::startMaintenanceJob (int result)
{
    // The processor runs one job at a time and stops it before it goes away; it tells the user
    // when one is still running.
    processor->startContentRescan (result - refreshCurrentPresetItem);
}

void AP_Editor::showAudioSettingsPage()
{
    if (! offersAudioSettings())
        return;

    auto* page = new AudioSettingsLayout();
    page->setSize (audioSettingsWidth, audioSettingsHeight);

    // The overlay owns the panel and the page, and deletes them when the page is closed.
    new Screen (new SettingsWindow (audioSettingsTitle, page));
}

ColorShifter* AP_Editor::showColourPage()
{
    const auto base = juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::baseColourId);

    // The page deletes itself once the user clicks outside it or focuses something else.
    auto* page = new ColorShifter (base);
    page->setVisible (true);
    addChildComponent (page);
    page->setBounds (getWidth() / 2 - ColorShifter::pageSize / 2, 0, ColorShifter::pageSize, ColorShifter::pageSize);
    page->grabKeyboardFocus();
    return page;
}

AccountUI* AP_Editor::showAccountPage()
{
    // The overlay owns the page and goes when the page is closed.
    auto* page = new AccountUI (processor);
    new Screen (page);
    keepPage (page);
    return page;
}

void AP_Editor::openAutomationWindow()
{
    // One window shows the one panel: asked again, it comes forward. Its close button deletes
    // it, the panel only leaves it, and the editor deletes a window still open.
    if (automationWindow == nullptr)
        automationWindow = new TempWindow (automationControl);

    automationWindow->setVisible (true);
    automationWindow->toFront (true);
}

bool AP_Editor::isSoftwareRenderer (const juce::String& rendererName)
{
    for (const auto* driver : { "llvmpipe", "softpipe", "swrast", "software rasterizer" })
        if (rendererName.containsIgnoreCase (driver))
            return true;

    return false;
}

bool AP_Editor::isRenderingThroughOpenGL() const
{
#if PADMIRA_OPENGL
    return openGLContext.isAttached();
#else
    return false;
#endif
}

#if PADMIRA_OPENGL
void AP_Editor::CustomOpenGlRenderer::newOpenGLContextCreated()
{
    const auto* name = juce::gl::glGetString (juce::gl::GL_RENDERER);

    if (name != nullptr && isSoftwareRenderer (reinterpret_cast<const char*> (name)) && onSoftwareDriver != nullptr)
        onSoftwareDriver();
}

void AP_Editor::CustomOpenGlRenderer::renderOpenGL()
{
    if (juce::OpenGLHelpers::isContextActive())
        juce::OpenGLHelpers::clear (juce::Colours::black);
}
#endif
