target_sources (padmira PRIVATE
    core/FileReplacement.cpp
    core/LegalIdentifier.cpp
    core/MessageThreadRelay.cpp
    core/MidiLearner.cpp
    core/MidiMapping.cpp
    core/MidiParam.cpp
    core/MySharedData.cpp
    core/ObjectWithParamArray.cpp
    core/ParameterAutomator.cpp
    core/ParameterUnits.cpp
    core/ParameterValueObject.cpp
    core/RecentMidiMessages.cpp
    core/SharedAudioSetup.cpp
    core/SharedPlayPosition.cpp
    core/ValueTreeFile.cpp
    core/WaveCacher.cpp
    core/WaveGenerator.cpp)
