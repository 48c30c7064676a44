# Pictures and typefaces compiled into the plug-in.
#
# The typefaces come from Debian's fonts-lato. The pictures are drawn by kr_draw_pictures
# (resources/tools) and kept as PNG files beside it; after changing the drawing, build the
# kr_redraw_pictures target to write them again (the resource tests fail until then).

find_file(KR_LATO_REGULAR Lato-Regular.ttf PATHS /usr/share/fonts/truetype/lato NO_DEFAULT_PATH REQUIRED)
find_file(KR_LATO_BOLD Lato-Bold.ttf PATHS /usr/share/fonts/truetype/lato NO_DEFAULT_PATH REQUIRED)

set(KR_PICTURE_FILES
    ${CMAKE_CURRENT_LIST_DIR}/pictures/ButtonFace.png
    ${CMAKE_CURRENT_LIST_DIR}/pictures/KMeterBar.png
    ${CMAKE_CURRENT_LIST_DIR}/pictures/ClipBar.png
    ${CMAKE_CURRENT_LIST_DIR}/pictures/GainReductionBar.png
    ${CMAKE_CURRENT_LIST_DIR}/pictures/LevelBar.png
    ${CMAKE_CURRENT_LIST_DIR}/pictures/Logo.png)

juce_add_binary_data(KrOlvexResources
    NAMESPACE BinaryData
    HEADER_NAME BinaryData.h
    SOURCES ${KR_PICTURE_FILES} ${KR_LATO_REGULAR} ${KR_LATO_BOLD})

# JUCE's generator depends only on its list of input files: redrawn pictures must rebuild the
# arrays too.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/juce_binarydata_KrOlvexResources/JuceLibraryCode/BinaryData1.cpp
    APPEND DEPENDS ${KR_PICTURE_FILES})

list(APPEND KR_PRODUCT_LIBRARIES KrOlvexResources)
list(APPEND KR_PRODUCT_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Resources.cpp)

# Built only on demand (kr_redraw_pictures); the resource tests compile the drawing code itself.
juce_add_console_app(kr_draw_pictures PRODUCT_NAME kr_draw_pictures)
set_target_properties(kr_draw_pictures PROPERTIES EXCLUDE_FROM_ALL TRUE)
target_sources(kr_draw_pictures PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tools/DrawPictures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tools/PictureDrawing.cpp)
target_compile_definitions(kr_draw_pictures PRIVATE JUCE_USE_CURL=0 JUCE_WEB_BROWSER=0)
kr_set_project_warnings(${CMAKE_CURRENT_LIST_DIR}/tools/DrawPictures.cpp ${CMAKE_CURRENT_LIST_DIR}/tools/PictureDrawing.cpp)
target_link_libraries(kr_draw_pictures PRIVATE juce::juce_graphics juce::juce_recommended_config_flags)

add_custom_target(kr_redraw_pictures
    COMMAND kr_draw_pictures ${CMAKE_CURRENT_LIST_DIR}/pictures ${KR_LATO_BOLD}
    COMMENT "Drawing the window's pictures into resources/pictures"
    VERBATIM)
