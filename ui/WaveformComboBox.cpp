/*
 * Draws the chooser's wave icons column by column, using the generator's phase warp and per-shape
 * formulas so each icon shows what that wave type would output. Each column's phase covers one and
 * a half periods with the phase offset and tone offset applied. Stereo adds a mirrored second
 * trace. The random icon is copied from the look-and-feel.
 */
#include "ui/WaveformComboBox.h"

#include "ui/StyleSheet.h"

namespace
{
    constexpr float twoPiF = 6.2831855f;

    // The values of the five drawn shapes at a phase p in 0..2 pi, in wave-type order.
    std::array<double, WaveformComboBox::numWaveIcons> waveValues (double p)
    {
        // d rises from -1 to 1 over each period: p = 0 gives 0, p = pi/2 gives 0.5, and it jumps
        // from 1 to -1 at pi. So -d is the falling saw and d the rising saw; the square is 1 in
        // the first half.
        const auto d = std::fmod (p + juce::MathConstants<double>::pi, juce::MathConstants<double>::twoPi) / juce::MathConstants<double>::pi - 1.0;
        return { std::sin (p), -d, d, WaveGenerator::triangle (p), p < juce::MathConstants<double>::pi ? 1.0 : -1.0 };
    }

    // A mirrored second trace below the first, for the stereo setting.
    void addMirror (juce::Path& path, float m, float d)
    {
        auto mirror = path;
        // Flips the copy vertically, then shifts it down by m + d and right by d.
        mirror.applyTransform (juce::AffineTransform (1.0f, 0.0f, d, 0.0f, -1.0f, m + d));
        path.addPath (mirror);
    }
}

WaveformComboBox::WaveformComboBox (const juce::String& name)
    : VW_IconComboBox (name)
{
    createWaveIcons();
}

WaveformComboBox::~WaveformComboBox() = default;

void WaveformComboBox::setSkew (double newSkew)
{
    if (newSkew == (double) (float) generator.skew)
        return;

    generator.skew = newSkew;
    createWaveIcons();
}

void WaveformComboBox::setPhaseOffset (double radians)
{
    if (radians == generator.phaseOffsetTarget)
        return;

    generator.phaseOffsetTarget = radians;
    createWaveIcons();
}

void WaveformComboBox::resized()
{
    VW_IconComboBox::resized();

    // Icons are made only when none exist; later resizes keep them.
    if (getNumItems() == 0)
        createWaveIcons();

    repaint();
}

void WaveformComboBox::createWaveIcons()
{
    const auto width = getWidth(), height = getHeight();

    // Nothing can be drawn at zero size; resized tries again.
    if (width == 0 || height == 0)
        return;

    const auto s = (float) generator.skew;
    const auto phi = (float) generator.phaseOffsetTarget;
    // An offset of 12 doubles k, giving twice the cycles across the icon.
    const auto k = (float) std::pow (2.0, (double) ((float) generator.getToneOffset() / 12.0f));
    const auto w = (float) width, h = (float) height;

    clearItems();
    std::array<juce::Path, numWaveIcons> paths;

    for (int column = 0; column < width; ++column)
    {
        const auto o = (float) column;

        // One and a half periods across the width, starting a quarter period early.
        auto u = (float) ((double) (o / w) * 3.0 * juce::MathConstants<double>::pi - juce::MathConstants<double>::pi / 2.0 + (double) phi);
        // Adding two periods keeps u positive, because fmod of a negative value stays negative.
        u = (float) ((double) u + 2.0 * juce::MathConstants<double>::twoPi);
        u = std::fmod (u, twoPiF);
        const auto v = std::fmod (u * k, twoPiF);

        // With no warp, the phase is used as it stands; warped results are wrapped back into 0..2
        // pi below.
        auto p = s != 0.0f ? generator.warpPhase ((double) v) : (double) v;

        if (p < 0.0)
            p += juce::MathConstants<double>::twoPi;
        if (p > juce::MathConstants<double>::twoPi)
            p -= juce::MathConstants<double>::twoPi;

        const auto values = waveValues (p);

        for (size_t i = 0; i < paths.size(); ++i)
        {
            const auto y = (float) (-(double) h * values[i]);

            if (column == 0)
                paths[i].startNewSubPath (0.0f, y);
            else
                paths[i].lineTo (o, y);
        }
    }

    if (generator.stereo)
    {
        // Places the mirror 1.2 times the sine trace's height below, leaving a gap.
        const auto m = 1.2f * paths[WaveGenerator::sine].getBounds().getHeight();

        for (size_t i = 0; i < paths.size(); ++i)
        {
            // The sine and square mirrors get no extra shift; the other shapes' mirrors move 0.1
            // to the right and down.
            const auto plain = i == WaveGenerator::sine || i == WaveGenerator::square;
            addMirror (paths[i], m, plain ? 0.0f : 0.1f);
        }
    }

    for (auto& path : paths)
    {
        juce::DrawablePath icon;
        icon.setPath (path);
        addItem (icon);
    }

    // The random shape is the look-and-feel's own picture, as it held it at this moment.
    auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel());
    auto* random = sheet != nullptr ? sheet->getIcon (StyleSheet::randomWaveIcon) : nullptr;
    addItem (random != nullptr ? *random : juce::DrawablePath());

    repaint();
}
