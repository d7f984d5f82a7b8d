// The help bar's choice of title, value and text for the component under the mouse: a small
// editor tree, the mouse simulated by the point it rests on.

#include <gtest/gtest.h>

#include "kit/HelpBar.h"
#include "kit/Theme.h"
#include "support/MouseEvents.h"

namespace
{
// A bare component that is also a tooltip client. It gets no name, so the cases below expect the
// bar to use its tooltip as the title.
struct TipPanel : juce::Component, juce::SettableTooltipClient
{
};

// An editor with: a knob (help on the knob, an inner slider), a bare slider per name, a combo box
// without a name, a button with a tooltip, a nameless tooltip client, a panel with help holding a
// plain label, a component with empty help inside that panel, and the help bar at the bottom.
struct HelpTree : ::testing::Test
{
    // The root that every lookup in under() searches. The bar is one of its children, so the bar's
    // own area can also come back from a lookup.
    juce::Component editor;
    juce::Component knob;
    juce::Slider knobSlider;
    juce::Slider dryWet, revMix, nameless, plainName;
    juce::ComboBox combo;
    juce::TextButton undo { "Undo" };
    juce::TextButton sync { "SYNC" };
    TipPanel tipOnly;
    juce::Component panel;
    juce::Label panelLabel;
    juce::Component emptyHelp;
    vx::HelpBar bar;

    // Child bounds are relative to their parent. For example, knobSlider at (10, 4) inside knob at
    // (10, 10) covers editor x 20–80 and y 14–74. So the point (30, 30) lands on the slider, while
    // (20, 90) lands on the knob below the slider.
    void SetUp() override
    {
        editor.setSize (800, 500);
        editor.setVisible (true); // getComponentAt only looks into visible components

        // Adds the component to the given parent, or to the editor when none is given, and then
        // sets its bounds in that parent's coordinates.
        auto add = [this] (juce::Component& c, int x, int y, int w, int h, juce::Component* parent = nullptr) {
            (parent != nullptr ? *parent : editor).addAndMakeVisible (c);
            c.setBounds (x, y, w, h);
        };

        add (knob, 10, 10, 80, 90);
        add (knobSlider, 10, 4, 60, 60, &knob);
        knobSlider.setName ("mix slider");
        knobSlider.setRange (0.0, 100.0, 1.0);
        knobSlider.setTextValueSuffix (" %");
        knobSlider.setValue (40.0, juce::dontSendNotification);
        // The help goes on the knob, not on its slider, so the slider under the mouse must find it
        // by walking up its parents. The title "MIX" is expected back as "Mix".
        vx::setHelp (knob, "MIX", "Blend between the dry and the moving signal");

        add (dryWet, 100, 10, 60, 60);
        dryWet.setName ("Dry/Wet");
        dryWet.setRange (0.0, 1.0, 0.01);
        dryWet.setValue (0.25, juce::dontSendNotification);

        add (revMix, 170, 10, 60, 60);
        revMix.setName ("Rev Mix");
        // All three sliders get a 0–10 range with step 1 and keep their starting value, so each is
        // expected to show "0".
        for (auto* s : { &revMix, &nameless, &plainName })
            s->setRange (0.0, 10.0, 1.0);

        // Left without a name, this slider is the subject of
        // NamelessSliderTakesNoTitleAndShowsTheDefault.
        add (nameless, 240, 10, 60, 60);

        add (plainName, 310, 10, 60, 60);
        plainName.setName ("Orbit");

        add (combo, 10, 120, 120, 24);
        combo.addItem ("Sine", 1);
        combo.addItem ("Triangle", 2);
        // With id 2 selected and no name set, the combo box is expected to give the value
        // "Triangle" under the title "Choice".
        combo.setSelectedId (2, juce::dontSendNotification);

        add (undo, 140, 120, 60, 24);
        undo.setTooltip ("Undo the last edit");

        // No tooltip is set, so the all-capitals text "SYNC" is the only source for its title and
        // its generic text.
        add (sync, 210, 120, 60, 24);

        add (tipOnly, 280, 120, 60, 24);
        tipOnly.setTooltip ("Drag to move the split");

        add (panel, 10, 200, 300, 100);
        vx::setHelp (panel, "Output meter", "Level and stereo correlation of the output");
        // In editor coordinates the label covers x 20–120 and y 210–230. It has no help of its
        // own, so the point (30, 215) takes the panel's help.
        add (panelLabel, 10, 10, 100, 20, &panel);
        add (emptyHelp, 150, 10, 100, 60, &panel);
        // The name key is set to an empty string directly, rather than through setHelp. The area
        // covers editor x 160–260 and y 210–270, and the point (200, 240) is expected to show
        // nothing even though the panel above it has help.
        emptyHelp.getProperties().set (vx::props::helpName, juce::String());

        bar.defaultText = "A three-band stereo motion effect";
        // The bar occupies editor y 470–500, which is where the case at (400, 480) points.
        add (bar, 0, 470, 800, 30);
    }

    // Returns the deepest visible component containing the point. Where no child covers the point,
    // it returns the editor itself, as for (600, 300).
    juce::Component* under (juce::Point<int> p) { return editor.getComponentAt (p); }
};
} // namespace

TEST_F (HelpTree, ChoosesTitleTextAndValueForTheComponentUnderTheMouse)
{
    struct Case
    {
        const char* what;
        juce::Point<int> mouse;
        const char* title;
        const char* text;
        const char* value;
    };

    // Each row gives a mouse point in editor coordinates and the title, text and value text
    // expected for whatever component lies under that point.
    const Case cases[] = {
        { "knob: help from the knob, value from its slider, title in display case",
          { 30, 30 }, "Mix", "Blend between the dry and the moving signal", "40 %" },
        { "knob's own area outside the slider", { 20, 90 }, "Mix", "Blend between the dry and the moving signal", "" },
        { "slider named after a keyword gets the generic text", { 120, 30 }, "Dry/Wet",
          "Balance between the dry and processed signal", "0.25" },
        { "the earlier of two keywords wins", { 190, 30 }, "Rev Mix",
          "Balance between the dry signal and the reverb", "0" },
        { "a name without a keyword shows alone", { 330, 30 }, "Orbit", "", "0" },
        { "a combo box without name", { 60, 130 }, "Choice", "", "Triangle" },
        { "a button's tooltip with the button text as title", { 170, 130 }, "Undo", "Undo the last edit", "" },
        { "an all-capitals button text, generic text", { 240, 130 }, "Sync", "Lock the timing to the host tempo", "" },
        { "a nameless tooltip client shows its tooltip as title", { 300, 130 }, "Drag to move the split", "", "" },
        { "nearest help up the parents", { 30, 215 }, "Output meter", "Level and stereo correlation of the output", "" },
        { "an empty help title stops the walk: default text", { 200, 240 }, "", "", "" },
        { "the editor's own background", { 600, 300 }, "", "", "" },
        { "the bar never is the component under the mouse", { 400, 480 }, "", "", "" },
    };

    // A single bar serves every case, so the rows that expect empty strings also check that the
    // previous case's title, text and value are cleared.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        bar.showHelpFor (under (c.mouse));
        EXPECT_EQ (bar.getTitle(), juce::String (c.title));
        EXPECT_EQ (bar.getText(), juce::String (c.text));
        EXPECT_EQ (bar.getValueText(), juce::String (c.value));
    }
}

TEST_F (HelpTree, NamelessSliderTakesNoTitleAndShowsTheDefault)
{
    // The point (260, 30) lies on the nameless slider, which spans x 240–300.
    bar.showHelpFor (under ({ 260, 30 }));
    EXPECT_TRUE (bar.getTitle().isEmpty());
    EXPECT_TRUE (bar.getText().isEmpty());
    // The value text is still the slider's: only the title is missing.
    EXPECT_EQ (bar.getValueText(), "0");
}

// The slider has the name "Mix" but no parent editor. It, a null component, and a resolveHelp call
// whose first argument is null are all expected to give no title.
TEST_F (HelpTree, ComponentsOutsideTheEditorShowNothing)
{
    juce::Slider elsewhere;
    elsewhere.setName ("Mix");
    bar.showHelpFor (&elsewhere);
    EXPECT_TRUE (bar.getTitle().isEmpty());
    bar.showHelpFor (nullptr);
    EXPECT_TRUE (bar.getTitle().isEmpty());
    EXPECT_TRUE (vx::resolveHelp (nullptr, &knobSlider).title.isEmpty());
}

// The return value of showHelpFor is expected to be true only when the title, text or value shown
// differs from the previous call with the same component.
TEST_F (HelpTree, RepaintsOnlyWhenSomethingChanged)
{
    EXPECT_TRUE (bar.showHelpFor (&knobSlider));
    EXPECT_FALSE (bar.showHelpFor (&knobSlider));

    // The slider's " %" suffix makes the new value show as "41 %".
    knobSlider.setValue (41.0, juce::dontSendNotification);
    EXPECT_TRUE (bar.showHelpFor (&knobSlider));
    EXPECT_EQ (bar.getTitle(), "Mix");
    EXPECT_EQ (bar.getValueText(), "41 %");

    // New help on the same component shows on the next poll.
    vx::setHelp (knob, "Mix", "Something else");
    // The title "Mix" is unchanged but the text differs, so this call still counts as a change.
    EXPECT_TRUE (bar.showHelpFor (&knobSlider));
    EXPECT_EQ (bar.getText(), "Something else");
}

// setHelp stores the name and the text under the keys "vxHelpName" and "vxHelpText". An empty text
// still leaves its key present, with an empty value.
TEST (HelpProtocol, SetHelpStoresBothKeysAndReplacesThem)
{
    juce::Component c;
    vx::setHelp (c, "Width", "Stereo width");
    EXPECT_EQ (c.getProperties()["vxHelpName"].toString(), "Width");
    EXPECT_EQ (c.getProperties()["vxHelpText"].toString(), "Stereo width");
    vx::setHelp (c, "Position", "");
    EXPECT_EQ (c.getProperties()["vxHelpName"].toString(), "Position");
    EXPECT_TRUE (c.getProperties().contains ("vxHelpText"));
    EXPECT_TRUE (c.getProperties()["vxHelpText"].toString().isEmpty());
}

TEST (HelpProtocol, GenericTextsAreSearchedInTableOrder)
{
    // These cases show that the first matching entry in the table wins. For example, "Mod Depth"
    // gives "Amount of modulation" and not the LFO text, and "Vary Div" matches the timing entry.
    // A title with no match, such as "Crossover", gives an empty text.
    const std::pair<const char*, const char*> cases[] = {
        { "LFO Depth", "How much the LFO moves its target" },
        { "Mod Depth", "Amount of modulation" },
        { "Attack", "Time to fade in after a note starts" },
        { "Master Out", "Output level" },
        { "Low Volume", "Level" },
        { "Pan", "Stereo position" },
        { "Spread", "Stereo spread" },
        { "Division", "Timing as a note value" },
        { "Vary Div", "Timing as a note value" },
        { "Random Amount", "Random variation" },
        { "Crossover", "" },
    };
    for (const auto& [title, text] : cases)
        EXPECT_EQ (vx::genericHelpText (title), juce::String (text)) << title;
}

TEST (HelpProtocol, ColoursRoundTripThroughProperties)
{
    juce::Component c;
    c.getProperties().set (vx::props::arcColour, vx::colourToVar (juce::Colour (0xffc9783f)));
    EXPECT_EQ (vx::propertyColour (c, vx::props::arcColour, juce::Colours::black).getARGB(), 0xffc9783fu);
    // A plain 64-bit ARGB number stored as the property is expected to read back as the same
    // colour as one written by colourToVar.
    c.getProperties().set (vx::props::modColour, juce::var ((juce::int64) 0xff8fb88d));
    EXPECT_EQ (vx::propertyColour (c, vx::props::modColour, juce::Colours::black).getARGB(), 0xff8fb88du);
    // When the property is missing, the fallback colour passed in is returned unchanged.
    EXPECT_EQ (vx::propertyColour (c, vx::props::lit, juce::Colours::red), juce::Colours::red);
}

TEST (HelpBarPaint, TitleInTheBrightAccentAndGripInANarrowBar)
{
    juce::Component editor;
    editor.setSize (600, 60);
    juce::Slider knob;
    knob.setName ("Width");
    vx::HelpBar bar;
    editor.addAndMakeVisible (knob);
    editor.addAndMakeVisible (bar);
    knob.setBounds (0, 0, 30, 30);
    bar.setBounds (0, 30, 600, 30);
    bar.showHelpFor (&knob);

    // Resizes the bar first, so its layout follows the width, then paints the bar into a fresh
    // transparent image of that width.
    auto render = [&bar] (int width) {
        bar.setSize (width, 30);
        juce::Image image (juce::Image::ARGB, width, 30, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        bar.paintEntireComponent (g, true);
        return image;
    };

    // The title starts right after the badge: x = 14 + d + 10 with d = min (14, 0.55 H).
    const auto image = render (600);
    // With a bar height H of 30, 0.55 × 30 is 16.5, so d is 14 and the title starts at x 38. The
    // probe scans x 38–77 and y 5–24.
    const int titleX = 14 + 14 + 10;
    int accentPixels = 0;
    for (int x = titleX; x < titleX + 40; ++x)
        for (int y = 5; y < 25; ++y)
        {
            const auto p = image.getPixelAt (x, y);
            // A pixel counts as accent-coloured when its red is above 150 and at least 40 above
            // its blue.
            if (p.getRed() > 150 && p.getRed() > p.getBlue() + 40)
                ++accentPixels;
        }
    EXPECT_GT (accentPixels, 10);

    // The badge's circle in the soft text colour.
    const auto badge = image.getPixelAt (14 + 3, 15);
    EXPECT_GT (badge.getRed(), 120);

    // A bar too narrow for any text still draws its grip in the bottom-right corner.
    const auto narrow = render (60);
    int gripPixels = 0;
    // In the 60 px bar, this scans the bottom-right block at x 40–59 and y 12–29.
    for (int x = 40; x < 60; ++x)
        for (int y = 12; y < 30; ++y)
            if (narrow.getPixelAt (x, y).getRed() > 60)
                ++gripPixels;
    EXPECT_GT (gripPixels, 3);
}

// While the mouse is outside the editor, nothing the bar shows can change: the poll stops there,
// and the next mouse event inside the editor starts it again.
TEST (HelpBarPoll, StopsWhileTheMouseIsOutsideTheEditor)
{
    juce::Component editor, knob, elsewhere;
    vx::HelpBar bar;
    // The editor and the separate window become two desktop windows whose peers can receive mouse
    // events independently.
    editor.setBounds (100, 100, 300, 200);
    editor.addAndMakeVisible (knob);
    knob.setBounds (10, 10, 80, 80);
    vx::setHelp (knob, "Rate", "Speed of the modulator");
    editor.addAndMakeVisible (bar);
    bar.setBounds (0, 170, 300, 30);
    editor.addToDesktop (0);
    editor.setVisible (true);
    elsewhere.setBounds (600, 100, 100, 100);
    elsewhere.addToDesktop (0);
    elsewhere.setVisible (true);

    // Sends a mouse event at a position local to the window's peer. An ASSERT inside this lambda
    // leaves only the lambda, not the test.
    const auto moveTo = [] (juce::Component& window, juce::Point<float> position)
    {
        ASSERT_NE (window.getPeer(), nullptr);
        vorltest::sendPeerMouseEvent (*window.getPeer(), position, {}, {});
    };

    EXPECT_TRUE (bar.isPolling()) << "from the start";

    moveTo (elsewhere, { 50.0f, 50.0f });
    // The test calls the timer callback directly, so it does not wait for a real timer tick.
    bar.timerCallback();
    EXPECT_FALSE (bar.isPolling()) << "the mouse is outside the editor";
    EXPECT_TRUE (bar.getTitle().isEmpty());

    moveTo (editor, { 50.0f, 50.0f });
    // The mouse event alone restarts polling, before any timer tick. The point (50, 50) lies on
    // the knob at 10–90.
    EXPECT_TRUE (bar.isPolling()) << "the mouse came into the editor";
    bar.timerCallback();
    EXPECT_EQ (bar.getTitle(), "Rate");
    EXPECT_TRUE (bar.isPolling()) << "the mouse rests on a control, whose help may change";

    // A modal component keeps the editor's mouse events from arriving, so the poll goes on.
    moveTo (elsewhere, { 50.0f, 50.0f });
    // Passing false means the modal component is entered without taking the keyboard focus.
    elsewhere.enterModalState (false);
    bar.timerCallback();
    EXPECT_TRUE (bar.isPolling()) << "a modal component is up";
    elsewhere.exitModalState (0);
    // Once the modal state ends, the next tick finds the mouse still outside the editor and stops
    // the poll.
    bar.timerCallback();
    EXPECT_FALSE (bar.isPolling());

    // Both windows leave the desktop before the components on the stack are destroyed.
    elsewhere.removeFromDesktop();
    editor.removeFromDesktop();
}
