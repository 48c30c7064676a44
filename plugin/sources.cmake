list(APPEND KR_PRODUCT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ParamData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParamsManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HistoryBuffers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UndoManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginInstance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginState.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PresetDialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StateChunk.cpp)
