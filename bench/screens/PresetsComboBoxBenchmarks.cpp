#include "core/PresetFile.h"
#include "screens/PresetsComboBox.h"

#include <benchmark/benchmark.h>

namespace
{
    /** n programs named as the preset files are, spread evenly over the packs. */
    struct PresetLists
    {
        PresetLists (int count, int numPacks)
        {
            for (int i = 0; i < count; ++i)
                names.add ("Preset " + juce::String (i));

            names.sort (true);

            for (int p = 0; p < numPacks; ++p)
            {
                PresetsComboBox::PackFiles pack { "Pack " + juce::String (p), {} };

                for (int i = p; i < count; i += numPacks)
                    pack.files.add ("preset " + juce::String (i)); // another case, as files may be

                pack.files.sortNatural();
                packs.push_back (pack);
            }

            packs.push_back ({});
        }

        juce::StringArray names;
        std::vector<PresetsComboBox::PackFiles> packs;
    };

    /** The chooser's menu as it is rebuilt before every popup: range(0) presets in range(1)
        packs (0: the flat menu), each sub-menu with a copy of an icon.
    */
    void presetMenuBuild (benchmark::State& state)
    {
        const PresetLists lists ((int) state.range (0), (int) state.range (1));
        const auto flat = state.range (1) == 0;

        juce::Path square;
        square.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
        juce::DrawablePath icon;
        icon.setPath (square);

        for (auto _ : state)
        {
            juce::PopupMenu menu;
            PresetsComboBox::fillMenu (menu, lists.names, 7, flat ? std::vector<PresetsComboBox::PackFiles>() : lists.packs, &icon);
            benchmark::DoNotOptimize (menu.getNumItems());
        }

        const auto shape = flat ? juce::String ("flat") : juce::String (state.range (1)) + " packs";
        state.SetLabel ((juce::String (state.range (0)) + " presets, " + shape).toStdString());
    }

    /** The file names that each rebuild reads from the pack folders (20 ".fx" files in each of 50
        folders, in a temporary folder): the other half of a rebuild's cost.
    */
    void presetMenuFolderReads (benchmark::State& state)
    {
        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("padmira-chooser-bench", {}, false);

        for (int i = 0; i < 1000; ++i)
        {
            const auto file = root.getChildFile ("Pack " + juce::String (i % 50)).getChildFile ("Preset " + juce::String (i) + ".fx");
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("<Preset/>");
        }

        for (auto _ : state)
        {
            int count = 0;

            for (int p = 0; p < 50; ++p)
            {
                juce::StringArray names;

                for (const auto& f : PresetFile::findAll (root.getChildFile ("Pack " + juce::String (p)), false))
                    names.add (PresetFile::nameOf (f));

                names.sortNatural();
                count += names.size();
            }

            benchmark::DoNotOptimize (count);
        }

        root.deleteRecursively();
        state.SetLabel ("1000 preset files in 50 pack folders");
    }
}

BENCHMARK (presetMenuBuild)->Args ({ 1000, 50 })->Args ({ 1000, 0 })->Args ({ 100, 5 })->Unit (benchmark::kMillisecond);
BENCHMARK (presetMenuFolderReads)->Unit (benchmark::kMillisecond);
