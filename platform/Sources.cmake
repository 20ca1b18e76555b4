target_sources (padmira PRIVATE
    platform/SpecialFolders.cpp)
