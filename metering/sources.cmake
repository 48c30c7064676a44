list(APPEND KR_PRODUCT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BarDrawing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GRComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ClipComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LevelComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SourceButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BarMetering.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KMetering.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HistoryGraph.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColumnPlotter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeteringComponent.cpp)
