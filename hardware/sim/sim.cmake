# The simulated-units build of the plug-in: the product's compiled code (the KrOlvex library,
# JUCE included) with the process-wide unit manager on two built-in simulated units. A test
# fixture and a way to try the plug-in without a unit; the product's .so never contains these
# files. The module is made as JUCE makes the product's VST 2 module.
add_library(KrOlvexSim_VST MODULE
    ${CMAKE_SOURCE_DIR}/modules/kr_hid/platform/SimulatedHidPlatform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimulatedOlvexUnits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimulatedUnitsEntry.cpp
    ${CMAKE_SOURCE_DIR}/metering/sim/MenuHooks.cpp)
target_include_directories(KrOlvexSim_VST PRIVATE $<TARGET_PROPERTY:KrOlvex,INCLUDE_DIRECTORIES>)
target_compile_definitions(KrOlvexSim_VST PRIVATE KR_SIMULATED_UNITS=1)
target_compile_options(KrOlvexSim_VST PRIVATE ${KR_WARNINGS} -Wno-cpp)
target_link_libraries(KrOlvexSim_VST PRIVATE KrOlvex juce::juce_audio_plugin_client_VST)
target_link_options(KrOlvexSim_VST PRIVATE "-Wl,--no-undefined")
kr_use_framework_vst2_entry(KrOlvexSim_VST)
kr_sanitized_module(KrOlvexSim_VST)
set_target_properties(KrOlvexSim_VST PROPERTIES
    OUTPUT_NAME KrOlvexSim
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/KrOlvexSim_artefacts/$<CONFIG>/VST
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
