target_sources (padmira PRIVATE
    screens/LoginLayout.cpp
    screens/NewsItem.cpp
    screens/NewsList.cpp)
