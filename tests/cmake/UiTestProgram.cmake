include_guard(GLOBAL)

# strumwell_ui_test_program(<target> SOURCES <files...> [SUPPORT] [MAIN] [DEFINITIONS <definitions...>]
#                           [INCLUDES <folders...>] [WINDOWED <CTest name> FILTER <gtest pattern>
#                           SCREEN <WxHxD> [TIMEOUT <seconds>]])
# A test program over the user interface library and the fixture tree: its headless cases are
# one CTest case each with DISPLAY unset, leaving out the cases FILTER picks; those run together
# in the one CTest entry WINDOWED under xvfb-run (where there is one and the build has a UI).
# SUPPORT links all of tests/support (compiled once), MAIN its TestMain.cpp.
# Windowed entries (here and elsewhere) run alone (beside other tests they miss their timing under
# load) and have their time limit as their COST, so that CTest runs them first, one after another,
# and then the headless ones in parallel.
function(strumwell_ui_test_program target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "SUPPORT;MAIN" "WINDOWED;FILTER;SCREEN;TIMEOUT" "SOURCES;DEFINITIONS;INCLUDES")
    add_executable(${target} ${ARG_SOURCES})
    if(ARG_SUPPORT)
        target_link_libraries(${target} PRIVATE strumwell_test_support)
    endif()
    if(ARG_MAIN)
        target_link_libraries(${target} PRIVATE strumwell_test_main)
    endif()
    target_compile_definitions(${target} PRIVATE STRUMWELL_FIXTURE_DIR="${CMAKE_BINARY_DIR}/fixtures" ${ARG_DEFINITIONS})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${ARG_INCLUDES})
    target_link_libraries(${target} PRIVATE strumwell_ui strumwell_options GTest::gtest GTest::gmock
                          PkgConfig::CPPHTTPLIB)
    set(headless)
    if(ARG_FILTER)
        set(headless TEST_FILTER "-${ARG_FILTER}")
    endif()
    gtest_discover_tests(${target} ${headless} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 120 ENVIRONMENT "DISPLAY=")
    if(NOT ARG_WINDOWED)
        return()
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 180)
    endif()
    find_program(XVFB_RUN xvfb-run)
    if(XVFB_RUN AND NOT STRUMWELL_CORE_ONLY)
        add_test(NAME ${ARG_WINDOWED}
                 COMMAND ${XVFB_RUN} -a -s "-screen 0 ${ARG_SCREEN}" $<TARGET_FILE:${target}> --gtest_filter=${ARG_FILTER})
        set_tests_properties(${ARG_WINDOWED} PROPERTIES TIMEOUT ${ARG_TIMEOUT} COST ${ARG_TIMEOUT} RUN_SERIAL TRUE)
    endif()
endfunction()
