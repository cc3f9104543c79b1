# Warnings are for this project's own code. The framework's module sources
# are compiled with warnings off, and its module folder is a system include
# folder for every target, so that its headers stay quiet where this
# project's code includes them (GCC 12 reports dozens of dangling-pointer
# false positives inside the framework's listener lists).
#
# Runs once every folder has declared its targets, since module sources are
# compiled inside whichever folder's target links a module, and source file
# properties are per folder.

function(_tonveil_collect_folders folder outVar)
    set(folders "${folder}")
    get_property(children DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    foreach(child IN LISTS children)
        _tonveil_collect_folders("${child}" childFolders)
        list(APPEND folders ${childFolders})
    endforeach()
    set(${outVar} ${folders} PARENT_SCOPE)
endfunction()

function(tonveil_quiet_framework_warnings)
    get_property(modules GLOBAL PROPERTY _juce_module_names)

    # The plug-in clients are interface libraries of their own beside the
    # modules.
    set(frameworkTargets ${modules} juce_audio_plugin_client_utils)
    foreach(kind IN ITEMS VST3 LV2 Standalone AAX AU AUv3 Unity VST)
        list(APPEND frameworkTargets juce_audio_plugin_client_${kind})
    endforeach()

    set(frameworkSources)
    set(moduleFolders)
    foreach(target IN LISTS frameworkTargets)
        if(NOT TARGET ${target})
            continue()
        endif()
        get_target_property(sources ${target} INTERFACE_SOURCES)
        if(sources)
            list(APPEND frameworkSources ${sources})
        endif()
        get_target_property(moduleFolder ${target} INTERFACE_JUCE_MODULE_PATH)
        if(moduleFolder)
            list(APPEND moduleFolders "${moduleFolder}")
        endif()
    endforeach()
    list(FILTER frameworkSources INCLUDE REGEX "\\.(c|cpp|mm)$")
    list(REMOVE_DUPLICATES moduleFolders)

    _tonveil_collect_folders("${CMAKE_SOURCE_DIR}" folders)
    set_source_files_properties(${frameworkSources} DIRECTORY ${folders} PROPERTIES COMPILE_OPTIONS "-w")

    # Targets that reach the framework's headers only through the product
    # library's include folders, not by linking a module, need the folder
    # marked too.
    foreach(target IN LISTS modules ITEMS TonveilLib)
        if(TARGET ${target})
            set_property(TARGET ${target} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${moduleFolders})
        endif()
    endforeach()
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tonveil_quiet_framework_warnings)
