#include "LookAndFeel.h"

#include "kit/Theme.h"

namespace tessary
{

namespace
{
    juce::Font archivo (float height) { return vx::fontFromTypeface (vx::archivoRegularTypeface(), height); }

    bool isRotary (juce::Slider::SliderStyle style)
    {
        return style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag
            || style == juce::Slider::RotaryVerticalDrag || style == juce::Slider::RotaryHorizontalVerticalDrag;
    }
} // namespace

LookAndFeel::LookAndFeel (juce::Colour accentColour)
    : vx::LookAndFeel (accentColour), frameworkAccent (accentColour)
{
    setColour (juce::Label::textColourId, vx::colours::text.withAlpha ((juce::uint8) 0xd9));
    setColour (juce::ToggleButton::textColourId, vx::colours::text.withAlpha ((juce::uint8) 0xd9));
}

LookAndFeel::~LookAndFeel() = default;

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    if (fixedSize)
        return archivo (11.5f * scale);

    const float size = juce::jlimit (9.0f, 36.0f, (float) buttonHeight * 0.46f);
    auto font = archivo (size);
    const float avail = (float) button.getWidth() * 0.86f;
    const auto text = button.getButtonText();

    if (avail > 0.0f && text.isNotEmpty())
    {
        const float width = font.getStringWidthFloat (text);
        if (width > avail)
            font = archivo (juce::jmax (avail * size / width, 9.0f));
    }

    return font;
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return archivo (15.0f);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    if (fixedSize)
        return archivo (12.0f * scale);

    return archivo (juce::jlimit (9.0f, 36.0f, (float) box.getHeight() * 0.46f));
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent()); slider != nullptr && label.getHeight() > 0)
    {
        const float k = isRotary (slider->getSliderStyle()) ? 0.78f : 0.5f;
        return archivo (juce::jlimit (9.0f, 40.0f, (float) label.getHeight() * k));
    }

    return label.getFont();
}

} // namespace tessary
