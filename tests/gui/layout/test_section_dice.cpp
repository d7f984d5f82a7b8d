// Section dice: which panels get a button, which parameter IDs a panel collects from the
// component tags, and what a click does.

#include "LayoutTestHelpers.h"

#include "kit/HelpBar.h"
#include "kit/IconButton.h"
#include "kit/SectionDice.h"
#include "product/editor/EditorLayout.h"
#include "product/processor/ParameterLayout.h"
#include "support/ProcessorHelpers.h"

using namespace layouttest;

namespace
{

using vorltest::pump;

// Clicks a button the way JUCE delivers a click: posted, then handled on the message loop.
void click (juce::Button& button)
{
    // triggerClick only posts the click. Pumping the message loop lets onClick run before the test
    // checks what it did.
    button.triggerClick();
    pump (20);
}

struct Calls
{
    // Each randomise request in call order: the panel id and the parameter IDs passed with it.
    std::vector<std::pair<juce::String, juce::StringArray>> list;

    vx::SectionDice::Randomise callback()
    {
        // The callback captures this, so the Calls object must stay alive for as long as the dice
        // can call it.
        return [this] (const juce::String& panel, const juce::StringArray& ids) { list.push_back ({ panel, ids }); };
    }
};

// Panels "a" (cells a1, a2), "b" (b1), "c" (c1, nothing tagged there) and "d" (d1, no dice).
Result smallResult()
{
    auto d = makeSection ("d", "D", { makeRow (3, { item ("d1") }) });
    d.dice = false;
    // The spec is built in a lambda and passed straight to solve(). Each fixture instance gets its
    // own fresh Result, which one test then edits.
    return solve ([&]
    {
        Spec spec;
        spec.sections = { makeGroup ({ makeSection ("a", "Alpha", { makeRow (3, { item ("a1"), item ("a2") }) }),
                                       makeSection ("b", "Bands", { makeRow (3, { item ("b1") }) }) }),
                          makeGroup ({ makeSection ("c", "C", { makeRow (3, { item ("c1") }) }), d }) };
        return spec;
    }());
}

struct Tagged : juce::Component
{
    Tagged (juce::Component& parent, juce::String id, juce::String cell)
    {
        // Tags this component with one parameter ID and the layout cell it belongs to. Adding it
        // visible to the parent puts it in the tree attach() searches.
        vx::layout::bindParameter (*this, std::move (id), std::move (cell));
        parent.addAndMakeVisible (*this);
    }
};

class SectionDiceTest : public ::testing::Test
{
protected:
    // A copy per test. Tests may edit it before attach(), and the dice keeps a pointer to it
    // (getResult).
    Result result = smallResult();
    juce::Component editor;
    vx::SectionDice dice;
    Calls calls;
};

} // namespace

//==============================================================================
TEST_F (SectionDiceTest, CollectsIdsOfThePanelsCellsInOrderFirstSeen)
{
    juce::Component container;
    editor.addAndMakeVisible (container);

    // Pre-order: the container's own tags, then its children, before the next sibling.
    vx::layout::bindParameters (container, { "p2", "p1" }, "a2");
    Tagged inner (container, "p3", "a1");
    // p4 is on a later sibling in the same cell "a1". It comes after the container's subtree, so
    // collection follows tree order, not cell order.
    Tagged later (editor, "p4", "a1");
    Tagged elsewhere (editor, "q1", "b1");
    Tagged untaggedCell (editor, "a2", {}); // no cell given: its ID names the cell "a2"

    // Both keys on one component: the single ID first, then the list; each ID once.
    juce::Component both;
    both.getProperties().set (vx::props::parameterID, "A");
    // "A" appears twice across the two keys but is collected once.
    both.getProperties().set (vx::props::parameterIDs, juce::Array<juce::var> { "B", "A" });
    both.getProperties().set (vx::props::layoutCell, "a1");
    editor.addAndMakeVisible (both);

    // The arguments are the editor, the result, a filter, the randomise callback, per-panel
    // overrides and the default help text. Empty values leave the filter off and give no callback.
    dice.attach (editor, result, {}, {}, {}, "help");

    // false keeps hidden components. Panel "c" has a cell but no tagged component, and an unknown
    // panel id also gives an empty list.
    EXPECT_EQ (dice.collect ("a", false), juce::StringArray ({ "p2", "p1", "p3", "p4", "a2", "A", "B" }));
    EXPECT_EQ (dice.collect ("b", false), juce::StringArray ({ "q1" }));
    EXPECT_TRUE (dice.collect ("c", false).isEmpty());
    EXPECT_TRUE (dice.collect ("nope", false).isEmpty());
    editor.removeAllChildren();
}

TEST_F (SectionDiceTest, OfPanelsSharingAnIdTheLastCounts)
{
    Tagged first (editor, "inA", "a1");
    Tagged second (editor, "inB", "b1");
    ASSERT_EQ (result.panels[1].id, "b");
    // Two panels now have the id "a". Collecting "a" uses the later panel's cells (b1), so the tag
    // on a1 is left out.
    result.panels[1].id = "a"; // the panel with the cell b1 now also has the ID "a"

    dice.attach (editor, result, {}, {}, {}, {});
    EXPECT_EQ (dice.collect ("a", false), juce::StringArray ({ "inB" }));
    editor.removeAllChildren();
}

TEST_F (SectionDiceTest, FilterAndVisibility)
{
    Tagged shown (editor, "keep", "a1");
    Tagged rejected (editor, "skip", "a1");
    juce::Component hiddenParent;
    editor.addChildComponent (hiddenParent);
    Tagged underHidden (hiddenParent, "deep", "a2");
    Tagged hidden (editor, "hidden", "a2");
    hidden.setVisible (false);

    // The filter drops "skip" whatever the visibility setting is.
    dice.attach (editor, result, [] (const juce::String& id) { return id != "skip"; }, {}, {}, {});

    // hiddenParent was added with addChildComponent, so it is not visible. With false its child is
    // still collected.
    EXPECT_EQ (dice.collect ("a", false), juce::StringArray ({ "keep", "deep", "hidden" }));
    // With true, both the hidden component and the child of the hidden parent are left out.
    EXPECT_EQ (dice.collect ("a", true), juce::StringArray ({ "keep" })) << "hidden subtrees are skipped";
    editor.removeAllChildren();
}

TEST_F (SectionDiceTest, ButtonsOnlyForPanelsWithParametersOrOverrides)
{
    Tagged a (editor, "pa", "a1");
    Tagged d (editor, "pd", "d1"); // panel "d" has no dice cell

    vx::SectionDice::Overrides overrides;
    overrides["c"] = { "custom help", [] {} };
    // Panel "b" has dice but no tagged parameter, and "d" has a tag but no dice cell. Neither gets
    // a button. "c" has no tags, but its override gives it one.
    dice.attach (editor, result, {}, calls.callback(), overrides, "default help");

    ASSERT_EQ (dice.getButtons().size(), 2u);
    EXPECT_EQ (dice.getButtons()[0].first, "a$dice");
    EXPECT_EQ (dice.getButtons()[1].first, "c$dice");
    EXPECT_EQ (dice.findButton ("b$dice"), nullptr);
    EXPECT_EQ (dice.getResult(), &result);

    auto* button = dice.findButton ("a$dice");
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getName(), "a$dice");
    EXPECT_EQ (button->getKind(), (int) vx::IconButton::dice);
    EXPECT_EQ (button->getParentComponent(), &editor);
    EXPECT_TRUE (button->isVisible());
    // The help name is "Random " followed by the panel's title, not its id.
    EXPECT_EQ (button->getProperties()[vx::props::helpName].toString(), "Random Alpha");
    EXPECT_EQ (button->getProperties()[vx::props::helpText].toString(), "default help");
    // An override's text replaces the default help text for that panel only.
    EXPECT_EQ (dice.findButton ("c$dice")->getProperties()[vx::props::helpText].toString(), "custom help");

    // The owner places the buttons on their dice cells.
    result.place (*button, "a$dice", 1.0f);
    EXPECT_EQ (button->getBounds(), result.cellBounds ("a$dice", 1.0f));
    editor.removeAllChildren();
}

TEST_F (SectionDiceTest, DefaultClickRandomisesTheVisibleParameters)
{
    Tagged one (editor, "one", "a1");
    Tagged two (editor, "two", "a2");
    two.setVisible (false);

    dice.attach (editor, result, {}, calls.callback(), {}, {});
    auto* button = dice.findButton ("a$dice");
    ASSERT_NE (button, nullptr);

    // The click collects with hidden components skipped. Only "one" is passed, under the panel id
    // "a".
    click (*button);
    ASSERT_EQ (calls.list.size(), 1u);
    EXPECT_EQ (calls.list[0].first, "a");
    EXPECT_EQ (calls.list[0].second, juce::StringArray ({ "one" }));

    // Every control hidden at the moment of the click: nothing happens.
    one.setVisible (false);
    // With an empty visible list the callback is not called at all, rather than being called with
    // no IDs.
    click (*button);
    EXPECT_EQ (calls.list.size(), 1u);
    editor.removeAllChildren();
}

TEST_F (SectionDiceTest, OverrideActionReplacesTheDefaultClick)
{
    Tagged one (editor, "one", "a1");
    int overridden = 0;
    vx::SectionDice::Overrides overrides;
    overrides["a"] = { "mine", [&overridden] { ++overridden; } };

    dice.attach (editor, result, {}, calls.callback(), overrides, {});
    // The override's action runs instead of the callback, which is never called.
    click (*dice.findButton ("a$dice"));
    EXPECT_EQ (overridden, 1);
    EXPECT_TRUE (calls.list.empty());
    editor.removeAllChildren();
}

TEST_F (SectionDiceTest, WithoutCallbackAClickDoesNothing)
{
    Tagged one (editor, "one", "a1");
    dice.attach (editor, result, {}, {}, {}, {});
    auto* button = dice.findButton ("a$dice");
    ASSERT_NE (button, nullptr);

    // The button's own action runs and returns without calling the missing callback.
    auto action = button->onClick;
    ASSERT_TRUE (action);
    int clicks = 0;
    button->onClick = [&]
    {
        ++clicks;
        EXPECT_NO_THROW (action());
    };
    click (*button);
    EXPECT_EQ (clicks, 1);
    editor.removeAllChildren();
}

TEST_F (SectionDiceTest, SecondAttachReplacesEveryButton)
{
    auto first = std::make_unique<Tagged> (editor, "one", "a1");
    Tagged b (editor, "bee", "b1");
    dice.attach (editor, result, {}, {}, {}, {});
    ASSERT_EQ (dice.getButtons().size(), 2u);
    // Two tagged components plus two buttons.
    const int childrenWithButtons = editor.getNumChildComponents();

    // Destroying the component removes it from the editor and leaves panel "a" with no parameters.
    first.reset();
    dice.attach (editor, result, {}, {}, {}, {});
    ASSERT_EQ (dice.getButtons().size(), 1u);
    EXPECT_EQ (dice.getButtons()[0].first, "b$dice");
    // The editor loses the destroyed component and the old "a" button. The old "b" button is
    // swapped for a new one, so the count drops by 2.
    EXPECT_EQ (editor.getNumChildComponents(), childrenWithButtons - 2) << "old buttons left the editor";
    editor.removeAllChildren();
}

TEST (SectionDiceProduct, OnlyBandsAndModGetDice)
{
    // The product editor's tags on the product layout, with the framework's filter: the band
    // switches, "mix" and "output" are not randomised.
    const auto result = solve (halvane::makeEditorLayout());
    juce::Component editor;
    juce::OwnedArray<juce::Component> controls;

    auto add = [&] (juce::String cell) -> juce::Component&
    {
        auto* c = controls.add (new juce::Component());
        editor.addAndMakeVisible (c);
        result.place (*c, cell, 1.0f);
        return *c;
    };

    const char* const keys[] = { "lo", "mid", "hi" };
    juce::StringArray targets;
    for (int b = 0; b < 3; ++b)
    {
        for (int t = 0; t < 3; ++t)
        {
            const auto id = halvane::targetParameterId (b, t);
            targets.add (id);
            // Nine target parameters, three per band, each on its own "base_N" cell.
            vx::layout::bindParameter (add ("base_" + juce::String (3 * b + t)), id, "base_" + juce::String (3 * b + t));
        }
        const juce::String key (keys[b]);
        // Each band's Solo, Mute and Byp IDs share one state cell. The filter below drops them
        // all.
        vx::layout::bindParameters (add (key + "-state"), { key + "Solo", key + "Mute", key + "Byp" }, key + "-state");
    }
    vx::layout::bindParameters (add ("spectrum"), { "xLow", "xHigh" }, "spectrum");
    vx::layout::bindParameter (add ("mix"), "mix", "mix");
    vx::layout::bindParameter (add ("output"), "output", "output");

    // The Mid Width modulator with Sync off: Div hidden.
    const auto base = halvane::targetParameterId (1, 1);
    // The modulator controls for band 1, target 1. Att, Rel and Div are hidden, so a click must
    // leave them out.
    for (auto [suffix, cell] : { std::pair { "Rate", "m_rate" }, { "Depth", "m_depth" }, { "Phase", "m_phase" },
                                 { "Att", "m_att" }, { "Rel", "m_rel" }, { "Sync", "m_sync" }, { "Shape", "m_shape" },
                                 { "Div", "m_div" } })
    {
        auto& c = add (cell);
        vx::layout::bindParameter (c, base + suffix, cell);
        if (juce::String (suffix) == "Div" || juce::String (suffix) == "Att" || juce::String (suffix) == "Rel")
            c.setVisible (false);
    }

    // Rejects mix and output, and every ID ending in Solo, Mute or Byp.
    const auto filter = [] (const juce::String& id)
    {
        return ! (id == "mix" || id == "output" || id.endsWith ("Solo") || id.endsWith ("Mute") || id.endsWith ("Byp"));
    };

    vx::SectionDice dice;
    Calls calls;
    dice.attach (editor, result, filter, calls.callback(), {}, "Randomise this section");

    // Only two panels keep parameters after the filter, so only they get buttons, in panel order.
    ASSERT_EQ (dice.getButtons().size(), 2u) << describe (result);
    EXPECT_EQ (dice.getButtons()[0].first, "bands$dice");
    EXPECT_EQ (dice.getButtons()[1].first, "mod$dice");
    EXPECT_EQ (dice.findButton ("bands$dice")->getProperties()[vx::props::helpName].toString(), "Random Bands");

    auto expectedBands = targets;
    expectedBands.addArray (juce::StringArray { "xLow", "xHigh" });
    // The bands panel collects the nine targets in band-then-target order, followed by the
    // spectrum's two IDs.
    EXPECT_EQ (dice.collect ("bands", true), expectedBands);

    click (*dice.findButton ("mod$dice"));
    ASSERT_EQ (calls.list.size(), 1u);
    EXPECT_EQ (calls.list[0].first, "mod");
    juce::StringArray expectedMod;
    for (auto suffix : { "Rate", "Depth", "Phase", "Sync", "Shape" })
        expectedMod.add (base + suffix);
    // The click passes only the visible modulator controls, in tree order.
    EXPECT_EQ (calls.list[0].second, expectedMod);

    // A dice button sits on its cell.
    auto* bandsDice = dice.findButton ("bands$dice");
    result.place (*bandsDice, "bands$dice", 1.0f);
    // The expected cell position comes from the solved product layout.
    EXPECT_EQ (bandsDice->getBounds(), juce::Rectangle<int> (513, 51, 18, 18));
    editor.removeAllChildren();
}
