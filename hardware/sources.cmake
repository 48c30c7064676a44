list(APPEND KR_PRODUCT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/HidFrames.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HidManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HidBridge.cpp)

# The hidraw units are followed through a udev monitor.
find_package(PkgConfig REQUIRED)
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
list(APPEND KR_PRODUCT_LIBRARIES PkgConfig::UDEV)
