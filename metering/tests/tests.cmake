kr_add_gtest(metering_tests
    ${CMAKE_CURRENT_LIST_DIR}/BarMeteringTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KMeteringTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HistoryGraphTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColumnPlotterTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RepaintTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeteringComponentTests.cpp)
