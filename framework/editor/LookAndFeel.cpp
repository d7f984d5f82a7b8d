#include "LookAndFeel.h"

#include "kit/Theme.h"

namespace tessary
{

LookAndFeel::LookAndFeel (juce::Colour accentColour)
    : vx::LookAndFeel (accentColour)
{
    setColour (juce::Label::textColourId, vx::colours::text.withAlpha ((juce::uint8) 0xd9));
    setColour (juce::ToggleButton::textColourId, vx::colours::text.withAlpha ((juce::uint8) 0xd9));
}

LookAndFeel::~LookAndFeel() = default;

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    if (fixedSize)
        return vx::archivoFont (11.5f * scale);

    const float size = juce::jlimit (9.0f, 36.0f, (float) buttonHeight * 0.46f);
    auto font = vx::archivoFont (size);
    const float avail = (float) button.getWidth() * 0.86f;
    const auto text = button.getButtonText();

    if (avail > 0.0f && text.isNotEmpty())
    {
        const float width = font.getStringWidthFloat (text);
        if (width > avail)
            font = vx::archivoFont (juce::jmax (avail * size / width, 9.0f));
    }

    return font;
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return vx::archivoFont (15.0f);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    if (fixedSize)
        return vx::archivoFont (12.0f * scale);

    return vx::archivoFont (juce::jlimit (9.0f, 36.0f, (float) box.getHeight() * 0.46f));
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent()); slider != nullptr && label.getHeight() > 0)
    {
        const float k = slider->isRotary() ? 0.78f : 0.5f;
        return vx::archivoFont (juce::jlimit (9.0f, 40.0f, (float) label.getHeight() * k));
    }

    return label.getFont();
}

} // namespace tessary
