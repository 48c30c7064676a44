# The product's VST 2 plug-in: its code (the JUCE target <target>, a static library of the
# framework, JUCE and the product's sources) and the VST 2 module <target>_VST around it.

# Each product folder lists its own sources in sources.cmake (appending to KR_PRODUCT_SOURCES).
set(KR_PRODUCT_SOURCES)
# A folder listed here without its sources.cmake stops the build.
foreach(folder plugin hardware editor metering resources)
    include(${CMAKE_SOURCE_DIR}/${folder}/sources.cmake)
endforeach()

function(kr_add_olvex_plugin target)
    juce_add_plugin(${target}
        PRODUCT_NAME "${target}"
        PLUGIN_NAME "KR Olvex"
        DESCRIPTION "KR Olvex"
        COMPANY_NAME "Korrin"
        VERSION ${PROJECT_VERSION}
        PLUGIN_MANUFACTURER_CODE Korr
        PLUGIN_CODE Kolx
        FORMATS VST
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        VST2_CATEGORY kPlugCategEffect
        COPY_PLUGIN_AFTER_BUILD FALSE)

    # fst.h's #warning lines and the opcodes it marks deprecated are not ours to fix: JUCE's VST 2
    # wrapper uses them, and the project's warnings stay readable without them.
    target_compile_definitions(${target} PUBLIC FST_DONT_DEPRECATE_UNKNOWN)
    target_compile_options(${target}_VST PRIVATE -Wno-cpp)
    kr_use_framework_vst2_entry(${target}_VST)
    kr_sanitized_module(${target}_VST)

    target_sources(${target} PRIVATE ${KR_PRODUCT_SOURCES})
    # The product's and the framework's sources all read JUCE's headers: parsed once for them.
    # JUCE's own module sources set switches of their own before they read them, so they are
    # compiled as they come.
    target_precompile_headers(${target} PRIVATE
        <juce_audio_processors/juce_audio_processors.h>
        <juce_gui_extra/juce_gui_extra.h>)
    file(GLOB _kr_juce_module_sources ${JUCE_MODULES_DIR}/*/*.cpp ${JUCE_MODULES_DIR}/*/*.mm)
    set_source_files_properties(${_kr_juce_module_sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    kr_set_project_warnings(${KR_PRODUCT_SOURCES})
    target_compile_definitions(${target} PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_XRANDR=1)
    target_link_libraries(${target}
        PRIVATE
            ${KR_FRAMEWORK_MODULES}
            ${KR_PRODUCT_LIBRARIES}
            juce::juce_audio_processors
            juce::juce_gui_extra
        PUBLIC
            juce::juce_recommended_config_flags)
endfunction()

# A VST 2 module's entry point: JUCE's, compiled under another name, behind one of the
# framework's (KrVst2Entry.cpp), which hands effClose on a thread other than the message thread
# on to the message thread or a thread of its own, where JUCE's client would wait for the host
# GUI thread's next idle call.
function(kr_use_framework_vst2_entry target)
    target_compile_definitions(${target} PRIVATE VSTPluginMain=krJuceVSTPluginMain)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/modules/kr_core/plugin/KrVst2Entry.cpp)
endfunction()
