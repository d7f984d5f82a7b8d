#pragma once

// The framework's ready-made controls, each bound to one parameter of the processor's tree:
// Knob (float parameters, with Alt-drag Vary editing where the parameter has a Vary slot),
// ParamButton (bool parameters, a toggle button), ParamBox (choice parameters, a boxed drop-down
// box with centred text) and ParamChoice (choice parameters, a name line over a drop-down box). Each names itself after its caller's label or the parameter and puts its
// help into the component properties the help bar reads. The drop-down boxes are MenuComboBox
// (MenuPresses.h). Message thread only.

#include "framework/editor/MenuPresses.h"
#include "framework/processor/BaseProcessor.h"
#include "kit/KnobPainter.h"
#include "kit/ParameterLink.h"
#include "kit/SharedClock.h"
#include "kit/VarySlider.h"
#include "kit/WindowShown.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessary
{

// Added to a knob's help text when the knob can carry a Vary range.
inline constexpr const char* varyHelpSuffix = " (Alt+drag: random range)";

//==============================================================================
// The classic knob's label: its text on as many lines as its height holds, at most two, broken
// only between words, each line narrowed (down to the label's minimum horizontal scale) where it
// is still too wide. JUCE's fitted text would break a long name inside a word instead.
class KnobLabel : public juce::Label
{
public:
    // The text on one line when it fits the width narrowed to the minimum horizontal scale, or
    // when only one line is allowed; else on two, broken at the space that keeps the wider line
    // narrowest (one line when it has no space).
    static juce::StringArray breakLines (const juce::String& text, const juce::Font& font, float width, int maxLines,
                                         float minimumHorizontalScale);

    void paint (juce::Graphics&) override;

private:
    // The lines of the last paint, kept while text, font and size stay.
    juce::StringArray lines;
    juce::String linesText;
    float linesWidth = -1.0f, linesFontHeight = -1.0f;
    int linesMax = -1;
};

//==============================================================================
class Knob : public juce::Component,
             public juce::Slider::Listener,
             public vx::PausesWhileHidden
{
public:
    // The parameter must exist. An empty label means the parameter's name (at most 32
    // characters).
    Knob (BaseProcessor& processor, const juce::String& parameterId, const juce::String& label);
    ~Knob() override;

    // Switches to the compact placement for a knob size class (0 large, 1 medium, 2 small; any
    // other value takes the large geometry and is stored unchanged in "vxKnobRole").
    void setRole (int role);

    // Name, value or Vary text and colour of the label line.
    void updateLabelText();

    vx::VarySlider& getSlider() noexcept { return slider; }
    const vx::VarySlider& getSlider() const noexcept { return slider; }
    juce::Label& getLabel() noexcept { return label; }
    const juce::String& getDisplayName() const noexcept { return name; }
    bool isCompact() const noexcept { return compact; }
    // The Vary slot of the parameter, -1 when it has none.
    int getVaryIndex() const noexcept { return varyIndex; }

    // The compact placement's geometry in design units. An owner may replace it after setRole
    // and lay the knob out again; layout and painting read it as they find it.
    vx::KnobGeometry geometry;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    // The Vary poll, every 66 ms on the shared clock for a knob with a Vary slot: mirrors the
    // range and live offset into the slider, and the label follows a Vary drag. Stopped while
    // the window is hidden.
    void timerCallback();
    void windowShownChanged (bool shown) override;
    bool isTimerRunning() const noexcept { return varyPoll.isTimerRunning(); }
    int getTimerInterval() const noexcept { return varyPoll.getTimerInterval(); }

private:
    bool showsVaryText() const;
    juce::String valueText() const;

    vx::VarySlider slider;
    KnobLabel label;
    bool compact = false;
    juce::String name;
    juce::Font nameFont;           // the compact knob's name font, kept for its height
    float nameFontHeight = -1.0f;
    int varyIndex = -1;
    std::unique_ptr<vx::SliderLink> attachment;
    vx::ClockedTimer varyPoll { [this] { timerCallback(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

//==============================================================================
class ParamButton : public juce::TextButton
{
public:
    ParamButton (BaseProcessor& processor, const juce::String& parameterId, const juce::String& label);
    ~ParamButton() override;

private:
    std::unique_ptr<vx::ButtonLink> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamButton)
};

//==============================================================================
class ParamBox : public MenuComboBox
{
public:
    ParamBox (BaseProcessor& processor, const juce::String& parameterId, const juce::String& label);
    ~ParamBox() override;

private:
    std::unique_ptr<vx::ComboBoxLink> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamBox)
};

//==============================================================================
class ParamChoice : public juce::Component
{
public:
    ParamChoice (BaseProcessor& processor, const juce::String& parameterId, const juce::String& label);
    ~ParamChoice() override;

    juce::ComboBox& getBox() noexcept { return box; }
    juce::Label& getLabel() noexcept { return label; }

    void resized() override;

private:
    MenuComboBox box;
    juce::Label label;
    std::unique_ptr<vx::ComboBoxLink> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamChoice)
};

} // namespace tessary
