target_sources (padmira PRIVATE
    library/LibraryManager.cpp
    library/LibraryReader.cpp)
