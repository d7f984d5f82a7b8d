/*
 * Supplies the knob body and the two text lines under a knob. Body pictures come from a cache
 * owned by SharedCache: the embedded pictures are decoded on the first request, each picture has a
 * chain of halvings, and finished bodies are kept in a map keyed by pixel diameter, so a repeated
 * diameter costs one lookup. When the needed picture does not decode, renderKnobBody draws the
 * body procedurally. drawKnobBody stretches the cached picture over the knob square and paints
 * shadows, rims, shading and the face over it. The text painters split the value into number and
 * unit, take their fonts from height-keyed slots, and use drawRun to put both on one baseline.
 */
#include "kit/KnobBody.h"

#include "kit/HelpBar.h"
#include "kit/Painters.h"
#include "kit/SharedCache.h"
#include "kit/Theme.h"

#include <cmath>
#include <map>
#include <vector>

namespace vx
{

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

void fillCircle (juce::Graphics& g, float cx, float cy, float radius)
{
    g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
}

// Strokes the circle of the given diameter around (cx, cy).
void strokeCircle (juce::Graphics& g, float cx, float cy, float diameter, float thickness)
{
    // Negative diameters are clamped to zero, so a knob too small for its inset draws an empty
    // ellipse rather than one with negative size.
    const auto d = juce::jmax (diameter, 0.0f);
    g.drawEllipse (cx - 0.5f * d, cy - 0.5f * d, d, d, thickness);
}

juce::Image decodedPicture (EmbeddedBytes bytes)
{
    // An invalid or undecodable asset gives a null Image, and knobBodyImage checks for that with
    // isValid() before choosing a source.
    return bytes.isValid() ? juce::ImageFileFormat::loadFrom (bytes.data, (size_t) bytes.size) : juce::Image();
}

// The decoded pictures, their halvings (each made once, so that a new diameter costs one
// resampling, not the whole chain again) and the bodies scaled from them, kept until JUCE shuts
// down. Drawn on the message thread only.
struct KnobPictures
{
    // Set after the first decoding attempt even if it failed, so a picture that cannot be decoded
    // is not retried on every paint.
    bool decoded = false;
    juce::Image large, small;
    // Each chain is filled lazily by halvingFor, so only the sizes reached so far exist.
    std::vector<juce::Image> largeHalvings, smallHalvings; // [0] the picture, then each half of the one before
    // Keyed by the clamped pixel diameter. knobBodyImage empties it once it holds more than 48
    // entries.
    std::map<int, juce::Image> bodies;
};

// The first of the picture's halvings narrower than twice the diameter (the picture itself when
// it already is), made on first use.
const juce::Image& halvingFor (std::vector<juce::Image>& halvings, const juce::Image& picture, int diameter)
{
    // The chain starts with the picture itself, so index 0 is always the undivided source.
    if (halvings.empty())
        halvings.push_back (picture);
    // Walks the chain and appends one more halving each time it runs past the end. It stops at the
    // first image narrower than 2 × diameter. Example: a 512-wide picture and diameter 60 give
    // 512, 256 and 128 (none below 120), then 64, which is returned and later rescaled to 60.
    for (size_t i = 0;; ++i)
    {
        if (i == halvings.size())
        {
            const auto& last = halvings.back();
            // The new half is made from the last entry, not from the original, so each halving is
            // made at most once and stays in the chain.
            halvings.push_back (last.rescaled (last.getWidth() / 2, last.getHeight() / 2, juce::Graphics::highResamplingQuality));
        }
        // The returned reference points into the vector and stays valid only until a later call
        // appends to it. knobBodyImage uses it at once.
        if (halvings[i].getWidth() < 2 * diameter)
            return halvings[i];
    }
}

KnobPictures& knobPictures()
{
    // SharedCache creates the struct on first use. The decode below runs once per cache lifetime.
    auto& pictures = SharedCache<KnobPictures>::get();
    if (! pictures.decoded)
    {
        pictures.large = decodedPicture (assets::knobBodyPng());
        pictures.small = decodedPicture (assets::knobBodySmallPng());
        pictures.decoded = true;
    }
    return pictures;
}

// Holds references into FontSlot entries. It is valid only while those slots keep their current
// heights.
struct TextFonts
{
    const juce::Font& number;
    const juce::Font& unit;
};

// A font kept for the height it was last made at.
struct FontSlot
{
    // A negative starting height never matches a real height, so the first call to at() always
    // makes a font.
    float height = -1.0f;
    juce::Font font;

    template <typename Make>
    const juce::Font& at (float h, Make&& make)
    {
        // The comparison is exact: 11.0 and 11.0001 are treated as different heights and make a
        // new font.
        if (h != height)
        {
            font = make (h);
            height = h;
        }
        return font;
    }
};

// The fonts of the knob text painters, one slot per use, so that painting at one scale makes no
// font. Kept until JUCE shuts down (the fonts hold the kit's typefaces); message thread only.
struct KnobTextFonts
{
    FontSlot labelNumber, labelUnit, labelName, readoutNumber, readoutUnit;
};

const juce::Font& monoMediumAt (FontSlot& slot, float height)
{
    return slot.at (height, [] (float h) { return monoFont (h, true); });
}

const juce::Font& archivoAt (FontSlot& slot, float height)
{
    return slot.at (height, [] (float h) { return archivoFont (h); });
}

float ascentShare (const juce::Font& f)
{
    return f.getAscent();
}

// Draws number and unit as one run starting at x, the unit moved so that both baselines meet.
void drawRun (juce::Graphics& g, const KnobText& t, const TextFonts& fonts, float x, float y, float h,
              float numberWidth, float gap, float unitWidth, juce::Colour numberColour, juce::Colour unitColour)
{
    g.setFont (fonts.number);
    g.setColour (numberColour);
    // The extra pixel of width keeps a run measured by getStringWidthFloat from being curtailed at
    // its last glyph.
    g.drawText (t.number, juce::Rectangle<float> (x, y, numberWidth + 1.0f, h), juce::Justification::centredLeft, false);

    if (t.unit.isEmpty())
        return;

    // Both lines are centred on the same middle; moving the unit by the difference of the two
    // fonts' baseline offsets from that middle puts both on one baseline.
    const auto baselineNumber = ascentShare (fonts.number) - 0.5f * fonts.number.getHeight();
    const auto baselineUnit = ascentShare (fonts.unit) - 0.5f * fonts.unit.getHeight();
    // Example: number height 12 with ascent 9 gives 3; unit height 10 with ascent 7.5 gives 2.5.
    // dy is 0.5, so the unit box moves down half a pixel.
    const auto dy = baselineNumber - baselineUnit;

    g.setFont (fonts.unit);
    g.setColour (unitColour);
    g.drawText (t.unit, juce::Rectangle<float> (x + numberWidth + gap, y + dy, unitWidth + 1.0f, h),
                juce::Justification::centredLeft, false);
}

float proportionOfValue (const juce::Slider& slider)
{
    // valueToProportionOfLength is not const in JUCE's interface; it reads only.
    auto& s = const_cast<juce::Slider&> (slider);
    return static_cast<float> (s.valueToProportionOfLength (s.getValue()));
}
} // namespace

//==============================================================================
int knobPreviewState (const juce::Component& component)
{
    // A component without the property reads as 0, the normal state with no forced preview.
    return propertyInt (component, props::knobPreviewState, 0);
}

//==============================================================================
juce::Image renderKnobBody (int n)
{
    // Values below 1 become 1, so the image always has at least one pixel.
    n = juce::jmax (n, 1);
    juce::Image image (juce::Image::ARGB, n, n, true, juce::SoftwareImageType());
    juce::Graphics g (image);

    // All sizes scale with n. Example, n = 64: centre 32, body radius 24, face radius about 22.1.
    const auto c = 0.5f * (float) n;
    const auto R = 0.375f * (float) n;
    const auto f = 0.92f * R;

    // 1. Soft shadow.
    g.setColour (juce::Colour (0xff2a1c12).withAlpha ((juce::uint8) 18));
    // Four translucent circles, each lower and wider than the one before. Their overlap builds a
    // shadow that is darkest near the body.
    for (int j = 4; j >= 1; --j)
        fillCircle (g, c, c + 0.07f * R * (float) j, R + 0.035f * R * (float) j);

    // 2. Body.
    g.setGradientFill (juce::ColourGradient (colours::knobBodyTop, c, c - R, colours::knobBodyBottom, c, c + R, false));
    fillCircle (g, c, c, R);

    // 3. Rim light.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 71), c, c - R,
                                             juce::Colours::white.withAlpha (0.0f), c, c, false));
    // The stroke sits just inside the body's edge. The gradient fades from the top to the centre,
    // so only the upper rim is lit.
    strokeCircle (g, c, c, 2.0f * R - 0.06f * R, 0.05f * R);

    // 4. Face shadow.
    {
        const auto d = 2.0f * f + 0.05f * R;
        const auto x = c - f - 0.025f * R;
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 56));
        g.fillEllipse (x, x + 0.03f * R, d, d);
    }

    // 5. Face.
    {
        juce::ColourGradient grad (colours::thumbTop, c - 0.35f * f, c - 0.45f * f,
                                   colours::thumbBottom, c + 0.6f * f, c + 0.9f * f, true);
        grad.addColour (0.55, colours::knobFaceMid);
        g.setGradientFill (grad);
        fillCircle (g, c, c, f);
    }

    // 6. Face rim.
    g.setColour (juce::Colour (0xff8e7e71).withAlpha ((juce::uint8) 140));
    // The rim width is at least one pixel, so it stays visible on small pictures.
    strokeCircle (g, c, c, 2.0f * f - 0.016f * R, juce::jmax (0.016f * R, 1.0f));

    return image;
}

const juce::Image& knobBodyImage (int n)
{
    // Requests below 8 or above 1024 share the cache entries of those limits.
    const auto d = juce::jlimit (8, 1024, n);
    auto& pictures = knobPictures();
    auto& cache = pictures.bodies;

    if (auto it = cache.find (d); it != cache.end())
        return it->second;

    // The cache is emptied before the insert, so it never exceeds 49 entries. Every reference
    // returned earlier becomes dangling at this point.
    if (cache.size() > 48)
        cache.clear();

    // Diameters up to 96 use the small picture when it decoded. Otherwise the large picture is
    // used. If the chosen picture is invalid, the body is drawn procedurally, even when the other
    // picture decoded.
    const bool fromSmall = d <= 96 && pictures.small.isValid();
    juce::Image result;

    if (const auto& picture = fromSmall ? pictures.small : pictures.large; picture.isValid())
    {
        const auto& source = halvingFor (fromSmall ? pictures.smallHalvings : pictures.largeHalvings, picture, d);
        // An exact halving match is used as is, without a further resampling.
        result = source.getWidth() == d ? source : source.rescaled (d, d, juce::Graphics::highResamplingQuality);
    }
    else
    {
        result = renderKnobBody (d);
    }

    // emplace returns the stored element, so the reference points at the map's copy and not at the
    // local.
    return cache.emplace (d, std::move (result)).first->second;
}

int knobBodyCacheSize()
{
    // Checks exists() first, so asking for the size does not create the cache.
    return SharedCache<KnobPictures>::exists() ? static_cast<int> (SharedCache<KnobPictures>::get().bodies.size()) : 0;
}

//==============================================================================
void drawKnobBody (juce::Graphics& g, juce::Point<float> centre, float u, bool hovered)
{
    const auto cx = centre.x, cy = centre.y;
    // u is one sixtieth of the knob square. D covers the whole square, R is the body radius, and
    // the face radius (20.7 u) sits inside it.
    const auto D = 60.0f * u;
    const auto R = 22.5f * u;
    // R < 13 holds when u is below about 0.578 (a square under about 34.7 pixels). Small knobs get
    // stronger highlights and a glint.
    const bool small = R < 13.0f;
    const auto black = juce::Colours::black;
    const auto white = juce::Colours::white;

    // 1. The picture.
    const auto& picture = knobBodyImage (juce::roundToInt (D * physicalScale (g)));

    // 2. Contact shadow.
    g.setColour (black.withAlpha ((juce::uint8) 166));
    // Drawn before the picture so that only the part reaching outside the body stays visible.
    fillCircle (g, cx, cy + 1.3f * u, R + 0.9f * u);

    // 3. The picture, stretched over the knob's square.
    if (picture.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setOpacity (1.0f);
        // The cached picture was chosen for D times physicalScale(g) pixels, so drawing it into D
        // logical units needs little resampling.
        g.drawImage (picture, juce::Rectangle<float> (cx - 0.5f * D, cy - 0.5f * D, D, D));
    }

    // 4. Rim.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6a625a).withAlpha ((juce::uint8) 230), cx - 0.7f * R, cy - 0.7f * R,
                                             black.withAlpha ((juce::uint8) 204), cx + 0.7f * R, cy + 0.7f * R, false));
    // The minimum thicknesses keep the rim lines visible when u is small.
    strokeCircle (g, cx, cy, 2.0f * R - 1.2f * u, juce::jmax (1.3f * u, 0.9f));

    // 5. Inner shade.
    g.setGradientFill (juce::ColourGradient (black.withAlpha (0.0f), cx - 0.2f * R, cy - 0.2f * R,
                                             black.withAlpha ((juce::uint8) 235), cx + 0.6f * R, cy + 0.6f * R, false));
    strokeCircle (g, cx, cy, 2.0f * R - 1.8f * u, juce::jmax (1.8f * u, 1.0f));

    // 6. Lower shade band, from 72 to 261 degrees through 6 o'clock, darkest in its middle.
    {
        const juce::PathStrokeType stroke (juce::jmax (2.4f * u, 1.2f), juce::PathStrokeType::mitered,
                                           juce::PathStrokeType::butt);
        const auto r = R - 0.9f * u;
        // The band is split into 12 arcs because an arc stroke takes one colour. Each segment's
        // alpha is 0.35 + 0.6·sin((j + 0.5)·π/12): about 0.43 at both ends and about 0.95 for the
        // two middle segments.
        for (int j = 0; j < 12; ++j)
        {
            const auto a0 = (0.4f + 1.05f * (float) j / 12.0f) * pi;
            const auto a1 = (0.4f + 1.05f * (float) (j + 1) / 12.0f) * pi;
            juce::Path p;
            p.addCentredArc (cx, cy, r, r, 0.0f, a0, a1, true);
            g.setColour (black.withAlpha (0.35f + 0.6f * std::sin (((float) j + 0.5f) * pi / 12.0f)));
            g.strokePath (p, stroke);
        }
    }

    // 7. Highlight rim.
    g.setGradientFill (juce::ColourGradient (colours::accentBright.interpolatedWith (white, 0.4f).withAlpha (small ? 0.85f : 0.7f),
                                             cx - 0.7f * R, cy - 0.7f * R,
                                             white.withAlpha (0.0f), cx + 0.15f * R, cy + 0.15f * R, false));
    strokeCircle (g, cx, cy, 2.0f * R - 0.6f * u, juce::jmax (0.7f * u, 0.7f));

    // 8. Face.
    {
        const auto f = 20.7f * u;
        // The saved state restores the clip after the face, so the hover veil below is not clipped
        // by the face path.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path face;
        face.addEllipse (cx - f, cy - f, 2.0f * f, 2.0f * f);
        g.reduceClipRegion (face);

        const juce::Point<float> fc (cx - 0.4f * f, cy - 0.5f * f);
        juce::ColourGradient grad (juce::Colour (0xff3d3a37).withAlpha (small ? 0.95f : 0.85f), fc.x, fc.y,
                                   juce::Colour (0xff0e0d0d).withAlpha (0.0f), fc.x + 1.45f * f, fc.y, true);
        grad.addColour (0.45, juce::Colour (0xff2a2826).withAlpha ((juce::uint8) 115));
        g.setGradientFill (grad);
        g.fillPath (face);

        g.setGradientFill (juce::ColourGradient (black.withAlpha (0.0f), cx, cy,
                                                 black.withAlpha ((juce::uint8) 140), cx + 0.35f * f, cy + f, false));
        g.fillPath (face);

        // The glint is drawn only on small knobs, inside the face clip.
        if (small)
        {
            juce::Path glint;
            glint.addCentredArc (cx, cy, 0.82f * f, 0.82f * f, 0.0f, -2.3f, -0.35f, true);
            g.setColour (white.withAlpha ((juce::uint8) 64));
            g.strokePath (glint, juce::PathStrokeType (juce::jmax (0.16f * f, 0.8f), juce::PathStrokeType::curved,
                                                       juce::PathStrokeType::rounded));
        }
    }

    // 9. Hover veil.
    if (hovered)
    {
        g.setColour (white.withAlpha ((juce::uint8) 13));
        // Matches the face radius, so the veil lightens only the face and leaves the rims alone.
        fillCircle (g, cx, cy, 20.7f * u);
    }
}

//==============================================================================
KnobText splitKnobText (const juce::String& text, bool roundWholeNumbers)
{
    KnobText t;
    // Splits at the last space only when it is at index 1 or later. "12.5 dB" gives "12.5" and
    // "dB", " dB" stays whole, and "Hz" becomes a number with no unit.
    const auto space = text.lastIndexOfChar (' ');
    if (space >= 1)
    {
        t.number = text.substring (0, space);
        t.unit = text.substring (space + 1);
    }
    else
    {
        t.number = text;
    }

    // Only plain decimal text is rounded: "12.7" becomes "13" and "-3.2" becomes "-3". "1e3" or
    // "12.5k" is left as is.
    if (roundWholeNumbers && t.number.isNotEmpty() && t.number.containsOnly ("-0123456789."))
        t.number = juce::String (juce::roundToInt (t.number.getDoubleValue()));

    return t;
}

void drawKnobLabel (juce::Graphics& g, juce::Rectangle<float> area, float s, const juce::Slider& slider,
                    const juce::String& text, bool roundWholeNumbers)
{
    // The font never goes below 10.3 points, however small the scale.
    const auto fs = juce::jmax (11.0f * s, 10.3f);
    // The box is centred on the area and can be taller than it, so the text is not clipped when
    // the area is short.
    const auto h = juce::jmax (1.2f * fs, area.getHeight());
    const auto y = area.getCentreY() - 0.5f * h;
    const juce::Rectangle<float> box (area.getX(), y, area.getWidth(), h);

    const auto p = knobPreviewState (slider);
    // Forced hover or press shows the slider's own value text instead of the caller's text, so a
    // preview shows what interaction would show.
    const auto shown = (p == 1 || p == 2) ? const_cast<juce::Slider&> (slider).getTextFromValue (slider.getValue()) : text;
    if (shown.isEmpty())
        return;

    // The value run is shown while hovered or previewed. Otherwise the name is drawn centred.
    if (slider.isMouseOver (true) || p == 1 || p == 2)
    {
        const auto t = splitKnobText (shown, roundWholeNumbers);
        auto& cache = SharedCache<KnobTextFonts>::get();
        // Each use has its own slot, so the label's number and unit fonts do not replace each
        // other's cached font every paint.
        const TextFonts fonts { monoMediumAt (cache.labelNumber, fs), archivoAt (cache.labelUnit, juce::jmax (11.0f * s, 10.0f)) };
        const auto gap = t.unit.isNotEmpty() ? juce::jmax (2.0f * s, 1.5f) : 0.0f;
        const auto nw = fonts.number.getStringWidthFloat (t.number);
        const auto uw = t.unit.isNotEmpty() ? fonts.unit.getStringWidthFloat (t.unit) : 0.0f;
        // Centres the number, gap and unit together as one run inside the box.
        const auto x = box.getCentreX() - 0.5f * (nw + gap + uw);

        // A value within 0.2 % of the bottom of the range is muted. A pressed or preview-pressed
        // slider shows the accent. Anything else uses the readout colour.
        const auto numberColour = proportionOfValue (slider) < 0.002f             ? colours::textMuted
                                : (slider.isMouseButtonDown() || p == 2)          ? colours::accentDeep
                                                                                  : colours::readout;
        drawRun (g, t, fonts, x, y, h, nw, gap, uw, numberColour, colours::textMuted);
        return;
    }

    // The name is dimmed to 80 % when enabled and uses the disabled colour otherwise.
    g.setColour (slider.isEnabled() ? colours::label.withAlpha (0.8f) : colours::textDisabled);
    g.setFont (archivoAt (SharedCache<KnobTextFonts>::get().labelName, fs));
    g.drawText (shown, box, juce::Justification::centred, false);
}

void drawKnobReadout (juce::Graphics& g, juce::Rectangle<float> area, float s, const juce::Slider& slider,
                      const juce::String& text, bool roundWholeNumbers)
{
    const auto p = knobPreviewState (slider);
    const bool enabled = slider.isEnabled();
    // active and hovered are false on a disabled slider, so a disabled chip never takes the accent
    // or the hover border.
    const bool active = enabled && (slider.isMouseButtonDown() || p == 2);
    const bool hovered = enabled && (active || slider.isMouseOver (true) || p == 1);

    const auto t = splitKnobText (text, roundWholeNumbers);
    const auto fs = juce::jmax (11.0f * s, 10.0f);
    auto& cache = SharedCache<KnobTextFonts>::get();
    const TextFonts fonts { monoMediumAt (cache.readoutNumber, fs), archivoAt (cache.readoutUnit, juce::jmax (10.5f * s, 10.0f)) };
    const auto gap = t.unit.isNotEmpty() ? juce::jmax (2.5f * s, 1.5f) : 0.0f;
    const auto nw = t.number.isNotEmpty() ? fonts.number.getStringWidthFloat (t.number) : 0.0f;
    const auto uw = t.unit.isNotEmpty() ? fonts.unit.getStringWidthFloat (t.unit) : 0.0f;
    const auto run = nw + gap + uw;

    // The pill.
    const auto ch = juce::jmax (1.45f * fs, area.getHeight());
    // The chip is normally 44 s wide. When that leaves no more than 18 s around the run, it grows
    // to the run plus 18 s, but stays at least 2 s narrower than the area.
    auto cw = juce::jmin (area.getWidth(), 44.0f * s);
    if (! (cw > run + 18.0f * s))
        cw = juce::jmin (area.getWidth() - 2.0f * s, run + 18.0f * s);
    // A very narrow area could make the width negative. It is clamped to zero.
    cw = juce::jmax (cw, 0.0f);
    const auto pill = juce::Rectangle<float> (cw, ch).withCentre (area.getCentre());
    const auto r = 0.5f * ch;
    const auto l = juce::jmax (0.75f * s, 1.0f);

    g.setGradientFill (juce::ColourGradient (active ? colours::chipActiveTop : colours::chipTop, 0.0f, pill.getY(),
                                             active ? colours::chipActiveBottom : colours::chipBottom, 0.0f, pill.getBottom(), false));
    // The radius is half the height, so the ends are fully round.
    g.fillRoundedRectangle (pill, r);

    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (pill, r);
        // Clipping to the pill keeps the top shade inside the rounded ends.
        g.reduceClipRegion (clip);
        g.setGradientFill (juce::ColourGradient (colours::chipShade.withAlpha ((juce::uint8) 114), 0.0f, pill.getY(),
                                                 colours::chipShade.withAlpha (0.0f), 0.0f, pill.getY() + 3.0f * s, false));
        g.fillRect (pill.withHeight (juce::jmax (3.0f * s, 0.0f)));
    }

    g.setColour (colours::white.withAlpha ((juce::uint8) 20));
    // The light line runs between the two end arcs, just below the pill, as a lower edge
    // highlight.
    g.drawLine (pill.getX() + r, pill.getBottom() + 0.5f * l, pill.getRight() - r, pill.getBottom() + 0.5f * l, l);

    // The border is inset by half its width so the stroke stays inside the pill's filled shape.
    g.setColour (active ? colours::accent : hovered ? colours::border.withAlpha ((juce::uint8) 191) : colours::hairline);
    {
        const auto inset = juce::Rectangle<float> (pill.getX() + 0.5f * l, pill.getY() + 0.5f * l,
                                                   juce::jmax (pill.getWidth() - l, 0.0f), juce::jmax (pill.getHeight() - l, 0.0f));
        g.drawRoundedRectangle (inset, r, l);
    }

    // An empty text still draws the empty chip, so the chip does not disappear when no text is
    // given.
    if (text.isEmpty())
        return;

    // Disabled wins over active, and active wins over the near-minimum mute.
    const auto numberColour = ! enabled                                   ? colours::textDisabled
                            : active                                      ? colours::accentDeep
                            : proportionOfValue (slider) < 0.002f         ? colours::textMuted
                                                                          : colours::text;
    const auto unitColour = enabled ? colours::textMuted : colours::textDisabled;
    // The run is centred on the pill, and its box is the pill's full height, so drawRun centres it
    // vertically.
    drawRun (g, t, fonts, pill.getCentreX() - 0.5f * run, pill.getY(), pill.getHeight(), nw, gap, uw, numberColour, unitColour);
}

} // namespace vx
