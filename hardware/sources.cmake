list(APPEND KR_PRODUCT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/HidFrames.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HidManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HidBridge.cpp)
# libudev, which kr_hid's hidraw platform needs, comes with the module (its linuxPackages).
