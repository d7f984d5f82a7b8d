// What the product editor repaints: nothing while it sits idle (no audio, no input), and only
// the control that shows a parameter when that parameter changes; and the JUCE timers that wake
// it up, which do not grow with the number of its controls. The editor is shown on the
// virtual display inside a host-like wrapper whose cached-image hook records every area that
// any component of the editor asks to repaint, and still paints the editor normally.

#include "test_editor_support.h"

#include "framework/editor/ParameterControls.h"
#include "kit/AnimatedComponent.h"
#include "kit/SharedClock.h"

#include <atomic>
#include <functional>
#include <thread>

namespace
{

using peditortest::EditorFixture;
using peditortest::pump;

// Records invalidated areas of its component and paints its children as usual.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& c) : owner (c) {}

    void paint (juce::Graphics& g) override
    {
        for (auto* child : owner.getChildren())
        {
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (child->getPosition());
            child->paintEntireComponent (g, true);
        }
    }
    bool invalidateAll() override
    {
        areas.push_back (owner.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    std::vector<juce::Rectangle<int>> areas;

private:
    juce::Component& owner;
};

struct ShownEditor
{
    explicit ShownEditor (juce::Component& editorIn) : editor (editorIn)
    {
        wrapper.setOpaque (true);
        wrapper.setSize (editor.getWidth(), editor.getHeight());
        wrapper.addAndMakeVisible (editor);
        wrapper.setCachedComponentImage (recorder);
        wrapper.addToDesktop (0);
        wrapper.setVisible (true);
    }

    ~ShownEditor()
    {
        wrapper.setCachedComponentImage (nullptr);
        wrapper.removeChildComponent (&editor);
    }

    // Names of the editor's parts (cell names, else component names) that the recorded areas
    // touch.
    juce::StringArray touched (const std::map<juce::String, juce::Component*>& cells) const
    {
        return touchedBy (recorder->areas, cells);
    }

    static juce::StringArray touchedBy (const std::vector<juce::Rectangle<int>>& areas,
                                        const std::map<juce::String, juce::Component*>& cells)
    {
        juce::StringArray names;
        for (const auto& area : areas)
        {
            bool found = false;
            for (const auto& [name, component] : cells)
                if (component->isVisible() && component->getBounds().intersects (area))
                {
                    names.addIfNotAlreadyThere (name);
                    found = true;
                }
            if (! found)
                names.addIfNotAlreadyThere ("area " + area.toString());
        }
        return names;
    }

    juce::Component& editor;
    juce::Component wrapper;
    RepaintRecorder* recorder = new RepaintRecorder (wrapper);
};

TEST (ProductEditorIdle, AnIdleEditorRepaintsNothing)
{
    EditorFixture f ("Slow Orbit");
    ShownEditor shown (*f.editor);
    pump (1500); // first frames, fonts, caches

    shown.recorder->areas.clear();
    pump (2000);
    EXPECT_TRUE (shown.recorder->areas.empty())
        << "repainted while idle: " << shown.touched (f.editor->getCellComponents()).joinIntoString (", ");
}

TEST (ProductEditorIdle, AParameterChangeRepaintsOnlyItsControl)
{
    struct Case
    {
        const char* parameter;
        float value;
        const char* cell;
    };
    const Case cases[] = {
        { "loPos", 40.0f, "base_0" },
        { "hiVolDepth", 50.0f, "base_8" },
        { "mix", 50.0f, "mix" },
    };

    EditorFixture f;
    ShownEditor shown (*f.editor);
    pump (1500);

    for (const auto& c : cases)
    {
        shown.recorder->areas.clear();
        f.setPlain (c.parameter, c.value);
        pump (400);

        ASSERT_FALSE (shown.recorder->areas.empty()) << c.parameter << ": nothing repainted";
        const auto allowed = f.editor->findCellComponent (c.cell)->getBounds();
        for (const auto& area : shown.recorder->areas)
            EXPECT_TRUE (allowed.contains (area))
                << c.parameter << " repainted " << area.toString() << " outside " << c.cell << " "
                << allowed.toString() << ": " << shown.touched (f.editor->getCellComponents()).joinIntoString (", ");
    }
}

// The JUCE timers that a component tree runs: its components that are running JUCE timers
// themselves, and the shared clock's.
int runningJuceTimers (juce::Component& root)
{
    int count = 0;
    const std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (auto* timer = dynamic_cast<juce::Timer*> (&c); timer != nullptr && timer->isTimerRunning())
            ++count;
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (root);
    return count + vx::ClockedTimer::getNumClockTimersRunning();
}

// JUCE's timer thread wakes up and posts a message to the message thread for every distinct due
// time: a timer for every knob and every view means a wake-up for each of them every period.
TEST (ProductEditorIdle, ItsPeriodicWorkRunsOnOneClockWhateverTheNumberOfControls)
{
    EditorFixture f;
    pump (100);
    const int timers = runningJuceTimers (*f.editor);
    EXPECT_LE (timers, 2) << "the shared clock and the random bar's own";

    std::vector<std::unique_ptr<juce::Component>> more;
    for (int i = 0; i < 6; ++i)
    {
        more.push_back (std::make_unique<tessary::Knob> (*f.processor, "loPosRate", juce::String()));
        more.push_back (std::make_unique<vx::AnimatedComponent>());
    }
    for (auto& c : more)
        f.editor->addAndMakeVisible (*c);

    EXPECT_EQ (runningJuceTimers (*f.editor), timers) << "six more knobs and six more views";
    f.editor->selectModulator (7);
    EXPECT_EQ (runningJuceTimers (*f.editor), timers) << "another modulator's controls";
}

// Audio through the processor on a thread of its own, a block every 10 ms, as a host plays.
struct PlayingAudio
{
    explicit PlayingAudio (juce::AudioProcessor& p) : processor (p), thread ([this] { run(); }) {}
    ~PlayingAudio()
    {
        stop = true;
        thread.join();
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, viewstest::blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        while (! stop)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};

// A view of the editor that counts its ticks and paints.
struct CountingView : vx::AnimatedComponent
{
    int ticks = 0, paints = 0;
    void tick (double) override
    {
        ++ticks;
        repaint();
    }
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::black);
    }
};

// A host that keeps the editor of a window the user closed and only hides that window (as
// Ardour does): the editor, in an X window of its own embedded in the host's top-level window,
// becomes unviewable when the host unmaps its window. With audio playing, the hidden editor
// ticks, repaints and paints nothing and runs no timer; shown again, it moves again.
TEST (ProductEditorIdle, AHiddenEditorTicksAndPaintsNothingUntilItIsShownAgain)
{
    EditorFixture f ("Gated Shimmer");
    CountingView view;
    view.setBounds (0, 0, 40, 40);
    f.editor->addAndMakeVisible (view);

    juce::Component hostWindow;
    hostWindow.setOpaque (true);
    hostWindow.setBounds (0, 0, f.editor->getWidth(), f.editor->getHeight());
    hostWindow.addToDesktop (0);
    hostWindow.setVisible (true);

    struct Embedded : juce::Component
    {
        int paints = 0; // of the window: JUCE paints its top-level component directly
        void paintOverChildren (juce::Graphics&) override { ++paints; }
    } embedded;
    embedded.setOpaque (true);
    embedded.setSize (f.editor->getWidth(), f.editor->getHeight());
    embedded.addAndMakeVisible (*f.editor);
    auto* recorder = new RepaintRecorder (embedded);
    embedded.setCachedComponentImage (recorder);
    embedded.addToDesktop (0, hostWindow.getWindowHandle());
    embedded.setVisible (true);

    PlayingAudio audio (*f.processor);
    const auto moves = [&] (int milliseconds)
    {
        view.ticks = view.paints = embedded.paints = 0;
        recorder->areas.clear();
        pump (milliseconds);
        return view.ticks > 0 && view.paints > 0 && embedded.paints > 0 && ! recorder->areas.empty();
    };

    EXPECT_TRUE (moves (1500)) << "shown: ticks " << view.ticks << ", paints " << view.paints << ", window paints " << embedded.paints
                                 << ", repaints " << recorder->areas.size();

    hostWindow.setVisible (false);
    pump (1000); // the editor looks a few times a second
    EXPECT_FALSE (f.editor->isWindowShown());
    view.ticks = view.paints = embedded.paints = 0;
    recorder->areas.clear();
    pump (3000);
    EXPECT_EQ (view.ticks, 0);
    EXPECT_EQ (view.paints, 0);
    EXPECT_EQ (embedded.paints, 0) << "the editor painted while hidden";
    EXPECT_TRUE (recorder->areas.empty()) << "repainted while hidden: "
                                          << ShownEditor::touchedBy (recorder->areas, f.editor->getCellComponents()).joinIntoString (", ");
    EXPECT_EQ (vx::ClockedTimer::getNumTimersRunning(), 0);
    EXPECT_EQ (runningJuceTimers (*f.editor), 0);

    hostWindow.setVisible (true);
    EXPECT_TRUE (moves (1500)) << "shown again: ticks " << view.ticks << ", paints " << view.paints
                                 << ", window paints " << embedded.paints << ", repaints " << recorder->areas.size();
    EXPECT_TRUE (f.editor->isWindowShown());

    embedded.setCachedComponentImage (nullptr);
    embedded.removeChildComponent (f.editor.get());
}

} // namespace
