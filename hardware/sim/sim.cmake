# The simulated-units build of the plug-in: the product's sources, with the process-wide unit
# manager on two built-in simulated units. A test fixture and a way to try the plug-in without
# a unit; the product's .so never contains these files.
kr_add_olvex_plugin(KrOlvexSim)
target_sources(KrOlvexSim_VST PRIVATE
    ${CMAKE_SOURCE_DIR}/modules/kr_hid/platform/SimulatedHidPlatform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimulatedOlvexUnits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimulatedUnitsEntry.cpp
    ${CMAKE_SOURCE_DIR}/metering/sim/MenuHooks.cpp)
target_include_directories(KrOlvexSim_VST PRIVATE $<TARGET_PROPERTY:KrOlvexSim,INCLUDE_DIRECTORIES>)
target_compile_definitions(KrOlvexSim_VST PRIVATE KR_SIMULATED_UNITS=1)
