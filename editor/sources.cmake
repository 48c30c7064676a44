list(APPEND KR_PRODUCT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KorrinLookAndFeel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StackBlur.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KrSnapshots.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KrSnapshotsAnimated.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginEditor.cpp)
