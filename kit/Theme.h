#pragma once

// The kit's theme: the fixed palette, the six-colour accent palette that bands and sections take
// in turn, the embedded typefaces and the font functions every painter uses, title case for
// all-capital labels, and the on-dark test.
//
// Everything here runs on the message thread. The typefaces are created once, on first use, from
// the font files compiled into vorl_core (see cmake/VorlAssets.cmake).

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vx
{

//==============================================================================
// The palette. Several entries share a value and stay separate constants: each painter names
// its own role.
namespace colours
{
    inline const juce::Colour background         { 0xff0c0d10 }; // window background (editor fill)
    inline const juce::Colour surface            { 0xff17181c }; // dialog, list and alert background
    inline const juce::Colour raised             { 0xff24252b }; // raised faces: button, thumb, text editor, combo
    inline const juce::Colour panel              { 0xff0d1013 }; // view panel gradient top
    inline const juce::Colour well               { 0xff0f1013 }; // slider well, bar-slider body, connected face
    inline const juce::Colour track              { 0xff2a2b31 }; // rotary outline, linear track, switch track off
    inline const juce::Colour knobTrack          { 0xff363840 }; // knob track ring
    inline const juce::Colour hairline           { 0xff2d2e33 }; // hairlines and outlines
    inline const juce::Colour menu               { 0xff18191d }; // popup menu background
    inline const juce::Colour tooltip            { 0xff131418 }; // tooltip background
    inline const juce::Colour helpBar            { 0xff0b0c0f }; // help bar background, tooltip outline
    inline const juce::Colour highlightFill      { 0xff1d1e23 }; // highlighted fill of the colour scheme
    inline const juce::Colour border             { 0xff6a5d50 }; // warm border: hover outlines, scrollbar thumb
    inline const juce::Colour raisedOutline      { 0xff3a3a3d }; // raised button / combo outline, not hovered
    inline const juce::Colour text               { 0xfff3e7d8 }; // primary text
    inline const juce::Colour textStrong         { 0xfff3e7d8 }; // primary text on dark and highlighted rows
    inline const juce::Colour textMuted          { 0xffa09689 }; // menu headers, group titles, knob numbers
    inline const juce::Colour textSoft           { 0xffa29684 }; // help text, header subtitle, preview labels
    inline const juce::Colour label              { 0xffd0bfa6 }; // control labels, slider text box, knob names
    inline const juce::Colour textDisabled       { 0xff6d665e }; // disabled and faint text, ticks, soft pill text
    inline const juce::Colour sectionTitle       { 0xffcbb89f }; // titles of layout panels
    inline const juce::Colour readout            { 0xffebd9c3 }; // bright numeric readouts
    inline const juce::Colour accent             { 0xffc9783f }; // copper accent
    inline const juce::Colour accentBright       { 0xffe6a56e }; // card and panel edges, knob pointer, help badge
    inline const juce::Colour accentPale         { 0xffeccfa6 }; // knob painter, spectrum, meter
    inline const juce::Colour accentDeep         { 0xffb0602c }; // toggled-on outline (darker 0.25), readout chips
    inline const juce::Colour valueArc           { 0xffd4874b }; // default knob value arc
    inline const juce::Colour brand              { 0xffd9a679 }; // brand mark
    inline const juce::Colour lavender           { 0xffa596d6 }; // accent palette entry 0
    inline const juce::Colour teal               { 0xff79a8b8 }; // accent palette entry 1
    inline const juce::Colour sage               { 0xff8fb88d }; // accent palette entry 2; modulation and Vary
    inline const juce::Colour amber              { 0xffeaa964 }; // accent palette entry 3
    inline const juce::Colour rose               { 0xffdc8a88 }; // accent palette entry 4
    inline const juce::Colour sand               { 0xffd2c08a }; // accent palette entry 5
    inline const juce::Colour cardTop            { 0xff1d1c1f }; // section card gradient top
    inline const juce::Colour cardBottom         { 0xff151417 }; // section card gradient bottom
    inline const juce::Colour raisedTop          { 0xff2a2b31 }; // raised text-button face top
    inline const juce::Colour raisedBottom       { 0xff1c1d22 }; // raised text-button face bottom
    inline const juce::Colour pressedTop         { 0xff15161a }; // pressed text-button face top
    inline const juce::Colour pressedBottom      { 0xff1c1d22 }; // pressed text-button face bottom
    inline const juce::Colour faceOnDark         { 0xff24252b }; // buttons, bar sliders, combos on dark
    inline const juce::Colour comboTop           { 0xff24252b }; // combo box face top
    inline const juce::Colour comboBottom        { 0xff18191d }; // combo box face bottom
    inline const juce::Colour comboPressedTop    { 0xff131417 }; // combo box face top while pressed
    inline const juce::Colour comboPressedBottom { 0xff1a1b1f }; // combo box face bottom while pressed
    inline const juce::Colour thumbTop           { 0xff2b2c31 }; // linear thumb, switch knob, procedural knob face top
    inline const juce::Colour thumbBottom        { 0xff111215 }; // the same, bottom
    inline const juce::Colour thumbOutline       { 0xff55504a }; // linear thumb outline, not hovered
    inline const juce::Colour switchOutline      { 0xff3e3d3c }; // switch outline when off, not hovered
    inline const juce::Colour shadow             { 0xff000000 }; // drop shadows (drawn with alpha)
    inline const juce::Colour trackEdge          { 0xff000000 }; // edge of slider tracks and knob rings (with alpha)
    inline const juce::Colour white              { 0xffffffff }; // white highlights
    inline const juce::Colour iconPillTop        { 0xff2a2b31 }; // icon-button pill top
    inline const juce::Colour iconPillBottom     { 0xff1a1b20 }; // icon-button pill bottom
    inline const juce::Colour iconPillDownTop    { 0xff141519 }; // icon-button pill top while pressed
    inline const juce::Colour iconPillDownBottom { 0xff1d1e22 }; // icon-button pill bottom while pressed
    inline const juce::Colour knobBodyTop        { 0xff4a4a4f }; // procedural knob body gradient top
    inline const juce::Colour knobBodyBottom     { 0xff131417 }; // procedural knob body gradient bottom
    inline const juce::Colour knobFaceMid        { 0xff1c1d21 }; // procedural knob face, stop at 0.55
    inline const juce::Colour chipTop            { 0xff0c0d10 }; // knob readout chip top
    inline const juce::Colour chipBottom         { 0xff131418 }; // knob readout chip bottom
    inline const juce::Colour chipActiveTop      { 0xff2a1d14 }; // readout chip top while active
    inline const juce::Colour chipActiveBottom   { 0xff1c1510 }; // readout chip bottom while active
    inline const juce::Colour chipShade          { 0xff000000 }; // readout chip shading (with alpha)
} // namespace colours

//==============================================================================
// Colours and text

// The accent palette entry ((index % 6) + 6) % 6: 0 lavender, 1 teal, 2 sage, 3 amber, 4 rose,
// 5 sand. -1 gives sand, 6 gives lavender.
juce::Colour accentColour (int index);

// Title case for all-capital labels: "LOW SHELF" -> "Low Shelf", "LFO RATE" -> "LFO Rate",
// "1/4 NOTE" -> "1/4 Note". A text that is not all capitals comes back unchanged.
juce::String displayCase (const juce::String& text);

// Whether a component stands on a dark ground: the nearest "vxOnDark" up the parent chain, or an
// ancestor's "vxDarkTop" band that holds the component's bottom edge (1 px tolerance).
// False for a null component.
bool isOnDark (const juce::Component* c);

// Sets "vxOnDark" to true on the component and repaints it.
void markOnDark (juce::Component& c);

//==============================================================================
// Typefaces, created on first use from the embedded font files and kept until JUCE shuts down
// (kit/SharedCache.h); null when a file cannot be loaded.
juce::Typeface::Ptr archivoRegularTypeface();
juce::Typeface::Ptr archivoMediumTypeface();
juce::Typeface::Ptr archivoItalicTypeface();
juce::Typeface::Ptr archivoExpandedTypeface(); // Archivo Expanded SemiBold
juce::Typeface::Ptr monoRegularTypeface();     // JetBrains Mono Regular
juce::Typeface::Ptr monoMediumTypeface();      // JetBrains Mono Medium

// Sora: index 0 Light, 1 Regular, 2 Medium, 3 SemiBold.
const std::array<juce::Typeface::Ptr, 4>& soraTypefaces();

//==============================================================================
// Fonts. Heights are JUCE's font heights. Every font is built from a shared typeface; when the
// typeface is missing the default font at the height is returned, so text still draws.

// The typeface at the height; the default font with the style flags (juce::Font::bold,
// juce::Font::italic) when the typeface is null. The flags do not change a font made from a
// typeface.
juce::Font fontFromTypeface (juce::Typeface::Ptr typeface, float height, int styleFlags = juce::Font::plain);

juce::Font archivoFont (float height, bool medium = false);  // Archivo Regular, or Medium
juce::Font archivoItalicFont (float height);                 // Archivo Italic
juce::Font archivoExpandedFont (float height);               // Archivo Expanded SemiBold
juce::Font monoFont (float height, bool medium = false);     // JetBrains Mono Regular, or Medium
juce::Font soraFont (float height, int weight);              // weight clamped to 0..3 (Light..SemiBold)
juce::Font wordmarkFont (float height);                      // Sora Light at 0.74 h, kerning 0.34
juce::Font sectionTitleFont (float height);                  // Sora SemiBold at 0.86 h, kerning 0.24

//==============================================================================
// The embedded files' bytes, for code that decodes them itself (the knob painter decodes the knob
// pictures with juce::ImageFileFormat::loadFrom (data, size)). data is null and size 0 when a
// file is not built in.
//
// The same arrays are reachable directly through the generated header "VorlAssets.h" (namespace
// VorlAssets, on vorl_core's include path): knob_body_png / knob_body_pngSize (512 x 512),
// knob_body_small_png / knob_body_small_pngSize (256 x 256), backdrop_jpg / backdrop_jpgSize,
// and the fonts ArchivoRegular_ttf, ArchivoMedium_ttf, ArchivoItalic_ttf,
// ArchivoExpandedSemiBold_ttf, SoraLight_ttf, SoraRegular_ttf, SoraMedium_ttf, SoraSemiBold_ttf,
// JetBrainsMonoRegular_ttf, JetBrainsMonoMedium_ttf (each with its ...Size).
struct EmbeddedBytes
{
    const void* data = nullptr;
    int size = 0;

    bool isValid() const noexcept { return data != nullptr && size > 0; }
};

namespace assets
{
    EmbeddedBytes knobBodyPng();      // PNG 512 x 512, 8-bit RGBA: large knobs
    EmbeddedBytes knobBodySmallPng(); // PNG 256 x 256, 8-bit RGBA: knobs up to 96 px
    EmbeddedBytes backdropJpg();      // progressive JPEG 1536 x 1024
} // namespace assets

} // namespace vx
