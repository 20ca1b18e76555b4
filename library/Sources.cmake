target_sources (padmira PRIVATE
    library/AudioTagReader.cpp
    library/LibraryManager.cpp
    library/LibraryReader.cpp
    library/LocalAudioFile.cpp
    library/MyScanner.cpp
    library/PackInstaller.cpp
    library/Preset_Scanner.cpp
    library/ValueTreeSorter.cpp)
