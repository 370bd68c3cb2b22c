# One compiled copy of the JUCE modules for every target. The juce:: module targets carry their
# sources as INTERFACE_SOURCES, so they are linked PRIVATE here and their settings re-exported.
add_library(juce_modules STATIC)
target_link_libraries(juce_modules
    PRIVATE
        juce::juce_core juce::juce_events juce::juce_data_structures
        juce::juce_audio_basics juce::juce_audio_devices
        juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
# The web view needs the webkit/gtk headers to compile; the libraries are loaded at run time.
target_include_directories(juce_modules PRIVATE
    $<TARGET_PROPERTY:juce::pkgconfig_JUCE_BROWSER_LINUX_DEPS,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(juce_modules
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_USE_CURL=1
        JUCE_WEB_BROWSER=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_LOG_ASSERTIONS=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_JACK=0
        JUCE_ALSA=1
    INTERFACE
        $<TARGET_PROPERTY:juce_modules,COMPILE_DEFINITIONS>)
# SYSTEM keeps JUCE's header warnings out of our -Werror builds.
target_include_directories(juce_modules SYSTEM INTERFACE
    $<TARGET_PROPERTY:juce_modules,INCLUDE_DIRECTORIES>)
