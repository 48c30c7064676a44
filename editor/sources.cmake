list(APPEND KR_PRODUCT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KorrinLookAndFeel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainMenu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MenuComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Elements.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LimiterComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColorComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SwitchComponent.cpp)
