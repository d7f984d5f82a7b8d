#pragma once

// The component-property protocol between the kit and the editors, and the help bar.
//
// Editors describe a component to the kit by storing named values in its property set
// (juce::Component::getProperties); the look-and-feel, the knob painter, the help bar and the
// section dice read them back. A reader looks a key up on the very component it is given (no
// inheritance), except "vxOnDark" and "vxDarkTop", which vx::isOnDark resolves up the parents.
// A key is present when it exists in the set, whatever its value. Values are read with juce::var's
// own conversions; a colour stored as an int is the 32-bit ARGB word.
//
// Everything here runs on the message thread.

#include "WindowShown.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{

//==============================================================================
// Every key of the protocol.
namespace props
{
    // string: help title; its presence (whatever its value) stops the help bar's walk up the parents
    inline const juce::Identifier helpName          { "vxHelpName" };
    // string: help text, read only on a component that has helpName (empty when absent)
    inline const juce::Identifier helpText          { "vxHelpText" };
    // bool: the component and everything inside it stand on a dark ground
    inline const juce::Identifier onDark            { "vxOnDark" };
    // int, pixels, on an ancestor: height of the dark band at its top
    inline const juce::Identifier darkTop           { "vxDarkTop" };
    // int 0..2: the slider is a knob of size class 0 (large), 1 (medium) or 2 (small); absent: -1
    inline const juce::Identifier knobRole          { "vxKnobRole" };
    // int 0..3: forced look of a knob for previews (1 hovered, 2 pressed, 3 focused, 0 none)
    inline const juce::Identifier knobPreviewState  { "vxKnobPreviewState" };
    // bool: the value arc starts at the position of 0; absent: min < 0 < max
    inline const juce::Identifier bipolar           { "bipolar" };
    // double: modulation depth as a fraction of the sweep; its presence switches the ring on
    inline const juce::Identifier modDepth          { "modDepth" };
    // double: current modulator output (0 when absent)
    inline const juce::Identifier modValue          { "modValue" };
    // int, ARGB: modulation ring colour (sage when absent)
    inline const juce::Identifier modColour         { "modColour" };
    // bool: thick modulation ring, never shorter than 8 degrees
    inline const juce::Identifier readableModulation { "vxReadableModulation" };
    // double 0..0.5: Vary range as a fraction of the normalised range
    inline const juce::Identifier varyRange         { "vxVaryRange" };
    // double -1..1: current Vary offset in units of the range
    inline const juce::Identifier varyLive          { "vxVaryLive" };
    // int, ARGB: the knob's value-arc colour
    inline const juce::Identifier arcColour         { "arcColour" };
    // bool: value arc in the disabled text colour, without glow
    inline const juce::Identifier bypassed          { "vxBypassed" };
    // bool: draw the round pill behind an icon button's glyph (true when absent)
    inline const juce::Identifier iconPill          { "vxIconPill" };
    // bool: text button in its lit (accent) look
    inline const juce::Identifier lit               { "lit" };
    // bool: the text button is one segment of a choice row
    inline const juce::Identifier compactChoice     { "vxCompactChoice" };
    // int: the index a choice row has selected (for outside readers)
    inline const juce::Identifier choiceValue       { "vxChoiceValue" };
    // bool: the combo box is drawn as a boxed field (for outside readers)
    inline const juce::Identifier boxed             { "vxBoxed" };
    // bool: the tagged component is a secondary view of its parameters (for outside readers)
    inline const juce::Identifier secondaryView     { "vxSecondaryView" };
    // string: the one parameter ID the component shows
    inline const juce::Identifier parameterID       { "vxParameterID" };
    // array of strings: the parameter IDs the component shows
    inline const juce::Identifier parameterIDs      { "vxParameterIDs" };
    // string: name of the layout cell the component sits in
    inline const juce::Identifier layoutCell        { "vxLayoutCell" };
} // namespace props

//==============================================================================
// Property readers: the value of a key on the component itself, or the fallback when absent.
bool hasProperty (const juce::Component& c, const juce::Identifier& key);
bool propertyBool (const juce::Component& c, const juce::Identifier& key, bool whenAbsent);
int propertyInt (const juce::Component& c, const juce::Identifier& key, int whenAbsent);
double propertyDouble (const juce::Component& c, const juce::Identifier& key, double whenAbsent);
juce::String propertyString (const juce::Component& c, const juce::Identifier& key, const juce::String& whenAbsent = {});
juce::Colour propertyColour (const juce::Component& c, const juce::Identifier& key, juce::Colour whenAbsent);

// Converts a stored ARGB word (an int or an int64 var) to a colour.
juce::Colour colourFromVar (const juce::var& v);
// The var an ARGB colour is stored as (an int holding the 32-bit word).
juce::var colourToVar (juce::Colour colour);

//==============================================================================
// Attaches a help title and text to a component ("vxHelpName", then "vxHelpText"). Neither
// repaints nor notifies; the help bar picks the values up on its next poll. A second call
// replaces both.
void setHelp (juce::Component& component, const juce::String& title, const juce::String& text);

// The generic help text for a title: the first row of the built-in table whose keyword occurs in
// the lower-cased title (plain substring search, table order); empty when none does.
juce::String genericHelpText (const juce::String& title);

// What the help bar shows for the component under the mouse.
struct HelpContent
{
    juce::String title, text, valueText;

    bool operator== (const HelpContent& o) const noexcept
    {
        return title == o.title && text == o.text && valueText == o.valueText;
    }
    bool operator!= (const HelpContent& o) const noexcept { return ! operator== (o); }
};

// The help for `underMouse` inside `editor`: the nearest "vxHelpName" up the parents (stopping
// before the editor), else a tooltip, else the remembered slider's name, a button's text or a
// combo box's name; the title in display case, and the generic text when no text was found.
// Everything empty when either is null or `underMouse` is not the editor or inside it.
HelpContent resolveHelp (const juce::Component* editor, const juce::Component* underMouse);

//==============================================================================
// The strip at the bottom of an editor: every 50 ms it finds the component under the mouse and
// shows a title, the control's current value and a help text, or the default text when there is
// no help. It never takes mouse clicks, so it is never the component under the mouse.
//
// While the mouse is outside the editor (the bar's parent) nothing it shows can change, so the
// poll stops once it has shown the default text there, and starts again with the first mouse
// event inside the editor. While a modal component is up, the editor gets no mouse events, so
// the poll keeps running then. While the window is hidden it does not poll.
class HelpBar : public juce::Component,
                public PausesWhileHidden,
                private juce::Timer
{
public:
    HelpBar();
    ~HelpBar() override;

    // Shown when no help is found (the editor sets the processor's description).
    juce::String defaultText;
    // The owning editor's scale factor; the owner repaints the bar after changing it.
    float scale = 1.0f;
    // Whether the bar draws the resize grip in its bottom-right corner: false where that corner is
    // not the window's (the window's own grip is drawn there). The owner repaints the bar.
    bool showsGrip = true;

    const juce::String& getTitle() const noexcept     { return shown.title; }
    const juce::String& getText() const noexcept      { return shown.text; }
    const juce::String& getValueText() const noexcept { return shown.valueText; }

    // Resolves the help for a component (as the poll does for the one under the mouse) and
    // stores it; repaints and returns true only when something changed.
    bool showHelpFor (const juce::Component* underMouse);

    void paint (juce::Graphics& g) override;

    // The poll: the component under the desktop's mouse. It stops polling when that lies outside
    // the editor (and no modal component is up), and goes on polling otherwise.
    void timerCallback() override;
    bool isPolling() const noexcept { return isTimerRunning(); }

    static constexpr int pollIntervalMs = 50;

    void parentHierarchyChanged() override;
    void windowShownChanged (bool shown) override;

private:
    // Starts the poll again when the mouse moves in the editor.
    struct EditorMouseWatch : juce::MouseListener
    {
        explicit EditorMouseWatch (HelpBar& b) : bar (b) {}
        void mouseEnter (const juce::MouseEvent&) override { bar.startPolling(); }
        void mouseMove (const juce::MouseEvent&) override { bar.startPolling(); }
        void mouseDown (const juce::MouseEvent&) override { bar.startPolling(); }
        void mouseDrag (const juce::MouseEvent&) override { bar.startPolling(); }
        void mouseUp (const juce::MouseEvent&) override { bar.startPolling(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { bar.startPolling(); }
        HelpBar& bar;
    };

    void startPolling();
    void watchEditor (juce::Component* editor);

    HelpContent shown;
    EditorMouseWatch mouseWatch { *this };
    juce::Component::SafePointer<juce::Component> watchedEditor;
    bool windowHidden = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpBar)
};

} // namespace vx
