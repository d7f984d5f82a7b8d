// The editor open in a host whose UI thread serves its run loop while a worker thread of the host
// picks programs and restores states (against the VST3 rule, as some hosts do) and an audio
// thread processes: one callback of the host's loop does a bounded amount of the editor's work,
// however many changes the worker made meanwhile, and the editor ends up showing the last one.

#include "SdkHostClicks.h"

#include "framework/editor/EditorBase.h"
#include "framework/editor/ParameterControls.h"
#include "product/editor/ModKnob.h"
#include "support/ImageProbes.h"
#include "support/Watchdog.h"
#include "testhost/SdkHost.h"
#include "testhost/XScreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

using editortest::loadSdkHost;
using vorlhost::SdkHost;

using Clock = std::chrono::steady_clock;

// The areas of the product editor at its design size (in the editor's coordinates, as a view
// opened by a host shows it) that show the current preset: the preset bar and every knob.
std::vector<juce::Rectangle<int>> presetAreas()
{
    halvane::HalvaneProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    std::vector<juce::Rectangle<int>> areas;
    auto* base = dynamic_cast<tessary::EditorBase*> (editor.get());
    if (base == nullptr)
        return areas;
    auto& bar = base->getPresetBar().getNameButton();
    areas.push_back (editor->getLocalArea (&bar, bar.getLocalBounds()));

    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (child->isVisible() && (dynamic_cast<tessary::Knob*> (child) != nullptr || dynamic_cast<halvane::ModKnob*> (child) != nullptr))
                areas.push_back (editor->getLocalArea (child, child->getLocalBounds()));
            else if (child->isVisible())
                visit (*child);
        }
    };
    visit (*editor);
    return areas;
}

// What the host's worker does, for 4 s by its own clock, while the UI thread serves its loop.
struct Case
{
    const char* name;
    int restoreEvery; // every n-th call restores a state instead of picking a program (0: never)
    int pauseMs;      // between two calls (0: back to back)
};

const Case cases[] = {
    { "picks every 1 ms", 0, 1 },
    { "picks and restores every 1 ms", 3, 1 },
    { "picks back to back", 0, 0 },
};

// One loop callback of the host's UI thread, at most. The editor's share of one is a frame's
// painting and one pass over what changed (a few ms on an idle machine, tens beside busy loops);
// an editor that takes every change posted meanwhile holds the loop for as long as the worker
// goes on (seconds).
constexpr double longestCallbackMs = 750.0;

class BusyWorker : public ::testing::TestWithParam<Case>
{
};

TEST_P (BusyWorker, KeepsEachLoopCallbackShortAndShowsTheLastChange)
{
    const auto& c = GetParam();
    juce::String error;
    auto* screen = vorlhost::XScreen::get (error);
    ASSERT_NE (screen, nullptr) << error;
    const auto areas = presetAreas();
    ASSERT_GT (areas.size(), 10u);

    // A host whose view's frame offers its run loop, with a handler that takes 5 ms.
    SdkHost::Options options;
    options.handlerRunLoop = SdkHost::Options::HandlerRunLoop::never;
    options.handlerMilliseconds = 5;
    auto host = loadSdkHost (options);
    ASSERT_NE (host, nullptr);
    const int count = host->getNumPrograms();
    ASSERT_GT (count, 5);

    // The states it restores: two programs'.
    std::vector<juce::MemoryBlock> states;
    for (const int program : { 3, 4 })
    {
        ASSERT_TRUE (host->setProgram (program));
        host->runEventLoop (20);
        states.push_back (host->getState());
    }
    ASSERT_TRUE (host->setProgram (0));

    const juce::Point<int> position (0, 0);
    ASSERT_TRUE (host->openView (position, error)) << error;
    ASSERT_TRUE (host->processAudio (4));
    host->runEventLoop (300);
    SdkHost::takeLongestCallback();

    const int last = count - 2;
    std::atomic<bool> stop { false };
    std::atomic<int> calls { 0 };
    double longest = 0.0;
    {
        const vorltest::Watchdog watchdog (c.name, 120);
        const auto runFor = std::chrono::seconds (4);
        std::thread audio ([&]
        {
            const auto end = Clock::now() + runFor + std::chrono::seconds (1);
            while (! stop && Clock::now() < end)
            {
                host->processAudio (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });
        std::thread worker ([&]
        {
            const auto end = Clock::now() + runFor;
            for (int i = 1; Clock::now() < end; ++i)
            {
                if (c.restoreEvery > 0 && i % c.restoreEvery == 0)
                    host->setState (states[(size_t) (i / c.restoreEvery) % states.size()]);
                else
                    host->setProgram (i % count);
                ++calls;
                if (c.pauseMs > 0)
                    std::this_thread::sleep_for (std::chrono::milliseconds (c.pauseMs));
            }
            host->setProgram (last);
            stop = true;
        });
        while (! stop)
            SdkHost::runEventLoop (10);
        worker.join();
        audio.join();
        longest = SdkHost::takeLongestCallback();
        SdkHost::runEventLoop (500);
    }
    std::printf ("[          ] %s: %d calls, longest loop callback %.1f ms\n", c.name, calls.load(), longest);
    EXPECT_GT (calls.load(), 100);
    EXPECT_LT (longest, longestCallbackMs) << "one callback of the host's loop held its UI thread";

    // The editor shows the last program as an editor opened on it does: its name and every knob.
    const auto grabAreas = [&]
    {
        std::vector<juce::Image> pictures;
        const auto origin = host->getViewScreenBounds().getPosition();
        for (const auto& area : areas)
            pictures.push_back (screen->grab (area + origin));
        return pictures;
    };
    const auto shown = grabAreas();
    host->closeView();
    SdkHost::runEventLoop (100);
    ASSERT_TRUE (host->openView (position, error)) << error;
    SdkHost::runEventLoop (500);
    const auto fresh = grabAreas();
    // The name exactly; a knob within a few pixels of its value chip, whose last digit may round
    // the other way (another program moves its pointer and rewrites its chip).
    EXPECT_EQ (vorltest::countDifferences (shown[0], fresh[0]), 0) << "the preset name is not the last program's";
    for (size_t i = 1; i < areas.size(); ++i)
        EXPECT_LE (vorltest::countDifferences (shown[i], fresh[i]), areas[i].getWidth() * areas[i].getHeight() / 50)
            << "the knob at " << areas[i].toString() << " shows another program than the last";
}

INSTANTIATE_TEST_SUITE_P (Vst3Editor, BusyWorker, ::testing::ValuesIn (cases),
                          [] (const auto& info)
                          {
                              return juce::String (info.param.name).replaceCharacter (' ', '_').toStdString();
                          });

} // namespace
