// The product editor through the VST3 boundary: the test host opens it from the module's view,
// it opens at its layout's design size with the Mid Width modulator selected, moves while audio
// runs, and a pointer drag on a target knob reaches the host as the knob's parameter.

#include "test_editor_support.h"

#include "support/HostedPlugins.h"
#include "support/ImageProbes.h"
#include "testhost/EditorHost.h"
#include "testhost/TestHost.h"
#include "testhost/XScreen.h"

namespace
{

using vorlhost::EditorWindow;
using vorlhost::HostedPlugin;

// Where the module's editor shows its parts: an editor of the same code, built into this test.
struct Places
{
    juce::Rectangle<int> designSize;
    juce::Rectangle<int> selectButton[9];
    juce::Rectangle<int> targetKnob[9];
    juce::Rectangle<int> spectrum, meter;
};

Places places()
{
    peditortest::EditorFixture f;
    Places p;
    p.designSize = f.editor->getLocalBounds();
    for (int j = 0; j < 9; ++j)
    {
        p.selectButton[j] = f.editor->getSelectButton (j)->getBounds();
        p.targetKnob[j] = f.editor->getTargetKnob (j)->getBounds();
    }
    p.spectrum = f.editor->findCellComponent ("spectrum")->getBounds();
    p.meter = f.editor->findCellComponent ("meter")->getBounds();
    return p;
}

// The hue-free warmth of a colour: red minus blue, as the copper accent of a lit button shows.
int warmth (const juce::Image& image, juce::Rectangle<int> area)
{
    int sum = 0, n = 0;
    for (int y = area.getY() + 4; y < area.getBottom() - 4; y += 2)
        for (int x = area.getX() + 8; x < area.getRight() - 8; x += 2)
        {
            const auto c = image.getPixelAt (x, y);
            sum += (int) c.getRed() - (int) c.getBlue();
            ++n;
        }
    return n > 0 ? sum / n : 0;
}

void runAudio (HostedPlugin& plugin, double seconds)
{
    juce::AudioBuffer<float> buffer (2, (int) (seconds * 48000.0));
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.4f * (random.nextFloat() * 2.0f - 1.0f));
    juce::String error;
    ASSERT_TRUE (plugin.process (buffer, error)) << error;
}

TEST (ProductEditorVst3, OpensInTheHostAndMovesWithAudio)
{
    const auto place = places();

    auto plugin = vorltest::loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->getInstance().hasEditor());
    juce::String error;
    ASSERT_TRUE (plugin->setProgram (vorltest::programIndex (plugin->getInstance(), "Gated Shimmer"), error)) << error;

    auto window = EditorWindow::open (plugin->getInstance(), { 0, 0 }, error);
    ASSERT_NE (window, nullptr) << error;
    EXPECT_EQ (window->getBounds().withZeroOrigin(), place.designSize);

    const auto first = window->snapshot (300);
    ASSERT_TRUE (first.isValid());
    ASSERT_EQ (first.getBounds(), place.designSize);

    // The lit matrix button is "M / Width": warmer than its neighbours.
    EXPECT_GT (warmth (first, place.selectButton[4]), warmth (first, place.selectButton[3]) + 20);
    EXPECT_GT (warmth (first, place.selectButton[4]), warmth (first, place.selectButton[5]) + 20);

    // Audio through the preset moves the spectrum and the meter.
    runAudio (*plugin, 1.0);
    const auto moving = window->snapshot (300);
    EXPECT_GT (vorltest::countDifferences (first.getClippedImage (place.spectrum), moving.getClippedImage (place.spectrum)), 200)
        << "the spectrum does not show the audio";
    EXPECT_GT (vorltest::countDifferences (first.getClippedImage (place.meter), moving.getClippedImage (place.meter)), 20)
        << "the meter does not show the audio";
}

TEST (ProductEditorVst3, APointerDragOnATargetKnobReachesTheHost)
{
    const auto place = places();

    auto plugin = vorltest::loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    auto window = EditorWindow::open (plugin->getInstance(), { 0, 0 }, error);
    ASSERT_NE (window, nullptr) << error;

    auto* screen = vorlhost::XScreen::get (error);
    ASSERT_NE (screen, nullptr) << error;
    if (! screen->hasPointerControl())
        GTEST_SKIP() << "the display has no XTEST extension";

    const int index = vorltest::hostedParameterIndex (*plugin, "Low Width");
    ASSERT_GE (index, 0);
    const float before = plugin->getValue (index);

    // Knob centre: (width / 2, 27) of the knob at scale 1; 60 px up raise it by a quarter.
    const auto knob = place.targetKnob[1];
    const juce::Point<int> centre (knob.getCentreX(), knob.getY() + 27);
    ASSERT_TRUE (window->drag (centre, centre + juce::Point<int> (0, -60), 12));
    window->snapshot (100);

    EXPECT_NEAR (plugin->getValue (index), before + 0.25f, 0.02f);

    // The press selected the knob's modulator: its matrix button is lit now.
    const auto image = window->snapshot (200);
    EXPECT_GT (warmth (image, place.selectButton[1]), warmth (image, place.selectButton[4]) + 20);
}

} // namespace
