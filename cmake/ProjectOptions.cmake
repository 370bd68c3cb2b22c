# Warnings for our own targets only; sanitizers when asked (TSan also for the JUCE modules).
add_library(strumwell_options INTERFACE)
target_link_libraries(strumwell_options INTERFACE juce::juce_recommended_warning_flags)
target_compile_options(strumwell_options INTERFACE -Werror)

# gold (binutils, beside the default linker) links our large debug programs in about half the time.
# Not where clang links its AddressSanitizer runtime: gold warns on every symbol that runtime
# exports (thousands of lines per fuzz build).
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=gold" STRUMWELL_LINKER_GOLD)
if(STRUMWELL_LINKER_GOLD AND NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (STRUMWELL_SANITIZE OR STRUMWELL_FUZZ)))
    add_link_options(-fuse-ld=gold)
endif()

if(STRUMWELL_SANITIZE)
    set(SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_compile_options(${SANITIZE_FLAGS})
    add_link_options(-fsanitize=address,undefined)
endif()

if(STRUMWELL_TSAN)
    if(STRUMWELL_SANITIZE OR STRUMWELL_FUZZ)
        message(FATAL_ERROR "STRUMWELL_TSAN cannot be combined with STRUMWELL_SANITIZE or STRUMWELL_FUZZ")
    endif()
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "STRUMWELL_TSAN needs clang (CC=clang CXX=clang++)")
    endif()
    set(TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${TSAN_FLAGS})
    add_link_options(-fsanitize=thread)
    # The JUCE modules target exists already; instrumenting it lets TSan see JUCE's own locks.
    target_compile_options(juce_modules PRIVATE ${TSAN_FLAGS})
endif()

if(STRUMWELL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "STRUMWELL_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# Collects the .cpp files of the given folders and their sub-folders (relative to the source root).
function(strumwell_sources out)
    set(files)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
        list(APPEND files ${found})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()
