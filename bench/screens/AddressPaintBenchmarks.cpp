#include "screens/CustomTreeComponent.h"
#include "screens/ValueTreeTable.h"
#include "support/LocalTestService.h"
#include "support/MessagePump.h"
#include "ui/StyleSheet.h"
#include "web/AutoUpdaterUI.h"
#include "web/ServiceAddresses.h"

#include <benchmark/benchmark.h>

namespace
{
    void useTheProgramsLook()
    {
        if (StyleSheet::getDefault() == nullptr)
            juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet());
    }

    /** A reply's address field of the given length: letters only (no "://", the framework's
        slowest case), or a secure address whose path is that long. */
    juce::String addressOfLength (int characters, bool secure)
    {
        const juce::String start (secure ? "https://service.example/" : "");
        return start + juce::String::repeatedString ("a", characters - start.length());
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

    /** One paint of the update panel whose one row's "download" holds state.range (0) letters,
        without "://" (range 1 = 0) or after a secure address's start (1). The panel repaints
        every 66 ms. */
    void paintUpdatePanelWithALongDownloadAddress (benchmark::State& state)
    {
        useTheProgramsLook();
        LocalTestService service;
        service.activate();

        const auto download = addressOfLength ((int) state.range (0), state.range (1) != 0);
        LocalTestService::Script versions;
        versions.body = ("[{\"product\": \"VW Tool\", \"version\": \"1.0\", \"download\": " + juce::JSON::toString (download) + "}]").toStdString();
        versions.contentType = "application/json";
        service.script (API_Adaptor::currentVersionsPath, versions);

        AutoUpdaterUI panel { juce::ValueTree ("userData") };

        if (! pumpMessagesUntil ([&panel] { return panel.getNumRows() == 1; }, 10000))
        {
            state.SkipWithError ("the panel's rows did not arrive");
            return;
        }

        paintWholeRepeatedly (state, panel);
        ServiceAddresses::setActive (ServiceAddresses());
    }

    /** One paint of a library row whose "preview_link" (0), or the preview link of its asset
        data (1), holds state.range (1) letters without "://". */
    void paintLibraryRowWithALongPreviewLink (benchmark::State& state)
    {
        useTheProgramsLook();
        const auto link = addressOfLength ((int) state.range (1), false);
        juce::ValueTree node ("Preset");
        node.setProperty ("preset_name", "Lead", nullptr);

        if (state.range (0) == 0)
            node.setProperty ("preview_link", link, nullptr);
        else
            node.appendChild (juce::ValueTree ("asset").setProperty ("preview_link", link, nullptr), nullptr);

        CustomTreeComponent row (node);
        row.setBounds (0, 0, 300, 20);
        paintWholeRepeatedly (state, row);
    }

    /** One paint of the item table whose one row holds state.range (1) characters in its
        "download_link" (0), "preview_link" (1) or "path" (2), after a secure address's start. */
    void paintItemTableWithALongAddress (benchmark::State& state)
    {
        useTheProgramsLook();
        const char* fields[] { "download_link", "preview_link", "path" };

        juce::ValueTree rows ("results");
        rows.appendChild (juce::ValueTree ("object")
                              .setProperty ("name", "Lead", nullptr)
                              .setProperty (fields[state.range (0)], addressOfLength ((int) state.range (1), true), nullptr),
                          nullptr);

        ValueTreeTable table (rows);
        table.setColumns ({ "name", "user_name" });
        table.setBounds (0, 0, 400, 300);
        table.getTable().updateContent();
        paintWholeRepeatedly (state, table);
    }

    /** The address rule on a reply's text of state.range (0) characters. */
    void judgeAReplysAddress (benchmark::State& state)
    {
        const auto text = addressOfLength ((int) state.range (0), true);

        for (auto _ : state)
            benchmark::DoNotOptimize (ServiceAddresses::urlFor (text));
    }

    /** The longest text the rule takes, in the framework's slowest shapes: its most form
        fields (0), or escapes in one field's value (1). */
    juce::String longestAddressOfShape (int shape)
    {
        const juce::String start ("https://service.example/a?a=");
        const auto room = ServiceAddresses::longestAddress - start.length();
        const auto fields = ServiceAddresses::mostFormFields - 1;
        const auto unit = shape == 0 ? "&" + juce::String::repeatedString ("b", room / fields - 1) : juce::String ("%20");
        return start + juce::String::repeatedString (unit, room / unit.length());
    }

    /** The address of such a text and the place its download takes: once per row, when a
        reply arrives. */
    void makeTheLongestAddress (benchmark::State& state)
    {
        const auto text = longestAddressOfShape ((int) state.range (0));

        for (auto _ : state)
            benchmark::DoNotOptimize (ServiceAddresses::urlFor (text).getSubPath (false));
    }

    /** Such an address written out whole, as a request sends it and the preview player names
        what it plays. */
    void writeTheLongestAddress (benchmark::State& state)
    {
        const auto url = ServiceAddresses::urlFor (longestAddressOfShape ((int) state.range (0)));

        for (auto _ : state)
            benchmark::DoNotOptimize (url.toString (true));
    }
} // namespace

BENCHMARK (paintUpdatePanelWithALongDownloadAddress)
    ->ArgsProduct ({ { 10000, 30000, 100000, 1 << 20, 10 << 20 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (paintLibraryRowWithALongPreviewLink)
    ->ArgsProduct ({ { 0, 1 }, { 16384, 65536, 1 << 20, 10 << 20 } })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (judgeAReplysAddress)->Arg (100)->Arg (10 << 20)->Unit (benchmark::kMicrosecond);
BENCHMARK (makeTheLongestAddress)->DenseRange (0, 1)->Unit (benchmark::kMillisecond);
BENCHMARK (writeTheLongestAddress)->DenseRange (0, 1)->Unit (benchmark::kMillisecond);
BENCHMARK (paintItemTableWithALongAddress)
    ->ArgsProduct ({ { 0, 1, 2 }, { 1 << 20, 10 << 20 } })
    ->Unit (benchmark::kMillisecond);
