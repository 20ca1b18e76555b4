#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The system's look-and-feel: the custom colour table derived from one base colour, the
    framework widgets drawn in the system's style, the icon slots and the two embedded typefaces.

    Every instance is deleted by the framework at shut-down; replacing the default look-and-feel
    never deletes the previous one. Message thread only.
*/
class StyleSheet : public juce::LookAndFeel_V4,
                   public juce::DeletedAtShutdown
{
public:
    /** The custom colour ids; every paint of the system names its colours by these. */
    enum ColourIds
    {
        backgroundColourId = 10000,
        panelColourId = 10001,
        outlineColourId = 10002,
        accentColourId = 10005,
        textColourId = 10006,
        panelCopyColourId = 10008,
        darkPanelColourId = 10017,
        controlColourId = 10020,
        baseColourId = 10021,
        defaultBaseColourId = 10022,
        linkTextColourId = 10023,
        redColourId = 10024,
        greenColourId = 10025,
        blueColourId = 10026,
        greyColourId = 10027,
        yellowColourId = 10028,
        lightBlueColourId = 10029,
        orangeRedColourId = 10030,
        darkAccentColourId = 10031,
        lightAccentColourId = 10032,
        whiteColourId = 10033,
        deepestBackgroundColourId = 10034
    };

    /** The icon slots that components of the system use; the other slots stay empty. */
    enum IconSlot
    {
        previewPlayingIcon = 0,
        downloadIcon = 5,
        saveIcon = 6, // also the library rows' "Download"
        deleteIcon = 8,
        listIcon = 25,
        listOnIcon = 26,
        menuIcon = 27,
        packsIcon = 28,
        packsOnIcon = 29,
        localIcon = 35,
        effectsIcon = 37,
        addIcon = 41,
        folderIcon = 43,
        lockIcon = 45,
        priceIcon = 46,
        tickIcon = 47,
        searchIcon = 48,
        cloudIcon = 50,
        randomWaveIcon = 55,
        numIconSlots = 64
    };

    /** The smaller table of drawables beside the icons; the other entries stay empty. */
    enum DrawableSlot
    {
        playDrawable = 7,
        sampleDrawable = 10,
        numDrawableSlots = 11
    };

    static constexpr juce::uint32 defaultBaseColour = 0xff87ceeb;

    StyleSheet();
    ~StyleSheet() override;

    /** The default look-and-feel when it is a StyleSheet, otherwise nullptr. */
    static StyleSheet* getDefault();

    /** The default look-and-feel's colour for an id, whether or not it is a StyleSheet. */
    static juce::Colour defaultColour (int colourId);

    /** Derives the whole custom table from the hue and saturation of base, rebuilds the icons
        and maps the table onto the framework's colour ids. Repaints nothing.
    */
    void setColourScheme (juce::Colour base, bool light, float newContrast);

    /** Maps the custom table onto the framework's standard colour ids. */
    void applyStandardColours();

    /** Rebuilds every icon and drawable slot from the current table. */
    void buildIcons();

    float getContrast() const noexcept { return contrast; }

    /** The drawable in a slot, or nullptr for a slot outside 0..63. */
    const juce::DrawablePath* getIcon (int slot) const;

    /** The drawable in a slot of the smaller table, or nullptr for a slot outside 0..10. */
    const juce::DrawablePath* getDrawable (int slot) const;

    /** The table's colour for an id, opaque black when the table does not hold it. */
    juce::Colour tableColour (int colourId) const;

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void playAlertSound() override {}

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override { return 10; }

    /** A button drawn on a background takes the colour it set itself for its state
        (TextButton::buttonColourId, or buttonOnColourId when on), else the sheet's look; its
        text likewise takes its own textColourOffId or textColourOnId. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    /** A label whose name contains "password" shows one "*" per character of its text, unless
        its owner has set this component property to true while the label shows its prompt. */
    void drawLabel (juce::Graphics&, juce::Label&) override;
    static inline const juce::Identifier showsPromptProperty { "showsPrompt" };

    void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW,
                                     const juce::Image* icon, bool drawTitleTextOnLeft) override;

    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver,
                                bool isMouseDown, int columnFlags) override;

private:
    void setCustomColours (juce::Colour base, bool light);
    static void setDrawable (juce::DrawablePath&, const juce::Path&, float strokeThickness,
                             juce::Colour strokeColour, juce::Colour fillColour);
    void setIcon (int slot, const juce::Path&, float strokeThickness,
                  juce::Colour strokeColour, juce::Colour fillColour);

    float contrast = 0.0f;
    juce::Typeface::Ptr regularTypeface, italicTypeface;
    juce::OwnedArray<juce::DrawablePath> icons, drawables;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleSheet)
};
