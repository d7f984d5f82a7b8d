// Gallery sections of the look-and-feel's controls and of the kit's widgets:
//   controls: text buttons in every state, switches, combo boxes, linear and bar sliders, labels,
//             slider text boxes and the popup-menu background, on a card and on a dark strip;
//   widgets:  the thirteen icon glyphs (with and without pill, in their states), choice rows,
//             toggle rows and Vary sliders.

#include "Gallery.h"

#include "framework/editor/LookAndFeel.h"
#include "kit/ChoiceButtons.h"
#include "kit/IconButton.h"
#include "kit/Painters.h"
#include "kit/Theme.h"
#include "kit/VarySlider.h"

#include <memory>
#include <vector>

namespace
{

// Controls are built as children of one host component that carries the framework's
// look-and-feel, laid out in design units, then painted one by one at their positions.
struct Board
{
    // Builds the one parent for every control in a section. The look-and-feel is set on host only;
    // JUCE's getLookAndFeel falls back to a component's parents, so each child added later,
    // including those on a dark strip, draws with it.
    explicit Board (int width, int height)
    {
        lookAndFeel.setFixedSizeFonts (1.0f);
        host.setLookAndFeel (&lookAndFeel);
        host.setBounds (0, 0, width, height);
    }

    // Clearing owned first destroys the controls while their parent and its look-and-feel still
    // exist. Dropping host's pointer next leaves no component referring to lookAndFeel when the
    // members are destroyed.
    ~Board()
    {
        owned.clear();
        host.setLookAndFeel (nullptr);
    }

    // Adds straight to host, so bounds are in host coordinates, which are the section's design
    // units.
    template <typename T, typename... Args>
    T& add (juce::Rectangle<int> bounds, Args&&... args)
    {
        return addTo<T> (host, bounds, std::forward<Args> (args)...);
    }

    // A plain child of host, marked with vx::markOnDark. Controls added to it through addTo take
    // bounds relative to the strip, so they must be painted at positionInHost rather than at their
    // own position.
    juce::Component& darkStrip (juce::Rectangle<int> bounds)
    {
        auto& strip = add<juce::Component> (bounds);
        vx::markOnDark (strip);
        return strip;
    }

    // A slider over [min, max] (step interval, 0 for continuous) showing value.
    juce::Slider& slider (juce::Rectangle<int> bounds, juce::Slider::SliderStyle style,
                          juce::Slider::TextEntryBoxPosition textBox, double min, double max, double value,
                          double interval = 0.0)
    {
        // The value is set without notification because nothing listens to these sliders. The
        // range must be set before the value, or the value would be clamped to the default range.
        auto& s = add<juce::Slider> (bounds, style, textBox);
        s.setRange (min, max, interval);
        s.setValue (value, juce::dontSendNotification);
        return s;
    }

    // The returned reference stays valid as owned grows: the vector moves only the unique_ptrs,
    // not the components they own.
    template <typename T, typename... Args>
    T& addTo (juce::Component& parent, juce::Rectangle<int> bounds, Args&&... args)
    {
        auto c = std::make_unique<T> (std::forward<Args> (args)...);
        auto& ref = *c;
        parent.addAndMakeVisible (ref);
        ref.setBounds (bounds);
        owned.push_back (std::move (c));
        return ref;
    }

    // Declared before host, so it is constructed first and destroyed last, outliving every
    // component that points at it.
    tessary::LookAndFeel lookAndFeel { juce::Colour (0xff47c797) };
    // Never shown on screen. Its bounds equal the section's size, and children are only laid out
    // in it and painted by hand.
    juce::Component host;
    // Owns every control that add and addTo create; each control is also a child of host or of a
    // strip.
    std::vector<std::unique_ptr<juce::Component>> owned;
};

// Converts c's top-left corner into host coordinates by way of every parent in between. For
// example, the first dark button, at {16, 9} in a strip at {0, 220}, comes out at (16, 229).
juce::Point<int> positionInHost (const juce::Component& c, const juce::Component& host)
{
    return host.getLocalPoint (&c, juce::Point<int>());
}

// Paints c and its children into g at the place c holds in host, which matches the section's
// layout because g is in design units.
void paintAt (juce::Graphics& g, juce::Component& c, const juce::Component& host)
{
    vorlgallery::paintComponentAt (g, c, positionInHost (c, host));
}

// A text button drawn as it would be with the mouse over it or a button held down.
void paintButtonAs (juce::Graphics& g, juce::TextButton& b, const juce::Component& host, bool hovered, bool down)
{
    // Restores g's origin after this call, so the next control is not shifted by this button's
    // position.
    juce::Graphics::ScopedSaveState save (g);
    // The look-and-feel draws in the button's own coordinates from (0, 0), so the origin is moved
    // to where the button sits in host.
    g.setOrigin (positionInHost (b, host));
    // Calls the look-and-feel's drawing directly instead of paint, so that hovered and down can be
    // forced without a mouse.
    auto& lf = b.getLookAndFeel();
    // The same colour choice a TextButton makes for itself: the on colour when toggled, otherwise
    // buttonColourId, which the "Custom" case overrides.
    lf.drawButtonBackground (g, b, b.findColour (b.getToggleState() ? juce::TextButton::buttonOnColourId
                                                                      : juce::TextButton::buttonColourId),
                             hovered, down);
    // Text after the background, so it sits on top.
    lf.drawButtonText (g, b, hovered, down);
}

// Widened by 24 px on each side, so a caption longer than its control is not cut off. An 86 px
// button gets a 134 px caption box.
void caption (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& text)
{
    g.setColour (vx::colours::textMuted);
    g.setFont (vx::archivoFont (10.5f));
    g.drawText (text, r.expanded (24, 0), juce::Justification::centredTop, false);
}

// A fixed 400 by 16 box from (x, y); headings are single short words.
void heading (juce::Graphics& g, int x, int y, const juce::String& text)
{
    g.setColour (vx::colours::sectionTitle);
    g.setFont (vx::sectionTitleFont (13.0f));
    g.drawText (text, x, y, 400, 16, juce::Justification::centredLeft, false);
}

void card (juce::Graphics& g, juce::Rectangle<int> r)
{
    vx::drawCard (g, r.toFloat(), 1.0f, true);
}

// Paints the dark background itself, because the strip component laid over it paints nothing of
// its own here. The hairline is the band's last row: for {0, 220, 900, 44} it is at y 263.
void darkBand (juce::Graphics& g, juce::Rectangle<int> r)
{
    g.setColour (vx::colours::helpBar);
    g.fillRect (r);
    g.setColour (vx::colours::hairline);
    g.drawHorizontalLine (r.getBottom() - 1, (float) r.getX(), (float) r.getRight());
}

} // namespace

//==============================================================================
VORL_GALLERY_SECTION (controls, 900, 720)
{
    // The board matches the section's design size, so positions below are shared by the controls
    // and by g.
    Board board (900, 720);
    auto& host = board.host;

    // ---- Text buttons on a card
    card (g, { 12, 12, 876, 196 });
    heading (g, 28, 22, "TEXT BUTTONS");

    // customColour defaults to false, so only the "Custom" case, which has an eighth initialiser,
    // sets it.
    struct ButtonCase
    {
        const char* text;
        const char* caption;
        bool toggled, lit, hovered, down, enabled;
        bool customColour = false;
    };

    // Nine cases at a 94 px pitch. The last starts at 28 + 8 × 94 = 780 and ends at 866, inside
    // the card's right edge at 888.
    const ButtonCase singles[] = {
        { "Raised", "raised", false, false, false, false, true },
        { "Raised", "hovered", false, false, true, false, true },
        { "Pressed", "pressed", false, false, true, true, true },
        { "Toggled", "toggled", true, false, false, false, true },
        { "Toggled", "toggled hover", true, false, true, false, true },
        { "Lit", "lit", false, true, false, false, true },
        { "Custom", "own colour", false, false, false, false, true, true },
        { "Disabled", "disabled", false, false, false, false, false },
        { "Toggled", "toggled, disabled", true, false, false, false, false },
    };

    for (int i = 0; i < (int) std::size (singles); ++i)
    {
        const auto& c = singles[i];
        const juce::Rectangle<int> r (28 + i * 94, 50, 86, 26);
        auto& b = board.add<juce::TextButton> (r, c.text);
        b.setToggleState (c.toggled, juce::dontSendNotification);
        // The "lit" property is all that separates the "Lit" case from "Raised".
        b.getProperties().set ("lit", c.lit);
        b.setEnabled (c.enabled);
        // Overrides buttonColourId, the colour paintButtonAs reads for a button that is not
        // toggled.
        if (c.customColour)
            b.setColour (juce::TextButton::buttonColourId, vx::colours::teal.darker (0.9f));
        paintButtonAs (g, b, host, c.hovered, c.down);
        // 32 px below the button's top, which is 6 px below its 26 px height.
        caption (g, r.translated (0, 32).withHeight (14), c.caption);
    }

    // Connected rows: a flat segmented row with one toggled segment, a lit one and a hovered one.
    {
        const char* names[] = { "Sine", "Tri", "Saw", "Square", "Pulse" };
        for (int i = 0; i < 5; ++i)
        {
            const juce::Rectangle<int> r (28 + i * 58, 114, 58, 24);
            auto& b = board.add<juce::TextButton> (r, names[i]);
            // The first segment joins only on its right, the last only on its left, and the middle
            // ones on both. For i = 0 this is 0 | ConnectedOnRight.
            b.setConnectedEdges ((i > 0 ? juce::Button::ConnectedOnLeft : 0) | (i < 4 ? juce::Button::ConnectedOnRight : 0));
            // Tri is toggled; Square (i 3) is lit; Pulse (i 4) is painted hovered on the next
            // lines.
            b.setToggleState (i == 1, juce::dontSendNotification);
            b.getProperties().set ("lit", i == 3);
            paintButtonAs (g, b, host, i == 4, false);
        }
        caption (g, { 28, 144, 290, 14 }, "connected: toggled, lit (Square), hovered (Pulse)");
    }

    {
        const char* names[] = { "Solo", "Mute", "Bypass" };
        for (int i = 0; i < 3; ++i)
        {
            const juce::Rectangle<int> r (340 + i * 52, 114, 52, 24);
            auto& b = board.add<juce::TextButton> (r, names[i]);
            b.setConnectedEdges ((i > 0 ? juce::Button::ConnectedOnLeft : 0) | (i < 2 ? juce::Button::ConnectedOnRight : 0));
            // Solo and Bypass are toggled and Mute is not; the disabled Bypass shows a toggled
            // segment that cannot be used.
            b.setToggleState (i != 1, juce::dontSendNotification);
            b.getProperties().set ("vxCompactChoice", true);
            b.setEnabled (i != 2);
            paintButtonAs (g, b, host, false, false);
        }
        caption (g, { 340, 144, 156, 14 }, "compact; last disabled");
    }

    {
        auto& prev = board.add<juce::TextButton> ({ 520, 114, 26, 24 }, "<");
        auto& next = board.add<juce::TextButton> ({ 550, 114, 26, 24 }, ">");
        paintButtonAs (g, prev, host, false, false);
        // Painted both hovered and held down, against the plain "<" beside it.
        paintButtonAs (g, next, host, true, true);
        caption (g, { 508, 144, 80, 14 }, "chevrons");

        // A 13-character label in a 70 px box, to show how text too long for its button is drawn.
        auto& shrink = board.add<juce::TextButton> ({ 600, 114, 70, 24 }, "RANDOMISE ALL");
        paintButtonAs (g, shrink, host, false, false);
        caption (g, { 590, 144, 90, 14 }, "long text, fixed font");

        // At y 106 and 40 px high, its centre (126) lines up with the 24 px row at y 114.
        auto& tall = board.add<juce::TextButton> ({ 694, 106, 90, 40 }, "Tall");
        paintButtonAs (g, tall, host, false, false);
        auto& tallOn = board.add<juce::TextButton> ({ 790, 106, 86, 40 }, "Tall on");
        tallOn.setToggleState (true, juce::dontSendNotification);
        paintButtonAs (g, tallOn, host, false, false);
        caption (g, { 694, 150, 182, 14 }, "40 px high");
    }

    // ---- On a dark strip: the preset bar / random bar look
    darkBand (g, { 0, 220, 900, 44 });
    {
        // Covers exactly the band painted just before, so controls on it land on the dark
        // background.
        auto& strip = board.darkStrip ({ 0, 220, 900, 44 });
        // The captions are empty; one shared caption is drawn under the band.
        const ButtonCase dark[] = {
            { "Raised", "", false, false, false, false, true },
            { "Hovered", "", false, false, true, false, true },
            { "Pressed", "", false, false, true, true, true },
            { "Toggled", "", true, false, false, false, true },
            { "Disabled", "", false, false, false, false, false },
        };
        for (int i = 0; i < 5; ++i)
        {
            // Bounds are relative to the strip, which is why painting goes through positionInHost
            // (adding the strip's 220) and not b.getPosition().
            auto& b = board.addTo<juce::TextButton> (strip, { 16 + i * 78, 9, 72, 26 }, dark[i].text);
            b.setToggleState (dark[i].toggled, juce::dontSendNotification);
            b.setEnabled (dark[i].enabled);
            paintButtonAs (g, b, host, dark[i].hovered, dark[i].down);
        }

        auto& combo = board.addTo<juce::ComboBox> (strip, { 420, 9, 120, 26 });
        // The list gets ids from 1, so "1/4", "1/8" and "1/16" are ids 1 to 3, and id 2 shows
        // "1/8".
        combo.addItemList ({ "1/4", "1/8", "1/16" }, 1);
        combo.setSelectedId (2, juce::dontSendNotification);
        paintAt (g, combo, host);

        auto& bar = board.addTo<juce::Slider> (strip, { 556, 9, 150, 26 }, juce::Slider::LinearBar, juce::Slider::TextBoxLeft);
        bar.setRange (0.0, 100.0, 1.0);
        bar.setValue (30.0, juce::dontSendNotification);
        bar.setTextValueSuffix (" %");
        paintAt (g, bar, host);

        // The label's component name is "dark", and its text is the second argument.
        auto& label = board.addTo<juce::Label> (strip, { 720, 9, 160, 26 }, "dark", "Label on dark");
        label.setFont (vx::archivoFont (13.0f));
        paintAt (g, label, host);
    }
    caption (g, { 0, 266, 900, 14 }, "on dark: buttons raised, hovered, pressed, toggled, disabled; combo box; bar slider; label");

    // ---- Switches, combo boxes, sliders and labels on a card
    card (g, { 12, 292, 876, 416 });

    heading (g, 28, 302, "SWITCHES");
    {
        struct SwitchCase { const char* text; bool on; bool enabled; const char* caption; };
        const SwitchCase switches[] = {
            { "", false, true, "off" },
            { "", true, true, "on" },
            { "", true, false, "on, disabled" },
            { "Sync", false, true, "with text" },
            { "Sync", true, true, "with text, on" },
            { "Retrigger", true, false, "disabled" },
        };
        // x runs on by each switch's width plus 18: 28, 96, 164, 232, 360, 488, leaving the tall
        // switch at 616.
        int x = 28;
        for (const auto& s : switches)
        {
            // An empty text gets a 50 px box; one with text gets 110.
            const int w = juce::String (s.text).isEmpty() ? 50 : 110;
            auto& t = board.add<juce::ToggleButton> ({ x, 326, w, 22 }, s.text);
            t.setToggleState (s.on, juce::dontSendNotification);
            t.setEnabled (s.enabled);
            paintAt (g, t, host);
            caption (g, { x, 352, w, 14 }, s.caption);
            x += w + 18;
        }
        // At y 320 and 34 px high, its centre (337) lines up with the 22 px switches at y 326.
        auto& tall = board.add<juce::ToggleButton> ({ x, 320, 130, 34 }, "Tall switch");
        tall.setToggleState (true, juce::dontSendNotification);
        paintAt (g, tall, host);
        caption (g, { x, 358, 130, 14 }, "34 px high");
    }

    heading (g, 28, 378, "COMBO BOXES");
    {
        struct ComboCase { int width; bool pressed; bool enabled; const char* caption; };
        const ComboCase combos[] = {
            { 140, false, true, "normal" },
            { 140, true, true, "pressed" },
            { 140, false, false, "disabled" },
            { 56, false, true, "narrow: no arrow" },
        };
        int x = 28;
        for (const auto& c : combos)
        {
            auto& combo = board.add<juce::ComboBox> ({ x, 402, c.width, 26 });
            combo.addItemList ({ "Sine", "Triangle", "Saw up" }, 1);
            combo.setSelectedId (2, juce::dontSendNotification);
            combo.setEnabled (c.enabled);
            // paint would draw the box as not pressed, so the look-and-feel's drawComboBox is
            // called with isButtonDown true, and then the combo's children (its text) are painted
            // over it.
            if (c.pressed)
            {
                juce::Graphics::ScopedSaveState save (g);
                // The combo is a direct child of host, so its position is already in host
                // coordinates.
                g.setOrigin (combo.getPosition());
                combo.getLookAndFeel().drawComboBox (g, combo.getWidth(), combo.getHeight(), true, 0, 0, 0, 0, combo);
                // Child positions are relative to the combo, and the origin is already at the
                // combo's corner.
                for (auto* child : combo.getChildren())
                    vorlgallery::paintComponentAt (g, *child, child->getPosition());
            }
            else
            {
                paintAt (g, combo, host);
            }
            caption (g, { x, 432, c.width + 20, 14 }, c.caption);
            // Advances by width plus 30: 28, 198, 368, 538, leaving the tall combo at 624.
            x += c.width + 30;
        }

        // At y 396 and 36 px high, its centre (414) matches the 26 px combos at y 402.
        auto& tallCombo = board.add<juce::ComboBox> ({ x, 396, 170, 36 });
        tallCombo.addItem ("Envelope follower", 1);
        tallCombo.setSelectedId (1, juce::dontSendNotification);
        paintAt (g, tallCombo, host);
        caption (g, { x, 436, 170, 14 }, "36 px high");
    }

    heading (g, 28, 456, "SLIDERS");
    {
        auto& lin = board.slider ({ 28, 480, 180, 24 }, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox, 0.0, 1.0, 0.65);
        paintAt (g, lin, host);
        caption (g, { 28, 506, 180, 14 }, "linear");

        // The range straddles 0, and the value is below it, for the bipolar fill named in the
        // caption.
        auto& bip = board.slider ({ 28, 526, 180, 24 }, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox, -100.0, 100.0, -40.0);
        paintAt (g, bip, host);
        caption (g, { 28, 552, 180, 14 }, "bipolar (fills from 0)");

        auto& off = board.slider ({ 28, 572, 180, 24 }, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox, 0.0, 1.0, 0.4);
        off.setEnabled (false);
        paintAt (g, off, host);
        caption (g, { 28, 598, 180, 14 }, "disabled");

        auto& boxed = board.slider ({ 28, 620, 180, 44 }, juce::Slider::LinearHorizontal, juce::Slider::TextBoxBelow, 20.0, 20000.0, 440.0, 1.0);
        // Skews the 20 to 20000 range so that 1000 sits at the track's midpoint, with 440 just
        // left of centre.
        boxed.setSkewFactorFromMidPoint (1000.0);
        boxed.setTextValueSuffix (" Hz");
        // A 90 by 20 read-only text box under the track; the 44 px height leaves room for it.
        boxed.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 90, 20);
        paintAt (g, boxed, host);
        caption (g, { 28, 668, 180, 14 }, "with text box");

        auto& vert = board.slider ({ 236, 480, 28, 150 }, juce::Slider::LinearVertical, juce::Slider::NoTextBox, 0.0, 1.0, 0.7);
        paintAt (g, vert, host);
        auto& vertBip = board.slider ({ 272, 480, 28, 150 }, juce::Slider::LinearVertical, juce::Slider::NoTextBox, -1.0, 1.0, 0.45);
        paintAt (g, vertBip, host);
        caption (g, { 224, 634, 90, 14 }, "vertical");

        auto& bar = board.slider ({ 330, 480, 170, 24 }, juce::Slider::LinearBar, juce::Slider::TextBoxLeft, 0.0, 100.0, 62.0, 1.0);
        bar.setTextValueSuffix (" %");
        paintAt (g, bar, host);
        caption (g, { 330, 506, 170, 14 }, "bar");

        auto& barCol = board.slider ({ 330, 526, 170, 24 }, juce::Slider::LinearBar, juce::Slider::TextBoxLeft, 0.0, 100.0, 35.0, 1.0);
        barCol.setTextValueSuffix (" %");
        // Overrides only the track colour, at 55 % alpha.
        barCol.setColour (juce::Slider::trackColourId, vx::colours::sage.withAlpha (0.55f));
        paintAt (g, barCol, host);
        caption (g, { 330, 552, 170, 14 }, "bar, own colour");

        auto& barOff = board.slider ({ 330, 572, 170, 24 }, juce::Slider::LinearBar, juce::Slider::TextBoxLeft, 0.0, 100.0, 80.0, 1.0);
        barOff.setTextValueSuffix (" %");
        barOff.setEnabled (false);
        paintAt (g, barOff, host);
        caption (g, { 330, 598, 170, 14 }, "bar, disabled");

        // Vertical bar style with no text box, at 40 % of a 0 to 1 range.
        auto& barVert = board.slider ({ 520, 480, 30, 150 }, juce::Slider::LinearBarVertical, juce::Slider::NoTextBox, 0.0, 1.0, 0.4);
        paintAt (g, barVert, host);
        caption (g, { 500, 634, 70, 14 }, "bar vertical");
    }

    heading (g, 600, 456, "LABELS AND MENU");
    {
        auto& label = board.add<juce::Label> ({ 600, 480, 130, 20 }, "label", "Control label");
        label.setFont (vx::archivoFont (13.0f));
        paintAt (g, label, host);
        auto& own = board.add<juce::Label> ({ 600, 502, 130, 20 }, "own", "Own colour");
        own.setFont (vx::archivoFont (13.0f));
        own.setColour (juce::Label::textColourId, vx::colours::accentBright);
        paintAt (g, own, host);
        auto& off = board.add<juce::Label> ({ 600, 524, 130, 20 }, "off", "Disabled label");
        off.setFont (vx::archivoFont (13.0f));
        off.setEnabled (false);
        paintAt (g, off, host);

        // The popup menu background with a header, items, a highlighted and a ticked row.
        auto& lf = board.lookAndFeel;
        const juce::Rectangle<int> menu (740, 480, 140, 150);
        // The save lasts to the end of this block, so the captions after it are drawn without the
        // menu's origin or clip.
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (menu.getPosition());
        // Keeps every menu drawing call inside the 140 by 150 menu area.
        g.reduceClipRegion (0, 0, menu.getWidth(), menu.getHeight()); // the menu's own window
        lf.drawPopupMenuBackground (g, menu.getWidth(), menu.getHeight());
        lf.drawPopupMenuSectionHeader (g, { 0, 4, 140, 22 }, "Factory");
        // JUCE's argument order is separator, active, highlighted, ticked, has submenu. So Init is
        // ticked, Slow Orbit highlighted, and User has a submenu.
        lf.drawPopupMenuItem (g, { 1, 28, 138, 24 }, false, true, false, true, false, "Init", {}, nullptr, nullptr);
        lf.drawPopupMenuItem (g, { 1, 52, 138, 24 }, false, true, true, false, false, "Slow Orbit", {}, nullptr, nullptr);
        lf.drawPopupMenuItem (g, { 1, 76, 138, 24 }, false, true, false, false, true, "User", {}, nullptr, nullptr);
        // A 10 px separator row between the items at 76 to 100 and the last item at 112.
        lf.drawPopupMenuItem (g, { 1, 100, 138, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        // Drawn with isActive false, so "Save as..." shows as a greyed item.
        lf.drawPopupMenuItem (g, { 1, 112, 138, 24 }, false, false, false, false, false, "Save as...", {}, nullptr, nullptr);
    }
    caption (g, { 600, 548, 130, 14 }, "labels");
    caption (g, { 740, 634, 140, 14 }, "popup menu");
}

//==============================================================================
VORL_GALLERY_SECTION (widgets, 900, 464)
{
    Board board (900, 464);
    auto& host = board.host;

    // Indexed by kind number up to IconButton::numKinds − 1, so numKinds must not be larger than
    // this array's thirteen entries.
    const char* kindNames[] = { "undo", "redo", "up", "down", "left", "right", "save",
                                "dice", "info", "power", "folder", "plus", "cross" };

    // ---- Icon glyphs: on a card with the pill at 28 and 22 px, without at 18 px; on dark.
    card (g, { 12, 12, 876, 232 });
    heading (g, 28, 22, "ICON BUTTONS");

    // Each kind gets a 64 px column from x 28; the last starts at 28 + 12 × 64 = 796.
    for (int k = 0; k < vx::IconButton::numKinds; ++k)
    {
        const int x = 28 + k * 64;
        // The offsets 10, 13 and 15 centre the 28, 22 and 18 px buttons on the same line, x + 24.
        auto& big = board.add<vx::IconButton> ({ x + 10, 46, 28, 28 }, kindNames[k], k);
        paintAt (g, big, host);
        auto& mid = board.add<vx::IconButton> ({ x + 13, 82, 22, 22 }, kindNames[k], k);
        paintAt (g, mid, host);
        auto& small = board.add<vx::IconButton> ({ x + 15, 112, 18, 18 }, kindNames[k], k);
        paintAt (g, small, host);
        caption (g, { x - 4, 134, 56, 14 }, kindNames[k]);
    }

    // States of one icon: hovered, pressed, toggled, disabled, no pill.
    {
        struct IconCase { const char* caption; bool hovered, down, toggled, enabled, pill; };
        const IconCase states[] = {
            { "normal", false, false, false, true, true },
            { "hovered", true, false, false, true, true },
            { "pressed", true, true, false, true, true },
            { "toggled", false, false, true, true, true },
            { "disabled", false, false, false, false, true },
            { "no pill", false, false, false, true, false },
        };
        for (int i = 0; i < 6; ++i)
        {
            const int x = 28 + i * 70;
            // The same kind for every state, so only the state differs across the row.
            auto& b = board.add<vx::IconButton> ({ x + 17, 162, 28, 28 }, "dice", (int) vx::IconButton::dice);
            b.setToggleState (states[i].toggled, juce::dontSendNotification);
            b.setEnabled (states[i].enabled);
            // Only the last case turns the "vxIconPill" property off.
            b.getProperties().set ("vxIconPill", states[i].pill);
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (b.getPosition());
            // paintButton is called directly to force hovered and down. The button is a direct
            // child of host, so getPosition is its place in the section.
            b.paintButton (g, states[i].hovered, states[i].down);
        }
        // The captions go in a loop of their own, after all six buttons.
        for (int i = 0; i < 6; ++i)
            caption (g, { 28 + i * 70, 196, 62, 14 }, states[i].caption);
    }

    darkBand (g, { 470, 156, 402, 44 });
    {
        auto& strip = board.darkStrip ({ 470, 156, 402, 44 });
        // Kind numbers into kindNames: undo, redo, up, down, save, dice and folder.
        const int kinds[] = { 0, 1, 2, 3, 6, 7, 10 };
        for (int i = 0; i < 7; ++i)
        {
            auto& b = board.addTo<vx::IconButton> (strip, { 12 + i * 34, 9, 26, 26 }, "icon", kinds[i]);
            // Only the seventh, folder, is disabled, and only i 1, redo, is painted hovered, as
            // the caption below says.
            b.setEnabled (i != 6);
            juce::Graphics::ScopedSaveState save (g);
            // The parent is the strip, so the strip's offset has to be added.
            g.setOrigin (positionInHost (b, host));
            b.paintButton (g, i == 1, false);
        }
    }
    caption (g, { 470, 204, 402, 14 }, "on dark: no pill; redo hovered, folder disabled");

    // ---- Choice rows, toggle rows and Vary sliders
    card (g, { 12, 256, 876, 196 });
    heading (g, 28, 266, "CHOICE BUTTONS");
    {
        // Built with false, the row is driven by select. The rows built with true are the ones
        // captioned as toggle rows, and their buttons are set one by one through getButton.
        auto& wave = board.add<vx::ChoiceButtons> ({ 28, 292, 300, 24 },
                                                    juce::StringArray { "Sine", "Tri", "Saw", "Square", "Pulse" }, false);
        wave.select (2);
        paintAt (g, wave, host);
        caption (g, { 28, 320, 300, 14 }, "choice row: third selected");

        auto& sync = board.add<vx::ChoiceButtons> ({ 28, 344, 160, 24 }, juce::StringArray { "FREE", "SYNC" }, false);
        sync.select (1);
        paintAt (g, sync, host);
        caption (g, { 28, 372, 160, 14 }, "two options");

        auto& sMB = board.add<vx::ChoiceButtons> ({ 210, 344, 96, 24 }, juce::StringArray { "S", "M", "B" }, true);
        // Sets the toggle straight on the button, without notification, so only M is shown on.
        sMB.getButton (1)->setToggleState (true, juce::dontSendNotification);
        paintAt (g, sMB, host);
        caption (g, { 200, 372, 116, 14 }, "toggle row: M on");

        auto& off = board.add<vx::ChoiceButtons> ({ 28, 396, 200, 24 }, juce::StringArray { "Low", "Mid", "High" }, false);
        off.select (0);
        // Disabled after selecting, so it shows the greyed look with Low still picked.
        off.setEnabled (false);
        paintAt (g, off, host);
        caption (g, { 28, 424, 200, 14 }, "disabled");

        auto& sMBDark = board.add<vx::ChoiceButtons> ({ 240, 396, 96, 24 }, juce::StringArray { "S", "M", "B" }, true);
        sMBDark.getButton (0)->setToggleState (true, juce::dontSendNotification);
        sMBDark.getButton (2)->setToggleState (true, juce::dontSendNotification);
        paintAt (g, sMBDark, host);
        caption (g, { 230, 424, 116, 14 }, "S and B on");
    }

    heading (g, 380, 266, "VARY SLIDERS");
    {
        struct VaryCase { int role; float range; float live; const char* caption; int size; };
        const VaryCase cases[] = {
            { 0, 0.0f, 0.0f, "no range", 96 },
            { 0, 0.25f, 0.6f, "range 25 %", 96 },
            { 1, 0.5f, -0.8f, "range 50 %", 78 },
            { 2, 0.1f, 0.0f, "small, 10 %", 60 },
        };
        int x = 380;
        for (const auto& c : cases)
        {
            // Centres each knob vertically in a 96 px band from y 300. A 78 px knob sits at 300 +
            // 9 = 309.
            auto& s = board.add<vx::VarySlider> ({ x, 300 + (96 - c.size) / 2, c.size, c.size });
            s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            s.setRange (0.0, 1.0);
            s.setValue (0.55, juce::dontSendNotification);
            s.setDoubleClickReturnValue (true, 0.5);
            s.getProperties().set ("vxKnobRole", c.role);
            const float range = c.range, live = c.live;
            // Fixed range and live values are captured by copy, so each slider keeps its own
            // case's numbers. setVaryRange ignores what it is given.
            s.getVaryRange = [range] { return range; };
            s.setVaryRange = [] (float) {};
            s.getVaryLive = [live] { return live; };
            s.timerCallback(); // mirror the range and live offset into the properties
            paintAt (g, s, host);

            g.setColour (vx::colours::label);
            g.setFont (vx::archivoFont (11.5f));
            // The slider's varyText goes on a fixed line at y 404, 10 px wider than the knob on
            // each side, with the caption under it.
            g.drawText (s.varyText(), x - 10, 404, c.size + 20, 16, juce::Justification::centred, false);
            caption (g, { x - 10, 422, c.size + 20, 14 }, c.caption);
            // Advances by size plus 28: 380, 504, 628, 734.
            x += c.size + 28;
        }
    }
}
