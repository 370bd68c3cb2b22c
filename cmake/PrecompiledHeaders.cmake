# Precompiled headers: the JUCE module headers, the protocol layer's widest headers and (for the
# test programs) gtest's are parsed once per build in up to four small holder targets (core,
# core_tests, ui, ui_tests), and every one of our targets reuses one of them. Which one
# follows from what the target links, at the end of the configure (so targets added later are
# covered). A target whose flags could differ from its holder's (definitions other than
# STRUMWELL_*, compile options of its own, libraries not listed below) compiles without one.
# With a compiler launcher (ccache) the default is off: ccache cannot cache compiles that use a PCH.
include_guard(GLOBAL)

if(CMAKE_CXX_COMPILER_LAUNCHER OR CMAKE_DISABLE_PRECOMPILE_HEADERS)
    set(STRUMWELL_PCH_DEFAULT OFF)
else()
    set(STRUMWELL_PCH_DEFAULT ON)
endif()
option(STRUMWELL_PCH "Precompile the JUCE, gtest and widest protocol headers once for all targets" ${STRUMWELL_PCH_DEFAULT})

# The libraries a target may link and still reuse a holder: their usage requirements either come
# with the holder or touch no header in it (cpp-httplib's, benchmark's definitions).
set(STRUMWELL_PCH_LIBRARIES
    juce_modules strumwell_options strumwell_core strumwell_sim strumwell_ui strumwell_pictures
    strumwell_test_support strumwell_test_main strumwell_fuzz_replay_main
    GTest::gtest GTest::gmock GTest::GTest GTest::Main GTest::gtest_main GTest::gmock_main
    PkgConfig::CPPHTTPLIB benchmark::benchmark ZLIB::ZLIB X11::X11 Threads::Threads)

set(STRUMWELL_PCH_STD_HEADERS
    <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <functional>
    <future> <map> <memory> <mutex> <optional> <string> <thread> <vector>)
set(STRUMWELL_PCH_CORE_HEADERS
    <juce_core/juce_core.h> <juce_events/juce_events.h> <juce_data_structures/juce_data_structures.h>
    <juce_audio_basics/juce_audio_basics.h> <juce_audio_devices/juce_audio_devices.h>
    <juce_graphics/juce_graphics.h>)
set(STRUMWELL_PCH_UI_HEADERS <juce_gui_basics/juce_gui_basics.h> <juce_gui_extra/juce_gui_extra.h>)
# Our widest headers: the protocol layer's, below everything else, each included by more than a
# third of the sources. One that has gone is left out (the glob notices a removed header).
set(STRUMWELL_PCH_OUR_HEADERS
    protocol/effects/CapabilityInfo.h protocol/effects/PublishedPath.h protocol/effects/VdlEffect.h
    protocol/effects/VdlEffectIcon.h protocol/effects/VdlEffectList.h
    protocol/link/Command.h protocol/link/CommandDelegate.h protocol/link/CommandManager.h
    protocol/link/CommandOutcome.h protocol/link/CommandRequest.h protocol/link/CommandState.h
    protocol/link/DeviceState.h protocol/link/ErrorReporter.h protocol/link/MidiManager.h
    protocol/link/MidiPortProvider.h protocol/link/SysExMessage.h protocol/link/ThreadSafeBroadcaster.h
    protocol/link/VexoDevice.h protocol/patch/DevicePatch.h protocol/patch/PatchBank.h
    protocol/patch/PatchQueryContext.h protocol/support/MessageThreadCall.h protocol/support/SpinWait.h
    protocol/support/TaskThreads.h)
file(GLOB_RECURSE STRUMWELL_PROTOCOL_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/protocol/*.h)
set(STRUMWELL_PCH_OUR_PATHS)
foreach(header IN LISTS STRUMWELL_PCH_OUR_HEADERS)
    if(${CMAKE_SOURCE_DIR}/${header} IN_LIST STRUMWELL_PROTOCOL_HEADERS)
        list(APPEND STRUMWELL_PCH_OUR_PATHS ${CMAKE_SOURCE_DIR}/${header})
    endif()
endforeach()
set(STRUMWELL_PCH_TEST_HEADERS <gtest/gtest.h>)

# strumwell_pch_holder(<kind>): the holder target strumwell_pch_<kind> (core, core_tests, ui,
# ui_tests), made on first use with the flags its users have.
function(strumwell_pch_holder kind)
    set(holder strumwell_pch_${kind})
    if(TARGET ${holder})
        return()
    endif()
    set(source ${CMAKE_BINARY_DIR}/generated/pch/${holder}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The holder of a precompiled header: nothing of its own.\n")
    add_library(${holder} OBJECT ${source})
    target_link_libraries(${holder} PRIVATE juce_modules strumwell_options)
    target_include_directories(${holder} PRIVATE ${CMAKE_SOURCE_DIR})
    set(headers ${STRUMWELL_PCH_STD_HEADERS} ${STRUMWELL_PCH_CORE_HEADERS})
    if(kind MATCHES "^ui")
        list(APPEND headers ${STRUMWELL_PCH_UI_HEADERS})
    endif()
    if(kind MATCHES "_tests$")
        list(APPEND headers ${STRUMWELL_PCH_TEST_HEADERS})
        target_link_libraries(${holder} PRIVATE GTest::gtest GTest::gmock)
    endif()
    list(APPEND headers ${STRUMWELL_PCH_OUR_PATHS})
    target_precompile_headers(${holder} PRIVATE ${headers}) # our targets have C++ sources only
endfunction()

# The holder kind for <target>, or "" when it should compile without a PCH.
function(strumwell_pch_kind target out)
    set(${out} "" PARENT_SCOPE)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$"
       OR target MATCHES "^(juce_modules|strumwell_pch_.*)$")
        return()
    endif()
    foreach(property PRECOMPILE_HEADERS PRECOMPILE_HEADERS_REUSE_FROM DISABLE_PRECOMPILE_HEADERS)
        get_target_property(value ${target} ${property})
        if(value)
            return()
        endif()
    endforeach()
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT options)
        set(options "")
    endif()
    if(NOT "${options}" STREQUAL "${STRUMWELL_PCH_DIRECTORY_OPTIONS}")
        return()
    endif()
    get_target_property(definitions ${target} COMPILE_DEFINITIONS)
    get_target_property(directory ${target} SOURCE_DIR)
    get_directory_property(directory_definitions DIRECTORY ${directory} COMPILE_DEFINITIONS)
    foreach(definition IN LISTS definitions directory_definitions)
        if(definition AND NOT definition MATCHES "^STRUMWELL_[A-Z0-9_]+(=|$)")
            return()
        endif()
    endforeach()
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(NOT libraries)
        set(libraries "")
    endif()
    if(NOT strumwell_options IN_LIST libraries)
        return() # not built with our warning flags
    endif()
    set(ui OFF)
    set(tests OFF)
    set(juce OFF)
    foreach(library IN LISTS libraries)
        if(NOT library IN_LIST STRUMWELL_PCH_LIBRARIES)
            return()
        endif()
        if(library MATCHES "^(strumwell_ui|strumwell_pictures)$")
            set(ui ON)
        endif()
        if(library MATCHES "^(GTest::|strumwell_test_)")
            set(tests ON)
        endif()
        if(library MATCHES "^(juce_modules|strumwell_)" AND NOT library STREQUAL "strumwell_options")
            set(juce ON)
        endif()
    endforeach()
    if(NOT juce)
        return()
    endif()
    if(target STREQUAL "strumwell_ui")
        set(ui ON)
    endif()
    set(kind core)
    if(ui)
        set(kind ui)
    endif()
    if(tests)
        string(APPEND kind _tests)
    endif()
    set(${out} ${kind} PARENT_SCOPE)
endfunction()

# A source that defines a macro before its first include means it for the headers it includes;
# those are in the PCH already, so such a source compiles without it.
function(strumwell_pch_skip_early_defines target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(directory ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(source MATCHES "\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${directory} OUTPUT_VARIABLE path)
        if(NOT EXISTS ${path})
            continue() # generated
        endif()
        file(STRINGS ${path} directives REGEX "^[ \t]*#[ \t]*(define|undef|include)" LIMIT_COUNT 1)
        if(directives MATCHES "^[ \t]*#[ \t]*(define|undef)")
            set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()

function(strumwell_all_targets directory out)
    get_directory_property(targets DIRECTORY ${directory} BUILDSYSTEM_TARGETS)
    get_directory_property(subdirectories DIRECTORY ${directory} SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        strumwell_all_targets(${subdirectory} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(strumwell_apply_precompiled_headers)
    if(NOT STRUMWELL_PCH)
        return()
    endif()
    strumwell_all_targets(${CMAKE_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        strumwell_pch_kind(${target} kind)
        if(kind)
            strumwell_pch_holder(${kind})
            target_precompile_headers(${target} REUSE_FROM strumwell_pch_${kind})
            strumwell_pch_skip_early_defines(${target})
        endif()
    endforeach()
endfunction()

# The compile options every target of this build starts with (the sanitizer flags): a target
# with more or fewer than these keeps to its own headers.
get_directory_property(STRUMWELL_PCH_DIRECTORY_OPTIONS COMPILE_OPTIONS)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL strumwell_apply_precompiled_headers)
