list(APPEND KR_PRODUCT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KorrinLookAndFeel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainMenu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MenuBarButtons.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MenuComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginEditor.cpp)
