// Gallery: the knob painter in its three size classes and every state, with the name line and
// the value chip under each knob, and the help bar.

#include "Gallery.h"

#include "kit/HelpBar.h"
#include "kit/KnobBody.h"
#include "kit/KnobPainter.h"
#include "kit/Painters.h"
#include "kit/Theme.h"

namespace
{
// Angles for the rotary range below are written as multiples of this.
constexpr float pi = juce::MathConstants<float>::pi;

// One gallery column: the caption over it, the slider's name, range, value, double-click default
// and suffix, and a hook that puts the slider into that column's state.
struct KnobCase
{
    const char* caption;
    const char* name;
    double min, max, value, defaultValue;
    const char* suffix;
    // Runs last in makeSlider, after the value is set, so the properties it sets and the disabled
    // state apply to the slider as it is finally shown.
    std::function<void (juce::Slider&)> setUp;
};

// Built once on first call and returned by reference; the order of the entries is the
// left-to-right column order in every size class.
const std::vector<KnobCase>& knobCases()
{
    static const std::vector<KnobCase> cases {
        { "default", "Mix", 0.0, 100.0, 62.0, 100.0, " %", [] (juce::Slider&) {} },
        { "hovered", "Output", -24.0, 12.0, -3.5, 0.0, " dB", [] (juce::Slider& s) {
              s.getProperties().set (vx::props::knobPreviewState, 1);
              s.getProperties().set (vx::props::bipolar, false); } },
        { "dragging", "Attack", 1.0, 500.0, 180.0, 10.0, " ms", [] (juce::Slider& s) {
              s.getProperties().set (vx::props::knobPreviewState, 2); } },
        { "bipolar", "Position", -100.0, 100.0, 45.0, 0.0, " %", [] (juce::Slider&) {} },
        { "modulation", "Width", 0.0, 200.0, 80.0, 100.0, " %", [] (juce::Slider& s) {
              s.getProperties().set (vx::props::modDepth, 0.3);
              s.getProperties().set (vx::props::modValue, 0.55); } },
        { "vary", "Depth", 0.0, 100.0, 50.0, 0.0, " %", [] (juce::Slider& s) {
              s.getProperties().set (vx::props::varyRange, 0.18);
              s.getProperties().set (vx::props::varyLive, -0.6); } },
        { "bypassed", "Volume", -24.0, 12.0, 4.0, 0.0, " dB", [] (juce::Slider& s) {
              s.getProperties().set (vx::props::bypassed, true); } },
        { "disabled", "Release", 5.0, 2000.0, 400.0, 120.0, " ms", [] (juce::Slider& s) {
              s.getProperties().set (vx::props::varyRange, 0.1);
              s.setEnabled (false); } },
    };
    return cases;
}

std::unique_ptr<juce::Slider> makeSlider (const KnobCase& k)
{
    // No text box, because the value is drawn separately by drawKnobReadout under the knob.
    auto s = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    s->setName (k.name);
    // The step is 0.1, so every case value (such as -3.5 dB) sits on the grid and is kept as
    // given.
    s->setRange (k.min, k.max, 0.1);
    s->setTextValueSuffix (k.suffix);
    s->setNumDecimalPlacesToDisplay (1);
    s->setDoubleClickReturnValue (true, k.defaultValue);
    // Sweep from 1.25π to 2.75π: 1.5π (270 degrees) of travel with a 90-degree gap, stopping at
    // both ends.
    s->setRotaryParameters (1.25f * pi, 2.75f * pi, true);
    s->setValue (k.value, juce::dontSendNotification);
    k.setUp (*s);
    return s;
}

constexpr float margin = 20.0f;
constexpr float columnWidth = 116.0f;
constexpr float captionHeight = 22.0f;
const float rowHeights[] = { 104.0f, 90.0f, 76.0f };
const char* const classNames[] = { "large", "medium", "small" };
} // namespace

VORL_GALLERY_SECTION (knobs, 1040, 520)
{
    const auto& cases = knobCases();
    // Kept as a float because it only feeds the width arithmetic below.
    const auto columns = (float) cases.size();
    // The first 56 px of each card hold the size-class name, so the columns start to its right.
    const auto left = margin + 56.0f;

    // Column captions.
    g.setFont (vx::archivoFont (11.0f));
    g.setColour (vx::colours::textMuted);
    for (size_t i = 0; i < cases.size(); ++i)
        g.drawText (cases[i].caption, juce::Rectangle<float> (left + columnWidth * (float) i, margin, columnWidth, captionHeight),
                    juce::Justification::centred, false);

    // Cards start under the caption row.
    auto y = margin + captionHeight;
    for (int sizeClass = 0; sizeClass < 3; ++sizeClass)
    {
        const auto geo = vx::knobGeometry (sizeClass);
        // Card width is the 56 px label strip, then the columns, then 8 px: with eight cases that
        // is 56 + 8 × 116 + 8 = 992 px. The height adds 8 px above and below the knob cell.
        const juce::Rectangle<float> card (margin, y, 56.0f + columnWidth * columns + 8.0f, geo.cellHeight + 16.0f);
        vx::drawCard (g, card, 1.0f, true);

        g.setFont (vx::archivoFont (11.0f));
        g.setColour (vx::colours::sectionTitle);
        g.drawText (classNames[sizeClass], juce::Rectangle<float> (margin + 8.0f, y, 48.0f, card.getHeight()),
                    juce::Justification::centredLeft, false);

        for (size_t i = 0; i < cases.size(); ++i)
        {
            // A new slider for each cell; it is never shown, and only carries the value, range and
            // properties that the painters read.
            auto slider = makeSlider (cases[i]);
            // The cell is centred in its 116 px column: a cell 80 px wide starts 18 px in.
            const auto cellX = left + columnWidth * (float) i + 0.5f * (columnWidth - geo.cellWidth);
            const auto cellY = y + 8.0f;

            const juce::Rectangle<float> knob (cellX + 0.5f * (geo.cellWidth - geo.knobSize), cellY + geo.knobTop,
                                               geo.knobSize, geo.knobSize);
            // The value as a 0–1 proportion of the range: "Output" at -3.5 dB in -24..12 gives
            // 20.5 / 36 ≈ 0.57.
            const auto position = (float) slider->valueToProportionOfLength (slider->getValue());
            const auto rotary = slider->getRotaryParameters();
            vx::drawKnob (g, knob, vx::makeKnobState (*slider, position, rotary.startAngleRadians, rotary.endAngleRadians),
                          sizeClass);

            // The text uses one decimal place plus the suffix, so "Mix" reads "62.0 %".
            const auto valueText = slider->getTextFromValue (slider->getValue());
            vx::drawKnobLabel (g, { cellX, cellY + geo.labelTop, geo.cellWidth, geo.labelHeight }, 1.0f, *slider,
                               slider->getName(), true);
            vx::drawKnobReadout (g, { cellX, cellY + geo.valueTop, geo.cellWidth, geo.valueHeight }, 1.0f, *slider,
                                 valueText, true);
        }

        // 14 px of space between one size-class card and the next.
        y += card.getHeight() + 14.0f;
    }

    // The help bar: a knob's title, value and text, and the default text.
    {
        // A bare parent holding the knob and both help bars. It is as wide as a card, so the bars
        // line up under the cards.
        juce::Component editor;
        const int barWidth = (int) (56.0f + columnWidth * columns + 8.0f);
        editor.setSize (barWidth, 80);
        juce::Slider knob;
        knob.setName ("Mid Width");
        knob.setRange (0.0, 200.0, 0.1);
        knob.setTextValueSuffix (" %");
        knob.setValue (128.0, juce::dontSendNotification);
        vx::setHelp (knob, "MID WIDTH", "Stereo width of the mid band: 0 % is mono, 200 % is extra wide");
        editor.addAndMakeVisible (knob);
        knob.setBounds (0, 0, 40, 40);

        // Two bars with the same default text: one is then shown the knob's help, the other keeps
        // the default.
        vx::HelpBar withHelp, idle;
        for (auto* bar : { &withHelp, &idle })
        {
            bar->defaultText = "Three-band stereo motion: position, width and volume of every band, each with its own modulator";
            editor.addAndMakeVisible (*bar);
        }
        // The bars sit 40 px apart inside the parent. That offset is added to y when they are
        // painted, so they stack under the last card.
        withHelp.setBounds (0, 0, barWidth, 30);
        idle.setBounds (0, 40, barWidth, 30);
        withHelp.showHelpFor (&knob);

        // y is where the size-class loop left off, just below the third card.
        for (auto* bar : { &withHelp, &idle })
            vorlgallery::paintComponentAt (g, *bar, { (int) margin, (int) y + bar->getY() });
    }
}

// The body pictures themselves, as the cache makes them, beside the procedural body.
VORL_GALLERY_SECTION (knob_bodies, 520, 150)
{
    const int diameters[] = { 34, 46, 60, 120 };
    auto x = 20.0f;
    g.setFont (vx::archivoFont (11.0f));
    for (auto d : diameters)
    {
        // The body image is made at device pixels and drawn into d logical pixels: at scale 2, the
        // 34 px body is a 68-pixel image.
        const auto n = juce::roundToInt ((float) d * scale);
        g.drawImage (vx::knobBodyImage (n), juce::Rectangle<float> (x, 20.0f, (float) d, (float) d));
        g.setColour (vx::colours::textMuted);
        g.drawText (juce::String (d) + " px", juce::Rectangle<float> (x, 125.0f, (float) d, 14.0f), juce::Justification::centred, false);
        x += (float) d + 20.0f;
    }
    // The procedural body at the largest size, 120 px, drawn beside the cached ones for
    // comparison.
    g.drawImage (vx::renderKnobBody (juce::roundToInt (120.0f * scale)), juce::Rectangle<float> (x, 20.0f, 120.0f, 120.0f));
    g.setColour (vx::colours::textMuted);
    g.drawText ("procedural", juce::Rectangle<float> (x, 125.0f, 120.0f, 14.0f), juce::Justification::centred, false);
}
