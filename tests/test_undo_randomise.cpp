// State snapshots and the undo history, Randomise (the law, amounts, exclusions, sections) and
// the product's band reset and band Randomise.

#include "framework/processor/BaseProcessor.h"
#include "support/ProcessorHelpers.h"
#include "product/processor/HalvaneProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

namespace
{

using vorltest::rangedParameters;
using vorltest::pump;
using vorltest::ChangeCounter;

// Reads the normalised 0..1 value of each ranged parameter in the order rangedParameters gives.
// Two vectors taken from the same processor can then be compared element by element, or indexed by
// getParameterIndex as the band tests do.
std::vector<float> normalisedValues (juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : rangedParameters (p))
        values.push_back (parameter->getValue());
    return values;
}

// Looks the ID up through valueTreeState. A null result is reported as a non-fatal failure
// carrying the ID, so the test log names it.
juce::RangedAudioParameter& param (tessary::BaseProcessor& p, const char* id)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}

// These two checks split parameters into the three kinds the randomise law treats differently:
// choices, switches, and everything else, which the tests treat as floats.
bool isChoice (const juce::RangedAudioParameter* p) { return dynamic_cast<const juce::AudioParameterChoice*> (p) != nullptr; }
bool isBool (const juce::RangedAudioParameter* p) { return dynamic_cast<const juce::AudioParameterBool*> (p) != nullptr; }

// Counts, per parameter index, how many gestures have begun. It listens to every parameter from
// construction until destruction, so it must be destroyed before the processor it watches. It
// ignores value changes and gesture ends.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessor& p) : processor (p)
    {
        // The vector is sized from getParameters(), not rangedParameters(), so every index that
        // parameterGestureChanged can report falls inside it.
        begins.assign ((size_t) p.getParameters().size(), 0);
        for (auto* parameter : p.getParameters())
            parameter->addListener (this);
    }
    ~GestureCounter() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override
    {
        if (starting)
            ++begins[(size_t) index];
    }
    // Looks up the parameter's own index. A parameter that was randomised or reset in one gesture
    // reads 1, and an untouched parameter reads 0.
    int of (const juce::RangedAudioParameter& p) const { return begins[(size_t) p.getParameterIndex()]; }

    juce::AudioProcessor& processor;
    std::vector<int> begins;
};

// The IDs Randomise must never touch: mix, output and each band's solo, mute and bypass switches.
// The Randomise tests expect isRandomizable to be false for exactly these IDs and true for every
// other one.
const char* const alwaysExcluded[] = { "mix", "output", "loSolo", "loMute", "loByp", "midSolo",
                                       "midMute", "midByp", "hiSolo", "hiMute", "hiByp" };

} // namespace

//==============================================================================
TEST (Undo, RandomOnAFreshInstanceRecordsBeforeAndAfter)
{
    halvane::HalvaneProcessor p;
    const auto before = normalisedValues (p);

    // A fresh instance has no history, so randomize records the state before the draw and the
    // state after it. That gives two entries, with the index on the second.
    p.randomize();
    const auto after = normalisedValues (p);
    ASSERT_NE (after, before);
    EXPECT_EQ (p.getUndoHistory().size(), 2u);
    EXPECT_EQ (p.getUndoIndex(), 1);
    EXPECT_TRUE (p.canUndo());
    EXPECT_FALSE (p.canRedo());

    // Undo moves the index to 0 and restores each normalised value of the first entry to within
    // 1e-6. Redo then reapplies the second entry.
    p.undo();
    const auto undone = normalisedValues (p);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR (undone[i], before[i], 1e-6f) << i;
    EXPECT_TRUE (p.canRedo());
    EXPECT_EQ (p.getUndoIndex(), 0);

    p.redo();
    const auto redone = normalisedValues (p);
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_NEAR (redone[i], after[i], 1e-6f) << i;
    EXPECT_FALSE (p.canRedo());
    pump();
}

TEST (Undo, KnobMoveIsRecordedByUndoSoThatRedoReturnsToIt)
{
    halvane::HalvaneProcessor p;
    // An empty action still records the current state, which becomes the only entry. With nothing
    // before it, canUndo is false.
    p.performWithUndo ([] {});
    ASSERT_EQ (p.getUndoHistory().size(), 1u);
    EXPECT_FALSE (p.canUndo());

    auto& loPos = param (p, "loPos");
    // This edit happens outside performWithUndo, so it is not recorded yet. canUndo is still true
    // because the live state differs from the entry at the index.
    loPos.setValueNotifyingHost (0.8f);
    EXPECT_TRUE (p.canUndo()) << "an unrecorded edit can be undone";

    // Undo first appends the unrecorded live state as a new entry, which makes two entries, and
    // then steps back to entry 0. Because of that, redo can return to 0.8.
    p.undo();
    EXPECT_EQ (p.getUndoHistory().size(), 2u);
    EXPECT_EQ (p.getUndoIndex(), 0);
    EXPECT_NEAR (loPos.getValue(), loPos.getDefaultValue(), 1e-6f);

    p.redo();
    EXPECT_EQ (p.getUndoIndex(), 1);
    EXPECT_NEAR (loPos.getValue(), 0.8f, 1e-6f);
    pump();
}

TEST (Undo, HistoryKeepsTheNewest100Entries)
{
    halvane::HalvaneProcessor p;
    auto& loPos = param (p, "loPos");
    // The initial state plus 150 edits makes 151 states. With a cap of 100, the oldest 51 are
    // dropped: the initial state and edits 1 to 50.
    for (int i = 1; i <= 150; ++i)
        p.performWithUndo ([&] { loPos.setValueNotifyingHost ((float) i / 150.0f); });

    ASSERT_EQ (p.getUndoHistory().size(), 100u);
    EXPECT_EQ (p.getUndoIndex(), 99);

    // Entries: the initial state and edits 1..150, of which edits 51..150 remain.
    const auto valueIn = [] (const juce::ValueTree& snapshot)
    {
        for (const auto& child : snapshot)
            if (child["id"].toString() == "loPos")
                return (double) child["value"];
        return -1000.0;
    };
    EXPECT_NEAR (valueIn (p.getUndoHistory().front()), loPos.convertFrom0to1 (51.0f / 150.0f), 1e-3);
    EXPECT_NEAR (valueIn (p.getUndoHistory().back()), loPos.convertFrom0to1 (1.0f), 1e-3);

    // 120 undos is more than the 99 steps available. The extra calls change nothing, so the index
    // stops at 0, which holds edit 51, and the normalised value is 51/150 = 0.34.
    for (int i = 0; i < 120; ++i)
        p.undo();
    EXPECT_EQ (p.getUndoIndex(), 0);
    EXPECT_NEAR (loPos.getValue(), 51.0f / 150.0f, 1e-5f);
    pump();
}

TEST (Undo, UndoingThenEditingDropsTheRedoTail)
{
    halvane::HalvaneProcessor p;
    auto& loPos = param (p, "loPos");
    // Three edits after the initial state leave four entries with the index at 3. Two undos bring
    // the index back to 1.
    for (int i = 1; i <= 3; ++i)
        p.performWithUndo ([&] { loPos.setValueNotifyingHost (0.1f * (float) i); });
    p.undo();
    p.undo();
    ASSERT_TRUE (p.canRedo());

    // A new edit drops the entries after the index (the old entries 2 and 3) and then appends.
    // That leaves three entries with the index at 2, and no redo.
    p.performWithUndo ([&] { loPos.setValueNotifyingHost (0.9f); });
    EXPECT_FALSE (p.canRedo());
    EXPECT_EQ (p.getUndoHistory().size(), 3u);
    EXPECT_EQ (p.getUndoIndex(), 2);
    pump();
}

TEST (Undo, RestoresVaryRangesAndRate)
{
    halvane::HalvaneProcessor p;
    const int slot = p.vary.indexOf ("midWid");
    // The range and rate changes run inside one action, so they form one step that undo and redo
    // restore together. The active count follows the ranges: 0 while the only nonzero range is
    // undone, 1 once it is back.
    p.performWithUndo ([&] {
        p.vary.setRange (slot, 0.35f);
        p.vary.setRate (4);
    });

    p.undo();
    EXPECT_EQ (p.vary.range (slot), 0.0f);
    EXPECT_EQ (p.vary.getRate(), 13);
    EXPECT_EQ (p.vary.getActiveCount(), 0);
    p.redo();
    EXPECT_EQ (p.vary.range (slot), 0.35f);
    EXPECT_EQ (p.vary.getRate(), 4);
    EXPECT_EQ (p.vary.getActiveCount(), 1);
    pump();
}

TEST (Undo, ChangeThatAltersNothingAddsNoEntryButStillNotifies)
{
    halvane::HalvaneProcessor p;
    // Records 0.2 so that the later actions below leave the state equal to the entry at the index.
    p.performWithUndo ([&] { param (p, "loPos").setValueNotifyingHost (0.2f); });
    const auto entries = p.getUndoHistory().size();
    pump();

    ChangeCounter changes (p);
    // Neither action changes anything that statesEqual compares, so the entry count stays the
    // same. The change is still broadcast, which ChangeCounter sees after the pump.
    p.performWithUndo ([] {});
    p.performWithUndo ([&] { param (p, "loPos").setValueNotifyingHost (0.2f); });
    EXPECT_EQ (p.getUndoHistory().size(), entries);
    pump();
    EXPECT_GE (changes.count, 1);
}

TEST (Undo, SnapshotsOffTheMessageThreadAreIgnored)
{
    halvane::HalvaneProcessor p;
    p.performWithUndo ([] {});
    ASSERT_EQ (p.getUndoHistory().size(), 1u);

    // On a thread other than the message thread, both snapshot calls and performWithUndo's
    // recording do nothing. The action itself still runs, so loPos changes while the history stays
    // at its one entry.
    std::thread other ([&] {
        p.pushUndoSnapshot();
        p.performWithUndo ([&] { param (p, "loPos").setValueNotifyingHost (0.7f); });
        p.pushUndoSnapshot();
    });
    other.join();

    EXPECT_NEAR (param (p, "loPos").getValue(), 0.7f, 1e-6f) << "the change itself still runs";
    EXPECT_EQ (p.getUndoHistory().size(), 1u);
    EXPECT_EQ (p.getUndoIndex(), 0);
    pump();
}

TEST (Undo, UndoAndRedoAtTheEndsChangeNothing)
{
    halvane::HalvaneProcessor p;
    ChangeCounter changes (p);
    // On an empty history, redo has nothing to apply. Undo records the live state as the first
    // entry and then finds no earlier entry to step to.
    p.redo(); // empty history
    EXPECT_TRUE (p.getUndoHistory().empty());
    p.undo(); // records the state, then has nothing to step back to
    EXPECT_EQ (p.getUndoHistory().size(), 1u);
    EXPECT_EQ (p.getUndoIndex(), 0);
    p.redo();
    EXPECT_EQ (p.getUndoIndex(), 0);
    pump();
    EXPECT_GE (changes.count, 1);
}

// The host's automation as the VST3 wrapper plays it: values set on the audio thread inside the
// host's block. Every call plays a value that no earlier one played.
struct Automation
{
    // Each call moves the value on by 0.0137, wrapping to 0.1 once it passes 0.8. From the
    // starting 0.1, the first call plays 0.1137 and the second plays 0.1274.
    void play (tessary::BaseProcessor& p, const std::vector<const char*>& ids)
    {
        value = value > 0.8f ? 0.1f : value + 0.0137f;
        // Writes on a separate thread while a HostBlock for the processor is alive. Each write
        // uses setValue plus a listener message, with no gesture and no setValueNotifyingHost. The
        // thread is joined before returning, so the captured references stay valid.
        std::thread audio ([&]
        {
            const tessary::BaseProcessor::HostBlock block (&p);
            for (const auto* id : ids)
            {
                auto& parameter = param (p, id);
                parameter.setValue (value);
                parameter.sendValueChangedMessageToListeners (value);
            }
        });
        audio.join();
    }
    float value = 0.1f;
};

struct AutomationCase
{
    const char* label;
    std::vector<const char*> batchEdits; // one undo step each, all to 0.9
    bool knobMove;                       // then "midPos" to 0.7 as a knob does, in one gesture
    // The IDs the Automation plays after the start and after every edit, undo and redo.
    std::vector<const char*> automated;
};

class UndoWithAutomation : public ::testing::TestWithParam<AutomationCase> {};

// Automation plays between all of the user's edits and clicks; Undo steps back through the
// user's edits only, then ends, and never moves an automated parameter; Redo steps forward again.
TEST_P (UndoWithAutomation, StepsThroughTheUsersEditsOnlyAndEnds)
{
    const auto& c = GetParam();
    halvane::HalvaneProcessor p;
    Automation automation;
    // Records the starting state, so the first user step has an entry to go back to.
    p.pushUndoSnapshot();
    automation.play (p, c.automated);

    for (const auto* id : c.batchEdits)
    {
        // Each batch edit is its own action with its own gesture, so each one becomes exactly one
        // undo step.
        p.performWithUndo ([&] { tessary::setWithGesture (param (p, id), 0.9f); });
        automation.play (p, c.automated);
    }
    if (c.knobMove)
    {
        // The knob move is not wrapped in performWithUndo. It is expected to count as one step
        // anyway, which undo records as it did in the test above.
        tessary::setWithGesture (param (p, "midPos"), 0.7f);
        automation.play (p, c.automated);
    }

    const auto isAutomated = [&] (const char* id)
    {
        return std::any_of (c.automated.begin(), c.automated.end(), [id] (const char* a) { return std::strcmp (a, id) == 0; });
    };
    // Automated parameters must always hold the latest played value. Batch-edited parameters that
    // are not automated go to 0.9 or their default, and midPos goes to 0.7 or 0.5.
    const auto expectValues = [&] (bool edited)
    {
        for (const auto* id : c.automated)
            EXPECT_NEAR (param (p, id).getValue(), automation.value, 1e-5f) << id << " keeps the automation's value";
        for (const auto* id : c.batchEdits)
            if (! isAutomated (id))
                EXPECT_NEAR (param (p, id).getValue(), edited ? 0.9f : param (p, id).getDefaultValue(), 1e-5f) << id;
        if (c.knobMove)
            EXPECT_NEAR (param (p, "midPos").getValue(), edited ? 0.7f : 0.5f, 1e-5f);
    };

    // The number of user steps. The history should hold one entry per step plus the starting one,
    // because automation must add none.
    const int steps = (int) c.batchEdits.size() + (c.knobMove ? 1 : 0);
    int undone = 0;
    // The cap of 200 keeps the loop finite if canUndo never turns false. Playing automation after
    // each undo makes host values arrive between the user's undos, as in a running host.
    for (; p.canUndo() && undone < 200; ++undone)
    {
        p.undo();
        automation.play (p, c.automated);
    }
    EXPECT_EQ (undone, steps);
    EXPECT_FALSE (p.canUndo());
    EXPECT_EQ (p.getUndoIndex(), 0);
    EXPECT_EQ (p.getUndoHistory().size(), (size_t) steps + 1);
    expectValues (false);

    int redone = 0;
    for (; p.canRedo() && redone < 200; ++redone)
    {
        p.redo();
        automation.play (p, c.automated);
    }
    EXPECT_EQ (redone, steps);
    expectValues (true);
    pump();
}

INSTANTIATE_TEST_SUITE_P (
    Undo, UndoWithAutomation,
    ::testing::Values (AutomationCase { "automation alone", {}, false, { "loVol" } },
                       AutomationCase { "batch edits", { "xLow", "hiWid", "loPos" }, false, { "loVol", "hiPos" } },
                       AutomationCase { "a knob move", {}, true, { "loVol" } },
                       AutomationCase { "batch edits and a knob move", { "xLow", "midVol" }, true, { "loVol" } },
                       AutomationCase { "automation of an edited parameter", { "xLow", "loVol" }, false, { "loVol" } }),
    [] (const auto& info)
    {
        // Keeps only the letters of the upper-cased label, so "a knob move" becomes "AKNOBMOVE", a
        // valid test name.
        auto name = juce::String (info.param.label).toUpperCase().retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        return name.toStdString();
    });

// The entry the history stands at follows the host: once the user's own action moves a parameter
// that the host then sets again, the step before the user's next edit of it holds the host's
// value. (Automation lanes in Play put a parameter back after the plug-in's undo moved it; a
// Random after that, then Undo, gave back the value of the undo step before.)
struct HostValueBeforeAnEditCase
{
    const char* label;
    bool userStepFirst; // the user's own step on the parameter, then Undo, before the host sets it
    bool hostFirst;     // the host sets it before that step
};

// Lets gtest print the case's label instead of its raw bytes.
void PrintTo (const HostValueBeforeAnEditCase& c, std::ostream* os) { *os << c.label; }

class UndoAfterTheHostsValue : public ::testing::TestWithParam<HostValueBeforeAnEditCase> {};

TEST_P (UndoAfterTheHostsValue, UndoOfTheUsersNextEditGivesBackTheHostsValue)
{
    const auto& c = GetParam();
    halvane::HalvaneProcessor p;
    // An amount of 1 lets Random's draw move xLow by up to its full range, so a draw that leaves
    // it where it was is rare.
    p.setRandomAmount (1.0f);
    Automation automation;
    auto& xLow = param (p, "xLow");
    p.pushUndoSnapshot();

    if (c.hostFirst)
        automation.play (p, { "xLow" });
    if (c.userStepFirst)
    {
        // A user step followed by its undo, so the parameter was last moved by the plug-in itself.
        // With hostFirst, that undo must return the value the host set before the step.
        p.performWithUndo ([&] { tessary::setWithGesture (xLow, 0.95f); });
        p.undo(); // the plug-in itself moves the parameter
        if (c.hostFirst)
            EXPECT_NEAR (xLow.getValue(), automation.value, 1.0e-5f) << "the value before the user's step";
    }
    automation.play (p, { "xLow" }); // the host puts it back
    // The value the host set last. It is the one undoing the next user edit must give back.
    const float host = automation.value;

    // Random moves the parameter (once in a while a draw lands next to where it was: that step
    // is undone and drawn again).
    for (int draw = 0; draw < 20; ++draw)
    {
        p.randomize();
        if (std::abs (xLow.getValue() - host) > 1.0e-3f)
            break;
        p.undo();
    }
    ASSERT_GT (std::abs (xLow.getValue() - host), 1.0e-3f) << "Random moves the parameter";
    // The undo of Random is expected to give back the host's value rather than the value recorded
    // before the host set it.
    p.undo();
    EXPECT_NEAR (xLow.getValue(), host, 1.0e-5f);
    // Redo then undo checks that the entry before Random still holds the host's value after being
    // passed through once more.
    p.redo();
    p.undo();
    EXPECT_NEAR (xLow.getValue(), host, 1.0e-5f) << "after a redo";
    pump();
}

INSTANTIATE_TEST_SUITE_P (Undo, UndoAfterTheHostsValue,
                          ::testing::Values (HostValueBeforeAnEditCase { "host only", false, false },
                                             HostValueBeforeAnEditCase { "undo step, then the host", true, false },
                                             HostValueBeforeAnEditCase { "host, undo step, host", true, true }),
                          [] (const auto& info) { return "Case" + std::to_string (info.index); });

// The user moves a knob, the host sets another parameter the way a case says, the user presses
// Undo: the knob goes back, the host's value stays, whatever thread the host's value came on.
struct HostSourceCase
{
    const char* label;
    // Applies the value to the host's parameter in the way the label describes, on the thread it
    // names.
    std::function<void (halvane::HalvaneProcessor&, juce::RangedAudioParameter&, float)> set;
};

void PrintTo (const HostSourceCase& c, std::ostream* os) { *os << c.label; }

// As the wrapper's edit controller and its process() set a value the host gives them.
void setThroughController (juce::RangedAudioParameter& parameter, float value)
{
    // While this object is alive, writes count as values from the host. The write is skipped when
    // the value is already equal, as the comment above describes for the wrapper.
    const tessary::BaseProcessor::HostValues fromHost;
    if (parameter.getValue() != value)
        parameter.setValueNotifyingHost (value);
}

// The same write path as Automation::play, but for one parameter and only when the value actually
// changes.
void setInBlock (tessary::BaseProcessor& p, juce::RangedAudioParameter& parameter, float value)
{
    std::thread audio ([&]
    {
        const tessary::BaseProcessor::HostBlock block (&p);
        if (parameter.getValue() != value)
        {
            parameter.setValue (value);
            parameter.sendValueChangedMessageToListeners (value);
        }
    });
    audio.join();
}

class UndoWithHostSources : public ::testing::TestWithParam<HostSourceCase> {};

TEST_P (UndoWithHostSources, UndoTakesBackTheKnobAndLeavesTheHostsValue)
{
    const auto& c = GetParam();
    halvane::HalvaneProcessor p;
    auto& knob = param (p, "loPos");
    auto& host = param (p, "loVol");
    p.pushUndoSnapshot();

    // The knob moves with a gesture on the message thread. This is the one user step the undo
    // below must take back.
    tessary::setWithGesture (knob, 0.75f); // as the knob's attachment does, on the message thread
    c.set (p, host, 0.123f);
    ASSERT_NEAR (host.getValue(), 0.123f, 1.0e-6f);

    EXPECT_TRUE (p.canUndo());
    // A single undo returns the knob to its default of 0.5 while the host's 0.123 stays. Then
    // nothing is left to undo, so the host's write added no step.
    p.undo();
    EXPECT_NEAR (knob.getValue(), 0.5f, 1.0e-6f) << "the user's knob";
    EXPECT_NEAR (host.getValue(), 0.123f, 1.0e-6f) << "the host's value";
    EXPECT_FALSE (p.canUndo());
    p.redo();
    EXPECT_NEAR (knob.getValue(), 0.75f, 1.0e-6f);
    EXPECT_NEAR (host.getValue(), 0.123f, 1.0e-6f);
    pump();
}

INSTANTIATE_TEST_SUITE_P (
    Undo, UndoWithHostSources,
    ::testing::Values (
        HostSourceCase { "the controller on the message thread", [] (auto&, auto& parameter, float v) { setThroughController (parameter, v); } },
        HostSourceCase { "the controller on another thread",
                         [] (auto&, auto& parameter, float v)
                         {
                             std::thread host ([&] { setThroughController (parameter, v); });
                             host.join();
                         } },
        HostSourceCase { "the controller, then the next block",
                         [] (auto& p, auto& parameter, float v)
                         {
                             setThroughController (parameter, v);
                             setInBlock (p, parameter, v);
                         } },
        HostSourceCase { "the next block, then the controller",
                         [] (auto& p, auto& parameter, float v)
                         {
                             setInBlock (p, parameter, v);
                             setThroughController (parameter, v);
                         } },
        HostSourceCase { "a block on the message thread", [] (auto& p, auto& parameter, float v)
                         {
                             // The block guard is held on the message thread itself.
                             // setValueNotifyingHost inside it must still count as the host's
                             // value.
                             const tessary::BaseProcessor::HostBlock block (&p);
                             parameter.setValueNotifyingHost (v);
                         } },
        HostSourceCase { "automation inside a gesture of the editor's that never ends",
                         [] (auto& p, auto& parameter, float v)
                         {
                             // This gesture is begun and never ended. The block's write inside it
                             // must not be taken as the user's edit.
                             parameter.beginChangeGesture();
                             setInBlock (p, parameter, v);
                         } },
        HostSourceCase { "a controller call inside a gesture of the host's",
                         [] (auto&, auto& parameter, float v)
                         {
                             // The gesture comes from setWithGesture while a HostValues guard is
                             // alive, so it counts as the host's and not the user's.
                             const tessary::BaseProcessor::HostValues fromHost;
                             tessary::setWithGesture (parameter, v);
                         } }),
    [] (const auto& info) { return "Case" + std::to_string (info.index); });

// A restore's values are the host's, and it starts the history afresh: Undo then takes back only
// what the user did after it.
TEST (Undo, ARestoresValuesStayAndTheHistoryStartsFromThem)
{
    halvane::HalvaneProcessor source;
    param (source, "loVol").setValueNotifyingHost (0.123f);
    juce::MemoryBlock state;
    // The serialised state holds loVol at 0.123, with every other parameter at its default.
    source.getStateInformation (state);

    halvane::HalvaneProcessor p;
    p.pushUndoSnapshot();
    tessary::setWithGesture (param (p, "loPos"), 0.75f);
    // The restore runs on another thread, as a host may call it. The test expects the history to
    // restart from the restored state, so the earlier knob move can no longer be undone.
    std::thread host ([&] { p.setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();
    pump();
    EXPECT_FALSE (p.canUndo());

    tessary::setWithGesture (param (p, "midPos"), 0.25f);
    p.undo();
    EXPECT_NEAR (param (p, "midPos").getValue(), 0.5f, 1.0e-6f);
    // loPos reads 0.5 because the restored state carried its default, not because undo took the
    // knob move back.
    EXPECT_NEAR (param (p, "loPos").getValue(), 0.5f, 1.0e-6f) << "the restored value";
    EXPECT_NEAR (param (p, "loVol").getValue(), 0.123f, 1.0e-6f) << "the restored value";
    pump();
}

TEST (Undo, SnapshotLeavesOutRandomAmountAndPresetName)
{
    halvane::HalvaneProcessor p;
    p.setRandomAmount (0.7f);
    p.vary.setRange (3, 0.1f);
    // A snapshot is a PARAMS tree with no randomAmount or presetName on its root. Its last two
    // children are EXTRA and then VARY. With one range set, VARY is expected to hold exactly one
    // property.
    const auto snapshot = p.captureState();
    EXPECT_TRUE (snapshot.hasType ("PARAMS"));
    EXPECT_FALSE (snapshot.hasProperty ("randomAmount"));
    EXPECT_FALSE (snapshot.hasProperty ("presetName"));
    ASSERT_GE (snapshot.getNumChildren(), 2);
    EXPECT_TRUE (snapshot.getChild (snapshot.getNumChildren() - 2).hasType ("EXTRA"));
    EXPECT_TRUE (snapshot.getChild (snapshot.getNumChildren() - 1).hasType ("VARY"));
    EXPECT_EQ (snapshot.getChildWithName ("VARY").getNumProperties(), 1);
    EXPECT_FLOAT_EQ (p.getRandomAmount(), 0.7f) << "the live state keeps it";
}

//==============================================================================
namespace
{
// Builds a tree in the snapshot layout: one PARAM child per id/value pair, then an empty EXTRA and
// an empty VARY.
juce::ValueTree snapshotOf (std::initializer_list<std::pair<const char*, juce::var>> values)
{
    juce::ValueTree tree ("PARAMS");
    for (const auto& [id, value] : values)
        tree.appendChild (juce::ValueTree ("PARAM").setProperty ("id", id, nullptr).setProperty ("value", value, nullptr), nullptr);
    tree.appendChild (juce::ValueTree ("EXTRA"), nullptr);
    tree.appendChild (juce::ValueTree ("VARY"), nullptr);
    return tree;
}

struct EqualCase
{
    const char* name;
    juce::ValueTree a, b;
    bool equal;
};

void PrintTo (const EqualCase& c, std::ostream* os) { *os << c.name; }

// juce::ValueTree copies share their data, so setting a property on the child returned by
// getChildWithName changes the tree that is returned. The same holds for withExtra and withRoot.
juce::ValueTree withVary (juce::ValueTree tree, const char* id, double range)
{
    tree.getChildWithName ("VARY").setProperty (id, range, nullptr);
    return tree;
}

juce::ValueTree withExtra (juce::ValueTree tree, const char* key, int value)
{
    tree.getChildWithName ("EXTRA").setProperty (key, value, nullptr);
    return tree;
}

juce::ValueTree withRoot (juce::ValueTree tree, const char* key, int value)
{
    tree.setProperty (key, value, nullptr);
    return tree;
}
} // namespace

class UndoStatesEqual : public ::testing::TestWithParam<EqualCase> {};

TEST_P (UndoStatesEqual, ComparesValuesWithinTolerance)
{
    const auto& c = GetParam();
    EXPECT_EQ (tessary::BaseProcessor::statesEqual (c.a, c.b), c.equal);
}

// The numeric cases bracket the tolerance. At 0.5, a gap of 0.000001 is equal and 0.00002 is not.
// At 1000, a gap of 0.005 is equal and 0.02 is not, so the allowance grows with the value. Near 0,
// a gap of 0.00002 already differs.
INSTANTIATE_TEST_SUITE_P (
    UndoCases, UndoStatesEqual,
    ::testing::Values (
        EqualCase { "Identical", snapshotOf ({ { "a", 0.5 } }), snapshotOf ({ { "a", 0.5 } }), true },
        EqualCase { "TinyDifferenceAtHalf", snapshotOf ({ { "a", 0.5 } }), snapshotOf ({ { "a", 0.500001 } }), true },
        EqualCase { "BeyondToleranceAtHalf", snapshotOf ({ { "a", 0.5 } }), snapshotOf ({ { "a", 0.50002 } }), false },
        EqualCase { "RelativeAtThousand", snapshotOf ({ { "a", 1000.0 } }), snapshotOf ({ { "a", 1000.005 } }), true },
        EqualCase { "BeyondRelativeAtThousand", snapshotOf ({ { "a", 1000.0 } }), snapshotOf ({ { "a", 1000.02 } }), false },
        EqualCase { "AbsoluteNearZero", snapshotOf ({ { "a", 0.0 } }), snapshotOf ({ { "a", 0.00002 } }), false },
        EqualCase { "NumberAsText", snapshotOf ({ { "a", 0.25 } }), snapshotOf ({ { "a", "0.25" } }), true },
        EqualCase { "OrderDoesNotMatter", snapshotOf ({ { "a", 1 }, { "b", 2 } }), snapshotOf ({ { "b", 2 }, { "a", 1 } }), true },
        EqualCase { "ExtraParameterInB", snapshotOf ({ { "a", 1 } }), snapshotOf ({ { "a", 1 }, { "b", 2 } }), false },
        EqualCase { "ParameterMissingInB", snapshotOf ({ { "a", 1 }, { "b", 2 } }), snapshotOf ({ { "a", 1 } }), false },
        EqualCase { "OneVaryRangeDiffers", withVary (snapshotOf ({ { "a", 1 } }), "a", 0.2), snapshotOf ({ { "a", 1 } }), false },
        EqualCase { "ExtraDiffers", withExtra (snapshotOf ({ { "a", 1 } }), "k", 1), snapshotOf ({ { "a", 1 } }), false },
        EqualCase { "RootPropertyIgnored", withRoot (snapshotOf ({ { "a", 1 } }), "preset", 3), snapshotOf ({ { "a", 1 } }), true },
        EqualCase { "BothWithoutChildren", juce::ValueTree ("PARAMS"), juce::ValueTree ("PARAMS"), true }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (Randomise, AmountZeroChangesNoValueAndAddsNoEntry)
{
    halvane::HalvaneProcessor p;
    // With an amount of 0, neither randomize nor randomizeSection may change a value. No choice or
    // switch may begin a gesture, and no history entry may be added beyond the one recorded here.
    p.setRandomAmount (0.0f);
    p.performWithUndo ([] {});
    const auto before = normalisedValues (p);

    GestureCounter gestures (p);
    p.randomize();
    p.randomizeSection ({ "loPos", "midPosShape", "hiVolSync" });

    const auto after = normalisedValues (p);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR (after[i], before[i], 1e-6f) << i;
    // Only choices and switches are checked for gestures, because floats may still be written back
    // to their own value, as the band test further down expects.
    for (auto* parameter : rangedParameters (p))
        if (isChoice (parameter) || isBool (parameter))
            EXPECT_EQ (gestures.of (*parameter), 0) << parameter->getParameterID();
    EXPECT_EQ (p.getUndoHistory().size(), 1u);
    pump();
}

TEST (Randomise, AmountOneRedrawsEveryRandomizableChoiceAndLeavesExclusions)
{
    halvane::HalvaneProcessor p;
    p.setRandomAmount (1.0f);
    GestureCounter gestures (p);
    p.randomize();

    for (auto* parameter : rangedParameters (p))
    {
        const auto id = parameter->getParameterID();
        const bool excluded = std::find_if (std::begin (alwaysExcluded), std::end (alwaysExcluded),
                                            [&] (const char* e) { return id == e; })
                              != std::end (alwaysExcluded);
        EXPECT_EQ (p.isRandomizable (id), ! excluded) << id;
        if (excluded)
            EXPECT_EQ (gestures.of (*parameter), 0) << id;
        else if (! isBool (parameter))
            EXPECT_EQ (gestures.of (*parameter), 1) << id;
        else
            EXPECT_LE (gestures.of (*parameter), 1) << id;
    }
    pump();
}

TEST (Randomise, SectionTouchesOnlyListedRandomizableParameters)
{
    halvane::HalvaneProcessor p;
    p.setRandomAmount (1.0f);
    GestureCounter gestures (p);

    // "nothing" is not a parameter, "LOPOS" differs from loPos only in case, and the excluded IDs
    // are added below. Only loPos, midPosShape and hiVolRate may get a gesture, so ID matching is
    // case-sensitive.
    juce::StringArray ids { "loPos", "midPosShape", "hiVolRate", "nothing", "LOPOS" };
    for (const auto* e : alwaysExcluded)
        ids.add (e);
    p.randomizeSection (ids);

    for (auto* parameter : rangedParameters (p))
    {
        const auto id = parameter->getParameterID();
        const bool touched = id == "loPos" || id == "midPosShape" || id == "hiVolRate";
        EXPECT_EQ (gestures.of (*parameter), touched ? 1 : 0) << id;
    }

    const auto before = normalisedValues (p);
    const auto entries = p.getUndoHistory().size();
    // An empty section list changes no value and adds no entry.
    p.randomizeSection ({});
    EXPECT_EQ (normalisedValues (p), before);
    EXPECT_EQ (p.getUndoHistory().size(), entries);
    pump();
}

TEST (Randomise, RandomAmountIsClamped)
{
    halvane::HalvaneProcessor p;
    EXPECT_FLOAT_EQ (p.getRandomAmount(), 0.3f);
    // The default is 0.3. Values clamp into 0..1, the infinities go to the nearer end, and NaN
    // goes to 0. The stored property must stay finite for every input.
    const std::pair<float, float> cases[] = { { 1.7f, 1.0f }, { -0.2f, 0.0f }, { 0.45f, 0.45f },
                                              { std::numeric_limits<float>::infinity(), 1.0f },
                                              { -std::numeric_limits<float>::infinity(), 0.0f },
                                              { std::numeric_limits<float>::quiet_NaN(), 0.0f } };
    for (const auto& [in, out] : cases)
    {
        p.setRandomAmount (in);
        EXPECT_FLOAT_EQ (p.getRandomAmount(), out) << in;
        EXPECT_TRUE (std::isfinite ((double) p.valueTreeState.state.getProperty ("randomAmount"))) << in;
    }
}

// The law for each kind of parameter, checked against the draws of a generator with the same
// seed: a float moves by (2f - 1) * amount, clipped; a switch flips when f < amount / 2; a choice
// takes nextInt (n) when amount > f.
struct RandomiseLawCase
{
    const char* id;
    float start;
    float amount;
};

void PrintTo (const RandomiseLawCase& c, std::ostream* os) { *os << c.id << " from " << c.start << " by " << c.amount; }

class RandomiseLaw : public ::testing::TestWithParam<RandomiseLawCase> {};

TEST_P (RandomiseLaw, FollowsTheGeneratorsDraws)
{
    const auto c = GetParam();
    // Each seed uses a fresh processor. expectedDraws, seeded the same way as the generator,
    // reproduces the first nextFloat f. For a choice, it also reproduces the nextInt draw that
    // follows.
    for (int64_t seed = 1; seed <= 60; ++seed)
    {
        halvane::HalvaneProcessor p;
        auto& parameter = param (p, c.id);
        parameter.setValueNotifyingHost (c.start);
        // The start is read back instead of taken from the case, so the comparisons use the value
        // the parameter actually holds.
        const float start = parameter.getValue();

        juce::Random expectedDraws (seed);
        const float f = expectedDraws.nextFloat();

        GestureCounter gestures (p);
        juce::Random generator (seed);
        tessary::randomizeParameter (parameter, c.amount, generator);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        {
            // For example, with an amount of 0.5 the choice is redrawn whenever f < 0.5. A redraw
            // begins a gesture even if nextInt lands on the current index.
            if (c.amount > f)
            {
                const int index = expectedDraws.nextInt (choice->choices.size());
                EXPECT_EQ (choice->getIndex(), index) << seed;
                EXPECT_EQ (gestures.of (parameter), 1);
            }
            else
            {
                EXPECT_EQ (parameter.getValue(), start) << seed;
                EXPECT_EQ (gestures.of (parameter), 0);
            }
        }
        else if (isBool (&parameter))
        {
            // For example, with an amount of 0.6 the switch flips when f < 0.3, going from start
            // to 1 - start.
            const bool flips = f < c.amount * 0.5f;
            EXPECT_EQ (parameter.getValue(), flips ? 1.0f - start : start) << seed;
            EXPECT_EQ (gestures.of (parameter), flips ? 1 : 0);
        }
        else
        {
            // For example, with a start of 0.5, an amount of 0.25 and f = 0.8, the result is 0.5 +
            // 0.6 × 0.25 = 0.65. With a start of 1, an amount of 0.5 and f = 0.9, the sum is 1.2,
            // which is clipped to 1.
            const float expected = juce::jlimit (0.0f, 1.0f, start + (2.0f * f - 1.0f) * c.amount);
            EXPECT_NEAR (parameter.getValue(), expected, 1e-5f) << seed;
            EXPECT_EQ (gestures.of (parameter), 1);
        }
    }
}

// The cases cover amounts of 0, partial amounts and 1, with starts at both ends, so the clipping
// at 0 and 1 and the no-change case are exercised for each kind.
INSTANTIATE_TEST_SUITE_P (
    RandomiseCases, RandomiseLaw,
    ::testing::Values (RandomiseLawCase { "loPos", 0.5f, 0.25f }, RandomiseLawCase { "loPos", 0.0f, 1.0f },
                       RandomiseLawCase { "loPos", 1.0f, 0.5f }, RandomiseLawCase { "loPos", 0.3f, 0.0f },
                       RandomiseLawCase { "hiWidRate", 0.9f, 0.3f }, RandomiseLawCase { "midVolShape", 0.0f, 0.5f },
                       RandomiseLawCase { "midVolShape", 1.0f, 1.0f }, RandomiseLawCase { "midVolShape", 0.5f, 0.0f },
                       RandomiseLawCase { "loPosSync", 0.0f, 0.6f }, RandomiseLawCase { "loPosSync", 1.0f, 1.0f },
                       RandomiseLawCase { "loPosSync", 0.0f, 0.0f }));

TEST (Randomise, SeededGeneratorIsReproducible)
{
    // Three passes at an amount of 0.6 with one generator seeded 4242. Two runs must give
    // identical values, and those values must differ from a fresh instance's defaults.
    const auto run = []
    {
        halvane::HalvaneProcessor p;
        juce::Random generator (4242);
        for (int pass = 0; pass < 3; ++pass)
            for (auto* parameter : rangedParameters (p))
                tessary::randomizeParameter (*parameter, 0.6f, generator);
        return normalisedValues (p);
    };
    const auto first = run();
    EXPECT_EQ (run(), first);

    halvane::HalvaneProcessor fresh;
    EXPECT_NE (first, normalisedValues (fresh));
}

//==============================================================================
TEST (BandEdit, BandParametersInOrder)
{
    halvane::HalvaneProcessor p;
    const auto names = [] (const std::vector<juce::RangedAudioParameter*>& list)
    {
        juce::StringArray ids;
        for (auto* parameter : list)
            ids.add (parameter != nullptr ? parameter->getParameterID() : juce::String ("<null>"));
        return ids;
    };

    // Band 2 without switches gives 27 parameters: nine for Pos at 0..8, nine for Wid at 9..17,
    // and nine for Vol at 18..26, each starting with the plain ID.
    const auto hi = names (p.getBandParameters (2, false));
    ASSERT_EQ (hi.size(), 27);
    EXPECT_EQ (hi[0], "hiPos");
    EXPECT_EQ (hi[1], "hiPosShape");
    EXPECT_EQ (hi[8], "hiPosRel");
    EXPECT_EQ (hi[9], "hiWid");
    EXPECT_EQ (hi[18], "hiVol");
    EXPECT_EQ (hi[26], "hiVolRel");

    // With switches, band 1 gives the same 27 followed by Solo, Mute and Byp at 27..29.
    const auto mid = names (p.getBandParameters (1, true));
    ASSERT_EQ (mid.size(), 30);
    EXPECT_EQ (mid[0], "midPos");
    EXPECT_EQ (mid[27], "midSolo");
    EXPECT_EQ (mid[28], "midMute");
    EXPECT_EQ (mid[29], "midByp");
    EXPECT_FALSE (mid.contains ("<null>"));

    // A band index outside 0..2 gives an empty list rather than nulls.
    EXPECT_TRUE (p.getBandParameters (3, true).empty());
    EXPECT_TRUE (p.getBandParameters (-1, false).empty());
}

TEST (BandEdit, ResetBandResetsAllThirtyInTheirOwnGesturesAsOneStep)
{
    halvane::HalvaneProcessor p;
    p.setRandomAmount (1.0f);
    // Moves every parameter to the end away from its default, so each reset below makes a visible
    // change.
    for (auto* parameter : rangedParameters (p))
        parameter->setValueNotifyingHost (parameter->getDefaultValue() > 0.5f ? 0.0f : 1.0f);
    p.performWithUndo ([] {});
    const auto before = normalisedValues (p);
    const auto entries = p.getUndoHistory().size();

    GestureCounter gestures (p);
    // resetBand begins one gesture on each of the 30 band parameters, switches included, and sets
    // each to its default. Parameters outside the band keep their value exactly. All of it counts
    // as one history entry.
    p.resetBand (1);

    const auto band = p.getBandParameters (1, true);
    for (auto* parameter : rangedParameters (p))
    {
        const bool inBand = std::find (band.begin(), band.end(), parameter) != band.end();
        EXPECT_EQ (gestures.of (*parameter), inBand ? 1 : 0) << parameter->getParameterID();
        if (inBand)
            EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1e-6f) << parameter->getParameterID();
        else
            EXPECT_EQ (parameter->getValue(), before[(size_t) parameter->getParameterIndex()]) << parameter->getParameterID();
    }
    EXPECT_EQ (p.getUndoHistory().size(), entries + 1);

    p.undo();
    const auto undone = normalisedValues (p);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR (undone[i], before[i], 1e-6f);

    // Resetting a band that is already at its defaults still writes every parameter, but adds
    // no entry.
    p.redo();
    const auto atDefaults = p.getUndoHistory().size();
    GestureCounter again (p);
    p.resetBand (1);
    for (auto* parameter : band)
        EXPECT_EQ (again.of (*parameter), 1);
    EXPECT_EQ (p.getUndoHistory().size(), atDefaults);
    pump();
}

TEST (BandEdit, RandomizeBandWithAmountZeroWritesOnlyTheFloatsToTheirOwnValues)
{
    halvane::HalvaneProcessor p;
    p.setRandomAmount (0.0f);
    p.performWithUndo ([] {});
    const auto before = normalisedValues (p);
    const auto entries = p.getUndoHistory().size();

    GestureCounter gestures (p);
    ChangeCounter changes (p);
    // randomizeBand uses the band's list without switches. At an amount of 0, only its 18 floats
    // begin a gesture, each written back to its own value. Choices and switches are not touched,
    // no entry is added, and a change is still broadcast.
    p.randomizeBand (1);

    int floats = 0;
    const auto band = p.getBandParameters (1, false);
    for (auto* parameter : rangedParameters (p))
    {
        const bool inBand = std::find (band.begin(), band.end(), parameter) != band.end();
        const bool isFloat = ! isChoice (parameter) && ! isBool (parameter);
        EXPECT_EQ (gestures.of (*parameter), inBand && isFloat ? 1 : 0) << parameter->getParameterID();
        floats += inBand && isFloat ? 1 : 0;
    }
    EXPECT_EQ (floats, 18);
    const auto after = normalisedValues (p);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR (after[i], before[i], 1e-6f);
    EXPECT_EQ (p.getUndoHistory().size(), entries);
    pump();
    EXPECT_GE (changes.count, 1);
}

TEST (BandEdit, RandomizeBandTouchesOnlyItsBandAndNeverItsSwitches)
{
    halvane::HalvaneProcessor p;
    p.setRandomAmount (1.0f);
    const auto before = normalisedValues (p);
    // At an amount of 1, band 2's 27 parameters are redrawn. The band's switches are not in that
    // list, so they stay unchanged along with everything outside the band.
    p.randomizeBand (2);

    const auto band = p.getBandParameters (2, false);
    int changed = 0;
    for (auto* parameter : rangedParameters (p))
    {
        const bool inBand = std::find (band.begin(), band.end(), parameter) != band.end();
        const bool differs = parameter->getValue() != before[(size_t) parameter->getParameterIndex()];
        if (! inBand)
            EXPECT_FALSE (differs) << parameter->getParameterID();
        changed += differs ? 1 : 0;
    }
    EXPECT_GT (changed, 10);
    // The fresh instance had no history, so the draw records the state before and the state after
    // it, giving two entries.
    EXPECT_EQ (p.getUndoHistory().size(), 2u);
    pump();
}
