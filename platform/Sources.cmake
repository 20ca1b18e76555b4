target_sources (padmira PRIVATE
    platform/CheckedXml.cpp
    platform/CrashLogWriter.cpp
    platform/JuceMidiDevices.cpp
    platform/JuceMidiOutputPort.cpp
    platform/InstanceHandOver.cpp
    platform/Launcher.cpp
    platform/LinkFreePath.cpp
    platform/MessageThread.cpp
    platform/MidiDevices.cpp
    platform/MidiMessageRing.cpp
    platform/MidiOutputPort.cpp
    platform/SafeFileName.cpp
    platform/SoundFileAudioFormat.cpp
    platform/SpecialFolders.cpp
    platform/SystemClock.cpp
    platform/Utf8Text.cpp
    platform/WholeNumber.cpp)
