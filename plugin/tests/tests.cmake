kr_add_gtest(plugin_tests
    ${CMAKE_CURRENT_LIST_DIR}/ParamCatalogueTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginInstanceTests.cpp)
