#pragma once

// The look-and-feel every framework editor installs: the kit's look with a framework layer that
// sizes button, combo-box and slider-box text either from the component (classic editors) or
// from the editor's scale (editors laid out from a solved layout), a larger popup-menu font, and
// slightly transparent label and switch texts. All drawing is the kit's.
//
// Message thread only: JUCE calls the overrides while painting and laying out, and the editor
// sets the scale from its resize handler.

#include "kit/LookAndFeel.h"

#include <functional>

namespace tessary
{

class LookAndFeel : public vx::LookAndFeel
{
public:
    explicit LookAndFeel (juce::Colour accent);
    ~LookAndFeel() override;

    // Layout mode: from now on text buttons use 11.5 x scale and combo boxes 12 x scale, whatever
    // the size of each control. Called by the editor on every resize once it is laid out.
    void setFixedSizeFonts (float editorScale) noexcept
    {
        scale = editorScale;
        fixedSize = true;
    }

    // Back to fonts sized from each control (classic editors).
    void setComponentSizedFonts() noexcept { fixedSize = false; }

    bool usesFixedSizeFonts() const noexcept { return fixedSize; }
    float getFontScale() const noexcept { return scale; }

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;

    // The editor scale (editor width / design width) the fixed-size fonts are multiplied by;
    // meaningful only while fixedSize is true. The editor writes both together (or through
    // setFixedSizeFonts).
    float scale = 1.0f;
    bool fixedSize = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

//==============================================================================
// Popups of an editor (menus, dialogs) are windows of their own: they take the look-and-feel of
// the component they belong to (an editor's children inherit the editor's) and the scale a host
// draws the editor at (its content scale, a transform on the editor), which a window of its own
// does not inherit.

// The scale the component is drawn at on screen, relative to the desktop's.
float getPopupScale (const juce::Component&);

// Shows a menu for a component: in its look, at its area on screen, at its scale. The menu is
// watched for presses that come late (MenuPresses.h): the component's press handler asks
// menupresses::isPressForClosedMenu before it opens the menu.
void showPopupMenu (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> completion);

// A dialog or alert window of a component: in its look, at its scale, centred over the editor
// that holds it (over the component itself outside an editor).
class PopupAlertWindow : public juce::AlertWindow
{
public:
    PopupAlertWindow (juce::Component& owner, const juce::String& title, const juce::String& message,
                      juce::MessageBoxIconType icon);
    ~PopupAlertWindow() override;

    float getDesktopScaleFactor() const override;

private:
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupAlertWindow)
};

} // namespace tessary
