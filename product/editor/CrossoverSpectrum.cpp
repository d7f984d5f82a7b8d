/*
 * The component plots the live spectrum on a log axis from 20 Hz to 20 kHz, with the two crossover
 * splits as draggable handles. tick drains the shared tap and analyses again only when the tap's
 * block counter has moved. It smooths the result with an instant rise and a slow fall, then
 * repaints only the region that changed. paint draws a cached background, then a layer of band
 * columns, letters and curve, composed in device pixels from the frame that composeFrame fills,
 * and finally the readouts and handles. The mouse handlers turn x into frequency and write both
 * split parameters inside host change gestures, keeping the low split at least 5% below the high
 * one.
 */
#include "product/editor/CrossoverSpectrum.h"
#include "product/editor/ViewPainting.h"

#include "kit/HelpBar.h"
#include "kit/Painters.h"
#include "kit/Theme.h"

#include <cmath>

namespace halvane
{

namespace
{
// Index 0 is always the low split and index 1 the high one, in every per-split array of this
// class.
constexpr const char* splitIds[2] = { "xLow", "xHigh" };
// The two ranges overlap between 500 Hz and 2 kHz, and that overlap is where the minimum ratio has
// to push one split out of the way.
constexpr float lowMin = 40.0f, lowMax = 2000.0f, highMin = 500.0f, highMax = 12000.0f;
// With the high split at 1020 Hz, dragging the low split to 1000 Hz pushes the high one to 1050
// Hz.
constexpr float minimumRatio = 1.05f;
constexpr float backdropOpacity = 0.18f;
} // namespace

CrossoverSpectrum::CrossoverSpectrum (HalvaneProcessor& processorIn, AnalysisTap& tapIn)
    : processor (processorIn), tap (tapIn)
{
    // With the capacity reserved here, the first assign in tick needs no allocation on the timer
    // path.
    spectrum.reserve ((size_t) spectrumBins);

    for (int i = 0; i < 2; ++i)
    {
        splitParameters[(size_t) i] = processor.valueTreeState.getParameter (splitIds[i]);
        splitValues[(size_t) i] = processor.getValuePointer (splitIds[i]);
        // The rest of the class dereferences these pointers without checking them.
        jassert (splitParameters[(size_t) i] != nullptr && splitValues[(size_t) i] != nullptr);
    }

    vx::layout::bindParameters (*this, { "xLow", "xHigh" }, "spectrum");
}

CrossoverSpectrum::~CrossoverSpectrum()
{
    // A view closed in the middle of a drag still closes the gestures it opened.
    endDrag();
}

//==============================================================================
std::optional<double> CrossoverSpectrum::getParameterValue (const juce::String& parameterID) const
{
    if (auto* value = processor.getValuePointer (parameterID.toRawUTF8()))
        return (double) value->load();
    return std::nullopt;
}

void CrossoverSpectrum::setSplitFrequency (const juce::String& parameterID, float hertz)
{
    auto* parameter = processor.valueTreeState.getParameter (parameterID);
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    // The value is snapped to the range before normalising, because setValueNotifyingHost takes a
    // 0..1 value.
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (hertz)));
}

juce::Rectangle<float> CrossoverSpectrum::getPlotArea() const
{
    const float u = unit();
    // Six units of margin on each side, 17 above for the readout row and 4 below, floored at zero
    // size by nonNegative.
    return nonNegative (6.0f * u, 17.0f * u, (float) getWidth() - 12.0f * u, (float) getHeight() - 21.0f * u);
}

float CrossoverSpectrum::frequencyToX (float hertz) const
{
    const auto plot = getPlotArea();
    const float f = juce::jlimit (20.0f, 20000.0f, hertz);
    // The ratio 1000 is 20 kHz over 20 Hz, so about 632 Hz gives log(31.6) / log(1000) ≈ 0.5, the
    // middle of the plot.
    return plot.getX() + std::log (f / 20.0f) / std::log (1000.0f) * plot.getWidth();
}

float CrossoverSpectrum::xToFrequency (float x) const
{
    const auto plot = getPlotArea();
    // A zero-width plot would divide by zero, so every x then maps to 20 Hz.
    const float t = plot.getWidth() > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - plot.getX()) / plot.getWidth()) : 0.0f;
    return 20.0f * std::pow (1000.0f, t);
}

float CrossoverSpectrum::splitValue (int split) const noexcept
{
    // A relaxed atomic read of the processor's value. Drawing and hit testing use it.
    return splitValues[(size_t) split]->load (std::memory_order_relaxed);
}

float CrossoverSpectrum::splitToX (int split) const
{
    return frequencyToX (splitValue (split));
}

float CrossoverSpectrum::currentPlainValue (int split) const
{
    auto* parameter = splitParameters[(size_t) split];
    // Reads the plain value from the parameter object rather than from the atomic. The drag logic
    // compares against this value.
    return parameter->convertFrom0to1 (parameter->getValue());
}

int CrossoverSpectrum::nearestSplit (float x) const
{
    // A tie goes to the low split.
    return std::abs (x - splitToX (0)) <= std::abs (x - splitToX (1)) ? 0 : 1;
}

juce::String CrossoverSpectrum::formatFrequency (float v)
{
    if (v < 1000.0f)
        return juce::String (juce::roundToInt (v)) + " Hz";
    // For example, 850 gives "850 Hz", 2500 gives "2.50 kHz" and 12000 gives "12.0 kHz".
    return juce::String (v / 1000.0f, v < 10000.0f ? 2 : 1) + " kHz";
}

//==============================================================================
void CrossoverSpectrum::tick (double)
{
    // The return value is not needed because the block-counter comparison below decides whether to
    // analyse.
    tap.drain();

    bool spectrumIsNew = false;
    // An empty ring has nothing to show. An unchanged counter means no new audio since the
    // analysis whose block number the tap stores.
    if (tap.getFillCount() != 0 && tap.getBlockCounter() != tap.getAnalysedBlock())
    {
        tap.setAnalysedBlock (tap.getBlockCounter());
        // Takes the newest 1024 of the ring's 2048 samples. Until 1024 have arrived, the older
        // part of the window is still zeros.
        tap.copyNewest (analysisBuffer.data(), spectrumSize);
        magnitudeSpectrum (analysisBuffer.data(), fresh.data());

        // The spectrum starts empty, so the first analysis is copied as it is.
        if (spectrum.size() != fresh.size())
        {
            spectrum.assign (fresh.begin(), fresh.end()); // capacity reserved at construction
        }
        else
        {
            for (size_t k = 0; k < fresh.size(); ++k)
            {
                const float stored = spectrum[k];
                // A rise is taken at once, while a fall covers 35% of the gap per analysis. A
                // stored 1.0 with a fresh 0.2 becomes 0.72.
                spectrum[k] = fresh[k] > stored ? fresh[k] : stored + (fresh[k] - stored) * 0.35f;
            }
        }
        spectrumIsNew = true;
    }

    const float low = splitValue (0), high = splitValue (1);
    // Moving splits also change the readout row, so it is added to the repaint. A new spectrum
    // alone repaints just the plot.
    if (low != lastLow || high != lastHigh)
    {
        lastLow = low;
        lastHigh = high;
        repaint (getMovingArea (true));
    }
    else if (spectrumIsNew)
    {
        repaint (getMovingArea (false));
    }
}

juce::Rectangle<int> CrossoverSpectrum::getMovingArea (bool withReadouts) const
{
    // The plot with the split handles (their glow reaches 6 units around a split, 3 units above
    // the plot), and the readout row above it when the splits moved; the panel's frame stays.
    const float u = unit();
    const auto plot = getPlotArea();
    // The readout row sits 13 units above the plot, and the handle glow only 3.
    const float top = plot.getY() - (withReadouts ? 13.0f : 3.0f) * u - 1.0f;
    return juce::Rectangle<float> (plot.getX() - 6.0f * u - 1.0f, top, plot.getWidth() + 12.0f * u + 2.0f,
                                   plot.getBottom() + 1.0f - top)
        .getSmallestIntegerContainer()
        .getIntersection (getLocalBounds());
}

//==============================================================================
void CrossoverSpectrum::resized()
{
    updateFonts();
}

void CrossoverSpectrum::updateFonts()
{
    const float u = unit();
    // resized and paint both call this, and the fonts and glyph measurement are rebuilt only when
    // the unit changes.
    if (u == fontUnit)
        return;
    fontUnit = u;
    labelFont = vx::archivoFont (10.0f * u, true);
    monoLabelFont = vx::fontFromTypeface (vx::monoRegularTypeface(), 10.0f * u, juce::Font::plain);

    // How far below the top of its 12-unit box the lowest glyph of a label or readout reaches,
    // laid out as drawText lays them out.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (monoLabelFont, "0123456789.kHz", 0.0f, 0.0f);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), 0.0f, 0.0f, 1000.0f, 12.0f * u, juce::Justification::centred);
    // paint uses this to bound the row the labels and readouts occupy.
    readoutGlyphBottom = glyphs.getBoundingBox (0, -1, false).getBottom();
}

void CrossoverSpectrum::drawGrid (juce::Graphics& g, float u) const
{
    const auto plot = getPlotArea();
    static constexpr float lines[] = { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f };

    for (auto f : lines)
    {
        // Decade lines are drawn more than twice as opaque as the others, alpha 28 against 13.
        const bool decade = f == 100.0f || f == 1000.0f || f == 10000.0f;
        g.setColour (vx::colours::text.withAlpha ((juce::uint8) (decade ? 28 : 13)));
        g.fillRect (juce::Rectangle<float> (frequencyToX (f) - 0.25f * u, plot.getY(), std::max (0.5f * u, 1.0f), plot.getHeight()));
    }

    g.setColour (vx::colours::text.withAlpha ((juce::uint8) 18));
    g.fillRect (juce::Rectangle<float> (plot.getX(), plot.getY() - 0.5f * u, plot.getWidth(), std::max (0.5f * u, 1.0f)));
    g.setColour (vx::colours::text.withAlpha ((juce::uint8) 23));
    g.fillRect (juce::Rectangle<float> (plot.getX(), plot.getBottom(), plot.getWidth(), std::max (0.75f * u, 1.0f)));
}

void CrossoverSpectrum::drawBackground (juce::Graphics& g, juce::Rectangle<float> bounds, float u, float opacity,
                                        float scale)
{
    vx::drawViewPanel (g, bounds, u);

    if (opacity > 0.0f)
        drawBackdropWell (g, nonNegative (bounds.getX() + 2.0f * u, bounds.getY() + 2.0f * u,
                                          bounds.getWidth() - 4.0f * u, bounds.getHeight() - 4.0f * u),
                          u, scale, opacity);

    drawGrid (g, u);
}

void CrossoverSpectrum::updateBinPositions (juce::Rectangle<float> plot, float sampleRate, int lastBin)
{
    // The cache is keyed on the plot rectangle, sample rate and bin count, so a steady view does
    // no per-frame log work here.
    if (plot == binPlot && sampleRate == binSampleRate && lastBin == binLast)
        return;
    binPlot = plot;
    binSampleRate = sampleRate;
    binLast = lastBin;

    // Bin k's frequency grows with k, so the bins inside 20 Hz..20 kHz are consecutive.
    binsFrom = binsTo = 1;
    for (int k = 1; k <= lastBin; ++k)
    {
        // Bin k lies at k · (sampleRate / 2) / lastBin. At 48 kHz with 512 bins, bin 1 is about
        // 46.9 Hz and the last bin kept is 426.
        const float f = (float) k * sampleRate * 0.5f / (float) lastBin;
        if (f < 20.0f || f > 20000.0f)
            continue;
        if (binsTo == binsFrom)
            binsFrom = k;
        binsTo = k + 1;
        binX[(size_t) k] = frequencyToX (f);
    }
}

juce::Rectangle<int> CrossoverSpectrum::getLayerArea() const
{
    // The plot with the reach of the line's glow above it and to its sides, inside what a new
    // analysis repaints.
    const float u = unit();
    const auto plot = getPlotArea();
    // The reach covers the glow's half-width of 2 × 1.15 units, plus a pixel.
    const float reach = 2.3f * u + 1.0f;
    const auto area = juce::Rectangle<float>::leftTopRightBottom (plot.getX() - reach, plot.getY() - reach,
                                                                   plot.getRight() + reach, plot.getBottom() + 1.0f);
    // Clipping to the moving area keeps the layer inside what a new analysis repaints.
    return area.getSmallestIntegerContainer().getIntersection (getMovingArea (false));
}

void CrossoverSpectrum::updateLetterMasks (float u, float scale)
{
    // The masks are rebuilt only when the unit or the device scale changes.
    if (u == letterUnit && scale == letterScale)
        return;
    letterUnit = u;
    letterScale = scale;

    static const char* const letters[3] = { "L", "M", "H" };
    // The masks are sized in device pixels, and the scale transform lets the text be laid out in
    // logical units.
    const int width = std::max (juce::roundToInt (letterBoxWidth * u * scale), 1);
    const int height = std::max (juce::roundToInt (12.0f * u * scale), 1);
    for (int i = 0; i < 3; ++i)
    {
        letterWidths[(size_t) i] = labelFont.getStringWidthFloat (letters[i]);
        letterMasks[(size_t) i] = juce::Image (juce::Image::SingleChannel, width, height, true, juce::SoftwareImageType());
        juce::Graphics mg (letterMasks[(size_t) i]);
        mg.addTransform (juce::AffineTransform::scale (scale));
        mg.setColour (juce::Colours::white);
        mg.setFont (labelFont);
        mg.drawText (letters[i], juce::Rectangle<float> (0.0f, 0.0f, letterBoxWidth * u, 12.0f * u),
                     juce::Justification::centred, false);
    }
}

void CrossoverSpectrum::composeFrame (juce::Rectangle<int> device, float u, float scale)
{
    const auto plot = getPlotArea();
    const float xLow = splitToX (0), xHigh = splitToX (1);
    const float ox = (float) device.getX(), oy = (float) device.getY();
    auto& f = frame;

    // Every frame coordinate is in device pixels relative to the layer's top-left corner.
    f.plotLeft = plot.getX() * scale - ox;
    f.plotRight = plot.getRight() * scale - ox;
    f.plotTop = plot.getY() * scale - oy;
    f.plotBottom = plot.getBottom() * scale - oy;
    // The edges bound three columns: plot left to the low split, low split to high split, and high
    // split to plot right.
    const float edges[4] = { plot.getX(), xLow, xHigh, plot.getRight() };
    for (int i = 0; i < 4; ++i)
        f.edges[i] = edges[i] * scale - ox;

    updateLetterMasks (u, scale);
    for (int i = 0; i < 3; ++i)
    {
        const auto c = vx::accentColour (i);
        const float p = gainToMeterPosition (processor.liveState.bandLevel[(size_t) i].load (std::memory_order_relaxed));
        f.colours[(size_t) i] = c;
        // Column alpha runs from 0.04 at silence to 0.24 at 0 dB of band level.
        f.columnAlpha[(size_t) i] = c.withAlpha (0.04f + 0.2f * p).getFloatAlpha();
        f.glowColours[(size_t) i] = c.brighter (0.2f);
        f.coreColours[(size_t) i] = c.brighter (0.2f).brighter (0.15f);

        // The letter sits centred under its column, as centred text in the column's box would.
        const float centre = (edges[i] + std::max (edges[i + 1], edges[i])) * 0.5f;
        auto& letter = f.letters[(size_t) i];
        // Centred text in a box leaves out a letter wider than the box (by more than one unit of
        // the text's coordinates): a column narrower than its letter shows none.
        const bool fits = letterWidths[(size_t) i] <= std::max (edges[i + 1] - edges[i], 0.0f) + 1.0f;
        letter.mask = fits ? &letterMasks[(size_t) i] : nullptr;
        letter.at = { juce::roundToInt ((centre - 0.5f * letterBoxWidth * u) * scale) - device.getX(),
                      juce::roundToInt ((plot.getBottom() - 13.0f * u) * scale) - device.getY() };
        letter.colour = c.withAlpha (0.45f + 0.45f * p);
    }

    f.glowHalfWidth = 2.0f * 1.15f * u * scale;  // the glow's stroke is four times the line's width
    f.coreHalfWidth = 0.625f * 1.15f * u * scale; // its core 1.25 times
    f.numPoints = 0;
    // Before the first analysis, the frame still carries the columns and letters but no curve.
    if (spectrum.size() <= 1)
        return;

    // The floor keeps the bin frequencies positive when the stored rate is zero.
    const float sampleRate = std::max (processor.liveState.sampleRate.load (std::memory_order_relaxed), 80.0f);
    updateBinPositions (plot, sampleRate, (int) spectrum.size() - 1);

    auto levelOf = [this] (int k)
    {
        // The curve spans -80..0 dB, so a magnitude of 0.01 (-40 dB) sits at mid height.
        const float dB = juce::Decibels::gainToDecibels (std::max (spectrum[(size_t) k], 0.0f), -80.0f);
        return juce::jlimit (0.0f, 1.0f, (dB + 80.0f) / 80.0f);
    };

    // A point for every bin inside 20 Hz..20 kHz; where several share a device pixel column (the
    // upper octaves), the layer draws the line's whole range inside the column, dips included.
    for (int k = binsFrom; k < binsTo && f.numPoints < SpectrumLayer::maxPoints; ++k)
    {
        const float x = binX[(size_t) k];
        const auto index = (size_t) f.numPoints++;
        f.x[index] = x * scale - ox;
        f.y[index] = (plot.getBottom() - levelOf (k) * plot.getHeight()) * scale - oy;
        // Each point takes the band of the split region its x falls in, which sets its colour.
        f.band[index] = (juce::uint8) (x < xLow ? 0 : (x < xHigh ? 1 : 2));
    }
}

juce::Rectangle<float> CrossoverSpectrum::getCoveredPanel (float& cornerRadius) const
{
    // The panel is the whole component with rounded corners of 8 units.
    cornerRadius = 8.0f * unit();
    return getLocalBounds().toFloat();
}

void CrossoverSpectrum::paint (juce::Graphics& g)
{
    const float u = unit();
    updateFonts();
    const auto bounds = getLocalBounds().toFloat();
    const auto plot = getPlotArea();
    const float scale = vx::physicalScale (g);

    // The moving part (columns, letters, areas, the curve) is composed over the kept background
    // into a picture of its device pixels; the background is copied only around it.
    const auto layer = getLayerArea();
    // The layer in physical pixels. covered rounds inward, giving the logical pixels wholly inside
    // it, so excluding them from the background leaves no gap at fractional scales.
    const auto device = juce::Rectangle<int>::leftTopRightBottom (
        juce::roundToInt ((float) layer.getX() * scale), juce::roundToInt ((float) layer.getY() * scale),
        juce::roundToInt ((float) layer.getRight() * scale), juce::roundToInt ((float) layer.getBottom() * scale));
    const auto covered = juce::Rectangle<int>::leftTopRightBottom (
        (int) std::ceil ((float) device.getX() / scale), (int) std::ceil ((float) device.getY() / scale),
        (int) std::floor ((float) device.getRight() / scale), (int) std::floor ((float) device.getBottom() / scale));
    // When the clip misses the layer, only the background and overlays are drawn.
    const bool composed = ! device.isEmpty() && g.clipRegionIntersects (layer);

    // 1. Panel, backdrop, vignette and grid from the cache.
    auto drawBackgroundPicture = [&]
    {
        drawCached (g, backgroundCache, bounds.getWidth(), bounds.getHeight(), scale,
                    [&] (juce::Graphics& ig) { drawBackground (ig, bounds, u, backdropOpacity, scale); });
    };
    // The layer picture already contains the background beneath it, so the background is painted
    // only around the layer.
    if (composed && ! covered.isEmpty())
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.excludeClipRegion (covered);
        drawBackgroundPicture();
    }
    else
    {
        drawBackgroundPicture();
    }

    // 2. and 3. Band columns lit by their level with their letters, and the spectrum, one
    // filled area and one glowing line per band.
    if (composed)
    {
        composeFrame (device, u, scale);
        // The layer is composed over the background picture the cache is currently showing.
        const auto& picture = layerPicture.render (backgroundCache.shownPicture(), device, frame);
        if (picture.isValid())
            g.drawImageTransformed (picture, juce::AffineTransform::translation ((float) device.getX(), (float) device.getY())
                                                 .scaled (1.0f / scale));
    }

    const float xLow = splitToX (0), xHigh = splitToX (1);

    // 4. Decade labels, left out next to a split, and 5. the crossover readouts, when their row
    // is being repainted.
    // A repaint that starts below their glyphs (a new analysis's) leaves them out.
    const float readoutTop = plot.getY() - 13.0f * u;
    const auto glyphRow = juce::Rectangle<float>::leftTopRightBottom (plot.getX() - 16.0f * u, readoutTop,
                                                                       plot.getRight() + 16.0f * u,
                                                                       readoutTop + readoutGlyphBottom + 2.0f);
    // A repaint from a new analysis starts below this row, so the text work is skipped.
    if (g.clipRegionIntersects (glyphRow.getSmallestIntegerContainer()))
    {
        g.setFont (monoLabelFont);
        g.setColour (vx::colours::textMuted.withAlpha ((juce::uint8) 191));
        static const juce::String labelTexts[3] = { "100", "1k", "10k" };
        static constexpr float labelHertz[3] = { 100.0f, 1000.0f, 10000.0f };
        for (int i = 0; i < 3; ++i)
        {
            const float x = frequencyToX (labelHertz[i]);
            // Within 30 units of a split, a decade label would collide with a readout, so it is
            // dropped.
            if (std::abs (x - xLow) < 30.0f * u || std::abs (x - xHigh) < 30.0f * u)
                continue;
            g.drawText (labelTexts[i], juce::Rectangle<float> (x - 16.0f * u, readoutTop, 32.0f * u, 12.0f * u),
                        juce::Justification::centred, false);
        }

        for (int i = 0; i < 2; ++i)
        {
            const float v = splitValue (i);
            // The string is rebuilt only when the value changes, which avoids formatting on every
            // frame.
            if (v != readoutValues[(size_t) i])
            {
                readoutValues[(size_t) i] = v;
                readouts[(size_t) i] = formatFrequency (v);
            }

            const bool active = dragSplit == i || hoverSplit == i;
            const float boxWidth = 46.0f * u;
            // The 46-unit box is centred on the split and clamped to stay inside the plot
            // horizontally.
            const float x = std::max (std::min (i == 0 ? xLow - 23.0f * u : xHigh - 23.0f * u, plot.getRight() - boxWidth), plot.getX());
            g.setColour (active ? vx::colours::accentPale : vx::colours::readout.withAlpha ((juce::uint8) 204));
            g.drawText (readouts[(size_t) i], juce::Rectangle<float> (x, readoutTop, boxWidth, 12.0f * u),
                        juce::Justification::centred, false);
        }
    }

    // 6. Split handles.
    for (int i = 0; i < 2; ++i)
    {
        const bool active = dragSplit == i || hoverSplit == i;
        const float a = active ? 1.0f : 0.75f;
        // The knob's 6-unit glow reaches 3 units above the plot, which matches the margin
        // getMovingArea allows.
        const float top = plot.getY() + 3.0f * u;
        const float x = i == 0 ? xLow : xHigh;
        const float height = std::max (plot.getBottom() - top, 0.0f);

        g.setColour (vx::colours::accentBright.withAlpha (0.2f * a));
        g.fillRect (juce::Rectangle<float> (x - 2.0f * u, top, 4.0f * u, height));
        g.setColour (vx::colours::accentBright.brighter (0.35f).withAlpha (a));
        g.fillRect (juce::Rectangle<float> (x - 0.5f * u, top, std::max (u, 1.0f), height));

        g.setGradientFill (juce::ColourGradient (vx::colours::accentBright.withAlpha (active ? 0.6f : 0.4f), x, top,
                                                 vx::colours::accentBright.withAlpha (0.0f), x + 6.0f * u, top, true));
        g.fillEllipse (x - 6.0f * u, top - 6.0f * u, 12.0f * u, 12.0f * u);
        g.setColour (vx::colours::accentPale);
        g.fillEllipse (x - 2.5f * u, top - 2.5f * u, 5.0f * u, 5.0f * u);
    }
}

//==============================================================================
void CrossoverSpectrum::mouseMove (const juce::MouseEvent& e)
{
    // While the mouse is inside, one of the two handles is always the hovered one.
    const int nearest = nearestSplit (e.position.x);
    if (nearest != hoverSplit)
    {
        hoverSplit = nearest;
        repaint();
    }

    vx::setHelp (*this, "Crossovers",
                 splitParameters[0]->getCurrentValueAsText() + " / " + splitParameters[1]->getCurrentValueAsText()
                     + "; drag = split, double click = reset");
}

void CrossoverSpectrum::mouseExit (const juce::MouseEvent&)
{
    if (hoverSplit != -1)
    {
        hoverSplit = -1;
        repaint();
    }
}

void CrossoverSpectrum::mouseDown (const juce::MouseEvent& e)
{
    // A second button pressed during a drag keeps the drag and its gestures as they are.
    if (dragSplit == -1)
    {
        dragSplit = nearestSplit (e.position.x);
        // Both parameters open a gesture because dragging either split may push the other.
        for (auto* parameter : splitParameters)
            parameter->beginChangeGesture();
    }
    // The press position is applied at once, so a click without movement still moves the split.
    mouseDrag (e);
}

void CrossoverSpectrum::mouseDrag (const juce::MouseEvent& e)
{
    if (dragSplit == -1)
        return;

    const float f = xToFrequency (e.position.x);
    // The split that has to make room moves first, so the two never cross, not even between
    // the two writes.
    if (dragSplit == 0)
    {
        const float v = juce::jlimit (lowMin, lowMax, f);
        // The high split is written first, so that at no point is it below the low split times the
        // ratio.
        if (v * minimumRatio > currentPlainValue (1))
            setSplitFrequency ("xHigh", juce::jlimit (highMin, highMax, v * minimumRatio));
        setSplitFrequency ("xLow", v);
    }
    else
    {
        const float v = juce::jlimit (highMin, highMax, f);
        // Mirror of the low-split case: the low split is pulled down first when the high one would
        // come too close.
        if (currentPlainValue (0) > v / minimumRatio)
            setSplitFrequency ("xLow", juce::jlimit (lowMin, lowMax, v / minimumRatio));
        setSplitFrequency ("xHigh", v);
    }
    repaint();
}

void CrossoverSpectrum::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void CrossoverSpectrum::endDrag()
{
    // mouseUp and the destructor both call this, and the guard keeps gestures from being closed
    // twice.
    if (dragSplit == -1)
        return;
    for (auto* parameter : splitParameters)
        parameter->endChangeGesture();
    dragSplit = -1;
    repaint();
}

void CrossoverSpectrum::mouseDoubleClick (const juce::MouseEvent& e)
{
    const float x = e.position.x;
    const float d0 = std::abs (x - splitToX (0)), d1 = std::abs (x - splitToX (1));
    // Double-clicks more than 34 units from both splits are ignored.
    if (std::min (d0, d1) > 34.0f * unit())
        return;

    // JUCE calls this after the second click's mouse-up, so the drag's gestures are closed and
    // the reset is a gesture of its own.
    auto* parameter = splitParameters[d0 <= d1 ? 0 : 1];
    parameter->beginChangeGesture();
    // getDefaultValue is already normalised, which matches what setValueNotifyingHost expects.
    parameter->setValueNotifyingHost (parameter->getDefaultValue());
    parameter->endChangeGesture();
    repaint();
}

} // namespace halvane
