# The embedded assets (fonts and pictures, made by scripts/make-fonts.sh and
# scripts/make-pictures.sh) compiled into vorl_core as byte arrays.
#
# juce_add_binary_data generates the arrays (namespace VorlAssets, header "VorlAssets.h"); the
# generated sources are compiled into vorl_core itself, so that the product's code stays one
# static library and everything linking vorl_core gets them. The helper's own library target is
# left out of the default build.
#
# Symbols, one per file (name with '.' as '_', other characters dropped):
#   VorlAssets::backdrop_jpg, knob_body_png, knob_body_small_png, ArchivoRegular_ttf, ... and
#   VorlAssets::<name>Size for each.

set(VORL_ASSET_FILES
    ${CMAKE_SOURCE_DIR}/assets/fonts/ArchivoRegular.ttf
    ${CMAKE_SOURCE_DIR}/assets/fonts/ArchivoMedium.ttf
    ${CMAKE_SOURCE_DIR}/assets/fonts/ArchivoItalic.ttf
    ${CMAKE_SOURCE_DIR}/assets/fonts/ArchivoExpandedSemiBold.ttf
    ${CMAKE_SOURCE_DIR}/assets/fonts/SoraLight.ttf
    ${CMAKE_SOURCE_DIR}/assets/fonts/SoraRegular.ttf
    ${CMAKE_SOURCE_DIR}/assets/fonts/SoraMedium.ttf
    ${CMAKE_SOURCE_DIR}/assets/fonts/SoraSemiBold.ttf
    ${CMAKE_SOURCE_DIR}/assets/fonts/JetBrainsMonoRegular.ttf
    ${CMAKE_SOURCE_DIR}/assets/fonts/JetBrainsMonoMedium.ttf
    ${CMAKE_SOURCE_DIR}/assets/images/backdrop.jpg
    ${CMAKE_SOURCE_DIR}/assets/images/knob_body.png
    ${CMAKE_SOURCE_DIR}/assets/images/knob_body_small.png)

juce_add_binary_data(vorl_assets
    NAMESPACE VorlAssets
    HEADER_NAME VorlAssets.h
    SOURCES ${VORL_ASSET_FILES})

get_target_property(VORL_ASSET_SOURCES vorl_assets SOURCES)
get_target_property(VORL_ASSET_INCLUDES vorl_assets INTERFACE_INCLUDE_DIRECTORIES)

# The generator's rule depends only on its list of files; make it rerun when a file changes.
list(GET VORL_ASSET_SOURCES 0 VORL_ASSET_FIRST_OUTPUT)
add_custom_command(OUTPUT ${VORL_ASSET_FIRST_OUTPUT} APPEND DEPENDS ${VORL_ASSET_FILES})

target_sources(vorl_core PRIVATE ${VORL_ASSET_SOURCES})
target_include_directories(vorl_core PUBLIC ${VORL_ASSET_INCLUDES})
set_target_properties(vorl_assets PROPERTIES EXCLUDE_FROM_ALL TRUE)
