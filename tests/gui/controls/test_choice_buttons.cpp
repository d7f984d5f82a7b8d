// Choice rows and toggle rows: clicks through a window's peer select options and write the
// parameters in one gesture each, parameter changes from elsewhere only select, and the row's
// geometry and connected edges make one segmented control.

#include "ControlsSupport.h"

#include "kit/ChoiceButtons.h"
#include "support/ProcessorHelpers.h"

using controlstest::MouseWindow;
using controlstest::ParameterHost;
using controlstest::ParameterLog;

namespace
{

// The toggle state of each button, in order, for comparing a whole row in one expectation.
std::vector<bool> toggleStates (const vx::ChoiceButtons& row)
{
    std::vector<bool> states;
    for (int i = 0; i < row.getNumButtons(); ++i)
        states.push_back (row.getButton (i)->getToggleState());
    return states;
}

// Row coordinates serve as window coordinates, because MouseWindow places its content at (0, 0).
juce::Point<float> centreOf (const vx::ChoiceButtons& row, int index)
{
    return row.getButton (index)->getBounds().getCentre().toFloat();
}

struct ChoiceRowTest : ::testing::Test
{
    ChoiceRowTest()
        : wave (host.add<juce::AudioParameterChoice> (juce::ParameterID { "wave", 1 }, "Wave",
                                                      juce::StringArray { "Sine", "Tri", "Saw" }, 0))
    {
        // Records each callback as an index and state pair, so tests can check both how many calls
        // came and which ones.
        row.onChange = [this] (int i, bool state) { changes.push_back ({ i, state }); };
    }

    ParameterHost host;
    juce::AudioParameterChoice& wave;
    // false makes this a choice row, with exactly one lit button. The toggle-row test passes true
    // instead.
    vx::ChoiceButtons row { juce::StringArray { "Sine", "Tri", "Saw" }, false };
    std::vector<std::pair<int, bool>> changes;
};

TEST_F (ChoiceRowTest, ClickSelectsTheOptionAndWritesItInOneGesture)
{
    row.attach (wave, "waveCell");
    MouseWindow window (row, 150, 24);
    ASSERT_TRUE (window.isValid());
    ParameterLog log (wave);

    window.click (centreOf (row, 2));

    EXPECT_EQ (wave.getIndex(), 2);
    EXPECT_EQ (toggleStates (row), (std::vector<bool> { false, false, true }));
    EXPECT_EQ ((int) row.getProperties()["vxChoiceValue"], 2);
    // The plain index 2 is logged with three decimals, inside one begin/end gesture.
    EXPECT_EQ (log.events, (std::vector<juce::String> { "begin", "value 2.000", "end" }));
    EXPECT_EQ (changes, (std::vector<std::pair<int, bool>> { { 2, true } }));
    EXPECT_EQ (row.getParameterValue ("wave"), std::optional<double> (2.0));
}

TEST_F (ChoiceRowTest, ClickingTheLitButtonKeepsItLit)
{
    row.attach (wave, {});
    MouseWindow window (row, 150, 24);
    window.click (centreOf (row, 1));
    ParameterLog log (wave);
    changes.clear();

    // Without the pause, the second click would count as a double click.
    window.pause();
    window.click (centreOf (row, 1));

    // The attachment writes only a changed value: the same option leaves the parameter alone.
    EXPECT_EQ (toggleStates (row), (std::vector<bool> { false, true, false }));
    EXPECT_EQ (wave.getIndex(), 1);
    EXPECT_TRUE (log.events.empty());
    // onChange still fires for the repeated click even though the parameter is untouched.
    EXPECT_EQ (changes, (std::vector<std::pair<int, bool>> { { 1, true } }));
}

TEST_F (ChoiceRowTest, ParameterChangesFromElsewhereSelectWithoutCallingOnChange)
{
    wave.setValueNotifyingHost (wave.convertTo0to1 (1.0f));
    // The parameter is set before attaching, so this checks the attach-time update rather than a
    // listener.
    row.attach (wave, "waveCell"); // the initial update shows the current option at once
    EXPECT_EQ (toggleStates (row), (std::vector<bool> { false, true, false }));
    EXPECT_EQ (row.getProperties()["vxParameterID"].toString(), "wave");
    EXPECT_EQ (row.getProperties()["vxLayoutCell"].toString(), "waveCell");

    wave.setValueNotifyingHost (wave.convertTo0to1 (2.0f)); // host automation
    // Gives the asynchronous parameter update time to reach the buttons.
    vorltest::pump (50);

    EXPECT_EQ (toggleStates (row), (std::vector<bool> { false, false, true }));
    EXPECT_EQ ((int) row.getProperties()["vxChoiceValue"], 2);
    EXPECT_TRUE (changes.empty());
}

TEST_F (ChoiceRowTest, SelectOutsideTheRowLeavesEveryButtonOff)
{
    // Out of range: no button lights, but the property still stores 5.
    row.select (5);
    EXPECT_EQ (toggleStates (row), (std::vector<bool> { false, false, false }));
    EXPECT_EQ ((int) row.getProperties()["vxChoiceValue"], 5);
    row.select (0);
    EXPECT_EQ (toggleStates (row), (std::vector<bool> { true, false, false }));
}

TEST_F (ChoiceRowTest, ParameterValueOnlyForTheAttachedParameter)
{
    // Before attach, no parameter is reported, even the one that will be attached.
    EXPECT_FALSE (row.getParameterValue ("wave").has_value()); // not attached yet
    row.attach (wave, {});
    EXPECT_EQ (row.getParameterValue ("wave"), std::optional<double> (0.0));
    EXPECT_FALSE (row.getParameterValue ("other").has_value());
}

TEST (ChoiceButtons, ToggleRowWritesEachButtonsBool)
{
    ParameterHost host;
    auto& solo = host.add<juce::AudioParameterBool> (juce::ParameterID { "soloLow", 1 }, "Solo", false);
    auto& mute = host.add<juce::AudioParameterBool> (juce::ParameterID { "muteLow", 1 }, "Mute", false);
    auto& bypass = host.add<juce::AudioParameterBool> (juce::ParameterID { "bypassLow", 1 }, "Bypass", true);

    // true makes this a toggle row: each button is tied to its own bool, and all start off.
    vx::ChoiceButtons row (juce::StringArray { "S", "M", "B" }, true);
    std::vector<std::pair<int, bool>> changes;
    row.onChange = [&] (int i, bool state) { changes.push_back ({ i, state }); };
    EXPECT_EQ (toggleStates (row), (std::vector<bool> { false, false, false })); // a toggle row starts off

    row.bindToggle (0, solo);
    row.bindToggle (1, mute);
    row.bindToggle (2, bypass);
    EXPECT_EQ (toggleStates (row), (std::vector<bool> { false, false, true })); // shows the bools at once

    MouseWindow window (row, 96, 24);
    ParameterLog log (mute);

    window.click (centreOf (row, 1));

    EXPECT_TRUE (mute.get());
    EXPECT_FALSE (solo.get());
    EXPECT_TRUE (bypass.get());
    EXPECT_EQ (toggleStates (row), (std::vector<bool> { false, true, true }));
    // Only mute's log sees the gesture. The other bools stay as they were.
    EXPECT_EQ (log.events, (std::vector<juce::String> { "begin", "value 1.000", "end" }));
    EXPECT_EQ (changes, (std::vector<std::pair<int, bool>> { { 1, true } }));
    EXPECT_EQ (row.getParameterValue ("muteLow"), std::optional<double> (1.0));
    EXPECT_EQ (row.getParameterValue ("soloLow"), std::optional<double> (0.0));
    EXPECT_FALSE (row.getParameterValue ("wave").has_value());

    window.pause();
    // Bypass started true, so clicking it writes false, and onChange reports the new off state.
    window.click (centreOf (row, 2));
    EXPECT_FALSE (bypass.get());
    EXPECT_EQ (changes.back(), (std::pair<int, bool> { 2, false }));

    // A change from elsewhere reaches the button without calling onChange.
    solo.setValueNotifyingHost (1.0f);
    vorltest::pump (50);
    EXPECT_TRUE (row.getButton (0)->getToggleState());
    // Still two entries, from the two clicks. The external change to solo added none.
    EXPECT_EQ (changes.size(), 2u);
}

TEST (ChoiceButtons, ButtonsTileTheWidthAsOneSegmentedControl)
{
    vx::ChoiceButtons row (juce::StringArray { "A", "B", "C" }, false);
    row.setSize (100, 20);

    std::vector<juce::Rectangle<int>> bounds;
    for (int i = 0; i < 3; ++i)
        bounds.push_back (row.getButton (i)->getBounds());
    // 100 pixels over three buttons is 33 + 34 + 33: the leftover pixel goes to the middle button
    // and the widths tile the row exactly.
    EXPECT_EQ (bounds, (std::vector<juce::Rectangle<int>> { { 0, 0, 33, 20 }, { 33, 0, 34, 20 }, { 67, 0, 33, 20 } }));

    // The outer buttons connect only inward, so the row draws as one control with rounded ends.
    EXPECT_EQ (row.getButton (0)->getConnectedEdgeFlags(), juce::Button::ConnectedOnRight);
    EXPECT_EQ (row.getButton (1)->getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    EXPECT_EQ (row.getButton (2)->getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE ((bool) row.getButton (i)->getProperties()["vxCompactChoice"]);

    vx::ChoiceButtons one (juce::StringArray { "Only" }, false);
    EXPECT_EQ (one.getButton (0)->getConnectedEdgeFlags(), 0);
    EXPECT_TRUE (one.getButton (0)->getToggleState()); // a choice row starts on option 0

    vx::ChoiceButtons none (juce::StringArray {}, false);
    none.setSize (100, 20);
    EXPECT_EQ (none.getNumButtons(), 0);
    // Asking for a button in an empty row gives nullptr rather than failing.
    EXPECT_EQ (none.getButton (0), nullptr);
}

} // namespace
