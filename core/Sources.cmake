target_sources (padmira PRIVATE
    core/MessageThreadRelay.cpp
    core/MidiLearner.cpp
    core/MidiMapping.cpp
    core/ParameterUnits.cpp
    core/WaveCacher.cpp
    core/WaveGenerator.cpp)
