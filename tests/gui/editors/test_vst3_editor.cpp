// The editor through the VST3 boundary, as a host meets it: the test host creates it from the
// module's view, attaches it to a window, resizes it through its own resize calls, reads what it
// shows from the screen, drags a knob with the pointer, and closes and reopens it while audio
// runs on another thread.

#include "EditorTestSupport.h"

#include "framework/editor/ParameterControls.h"
#include "product/processor/HalvaneProcessor.h"
#include "support/HostedPlugins.h"
#include "support/ImageProbes.h"
#include "testhost/EditorHost.h"
#include "testhost/TestHost.h"
#include "testhost/XScreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using vorlhost::EditorWindow;
using vorlhost::HostedPlugin;

// Where the module's editor shows a control: the same code, built into this test, tells. An
// editor of the processor made here, at its design size, is searched for the knob named `name`.
struct ControlPlace
{
    juce::Rectangle<int> designSize; // the editor's size when it opens
    juce::Rectangle<int> knob;       // the knob, in editor coordinates
    juce::Point<int> centre;         // the middle of its rotary part
};

tessary::Knob* findKnob (juce::Component& root, const juce::String& name)
{
    for (auto* child : root.getChildren())
    {
        if (auto* knob = dynamic_cast<tessary::Knob*> (child); knob != nullptr && knob->getDisplayName() == name)
            return knob;
        if (auto* found = findKnob (*child, name))
            return found;
    }
    return nullptr;
}

std::optional<ControlPlace> placeOfKnob (const juce::String& name)
{
    halvane::HalvaneProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* knob = findKnob (*editor, name);
    if (knob == nullptr)
        return std::nullopt;
    ControlPlace place;
    place.designSize = editor->getLocalBounds();
    place.knob = editor->getLocalArea (knob->getParentComponent(), knob->getBounds());
    place.centre = editor->getLocalArea (knob, knob->getSlider().getBounds()).getCentre();
    return place;
}

std::unique_ptr<EditorWindow> openEditor (HostedPlugin& plugin)
{
    juce::String error;
    auto window = EditorWindow::open (plugin.getInstance(), { 0, 0 }, error);
    EXPECT_NE (window, nullptr) << error;
    return window;
}

float brightness (juce::Colour c) { return (c.getRed() + c.getGreen() + c.getBlue()) / (3.0f * 255.0f); }

TEST (Vst3Editor, OpensAtItsDesignSizeAndResizesWithinItsLimits)
{
    const auto place = placeOfKnob ("Mix");
    ASSERT_TRUE (place.has_value());
    const int designWidth = place->designSize.getWidth(), designHeight = place->designSize.getHeight();

    auto plugin = vorltest::loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->getInstance().hasEditor());
    auto window = openEditor (*plugin);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getBounds(), place->designSize);

    const double aspect = (double) designWidth / designHeight;
    const double requests[][2] = { { 2.0, 2.0 }, { 1.2, 2.0 }, { 0.3, 0.3 }, { 4.0, 3.0 }, { 0.6, 0.6 }, { 2.5, 2.5 }, { 1.0, 1.0 } };
    for (const auto& r : requests)
    {
        const auto size = window->resizeTo (juce::roundToInt (designWidth * r[0]), juce::roundToInt (designHeight * r[1]));
        EXPECT_GE (size.getWidth(), juce::roundToInt (0.6 * designWidth) - 1) << r[0] << " x " << r[1];
        EXPECT_LE (size.getWidth(), juce::roundToInt (2.5 * designWidth) + 1) << r[0] << " x " << r[1];
        EXPECT_GE (size.getHeight(), juce::roundToInt (0.6 * designHeight) - 1) << r[0] << " x " << r[1];
        EXPECT_LE (size.getHeight(), juce::roundToInt (2.5 * designHeight) + 1) << r[0] << " x " << r[1];
        EXPECT_NEAR ((double) size.getWidth() / size.getHeight(), aspect, 0.01) << size.toString();
    }
    EXPECT_EQ (window->getBounds(), place->designSize);

    // What the screen shows is the plug-in's drawing: a dark header band over a face with
    // detail, not the host's plain frame.
    const auto image = window->snapshot();
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getBounds(), place->designSize);
    const float header = brightness (image.getPixelAt (designWidth / 2, 3));
    int distinct = 0;
    juce::Colour previous;
    for (int x = 0; x < designWidth; x += 5)
    {
        const auto c = image.getPixelAt (x, place->centre.y);
        distinct += c != previous ? 1 : 0;
        previous = c;
    }
    EXPECT_LT (header, 0.25f);
    EXPECT_GT (distinct, 20) << "the editor area shows no drawing";
}

// A change the host makes shows on the control, and a drag on the control reaches the host as
// begin, values, end.
TEST (Vst3Editor, HostChangesShowOnTheKnobAndADragReachesTheHost)
{
    const auto place = placeOfKnob ("Mix");
    ASSERT_TRUE (place.has_value());

    auto plugin = vorltest::loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    auto window = openEditor (*plugin);
    ASSERT_NE (window, nullptr);
    ASSERT_EQ (window->getBounds(), place->designSize);

    juce::String error;
    auto* screen = vorlhost::XScreen::get (error);
    ASSERT_NE (screen, nullptr) << error;
    if (! screen->hasPointerControl())
        GTEST_SKIP() << "the display has no XTEST extension";

    const int index = vorltest::hostedParameterIndex (*plugin, "Mix");
    ASSERT_GE (index, 0);
    const float original = plugin->getValue (index);

    window->moveMouse ({ 2, place->designSize.getHeight() - 2 }); // away from the knob
    const auto before = window->snapshot().getClippedImage (place->knob);
    ASSERT_TRUE (before.isValid());

    ASSERT_TRUE (plugin->setValue (index, original < 0.5f ? 0.95f : 0.05f));
    const auto moved = window->snapshot().getClippedImage (place->knob);
    EXPECT_GT (vorltest::countDifferences (before, moved), 40) << "the knob does not show the host's change";

    ASSERT_TRUE (plugin->setValue (index, original));
    const auto back = window->snapshot().getClippedImage (place->knob);
    EXPECT_LT (vorltest::countDifferences (before, back), 10);

    struct Recorder : juce::AudioProcessorListener
    {
        explicit Recorder (int i) : index (i) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { add (i, 'v'); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { add (i, 'b'); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { add (i, 'e'); }
        void add (int i, char what)
        {
            if (i != index)
                return;
            std::lock_guard<std::mutex> lock (mutex);
            if (events.empty() || events.back() != what || what != 'v')
                events.push_back (what);
        }
        std::string get()
        {
            std::lock_guard<std::mutex> lock (mutex);
            return events;
        }
        const int index;
        std::mutex mutex;
        std::string events;
    } recorder (index);

    plugin->getInstance().addListener (&recorder);
    // Towards the other end of the travel: up when the value is low, down when it is high.
    const int dy = original < 0.5f ? -60 : 60;
    ASSERT_TRUE (window->drag (place->centre, place->centre + juce::Point<int> (0, dy), 12));
    vorlhost::pumpMessages (100);
    plugin->getInstance().removeListener (&recorder);

    EXPECT_EQ (recorder.get(), "bve");
    EXPECT_GT (std::abs (plugin->getValue (index) - original), 0.05f);
}

// Fifty times: open, resize to a scale in range, close; audio runs all the while on a thread of
// its own, as in a host.
TEST (Vst3Editor, OpenCloseFiftyTimesWhileAudioRuns)
{
    const auto place = placeOfKnob ("Mix");
    ASSERT_TRUE (place.has_value());
    const int designWidth = place->designSize.getWidth(), designHeight = place->designSize.getHeight();

    auto plugin = vorltest::loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    auto& instance = plugin->getInstance();

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, plugin->getBlockSize());
        juce::MidiBuffer midi;
        juce::Random random (7);
        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
            instance.processBlock (buffer, midi);
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    const int cycles = 50;

    juce::Random random (11);
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        auto window = openEditor (*plugin);
        ASSERT_NE (window, nullptr) << "cycle " << cycle;
        const double asked = 0.6 + random.nextDouble() * 1.9;
        const auto size = window->resizeTo (juce::roundToInt (designWidth * asked), juce::roundToInt (designHeight * asked));
        // (No larger than the screen.)
        const auto screen = window->getScreenArea();
        const double scale = juce::jmin (asked, (double) screen.getWidth() / designWidth, (double) screen.getHeight() / designHeight);
        EXPECT_NEAR (size.getWidth(), designWidth * scale, 2.0) << "cycle " << cycle;
        EXPECT_NEAR (size.getHeight(), designHeight * scale, 2.0) << "cycle " << cycle;
        vorlhost::pumpMessages (20);
    }

    running.store (false);
    audio.join();
    EXPECT_GT (blocks.load(), 50);
    EXPECT_EQ (instance.getActiveEditor(), nullptr);
}

// What a run of this program printed that JUCE's leak detector reports (a count of objects of a
// class still alive when its counter goes at exit, or deleted twice), and its other assertions.
struct ExitReport
{
    juce::StringArray leaks, assertions;
};

ExitReport readExitReport (const juce::String& output)
{
    ExitReport report;
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (line.contains ("juce_LeakedObjectDetector.h") || line.contains ("Leaked objects detected")
            || line.contains ("Dangling pointer deletion"))
            report.leaks.add (line);
        else if (line.contains ("JUCE Assertion failure"))
            report.assertions.add (line);
    }
    return report;
}

// Runs this program again with the one test, as a child that the tests below read.
bool runChild (const char* test, const char* mode, juce::String& output)
{
    setenv ("VORL_EDITOR_CHILD", mode, 1);
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const bool started = child.start (juce::StringArray { self, juce::String ("--gtest_filter=") + test });
    output = started ? child.readAllProcessOutput() : juce::String ("could not start ") + self;
    if (started)
        child.waitForProcessToFinish (120000);
    unsetenv ("VORL_EDITOR_CHILD");
    return started && child.getExitCode() == 0 && output.contains ("[  PASSED  ] 1 test");
}

// In the child of the test below only: leaks one object of a class with a leak detector, which
// the detector must then report at exit.
TEST (Vst3Editor, LeakDetectorCanary)
{
    const char* mode = std::getenv ("VORL_EDITOR_CHILD");
    if (mode == nullptr || std::string (mode) != "canary")
        GTEST_SKIP();
    new juce::Path(); // deliberately never deleted
}

// The fifty cycles in a process of its own, ended as a host ends: the plug-in instance released
// (the module's JUCE shuts down with it), then JUCE's hosting side releasing the module at exit.
// In builds with JUCE's leak detector (JUCE_CHECK_MEMORY_LEAKS with JUCE_LOG_ASSERTIONS) nothing
// may be reported at exit, by the module or by this program (which made an editor in-process
// too), and no JUCE assertion may fire on the way. A planted leak shows that the reports reach
// what is read here. Without the detector the run is checked to pass and exit cleanly.
TEST (Vst3Editor, NoLeaksAfterTheCycles)
{
    if (std::getenv ("VORL_EDITOR_CHILD") != nullptr)
        GTEST_SKIP();

   #if JUCE_CHECK_MEMORY_LEAKS && (JUCE_LOG_ASSERTIONS || JUCE_DEBUG)
    juce::String canary;
    ASSERT_TRUE (runChild ("Vst3Editor.LeakDetectorCanary", "canary", canary)) << canary;
    ASSERT_FALSE (readExitReport (canary).leaks.isEmpty()) << "a planted leak was not reported:\n" << canary;
   #else
    std::cout << "[ note     ] this build has no leak detector (configure with "
                 "-DCMAKE_CXX_FLAGS=\"-DJUCE_CHECK_MEMORY_LEAKS=1 -DJUCE_LOG_ASSERTIONS=1\"); checking the exit only\n";
   #endif

    juce::String output;
    ASSERT_TRUE (runChild ("Vst3Editor.OpenCloseFiftyTimesWhileAudioRuns", "cycles", output)) << output;
    const auto report = readExitReport (output);
    EXPECT_TRUE (report.leaks.isEmpty()) << report.leaks.joinIntoString ("\n");
    EXPECT_TRUE (report.assertions.isEmpty()) << report.assertions.joinIntoString ("\n");
}

} // namespace
