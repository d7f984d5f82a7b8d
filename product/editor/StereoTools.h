#pragma once

// The stereo section's tools, "Spread" and "Zero" above the three band level bars, and the
// modulator preview: the selected modulator's waveform over a two-second window, or for the
// random shapes and the envelope, the recent history of its live output.

#include "kit/AnimatedComponent.h"
#include "kit/Painters.h"
#include "product/editor/AnalysisTap.h"

#include <array>
#include <vector>

namespace halvane
{

class StereoTools : public juce::Component,
                    public vx::CoversPanel
{
public:
    explicit StereoTools (HalvaneProcessor& processor);
    ~StereoTools() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    juce::Rectangle<float> getCoveredPanel (float& cornerRadius) const override;

    // The editor assigns the buttons' onClick actions.
    juce::TextButton& getSpreadButton() noexcept { return spreadButton; }
    juce::TextButton& getZeroButton() noexcept { return zeroButton; }

    // Called by the editor's refresh: repaints the level panel when the band levels changed since
    // the last call.
    void refreshLevels();

    // The band level panel, in the component's coordinates, and the part of it that moves (the
    // rows under the header, with the reach of the bars' glow).
    juce::Rectangle<float> getLevelPanelBounds() const;
    juce::Rectangle<float> getLevelRowsBounds() const;

    // The readout of a band level: the nearest whole dB, "-∞" at or below -60 dB.
    static juce::String levelText (float level);

    juce::TextButton spreadButton { "Spread" };
    juce::TextButton zeroButton { "Zero" };

private:
    HalvaneProcessor& processor;
    float lastLevelSignature = -1.0f; // sum of (i + 1) x band level i at the last refresh
    juce::Font headerFont, letterFont, monoFont;
    float fontUnit = -1.0f;
    std::array<float, 3> readoutLevels { -1.0f, -1.0f, -1.0f };
    std::array<juce::String, 3> readouts;
    vx::KeptPicture stillCache { *this }; // panel, header, letters and bar tracks at the device pixel size

    void drawStill (juce::Graphics& g);
    static juce::Rectangle<float> barIn (juce::Rectangle<float> row, float unit);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoTools)
};

class ModPreview : public vx::AnimatedComponent,
                   public vx::CoversPanel
{
public:
    static constexpr int historySize = 120;

    explicit ModPreview (HalvaneProcessor& processor);
    ~ModPreview() override;

    void paint (juce::Graphics&) override;
    juce::Rectangle<float> getCoveredPanel (float& cornerRadius) const override;
    void resized() override;
    void tick (double seconds) override;

    // Selects modulator j (3 x band + target, 0..8): empties the history and repaints.
    void setSelectedModulator (int j);
    int getSelectedModulator() const noexcept { return selected; }
    const std::vector<float>& getHistory() const noexcept { return history; }

    // What the preview draws from the modulator's parameters.
    struct Settings
    {
        int shape = 0;
        float depth = 0.0f;      // 1 = 100 %
        float phaseDegrees = 0.0f;
        double cyclesPerSecond = 1.0;
    };
    Settings readSettings() const;

    // The curve value of a periodic shape (0..5) at time t seconds into the window.
    static float waveformValue (int shape, float depth, double cyclesPerSecond, float phaseDegrees,
                                double seconds) noexcept;

private:
    HalvaneProcessor& processor;
    int selected = 4;
    std::vector<float> history;
    float lastPhase = -1.0f;
    float lastAmount = 0.0f;

    // Value pointers of the selected modulator: Shape, Depth, Phase, Sync, Div, Rate.
    std::array<std::atomic<float>*, 6> values {};
    Settings lastSettings;
    double labelCps = -1.0;
    juce::Path curve;
    vx::KeptPicture stillCache { *this }; // panel and grid at the device pixel size
    juce::String label;
    juce::Font labelFont;
    float fontUnit = -1.0f;

    void bindValues();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModPreview)
};

} // namespace halvane
