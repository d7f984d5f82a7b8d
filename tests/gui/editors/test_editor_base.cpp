// The editor base (header bars, help bar, content area, both modes, file drops), the generic
// editor's grid and sizes, and the layout-driven editor's controls and placement.

#include "EditorTestSupport.h"

#include "framework/editor/GenericEditor.h"
#include "framework/editor/LayoutEditor.h"
#include "framework/editor/ParameterControls.h"
#include "kit/ChoiceButtons.h"
#include "kit/HelpBar.h"
#include "kit/Theme.h"
#include "product/processor/HalvaneProcessor.h"

#include <gtest/gtest.h>

namespace
{

using editortest::pump;
using editortest::SmallProcessor;

// The processor's editor is cast to the generic editor and owned by the returned pointer; if the
// editor is of another type, the cast yields null, which GridShapeAndSizes checks with ASSERT_NE
// before use.
std::unique_ptr<tessary::GenericEditor> genericFor (tessary::BaseProcessor& p)
{
    return std::unique_ptr<tessary::GenericEditor> (dynamic_cast<tessary::GenericEditor*> (p.createEditor()));
}

TEST (GenericEditor, GridShapeAndSizes)
{
    struct Case
    {
        int parameters, columns, rows, width, height;
    };
    // Heights grow by 122 px per row from 102 px with no rows: 224 for one row, 346 for two, 102 +
    // 6 × 122 = 834 for six. The width stays 900 up to six columns, and the 94-parameter case goes
    // to 14 columns and 1500 px.
    const Case cases[] = {
        { 0, 1, 0, 900, 102 },
        { 1, 1, 1, 900, 224 },
        { 3, 3, 1, 900, 224 },
        { 7, 4, 2, 900, 346 },
        { 10, 5, 2, 900, 346 },
        { 11, 6, 2, 900, 346 },
        { 36, 6, 6, 900, 834 },
        { 94, 14, 7, 1500, 956 }, // wider instead of 2054 px high
    };

    // Each case builds a fresh processor whose layout holds c.parameters float parameters, so no
    // editor state carries over between cases.
    for (const auto& c : cases)
    {
        SmallProcessor processor (editortest::floatLayout (c.parameters));
        EXPECT_TRUE (processor.hasEditor());
        auto editor = genericFor (processor);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getNumColumns(), c.columns) << c.parameters;
        EXPECT_EQ (editor->getNumRows(), c.rows) << c.parameters;
        EXPECT_EQ (editor->getWidth(), c.width) << c.parameters;
        EXPECT_EQ (editor->getHeight(), c.height) << c.parameters;
        EXPECT_EQ (editor->getDesignWidth(), c.width);
        EXPECT_FALSE (editor->isLayoutMode());

        auto* constrainer = editor->getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        // The bounds are 0.6 and 2.5 times the design size, cut to int by the cast: for the 224-px
        // editor the minimum height is 134.4 → 134, and for 102 px it is 61.2 → 61.
        EXPECT_EQ (constrainer->getMinimumWidth(), (int) (0.6 * c.width));
        EXPECT_EQ (constrainer->getMinimumHeight(), (int) (0.6 * c.height));
        EXPECT_EQ (constrainer->getMaximumWidth(), (int) (2.5 * c.width));
        EXPECT_EQ (constrainer->getMaximumHeight(), (int) (2.5 * c.height));
        // The ratio is compared only when the height is non-zero, so the expected width / height
        // never divides by zero.
        if (c.height > 0)
            EXPECT_NEAR (constrainer->getFixedAspectRatio(), (double) c.width / c.height, 1.0e-9);
        EXPECT_TRUE (editor->isResizable());
    }
}

// Each parameter type maps to its own control class: the float becomes a Knob, the bool a
// ParamButton and the choice a ParamChoice, in layout order.
TEST (GenericEditor, CellsAtScaleOne)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "on", 1 }, "On", true));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                              juce::StringArray { "A", "B", "C" }, 0));
    SmallProcessor processor (std::move (layout));
    auto editor = genericFor (processor);
    const auto& controls = editor->getControls();
    ASSERT_EQ (controls.size(), 3);
    EXPECT_NE (dynamic_cast<tessary::Knob*> (controls[0]), nullptr);
    EXPECT_NE (dynamic_cast<tessary::ParamButton*> (controls[1]), nullptr);
    EXPECT_NE (dynamic_cast<tessary::ParamChoice*> (controls[2]), nullptr);

    // 3 columns of 104 centred in 900: x0 = 294; top 36 + 16; inset 5.
    EXPECT_EQ (controls[0]->getBounds(), juce::Rectangle<int> (299, 57, 94, 112));
    // Columns step by 104 (299, 403, 507). The 30-px button sits (112 − 30) / 2 = 41 below the
    // 112-px knob, so shorter controls are centred on the knob's height.
    EXPECT_EQ (controls[1]->getBounds(), juce::Rectangle<int> (403, 57 + 41, 94, 30));
    // The 74-px choice sits (112 − 74) / 2 = 19 below the knob's top.
    EXPECT_EQ (controls[2]->getBounds(), juce::Rectangle<int> (507, 57 + 19, 94, 74));

    // 1350 / 900 = 1.5, and 336 = 224 × 1.5 keeps the fixed aspect ratio.
    editor->setSize (1350, 336); // scale 1.5
    EXPECT_FLOAT_EQ (editor->getScale(), 1.5f);
    // The 104-px column scales to 156, and the inset takes 14 from it instead of the 10 it takes
    // at scale one.
    EXPECT_EQ (controls[0]->getWidth(), 156 - 14);
    // The content area runs from the 36-px header scaled to 54 down to 39 px above the bottom,
    // which is the 26-px help bar scaled by 1.5.
    EXPECT_EQ (editor->getContentArea(), juce::Rectangle<int> (0, 54, 1350, 336 - 54 - 39));
}

TEST (EditorBase, ClassicHeaderAndHelpBar)
{
    SmallProcessor processor (editortest::floatLayout (3));
    auto editor = genericFor (processor);
    EXPECT_EQ (editor->getHelpBar().defaultText, "A small test processor");
    bool clicks = true, childClicks = true;
    // Both flags false means the help bar lets clicks through to whatever lies beneath it.
    editor->getHelpBar().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);
    EXPECT_TRUE (vx::isOnDark (&editor->getPresetBar()));
    EXPECT_TRUE (vx::isOnDark (&editor->getRandomBar()));
    // The preset bar draws with the editor's own look-and-feel object, not a copy or the default
    // one.
    EXPECT_EQ (&editor->getPresetBar().getLookAndFeel(), &editor->getEditorLookAndFeel());

    // Header bars inside the header band, side by side; help bar along the bottom.
    const auto presetBounds = editor->getPresetBar().getBounds();
    const auto randomBounds = editor->getRandomBar().getBounds();
    EXPECT_EQ (presetBounds.getY(), 7);
    EXPECT_EQ (presetBounds.getHeight(), 22);
    EXPECT_EQ (randomBounds.getWidth(), 230);
    EXPECT_LE (presetBounds.getRight(), randomBounds.getX());
    // The help bar is 26 px high, spans the full width and sits flush with the bottom edge.
    EXPECT_EQ (editor->getHelpBar().getBounds(), juce::Rectangle<int> (0, editor->getHeight() - 26, editor->getWidth(), 26));
    // The darkTop property carries the same 36-px header height that the cell layout in
    // CellsAtScaleOne starts below.
    EXPECT_EQ ((int) editor->getProperties()[vx::props::darkTop], 36);

    // A very short editor: nothing negative.
    editor->setBounds (0, 0, 900, 20);
    EXPECT_GE (editor->getContentArea().getHeight(), 0);
    EXPECT_GE (editor->getPresetBar().getHeight(), 0);
    // At 20 px the help bar can be at most the whole editor; the layout clamps sizes rather than
    // going negative.
    EXPECT_LE (editor->getHelpBar().getHeight(), 20);
}

TEST (EditorBase, FileDropsNeedAReceiver)
{
    SmallProcessor processor (editortest::floatLayout (3));
    auto editor = genericFor (processor);
    const auto wav = juce::File::createTempFile (".wav");
    ASSERT_TRUE (wav.replaceWithText ("x"));
    const juce::StringArray files { wav.getFullPathName() };

    // With no onFileDrop callback set, the editor refuses every drag, even of an existing file.
    EXPECT_FALSE (editor->isInterestedInFileDrag (files));

    juce::File dropped;
    editor->onFileDrop = [&] (const juce::File& f, int, int) { dropped = f; };
    EXPECT_TRUE (editor->isInterestedInFileDrag (files));
    // Once a receiver exists, a directory path is still refused; only files are accepted.
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ wav.getParentDirectory().getFullPathName() }));
    // While a file hovers, the highlight covers the whole content area; dropping hands the file to
    // the callback and clears the highlight.
    editor->fileDragMove (files, 10, 100);
    EXPECT_EQ (editor->getDropHighlightArea(), editor->getContentArea());
    editor->filesDropped (files, 10, 100);
    EXPECT_EQ (dropped, wav);
    EXPECT_TRUE (editor->getDropHighlightArea().isEmpty());
    wav.deleteFile();
}

//==============================================================================
// A layout-driven editor over a small description, switched to layout mode as the product's
// editor will do.
class SmallLayoutEditor : public effect_layout::Editor
{
public:
    // The map renames "speed" to "Tempo", which the Knob's display name shows (see
    // ControlsForParameterCells). The timer asks for a callback every 33 ms, and the refresh count
    // is expected to grow while the test pumps messages.
    SmallLayoutEditor (tessary::BaseProcessor& p, vx::layout::Spec spec)
        : effect_layout::Editor (p, std::move (spec), { { "speed", "Tempo" } })
    {
        initialiseLayout (result);
        startTimer (33);
    }

    // Overridden only to count calls; nothing is redrawn.
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

// Six parameters, one for each kind of control the layout editor makes: two floats, choices of six
// and three options, a second three-option choice and a bool.
juce::AudioProcessorValueTreeState::ParameterLayout mixedLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix", 1 }, "Mix",
                                                             juce::NormalisableRange<float> (0.0f, 100.0f), 50.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "speed", 1 }, "Speed",
                                                             juce::NormalisableRange<float> (0.0f, 10.0f), 1.0f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "six", 1 }, "Six",
                                                              juce::StringArray { "a", "b", "c", "d", "e", "f" }, 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "three", 1 }, "Three",
                                                              juce::StringArray { "x", "y", "z" }, 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "boxed", 1 }, "Boxed",
                                                              juce::StringArray { "x", "y", "z" }, 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "flag", 1 }, "Flag", false));
    return layout;
}

// Eight items over one large and one compact row. "mix" appears twice and "notAParameter" names no
// parameter, so only 6 controls result. "three" spans two units.
vx::layout::Spec mixedSpec()
{
    using namespace vx::layout;
    Spec spec;
    spec.title = "Test";
    spec.sections.push_back (makeSection ("main", "Main", {
        makeRow (rowKinds::large, { Item { "mix", 1, roles::knob }, Item { "six", 1, roles::knob },
                                    Item { "three", 2, roles::knob }, Item { "flag", 1, roles::knob } }),
        makeRow (rowKinds::compact, { Item { "speed", 1, roles::knob }, Item { "boxed", 1, roles::boxed },
                                      Item { "mix", 1, roles::knob }, Item { "notAParameter", 1, roles::button } }),
    }));
    return spec;
}

TEST (LayoutEditor, ControlsForParameterCells)
{
    SmallProcessor processor (mixedLayout());
    SmallLayoutEditor editor (processor, mixedSpec());
    const auto& result = editor.getLayoutResult();
    ASSERT_GT (result.width, 0);

    EXPECT_TRUE (editor.isLayoutMode());
    EXPECT_EQ (editor.getWidth(), result.width);
    EXPECT_EQ (editor.getHeight(), result.height);
    auto* constrainer = editor.getConstrainer();
    // Layout mode rounds the 0.6 and 2.5 bounds, while the generic grid truncates them.
    EXPECT_EQ (constrainer->getMinimumWidth(), juce::roundToInt (0.6 * result.width));
    EXPECT_EQ (constrainer->getMaximumHeight(), juce::roundToInt (2.5 * result.height));
    EXPECT_TRUE (editor.getPresetBar().isLayoutMode());
    EXPECT_TRUE (editor.getRandomBar().isLayoutMode());

    EXPECT_EQ (editor.getCellComponents().size(), 6u); // "mix" once, no control for "notAParameter"
    EXPECT_EQ (editor.findCellComponent ("notAParameter"), nullptr);

    auto* mix = dynamic_cast<tessary::Knob*> (editor.findCellComponent ("mix"));
    ASSERT_NE (mix, nullptr);
    // Role 0 marks a knob in a large row; the same knob type in the compact row gets role 1.
    EXPECT_EQ (vx::propertyInt (mix->getSlider(), vx::props::knobRole, -1), 0);
    EXPECT_EQ (mix->geometry.cellWidth, result.findCell ("mix")->width);
    // Knob help ends with the random-range hint, and the combo box's help does not.
    EXPECT_EQ (vx::propertyString (*mix, vx::props::helpText),
               "Balance between the dry and processed signal (Alt+drag: random range)");
    EXPECT_EQ (vx::propertyString (*mix, vx::props::helpName), "Mix");
    EXPECT_EQ (vx::propertyString (*mix, vx::props::parameterID), "mix");
    EXPECT_EQ (mix->getBounds(), result.cellBounds ("mix", 1.0f));

    auto* speed = dynamic_cast<tessary::Knob*> (editor.findCellComponent ("speed"));
    ASSERT_NE (speed, nullptr);
    EXPECT_EQ (speed->getDisplayName(), "Tempo");
    EXPECT_EQ (vx::propertyInt (speed->getSlider(), vx::props::knobRole, -1), 1); // compact row: medium
    EXPECT_EQ (speed->geometry.cellWidth, result.findCell ("speed")->width);

    // A six-option choice given the knob role still comes out as a boxed ComboBox, while the
    // three-option "three" becomes ChoiceButtons.
    auto* six = dynamic_cast<juce::ComboBox*> (editor.findCellComponent ("six"));
    ASSERT_NE (six, nullptr);
    EXPECT_EQ (six->getNumItems(), 6);
    EXPECT_TRUE (vx::propertyBool (*six, vx::props::boxed, false));
    EXPECT_EQ (vx::propertyString (*six, vx::props::helpText), ""); // no Vary ending on a box

    EXPECT_NE (dynamic_cast<vx::ChoiceButtons*> (editor.findCellComponent ("three")), nullptr);
    EXPECT_NE (dynamic_cast<juce::ComboBox*> (editor.findCellComponent ("boxed")), nullptr);
    EXPECT_NE (dynamic_cast<tessary::ParamButton*> (editor.findCellComponent ("flag")), nullptr);

    // The box writes its parameter.
    six->setSelectedId (4, juce::sendNotificationSync);
    auto* sixParameter = processor.valueTreeState.getParameter ("six");
    EXPECT_NEAR (sixParameter->convertFrom0to1 (sixParameter->getValue()), 3.0f, 1.0e-4f);

    // 1.5 times the design width places every registered component scaled by 1.5.
    editor.setSize (juce::roundToInt (result.width * 1.5), juce::roundToInt (result.height * 1.5));
    // Every registered cell is checked against the layout result's own scaled bounds, and the cell
    // name is printed on failure.
    for (const auto& [cell, component] : editor.getCellComponents())
        EXPECT_EQ (component->getBounds(), result.cellBounds (cell, 1.5f)) << cell;

    // Pumping lets the 33-ms timer fire a few times before the refresh count is read.
    pump (120);
    EXPECT_GT (editor.refreshes, 0);
}

TEST (LayoutEditor, HeaderBarsInLayoutMode)
{
    SmallProcessor processor (mixedLayout());
    SmallLayoutEditor editor (processor, mixedSpec());
    const float D = (float) editor.getDesignWidth();
    const auto preset = editor.getPresetBar().getBounds();
    const auto random = editor.getRandomBar().getBounds();
    // In layout mode the random bar is 248 px wide, against 230 in the classic header.
    EXPECT_EQ (random.getWidth(), 248);
    EXPECT_EQ (random.getHeight(), 22);
    EXPECT_EQ (random.getY(), 7);
    EXPECT_LE (preset.getRight(), random.getX());
    // The preset bar ends within the design width.
    EXPECT_LE ((float) preset.getRight(), D);
    EXPECT_EQ (editor.getHelpBar().getHeight(), 26);
    EXPECT_TRUE (editor.getEditorLookAndFeel().usesFixedSizeFonts());
}

} // namespace

namespace
{

// The generic editor for the product's 94 parameters painted whole at the smallest, the design
// and the largest scale: every control lies inside the editor, none overlaps another, the header
// is dark and every knob's name has its two lines, in a readable size, under a knob that stays
// inside its control. With VORL_SNAPSHOT_DIR set, the pictures are
// written there as PNG files for a look.
TEST (GenericEditor, ProductParametersAtEveryScale)
{
    vorltest::TempHome home { "vorl-editors-home" };
    halvane::HalvaneProcessor processor;
    std::unique_ptr<tessary::GenericEditor> editor (
        dynamic_cast<tessary::GenericEditor*> (processor.tessary::BaseProcessor::createEditor()));
    ASSERT_NE (editor, nullptr);
    const int W = editor->getDesignWidth(), H = editor->getDesignHeight();

    // The smallest and largest scales are the constrainer's 0.6 and 2.5 bounds.
    for (const double scale : { 0.6, 1.0, 2.5 })
    {
        editor->setSize ((int) (W * scale), (int) (H * scale));
        const auto& controls = editor->getControls();
        for (int i = 0; i < controls.size(); ++i)
        {
            const auto bounds = controls[i]->getBounds();
            EXPECT_TRUE (editor->getContentArea().contains (bounds)) << scale << ": control " << i << " " << bounds.toString();
            // Only neighbours in control order are checked for overlap, not every pair.
            if (i + 1 < controls.size())
                EXPECT_FALSE (bounds.intersects (controls[i + 1]->getBounds())) << scale << ": control " << i;
            if (auto* knob = dynamic_cast<tessary::Knob*> (controls[i]))
            {
                // The label must fit two whole lines of its font: a 12.4-px font floors to 12,
                // needing at least 24 px.
                EXPECT_GE (knob->getLabel().getHeight(), 2 * (int) std::floor (knob->getLabel().getFont().getHeight()))
                    << scale << ": " << knob->getDisplayName();
                // Names no smaller than 0.86 of a 12-px line, and the knob inside its control.
                EXPECT_GE (knob->getLabel().getFont().getHeight(), 10.3f) << scale << ": " << knob->getDisplayName();
                EXPECT_TRUE (knob->getLocalBounds().contains (knob->getSlider().getBounds()))
                    << scale << ": " << knob->getDisplayName() << " " << knob->getSlider().getBounds().toString();
                EXPECT_LE (knob->getSlider().getBottom(), knob->getLabel().getY()) << scale << ": " << knob->getDisplayName();
            }
        }
        EXPECT_FALSE (editor->getPresetBar().getBounds().intersects (editor->getRandomBar().getBounds()));

        // The snapshot is taken at scale 1.0, so the image has the editor's current pixel size.
        // The pixel two rows down at the centre lies in the header and must be darker than 0.25
        // brightness.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        EXPECT_LT (image.getPixelAt (image.getWidth() / 2, 2).getBrightness(), 0.25f);

        if (const char* dir = std::getenv ("VORL_SNAPSHOT_DIR"))
        {
            // The scale goes into the name with one decimal, for example "generic-editor-2.5.png".
            const auto file = juce::File (dir).getChildFile ("generic-editor-" + juce::String (scale, 1) + ".png");
            // The old file is deleted first because JUCE's FileOutputStream appends to an existing
            // file instead of replacing it.
            file.deleteFile();
            {
                // The inner block ends this stream, flushing and closing the file, and frees the
                // name out for the corner's stream.
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (image, out);
            }
            // The top-left corner at the design size's pixel count, for a look at full detail.
            const auto corner = file.getSiblingFile (file.getFileNameWithoutExtension() + "-corner.png");
            corner.deleteFile();
            juce::FileOutputStream out (corner);
            // jmin keeps the clip inside the image: at scale 0.6 the image is smaller than W × H,
            // so the whole image is written.
            juce::PNGImageFormat().writeImageToStream (image.getClippedImage ({ 0, 0, juce::jmin (W, image.getWidth()), juce::jmin (H, image.getHeight()) }), out);
        }
    }
}

} // namespace
