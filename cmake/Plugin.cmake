# The plug-in and its shared-code library.
#
# juce_add_plugin makes one static library, Tonveil, that holds all product
# code together with the framework modules; every plug-in format, the tests,
# the benchmarks and the tools link that one library, so everything runs the
# code that ships, compiled once with one set of flags.

set(TONVEIL_FORMATS VST3 LV2 Standalone)
if(TONVEIL_AAX_SDK_PATH)
    juce_set_aax_sdk_path("${TONVEIL_AAX_SDK_PATH}")
    list(APPEND TONVEIL_FORMATS AAX)
endif()

juce_add_plugin(Tonveil
    PRODUCT_NAME "Halvo Tonveil"
    PLUGIN_NAME "Halvo Tonveil"
    COMPANY_NAME "Orvane"
    DESCRIPTION "Halvo Tonveil"
    VERSION 1.0.3
    BUNDLE_ID "com.orvane.tonveil"
    AAX_IDENTIFIER "com.orvane.tonveil"
    PLUGIN_MANUFACTURER_CODE Orvn
    PLUGIN_CODE Tvl1
    AAX_CATEGORY ePlugInCategory_None
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    LV2URI "urn:orvane:tonveil"
    VST3_CATEGORIES Fx EQ
    FORMATS ${TONVEIL_FORMATS})

# The framework's LV2 client describes a discrete parameter with its own
# range but gives its scale points normalised values (0, 0.5, 1 for a
# three-entry choice of range 0 to 2), so a host that offers the entries as a
# menu selects the wrong ones. The description is written by a post-build
# step of the LV2 target; this one, added after it, runs after it on every
# link and puts each scale point at the value of its entry in that range.
if(TARGET Tonveil_LV2)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_custom_command(TARGET Tonveil_LV2 POST_BUILD
        COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/scripts/fix_lv2_scale_points.py"
                "$<TARGET_FILE_DIR:Tonveil_LV2>/dsp.ttl"
        VERBATIM)
endif()

# The framework's LV2 helper loads the built plug-in to write its description:
# in a sanitizer build it runs instrumented, so it needs the tests' options.
if(TARGET juce_lv2_helper)
    tonveil_add_sanitizer_defaults(juce_lv2_helper)
endif()

file(GLOB TONVEIL_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/engine/*.cpp"
    "${CMAKE_SOURCE_DIR}/engine/*.h"
    "${CMAKE_SOURCE_DIR}/svgkit/*.cpp"
    "${CMAKE_SOURCE_DIR}/svgkit/*.h"
    "${CMAKE_SOURCE_DIR}/editor/*.cpp"
    "${CMAKE_SOURCE_DIR}/editor/*.h"
    "${CMAKE_SOURCE_DIR}/plugin/*.cpp"
    "${CMAKE_SOURCE_DIR}/plugin/*.h")

# The file-system watcher: the real efsw where the system has it, otherwise
# the project's own inotify layer with the same interface.
option(TONVEIL_USE_SYSTEM_EFSW "Use an installed efsw instead of the built-in layer" OFF)
if(TONVEIL_USE_SYSTEM_EFSW)
    find_package(efsw REQUIRED)
    target_link_libraries(Tonveil PUBLIC efsw::efsw)
else()
    file(GLOB TONVEIL_EFSW_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/external/efsw/src/*.cpp")
    list(APPEND TONVEIL_SOURCES ${TONVEIL_EFSW_SOURCES})
    target_include_directories(Tonveil PUBLIC "${CMAKE_SOURCE_DIR}/external/efsw/include")
endif()

# The SVG renderer.
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0 cairo)
target_sources(Tonveil PRIVATE ${TONVEIL_SOURCES})

target_include_directories(Tonveil PUBLIC "${CMAKE_SOURCE_DIR}")

# The band filters' own cascade must round exactly as the framework's filter
# does: no multiply-add may be fused in one and not the other, whatever the
# target processor offers. Public, so the tests' reference chains agree too.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(Tonveil PUBLIC -ffp-contract=off)
endif()

target_compile_definitions(Tonveil
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JucePlugin_LV2URI="urn:orvane:tonveil")

include(cmake/Resources.cmake)

# The framework modules are linked privately: their sources are compiled into
# this library only. Linking them publicly would compile every module again
# into each target that links the library.
target_link_libraries(Tonveil
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_recommended_warning_flags
    PUBLIC
        TonveilResources
        juce::juce_recommended_config_flags
        PkgConfig::TONVEIL_SYSLIBS
        PkgConfig::RSVG)

# What the tests, benchmarks and tools link: the library, with the module
# headers it was compiled against (as the framework does for its plug-in
# format targets).
add_library(TonveilLib INTERFACE)
target_link_libraries(TonveilLib INTERFACE Tonveil)
target_include_directories(TonveilLib INTERFACE $<TARGET_PROPERTY:Tonveil,INCLUDE_DIRECTORIES>)
