target_sources (padmira PRIVATE
    ui/ColorShiftingComponent.cpp
    ui/CPU_Monitor.cpp
    ui/DisplayWindow.cpp
    ui/MetronomeDisplay.cpp
    ui/MetronomeWidget.cpp
    ui/MidiLevelIndicator.cpp
    ui/NotificationScreen.cpp
    ui/PaintFunctions.cpp
    ui/PositionTracker.cpp
    ui/Screen.cpp
    ui/SettingsWindow.cpp
    ui/StyleSheet.cpp
    ui/VW_Button.cpp
    ui/VW_ComboBox.cpp)
