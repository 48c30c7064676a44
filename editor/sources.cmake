list(APPEND KR_PRODUCT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KorrinLookAndFeel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainMenu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DoubleSettingComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TickSettingComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MultipleSettingComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SliderSettingComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExtraShapeButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScreenSelectorButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MenuComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Elements.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LimiterComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColorComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LimiterButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ResetButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SwitchComponent.cpp)
