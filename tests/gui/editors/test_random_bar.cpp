// The random bar: undo/redo enablement following the history (timer and change messages),
// Random as one undo step, the amount as no undo step, and the Vary-rate box as an undoable
// edit; the layout look's amount label.

#include "EditorTestSupport.h"

#include "framework/editor/RandomBar.h"
#include "framework/processor/TempoDivisions.h"
#include "product/processor/HalvaneProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using editortest::pump;

class RandomBarTest : public ::testing::Test
{
protected:
    vorltest::TempHome home { "vorl-editors-home" };
    halvane::HalvaneProcessor processor;
    tessary::RandomBar bar { processor };

    bool undoEnabled() { return bar.getUndoButton().isEnabled(); }
    bool redoEnabled() { return bar.getRedoButton().isEnabled(); }
};

TEST_F (RandomBarTest, UndoAndRedoFollowTheHistory)
{
    // Empty history: both disabled, whatever is edited.
    ASSERT_EQ (processor.getUndoIndex(), -1);
    processor.valueTreeState.getParameter ("loPos")->setValueNotifyingHost (0.9f);
    bar.updateControls();
    EXPECT_FALSE (undoEnabled());
    EXPECT_FALSE (redoEnabled());

    // Index 0 and no change since: disabled; a knob edit enables Undo by the next timer tick.
    processor.pushUndoSnapshot();
    bar.updateControls();
    EXPECT_FALSE (undoEnabled());
    processor.valueTreeState.getParameter ("loPos")->setValueNotifyingHost (0.2f);
    pump (320); // the 250 ms timer
    EXPECT_TRUE (undoEnabled());
    EXPECT_FALSE (redoEnabled());

    // Undo through the button: Redo is enabled by the change message that follows.
    bar.getUndoButton().triggerClick();
    pump (50);
    EXPECT_TRUE (redoEnabled());
    EXPECT_NEAR (processor.valueTreeState.getParameter ("loPos")->getValue(), 0.9f, 1.0e-4f);

    bar.getRedoButton().triggerClick();
    pump (50);
    EXPECT_NEAR (processor.valueTreeState.getParameter ("loPos")->getValue(), 0.2f, 1.0e-4f);
    EXPECT_FALSE (redoEnabled());
    EXPECT_TRUE (undoEnabled());
}

TEST_F (RandomBarTest, RandomIsOneUndoStepAndTheAmountIsNone)
{
    processor.pushUndoSnapshot();
    const auto before = processor.captureState();
    const auto entries = processor.getUndoHistory().size();

    // The amount: written to the processor, no history entry.
    bar.getAmountSlider().setValue (80.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor.getRandomAmount(), 0.8f, 1.0e-6f);
    EXPECT_EQ (processor.getUndoHistory().size(), entries);

    bar.getRandomButton().triggerClick();
    pump (50);
    const auto after = processor.captureState();
    EXPECT_FALSE (tessary::BaseProcessor::statesEqual (before, after));
    EXPECT_EQ (processor.getUndoHistory().size(), entries + 1);
    EXPECT_TRUE (undoEnabled());

    processor.undo();
    EXPECT_TRUE (tessary::BaseProcessor::statesEqual (processor.captureState(), before));
    EXPECT_NEAR (processor.getRandomAmount(), 0.8f, 1.0e-6f); // undo leaves the amount alone
}

TEST_F (RandomBarTest, VaryRateBoxIsAnUndoableEdit)
{
    auto& box = bar.getRateBox();
    ASSERT_EQ (box.getNumItems(), tessary::numTempoDivisions);
    EXPECT_EQ (box.getItemText (0), "Vary 1/64");
    EXPECT_EQ (box.getItemText (13), "Vary 1/1");
    EXPECT_EQ (box.getItemText (16), "Vary 8 bar");
    EXPECT_EQ (box.getSelectedId(), processor.vary.getRate() + 1);

    processor.pushUndoSnapshot();
    const auto entries = processor.getUndoHistory().size();

    box.setSelectedId (box.getSelectedId(), juce::sendNotificationSync); // the same rate: no step
    EXPECT_EQ (processor.getUndoHistory().size(), entries);

    box.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (processor.vary.getRate(), 5);
    EXPECT_EQ (processor.getUndoHistory().size(), entries + 1);

    processor.undo();
    pump (50);
    EXPECT_EQ (processor.vary.getRate(), tessary::defaultTempoDivision);
    EXPECT_EQ (box.getSelectedId(), tessary::defaultTempoDivision + 1);

    // A rate changed elsewhere shows within a timer tick.
    processor.vary.setRate (2);
    pump (320);
    EXPECT_EQ (box.getSelectedId(), 3);
}

TEST_F (RandomBarTest, LayoutLookAmountLabel)
{
    bar.useLayout();
    bar.setSize (248, 22);
    EXPECT_FALSE (bar.getAmountSlider().isVisible());
    EXPECT_EQ (bar.getRateBox().getBounds(), juce::Rectangle<int> (0, 0, 88, 22));
    EXPECT_EQ (bar.getUndoButton().getBounds(), juce::Rectangle<int> (92, 0, 22, 22));
    EXPECT_EQ (bar.getRedoButton().getBounds(), juce::Rectangle<int> (114, 0, 22, 22));
    EXPECT_EQ (bar.getRandomButton().getBounds(), juce::Rectangle<int> (139, 0, 70, 22));
    EXPECT_EQ (bar.getAmountLabel().getBounds(), juce::Rectangle<int> (212, 0, 36, 22));
    EXPECT_EQ (bar.getAmountLabel().getText(), "30 %");

    bar.getAmountLabel().setText ("250", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.getRandomAmount(), 1.0f);
    bar.updateControls();
    EXPECT_EQ (bar.getAmountLabel().getText(), "100 %");

    bar.getAmountLabel().setText ("none", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.getRandomAmount(), 0.0f);
}

// Every field that turns text into the amount: text whose number is not finite counts as text
// without a number (0 %); nothing but a finite amount is ever stored.
TEST_F (RandomBarTest, TypedAmountsAreFiniteInEveryField)
{
    struct Case
    {
        const char* typed;
        float expected;
    };
    const Case cases[] = {
        { "nan", 0.0f }, { "NaN %", 0.0f }, { "inf", 0.0f }, { "-inf", 0.0f }, { "infinity", 0.0f },
        { "1e999", 0.0f }, { "-1e999", 0.0f }, { "45", 0.45f }, { "45 %", 0.45f }, { "1e1", 0.1f }, { "250", 1.0f },
    };

    juce::Label* sliderBox = nullptr;
    for (auto* child : bar.getAmountSlider().getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            sliderBox = label;
    ASSERT_NE (sliderBox, nullptr) << "the amount slider's text box";

    bar.useLayout(); // the layout look's label; the slider's box stays what the classic look edits
    const std::pair<const char*, juce::Label*> fields[] = { { "amount label", &bar.getAmountLabel() },
                                                            { "amount slider's box", sliderBox } };
    for (const auto& [field, label] : fields)
        for (const auto& c : cases)
        {
            processor.setRandomAmount (0.3f);
            bar.updateControls();
            label->setText (c.typed, juce::sendNotificationSync);
            const float stored = processor.getRandomAmount();
            EXPECT_TRUE (std::isfinite (stored)) << field << ": " << c.typed;
            EXPECT_NEAR (stored, c.expected, 1.0e-6f) << field << ": " << c.typed;
            const double kept = processor.valueTreeState.state.getProperty ("randomAmount");
            EXPECT_TRUE (std::isfinite (kept)) << field << ": " << c.typed;
        }
}

TEST_F (RandomBarTest, ClassicPlacement)
{
    bar.setSize (230, 22);
    EXPECT_EQ (bar.getUndoButton().getBounds(), juce::Rectangle<int> (0, 0, 22, 22));
    EXPECT_EQ (bar.getRedoButton().getBounds(), juce::Rectangle<int> (22, 0, 22, 22));
    EXPECT_EQ (bar.getRandomButton().getBounds(), juce::Rectangle<int> (55, 0, 66, 22));
    EXPECT_EQ (bar.getAmountSlider().getBounds(), juce::Rectangle<int> (128, 0, 102, 22));
    EXPECT_EQ (bar.getAmountSlider().getMinimum(), 0.0);
    EXPECT_EQ (bar.getAmountSlider().getMaximum(), 100.0);
    EXPECT_EQ (bar.getAmountSlider().getInterval(), 1.0);
    EXPECT_EQ (bar.getAmountSlider().getTextFromValue (30.0), "30 %");
}

} // namespace
