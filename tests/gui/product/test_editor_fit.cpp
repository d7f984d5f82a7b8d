// A host that imposes a window size of another aspect than the design's (as Ardour 7.3 does,
// without asking checkSizeConstraint): the whole editor stays visible, scaled to fit, centred,
// with the window background around it.

#include "test_editor_support.h"

#include "kit/Theme.h"
#include "support/ImageProbes.h"

namespace
{

using peditortest::EditorFixture;

// Every descendant's area in the editor's coordinates (transforms included), depth first.
void collectAreas (juce::Component& editor, juce::Component& parent, std::vector<juce::Rectangle<int>>& areas)
{
    for (auto* child : parent.getChildren())
    {
        // JUCE's corner resizer keeps to the window's corner.
        if (! child->isVisible() || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            continue;
        areas.push_back (editor.getLocalArea (child, child->getLocalBounds()));
        collectAreas (editor, *child, areas);
    }
}

std::vector<juce::Rectangle<int>> areasAt (juce::Rectangle<int> size)
{
    EditorFixture fixture;
    fixture.editor->setSize (size.getWidth(), size.getHeight());
    std::vector<juce::Rectangle<int>> areas;
    collectAreas (*fixture.editor, *fixture.editor, areas);
    return areas;
}

TEST (ProductEditorFit, AnImposedSizeOfAnotherAspectShowsTheWholeEditorCentred)
{
    EditorFixture design;
    const int W = design.editor->getWidth(), H = design.editor->getHeight();
    ASSERT_EQ (W * 2, H * 3) << "a 3:2 design";

    const struct
    {
        const char* name;
        juce::Rectangle<int> imposed, fitted; // fitted: where the design lies within the window
    } cases[] = {
        { "wide, as Ardour gave it", { 2110, 842 }, { 423, 0, 1263, 842 } },
        { "wide, the smallest height", { 1400, W * 6 / 10 * H / W }, { (1400 - W * 6 / 10) / 2, 0, W * 6 / 10, W * 6 / 10 * H / W } },
        { "tall", { 1260, 1100 }, { 0, 130, 1260, 840 } },
        { "tall, at the design width", { W, H + 201 }, { 0, 100, W, H } },
        { "wide, at twice the design size", { 3000, 2 * H }, { (3000 - 2 * W) / 2, 0, 2 * W, 2 * H } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto imposed = areasAt (c.imposed);
        const auto fitted = areasAt (c.fitted.withZeroOrigin());
        ASSERT_EQ (imposed.size(), fitted.size());
        ASSERT_GT (imposed.size(), 40u);

        const juce::Rectangle<int> window (c.imposed.getWidth(), c.imposed.getHeight());
        for (size_t i = 0; i < imposed.size(); ++i)
        {
            EXPECT_TRUE (window.contains (imposed[i])) << imposed[i].toString() << " outside " << window.toString();
            EXPECT_EQ (imposed[i], fitted[i] + c.fitted.getPosition()) << i;
        }

        // The picture: the design in the frame, the window background around it.
        EditorFixture fixture;
        fixture.editor->setSize (c.imposed.getWidth(), c.imposed.getHeight());
        const auto image = vorltest::render (*fixture.editor, juce::Image::RGB);
        if (const auto folder = juce::SystemStats::getEnvironmentVariable ("VORL_SNAPSHOT_DIR", {}); folder.isNotEmpty())
        {
            juce::File file (juce::File (folder).getChildFile ("fit-" + juce::String (c.imposed.getWidth()) + "x"
                                                               + juce::String (c.imposed.getHeight()) + ".png"));
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
        const auto background = vx::colours::background;
        const auto corner = fixture.editor->resizableCorner != nullptr ? fixture.editor->resizableCorner->getBounds()
                                                                      : juce::Rectangle<int>();
        int wrong = 0, checked = 0;
        for (int y = 0; y < window.getHeight(); y += 7)
            for (int x = 0; x < window.getWidth(); x += 7)
                if (! c.fitted.expanded (1).contains (x, y) && ! corner.contains (x, y))
                {
                    ++checked;
                    wrong += image.getPixelAt (x, y) != background ? 1 : 0;
                }
        EXPECT_EQ (wrong, 0) << "of " << checked << " pixels outside the design";

        EditorFixture reference;
        reference.editor->setSize (c.fitted.getWidth(), c.fitted.getHeight());
        const auto expected = vorltest::render (*reference.editor, juce::Image::RGB);
        EXPECT_LT (vorltest::countDifferences (image.getClippedImage (c.fitted), expected),
                   c.fitted.getWidth() * c.fitted.getHeight() / 200);
    }
}

// Pixels of a resize grip's light strokes in the area: brighter than the dark bars and the
// window background around a corner.
int gripPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getPerceivedBrightness() > 0.25f ? 1 : 0;
    return count;
}

// One resize grip, at the window's corner: where the window has another aspect than the design,
// the help bar's corner (the design's) shows none.
TEST (ProductEditorFit, ALetterboxedWindowShowsOneResizeGripAtItsCorner)
{
    const struct
    {
        const char* name;
        juce::Rectangle<int> imposed, fitted;
    } cases[] = {
        { "wide", { 2110, 842 }, { 423, 0, 1263, 842 } },
        { "tall", { 1260, 1100 }, { 0, 130, 1260, 840 } },
        { "the design's aspect", { 1260, 840 }, { 0, 0, 1260, 840 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorFixture fixture;
        fixture.editor->setSize (c.imposed.getWidth(), c.imposed.getHeight());
        const auto image = vorltest::render (*fixture.editor, juce::Image::RGB);
        const float s = fixture.editor->getScale();
        const int side = juce::roundToInt (20.0f * s);
        const auto corner = [side] (juce::Point<int> bottomRight)
        {
            return juce::Rectangle<int> (bottomRight.x - side, bottomRight.y - side, side, side);
        };

        const auto window = corner ({ c.imposed.getWidth(), c.imposed.getHeight() });
        EXPECT_GT (gripPixels (image, window), 10) << "the window's corner";
        if (c.fitted.getBottomRight() != c.imposed.withZeroOrigin().getBottomRight())
            EXPECT_EQ (gripPixels (image, corner (c.fitted.getBottomRight())), 0) << "the design's corner";
    }
}

// While the window's corner is dragged the background may be a scaled stand-in; once the size
// has settled the window shows what a fresh editor at that size shows.
TEST (ProductEditorFit, AfterADragThePictureSettlesToAFreshEditorsAtThatSize)
{
    EditorFixture dragged;
    const int W = dragged.editor->getWidth(), H = dragged.editor->getHeight();
    vorltest::render (*dragged.editor, juce::Image::RGB);
    for (const double scale : { 1.2, 1.5, 1.8, 1.7 })
    {
        dragged.editor->setSize (juce::roundToInt (W * scale), juce::roundToInt (H * scale));
        vorltest::render (*dragged.editor, juce::Image::RGB);
    }
    vorltest::pump (tessary::EditorBase::resizeSettleMs + 250);
    const auto settled = vorltest::render (*dragged.editor, juce::Image::RGB);

    EditorFixture fresh;
    fresh.editor->setSize (dragged.editor->getWidth(), dragged.editor->getHeight());
    const auto expected = vorltest::render (*fresh.editor, juce::Image::RGB);
    EXPECT_EQ (vorltest::countDifferences (settled, expected), 0);
}

} // namespace
