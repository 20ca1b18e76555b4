target_sources (padmira PRIVATE
    platform/BoundedFileRead.cpp
    platform/CheckedXml.cpp
    platform/CheckedXmlWriter.cpp
    platform/CrashLogWriter.cpp
    platform/DecimalNumber.cpp
    platform/DisplayEventQueue.cpp
    platform/FileExchange.cpp
    platform/FileStamp.cpp
    platform/FolderMaker.cpp
    platform/JuceMidiDevices.cpp
    platform/JuceMidiOutputPort.cpp
    platform/InstanceHandOver.cpp
    platform/Launcher.cpp
    platform/LinkFreePath.cpp
    platform/ListedFileName.cpp
    platform/MessageThread.cpp
    platform/MidiDevices.cpp
    platform/MidiMessageRing.cpp
    platform/MidiOutputPort.cpp
    platform/OutsideNames.cpp
    platform/PluginXErrorHandler.cpp
    platform/SafeFileName.cpp
    platform/SoundFileAudioFormat.cpp
    platform/SpecialFolders.cpp
    platform/StringPoolLookup.cpp
    platform/SystemClock.cpp
    platform/Utf8Text.cpp
    platform/WholeNumber.cpp)

# Xlib's names (Screen, None, Status) must not reach the other sources of a unity batch, and the
# framework's headers are read here with its X headers, which a precompiled copy lacks.
set_source_files_properties (platform/DisplayEventQueue.cpp platform/PluginXErrorHandler.cpp PROPERTIES
    SKIP_UNITY_BUILD_INCLUSION ON
    SKIP_PRECOMPILE_HEADERS ON)
