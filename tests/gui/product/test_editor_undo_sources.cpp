// Undo in the editor while the host sets a value of its own: the built module in the SDK host,
// with its editor open on the host's run loop. The user drags a knob, the host sets another
// parameter the way a case says (through the edit controller on the host's UI thread or on a
// worker thread, through the next block's parameter changes, both in either order, with the
// editor closed, by a restore), and the user clicks Undo: the knob goes back, the host's value
// stays.

#include "test_editor_support.h"

#include "support/AllocationCounter.h"
#include "support/ComponentStates.h"
#include "tools/testhost/SdkHost.h"
#include "tools/testhost/XScreen.h"

#include <functional>
#include <thread>

namespace
{

using vorlhost::SdkHost;

constexpr float hostValue = 0.123f; // "Low Volume", set by the host
constexpr float knobStart = 0.5f;   // "Low Position" at its default
constexpr float knobMoved = 0.75f;  // after the drag

// Where the user's knob (the low band's position) and the Undo button lie in the editor at the
// size a host's view opens it, in the editor's coordinates.
struct EditorPoints
{
    juce::Point<int> knob, undo;
};

EditorPoints editorPoints()
{
    halvane::HalvaneProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* product = dynamic_cast<halvane::HalvaneEditor*> (editor.get());
    if (product == nullptr || product->getTargetKnob (0) == nullptr)
        return {};
    auto* knob = product->getTargetKnob (0);
    auto& undo = product->getRandomBar().getUndoButton();
    return { editor->getLocalPoint (knob, knob->getCentre()).roundToInt(),
             editor->getLocalArea (&undo, undo.getLocalBounds()).getCentre() };
}

// The processor's normalised values, read from the state it saves.
float savedValue (SdkHost& host, const char* id)
{
    const auto state = host.getState();
    const auto own = vorltest::withoutTrailer (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    static halvane::HalvaneProcessor reference;
    auto* parameter = reference.valueTreeState.getParameter (id);
    if (xml == nullptr || parameter == nullptr)
        return -1.0f;
    for (const auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == id)
            return parameter->convertTo0to1 ((float) child->getDoubleAttribute ("value"));
    return -1.0f;
}

struct Fixture
{
    std::unique_ptr<SdkHost> host;
    vorlhost::XScreen* screen = nullptr;
    unsigned int knobId = 0, hostId = 0;

    bool open (juce::String& error)
    {
        host = SdkHost::load (juce::File (VORL_BUNDLE_PATH), error);
        if (host == nullptr || ! host->openView ({ 0, 0 }, error))
            return false;
        screen = vorlhost::XScreen::get (error);
        knobId = host->findParameter ("Low Position");
        hostId = host->findParameter ("Low Volume");
        // As a session opens: the host restores the state, and the history starts from it.
        const auto restored = host->setState (host->getState());
        host->runEventLoop (100);
        return screen != nullptr && restored && host->processAudio (1);
    }

    juce::Point<int> onScreen (juce::Point<int> inEditor) const
    {
        return host->getViewScreenBounds().getPosition() + inEditor;
    }

    // A user's drag of the knob 60 pixels to the right, in steps, the host's loop running.
    bool dragKnob (juce::Point<int> knob)
    {
        const auto start = onScreen (knob);
        if (! screen->movePointer (start))
            return false;
        host->runEventLoop (80);
        screen->setButton (1, true);
        host->runEventLoop (80);
        for (int i = 1; i <= 6; ++i)
        {
            screen->movePointer (start + juce::Point<int> (10 * i, 0));
            host->runEventLoop (40);
        }
        screen->setButton (1, false);
        host->runEventLoop (150);
        return true;
    }

    void click (juce::Point<int> inEditor)
    {
        screen->movePointer (onScreen (inEditor));
        host->runEventLoop (80);
        screen->setButton (1, true);
        host->runEventLoop (80);
        screen->setButton (1, false);
        host->runEventLoop (300);
    }

    // The transport starts; JUCE's controller passes no edit on to the processor from then on.
    void startPlaying()
    {
        host->setPlaying (true);
        onAudioThread ([this] { EXPECT_TRUE (host->processAudio (1)); });
    }

    void setThroughController (double value) { EXPECT_TRUE (host->setParameter (hostId, value)); }
    void setThroughBlock (double value)
    {
        onAudioThread ([&] { EXPECT_TRUE (host->processAudio ({ { hostId, value } })); });
    }

    // The host's blocks come from its audio thread.
    static void onAudioThread (const std::function<void()>& block)
    {
        std::thread audio (block);
        audio.join();
    }
};

struct HostEditCase
{
    const char* label;
    std::function<void (Fixture&)> edit;
    bool knobGoesBack = true; // false: the edit starts a new history
};

void PrintTo (const HostEditCase& c, std::ostream* os) { *os << c.label; }

// A state of another instance: the knob where the user moved it, the host's value set.
juce::MemoryBlock stateWithBoth()
{
    juce::String error;
    auto other = SdkHost::load (juce::File (VORL_BUNDLE_PATH), error);
    if (other == nullptr)
        return {};
    other->setParameter (other->findParameter ("Low Position"), knobMoved);
    other->setParameter (other->findParameter ("Low Volume"), hostValue);
    return other->getState();
}

const HostEditCase hostEditCases[] = {
    { "the controller on the host's UI thread, JUCE's message thread", [] (Fixture& f) { f.setThroughController (hostValue); } },
    { "the controller on a worker thread of the host's",
      [] (Fixture& f) { std::thread worker ([&] { f.setThroughController (hostValue); }); worker.join(); } },
    { "the controller, then the next block", [] (Fixture& f) { f.setThroughController (hostValue); f.setThroughBlock (hostValue); } },
    { "the next block, then the controller", [] (Fixture& f) { f.setThroughBlock (hostValue); f.setThroughController (hostValue); } },
    { "blocks alone, the transport playing",
      [] (Fixture& f) { f.startPlaying(); f.setThroughBlock (0.5); f.setThroughBlock (hostValue); } },
    { "the controller while playing, then the next block",
      [] (Fixture& f) { f.startPlaying(); f.setThroughController (hostValue); f.setThroughBlock (hostValue); } },
    { "the controller on the host's UI thread with the editor closed",
      [] (Fixture& f)
      {
          f.host->closeView();
          f.host->runEventLoop (100);
          f.setThroughController (hostValue);
          juce::String error;
          EXPECT_TRUE (f.host->openView ({ 0, 0 }, error)) << error;
      } },
    { "a restore of a state with both values",
      [] (Fixture& f) { EXPECT_TRUE (f.host->setState (stateWithBoth())); f.host->runEventLoop (100); }, false },
};

class EditorUndoWithHostEdits : public ::testing::TestWithParam<HostEditCase> {};

TEST_P (EditorUndoWithHostEdits, UndoTakesBackTheUsersKnobAndLeavesTheHostsValue)
{
    const auto& c = GetParam();
    const auto points = editorPoints();
    ASSERT_NE (points.knob, juce::Point<int>());

    Fixture f;
    juce::String error;
    ASSERT_TRUE (f.open (error)) << error;
    if (! f.screen->hasPointerControl())
        GTEST_SKIP() << "the display has no XTEST extension";
    ASSERT_NE (f.knobId, f.hostId);

    ASSERT_TRUE (f.dragKnob (points.knob));
    ASSERT_NEAR (savedValue (*f.host, "loPos"), knobMoved, 1.0e-3f) << "the drag moved the knob";
    ASSERT_NEAR (savedValue (*f.host, "loVol"), 60.0f / 66.0f, 1.0e-4f);

    c.edit (f);
    ASSERT_NEAR (savedValue (*f.host, "loVol"), hostValue, 1.0e-4f) << "the host's edit reached the processor";

    f.click (points.undo);
    EXPECT_NEAR (savedValue (*f.host, "loPos"), c.knobGoesBack ? knobStart : knobMoved, 1.0e-4f) << "the user's knob";
    EXPECT_NEAR (savedValue (*f.host, "loVol"), hostValue, 1.0e-4f) << "the host's value";
    f.screen->movePointer ({ 1900, 1190 });
}

INSTANTIATE_TEST_SUITE_P (HostEdits, EditorUndoWithHostEdits, ::testing::ValuesIn (hostEditCases),
                          [] (const auto& info) { return "Case" + std::to_string (info.index); });

// The host's parameter changes allocate nothing in the plug-in, the transport stopped or playing:
// a process call that passes them on alone, and a block with audio no more than the same block
// without them. (JUCE's wrapper copies a bus's channel map in every block with audio.)
TEST (EditorUndoWithHostEdits, TheHostsParameterChangesAllocateNothing)
{
    juce::String error;
    auto host = SdkHost::load (juce::File (VORL_BUNDLE_PATH), error);
    ASSERT_NE (host, nullptr) << error;
    {
        vorltest::AllocationCounter allocations;
        ASSERT_TRUE (host->processAudio (1));
        EXPECT_GT (allocations.count(), 0u) << "the counter sees the module's allocations (its set-up for processing)";
    }
    const auto id = host->findParameter ("Low Volume");
    const auto other = host->findParameter ("Mid Width");
    const std::vector<SdkHost::ParameterChange> changes[] = { { { id, 0.2 }, { other, 0.7 } },
                                                              { { id, 0.3 }, { other, 0.1 } } };
    const std::vector<SdkHost::ParameterChange> none;
    for (const bool playing : { false, true })
    {
        host->setPlaying (playing);
        for (int block = 0; block < 8; ++block)
        {
            SCOPED_TRACE ("block " + std::to_string (block) + (playing ? ", playing" : ""));
            size_t alone = 0, withChanges = 0, without = 0;
            {
                vorltest::AllocationCounter allocations;
                ASSERT_TRUE (host->flushParameters (changes[block % 2]));
                alone = allocations.count();
            }
            {
                vorltest::AllocationCounter allocations;
                ASSERT_TRUE (host->processAudio (changes[(block + 1) % 2]));
                withChanges = allocations.count();
            }
            {
                vorltest::AllocationCounter allocations;
                ASSERT_TRUE (host->processAudio (none));
                without = allocations.count();
            }
            EXPECT_EQ (alone, 0u);
            EXPECT_EQ (withChanges, without);
        }
    }
    EXPECT_NEAR (savedValue (*host, "loVol"), 0.2f, 1.0e-4f);
}

} // namespace
