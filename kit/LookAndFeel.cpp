/*
 * Styles the kit's standard JUCE controls: the constructor sets the Archivo typeface and a full
 * colour table, getTypefaceForFont maps the default sans-serif font to Archivo faces, and the draw
 * methods paint buttons, toggle switches, combo boxes, labels, menus and sliders by hand. Most
 * painters scale their alpha by an enabled factor through times(), and several choose a lighter
 * flat look when isOnDark holds for the component. Rotary sliders are turned into a KnobState by
 * makeKnobState and drawn by drawKnob. A button painted during a live window resize gets a
 * LiveResizeStandIn, so later paints in the drag can reuse a stretched picture.
 */
#include "LookAndFeel.h"

#include "HelpBar.h"
#include "KnobPainter.h"
#include "LiveResize.h"
#include "Theme.h"

#include <cmath>

namespace vx
{

namespace
{
    // Float width of the text in the font; used to shrink button text to fit and to size toggle
    // buttons.
    float textWidth (const juce::Font& font, const juce::String& text) { return font.getStringWidthFloat (text); }

    // Multiplies the colour's alpha by e, the enabled factor: an opaque colour with e = 0.45 comes
    // out at 0.45 alpha, which fades a disabled control.
    juce::Colour times (juce::Colour c, float e) { return c.withMultipliedAlpha (e); }

    // The face of a text button: a rounded rectangle whose corners on connected sides are square.
    struct ButtonFace
    {
        // Radius used for every corner that stays rounded.
        float corner = 0.0f;
        // Which corners are rounded; addRoundedRectangle draws a false corner square.
        bool tl = true, tr = true, bl = true, br = true;

        // Width and height are clamped at zero, because callers pass sizes such as l - 1 that go
        // negative on a button only a pixel or two wide.
        juce::Path operator() (float x, float y, float w, float h) const
        {
            juce::Path p;
            p.addRoundedRectangle (x, y, juce::jmax (w, 0.0f), juce::jmax (h, 0.0f), corner, corner, tl, tr, bl, br);
            return p;
        }

        // Same face for a rectangle.
        juce::Path operator() (juce::Rectangle<float> r) const { return (*this) (r.getX(), r.getY(), r.getWidth(), r.getHeight()); }
    };

    // Linear vertical gradient: both ends share x = 0, so the colour depends only on y.
    juce::ColourGradient vertical (juce::Colour top, float y0, juce::Colour bottom, float y1)
    {
        return juce::ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false);
    }
} // namespace

//==============================================================================
LookAndFeel::LookAndFeel (juce::Colour accentColour)
    : accent (accentColour)
{
    // The default sans-serif face is replaced only when archivoRegularTypeface returns a face;
    // otherwise JUCE's default stays.
    if (auto face = archivoRegularTypeface())
        setDefaultSansSerifTypeface (face);

    // setColourScheme resets the colour ids from the scheme, so it has to come before the
    // setColour calls below, which override single ids.
    setColourScheme ({ colours::background, colours::surface, colours::raised, outline, baseText,
                       colours::accent, baseText, colours::highlightFill, baseText });

    // Fully transparent; hides the slider text box and combo box frames, which this class draws
    // itself or leaves undrawn.
    const juce::Colour transparent (0x00000000);

    setColour (juce::ResizableWindow::backgroundColourId, colours::background);
    setColour (juce::DocumentWindow::textColourId, baseText);
    setColour (juce::Label::textColourId, colours::label);
    setColour (juce::Label::backgroundWhenEditingColourId, colours::raised);
    setColour (juce::Label::textWhenEditingColourId, baseText);
    setColour (juce::Label::outlineWhenEditingColourId, colours::accent);
    setColour (juce::Slider::rotarySliderFillColourId, colours::accent);
    setColour (juce::Slider::rotarySliderOutlineColourId, colours::track);
    setColour (juce::Slider::trackColourId, colours::accent);
    setColour (juce::Slider::backgroundColourId, colours::well);
    setColour (juce::Slider::thumbColourId, colours::raised);
    setColour (juce::Slider::textBoxTextColourId, colours::label);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    setColour (juce::Slider::textBoxHighlightColourId, colours::accent.withAlpha ((juce::uint8) 0x59));
    setColour (juce::TextButton::buttonColourId, colours::raised);
    setColour (juce::TextButton::buttonOnColourId, colours::accent);
    setColour (juce::TextButton::textColourOffId, colours::text);
    setColour (juce::TextButton::textColourOnId, colours::textStrong);
    setColour (juce::ToggleButton::textColourId, colours::label);
    setColour (juce::ToggleButton::tickColourId, colours::accent);
    setColour (juce::ToggleButton::tickDisabledColourId, colours::textDisabled);
    setColour (juce::ComboBox::backgroundColourId, transparent);
    setColour (juce::ComboBox::outlineColourId, transparent);
    setColour (juce::ComboBox::textColourId, colours::text);
    setColour (juce::ComboBox::arrowColourId, colours::label);
    setColour (juce::ComboBox::buttonColourId, colours::raised);
    setColour (juce::PopupMenu::backgroundColourId, colours::menu);
    setColour (juce::PopupMenu::textColourId, colours::text);
    setColour (juce::PopupMenu::headerTextColourId, colours::textMuted);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colours::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, colours::textStrong);
    setColour (juce::TextEditor::backgroundColourId, colours::raised);
    setColour (juce::TextEditor::textColourId, baseText);
    setColour (juce::TextEditor::outlineColourId, colours::hairline);
    setColour (juce::TextEditor::focusedOutlineColourId, colours::accent);
    setColour (juce::TextEditor::highlightColourId, colours::accent.withAlpha ((juce::uint8) 0x4c));
    setColour (juce::CaretComponent::caretColourId, baseText);
    setColour (juce::AlertWindow::backgroundColourId, colours::surface);
    setColour (juce::AlertWindow::textColourId, baseText);
    setColour (juce::AlertWindow::outlineColourId, colours::hairline);
    setColour (juce::TooltipWindow::backgroundColourId, colours::tooltip);
    setColour (juce::TooltipWindow::textColourId, colours::textStrong);
    setColour (juce::TooltipWindow::outlineColourId, colours::helpBar);
    setColour (juce::ScrollBar::thumbColourId, colours::border.withAlpha ((juce::uint8) 0x99));
    setColour (juce::ListBox::backgroundColourId, colours::surface);
    setColour (juce::ListBox::outlineColourId, transparent);
    setColour (juce::TabbedButtonBar::tabTextColourId, colours::textMuted);
    setColour (juce::TabbedButtonBar::frontTextColourId, baseText);
    setColour (juce::TabbedComponent::outlineColourId, colours::hairline);
    setColour (juce::GroupComponent::outlineColourId, colours::hairline);
    setColour (juce::GroupComponent::textColourId, colours::textMuted);
}

LookAndFeel::~LookAndFeel() = default;

//==============================================================================
juce::Typeface::Ptr LookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only the default sans-serif name is remapped. Italic is checked before bold, so a bold
    // italic font gets the italic face. Each check falls through to the next when its face is
    // missing, and any other typeface name goes to the base class.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
    {
        if (font.isItalic())
            if (auto face = archivoItalicTypeface())
                return face;

        if (font.isBold())
            if (auto face = archivoMediumTypeface())
                return face;

        if (auto face = archivoRegularTypeface())
            return face;
    }

    return juce::LookAndFeel::getTypefaceForFont (font);
}

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                        bool hovered, bool pressed)
{
    // A button painted while its window is being resized is shown from a stretched picture at
    // the later sizes of the drag (from its next paint on) instead of being drawn anew at each.
    if (button.getCachedComponentImage() == nullptr && isResizeLive (button))
        button.setCachedComponentImage (new LiveResizeStandIn (button));

    // Floating-point size used for all the geometry below.
    const float W = (float) button.getWidth();
    const float H = (float) button.getHeight();
    const bool toggled = button.getToggleState();
    // The lit property tints a button toward the accent even when it isn't toggled.
    const bool lit = propertyBool (button, props::lit, false);
    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();
    const bool connected = left || right || top || bottom;
    const bool enabled = button.isEnabled();
    // Enabled factor: 0.45 for a disabled button, multiplied into most fills and outlines below.
    const float e = enabled ? 1.0f : 0.45f;

    ButtonFace face;
    // Connected buttons get a small radius, 0.3 H capped at 6; free-standing ones become a pill
    // with radius H / 2. For H = 24 that gives 6 when connected and 12 when free.
    face.corner = connected ? juce::jmin (0.3f * H, 6.0f) : 0.5f * H;
    // A corner is square when either side it touches is connected; a button connected on its left
    // gets square top-left and bottom-left corners.
    face.tl = ! (left || top);
    face.tr = ! (right || top);
    face.bl = ! (left || bottom);
    face.br = ! (right || bottom);

    // The face is drawn at a half-pixel offset so 1 px strokes land on pixel centres. m takes one
    // more row off a free-standing button, and that row is where the shadow or highlight below the
    // face goes. For H = 24: h1 = 23, m = 22 free and 23 connected.
    const float l = juce::jmax (W - 1.0f, 0.0f);
    const float h1 = juce::jmax (H - 1.0f, 0.0f);
    const float m = juce::jmax (h1 - (connected ? 0.0f : 1.0f), 0.0f);

    const juce::PathStrokeType line (1.0f);

    // Dark background: a flat face, accent when toggled, darkened when pressed or brightened when
    // hovered, with a faint white inner outline.
    if (isOnDark (&button))
    {
        auto colour = toggled ? colours::accent : colours::faceOnDark;
        if (pressed)
            colour = colour.darker (0.15f);
        else if (hovered)
            colour = colour.brighter (0.12f);

        g.setColour (times (colour, e));
        g.fillPath (face (0.5f, 0.5f, l, m));
        g.setColour (juce::Colours::white.withAlpha (0.08f * e));
        g.strokePath (face (1.0f, 1.0f, l - 1.0f, m - 1.0f), line);
    }
    else if ((button.isColourSpecified (juce::TextButton::buttonOnColourId) && (toggled || lit))
             || (button.isColourSpecified (juce::TextButton::buttonColourId) && ! toggled))
    {
        // Explicit colours: the on colour is used when toggled or lit and specified, otherwise the
        // passed backgroundColour, which is reached with buttonColourId specified and the button
        // not toggled.
        juce::Colour colour;
        if (button.isColourSpecified (juce::TextButton::buttonOnColourId) && (toggled || lit))
        {
            colour = button.findColour (juce::TextButton::buttonOnColourId);
            // Lit but not toggled shows the on colour at partial alpha, so it reads as a weaker on
            // state.
            if (! toggled)
                colour = colour.withAlpha ((juce::uint8) 0x73);
        }
        else
        {
            // A lit button whose on colour isn't specified gets its background mixed a quarter of
            // the way to the accent.
            colour = lit ? backgroundColour.interpolatedWith (colours::accent, 0.25f) : backgroundColour;
        }

        if (pressed)
            colour = colour.darker (0.12f);
        else if (hovered)
            colour = colour.brighter (0.08f);

        g.setColour (times (colour, e));
        g.fillPath (face (0.5f, 0.5f, l, m));
        g.setColour (colours::shadow.withAlpha (0.576f * e));
        g.strokePath (face (1.0f, 1.0f, l - 1.0f, m - 1.0f), line);
    }
    else if (toggled && ! enabled)
    {
        // Toggled and disabled: a well colour with an accent tint and accent outline, drawn
        // without the e fade. A connected button fills its whole bounds so neighbours meet edge to
        // edge.
        const auto r = connected ? juce::Rectangle<float> (0.0f, 0.0f, W, H) : juce::Rectangle<float> (0.5f, 0.5f, l, m);
        g.setColour (colours::well.interpolatedWith (colours::accent, 0.1f));
        g.fillPath (face (r));
        g.setColour (colours::accent.withAlpha ((juce::uint8) 0x73));
        g.strokePath (face (r.reduced (0.75f)), line);
    }
    else if (! toggled && connected)
    {
        // Unpressed connected segment: a flat well face, a hairline outline and a dark inner
        // shadow along the top, clipped inside the outline and min(0.3 H, 5) px tall.
        auto colour = colours::well;
        if (lit)
            colour = colour.interpolatedWith (colours::accent, 0.25f);
        if (hovered)
            colour = colour.brighter (0.04f);

        g.setColour (times (colour, e));
        g.fillPath (face (0.0f, 0.0f, W, H));
        g.setColour (times (colours::hairline, e));
        g.strokePath (face (0.5f, 0.5f, W - 1.0f, H - 1.0f), line);

        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (face (1.0f, 1.0f, W - 2.0f, H - 2.0f));
        g.setGradientFill (vertical (juce::Colours::black.withAlpha (0.34f * e), 0.0f,
                                     juce::Colours::transparentBlack, juce::jmin (0.3f * H, 5.0f)));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, W, H));
    }
    else if (! toggled && ! pressed)
    {
        // Raised free-standing button: two dark fills shifted down and right make the drop shadow,
        // then a vertical gradient face, an outline and a white sheen over the top 45% of the
        // face.
        g.setColour (juce::Colours::black.withAlpha (0.22f * e));
        g.fillPath (face (1.1f, 2.3f, l, m));
        g.setColour (juce::Colours::black.withAlpha (0.38f * e));
        g.fillPath (face (0.8f, 1.4f, l, m));

        auto faceTop = colours::raisedTop;
        auto faceBottom = colours::raisedBottom;
        if (lit)
        {
            faceTop = faceTop.interpolatedWith (colours::accentBright, 0.3f);
            faceBottom = faceBottom.interpolatedWith (colours::accent, 0.3f);
        }
        if (hovered)
        {
            faceTop = faceTop.brighter (0.03f);
            faceBottom = faceBottom.brighter (0.03f);
        }

        g.setGradientFill (vertical (times (faceTop, e), 0.5f, times (faceBottom, e), m + 0.5f));
        g.fillPath (face (0.5f, 0.5f, l, m));
        // Hovering swaps the outline for a brighter border colour.
        g.setColour (times (hovered ? colours::border.withAlpha (0.7f) : colours::raisedOutline, e));
        g.strokePath (face (1.0f, 1.0f, l - 1.0f, m - 1.0f), line);

        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (face (1.5f, 1.5f, l - 2.0f, m - 2.0f));
        g.setGradientFill (vertical (juce::Colours::white.withAlpha (0.1f * e), 0.5f,
                                     juce::Colours::transparentBlack, 0.45f * m + 0.5f));
        g.fillRect (juce::Rectangle<float> (0.5f, 0.5f, l, m));
    }
    else
    {
        // Sunken: toggled and enabled (the copper face), or pressed while free-standing.
        const auto faceTop = toggled ? juce::Colour (hovered ? 0xffefc497 : 0xffe5b484) : colours::pressedTop;
        const auto faceBottom = toggled ? juce::Colour (0xff96552d) : colours::pressedBottom;

        // Only a free-standing button draws a faint light line one pixel below the face, in the
        // row that m leaves free.
        if (! connected)
        {
            g.setColour (colours::white.withAlpha (0.07f * e));
            g.fillPath (face (0.5f, 1.5f, l, m));
        }

        // Kept so the same path serves as the fill and as the clip for the inner shading.
        const auto facePath = face (0.5f, 0.5f, l, m);
        g.setGradientFill (vertical (times (faceTop, e), 0.5f, times (faceBottom, e), m + 0.5f));
        g.fillPath (facePath);

        {
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (facePath);
            // A toggled face gets a highlight over its upper half and a bright 1 px top edge. A
            // pressed face gets a 4 px dark shadow at the top, so it reads as pushed in.
            if (toggled)
            {
                g.setGradientFill (vertical (juce::Colours::white.withAlpha (0.22f * e), 0.5f,
                                             juce::Colours::transparentBlack, m / 2.0f + 0.5f));
                g.fillRect (juce::Rectangle<float> (0.5f, 0.5f, l, m / 2.0f));
                g.setColour (juce::Colour (0xfff3c08e).withAlpha (0.8f * e));
                g.fillRect (juce::Rectangle<float> (0.5f, 0.5f, l, 1.0f));
            }
            else
            {
                g.setGradientFill (vertical (juce::Colours::black.withAlpha (0.22f * e), 0.5f,
                                             juce::Colours::transparentBlack, 4.5f));
                g.fillRect (juce::Rectangle<float> (0.5f, 0.5f, l, 4.0f));
            }
        }

        // Outline is a darkened deep accent on the copper face, the border colour when pressed.
        const auto outlineColour = toggled ? colours::accentDeep.darker (0.25f) : colours::border;
        g.setColour (outlineColour.withMultipliedAlpha (0.8f * e));
        g.strokePath (face (1.0f, 1.0f, l - 1.0f, m - 1.0f), line);
    }

    // The focus ring uses h1 rather than m, so on a free-standing button it also covers the
    // reserved bottom row; it is drawn over whichever face was painted.
    if (button.hasKeyboardFocus (false))
    {
        g.setColour (colours::accent);
        g.strokePath (face (0.5f, 0.5f, l, h1), juce::PathStrokeType (1.2f));
    }
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // Text height is 0.52 of the button height, kept within 9..13; height 20 gives 10.4.
    const float size = juce::jlimit (9.0f, 13.0f, (float) buttonHeight * 0.52f);
    auto font = archivoFont (size);
    const float avail = (float) button.getWidth() * 0.86f;
    const float width = textWidth (font, button.getButtonText());

    // Wider text is scaled down so it fits 86% of the width, with 8 as the floor. Width 100 allows
    // 86; text 120 wide at 10.4 would need 7.45, so it gets 8.
    if (avail > 0.0f && width > avail)
        font = archivoFont (juce::jmax (avail * size / width, 8.0f));

    return font;
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool pressed)
{
    const float W = (float) button.getWidth();
    const float H = (float) button.getHeight();
    const bool toggled = button.getToggleState();
    // Unlike the background, lit here also covers toggled.
    const bool lit = toggled || propertyBool (button, props::lit, false);
    const bool onDark = isOnDark (&button);
    const bool enabled = button.isEnabled();
    const bool connected = button.getConnectedEdgeFlags() != 0;

    // Explicit on and off text colours win; then text picked for contrast against a specified on
    // colour; then dark and light defaults.
    juce::Colour colour;
    if (toggled && button.isColourSpecified (juce::TextButton::textColourOnId))
        colour = button.findColour (juce::TextButton::textColourOnId);
    else if (! toggled && button.isColourSpecified (juce::TextButton::textColourOffId))
        colour = button.findColour (juce::TextButton::textColourOffId);
    else if (lit && button.isColourSpecified (juce::TextButton::buttonOnColourId))
        colour = button.findColour (juce::TextButton::buttonOnColourId).getPerceivedBrightness() > 0.55f
                     ? juce::Colour (0xff111215) : colours::textStrong;
    else if (onDark)
        colour = colours::textStrong;
    else
        colour = toggled ? juce::Colour (0xff1c130c) : colours::text;

    // A toggled disabled button on a light background keeps muted text at full alpha, in line with
    // its face at 561, which isn't faded either.
    const bool toggledDisabledOnLight = toggled && ! enabled && ! onDark;
    if (toggledDisabledOnLight)
        colour = colours::textMuted;

    const float alpha = enabled || toggledDisabledOnLight ? 1.0f : 0.5f;
    g.setColour (colour.withMultipliedAlpha (alpha));

    const auto text = button.getButtonText();

    // The two arrow labels are drawn as stroked chevrons instead of glyphs, pointing by the sign
    // of d and dropped 1 px while pressed. For a 25 x 25 button m = 4 and the stroke is max(1.28,
    // 1.4) = 1.4.
    if (text == "<" || text == ">")
    {
        const float m = 0.16f * juce::jmin (W, H);
        const float cy = H / 2.0f + (pressed ? 1.0f : 0.0f);
        const float d = text == "<" ? -1.0f : 1.0f;
        juce::Path chevron;
        chevron.startNewSubPath (W / 2.0f - d * m / 2.0f, cy - m);
        chevron.lineTo (W / 2.0f + d * m / 2.0f, cy);
        chevron.lineTo (W / 2.0f - d * m / 2.0f, cy + m);
        g.strokePath (chevron, juce::PathStrokeType (juce::jmax (0.32f * m, 1.4f), juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
        return;
    }

    g.setFont (getTextButtonFont (button, button.getHeight()));

    const bool compact = propertyBool (button, props::compactChoice, false);
    const int w = button.getWidth(), h = button.getHeight();
    // Compact buttons get a thin inset of H / 12, at least 1; others get min(h / 2, 8).
    const int inset = compact ? juce::jmax (1, juce::roundToInt (H / 12.0f)) : juce::jmin (h / 2, 8);
    int areaHeight = juce::jmax (h - 2, 0);
    // Free-standing light buttons lose one more row, matching the shorter face from m in
    // drawButtonBackground, so the text stays centred on the face.
    if (! connected && ! onDark)
        areaHeight = juce::jmax (areaHeight - 1, 0);

    // The text moves down 1 px while pressed, with the sunken face. Compact buttons allow no
    // horizontal squeeze (scale 1.0); others may squeeze to 0.8.
    g.drawFittedText (displayCase (text), inset, 1 + (pressed ? 1 : 0), juce::jmax (w - 2 * inset, 0), areaHeight,
                      juce::Justification::centred, 1, compact ? 1.0f : 0.8f);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool hovered, bool)
{
    const float W = (float) button.getWidth();
    const float H = (float) button.getHeight();
    const float e = button.isEnabled() ? 1.0f : 0.45f;
    const bool hasText = button.getButtonText().isNotEmpty();

    // f is the switch height, 0.62 H within 8..14; the track is 1.8 f long but no wider than W -
    // 2. For H = 20: f = 12.4 and sw = 22.32.
    const float f = juce::jlimit (8.0f, 14.0f, 0.62f * H);
    const float sw = juce::jmin (W - 2.0f, 1.8f * f);
    // With text the switch sits at the left edge, leaving room for the label; without text it is
    // centred.
    const float x0 = hasText ? 2.0f : W / 2.0f - sw / 2.0f;
    const float y0 = H / 2.0f - f / 2.0f;
    const float corner = f / 2.0f;

    const bool on = button.getToggleState();
    const auto onColour = button.isColourSpecified (juce::ToggleButton::tickColourId)
                              ? button.findColour (juce::ToggleButton::tickColourId) : colours::accent;

    g.setColour (times (on ? onColour : colours::track, e));
    g.fillRoundedRectangle (x0, y0, sw, f, corner);

    g.setColour (times (on ? onColour.darker (0.35f) : hovered ? colours::border : colours::switchOutline, e));
    g.drawRoundedRectangle (x0 + 0.5f, y0 + 0.5f, sw - 1.0f, f - 1.0f, corner, 1.0f);

    // The thumb is 3 px smaller than the track height and centred f / 2 in from whichever end
    // matches the toggle state.
    const float k = f - 3.0f;
    const float kx = (on ? x0 + sw - f / 2.0f : x0 + f / 2.0f) - k / 2.0f;
    const float ky = H / 2.0f - k / 2.0f;
    g.setColour (colours::shadow.withAlpha (0.8f * e));
    g.fillEllipse (kx, ky + 0.8f, k, k);
    g.setGradientFill (vertical (times (colours::thumbTop, e), ky, times (colours::thumbBottom, e), ky + k));
    g.fillEllipse (kx, ky, k, k);

    if (button.hasKeyboardFocus (false))
    {
        g.setColour (colours::accent);
        g.drawRoundedRectangle (x0 - 2.0f, y0 - 2.0f, sw + 4.0f, f + 4.0f, corner + 2.0f, 1.0f);
    }

    if (hasText)
    {
        g.setColour (times (button.findColour (juce::ToggleButton::textColourId), e));
        // Label size is min(0.62 H, 12.5 times max(H / 22, 1)), clamped to 9..30; for H = 20 that
        // is min(12.4, 12.5) = 12.4.
        g.setFont (archivoFont (juce::jlimit (9.0f, 30.0f, juce::jmin (0.62f * H, 12.5f * juce::jmax (H / 22.0f, 1.0f)))));
        // The label starts 9 px past the switch and takes the rest of the width, single line.
        g.drawFittedText (button.getButtonText(),
                          juce::roundToInt (sw + 9.0f), 0, juce::roundToInt (juce::jmax (W - sw - 9.0f, 0.0f)), juce::roundToInt (H),
                          juce::Justification::centredLeft, 1, 0.8f);
    }
}

void LookAndFeel::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    // Width is the text at 12.5 plus 36 px for the switch and the gap; the position and height are
    // kept.
    const int width = juce::roundToInt (textWidth (archivoFont (12.5f), button.getButtonText())) + 36;
    button.setBounds (button.getX(), button.getY(), width, button.getHeight());
}

//==============================================================================
juce::Font LookAndFeel::getAlertWindowTitleFont()   { return archivoFont (15.0f, true); }
juce::Font LookAndFeel::getAlertWindowMessageFont() { return archivoFont (12.5f); }
juce::Font LookAndFeel::getAlertWindowFont()        { return archivoFont (12.5f); }

//==============================================================================
void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Menu background with a 1 px hairline frame.
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (colours::hairline);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font LookAndFeel::getPopupMenuFont() { return archivoFont (13.5f); }

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    // Headers use a bold face at the menu font height, sit bottom-left in the lower 80% of their
    // area, indented 12 px.
    g.setFont (archivoFont (getPopupMenuFont().getHeight(), true));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

//==============================================================================
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                int, int, int, int, juce::ComboBox& box)
{
    const float W = (float) width;
    const float H = (float) height;
    // Corner radius min(0.3 H, 5); e fades a disabled box.
    const float c = juce::jmin (0.3f * H, 5.0f);
    const float e = box.isEnabled() ? 1.0f : 0.45f;
    const bool onDark = isOnDark (&box);
    const bool mouseOver = box.isMouseOver (true);

    if (onDark)
    {
        // On dark the box is a flat face, brightened by 0.1 while pressed or 0.06 under the mouse.
        const float t = isButtonDown ? 0.1f : mouseOver ? 0.06f : 0.0f;
        g.setColour (times (colours::faceOnDark.brighter (t), e));
        g.fillRoundedRectangle (0.0f, 0.0f, W, H, c);
    }
    else
    {
        // On light a shadow is drawn one pixel lower, then the gradient face; h2 leaves two rows
        // so the shadow's lower edge shows.
        const float w1 = juce::jmax (W - 1.0f, 0.0f);
        const float h2 = juce::jmax (H - 2.0f, 0.0f);
        g.setColour (colours::shadow.withAlpha (0.32f * e));
        g.fillRoundedRectangle (0.5f, 1.5f, w1, h2, c);
        g.setGradientFill (vertical (times (isButtonDown ? colours::comboPressedTop : colours::comboTop, e), 0.5f,
                                     times (isButtonDown ? colours::comboPressedBottom : colours::comboBottom, e), h2 + 0.5f));
        g.fillRoundedRectangle (0.5f, 0.5f, w1, h2, c);
        g.setColour (times (mouseOver ? colours::border.withAlpha ((juce::uint8) 0xb2) : colours::raisedOutline, e));
        g.drawRoundedRectangle (1.0f, 1.0f, w1 - 1.0f, h2 - 1.0f, c, 1.0f);
    }

    // The arrow appears only when the box is at least 2.4 times as wide as it is tall;
    // positionComboBoxText uses the same test to reserve room for it, so the two must change
    // together.
    if (W >= 2.4f * H)
    {
        const float a = juce::jmin (0.3f * H, 8.0f);
        const float cx = W - a - 6.0f;
        juce::Path arrow;
        arrow.startNewSubPath (cx - 0.42f * a, H / 2.0f - 0.2f * a);
        arrow.lineTo (cx, H / 2.0f + 0.22f * a);
        arrow.lineTo (cx + 0.42f * a, H / 2.0f - 0.2f * a);
        g.setColour (times (onDark ? colours::textStrong : colours::label, e));
        g.strokePath (arrow, juce::PathStrokeType (1.25f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // hasKeyboardFocus(true) also counts focused children, such as the box's text editor.
    if (box.hasKeyboardFocus (true))
    {
        g.setColour (colours::accent);
        g.drawRoundedRectangle (0.5f, 0.5f, W - 1.0f, H - 1.0f, c, 1.2f);
    }
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return archivoFont (juce::jlimit (9.0f, 13.0f, (float) box.getHeight() * 0.52f));
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int W = box.getWidth();
    const int H = box.getHeight();
    // r reserves arrow room, min(H + 2, 20), and i is the side inset, min(W / 10, 8). A centred
    // label moves right by r / 2 so the text stays centred in the space left of the arrow. W =
    // 120, H = 24 gives r = 20, i = 8 and a label 84 wide at x = 8, or x = 18 when centred.
    const int r = ((float) W >= 2.4f * (float) H) ? juce::jmin (H + 2, 20) : 0;
    const int i = juce::jmin (W / 10, 8);
    const bool centred = label.getJustificationType().testFlags (juce::Justification::horizontallyCentred);

    label.setBounds (i + (centred ? r / 2 : 0), 0, W - 2 * i - r, H);
    label.setFont (getComboBoxFont (box));
    // The text colour is set at every layout, so it follows isOnDark for the box.
    label.setColour (juce::Label::textColourId, isOnDark (&box) ? colours::textStrong : colours::text);
    label.setBorderSize (juce::BorderSize<int> (0));
}

//==============================================================================
void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());

    // A label inside a Slider (its value box), when not being edited, gets a mono font at the same
    // height and as many lines as fit the area.
    if (dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr && ! label.isBeingEdited())
    {
        const auto font = monoFont (getLabelFont (label).getHeight());
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        const int lines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
        g.drawFittedText (label.getText(), area, label.getJustificationType(), lines, label.getMinimumHorizontalScale());
        return;
    }

    // Text on a dark background with no explicit colour turns strong and stays on one line; every
    // other case goes to the V2 drawing.
    if (isOnDark (&label) && ! label.isBeingEdited() && ! label.isColourSpecified (juce::Label::textColourId))
    {
        g.setColour (colours::textStrong.withMultipliedAlpha (alpha));
        g.setFont (getLabelFont (label));
        g.drawFittedText (label.getText(), area, label.getJustificationType(), 1, label.getMinimumHorizontalScale());
        return;
    }

    juce::LookAndFeel_V2::drawLabel (g, label);
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    // Only the label font's height is kept; the face is always Archivo regular.
    return archivoFont (label.getFont().getHeight());
}

//==============================================================================
void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float minSliderPos, float maxSliderPos,
                                    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Two- and three-value sliders keep the V4 drawing.
    if (slider.isTwoValue() || slider.isThreeValue())
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const float e = slider.isEnabled() ? 1.0f : 0.5f;
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    // Bar styles: the rounded body is filled again in the value colour, clipped to the value
    // rectangle, so the filled part keeps the body's rounded ends. The rectangle runs from the
    // left edge to sliderPos, or from sliderPos down to the bottom for a vertical bar.
    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        const bool onDark = isOnDark (&slider);
        const juce::Rectangle<float> body (fx, fy, fw, fh);
        g.setColour (onDark ? colours::faceOnDark : colours::well);
        g.fillRoundedRectangle (body, 4.0f);

        const auto value = (style == juce::Slider::LinearBar
                                ? juce::Rectangle<float> (juce::jmin (sliderPos, fx), fy, juce::jmax (sliderPos - fx, 0.0f), fh)
                                : juce::Rectangle<float> (fx, sliderPos, fw, juce::jmax (fh + fy - sliderPos, 0.0f)))
                               .toNearestIntEdges();

        const auto valueColour = (slider.isColourSpecified (juce::Slider::trackColourId)
                                      ? slider.findColour (juce::Slider::trackColourId)
                                      : colours::accent.withAlpha ((juce::uint8) 0x8c))
                                     .withMultipliedAlpha (e);
        {
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (value);
            g.setColour (valueColour);
            g.fillRoundedRectangle (body, 4.0f);
        }

        g.setColour (onDark ? juce::Colours::black.withAlpha ((juce::uint8) 0x4c) : colours::hairline);
        g.drawRoundedRectangle (fx + 0.5f, fy + 0.5f, fw - 1.0f, fh - 1.0f, 4.0f, 1.0f);
        return;
    }

    const bool horizontal = slider.isHorizontal();
    const auto trackRect = horizontal ? juce::Rectangle<float> (fx, fy + fh / 2.0f - 2.0f, fw, 4.0f)
                                      : juce::Rectangle<float> (fx + fw / 2.0f - 2.0f, fy, 4.0f, fh);
    g.setColour (colours::track);
    g.fillRoundedRectangle (trackRect, 2.0f);
    g.setColour (colours::trackEdge.withAlpha ((juce::uint8) 0x40));
    g.drawRoundedRectangle (trackRect, 2.0f, 0.75f);

    const auto& range = slider.getRange();
    // Bipolar defaults to true when the range crosses zero, such as -12..12; the bipolar property
    // overrides that.
    const bool bipolar = propertyBool (slider, props::bipolar, range.getStart() < 0.0 && range.getEnd() > 0.0);

    // Proportion of zero along the travel. The vertical position is measured up from the bottom
    // because a vertical slider grows upward; a linear -12..12 range puts zero at the middle.
    const float zeroProportion = bipolar ? (float) slider.valueToProportionOfLength (0.0) : 0.0f;
    const float zero = horizontal ? fx + zeroProportion * fw : (fy + fh) - zeroProportion * fh;

    const auto fillColour = (slider.isColourSpecified (juce::Slider::trackColourId)
                                 ? slider.findColour (juce::Slider::trackColourId)
                                 : colours::accent)
                                .withMultipliedAlpha (e);

    juce::Rectangle<float> fill;
    if (horizontal)
    {
        // The fill runs from zero (bipolar) or the start of the track to the thumb. std::abs and
        // jmin let it extend to either side of zero.
        const float from = bipolar ? zero : fx;
        fill = { juce::jmin (sliderPos, from), trackRect.getY(), std::abs (sliderPos - from), 4.0f };
    }
    else
    {
        const float from = bipolar ? zero : fy + fh;
        fill = { trackRect.getX(), juce::jmin (sliderPos, from), 4.0f, std::abs (sliderPos - from) };
    }
    g.setColour (fillColour);
    g.fillRoundedRectangle (fill, 2.0f);

    // The thumb is 9 px along the travel and up to 16 px across, centred on sliderPos.
    const auto thumb = horizontal
                           ? juce::Rectangle<float> (sliderPos - 4.5f, fy + fh / 2.0f - juce::jmin (fh, 16.0f) / 2.0f, 9.0f, juce::jmin (fh, 16.0f))
                           : juce::Rectangle<float> (fx + fw / 2.0f - juce::jmin (fw, 16.0f) / 2.0f, sliderPos - 4.5f, juce::jmin (fw, 16.0f), 9.0f);

    // A shadow one pixel below the thumb, then the gradient thumb and an outline that brightens on
    // hover or drag.
    g.setColour (colours::shadow.withAlpha ((juce::uint8) 0xb4));
    g.fillRoundedRectangle (thumb.translated (0.0f, 1.0f), 3.0f);
    g.setGradientFill (vertical (colours::thumbTop, thumb.getY(), colours::thumbBottom, thumb.getBottom()));
    g.fillRoundedRectangle (thumb, 3.0f);
    g.setColour (slider.isMouseOverOrDragging() ? colours::border : colours::thumbOutline);
    g.drawRoundedRectangle (thumb.getX() + 0.5f, thumb.getY() + 0.5f, thumb.getWidth() - 1.0f, thumb.getHeight() - 1.0f, 3.0f, 1.0f);

    if (slider.hasKeyboardFocus (true))
    {
        g.setColour (colours::accent);
        g.drawRoundedRectangle (thumb.expanded (1.5f), 3.5f, 1.0f);
    }
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The knobRole property, -1 when unset, chooses a knob size class.
    const int role = propertyInt (slider, props::knobRole, -1);

    // makeKnobState reads the slider's range, default, interaction and knob properties.
    const auto state = makeKnobState (slider, sliderPos, rotaryStartAngle, rotaryEndAngle);

    if (role >= 0 && role <= 2)
    {
        // With a role of 0..2 the whole area goes to drawKnob, which centres the knob and sizes it
        // by the smaller side.
        drawKnob (g, juce::Rectangle<int> (x, y, width, height).toFloat(), state, role);
        return;
    }

    // Without a role the knob is drawn in the large class inside a centred square, and not at all
    // below 8 px. A 50 x 40 area gives a 40 x 40 square offset 5 px to the right.
    const int m = juce::jmin (width, height);
    if (m < 8)
        return;

    drawKnob (g, juce::Rectangle<float> ((float) x + (float) (width - m) / 2.0f, (float) y + (float) (height - m) / 2.0f,
                                         (float) m, (float) m),
              state, 0);
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The V4 text box, restyled: mono 12.5 font, transparent outline and background, accent
    // outline while editing.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (monoFont (12.5f));
    label->setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    label->setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    label->setColour (juce::Label::outlineWhenEditingColourId, colours::accent);
    return label;
}

} // namespace vx
