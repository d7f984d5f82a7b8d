/*
 * Implements the framework's font choices on top of the kit's look, plus helpers that carry an
 * editor's look and scale into popup windows. Each font override either returns a size fixed by
 * scale while fixedSize is set, or derives the size from the component's own height and width.
 * showPopupMenu hands the target's look-and-feel to the menu and then registers the menu with
 * menupresses. PopupAlertWindow reads the owner's on-screen scale once, at construction.
 */
#include "LookAndFeel.h"

#include "framework/editor/MenuPresses.h"

#include "kit/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessary
{

LookAndFeel::LookAndFeel (juce::Colour accentColour)
    : vx::LookAndFeel (accentColour)
{
    // An alpha of 0xd9 is 217 of 255, about 85 percent opacity.
    setColour (juce::Label::textColourId, vx::colours::text.withAlpha ((juce::uint8) 0xd9));
    setColour (juce::ToggleButton::textColourId, vx::colours::text.withAlpha ((juce::uint8) 0xd9));
}

LookAndFeel::~LookAndFeel() = default;

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    if (fixedSize)
        return vx::archivoFont (11.5f * scale);

    // For example, a 30 px high button starts at 13.8. If its text measures 120 px against 86 px
    // of room (0.86 of a 100 px width), the font shrinks to 86 × 13.8 / 120 ≈ 9.9, and never below
    // 9.
    const float size = juce::jlimit (9.0f, 36.0f, (float) buttonHeight * 0.46f);
    auto font = vx::archivoFont (size);
    const float avail = (float) button.getWidth() * 0.86f;
    const auto text = button.getButtonText();

    // A zero-width button or an empty text keeps the size taken from the height, which also avoids
    // dividing by a zero text width.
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
    // Only a label inside a slider is resized: a rotary slider's gets 0.78 of the label's height
    // and any other slider's gets 0.5, clamped to 9 to 40. A label of zero height keeps its own
    // font, as does a label not in a slider.
    if (auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent()); slider != nullptr && label.getHeight() > 0)
    {
        const float k = slider->isRotary() ? 0.78f : 0.5f;
        return vx::archivoFont (juce::jlimit (9.0f, 40.0f, (float) label.getHeight() * k));
    }

    return label.getFont();
}

//==============================================================================
float getPopupScale (const juce::Component& c)
{
    // JUCE combines the transforms of the component and its parents, which is where a host's
    // content scale sits.
    return juce::Component::getApproximateScaleFactorForComponent (&c);
}

void showPopupMenu (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> completion)
{
    // The menu is given the target's look-and-feel explicitly, because the menu is a window of its
    // own and has no parent to inherit it from.
    menu.setLookAndFeel (&target.getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target), std::move (completion));
    // Order matters: watchMenu looks for the modal component, so it must come after showMenuAsync.
    menupresses::watchMenu (target);
}

namespace
{
juce::Component* editorOf (juce::Component& c)
{
    // This returns the component itself if it is an editor, else its nearest editor ancestor, else
    // the component when no editor holds it.
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&c))
        return editor;
    if (auto* editor = c.findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;
    return &c;
}
} // namespace

// The editor is the dialog's associated component: the window is centred over it, also when it
// lays itself out again.
PopupAlertWindow::PopupAlertWindow (juce::Component& owner, const juce::String& title, const juce::String& message,
                                    juce::MessageBoxIconType icon)
    : juce::AlertWindow (title, message, icon, editorOf (owner)),
      scale (getPopupScale (owner))
{
    // The look-and-feel set here is cleared in the destructor, so the window does not keep a
    // pointer to it after it is gone.
    setLookAndFeel (&owner.getLookAndFeel());
}

PopupAlertWindow::~PopupAlertWindow()
{
    setLookAndFeel (nullptr);
}

float PopupAlertWindow::getDesktopScaleFactor() const
{
    // The owner's scale, read once at construction, is multiplied by the desktop's global factor.
    // For example, a host scale of 1.5 with a global factor of 1 draws the dialog at 1.5.
    return scale * juce::Desktop::getInstance().getGlobalScaleFactor();
}

} // namespace tessary
