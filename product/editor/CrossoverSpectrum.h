#pragma once

// The live output spectrum on a 20 Hz..20 kHz log axis, split into the three band colours at the
// two crossovers, with per-band level glows, grid, labels, crossover readouts and two draggable
// split handles that write "xLow" and "xHigh". A drag holds change gestures on both crossover
// parameters from mouse-down to mouse-up.

#include "kit/AnimatedComponent.h"
#include "kit/Painters.h"
#include "kit/layout/Layout.h"
#include "product/editor/AnalysisTap.h"
#include "product/editor/SpectrumLayer.h"

#include <array>
#include <vector>

namespace halvane
{

class CrossoverSpectrum : public vx::AnimatedComponent,
                          public vx::layout::ParameterView,
                          public vx::CoversPanel
{
public:
    CrossoverSpectrum (HalvaneProcessor& processor, AnalysisTap& tap);
    ~CrossoverSpectrum() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::Rectangle<float> getCoveredPanel (float& cornerRadius) const override;
    void resized() override;
    void tick (double seconds) override;

    // The value processing reads for the ID (null pointer: nothing).
    std::optional<double> getParameterValue (const juce::String& parameterID) const override;

    // Sets the parameter to hertz (snapped to its range) through setValueNotifyingHost; opens no
    // gesture of its own.
    void setSplitFrequency (const juce::String& parameterID, float hertz);

    // Geometry, in component coordinates.
    juce::Rectangle<float> getPlotArea() const;
    float frequencyToX (float hertz) const;
    float splitToX (int split) const; // 0 "xLow", 1 "xHigh", at the value processing reads
    // What a new analysis repaints (the plot and the handles), and with the readout row above it
    // what a moved split repaints.
    juce::Rectangle<int> getMovingArea (bool withReadouts) const;

    // A crossover readout: "250 Hz", "2.50 kHz", "12.0 kHz".
    static juce::String formatFrequency (float hertz);

    int getDragSplit() const noexcept { return dragSplit; }
    int getHoverSplit() const noexcept { return hoverSplit; }
    const std::vector<float>& getSpectrum() const noexcept { return spectrum; }

private:
    HalvaneProcessor& processor;
    AnalysisTap& tap;
    int dragSplit = -1;
    int hoverSplit = -1;
    std::array<float, spectrumSize> analysisBuffer {};
    std::vector<float> spectrum;
    float lastLow = -1.0f, lastHigh = -1.0f;
    vx::KeptPicture backgroundCache { *this };

    std::array<juce::RangedAudioParameter*, 2> splitParameters {};
    std::array<std::atomic<float>*, 2> splitValues {};
    std::array<float, spectrumBins> fresh {};
    // x of each spectrum bin inside 20 Hz..20 kHz (bins binsFrom .. binsTo - 1), for the plot
    // area, sample rate and last bin they were computed for.
    std::array<float, spectrumBins> binX {};
    juce::Rectangle<float> binPlot;
    float binSampleRate = -1.0f;
    int binLast = -1, binsFrom = 1, binsTo = 1;
    SpectrumLayer layerPicture;
    SpectrumLayer::Frame frame;
    static constexpr float letterBoxWidth = 12.0f; // units
    std::array<juce::Image, 3> letterMasks; // "L", "M", "H" at the label font, device pixels
    std::array<float, 3> letterWidths {};   // their advances, in component coordinates
    float letterUnit = -1.0f, letterScale = -1.0f;
    std::array<juce::String, 2> readouts;
    std::array<float, 2> readoutValues { -1.0f, -1.0f };
    juce::Font labelFont, monoLabelFont;
    float fontUnit = -1.0f;
    float readoutGlyphBottom = 0.0f; // below the top of the readout row, for monoLabelFont

    float splitValue (int split) const noexcept;
    float currentPlainValue (int split) const;
    int nearestSplit (float x) const;
    float xToFrequency (float x) const;
    void updateFonts();
    void updateBinPositions (juce::Rectangle<float> plot, float sampleRate, int lastBin);
    void endDrag();

    // The part of the view that paint() composes as one picture (the plot and the glow's reach).
    juce::Rectangle<int> getLayerArea() const;
    void updateLetterMasks (float u, float scale);
    // Fills frame for the layer at device (device pixels of the view).
    void composeFrame (juce::Rectangle<int> device, float u, float scale);

    // The cached drawing: panel, backdrop well (scale: device pixels per unit of g) and grid.
    void drawBackground (juce::Graphics& g, juce::Rectangle<float> bounds, float u, float backdropOpacity, float scale);
    void drawGrid (juce::Graphics& g, float u) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrossoverSpectrum)
};

} // namespace halvane
