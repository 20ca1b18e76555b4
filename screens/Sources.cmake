target_sources (padmira PRIVATE
    screens/PresetsComboBox.cpp)
