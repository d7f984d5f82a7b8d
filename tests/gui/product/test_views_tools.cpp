// The stereo tools, the modulator preview, the phase buttons' undo step, and the views' ticks
// with audio flowing.

#include "test_views_support.h"

#include "support/AllocationCounter.h"
#include "support/TestPlayHead.h"

#include "framework/processor/TempoDivisions.h"
#include "kit/Theme.h"
#include "product/editor/CrossoverSpectrum.h"
#include "product/editor/HalvaneEditor.h"
#include "product/editor/OrbitStage.h"
#include "product/editor/StereoTools.h"

using namespace viewstest;

namespace
{

// At 200 px wide the two 92 px buttons sit 4 px from each edge, with an 8 px gap (4 + 92 = 96,
// then 104 + 92 = 196). At 15 px the widths clamp to 0, and the Zero button keeps its right edge
// at width - 4 = 11. Button height follows the component height: 24 at 90, 12 at 45, and 0 at 1.
TEST (StereoTools, ButtonsShareTheTopQuarter)
{
    auto processor = makeProcessor();
    halvane::StereoTools tools (*processor);

    struct Case { int w, h; juce::Rectangle<int> spread, zero; };
    const Case cases[] = {
        { 200, 90, { 4, 0, 92, 24 }, { 104, 0, 92, 24 } },
        { 200, 45, { 4, 0, 92, 12 }, { 104, 0, 92, 12 } },
        { 15, 90, { 4, 0, 0, 24 }, { 11, 0, 0, 24 } },
        { 200, 1, { 4, 0, 92, 0 }, { 104, 0, 92, 0 } },
    };
    for (auto c : cases)
    {
        tools.setSize (c.w, c.h);
        EXPECT_EQ (tools.getSpreadButton().getBounds(), c.spread) << c.w << " x " << c.h;
        EXPECT_EQ (tools.getZeroButton().getBounds(), c.zero) << c.w << " x " << c.h;
    }

    EXPECT_EQ (tools.getSpreadButton().getButtonText(), "Spread");
    EXPECT_EQ (tools.getZeroButton().getButtonText(), "Zero");
    // The help name is stored as a component property: one on the button and one on the whole
    // tools view.
    EXPECT_EQ (tools.getSpreadButton().getProperties()["vxHelpName"].toString(), "Spread phases");
    EXPECT_EQ (tools.getProperties()["vxHelpName"].toString(), "Band levels / correlation");
}

TEST (StereoTools, LevelReadouts)
{
    struct Case { float level; const char* text; };
    // Readouts are whole decibels: 0.25 is -12.04 dB and shows "-12", and 2.0 is 6.02 dB and shows
    // "6". Silence and 0.001 (-60 dB) give the same UTF-8 text.
    const Case cases[] = { { 0.25f, "-12" }, { 1.0f, "0" }, { 0.0f, "-\xe2\x88\x9e" }, { 0.001f, "-\xe2\x88\x9e" }, { 2.0f, "6" } };
    for (auto c : cases)
        EXPECT_EQ (halvane::StereoTools::levelText (c.level), juce::String (juce::CharPointer_UTF8 (c.text))) << c.level;
}

TEST (StereoTools, LevelBarFillsToItsPosition)
{
    auto processor = makeProcessor();
    // All band levels are zeroed first, so only the low band's bar can show any fill.
    for (auto& v : processor->liveState.bandLevel) v.store (0.0f);
    processor->liveState.bandLevel[0].store (0.25f); // about -12 dB: 0.8 of the bar
    halvane::StereoTools tools (*processor);
    tools.setSize (200, 90); // low bar spans x 26..158 at y 51..55
    const auto image = render (tools);
    // A 0.8 fill of the 132 px bar ends near x 26 + 106 = 132. Pixel x 120 therefore lies inside
    // the lit part, and x 145 lies past it.
    const auto lit = image.getPixelAt (120, 53), unlit = image.getPixelAt (145, 53);
    EXPECT_GT (lit.getBlue(), 110) << lit.toDisplayString (true);
    EXPECT_LT (unlit.getBlue(), 60) << unlit.toDisplayString (true);
    // The mid band has no level: no fill at all.
    EXPECT_LT (image.getPixelAt (40, 65).getBrightness(), 0.25f);
}

//==============================================================================
TEST (ModPreviewCurve, WaveformsAndDepthLaw)
{
    using P = halvane::ModPreview;
    // Free sine at 0.5 Hz, depth 100 %: one cycle in the window, rising from the centre first.
    EXPECT_NEAR (P::waveformValue (0, 1.0f, 0.5, 0.0f, 0.0), 0.0f, 1.0e-6f);
    // At 0.5 Hz a quarter cycle takes 0.5 s, so the sine peaks at +1. At 1.5 s, three quarters of
    // the cycle, it reaches -1.
    EXPECT_NEAR (P::waveformValue (0, 1.0f, 0.5, 0.0f, 0.5), 1.0f, 1.0e-5f);
    EXPECT_NEAR (P::waveformValue (0, 1.0f, 0.5, 0.0f, 1.5), -1.0f, 1.0e-5f);
    // Phase 90 degrees starts the sine at its top.
    EXPECT_NEAR (P::waveformValue (0, 1.0f, 0.5, 90.0f, 0.0), 1.0f, 1.0e-5f);
    // Depth 150 % on a square: tanh drive normalised to +/-1.
    EXPECT_NEAR (P::waveformValue (4, 1.5f, 1.0, 0.0f, 0.1), 1.0f, 1.0e-5f);
    // With a 1 Hz square, t = 0.1 falls in the first half of the cycle (+1) and t = 0.6 in the
    // second half (-1). Normalising the tanh drive keeps both values at full scale.
    EXPECT_NEAR (P::waveformValue (4, 1.5f, 1.0, 0.0f, 0.6), -1.0f, 1.0e-5f);
    // Negative drive flips the shape.
    EXPECT_NEAR (P::waveformValue (2, -1.5f, 1.0, 0.0f, 0.75), -std::tanh (0.5f * 3.0f) / std::tanh (3.0f), 1.0e-5f);
    // Depth 0: flat.
    EXPECT_EQ (P::waveformValue (1, 0.0f, 1.0, 0.0f, 0.3), 0.0f);
    // Pulse is high for the first quarter only.
    EXPECT_EQ (P::waveformValue (5, 1.0f, 1.0, 0.0f, 0.2), 1.0f);
    // With the 1 Hz pulse, t = 0.2 falls within the first quarter and reads high, while t = 0.3 is
    // past it and reads -1.
    EXPECT_EQ (P::waveformValue (5, 1.0f, 1.0, 0.0f, 0.3), -1.0f);
}

TEST (ModPreviewCurve, SyncedRateFollowsTheTempo)
{
    auto processor = makeProcessor();
    halvane::ModPreview preview (*processor);
    // A new preview selects modulator 4, so the mid-width parameters below drive it.
    EXPECT_EQ (preview.getSelectedModulator(), 4);

    // The quarter-note division is found by its length rather than by a fixed index, so reordering
    // the division table does not break the test.
    int quarter = -1;
    for (int i = 0; i < tessary::numTempoDivisions; ++i)
        if (tessary::tempoDivisionAt (i).quarterNotes == 1.0)
            quarter = i;
    ASSERT_GE (quarter, 0);

    setPlain (*processor, "midWidSync", 1.0f);
    setPlain (*processor, "midWidDiv", (float) quarter);
    // At 120 BPM there are 2 quarter notes per second, so a one-quarter sync gives 2 cycles per
    // second.
    EXPECT_NEAR (preview.readSettings().cyclesPerSecond, 2.0, 1.0e-9); // 120 BPM without a host tempo

    // The tempo of the last block the host processed.
    vorltest::TestPlayHead head;
    head.bpm = 90.0;
    processor->setPlayHead (&head);
    SignalSource signal;
    signal.process (*processor);
    head.bpm = 150.0; // not processed yet
    // The tempo is taken from the last processed block: 90 BPM / 60 = 1.5. The 150 BPM set
    // afterwards has not reached the processor.
    EXPECT_NEAR (preview.readSettings().cyclesPerSecond, 1.5, 1.0e-9);
    // The play head is a local, so it is detached before it goes out of scope.
    processor->setPlayHead (nullptr);

    setPlain (*processor, "midWidSync", 0.0f);
    setPlain (*processor, "midWidRate", 0.5f);
    setPlain (*processor, "midWidDepth", 150.0f);
    const auto s = preview.readSettings();
    EXPECT_NEAR (s.cyclesPerSecond, 0.5, 1.0e-6);
    // A depth of 150 % reads back as a factor of 1.5.
    EXPECT_NEAR (s.depth, 1.5f, 1.0e-5f);
}

TEST (ModPreviewHistory, GrowsWhileTheModulatorMovesAndClearsOnSelection)
{
    auto processor = makeProcessor();
    halvane::ModPreview preview (*processor);
    auto& live = processor->liveState;

    for (int i = 0; i < 130; ++i)
    {
        // Slot 4 of the live state matches the preview's default modulator, and the amount changes
        // on every tick, so each tick records.
        live.modPhase[4].store ((float) i / 130.0f);
        live.modAmount[4].store (std::sin ((float) i * 0.1f));
        preview.tick (1.0 / 60.0);
    }
    ASSERT_EQ ((int) preview.getHistory().size(), halvane::ModPreview::historySize);
    EXPECT_FLOAT_EQ (preview.getHistory().back(), std::sin (129.0f * 0.1f));
    // After 130 recorded ticks the front holds tick 10, so the history keeps the newest 120 values
    // and drops the oldest.
    EXPECT_FLOAT_EQ (preview.getHistory().front(), std::sin (10.0f * 0.1f));

    // Nothing moves: nothing is added.
    preview.tick (1.0 / 60.0);
    EXPECT_EQ ((int) preview.getHistory().size(), halvane::ModPreview::historySize);

    preview.setSelectedModulator (8);
    EXPECT_EQ (preview.getSelectedModulator(), 8);
    // Selecting another modulator empties the history, so values from the old modulator never mix
    // with the new one.
    EXPECT_TRUE (preview.getHistory().empty());
    // The first tick after a selection always records, even when the values did not change.
    preview.tick (1.0 / 60.0);
    EXPECT_EQ (preview.getHistory().size(), 1u);
}

//==============================================================================
TEST (PhaseButtons, SpreadAndZeroAreOneUndoStepEach)
{
    auto processor = makeProcessor();
    halvane::HalvaneEditor editor (*processor);
    auto* tools = editor.getStereoTools();
    ASSERT_NE (tools, nullptr);

    // Each phase ID is built from a band and target, plus "Phase". Band 0, target 0 is
    // "loPosPhase", and band 2, target 2 is "hiVolPhase", as the undo checks below show.
    auto phase = [&] (int b, int t) { return plain (*processor, (halvane::targetParameterId (b, t) + "Phase").toRawUTF8()); };
    setPlain (*processor, "loPosPhase", 45.0f);
    setPlain (*processor, "hiVolPhase", 300.0f);
    // The hand-set phases become the undo baseline, so an undo returns to 45 and 300. The step
    // count is measured from this point.
    processor->pushUndoSnapshot();
    const auto stepsBefore = processor->getUndoIndex();

    ASSERT_TRUE (tools->getSpreadButton().onClick != nullptr);
    tools->getSpreadButton().onClick();
    for (int b = 0; b < 3; ++b)
        for (int t = 0; t < 3; ++t)
            EXPECT_NEAR (phase (b, t), (float) b * 120.0f, 0.01f) << b << " " << t;
    // Nine parameter writes make a single undo step.
    EXPECT_EQ (processor->getUndoIndex(), stepsBefore + 1);

    processor->undo();
    EXPECT_NEAR (phase (0, 0), 45.0f, 0.01f);
    EXPECT_NEAR (phase (2, 2), 300.0f, 0.01f);
    // Phase (1, 1) was never set by hand, so undo brings back its initial 0.
    EXPECT_NEAR (phase (1, 1), 0.0f, 0.01f);

    // After the undo, Zero starts from the restored 45 / 300 state and sets all nine phases to 0.
    tools->getZeroButton().onClick();
    for (int b = 0; b < 3; ++b)
        for (int t = 0; t < 3; ++t)
            EXPECT_NEAR (phase (b, t), 0.0f, 0.01f) << b << " " << t;
    processor->undo();
    EXPECT_NEAR (phase (0, 0), 45.0f, 0.01f);
    EXPECT_NEAR (phase (2, 2), 300.0f, 0.01f);
}

//==============================================================================
TEST (ViewTicks, AllocateNothingWithAudioFlowing)
{
    // A factory preset is loaded so the views have modulation and audio to show while they tick.
    auto processor = makeProcessor ("Slow Orbit");
    halvane::AnalysisTap tap (*processor);
    halvane::CrossoverSpectrum spectrum (*processor, tap);
    halvane::OutputMeter meter (tap);
    halvane::OrbitStage stage (*processor);
    halvane::ModPreview preview (*processor);
    juce::Component parent;
    // The views are added to a visible parent and given real sizes, so their ticks run as they
    // would in an editor.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &spectrum, &meter, &stage, &preview })
        parent.addAndMakeVisible (c);
    parent.setSize (800, 400);
    spectrum.setBounds (0, 0, 600, 96);
    meter.setBounds (0, 100, 200, 96);
    stage.setBounds (200, 100, 240, 96);
    preview.setBounds (440, 100, 300, 96);

    SignalSource source;
    size_t allocations = 0;
    for (int i = 0; i < 40; ++i)
    {
        source.process (*processor);
        // The counter is created after processBlock, so only allocations made by the four ticks
        // are counted, not those made by the audio path.
        vorltest::AllocationCounter counter;
        spectrum.tick (1.0 / 60.0);
        meter.tick (1.0 / 60.0);
        stage.tick (1.0 / 60.0);
        preview.tick (1.0 / 60.0);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    // After the ticks the spectrum holds the full 513 bins, and the meter and preview hold data,
    // so the zero count covers real work.
    EXPECT_EQ (spectrum.getSpectrum().size(), 513u);
    EXPECT_TRUE (meter.hasData());
    EXPECT_GT (meter.getShownPeakLeft(), 0.0f);
    EXPECT_FALSE (preview.getHistory().empty());
    parent.removeAllChildren();
}

} // namespace
