list(APPEND KR_PRODUCT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BarMetering.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KMetering.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HistoryGraph.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColumnPlotter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeteringComponent.cpp)
