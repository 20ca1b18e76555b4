target_sources (padmira PRIVATE
    web/API_Adaptor.cpp
    web/API_Adaptor_Deleting.cpp
    web/API_Adaptor_Account.cpp
    web/API_Adaptor_Requests.cpp
    web/API_Adaptor_Search.cpp
    web/API_Adaptor_Store.cpp
    web/ApiResult.cpp
    web/ApiResultList.cpp
    web/AutoUpdater.cpp
    web/AutoUpdaterUI.cpp
    web/Downloader.cpp
    web/JsonToJuceReader.cpp
    web/PictureSize.cpp
    web/ServiceAddresses.cpp
    web/ServiceRequestValues.cpp
    web/UrlFileMapping.cpp
    web/WebRequest.cpp)
