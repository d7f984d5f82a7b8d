// The target knob inside the product editor, driven by mouse, wheel and key events sent to it:
// the knob writes its base value, the ring its modulator's depth, Alt-drag its Vary range; what
// the ring and the chip show.

#include "test_editor_support.h"

#include "kit/Theme.h"
#include "support/AllocationCounter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

using peditortest::EditorFixture;
using peditortest::Mouse;
using peditortest::pump;
using halvane::ModKnob;
using viewstest::ParameterLog;

// The knob's centre, which HitZonesFollowTheScale asserts lies in zoneKnob; pressing here starts a
// base-value drag.
juce::Point<float> knobPoint (const ModKnob& knob) { return knob.getCentre(); }
juce::Point<float> ringPoint (const ModKnob& knob) { return knob.getCentre() + juce::Point<float> (0.94f * knob.getRadius(), 0.0f); }
juce::Point<float> chipPoint (const ModKnob& knob) { return knob.getChipBounds().getCentre(); }

ModKnob& knobAt (EditorFixture& f, int j, float scale = 1.0f)
{
    const auto& result = f.editor->getLayoutResult();
    f.editor->setSize (juce::roundToInt ((float) result.width * scale), juce::roundToInt ((float) result.height * scale));
    return *f.editor->getTargetKnob (j);
}

//==============================================================================
struct DragCase
{
    float scale;
    // Total pointer displacement, delivered over six drag events and a release.
    juce::Point<float> offset;
    // Holds Shift for the whole gesture, the fine mode.
    bool shift;
    float expected; // normalised base after the drag, from 0.25
};

TEST (TargetKnob, DraggingTheKnobWritesItsBaseValueInOneGesture)
{
    // From 0.25, 120 px right or up both give 0.75, so 240 px span the full range at scale 1.
    // Shift gives +0.1, a fifth of that. At scale 2 the same 120 px give only +0.25, so the
    // distance grows with the editor. Going 120 px left would give -0.25, clamped to 0. Right 60
    // and down 60 add +0.25 and -0.25.
    const DragCase cases[] = {
        { 1.0f, { 120.0f, 0.0f }, false, 0.75f },
        { 1.0f, { 0.0f, -120.0f }, false, 0.75f },
        { 1.0f, { 120.0f, 0.0f }, true, 0.35f },
        { 2.0f, { 120.0f, 0.0f }, false, 0.5f },
        { 1.0f, { -120.0f, 0.0f }, false, 0.0f },   // clamped
        { 1.0f, { 60.0f, 60.0f }, false, 0.25f },   // right and down cancel
    };

    for (const auto& c : cases)
    {
        // A fresh fixture per case, so no value, selection or gesture carries over between cases.
        EditorFixture f;
        auto& knob = knobAt (f, 0, c.scale);
        EXPECT_FLOAT_EQ (knob.scale, c.scale);
        // Set before the log exists, so this write is not counted as part of the drag.
        f.parameter ("loPos").setValueNotifyingHost (0.25f);
        f.editor->selectModulator (4);

        // loPosDepth is logged too, to prove that a base drag never writes the depth.
        ParameterLog log { { &f.parameter ("loPos"), &f.parameter ("loPosDepth") } };
        Mouse mouse (knob);
        if (c.shift)
            mouse.modifiers = juce::ModifierKeys::shiftModifier;

        mouse.down (knobPoint (knob));
        EXPECT_EQ (knob.getDragMode(), ModKnob::dragBase);
        EXPECT_EQ (f.editor->getSelectedModulator(), 0) << "a press selects the knob's modulator";
        // Six moves at sixths of the offset and then the release: seven writes in all, which must
        // still form a single begin/end pair.
        for (int i = 1; i <= 6; ++i)
            mouse.drag (knobPoint (knob) + c.offset * ((float) i / 6.0f));
        mouse.up (knobPoint (knob) + c.offset);

        EXPECT_NEAR (f.normalised ("loPos"), c.expected, 1.0e-4f) << c.offset.toString() << " at " << c.scale;
        EXPECT_EQ (log.count ("begin", "loPos"), 1);
        EXPECT_EQ (log.count ("end", "loPos"), 1);
        EXPECT_EQ (log.writesOutsideGesture ("loPos"), 0);
        EXPECT_EQ (log.count ("value", "loPosDepth"), 0);
        EXPECT_EQ (knob.getDragMode(), ModKnob::dragNone);
    }
}

TEST (TargetKnob, DraggingTheRingWritesTheModulatorsDepth)
{
    EditorFixture f;
    auto& knob = knobAt (f, 5);
    const float baseBefore = f.normalised ("midVol");
    ParameterLog log { { &f.parameter ("midVolDepth") } };

    Mouse mouse (knob);
    EXPECT_EQ (knob.hitZone (ringPoint (knob)), ModKnob::zoneRing);
    mouse.dragBy (ringPoint (knob), { 0.0f, -48.0f }); // 48 of 240 px: +0.2 of the range
    // Depth 0 sits at normalised 0.5; adding 0.2 gives 0.7, and -200 + 0.7 * 400 = 80.
    EXPECT_NEAR (f.plain ("midVolDepth"), 80.0f, 0.01f); // -200..200 %, from 0
    EXPECT_EQ (f.normalised ("midVol"), baseBefore);
    EXPECT_EQ (log.count ("begin", "midVolDepth"), 1);
    EXPECT_EQ (log.count ("end", "midVolDepth"), 1);
    EXPECT_EQ (log.writesOutsideGesture ("midVolDepth"), 0);
    EXPECT_EQ (f.editor->getSelectedModulator(), 5);
}

TEST (TargetKnob, AltDragWritesTheVaryRangeBetweenTwoUndoSnapshots)
{
    EditorFixture f;
    auto& knob = knobAt (f, 1);
    // A negative index means the knob has no Vary slot; the assertion stops the test there.
    const int index = knob.varyIndex();
    ASSERT_GE (index, 0);
    const auto baseBefore = f.normalised ("loWid");
    vorltest::ChangeCounter changes (*f.processor);

    Mouse mouse (knob);
    mouse.modifiers = juce::ModifierKeys::altModifier;
    const auto p = knobPoint (knob);
    mouse.down (p);
    EXPECT_EQ (knob.getDragMode(), ModKnob::dragVary);
    // The range grows by 0.25 per 100 px, so -200 px give 0.5 and -320 px would give 0.8 but stop
    // at 0.5.
    mouse.drag (p + juce::Point<float> (0.0f, -100.0f));
    EXPECT_NEAR (f.processor->vary.range (index), 0.25f, 1.0e-5f);
    EXPECT_EQ (knob.chipText(), juce::String::fromUTF8 ("Vary \xc2\xb1" "25 %"));
    mouse.drag (p + juce::Point<float> (0.0f, -200.0f));
    EXPECT_NEAR (f.processor->vary.range (index), 0.5f, 1.0e-5f);
    mouse.drag (p + juce::Point<float> (0.0f, -320.0f));
    EXPECT_NEAR (f.processor->vary.range (index), 0.5f, 1.0e-5f) << "the range stops at 0.5";
    mouse.up (p + juce::Point<float> (0.0f, -320.0f));
    pump (20);

    EXPECT_EQ (f.normalised ("loWid"), baseBefore) << "an Alt-drag leaves the base alone";
    EXPECT_GE (changes.count, 1);
    EXPECT_TRUE (f.processor->canUndo());
    // A single undo returns the range to 0 after three drag events, so the whole Alt gesture is
    // one undo step.
    f.processor->undo();
    EXPECT_EQ (f.processor->vary.range (index), 0.0f) << "one undo takes the range back";

    // With Shift, 200 px give 0.1.
    mouse.modifiers = juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier;
    // Starts from the 0 left by the undo; 200 px would give 0.5 without Shift, and Shift turns
    // that into 0.1, a fifth.
    mouse.dragBy (p, { 0.0f, -200.0f });
    EXPECT_NEAR (f.processor->vary.range (index), 0.1f, 1.0e-5f);

    // Alt-double-click clears it.
    mouse.modifiers = juce::ModifierKeys::altModifier;
    mouse.doubleClick (p);
    EXPECT_EQ (f.processor->vary.range (index), 0.0f);
}

TEST (TargetKnob, DoubleClickWheelAndKeys)
{
    EditorFixture f;
    auto& knob = knobAt (f, 3);
    Mouse mouse (knob);

    // Base 40 and depth 60, with modulator 4 selected, so the double click below has a depth to
    // clear and a selection to change.
    f.setPlain ("midPos", 40.0f);
    f.setPlain ("midPosDepth", 60.0f);
    f.editor->selectModulator (4);
    {
        // Each click of a double click is a press and release of its own: it selects the
        // modulator and opens and closes a drag gesture; the reset after it is one more gesture.
        ParameterLog log { { &f.parameter ("midPos"), &f.parameter ("midPosDepth") } };
        mouse.doubleClick (ringPoint (knob));
        EXPECT_EQ (f.plain ("midPosDepth"), 0.0f);
        EXPECT_NEAR (f.plain ("midPos"), 40.0f, 0.01f);
        EXPECT_EQ (f.editor->getSelectedModulator(), 3);
        EXPECT_EQ (knob.getDragMode(), ModKnob::dragNone);
        EXPECT_EQ (log.count ("begin", "midPosDepth"), 3);
        EXPECT_EQ (log.count ("end", "midPosDepth"), 3);
        EXPECT_TRUE (log.writesInsideGesture ("midPosDepth"));
        EXPECT_EQ (log.count ("begin", "midPos"), 0);
    }
    // A double click on the knob centre sets the base, not the depth, to 0.
    mouse.doubleClick (knobPoint (knob));
    EXPECT_EQ (f.plain ("midPos"), 0.0f);
    f.setPlain ("midPos", 40.0f);
    // A double click on the chip leaves the base as it was.
    mouse.doubleClick (chipPoint (knob));
    EXPECT_NEAR (f.plain ("midPos"), 40.0f, 0.01f);

    f.editor->selectModulator (4);
    f.setPlain ("midPos", 0.0f);

    mouse.wheel (ringPoint (knob), 1.0f);
    EXPECT_NEAR (f.normalised ("midPosDepth"), 0.55f, 1.0e-5f);
    mouse.wheel (knobPoint (knob), -1.0f);
    EXPECT_NEAR (f.normalised ("midPos"), 0.45f, 1.0e-5f);
    mouse.modifiers = juce::ModifierKeys::shiftModifier;
    mouse.wheel (knobPoint (knob), 1.0f);
    EXPECT_NEAR (f.normalised ("midPos"), 0.46f, 1.0e-5f);
    EXPECT_EQ (f.editor->getSelectedModulator(), 4) << "the wheel does not select";

    // Shift+Up and a letter are not handled (false) and change neither the value nor the
    // selection.
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (f.editor->getSelectedModulator(), 4);
    // A plain arrow key steps the base by 0.01 (0.46 to 0.47, then back to 0.46 with Left) and,
    // unlike the wheel, selects modulator 3.
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (f.normalised ("midPos"), 0.47f, 1.0e-5f);
    EXPECT_EQ (f.editor->getSelectedModulator(), 3);
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_NEAR (f.normalised ("midPos"), 0.46f, 1.0e-5f);

    // Whatever name is passed, the knob answers with its own base value in plain units.
    EXPECT_NEAR (*knob.getParameterValue ("anything"), f.plain ("midPos"), 1.0e-4);
}

// The host closes the window in the middle of a drag: the knob, destroyed with the editor, still
// ends the gesture its press opened, or writes the Vary edit's closing undo snapshot.
TEST (TargetKnob, DestroyedMidDragClosesWhatTheDragOpened)
{
    struct Case
    {
        const char* name;
        bool ring, alt;
        int mode;
    };
    // One case per drag mode: base from the centre, depth from the ring, Vary with Alt.
    const Case cases[] = {
        { "value", false, false, ModKnob::dragBase },
        { "ring", true, false, ModKnob::dragDepth },
        { "Alt", false, true, ModKnob::dragVary },
    };

    for (const auto& c : cases)
    {
        // Labels every failure below with the case name, because the cases share one loop.
        SCOPED_TRACE (c.name);
        EditorFixture f;
        auto& knob = knobAt (f, 1);
        const int index = knob.varyIndex();
        ASSERT_GE (index, 0);
        ParameterLog log { { &f.parameter ("loWid"), &f.parameter ("loWidDepth") } };
        vorltest::ChangeCounter changes (*f.processor);
        {
            Mouse mouse (knob);
            if (c.alt)
                mouse.modifiers = juce::ModifierKeys::altModifier;
            const auto from = c.ring ? ringPoint (knob) : knobPoint (knob);
            mouse.down (from);
            mouse.drag (from + juce::Point<float> (0.0f, -50.0f));
            mouse.drag (from + juce::Point<float> (0.0f, -100.0f));
            ASSERT_EQ (knob.getDragMode(), c.mode);
            // Destroys the editor, and the knob with it, while the button is still down and no
            // mouse-up will come.
            f.editor.reset(); // with the button still down
        }

        int begins = 0;
        for (auto* id : { "loWid", "loWidDepth" })
        {
            // Each begin on either parameter must be matched by an end, whichever parameter the
            // drag touched.
            EXPECT_EQ (log.count ("begin", id), log.count ("end", id)) << id;
            begins += log.count ("begin", id);
        }

        if (c.alt)
        {
            // The edit's closing snapshot holds the range it reached, and the random bar hears
            // of the new undo step.
            EXPECT_EQ (begins, 0);
            EXPECT_NEAR (f.processor->vary.range (index), 0.25f, 1.0e-5f);
            const auto& history = f.processor->getUndoHistory();
            ASSERT_FALSE (history.empty());
            EXPECT_EQ (f.processor->getUndoIndex(), (int) history.size() - 1);
            EXPECT_TRUE (tessary::BaseProcessor::statesEqual (history.back(), f.processor->captureState()));
            pump (20);
            EXPECT_GE (changes.count, 1);
            f.processor->undo();
            EXPECT_EQ (f.processor->vary.range (index), 0.0f);
        }
        else
        {
            EXPECT_GE (begins, 1);
        }
    }
}

TEST (TargetKnob, ARightClickSelectsAndOpensTheMenuWithoutADrag)
{
    EditorFixture f;
    // Put on the desktop and made visible so that a popup menu can open from the knob.
    f.editor->addToDesktop (0);
    f.editor->setVisible (true);
    pump (50);

    auto& knob = *f.editor->getTargetKnob (7);
    const auto before = f.normalised ("hiWid");
    Mouse mouse (knob);
    mouse.rightDown (knobPoint (knob));
    // dismissAllActiveMenus returns true only when a menu was open to dismiss.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the context menu is open";
    EXPECT_EQ (f.editor->getSelectedModulator(), 7);
    EXPECT_EQ (knob.getDragMode(), ModKnob::dragNone);
    // Moving and releasing after the right press must not write hiWid: a right press starts no
    // drag.
    mouse.drag (knobPoint (knob) + juce::Point<float> (100.0f, 0.0f));
    mouse.up (knobPoint (knob) + juce::Point<float> (100.0f, 0.0f));
    EXPECT_EQ (f.normalised ("hiWid"), before);

    // Runs the message loop once more before the fixture goes out of scope.
    pump (50);
}

//==============================================================================
struct RingCase
{
    float depthPercent;
    // Index written to loVolShape.
    int shape;
    // Whether makeState reports any modulation to draw.
    bool drawn;
    // Expected normalised ends of the ring around a base of 0.5.
    float low, high;
};

TEST (TargetKnob, TheRingShowsTheModulationRange)
{
    // Shape 0 spreads half the depth on each side: 40 % gives 0.5 ± 0.2, and -150 % gives ± 0.75,
    // clamped to 0..1. Shape 8 puts the whole depth on one side, with the sign choosing which: 40
    // % gives 0.5..0.9, -40 % gives 0.1..0.5, and 150 % is clamped at 1. A depth of 0.05 % draws
    // no ring, and neither does 0.
    const RingCase cases[] = {
        { 40.0f, 0, true, 0.3f, 0.7f },
        { -150.0f, 0, true, 0.0f, 1.0f },
        { 40.0f, 8, true, 0.5f, 0.9f },
        { -40.0f, 8, true, 0.1f, 0.5f },
        { 150.0f, 8, true, 0.5f, 1.0f },
        { 0.05f, 0, false, 0.0f, 0.0f },
        { 0.0f, 3, false, 0.0f, 0.0f },
    };

    EditorFixture f;
    auto& knob = knobAt (f, 2);
    // Sets the base at the middle of loVol's normalised range, so every case sees position 0.5.
    f.setPlain ("loVol", f.parameter ("loVol").convertFrom0to1 (0.5f));

    for (const auto& c : cases)
    {
        f.setPlain ("loVolDepth", c.depthPercent);
        f.setPlain ("loVolShape", (float) c.shape);
        const auto state = knob.makeState();
        EXPECT_NEAR (state.position, 0.5f, 1.0e-5f);
        ASSERT_EQ (state.modulation.has_value(), c.drawn) << c.depthPercent << " shape " << c.shape;
        if (! c.drawn)
            continue;
        ASSERT_TRUE (state.modulation->range.has_value());
        EXPECT_NEAR (state.modulation->range->first, c.low, 1.0e-4f) << c.depthPercent << " shape " << c.shape;
        EXPECT_NEAR (state.modulation->range->second, c.high, 1.0e-4f) << c.depthPercent << " shape " << c.shape;
        // The depth is carried as a signed fraction: -150 % becomes -1.5.
        EXPECT_NEAR (state.modulation->depth, c.depthPercent * 0.01f, 1.0e-5f);
        EXPECT_EQ (state.modulation->colour, vx::colours::sage);
    }

    // Position is bipolar around its centre; volume and width start at their left end.
    EXPECT_NEAR (knobAt (f, 0).makeState().bipolarOrigin, 0.5f, 1.0e-5f);
    EXPECT_EQ (knobAt (f, 1).makeState().bipolarOrigin, 0.0f);
    // Volume's origin is where its plain 0 falls in the normalised range.
    EXPECT_NEAR (knobAt (f, 2).makeState().bipolarOrigin, f.parameter ("loVol").convertTo0to1 (0.0f), 1.0e-5f);
}

TEST (TargetKnob, TheChipNamesTheTargetOrShowsWhatIsUnderTheMouse)
{
    EditorFixture f;
    auto& knob = knobAt (f, 4);
    Mouse mouse (knob);
    f.setPlain ("midWidDepth", -40.0f);

    // With no hover the chip names the target; hovering shows the depth on the ring and the value
    // text on the knob, and the chip itself or leaving shows the name again.
    EXPECT_EQ (knob.chipText(), "Width");
    mouse.move (ringPoint (knob));
    EXPECT_EQ (knob.getHoverZone(), ModKnob::zoneRing);
    EXPECT_EQ (knob.chipText(), "D -40 %");
    mouse.move (knobPoint (knob));
    EXPECT_EQ (knob.chipText(), f.parameter ("midWid").getCurrentValueAsText());
    mouse.move (chipPoint (knob));
    EXPECT_EQ (knob.getHoverZone(), ModKnob::zoneChip);
    EXPECT_EQ (knob.chipText(), "Width");
    mouse.exit ({ -5.0f, -5.0f });
    EXPECT_EQ (knob.getHoverZone(), ModKnob::zoneOutside);
    EXPECT_EQ (knob.chipText(), "Width");
}

TEST (TargetKnob, HitZonesFollowTheScale)
{
    EditorFixture f;
    for (const float scale : { 1.0f, 2.5f })
    {
        auto& knob = knobAt (f, 0, scale);
        const auto c = knob.getCentre();
        // The knob radius at this scale: 23 px at 1, 57.5 px at 2.5.
        const float r = 23.0f * scale;
        EXPECT_FLOAT_EQ (c.y, 27.0f * scale);
        EXPECT_EQ (knob.hitZone (c), ModKnob::zoneKnob);
        // 0.79 of the radius is still the knob, a full radius up is the ring, and 1.1 radii out is
        // outside.
        EXPECT_EQ (knob.hitZone (c + juce::Point<float> (0.79f * r, 0.0f)), ModKnob::zoneKnob);
        EXPECT_EQ (knob.hitZone (c + juce::Point<float> (0.0f, -1.0f * r)), ModKnob::zoneRing);
        EXPECT_EQ (knob.hitZone (c + juce::Point<float> (-1.1f * r, 0.0f)), ModKnob::zoneOutside);
        // The chip: top edge inclusive, bottom edge exclusive.
        EXPECT_EQ (knob.hitZone ({ 1.0f, 54.0f * scale }), ModKnob::zoneChip);
        EXPECT_EQ (knob.hitZone ({ 1.0f, 68.0f * scale }), ModKnob::zoneOutside);
    }
}

// A modulated knob redraws every frame while audio runs; once its chip is laid out, a frame of
// it (tick and paint) keeps what it can in members.
TEST (TargetKnob, AModulatedFrameAllocatesOnlyWhatTheRendererNeeds)
{
    EditorFixture f ("Gated Shimmer");
    auto& knob = *f.editor->getTargetKnob (4);
    juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true, juce::SoftwareImageType());
    const auto frame = [&]
    {
        knob.tick (1.0 / 60.0);
        juce::Graphics g (image);
        knob.paint (g);
    };
    // Two warm-up frames, so the chip is laid out and the members have been filled before counting
    // starts.
    frame();
    frame();

    size_t withKnob = 0, painterOnly = 0;
    {
        // Counts the allocations made while it is in scope.
        vorltest::AllocationCounter counter;
        frame();
        withKnob = counter.count();
    }
    {
        // What the renderer itself needs for the same drawing: the knob painter, the chip's
        // glyphs (laid out beforehand) and the selection dot.
        const auto state = knob.makeState();
        juce::GlyphArrangement glyphs;
        // The glyphs are laid out before the counter starts, so their layout is not counted
        // against the renderer.
        glyphs.addLineOfText (vx::fontFromTypeface (vx::archivoRegularTypeface(), 11.0f), "Width", 30.0f, 64.0f);
        vorltest::AllocationCounter counter;
        juce::Graphics g (image);
        // A 46 px square from y 4: the knob's radius of 23 around a centre at y 27, as at scale 1.
        vx::drawKnob (g, { 0.0f, 4.0f, 46.0f, 46.0f }, state, vx::knobMedium);
        glyphs.draw (g);
        g.fillEllipse (40.0f, 51.0f, 3.0f, 3.0f);
        painterOnly = counter.count();
    }
    // The knob's frame may allocate no more than the bare drawing of the same picture.
    EXPECT_LE (withKnob, painterOnly) << "the knob's own frame work allocates";
}

// While audio runs only the live markers move on a modulated knob: a frame repaints their old and
// new places, not the knob; anything else that changes repaints the whole knob.
TEST (TargetKnob, AMovingLiveMarkerRepaintsOnlyWhereItWasAndIs)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        EditorFixture f;
        auto& knob = knobAt (f, 4, scale);
        f.setPlain ("midWidDepth", 40.0f);
        auto* log = new viewstest::RepaintLog();
        knob.setCachedComponentImage (log);

        juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true, juce::SoftwareImageType());
        const auto paint = [&]
        {
            juce::Graphics g (image);
            knob.paint (g);
        };
        paint();

        // Writes the live value that modulator 4's marker shows; the tick reads it and repaints.
        auto& live = f.processor->liveState.live[4];
        live.store (0.2f);
        log->clear();
        knob.tick (1.0 / 60.0);

        const auto state = knob.makeState();
        // The second area that knobMarkerAreas returns, the one whose new place must be repainted.
        const auto marker = vx::knobMarkerAreas (knob.getKnobSquare(), state)[1];
        ASSERT_FALSE (marker.isEmpty());
        EXPECT_FALSE (log->all);
        ASSERT_FALSE (log->areas.isEmpty()) << "scale " << scale;
        bool coversNew = false;
        for (const auto& area : log->areas)
        {
            // Every repainted area is at most 6 px at scale 1 and 12 px at scale 2, much smaller
            // than the knob.
            EXPECT_LE (area.getWidth(), juce::roundToInt (6.0f * scale)) << area.toString() << " at scale " << scale;
            EXPECT_LE (area.getHeight(), juce::roundToInt (6.0f * scale)) << area.toString() << " at scale " << scale;
            // At least one repainted area must contain the marker's new place.
            coversNew = coversNew || area.toFloat().contains (marker);
        }
        EXPECT_TRUE (coversNew) << "scale " << scale;

        // The marker's new place shows the marker.
        paint();
        float brightest = 0.0f;
        const auto pixels = marker.getSmallestIntegerContainer();
        for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
            for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                brightest = std::max (brightest, image.getPixelAt (x, y).getBrightness());
        // A pixel brighter than 0.8 inside the marker shows that it was drawn where it now is.
        EXPECT_GT (brightest, 0.8f) << "scale " << scale;

        // Its base value moved: the whole knob.
        log->clear();
        f.setPlain ("midWid", 30.0f);
        knob.tick (1.0 / 60.0);
        // Either a full invalidation or areas whose union is the whole knob.
        const bool whole = log->all || log->areas.getBounds() == knob.getLocalBounds();
        EXPECT_TRUE (whole) << "scale " << scale;

        knob.setCachedComponentImage (nullptr);
    }
}

} // namespace
