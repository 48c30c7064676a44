kr_add_gtest(resource_tests
    ${CMAKE_CURRENT_LIST_DIR}/ResourceTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tools/PictureDrawing.cpp)
