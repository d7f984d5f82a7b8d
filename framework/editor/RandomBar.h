#pragma once

// The header strip for the undo history and the random functions: undo, redo, "Random" (every
// parameter outside the exclusion set moved around its value by the Random amount, one undo
// step), the Random amount (no undo step) and the Vary rate (one undo step). Kept up to date by a
// 250 ms timer (stopped while the window is hidden) and the processor's change messages, at most
// once per clock beat (a host changing programs back to back sends one for each). Message thread
// only.

#include "framework/editor/MenuPresses.h"
#include "framework/processor/BaseProcessor.h"
#include "kit/IconButton.h"
#include "kit/PacedUpdate.h"
#include "kit/SharedClock.h"
#include "kit/WindowShown.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessary
{

class RandomBar : public juce::Component,
                  public juce::ChangeListener,
                  public juce::Timer,
                  public vx::PausesWhileHidden
{
public:
    explicit RandomBar (BaseProcessor& processor);
    ~RandomBar() override;

    // The layout look: the amount as a double-click-editable label, the Vary-rate box placed.
    void useLayout();
    bool isLayoutMode() const noexcept { return layoutMode; }

    // Undo/redo enablement, the amount displays and the rate box, from the processor.
    void updateControls();

    vx::IconButton& getUndoButton() noexcept { return undoButton; }
    vx::IconButton& getRedoButton() noexcept { return redoButton; }
    juce::TextButton& getRandomButton() noexcept { return randomButton; }
    juce::Slider& getAmountSlider() noexcept { return amountSlider; }
    juce::Label& getAmountLabel() noexcept { return amountLabel; }
    juce::ComboBox& getRateBox() noexcept { return rateBox; }

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void windowShownChanged (bool shown) override;

    // A typed Random amount in per cent: the text's leading number, clamped to 0..100. Text
    // without a number, or with one that is not finite ("nan", "inf", "1e999"), gives 0.
    static double percentFromText (const juce::String& text);

private:
    void amountLabelChanged();
    void rateChanged();

    BaseProcessor& processor;
    vx::IconButton undoButton { "undo", vx::IconButton::undo };
    vx::IconButton redoButton { "redo", vx::IconButton::redo };
    juce::TextButton randomButton { "Random" };
    juce::Slider amountSlider;
    juce::Label amountLabel;
    MenuComboBox rateBox;
    bool layoutMode = false;
    bool amountDragging = false; // between the amount slider's drag start and end
    vx::PacedUpdate changeUpdate { vx::ClockedTimer::beatMs, [this] { updateControls(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RandomBar)
};

} // namespace tessary
