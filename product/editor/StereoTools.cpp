/*
 * Draws the stereo section's band level panel and the modulator preview. StereoTools draws its
 * panel, header, band letters and bar tracks once into a kept picture through drawStill. paint
 * then adds only the readouts and bars, read from the processor's atomic band levels.
 * refreshLevels repaints just the rows when a weighted sum of those levels changes. ModPreview
 * binds six parameter value pointers of the selected modulator, and tick feeds the live output
 * into a bounded history and decides when to repaint. Its paint draws a cached grid, then either
 * two seconds of waveform computed from the settings or, for shapes 6 and up, the history.
 */
#include "product/editor/StereoTools.h"
#include "product/editor/ViewPainting.h"

#include "framework/processor/TempoDivisions.h"
#include "kit/HelpBar.h"
#include "kit/Painters.h"
#include "kit/Theme.h"
#include "product/processor/MotionEngine.h"

#include <cmath>

namespace halvane
{

namespace
{
// Value pointer order of the preview.
enum { shapeValue, depthValue, phaseValue, syncValue, divValue, rateValue };
// Appended to the target's parameter id in bindValues, in the enum's order, so values[shapeValue]
// and the others point at the matching parameters.
constexpr const char* previewSuffixes[6] = { "Shape", "Depth", "Phase", "Sync", "Div", "Rate" };
} // namespace

//==============================================================================
StereoTools::StereoTools (HalvaneProcessor& processorIn) : processor (processorIn)
{
    addAndMakeVisible (spreadButton);
    addAndMakeVisible (zeroButton);

    vx::setHelp (spreadButton, "Spread phases", "Low 0, Mid 120, High 240 gradi");
    vx::setHelp (zeroButton, "Zero phases", "Tutte le fasi a zero");
    vx::setHelp (*this, "Band levels / correlation", "Livelli reali delle tre bande e correlazione reale");
}

StereoTools::~StereoTools() = default;

juce::String StereoTools::levelText (float level)
{
    // A meter position of 0 or less gives the minus-infinity readout; otherwise the level is
    // rounded to whole dB with a -60 dB floor, so a gain of 0.5 (about -6.02 dB) reads "-6".
    if (gainToMeterPosition (level) <= 0.0f)
        return juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e"));
    return juce::String (juce::roundToInt (juce::Decibels::gainToDecibels (level, -60.0f)));
}

void StereoTools::resized()
{
    const int w = getWidth(), h = getHeight();
    const int half = w / 2;
    // Buttons take 24 of the 90 height units and never more than the height: 24 px at h = 90.
    int bh = std::min (h, juce::roundToInt ((float) h * 24.0f / 90.0f));
    if (bh < 1)
        bh = 0;

    // Each button gets half the width less 4 px on either side, clamped at 0: at w = 200 both are
    // 92 px wide, at x = 4 and x = 104.
    spreadButton.setBounds (4, 0, std::max (half - 8, 0), bh);
    zeroButton.setBounds (half + 4, 0, std::max (w - half - 8, 0), bh);

    const float f = (float) h / 90.0f;
    // f is 1 at 90 px tall; the three fonts are remade only when it changes.
    if (f != fontUnit)
    {
        fontUnit = f;
        headerFont = vx::fontFromTypeface (vx::archivoRegularTypeface(), 10.0f * f);
        letterFont = vx::archivoFont (10.0f * f, true);
        monoFont = vx::fontFromTypeface (vx::monoRegularTypeface(), 10.0f * f);
    }
}

juce::Rectangle<float> StereoTools::getLevelPanelBounds() const
{
    const float f = (float) getHeight() / 90.0f;
    // In units of f: starts 32 down, below the 24-unit buttons, inset 6 on each side and 54 tall,
    // so at h = 90 it spans y 32 to 86.
    return getLocalBounds().toFloat().withTrimmedTop (32.0f * f).reduced (6.0f * f, 0.0f).withHeight (54.0f * f);
}

juce::Rectangle<float> StereoTools::getLevelRowsBounds() const
{
    const float f = (float) getHeight() / 90.0f;
    // The rows below the header; a bar's glow reaches one unit above and below its row's bar.
    return getLevelPanelBounds().reduced (6.0f * f, 3.0f * f).withTrimmedTop (12.0f * f).expanded (f + 1.0f);
}

void StereoTools::refreshLevels()
{
    float sum = 0.0f;
    for (int b = 0; b < 3; ++b)
        sum += processor.liveState.bandLevel[(size_t) b].load (std::memory_order_relaxed) * (float) (b + 1);

    // The levels are weighted by band number into one value, so one comparison covers all three;
    // any NaN on either side forces a repaint.
    if (sum != lastLevelSignature || std::isnan (sum) || std::isnan (lastLevelSignature))
    {
        lastLevelSignature = sum;
        // Only the rows move: their readouts and bars.
        repaint (getLevelRowsBounds().getSmallestIntegerContainer());
    }
}

// paint repeats this geometry (6 and 3 unit inset, 12-unit header, thirds for rows, 12-unit letter
// column, 28-unit readout) to place bars on these tracks; a change here must be made there too.
void StereoTools::drawStill (juce::Graphics& g)
{
    const float f = (float) getHeight() / 90.0f;

    const auto panel = getLevelPanelBounds();
    vx::drawViewPanel (g, panel.expanded (2.0f * f), f);

    auto area = panel.reduced (6.0f * f, 3.0f * f);
    const auto header = area.removeFromTop (12.0f * f);
    static const juce::String headerText ("Band level"), unitText ("dB");
    static const juce::String bandLetters[3] = { "L", "M", "H" };

    g.setColour (vx::colours::textMuted);
    g.setFont (headerFont);
    g.drawText (headerText, header, juce::Justification::centredLeft, false);
    g.setFont (monoFont);
    g.drawText (unitText, header, juce::Justification::centredRight, false);

    const float rowHeight = area.getHeight() / 3.0f;
    for (int i = 0; i < 3; ++i)
    {
        auto row = area.removeFromTop (rowHeight);
        g.setColour (vx::accentColour (i));
        g.setFont (letterFont);
        // The letter column is capped at the row's width so a narrow row never gets a negative
        // remainder.
        g.drawText (bandLetters[i], row.removeFromLeft (std::min (row.getWidth(), 12.0f * f)), juce::Justification::centredLeft, false);
        row.removeFromRight (28.0f * f);

        const auto bar = barIn (row, f);
        g.setColour (vx::colours::panel.brighter (0.08f));
        g.fillRoundedRectangle (bar, 1.5f * f);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        // A dark line along the track's top edge, at least one pixel tall.
        g.fillRect (bar.withHeight (std::max (0.75f * f, 1.0f)));
    }
}

juce::Rectangle<float> StereoTools::barIn (juce::Rectangle<float> row, float f)
{
    // The track is inset 2 units on each side and centred vertically, 4 units tall but never under
    // 2; the width is clamped at 0 for tiny rows.
    return row.reduced (2.0f * f, 0.0f).withSizeKeepingCentre (std::max (row.getWidth() - 4.0f * f, 0.0f), std::max (4.0f * f, 2.0f));
}

juce::Rectangle<float> StereoTools::getCoveredPanel (float& cornerRadius) const
{
    const float f = (float) getHeight() / 90.0f;
    // The same rectangle drawStill hands to drawViewPanel, with its 8-unit corner.
    cornerRadius = 8.0f * f;
    return getLevelPanelBounds().expanded (2.0f * f);
}

void StereoTools::paint (juce::Graphics& g)
{
    const float f = (float) getHeight() / 90.0f;

    // Panel, header, letters and bar tracks from the cache.
    drawCached (g, stillCache, (float) getWidth(), (float) getHeight(), vx::physicalScale (g),
                [this] (juce::Graphics& ig) { drawStill (ig); });

    // Same steps as drawStill, so each bar lands on its cached track.
    auto area = getLevelPanelBounds().reduced (6.0f * f, 3.0f * f);
    area.removeFromTop (12.0f * f);

    const float rowHeight = area.getHeight() / 3.0f;
    for (int i = 0; i < 3; ++i)
    {
        const auto c = vx::accentColour (i);
        const float level = processor.liveState.bandLevel[(size_t) i].load (std::memory_order_relaxed);
        const float p = gainToMeterPosition (level);
        auto row = area.removeFromTop (rowHeight);
        row.removeFromLeft (std::min (row.getWidth(), 12.0f * f));

        // The readout string is rebuilt only when the level changes; readoutLevels start at -1 and
        // readouts empty, so the first paint builds all three.
        if (level != readoutLevels[(size_t) i] || readouts[(size_t) i].isEmpty())
        {
            readoutLevels[(size_t) i] = level;
            readouts[(size_t) i] = levelText (level);
        }
        g.setFont (monoFont);
        // Muted when the meter position is 0, the minus-infinity case.
        g.setColour (p > 0.0f ? vx::colours::readout : vx::colours::textMuted);
        g.drawText (readouts[(size_t) i], row.removeFromRight (28.0f * f), juce::Justification::centredRight, false);

        if (p > 0.0f)
        {
            const auto bar = barIn (row, f);
            // The fill is the fraction p of the track: p = 0.5 on a 100 px track fills 50 px,
            // shaded from a darker tone at its left to the full colour at its right.
            const auto fill = bar.withWidth (bar.getWidth() * p);
            g.setGradientFill (juce::ColourGradient (c.darker (0.5f), fill.getX(), 0.0f, c, fill.getRight(), 0.0f, false));
            g.fillRect (fill);
            g.setColour (c.brighter (0.6f).withAlpha (0.3f));
            // A translucent 3-unit glow at the fill's end, reaching one unit above and below the
            // track, which is the margin getLevelRowsBounds adds.
            g.fillRect (juce::Rectangle<float> (fill.getRight() - 1.5f * f, bar.getY() - f, 3.0f * f, bar.getHeight() + 2.0f * f));
            g.setColour (c.brighter (0.6f));
            g.fillRect (juce::Rectangle<float> (fill.getRight() - 0.5f * f, bar.getY(), std::max (f, 1.0f), bar.getHeight()));
        }
    }
}

//==============================================================================
ModPreview::ModPreview (HalvaneProcessor& processorIn) : processor (processorIn)
{
    // One spare slot because tick appends before erasing, so the history briefly holds 121 values
    // without reallocating.
    history.reserve ((size_t) historySize + 1);
    bindValues();
}

ModPreview::~ModPreview() = default;

void ModPreview::bindValues()
{
    // selected splits into band and target: the default 4 gives band 1, target 1; 7 gives band 2,
    // target 1.
    const auto id = targetParameterId (selected / 3, selected % 3);
    for (int i = 0; i < 6; ++i)
        values[(size_t) i] = processor.getValuePointer ((id + previewSuffixes[i]).toRawUTF8());
}

void ModPreview::setSelectedModulator (int j)
{
    // Out-of-range indices are clamped to 0..8. lastPhase is reset so the next tick records unless
    // the live phase is exactly -1.
    selected = juce::jlimit (0, 8, j);
    history.clear();
    lastPhase = -1.0f;
    bindValues();
    repaint();
}

ModPreview::Settings ModPreview::readSettings() const
{
    // An unbound value reads as 0.
    auto value = [this] (int which) { return values[(size_t) which] != nullptr ? values[(size_t) which]->load (std::memory_order_relaxed) : 0.0f; };

    Settings s;
    s.shape = (int) value (shapeValue);
    // Depth is held in percent: 70 becomes 0.7.
    s.depth = value (depthValue) * 0.01f;
    s.phaseDegrees = value (phaseValue);
    const bool sync = value (syncValue) > 0.5f;
    if (sync)
    {
        const int division = juce::jlimit (0, tessary::numTempoDivisions - 1, (int) value (divValue));
        // Synced rate in Hz: at 120 BPM with a two-quarter-note division, 120 / 60 / 2 = 1 cycle
        // per second; the division index is clamped into the table first.
        s.cyclesPerSecond = processor.getHostBpm() / 60.0 / tessary::tempoDivisionAt (division).quarterNotes;
    }
    else
    {
        // The free rate is used as Hz directly.
        s.cyclesPerSecond = (double) value (rateValue);
    }
    return s;
}

float ModPreview::waveformValue (int shape, float depth, double cyclesPerSecond, float phaseDegrees, double seconds) noexcept
{
    // The phase goes in whole as the running phase, so the offset stays 0.
    Modulator modulator;
    modulator.shape = shape;
    // Position in cycles: at 1 Hz, 0.5 s and 90 degrees, 0.5 + 0.25 = 0.75 cycles, then passed
    // through depthLaw.
    return depthLaw (modulator.shapeValue (seconds * cyclesPerSecond + (double) phaseDegrees / 360.0), depth);
}

void ModPreview::tick (double)
{
    const auto& live = processor.liveState;
    const float phase = live.modPhase[(size_t) selected].load (std::memory_order_relaxed);
    const float amount = live.modAmount[(size_t) selected].load (std::memory_order_relaxed);

    // The curve also follows the modulator's parameters, which move without audio running.
    const auto s = readSettings();
    const bool settingsMoved = s.shape != lastSettings.shape || s.depth != lastSettings.depth
                            || s.phaseDegrees != lastSettings.phaseDegrees || s.cyclesPerSecond != lastSettings.cyclesPerSecond;
    lastSettings = s;

    // A point is recorded only when the live phase or amount changed since the last one, and the
    // oldest point is dropped past 120.
    const bool moved = phase != lastPhase || amount != lastAmount;
    if (moved)
    {
        history.push_back (amount);
        if ((int) history.size() > historySize)
            history.erase (history.begin());
        lastPhase = phase;
        lastAmount = amount;
    }

    // A periodic shape's curve is drawn from the settings alone; the others draw the history.
    if (settingsMoved || (moved && s.shape >= 6))
        repaint();
}

void ModPreview::resized()
{
    refreshLabelFont (labelFont, fontUnit, unit());
}

juce::Rectangle<float> ModPreview::getCoveredPanel (float& cornerRadius) const
{
    cornerRadius = 8.0f * unit();
    return getLocalBounds().toFloat();
}

void ModPreview::paint (juce::Graphics& g)
{
    const float u = unit();
    const float W = (float) getWidth(), H = (float) getHeight();
    if (u != fontUnit)
        resized();

    // Inset 4 units on each side, clamped at 0.
    const juce::Rectangle<float> inner (4.0f * u, 4.0f * u, std::max (W - 8.0f * u, 0.0f), std::max (H - 8.0f * u, 0.0f));
    const float y0 = inner.getY() + inner.getHeight() / 2.0f;
    // Values are clamped to -1..1, and 1 reaches 46% of the inner height above centre: 46 px on a
    // 100 px inner area.
    auto yOf = [&] (float v) { return y0 - juce::jlimit (-1.0f, 1.0f, v) * inner.getHeight() * 0.46f; };

    // Panel and grid from the cache.
    drawCached (g, stillCache, W, H, vx::physicalScale (g), [&] (juce::Graphics& ig)
    {
        vx::drawViewPanel (ig, { 0.0f, 0.0f, W, H }, u);
        ig.setColour (vx::colours::textSoft.withAlpha (0.4f));
        const float line = 0.6f * u;
        for (float v : { -1.0f, 0.0f, 1.0f })
            ig.fillRect (juce::Rectangle<float> (inner.getX(), yOf (v) - line / 2.0f, inner.getWidth(), line));
        // Quarters of the width, so each vertical line marks 0.5 s of the 2 s window.
        for (int k = 0; k <= 4; ++k)
            ig.fillRect (juce::Rectangle<float> (inner.getX() + (float) k * inner.getWidth() / 4.0f - line / 2.0f, inner.getY(), line, inner.getHeight()));
    });

    const auto s = readSettings();

    // Curve.
    curve.clear();
    if (s.shape >= 6)
    {
        const int n = (int) history.size();
        for (int k = 0; k < n; ++k)
        {
            // Newest point at the right edge, w / 119 apart, so a full 120-point history spans the
            // width: k = 0 of 120 lands at right - 119 * w / 119, the left edge.
            const juce::Point<float> p (inner.getRight() - (float) (n - 1 - k) * inner.getWidth() / 119.0f, yOf (history[(size_t) k]));
            if (k == 0) curve.startNewSubPath (p);
            else        curve.lineTo (p);
        }
    }
    else
    {
        for (int q = 0; q <= 128; ++q)
        {
            // 129 samples over two seconds, q / 128 * 2 s each.
            const double seconds = (double) q / 128.0 * 2.0;
            const juce::Point<float> p (inner.getX() + inner.getWidth() * (float) q / 128.0f,
                                        yOf (waveformValue (s.shape, s.depth, s.cyclesPerSecond, s.phaseDegrees, seconds)));
            if (q == 0) curve.startNewSubPath (p);
            else        curve.lineTo (p);
        }
    }

    // The history path is empty until a point is recorded. Near-zero depth draws the curve dimmed
    // to alpha 89 of 255.
    if (! curve.isEmpty())
        strokeGlow (g, curve, std::abs (s.depth) < 0.001f ? vx::colours::sage.withAlpha ((juce::uint8) 89) : vx::colours::sage, u);

    // Label.
    if (s.cyclesPerSecond != labelCps || label.isEmpty())
    {
        // Rebuilt only when the rate changes or the label is still empty.
        labelCps = s.cyclesPerSecond;
        label = "+/-100%  /  2 s  /  " + juce::String (s.cyclesPerSecond, 2) + " Hz";
    }
    g.setColour (vx::colours::textSoft);
    g.setFont (labelFont);
    // At most 12 units tall along the inner area's top, right-aligned.
    g.drawText (label, juce::Rectangle<float> (inner.getX(), inner.getY(), inner.getWidth(), std::min (inner.getHeight(), 12.0f * u)),
                juce::Justification::centredRight, true);
}

} // namespace halvane
