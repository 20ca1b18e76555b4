/*
 * Times how long a laid-out ValueTreeTable takes to take in a page of 100 result rows appended to
 * its tree one by one, when it already shows 0, 1000 or 5000 rows. Building the existing rows and
 * the table, and destroying the table, happen with timing paused, so only the appends and the row
 * count are measured.
 */
#include "screens/ValueTreeTable.h"
#include "ui/StyleSheet.h"

#include <benchmark/benchmark.h>

namespace
{
    // Sets the style sheet only when none is the default, so calls after the first change nothing.
    void installStyleSheet()
    {
        if (StyleSheet::getDefault() == nullptr)
            juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet());
    }

    juce::ValueTree resultRow (int i)
    {
        juce::ValueTree row ("object");
        row.setProperty ("id", i, nullptr);
        row.setProperty ("name", "Preset " + juce::String (i), nullptr);
        // User names cycle through 17 values, so row 20 gets "user 3".
        row.setProperty ("user_name", "user " + juce::String (i % 17), nullptr);
        row.setProperty ("preview_link", "https://service.example/media/p" + juce::String (i) + "_p.mp3", nullptr);
        return row;
    }

    /** Appends one reply's page of 100 rows, one row at a time as the search screen does, to a
        laid-out table that already shows state.range (0) rows. */
    void appendPageOfResults (benchmark::State& state)
    {
        installStyleSheet();
        const auto existing = (int) state.range (0);
        constexpr int pageSize = 100;

        for (auto _ : state)
        {
            state.PauseTiming();
            juce::ValueTree rows ("results");

            for (int i = 0; i < existing; ++i)
                rows.appendChild (resultRow (i), nullptr);

            auto table = std::make_unique<ValueTreeTable> (rows);
            table->setColumns ({ "name", "user_name" });
            table->setBounds (0, 0, 400, 300);
            state.ResumeTiming();

            // Ids continue after the existing rows: with 1000 existing, the page gets ids 1000 to
            // 1099.
            for (int i = 0; i < pageSize; ++i)
                rows.appendChild (resultRow (existing + i), nullptr);

            benchmark::DoNotOptimize (table->getNumRows());

            state.PauseTiming();
            table.reset();
            state.ResumeTiming();
        }

        // Reports throughput in rows, 100 per iteration.
        state.SetItemsProcessed (state.iterations() * pageSize);
    }
} // namespace

BENCHMARK (appendPageOfResults)->Arg (0)->Arg (1000)->Arg (5000)->Unit (benchmark::kMillisecond);
