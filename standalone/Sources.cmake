# The standalone program's application and main window, built once for the program and its
# tests; the program adds JUCE's entry point (CreateApplication.cpp) on its own.

add_library (padmira_standalone STATIC
    ${PROJECT_SOURCE_DIR}/standalone/VW_PluginStandaloneApp.cpp
    ${PROJECT_SOURCE_DIR}/standalone/VW_Plugin_Standalone_Window.cpp)

target_link_libraries (padmira_standalone
    PUBLIC padmira
    PRIVATE padmira_warnings)

padmira_compile_fast (padmira_standalone)
