// What the product editor repaints: nothing while it sits idle (no audio, no input), and only
// the control that shows a parameter when that parameter changes; and the JUCE timers that wake
// it up, which do not grow with the number of its controls. The editor is shown on the
// virtual display inside a host-like wrapper whose cached-image hook records every area that
// any component of the editor asks to repaint, and still paints the editor normally.

#include "test_editor_support.h"

#include "framework/editor/ParameterControls.h"
#include "kit/AnimatedComponent.h"
#include "kit/SharedClock.h"

#include <functional>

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
        juce::StringArray names;
        for (const auto& area : recorder->areas)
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

} // namespace
