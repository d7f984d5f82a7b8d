# One static library holds the product's code and every JUCE module it uses, compiled once.
# The plug-in module, the tests, the benchmarks and the tools all link it.

set(VORL_JUCE_MODULES
    juce_core
    juce_events
    juce_data_structures
    juce_graphics
    juce_gui_basics
    juce_gui_extra
    juce_audio_basics
    juce_audio_formats
    juce_audio_processors)

file(GLOB_RECURSE VORL_CORE_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/framework/*.cpp
    ${CMAKE_SOURCE_DIR}/product/*.cpp
    ${CMAKE_SOURCE_DIR}/kit/*.cpp)

add_library(vorl_core STATIC ${VORL_CORE_SOURCES})

# JUCE's module targets are interface libraries that carry their sources; linking them privately
# compiles those sources into this library only, while their link dependencies (system libraries)
# still reach whatever links vorl_core.
foreach(module IN LISTS VORL_JUCE_MODULES)
    target_link_libraries(vorl_core PRIVATE juce::${module})
    target_compile_definitions(vorl_core PUBLIC
        $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
    target_include_directories(vorl_core PUBLIC
        $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()

target_include_directories(vorl_core PUBLIC
    ${CMAKE_SOURCE_DIR}
    $<TARGET_PROPERTY:juce_vst3_headers,INTERFACE_INCLUDE_DIRECTORIES>)

target_compile_definitions(vorl_core PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_PLUGINHOST_AU=0
    JUCE_PLUGINHOST_ARA=0
    JucePlugin_Enable_ARA=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_compile_features(vorl_core PUBLIC cxx_std_17)
target_link_libraries(vorl_core PUBLIC juce::juce_recommended_config_flags)
# Debian builds JUCE against the system PNG and JPEG libraries.
target_link_libraries(vorl_core PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
