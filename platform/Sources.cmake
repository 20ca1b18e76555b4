target_sources (padmira PRIVATE
    platform/CrashLogWriter.cpp
    platform/Launcher.cpp
    platform/SafeFileName.cpp
    platform/SpecialFolders.cpp
    platform/SystemClock.cpp)
