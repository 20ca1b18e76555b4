target_sources (padmira PRIVATE
    ui/AP_Editor.cpp
    ui/AudioSettingsLayout.cpp
    ui/ColorShiftingComponent.cpp
    ui/DisplayWindow.cpp
    ui/PaintFunctions.cpp
    ui/PositionTracker.cpp
    ui/StyleSheet.cpp
    ui/TempWindow.cpp
    ui/VW_AudioDevSelector.cpp
    ui/VW_Button.cpp
    ui/VW_ComboBox.cpp)
