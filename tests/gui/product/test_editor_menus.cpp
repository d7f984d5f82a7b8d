// The target knob's context menu as it opens: in the editor's look, at the scale a host draws the
// editor at (a transform on the editor, as JUCE's plug-in wrapper applies the host's content
// scale), and at the knob.

#include "test_editor_support.h"

#include "kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

using peditortest::EditorFixture;
using peditortest::pump;

juce::Component* findMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
            return c;
    return nullptr;
}

TEST (TargetKnobMenu, OpensAtTheKnobInTheEditorsLookAtEveryScale)
{
    for (float scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        EditorFixture f;
        const auto& result = f.editor->getLayoutResult();
        f.editor->setSize (result.width, result.height);
        juce::Component window;
        window.addAndMakeVisible (*f.editor);
        f.editor->setScaleFactor (scale);
        window.setBounds (50, 40, juce::roundToInt ((float) result.width * scale), juce::roundToInt ((float) result.height * scale));
        window.addToDesktop (0);
        window.setVisible (true);
        pump (60);

        auto* knob = f.editor->getTargetKnob (4);
        peditortest::Mouse mouse (*knob);
        mouse.rightDown (knob->getCentre());
        auto* menu = findMenuWindow();
        for (int i = 0; i < 50 && menu == nullptr; ++i)
        {
            pump (20);
            menu = findMenuWindow();
        }
        ASSERT_NE (menu, nullptr) << "the context menu is open";

        EXPECT_EQ (&menu->getLookAndFeel(), &f.editor->getEditorLookAndFeel());
        EXPECT_EQ (menu->findColour (juce::PopupMenu::backgroundColourId), vx::colours::menu);
        EXPECT_NEAR (menu->getLookAndFeel().getPopupMenuFont().getHeight(), 15.0f, 1.0e-4f);
        EXPECT_NEAR (menu->getDesktopScaleFactor(), scale, 1.0e-3f);

        // Screen bounds of both: the menu's top-left corner lies at the knob's lower left.
        const auto knobArea = knob->getScreenBounds();
        const auto menuArea = menu->getScreenBounds();
        EXPECT_NEAR (menuArea.getX(), knobArea.getX(), 2) << menuArea.toString() << " for " << knobArea.toString();
        EXPECT_NEAR (menuArea.getY(), knobArea.getBottom(), 2) << menuArea.toString() << " for " << knobArea.toString();

        juce::PopupMenu::dismissAllActiveMenus();
        pump (30);
        window.removeChildComponent (f.editor.get());
        window.removeFromDesktop();
    }
}

} // namespace
