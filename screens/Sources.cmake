target_sources (padmira PRIVATE
    screens/CellComponent.cpp
    screens/PresetDeleteRequest.cpp
    screens/ValueTreeTable.cpp)
