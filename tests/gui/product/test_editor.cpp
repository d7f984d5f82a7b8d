// The product editor in-process: what it shows on opening, that every cell of its solved layout
// holds its component at every scale, the modulator matrix and section, and the band, phase and
// knob edits it makes, driven by mouse events sent to the components.

#include "test_editor_support.h"

#include "framework/editor/ParameterControls.h"
#include "kit/ChoiceButtons.h"
#include "kit/HelpBar.h"
#include "kit/IconButton.h"
#include "kit/Painters.h"
#include "product/editor/CrossoverSpectrum.h"
#include "product/editor/ModPreview.h"
#include "product/editor/OrbitStage.h"
#include "product/editor/StereoTools.h"
#include "product/processor/ParameterLayout.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace
{

using peditortest::EditorFixture;
using peditortest::pump;
using halvane::HalvaneEditor;

// The two arrays run in parallel: index i pairs a section cell with the suffix that, appended to
// the selected modulator's base id, gives the parameter id its control must carry. For example,
// index 1 pairs m_depth with Depth, so with midWid selected the control must be bound to
// midWidDepth.
const char* const modulatorCellNames[] = { "m_rate", "m_depth", "m_phase", "m_att", "m_rel", "m_sync", "m_shape", "m_div" };
const char* const modulatorSuffixOfCell[] = { "Rate", "Depth", "Phase", "Att", "Rel", "Sync", "Shape", "Div" };

// The component that fills a cell: the editor's registered component, a modulator control, or a
// section dice button.
juce::Component* componentOfCell (HalvaneEditor& editor, const juce::String& cell)
{
    // The lookup order matters: first the editor's registered cell components, then the modulator
    // section's controls, then the section dice buttons. The first non-null result wins. Null from
    // all three means the cell is empty, which is what the scale test expects for panels without
    // dice.
    if (auto* c = editor.findCellComponent (cell))
        return c;
    if (auto* c = editor.getModulatorControl (cell))
        return c;
    return editor.getSectionDice().findButton (cell);
}

// Every parameter holds the value it had (within the precision of a stored state).
void expectSameValues (const std::map<juce::String, float>& now, const std::map<juce::String, float>& before)
{
    // ASSERT stops the comparison on a size mismatch. With equal sizes, an id missing from now
    // still shows up, because std::map::at throws for it.
    ASSERT_EQ (now.size(), before.size());
    // The loop walks the earlier map, so every id that existed before is checked against its
    // current value with an absolute tolerance.
    for (const auto& [id, value] : before)
        EXPECT_NEAR (now.at (id), value, 1.0e-5f) << id;
}

//==============================================================================
TEST (ProductEditor, OpensOnTheMidWidthModulator)
{
    EditorFixture f;
    auto& editor = *f.editor;
    // This is a reference to the editor's own layout result, not a copy. Later tests read the mod
    // panel's title through it after a new selection and expect the change, so it reflects the
    // editor's current state.
    const auto& result = editor.getLayoutResult();

    // On opening, the editor's size must equal the solved layout's size exactly, and solving must
    // have produced no warnings.
    EXPECT_TRUE (editor.isLayoutMode());
    EXPECT_EQ (editor.getWidth(), result.width);
    EXPECT_EQ (editor.getHeight(), result.height);
    EXPECT_TRUE (result.warnings.isEmpty()) << result.warnings.joinIntoString ("\n");
    // The refresh timer ticks every 33 ms. The visibility test pumps 80 ms so that at least two
    // ticks pass.
    EXPECT_TRUE (editor.getRefreshTimer().isTimerRunning());
    EXPECT_EQ (editor.getRefreshTimer().getTimerInterval(), 33);

    // The nine modulators are indexed band * 3 + target, with bands L, M, H and targets Position,
    // Width, Volume. The cases below bear this out: 4 = 1 * 3 + 1 is M / Width, 6 = 2 * 3 + 0 is H
    // / Position, 0 is loPos and 8 is hiVol.
    EXPECT_EQ (editor.getSelectedModulator(), 4);
    // All nine are checked, so a second button left on, or a second knob still marked selected,
    // would fail here.
    for (int j = 0; j < 9; ++j)
    {
        ASSERT_NE (editor.getSelectButton (j), nullptr);
        ASSERT_NE (editor.getTargetKnob (j), nullptr);
        EXPECT_EQ (editor.getSelectButton (j)->getToggleState(), j == 4) << j;
        EXPECT_EQ (editor.getTargetKnob (j)->selected, j == 4) << j;
    }
    EXPECT_EQ (editor.getSelectButton (4)->getButtonText(), "M / Width");
    EXPECT_EQ (editor.getSelectButton (6)->getButtonText(), "H / Position");
    EXPECT_EQ (editor.getTargetKnob (4)->getTitle(), "Mid Width");

    // ASSERT guards the dereference of the panel on the next line.
    ASSERT_NE (result.findPanel ("mod"), nullptr);
    EXPECT_EQ (result.findPanel ("mod")->title, juce::String::fromUTF8 ("Mod \xc2\xb7 M \xe2\x86\x92 Width"));

    // Each of the eight section controls must be bound to the initial modulator: the base id
    // midWid plus that cell's suffix.
    for (int i = 0; i < 8; ++i)
    {
        auto* control = editor.getModulatorControl (modulatorCellNames[i]);
        ASSERT_NE (control, nullptr) << modulatorCellNames[i];
        EXPECT_EQ (control->getProperties()[vx::props::parameterID].toString(),
                   juce::String ("midWid") + modulatorSuffixOfCell[i]);
    }

    // The views and the band buttons are what their cells name.
    EXPECT_NE (dynamic_cast<halvane::CrossoverSpectrum*> (editor.findCellComponent ("spectrum")), nullptr);
    // Each cell's component must be of the concrete type its name implies; dynamic_cast yields
    // null for a wrong type or an empty cell.
    EXPECT_NE (dynamic_cast<halvane::ModPreview*> (editor.findCellComponent ("mod-preview")), nullptr);
    EXPECT_NE (dynamic_cast<halvane::OrbitStage*> (editor.findCellComponent ("field")), nullptr);
    EXPECT_NE (dynamic_cast<halvane::OutputMeter*> (editor.findCellComponent ("meter")), nullptr);
    EXPECT_NE (dynamic_cast<halvane::StereoTools*> (editor.findCellComponent ("stereo-tools")), nullptr);
    EXPECT_NE (dynamic_cast<vx::IconButton*> (editor.findCellComponent ("mid-dice")), nullptr);
    EXPECT_NE (dynamic_cast<vx::IconButton*> (editor.findCellComponent ("hi-reset")), nullptr);
    EXPECT_NE (dynamic_cast<tessary::Knob*> (editor.findCellComponent ("mix")), nullptr);
    EXPECT_NE (dynamic_cast<tessary::Knob*> (editor.findCellComponent ("output")), nullptr);

    // The band state cell is a single three-button choice control whose parameterIDs property is
    // an array with one id per button. Its third entry is loByp.
    auto* state = dynamic_cast<vx::ChoiceButtons*> (editor.findCellComponent ("lo-state"));
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getNumButtons(), 3);
    const auto ids = state->getProperties()[vx::props::parameterIDs];
    ASSERT_TRUE (ids.isArray());
    EXPECT_EQ (ids.size(), 3);
    EXPECT_EQ (ids[2].toString(), "loByp");
}

// Every cell of the solved layout holds its component, on the cell's rectangle, at the design
// size and at the smallest, a middle and the largest scale.
TEST (ProductEditor, EveryCellHoldsItsComponentAtEveryScale)
{
    EditorFixture f;
    auto& editor = *f.editor;
    const auto& result = editor.getLayoutResult();

    // The design size (1.0) is checked together with the smallest, a middle and the largest scale.
    for (const float scale : { 1.0f, 0.6f, 1.5f, 2.5f })
    {
        // Width and height are rounded to whole pixels, so the editor's derived scale can differ
        // slightly from the one asked for. The tolerance of 0.01 allows for that.
        editor.setSize (juce::roundToInt ((float) result.width * scale), juce::roundToInt ((float) result.height * scale));
        const float s = editor.getScale();
        EXPECT_NEAR (s, scale, 0.01f);

        int checked = 0;
        for (const auto& cell : result.cells)
        {
            // Lane badge cells have no component to find, so they are skipped.
            if (cell.role == vx::layout::roles::laneBadge) // painted lane header pills
                continue;
            // Panels whose controls take no part in Randomise (the matrix, the stereo tools, mix
            // and output) show no dice.
            if (cell.name.endsWith ("$dice") && ! juce::StringArray { "bands$dice", "mod$dice" }.contains (cell.name))
            {
                // Dice cells other than bands$dice and mod$dice must resolve to nothing through
                // all three lookups.
                EXPECT_EQ (componentOfCell (editor, cell.name), nullptr) << cell.name;
                continue;
            }

            // Every other cell must resolve to a component whose direct parent is the editor, not
            // a nested container, so that its bounds are in editor coordinates.
            auto* component = componentOfCell (editor, cell.name);
            ASSERT_NE (component, nullptr) << "cell " << cell.name << " is empty\n" << vx::layout::describe (result);
            EXPECT_EQ (component->getParentComponent(), &editor) << cell.name;

            // Expected bounds use the editor's actual scale s, not the requested one, so pixel
            // rounding of the window size cannot cause false mismatches.
            const auto expected = result.cellBounds (cell.name, s);
            EXPECT_EQ (component->getBounds(), expected)
                << cell.name << " at scale " << scale << ": " << component->getBounds().toString() << " vs " << expected.toString();
            ++checked;
        }
        // The sum is 44, a floor on the cells checked at each scale. It catches a layout or lookup
        // that silently drops cells while still allowing more.
        EXPECT_GE (checked, 9 + 3 + 6 + 9 + 8 + 1 + 4 + 2 + 2);

        // Target knobs must also carry the current scale exactly, on top of being placed on their
        // cells.
        for (int j = 0; j < 9; ++j)
            EXPECT_FLOAT_EQ (editor.getTargetKnob (j)->scale, s);
    }
}

//==============================================================================
struct Selection
{
    // Each case holds the select button's index, the base id its parameters share, and the mod
    // panel title expected as UTF-8 bytes.
    int button;
    const char* baseId;
    const char* title;
};

TEST (ProductEditor, TheMatrixSelectsTheModulatorAndRebuildsTheSection)
{
    EditorFixture f;
    auto& editor = *f.editor;
    const auto& result = editor.getLayoutResult();

    // The cases cover the first and last modulators and then a neighbour of the initial one, out
    // of order, so a selection that only moves one step would fail.
    const Selection cases[] = {
        { 0, "loPos", "Mod \xc2\xb7 L \xe2\x86\x92 Position" },
        { 8, "hiVol", "Mod \xc2\xb7 H \xe2\x86\x92 Volume" },
        { 5, "midVol", "Mod \xc2\xb7 M \xe2\x86\x92 Volume" },
    };

    // Before each click, every shown control is tagged. After the rebuild, no control may still
    // carry the tag, which proves each one is a new object.
    for (const auto& c : cases)
    {
        // Mark the controls shown now; the selection replaces every one of them.
        for (const auto& [cell, control] : editor.getModulatorCells())
            control->getProperties().set ("testShownBefore", true);
        // JUCE's triggerClick delivers the click asynchronously, so the message loop is pumped
        // before anything is checked.
        editor.getSelectButton (c.button)->triggerClick();
        pump (20);

        EXPECT_EQ (editor.getSelectedModulator(), c.button);
        EXPECT_EQ (result.findPanel ("mod")->title, juce::String::fromUTF8 (c.title));
        for (int j = 0; j < 9; ++j)
        {
            EXPECT_EQ (editor.getSelectButton (j)->getToggleState(), j == c.button) << c.baseId << " " << j;
            EXPECT_EQ (editor.getTargetKnob (j)->selected, j == c.button) << c.baseId << " " << j;
        }
        // The preview view must follow the same selection as the matrix.
        EXPECT_EQ (editor.getModPreview()->getSelectedModulator(), c.button);

        // Eight new controls, bound to the selected modulator, placed on their cells.
        ASSERT_EQ (editor.getModulatorCells().size(), 8u);
        // A control that kept the tag was reused rather than rebuilt for the new modulator.
        for (const auto& [cell, control] : editor.getModulatorCells())
            EXPECT_FALSE (control->getProperties().contains ("testShownBefore")) << cell << " was kept";
        for (int i = 0; i < 8; ++i)
        {
            auto* control = editor.getModulatorControl (modulatorCellNames[i]);
            ASSERT_NE (control, nullptr);
            EXPECT_EQ (control->getProperties()[vx::props::parameterID].toString(),
                       juce::String (c.baseId) + modulatorSuffixOfCell[i]);
            // Rebuilt controls must land on their cells' rectangles straight away, without waiting
            // for a resize.
            EXPECT_EQ (control->getBounds(), result.cellBounds (modulatorCellNames[i], editor.getScale()));
            // m_div is the only cell exempt from needing help text.
            if (juce::String (modulatorCellNames[i]) != "m_div") // the help table has no row for divisions
                EXPECT_TRUE (control->getProperties()[vx::props::helpText].toString().isNotEmpty()) << modulatorCellNames[i];
        }

        // The section's depth knob writes the selected modulator's depth.
        auto* depthKnob = dynamic_cast<tessary::Knob*> (editor.getModulatorControl ("m_depth"));
        ASSERT_NE (depthKnob, nullptr);
        EXPECT_EQ (depthKnob->getDisplayName(), "Depth");
        // sendNotificationSync makes the slider's listeners run before setValue returns, so the
        // parameter can be read on the next line without pumping.
        depthKnob->getSlider().setValue (40.0, juce::sendNotificationSync);
        // The plain value is compared against the selected modulator's own depth id. With case {
        // 8, hiVol }, this reads hiVolDepth.
        EXPECT_NEAR (f.plain (juce::String (c.baseId) + "Depth"), 40.0f, 0.5f);
    }

    // Clicking the button that is on leaves it on.
    editor.getSelectButton (5)->triggerClick();
    pump (20);
    EXPECT_TRUE (editor.getSelectButton (5)->getToggleState());
    EXPECT_EQ (editor.getSelectedModulator(), 5);
}

struct Visibility
{
    // Each case pairs a shape and a sync setting with the exact set of cells that must be visible.
    // Every other cell must be hidden.
    int shape;
    bool sync;
    std::vector<const char*> visible;
};

TEST (ProductEditor, TheSectionShowsTheControlsOfTheShapeAndSyncWithinOneTick)
{
    EditorFixture f;
    auto& editor = *f.editor;

    // For example, shape 8 shows m_att and m_rel and hides m_rate whether or not sync is on. Shape
    // 2 with sync shows m_div instead of m_rate. Shape 0 without sync shows m_rate and hides
    // m_div.
    const Visibility cases[] = {
        { 8, false, { "m_depth", "m_shape", "m_att", "m_rel" } },
        { 8, true, { "m_depth", "m_shape", "m_att", "m_rel" } },
        { 2, true, { "m_depth", "m_phase", "m_sync", "m_shape", "m_div" } },
        { 0, false, { "m_rate", "m_depth", "m_phase", "m_sync", "m_shape" } },
    };

    for (const auto& c : cases)
    {
        f.setPlain ("midWidShape", (float) c.shape);
        f.setPlain ("midWidSync", c.sync ? 1.0f : 0.0f);
        // The parameters are set from outside the editor, so visibility only changes on a refresh
        // tick. 80 ms covers at least two 33 ms ticks.
        pump (80); // the editor's 33 ms tick

        for (const char* cell : modulatorCellNames)
        {
            // The names are compared as juce::String, because comparing const char* values would
            // compare addresses, not text.
            const bool expected = std::find_if (c.visible.begin(), c.visible.end(),
                                                [cell] (const char* v) { return juce::String (v) == cell; })
                               != c.visible.end();
            EXPECT_EQ (editor.getModulatorControl (cell)->isVisible(), expected)
                << "shape " << c.shape << " sync " << c.sync << " cell " << cell;
        }
    }

    // A new selection applies the visibility of its own modulator at once.
    f.setPlain ("hiPosShape", 8.0f);
    // Modulator 6 is hiPos. Its shape was set to 8, and selectModulator applies that shape's
    // visibility synchronously; no pump comes before the checks.
    editor.selectModulator (6);
    EXPECT_TRUE (editor.getModulatorControl ("m_att")->isVisible());
    EXPECT_FALSE (editor.getModulatorControl ("m_rate")->isVisible());
}

//==============================================================================
// Band edits: each one undo step that touches only its band.
TEST (ProductEditor, BandDiceChangesOnlyItsBandAsOneUndoStep)
{
    // A named preset is loaded so the band starts from non-default values. A random amount of 0.5
    // gives the dice room to change them.
    EditorFixture f ("Slow Orbit");
    auto& editor = *f.editor;
    f.processor->setRandomAmount (0.5f);
    const auto before = f.values();

    auto* dice = dynamic_cast<vx::IconButton*> (editor.findCellComponent ("mid-dice"));
    ASSERT_NE (dice, nullptr);
    // The help name is read from the button's properties, which is where the help bar takes it
    // from.
    EXPECT_EQ (dice->getProperties()[vx::props::helpName].toString(), "Randomize band");
    dice->triggerClick();
    pump (20);

    const auto after = f.values();
    int changedInBand = 0;
    for (const auto& [id, value] : before)
    {
        // The band is every id starting with mid except its Solo, Mute and Byp switches. The dice
        // must leave those switches alone, so they fall under the outside-band check. For example,
        // midWidDepth is in the band but midSolo is not.
        const bool inBand = id.startsWith ("mid") && ! id.endsWith ("Solo") && ! id.endsWith ("Mute") && ! id.endsWith ("Byp");
        if (inBand)
            changedInBand += after.at (id) != value ? 1 : 0;
        else
            EXPECT_EQ (after.at (id), value) << id << " is outside the band";
    }
    // More than ten changed values in the band shows the dice randomised the band as a whole, not
    // just a single value.
    EXPECT_GT (changedInBand, 10);

    // A single undo restores every value, which proves the dice was recorded as one undo step.
    f.processor->undo();
    expectSameValues (f.values(), before);
}

TEST (ProductEditor, BandResetRestoresItsBandAndSwitchesAsOneUndoStep)
{
    EditorFixture f;
    auto& editor = *f.editor;
    f.setPlain ("hiPos", 50.0f);
    f.setPlain ("hiVolDepth", -80.0f);
    f.setPlain ("hiMute", 1.0f);
    f.setPlain ("loPos", -30.0f);
    // The snapshot makes these edits the state that undo returns to; without it, undo would also
    // revert the edits themselves.
    f.processor->pushUndoSnapshot();
    const auto before = f.values();

    auto* reset = dynamic_cast<vx::IconButton*> (editor.findCellComponent ("hi-reset"));
    ASSERT_NE (reset, nullptr);
    reset->triggerClick();
    pump (20);

    for (const auto& [id, value] : f.values())
    {
        // Here the hi prefix includes the band's switches, so hiMute must also return to its
        // default. The lo edit must survive.
        if (id.startsWith ("hi"))
            EXPECT_FLOAT_EQ (value, f.parameter (id).getDefaultValue()) << id;
        else
            EXPECT_EQ (value, before.at (id)) << id;
    }

    f.processor->undo();
    expectSameValues (f.values(), before);
}

TEST (ProductEditor, PhaseButtonsSetAllNinePhasesAsOneUndoStep)
{
    EditorFixture f;
    auto& editor = *f.editor;
    f.setPlain ("loPosPhase", 45.0f);
    f.setPlain ("hiWidPhase", 300.0f);
    f.processor->pushUndoSnapshot();
    const auto before = f.values();

    // The spread puts each band's three phases at b * 120: lo at 0, mid at 120 and hi at 240,
    // overriding the earlier 45 and 300.
    editor.getStereoTools()->getSpreadButton().triggerClick();
    pump (20);
    for (int b = 0; b < 3; ++b)
        for (int t = 0; t < 3; ++t)
            EXPECT_NEAR (f.plain (halvane::targetParameterId (b, t) + "Phase"), (float) b * 120.0f, 0.01f) << b << t;

    f.processor->undo();
    expectSameValues (f.values(), before);

    // Zero is tested from the restored state, so both buttons start from the same values and each
    // undo returns to them.
    editor.getStereoTools()->getZeroButton().triggerClick();
    pump (20);
    for (int b = 0; b < 3; ++b)
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ (f.plain (halvane::targetParameterId (b, t) + "Phase"), 0.0f);
    f.processor->undo();
    expectSameValues (f.values(), before);
}

// The background picture behind the components follows the modulator panel's title and the
// window size.
TEST (ProductEditor, TheKeptBackgroundFollowsTheTitleAndTheSize)
{
    EditorFixture f;
    auto& editor = *f.editor;
    const auto* panel = editor.getLayoutResult().findPanel ("mod");
    ASSERT_NE (panel, nullptr);
    // The title area is taken at scale 1, which matches the editor's size at this point, so its
    // coordinates index the rendered images directly.
    const auto titleArea = editor.getLayoutResult().titleArea (*panel, 1.0f).toNearestInt();

    // Counts the pixels inside the title area that differ between two renders. Pixels elsewhere
    // are ignored, so only the title's change is measured.
    const auto countDifferent = [&titleArea] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = titleArea.getY(); y < titleArea.getBottom(); ++y)
            for (int x = titleArea.getX(); x < titleArea.getRight(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    };

    const auto midWidth = vorltest::render (editor, juce::Image::RGB);
    editor.selectModulator (0);
    const auto lowPosition = vorltest::render (editor, juce::Image::RGB);
    EXPECT_GT (countDifferent (midWidth, lowPosition), 20) << "the title did not change";
    editor.selectModulator (4);
    // Going back to modulator 4 must give a pixel-for-pixel identical title. A background kept
    // from another title would fail here.
    EXPECT_EQ (countDifferent (midWidth, vorltest::render (editor, juce::Image::RGB)), 0);

    // A larger window paints its background at the new size: the bottom-right corner is the
    // window's own drawing, not an empty picture.
    editor.setSize (editor.getWidth() * 3 / 2, editor.getHeight() * 3 / 2);
    const auto large = vorltest::render (editor, juce::Image::RGB);
    // The pixel 3 in from the right edge, at mid height, must not be black. The bottom-right part
    // of the window exists only after the resize.
    EXPECT_NE (large.getPixelAt (large.getWidth() - 3, large.getHeight() / 2), juce::Colours::black);
}

// The window's own paint leaves out the inside of each view's panel (the view draws its panel
// over it at once), and a repaint of a view still shows what a whole paint shows, its corners
// too: at scale 1, at 2, and centred in a wider window than the design's aspect.
TEST (ProductEditor, TheWindowPaintsOnlyAroundTheViewPanels)
{
    EditorFixture f;
    auto& editor = *f.editor;
    // The design size is saved because the cases resize the editor.
    const int designWidth = editor.getWidth(), designHeight = editor.getHeight();

    std::vector<juce::Component*> views;
    // Collects every visible view that covers its panel, at any depth. Hidden components and their
    // children are skipped.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible())
                continue;
            if (dynamic_cast<vx::CoversPanel*> (child) != nullptr)
                views.push_back (child);
            collect (*child);
        }
    };

    // Every image starts filled with magenta, so any pixel still magenta afterwards was painted by
    // no one.
    const auto magenta = juce::Colour (0xffff00ff);
    // Builds an image at the given scale. With children set, it paints the whole component tree;
    // otherwise it calls only the editor's own paint. The clip is applied after the scale
    // transform, so it is given in editor coordinates.
    const auto paint = [&] (float scale, const juce::Rectangle<int>* clip, bool children)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * scale),
                           juce::roundToInt ((float) editor.getHeight() * scale), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (magenta);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (clip != nullptr)
            g.reduceClipRegion (*clip);
        if (children)
            editor.paintEntireComponent (g, true);
        else
            editor.paint (g);
        return image;
    };

    struct Case { const char* name; int width, height; float scale; };
    const Case cases[] = { { "scale 1", designWidth, designHeight, 1.0f },
                           { "scale 2", designWidth, designHeight, 2.0f },
                           { "centred", designWidth + 160, designHeight, 1.0f } };
    for (const auto& c : cases)
    {
        editor.setSize (c.width, c.height);
        views.clear();
        collect (editor);
        ASSERT_GE (views.size(), 5u) << c.name;

        const auto whole = paint (c.scale, nullptr, true);
        for (auto* view : views)
        {
            // The view's area is converted into editor coordinates; pixels is the same area scaled
            // into image space.
            const auto area = editor.getLocalArea (view, view->getLocalBounds());
            const auto pixels = (area.toFloat() * c.scale).toNearestInt();
            const auto centre = pixels.getCentre();

            const auto own = paint (c.scale, &area, false);
            // The window's own paint must leave the centre of a view's panel untouched.
            EXPECT_EQ (own.getPixelAt (centre.x, centre.y), magenta) << c.name << ": the window drew inside a panel";
            // Two pixels in from each corner lies outside the rounded panel: the window shows there.
            const int in = juce::roundToInt (2.0f * c.scale);
            for (const auto corner : { pixels.getTopLeft().translated (in, in), pixels.getTopRight().translated (-in - 1, in),
                                       pixels.getBottomLeft().translated (in, -in - 1),
                                       pixels.getBottomRight().translated (-in - 1, -in - 1) })
                EXPECT_NE (own.getPixelAt (corner.x, corner.y), magenta) << c.name << ": the window left out a panel's corner";

            // A repaint clipped to the view must match the unclipped whole paint within 2 per
            // colour channel, which allows for small rendering differences under a clip.
            const auto repainted = paint (c.scale, &area, true);
            int largest = 0;
            for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
                for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                {
                    const auto p = repainted.getPixelAt (x, y), q = whole.getPixelAt (x, y);
                    largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                          std::abs (p.getBlue() - q.getBlue()) });
                }
            EXPECT_LE (largest, 2) << c.name << ": a view's repaint differs from the whole paint";
        }
    }
}

TEST (ProductEditor, ForEachLayoutStateVisitsAllNineAndRestoresTheSelection)
{
    EditorFixture f;
    auto& editor = *f.editor;
    // Starting from 2 rather than the default 4 shows that the restore returns to the actual
    // selection.
    editor.selectModulator (2);

    std::vector<int> seen;
    // The callback runs once per modulator, in index order, with that modulator selected while it
    // runs.
    editor.forEachLayoutState ([&] { seen.push_back (editor.getSelectedModulator()); });
    EXPECT_EQ (seen, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ (editor.getSelectedModulator(), 2);
    EXPECT_TRUE (editor.getSelectButton (2)->getToggleState());
}

TEST (ProductEditor, TheSectionDiceOfTheModulatorPanelCollectsTheShownModulator)
{
    EditorFixture f;
    auto& editor = *f.editor;
    // Modulator 7 is hiWid, so the mod panel's dice must collect hiWid ids and none from the
    // default midWid.
    editor.selectModulator (7);
    const auto ids = editor.getSectionDice().collect ("mod", false);
    EXPECT_TRUE (ids.contains ("hiWidRate"));
    EXPECT_TRUE (ids.contains ("hiWidDepth"));
    EXPECT_FALSE (ids.contains ("midWidRate"));
}

} // namespace
