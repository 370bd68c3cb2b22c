# The user interface: the pictures drawn at build time, the UI library (app/, pages/) over the
# core, the program and its resources. The sanitizer build makes the library for the headless
# UI tests; the other core-only builds leave it out.
if(STRUMWELL_CORE_ONLY AND NOT STRUMWELL_SANITIZE)
    return()
endif()

file(GLOB PICTURE_BUILDER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/picture_builder/*.cpp)
add_executable(picture_builder ${PICTURE_BUILDER_SOURCES})
target_link_libraries(picture_builder PRIVATE juce_modules strumwell_options)

set(STRUMWELL_PICTURE_DIR ${CMAKE_BINARY_DIR}/resources/pictures)
set(STRUMWELL_PICTURE_SOURCE ${CMAKE_BINARY_DIR}/generated/EmbeddedPictures.cpp)
add_custom_command(
    OUTPUT ${STRUMWELL_PICTURE_SOURCE}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:picture_builder> ${STRUMWELL_PICTURE_DIR} ${STRUMWELL_PICTURE_SOURCE}
    DEPENDS picture_builder
    COMMENT "Drawing the interface pictures"
    VERBATIM)

# The drawn pictures compile apart, so that only they wait for the picture builder; their objects
# go into the UI library.
add_library(strumwell_pictures OBJECT ${STRUMWELL_PICTURE_SOURCE})
target_link_libraries(strumwell_pictures PRIVATE strumwell_core strumwell_sim strumwell_options)

strumwell_sources(UI_SOURCES app pages)
add_library(strumwell_ui STATIC ${UI_SOURCES})
target_link_libraries(strumwell_ui PUBLIC strumwell_core strumwell_sim PRIVATE strumwell_pictures strumwell_options)
# The library panels; their stores (library/store) are in the core.
strumwell_sources(LIBRARY_UI_SOURCES library)
list(FILTER LIBRARY_UI_SOURCES EXCLUDE REGEX "/library/store/")
target_sources(strumwell_ui PRIVATE ${LIBRARY_UI_SOURCES})

# resources/ (the translation table) beside the program and the tests' build folder.
file(GLOB_RECURSE STRUMWELL_RESOURCE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
set(STRUMWELL_RESOURCE_STAMP ${CMAKE_BINARY_DIR}/resources/.copied)
add_custom_command(
    OUTPUT ${STRUMWELL_RESOURCE_STAMP}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/resources ${CMAKE_BINARY_DIR}/resources
    COMMAND ${CMAKE_COMMAND} -E touch ${STRUMWELL_RESOURCE_STAMP}
    DEPENDS ${STRUMWELL_RESOURCE_FILES}
    COMMENT "Copying the resources"
    VERBATIM)
add_custom_target(strumwell_resources ALL DEPENDS ${STRUMWELL_RESOURCE_STAMP})
add_dependencies(strumwell_ui strumwell_resources)

if(NOT STRUMWELL_CORE_ONLY)
    add_executable(strumwell program/Main.cpp)
    target_link_libraries(strumwell PRIVATE strumwell_ui strumwell_options)
    set_target_properties(strumwell PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()

# The audio and video services whose players the News page may show: an origin or a bare host
# name (https). Empty: no player host is trusted. The environment variables of the same names
# override them at run time.
set(STRUMWELL_AUDIO_HOST "" CACHE STRING "Host of the audio-sharing service's players")
set(STRUMWELL_VIDEO_HOST "" CACHE STRING "Host of the video-sharing service's players")
target_compile_definitions(strumwell_ui PRIVATE
    STRUMWELL_AUDIO_HOST="${STRUMWELL_AUDIO_HOST}" STRUMWELL_VIDEO_HOST="${STRUMWELL_VIDEO_HOST}")
# The screenshots' grabs of web views (Xlib, which JUCE itself only loads at run time).
find_package(X11 REQUIRED)
target_link_libraries(strumwell_ui PRIVATE X11::X11)
