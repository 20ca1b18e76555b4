target_sources (padmira PRIVATE
    core/FileReplacement.cpp
    core/LegalIdentifier.cpp
    core/MySharedData.cpp
    core/RecentMidiMessages.cpp
    core/SharedAudioSetup.cpp
    core/SharedPlayPosition.cpp
    core/ValueTreeFile.cpp)
