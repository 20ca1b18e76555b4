target_sources (padmira PRIVATE
    platform/SafeFileName.cpp
    platform/SpecialFolders.cpp
    platform/UptimeClock.cpp)
