#pragma once

// The kit's look over JUCE's V4 look-and-feel: a dark colour scheme and colour table taken from
// the palette, Archivo as the default sans-serif face, and the kit's own drawing of sliders,
// slider text boxes, labels, text buttons, switches, combo boxes and the popup-menu background.
//
// Widgets steer the drawing through component properties: "vxKnobRole" (rotary sliders drawn by
// the knob painter), "vxOnDark" / "vxDarkTop" (through vx::isOnDark), "lit", "vxCompactChoice"
// and "bipolar".
//
// The framework's look-and-feel derives from this class and is the one an editor installs.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{

class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    // accent: the processor's accent colour. It is kept only; the drawing uses vx::colours::accent.
    explicit LookAndFeel (juce::Colour accent);
    ~LookAndFeel() override;

    juce::Colour getAccentColour() const noexcept { return accent; }

    // juce::LookAndFeel
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // juce::Button::LookAndFeelMethods
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;

    // juce::AlertWindow::LookAndFeelMethods
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // juce::PopupMenu::LookAndFeelMethods
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    // Section headers in Archivo Medium at the menu font's height (a boldened Archivo would fall
    // back to a system face).
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;

    // juce::ComboBox::LookAndFeelMethods
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // juce::Label::LookAndFeelMethods
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    // juce::Slider::LookAndFeelMethods
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

protected:
    juce::Colour accent;

    // The base colours of the scheme besides vx::colours::background, surface and raised. The
    // base text colour is a little cooler than vx::colours::text.
    juce::Colour outline          { 0xff2e2f35 };
    juce::Colour baseText         { 0xffefe5d8 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace vx
