#include "screens/CustomTreeComponent.h"
#include "screens/NewsItem.h"
#include "screens/ValueTreeTable.h"
#include "ui/DisplayWindow.h"
#include "ui/StyleSheet.h"

#include <benchmark/benchmark.h>

namespace
{
    void useTheProgramsLook()
    {
        if (StyleSheet::getDefault() == nullptr)
            juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet());
    }

    /** 10 MB of a reply's text, in words and lines. */
    juce::String tenMegabytesOfReplyText()
    {
        static const auto text = juce::String::repeatedString ("warm lead pad\n", 10 * 1024 * 1024 / 14);
        return text;
    }

    /** Repaints of a component, whole, into an image of its size. */
    void paintWholeRepeatedly (benchmark::State& state, juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            component.paintEntireComponent (g, true);
        }
    }

    /** One paint of the item table whose one row holds 10 MB in its name (0) or user (1). */
    void paintItemTableWithATenMegabyteField (benchmark::State& state)
    {
        useTheProgramsLook();
        const char* fields[] { "name", "user_name" };

        juce::ValueTree rows ("results");
        rows.appendChild (juce::ValueTree ("object").setProperty (fields[state.range (0)], tenMegabytesOfReplyText(), nullptr), nullptr);

        ValueTreeTable table (rows);
        table.setColumns ({ "name", "user_name" });
        table.setBounds (0, 0, 400, 300);
        paintWholeRepeatedly (state, table);
    }

    /** One paint of a library row whose pack name is 10 MB. */
    void paintLibraryRowWithATenMegabyteName (benchmark::State& state)
    {
        useTheProgramsLook();
        CustomTreeComponent row (juce::ValueTree ("pack").setProperty ("name", tenMegabytesOfReplyText(), nullptr));
        row.setBounds (0, 0, 300, 20);
        paintWholeRepeatedly (state, row);
    }

    /** One paint of a news card whose headline (0), body (1) or action (2) is 10 MB. */
    void paintNewsCardWithATenMegabyteField (benchmark::State& state)
    {
        useTheProgramsLook();
        const char* fields[] { "headline", "body", "action" };

        NewsItem card (juce::ValueTree ("news").setProperty (fields[state.range (0)], tenMegabytesOfReplyText(), nullptr));
        card.setBounds (0, 0, 366, 150);
        paintWholeRepeatedly (state, card);
    }

    /** The text a notice shows of a 10 MB refusal. */
    void noticeTextOfATenMegabyteRefusal (benchmark::State& state)
    {
        const auto text = tenMegabytesOfReplyText();

        for (auto _ : state)
            benchmark::DoNotOptimize (DisplayWindow::shownText (text));
    }
} // namespace

BENCHMARK (paintItemTableWithATenMegabyteField)->DenseRange (0, 1)->Unit (benchmark::kMillisecond);
BENCHMARK (paintLibraryRowWithATenMegabyteName)->Unit (benchmark::kMillisecond);
BENCHMARK (paintNewsCardWithATenMegabyteField)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
BENCHMARK (noticeTextOfATenMegabyteRefusal)->Unit (benchmark::kMillisecond);
