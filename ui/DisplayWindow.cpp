/*
 * Shows self-deleting notice popups: a new window lays out its text and centres itself on the
 * primary display. On its first tick it goes on the desktop, then shrinks and fades through the
 * component animator, and it deletes itself when that ends. A locked record keeps the latest texts
 * and an all-time count, so callers can fetch what appeared since an earlier count.
 */
#include "ui/DisplayWindow.h"
#include "core/ControlCharacter.h"
#include "platform/PluginXErrorHandler.h"
#include "ui/DesktopBackdrop.h"
#include "ui/SelfOwnedWindows.h"
#include "ui/StyleSheet.h"

namespace
{
    /** The texts of the last popups shown, and how many were shown in all. */
    struct ShownRecord
    {
        // Guards texts and total for every reader and writer here.
        juce::CriticalSection lock;
        juce::StringArray texts;
        // Counts every recorded text, dropped ones too, so counts taken earlier stay valid.
        int total = 0;
    };

    ShownRecord& shownRecord()
    {
        static ShownRecord record;
        return record;
    }

    void recordShown (const juce::String& text)
    {
        auto& record = shownRecord();
        const juce::ScopedLock sl (record.lock);
        record.texts.add (text);
        ++record.total;

        if (record.texts.size() > DisplayWindow::recordSize)
            record.texts.remove (0);
    }
} // namespace

int DisplayWindow::getNumShown()
{
    auto& record = shownRecord();
    const juce::ScopedLock sl (record.lock);
    return record.total;
}

juce::StringArray DisplayWindow::getShownSince (int count)
{
    auto& record = shownRecord();
    const juce::ScopedLock sl (record.lock);
    // The all-time index of texts[0]. E.g. total 12 with 5 kept gives 7, so getShownSince (3)
    // returns texts 7 to 11, the earlier ones being gone.
    const auto firstKept = record.total - record.texts.size();
    juce::StringArray texts;

    for (int i = juce::jmax (count, firstKept); i < record.total; ++i)
        texts.add (record.texts[i - firstKept]);

    return texts;
}

void showMessage (juce::String message)
{
    new DisplayWindow (std::move (message));
}

namespace
{
    constexpr int oneLineHeight = 60, textMargin = 10;

    juce::Font noticeFont() { return { DisplayWindow::textHeight, juce::Font::bold }; }

    /** The lines of an arrangement: the glyphs' baselines, counted as they change. */
    int countLines (juce::GlyphArrangement& glyphs, int* startOfLine = nullptr, int wantedLine = -1)
    {
        auto lines = 0;
        auto baseline = 0.0f;

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            if (lines == 0 || glyphs.getGlyph (i).getBaselineY() != baseline)
            {
                baseline = glyphs.getGlyph (i).getBaselineY();

                // The post-increment compares the 0-based index of the line just begun, so
                // wantedLine 2 records the first glyph of the third line.
                if (lines++ == wantedLine && startOfLine != nullptr)
                    *startOfLine = i;
            }
        }

        return lines;
    }

    // The popup width less both margins, at least 1 pixel: width 300 gives 280.
    float textWidthOn (int popupWidth) { return (float) juce::jmax (1, popupWidth - 2 * textMargin); }

    bool fitsOneReadableLine (const juce::String& message, int width)
    {
        // The message fits if, squeezed to the narrowest scale the fitted layout may use, it is no
        // wider than that width.
        return noticeFont().getStringWidthFloat (message) * DisplayWindow::narrowestTextScale <= textWidthOn (width);
    }

    // Too long for one readable line: line under line from the top, never squeezed.
    juce::GlyphArrangement wrapped (const juce::String& message, int width)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addJustifiedText (noticeFont(), message, (float) textMargin, noticeFont().getAscent(), textWidthOn (width), juce::Justification::horizontallyCentred);
        return glyphs;
    }
} // namespace

juce::Rectangle<int> DisplayWindow::sizeFor (const juce::String& message, int widest, int tallest)
{
    // 15 pixels per character plus 80, capped at widest: 20 characters ask for 380 pixels.
    const auto width = juce::jmin (15 * message.length() + 80, widest);

    if (fitsOneReadableLine (message, width))
        return { width, oneLineHeight };

    // Each further line adds its height to the popup's; the one line keeps its margins.
    auto glyphs = wrapped (message, width);
    const auto lines = countLines (glyphs);
    const auto height = (float) oneLineHeight + (float) (lines - 1) * noticeFont().getHeight();
    return { width, juce::jmin (tallest, juce::roundToInt (height)) };
}

juce::GlyphArrangement DisplayWindow::arrangeText (const juce::String& message, int width, int height)
{
    const auto font = noticeFont();

    if (fitsOneReadableLine (message, width))
    {
        juce::GlyphArrangement glyphs;
        // A single line, squeezed horizontally at most to narrowestTextScale and centred in the
        // full height.
        glyphs.addFittedText (font, message, (float) textMargin, 0.0f, textWidthOn (width), (float) height, juce::Justification::centred, 1, narrowestTextScale);
        return glyphs;
    }

    auto glyphs = wrapped (message, width);
    const auto margin = ((float) oneLineHeight - font.getHeight()) / 2.0f;
    const auto linesHeld = juce::jmax (1, (int) (((float) height - 2.0f * margin) / font.getHeight()));
    auto firstLeftOut = glyphs.getNumGlyphs();

    // countLines records the first glyph of 0-based line linesHeld, the first line that does not
    // fit, and every glyph from it on is dropped.
    if (countLines (glyphs, &firstLeftOut, linesHeld) > linesHeld)
        glyphs.removeRangeOfGlyphs (firstLeftOut, -1);

    const auto box = glyphs.getBoundingBox (0, -1, true);
    glyphs.moveRangeOfGlyphs (0, -1, 0.0f, ((float) height - box.getHeight()) / 2.0f - box.getY());
    return glyphs;
}

juce::String DisplayWindow::shownText (const juce::String& text, int maxCharacters, LineBreaks lineBreaks)
{
    const auto shown = shownCharacters (text, maxCharacters, lineBreaks == LineBreaks::kept);

    // One character more than is shown tells whether anything was cut.
    const auto wasCut = text.getCharPointer().lengthUpTo ((size_t) juce::jmax (0, maxCharacters) + 1) > (size_t) juce::jmax (0, maxCharacters);

    // E.g. with max 5 on a 7-character text, lengthUpTo (6) gives 6 > 5, so "..." follows; a
    // 5-character text stays as it is.
    return wasCut ? shown + "..." : shown;
}

juce::String DisplayWindow::namesNotice (const juce::String& start, const juce::StringArray& names, int maxNamed)
{
    // rest (n) is the " and N more" tail for the names after the first n, and is empty once all
    // are named.
    const auto rest = [&] (int named) { return named < names.size() ? " and " + juce::String (names.size() - named) + " more" : juce::String(); };

    auto text = start;
    int named = 0;

    for (; named < juce::jmin (maxNamed, names.size()); ++named)
    {
        const auto longer = text + (named == 0 ? " " : ", ") + names[named];

        // A name joins only if the text with it, plus the tail for the names still left, fits
        // within maxShownCharacters.
        if (longer.length() + rest (named + 1).length() > maxShownCharacters)
            break;

        text = longer;
    }

    // When not even the first name fits, only a count is given: start followed by " 3 files", for
    // example.
    if (named == 0 && ! names.isEmpty())
        return start + " " + juce::String (names.size()) + (names.size() == 1 ? " file" : " files");

    return text + rest (named);
}

DisplayWindow::DisplayWindow (juce::String messageToShow)
{
    // Neither keyboard focus nor mouse clicks go to the notice, so whatever lies under it stays
    // usable.
    setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (false, false);

    animator = std::make_unique<juce::ComponentAnimator>();
    message = shownText (messageToShow);

    // On the message thread this is granted at once; a worker waits for it, unless it is a
    // juce::Thread that is asked to exit meanwhile. A plug-in whose last instance and editor
    // have gone shows nothing more.
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    // Then the window is left hidden, with no timer running.
    if (! lock.lockWasGained() || ! SelfOwnedWindows::add (*this))
        return;

    // Its window's title: what assistive tools and a desktop's window lists name it by.
    setName (message);
    toFront (true);
    setAlwaysOnTop (true);

    auto area = sizeFor (message);

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        area = sizeFor (message, display->userArea.getWidth(), display->userArea.getHeight());
        area = display->userArea.withSizeKeepingCentre (area.getWidth(), area.getHeight());
    }

    // The starting size; paint divides the current size by it to scale the text as the window
    // shrinks.
    fullSize = area.withZeroOrigin();
    text = arrangeText (message, fullSize.getWidth(), fullSize.getHeight());
    setBounds (area);
    setVisible (true);
    // The first tick puts the window on the desktop and starts the fade; later ticks count the
    // fade and end it.
    startTimer (tickMilliseconds);
    recordShown (message);
}

DisplayWindow::~DisplayWindow()
{
    stopTimer();

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    animator.reset();
}

void DisplayWindow::timerCallback()
{
    if (! animationStarted)
    {
        // Desktop placement and the start of the animation happen here, on the message thread, one
        // tick after construction.
        moveToDesktopAndAnimate();
        return;
    }

    tickCount += 1.0f;

    // Once the animator is done the window deletes itself; nothing after this touches a member.
    if (! animator->isAnimating (this))
        delete this;
}

void DisplayWindow::moveToDesktopAndAnimate()
{
    animationStarted = true;

    // Without a display (a headless run) the popup still fades and deletes itself, off screen.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
    {
        if (DesktopBackdrop::isNeeded())
        {
            backdropOrigin = getScreenPosition();
            backdrop = DesktopBackdrop::capture (getScreenBounds(), this);
            setOpaque (true);
        }

        // A plug-in's notice may be its first window on the desktop.
        PluginXErrorHandler::install();
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    }

    const auto bounds = getBounds();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();
    // Half the size, centred in the old bounds: 400 x 60 at (100, 200) ends as 200 x 30 at (200,
    // 215).
    const juce::Rectangle<int> finalBounds (bounds.getX() + (w / 2) / 2, bounds.getY() + (h / 2) / 2, w / 2, h / 2);

    // Fades to alpha 0 while moving. There is no proxy, so isAnimating (this) tracks this window,
    // with the speed rising from 0.1 to 1.0.
    animator->animateComponent (this, finalBounds, 0.0f, fadeMilliseconds, false, 0.1, 1.0);
}

void DisplayWindow::alphaChanged()
{
    ColorShiftingComponent::alphaChanged();

    // The desktop does not fade the window: the paint does.
    if (backdrop.isValid())
        repaint();
}

void DisplayWindow::paint (juce::Graphics& g)
{
    if (! backdrop.isValid())
    {
        paintNotice (g);
        return;
    }

    // Offset by how far the window has moved since the capture, so the backdrop stays where it was
    // on screen.
    g.drawImageAt (backdrop, backdropOrigin.x - getScreenX(), backdropOrigin.y - getScreenY());
    g.beginTransparencyLayer (getAlpha());
    paintNotice (g);
    g.endTransparencyLayer();
}

void DisplayWindow::paintNotice (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // a falls from 1 by 1/15 per tick: at tick 6 it is 0.6, which turns the hue by 0.12.
    const auto a = 1.0f - tickCount / 15.0f;
    const auto hueShift = a * 0.2f;

    auto shifted = [this, hueShift] (int colourId) { return findColour (colourId).withRotatedHue (hueShift); };

    // Once the fade passes its fifteenth tick the factors turn negative: that means black.
    auto dimmed = [] (juce::Colour c, float factor) { return c.withMultipliedBrightness (juce::jmax (0.0f, factor)); };

    const auto control = shifted (StyleSheet::controlColourId);
    // A radial gradient centred a third of the way in, brightest there and darker outwards.
    juce::ColourGradient gradient (dimmed (control, a * 0.8f), (float) (w / 3), (float) (h / 3),
                                   dimmed (control, a * 0.5f), (float) w, (float) h, true);
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, 10.0f);

    const auto outline = shifted (StyleSheet::outlineColourId);
    gradient.setColour (0, outline);
    gradient.setColour (1, outline.withMultipliedBrightness (1.6f));
    g.setGradientFill (gradient);
    g.drawRoundedRectangle (2.0f, 2.0f, (float) w - 3.0f, (float) h - 3.0f, 10.0f, 1.5f);

    // The text keeps its lines as the popup shrinks: it shrinks with it.
    if (fullSize.isEmpty())
        return;

    g.setColour (shifted (StyleSheet::textColourId));
    // Scaled by current over starting size: at half the size the text is drawn at half scale.
    text.draw (g, juce::AffineTransform::scale ((float) w / (float) fullSize.getWidth(), (float) h / (float) fullSize.getHeight()));
}
