target_sources (padmira PRIVATE
    screens/CellComponent.cpp
    screens/CustomTree.cpp
    screens/CustomTreeComponent.cpp
    screens/ItemRows.cpp
    screens/LibraryTreeItem.cpp
    screens/LibraryView.cpp
    screens/LoginLayout.cpp
    screens/NewsItem.cpp
    screens/NewsList.cpp
    screens/PresetDeleteRequest.cpp
    screens/PresetsComboBox.cpp
    screens/ProfileEdit.cpp
    screens/ProfileText.cpp
    screens/UserImageBox.cpp
    screens/UserInfoBox.cpp
    screens/UserProfileLayout.cpp
    screens/ValueTreeTable.cpp)
