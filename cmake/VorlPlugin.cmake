# The VST3 module "Marrowfen Vorl.vst3": JUCE's VST3 client wrapper (compiled by
# plugin/Vst3Wrapper.cpp) and the creation function, built with the plug-in's identity, linked
# against vorl_core, laid out as a VST3 bundle.

set(VORL_PRODUCT_NAME "Marrowfen Vorl")
set(VORL_BUNDLE_DIR "${CMAKE_BINARY_DIR}/VST3/${VORL_PRODUCT_NAME}.vst3")
set(VORL_BUNDLE_DIR "${VORL_BUNDLE_DIR}" CACHE INTERNAL "Path of the built VST3 bundle")

file(GLOB VORL_PLUGIN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/plugin/*.cpp)

add_library(vorl_vst3 MODULE
    ${VORL_PLUGIN_SOURCES}
    ${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_utils.cpp)

target_link_libraries(vorl_vst3 PRIVATE vorl_core)

# Build-time identity (the values live in plugin/Identity.cmake).
include(${CMAKE_SOURCE_DIR}/plugin/Identity.cmake)

target_compile_definitions(vorl_vst3 PRIVATE
    JUCE_MODULE_AVAILABLE_juce_audio_plugin_client=1
    JUCE_STANDALONE_APPLICATION=0
    JucePlugin_Build_VST=0
    JucePlugin_Build_VST3=1
    JucePlugin_Build_AU=0
    JucePlugin_Build_AUv3=0
    JucePlugin_Build_AAX=0
    JucePlugin_Build_Standalone=0
    JucePlugin_Build_Unity=0
    JucePlugin_Build_LV2=0
    ${VORL_IDENTITY_DEFINITIONS})

set(VORL_ARCH_DIR "${JUCE_TARGET_ARCHITECTURE}-linux")
set_target_properties(vorl_vst3 PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    OUTPUT_NAME "${VORL_PRODUCT_NAME}"
    LIBRARY_OUTPUT_DIRECTORY "${VORL_BUNDLE_DIR}/Contents/${VORL_ARCH_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
# The module exports its entry points alone (cmake/Vst3Exports.map); its own calls bind inside it.
# (Built with ThreadSanitizer, it takes the sanitizer's runtime from the host that loads it.)
target_link_options(vorl_vst3 PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/Vst3Exports.map)
if(NOT VORL_TSAN)
    target_link_options(vorl_vst3 PRIVATE -Wl,--no-undefined)
endif()
set_property(TARGET vorl_vst3 APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/Vst3Exports.map)
