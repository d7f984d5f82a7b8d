#pragma once

// A press on a control that opens a menu, made while that control's menu was open, is the
// user's press on the open menu: it must not open the menu again once the menu has gone.
//
// JUCE closes a menu when its windows lose the X focus. Under a click-to-focus window manager, a
// press on the editor while a menu is open first makes the window manager give the focus to the
// host's window, and reaches the editor only when the window manager lets it through afterwards.
// On a loaded machine JUCE may have handled the focus loss, closed the menu and finished it by
// then, and the press meets a control whose menu is closed: the menu opens again. (Handled while
// the menu is still open, the press goes to the menu, which closes.) The press keeps the X
// server's time at which it was made, and the server's time when the menu had closed is read
// then, so such a press is told from a later one.
//
// The menus of the editor's controls go through these: the combo boxes are MenuComboBox, and
// showPopupMenu (LookAndFeel.h) watches the menu it shows. Message thread only. Without X (other
// platforms, no display) only presses that come while the menu is still closing are told.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessary
{
namespace menupresses
{

// Call right after a menu was shown for the owner (it is the modal component then): when it
// closes, the time is noted for the owner. One menu is watched at a time, as JUCE shows one.
void watchMenu (juce::Component& owner);

// From the owner's mouseDown: whether the press being handled was made while a menu watched for
// the owner was open (the menu has closed since, or is still closing).
bool isPressForClosedMenu (const juce::Component& owner);

} // namespace menupresses

// A combo box whose menu is not opened again by a press made while it was open.
class MenuComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    void showPopup() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuComboBox)
};

} // namespace tessary
