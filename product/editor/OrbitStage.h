#pragma once

// Two read-only views: the orbit stage (each band an arc on its own half-circle orbit, showing
// its live width around its live position, lit by its level) and the output meter (left and
// right peak bars and a correlation bar). Both cache their static drawing per pixel size and
// repaint only when what they show changes.

#include "kit/AnimatedComponent.h"
#include "kit/Painters.h"
#include "product/editor/AnalysisTap.h"

#include <array>

namespace halvane
{

class OrbitStage : public vx::AnimatedComponent,
                   public vx::CoversPanel
{
public:
    explicit OrbitStage (HalvaneProcessor& processor);
    ~OrbitStage() override;

    void paint (juce::Graphics&) override;
    juce::Rectangle<float> getCoveredPanel (float& cornerRadius) const override;
    void resized() override;
    void tick (double seconds) override;

    // The change signature of the live values the stage shows.
    float computeSignature() const noexcept;

    struct Arc
    {
        float start = 0.0f, end = 0.0f, centre = 0.0f; // angles, clockwise from straight up
        float brightness = 0.35f;                      // k, 0.35..1
    };
    // The arc band i shows for a live position and width (0..1, clamped) and a linear level.
    static Arc arcFor (float position, float width, float level) noexcept;

private:
    HalvaneProcessor& processor;
    float lastSignature = -1.0f;
    vx::KeptPicture backgroundCache { *this };
    juce::Path orbitPath, areaPath;
    std::array<juce::Rectangle<int>, 3> paintedAreas; // each band's arc area at its last paint

    // What band i's arc covers now (its stroke and its dot's glow), in pixels.
    juce::Rectangle<int> bandArea (int i);
    juce::Font labelFont;
    float fontUnit = -1.0f;

    void drawBackground (juce::Graphics& g, float scale);

    // The kept picture with the arcs drawn over it where the last paint's clip reached.
    juce::Image stagePicture;
    struct ArcShape
    {
        float cx = 0, cy = 0, r = 0, start = 0, end = 0; // device pixels of the drawn area; angles
        float wide = 0, core = 0;                        // the two strokes' half thicknesses
        juce::Colour wideColour, coreColour;
    };
    void drawArc (juce::Image::BitmapData& out, juce::Rectangle<int> area, const ArcShape& arc) const;
    void drawDot (juce::Image::BitmapData& out, juce::Rectangle<int> area, float x, float y, float glowRadius,
                  juce::Colour glowColour, float dotRadius, juce::Colour dotColour) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbitStage)
};

class OutputMeter : public vx::AnimatedComponent,
                    public vx::CoversPanel
{
public:
    explicit OutputMeter (AnalysisTap& tap);
    ~OutputMeter() override;

    void paint (juce::Graphics&) override;
    juce::Rectangle<float> getCoveredPanel (float& cornerRadius) const override;
    void resized() override;
    void tick (double seconds) override;

    float getShownPeakLeft() const noexcept { return lastPeakLeft; }
    float getShownPeakRight() const noexcept { return lastPeakRight; }
    float getShownCorrelation() const noexcept { return lastCorrelation; }
    bool isValid() const noexcept { return valid; }
    bool hasData() const noexcept { return dataArrived; }

    // Row geometry: the bar of row 0 "L", 1 "R", 2 "Corr".
    juce::Rectangle<float> getBarBounds (int row) const;
    // What a change of a row's shown value repaints: its bar and what it draws beyond it.
    juce::Rectangle<int> getBarArea (int row) const;

private:
    AnalysisTap& tap;
    float lastPeakLeft = 0.0f, lastPeakRight = 0.0f;
    float lastCorrelation = 0.0f;
    bool valid = false;
    bool dataArrived = false;
    vx::KeptPicture backgroundCache { *this };
    juce::Font labelFont;
    float fontUnit = -1.0f;

    juce::Image fillPicture; // a peak bar's fill, at the bar's device pixel size
    void drawFill (juce::Graphics& g, juce::Rectangle<float> bar, float fill, float scale);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputMeter)
};

} // namespace halvane
