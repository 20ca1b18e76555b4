target_sources (padmira PRIVATE
    screens/ProfileEdit.cpp
    screens/ProfileText.cpp
    screens/UserImageBox.cpp
    screens/UserInfoBox.cpp
    screens/UserProfileLayout.cpp)
