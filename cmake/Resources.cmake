# Embedded data: XML presets, SVG artwork and the two bold typefaces.
# The typefaces come from the system's URW base fonts and are copied into the
# build tree under the names the code uses; they are never committed.

set(TONVEIL_FONT_DIR "/usr/share/fonts/opentype/urw-base35" CACHE PATH "Folder holding NimbusSans-Bold.otf and NimbusSansNarrow-Bold.otf")

file(GLOB TONVEIL_RESOURCE_FILES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/resources/*.xml"
    "${CMAKE_SOURCE_DIR}/resources/*.svg")

# juce_add_binary_data regenerates only when its list of inputs changes, not
# when an input's content does. Re-running the configure step on any change
# rewrites that list, so an edited preset or image is always compiled in.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TONVEIL_RESOURCE_FILES})

set(TONVEIL_FONT_FILES)
foreach(pair "NimbusSans-Bold.otf:fontBold.otf" "NimbusSansNarrow-Bold.otf:fontBoldCondensed.otf")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 systemName)
    list(GET pair 1 embeddedName)
    if(NOT EXISTS "${TONVEIL_FONT_DIR}/${systemName}")
        message(FATAL_ERROR "${TONVEIL_FONT_DIR}/${systemName} is missing: run scripts/setup.sh (package fonts-urw-base35)")
    endif()
    configure_file("${TONVEIL_FONT_DIR}/${systemName}" "${CMAKE_BINARY_DIR}/fonts/${embeddedName}" COPYONLY)
    list(APPEND TONVEIL_FONT_FILES "${CMAKE_BINARY_DIR}/fonts/${embeddedName}")
endforeach()

juce_add_binary_data(TonveilResources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${TONVEIL_RESOURCE_FILES} ${TONVEIL_FONT_FILES})
set_target_properties(TonveilResources PROPERTIES POSITION_INDEPENDENT_CODE ON)
