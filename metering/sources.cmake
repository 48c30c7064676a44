list(APPEND KR_PRODUCT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BarMetering.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeteringComponent.cpp)
