target_sources (padmira PRIVATE
    library/AudioTagReader.cpp
    library/LibraryFileMerge.cpp
    library/LibraryManager.cpp
    library/LibraryPathIndex.cpp
    library/LibraryReader.cpp
    library/LocalAudioFile.cpp
    library/MyScanner.cpp
    library/PackArchive.cpp
    library/PackInstaller.cpp
    library/PluginCrashRecord.cpp
    library/PluginFolderSearch.cpp
    library/Preset_Scanner.cpp
    library/ValueTreeSorter.cpp
    library/Vst3BundleCheck.cpp
    library/VW_PluginListPanel.cpp
    library/VW_PluginListPanel_Scanner.cpp
    library/VW_PluginListPanel_TableModel.cpp)
