target_sources (padmira PRIVATE
    screens/CustomTree.cpp
    screens/CustomTreeComponent.cpp
    screens/ItemRows.cpp
    screens/LibraryTreeItem.cpp
    screens/LibraryView.cpp
    screens/PresetDeleteRequest.cpp)
