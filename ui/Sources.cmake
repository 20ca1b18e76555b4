target_sources (padmira PRIVATE
    ui/ColorShiftingComponent.cpp
    ui/DisplayWindow.cpp
    ui/MidiLevelIndicator.cpp
    ui/PaintFunctions.cpp
    ui/PositionTracker.cpp
    ui/StyleSheet.cpp
    ui/VW_Button.cpp
    ui/VW_ComboBox.cpp)
