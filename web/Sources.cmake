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
    web/ObjectReply.cpp
    web/PictureDecoder.cpp
    web/PictureSize.cpp
    web/ServiceAddresses.cpp
    web/ServiceRequestValues.cpp
    web/UrlFileMapping.cpp
    web/WebRequest.cpp)

# libjpeg's header defines global types and macros (UINT8, INT32, GLOBAL, LOCAL, TRUE) that
# must not reach the other sources of a unity batch.
set_source_files_properties (web/PictureDecoder.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
