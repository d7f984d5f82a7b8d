// Tempo divisions, parameter-definition helpers and the product's 94 parameters.

#include "framework/processor/ParameterHelpers.h"
#include "framework/processor/TempoDivisions.h"
#include "product/processor/HalvaneProcessor.h"
#include "support/BareProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

TEST (TempoDivisions, TableRowsAndNames)
{
    // The table must hold 17 rows with lengths in quarter notes: row 13 "1/1" is a whole note (4),
    // the dotted row 5 is 0.25 × 1.5 = 0.375, and the triplet row 6 is 0.5 × 2/3 = 1/3.
    const auto& table = tessary::tempoDivisions();
    ASSERT_EQ (table.size(), 17u);
    EXPECT_STREQ (table[13].name, "1/1");
    EXPECT_EQ (table[13].quarterNotes, 4.0);
    EXPECT_STREQ (table[5].name, "1/16 D");
    EXPECT_EQ (table[5].quarterNotes, 0.375);
    EXPECT_STREQ (table[6].name, "1/8 T");
    EXPECT_EQ (table[6].quarterNotes, 1.0 / 3.0);
    EXPECT_EQ (table[1].quarterNotes, 1.0 / 12.0);
    EXPECT_EQ (table[9].quarterNotes, 2.0 / 3.0);
    EXPECT_EQ (table[16].quarterNotes, 32.0);

    // divisionNames lists the table's row names in row order, from "1/64" at index 0 to "8 bar" at
    // index 16.
    const auto names = tessary::divisionNames();
    ASSERT_EQ (names.size(), 17);
    EXPECT_EQ (names[0], "1/64");
    EXPECT_EQ (names[16], "8 bar");

    // Out-of-range indices are clamped, so -4 gives the first row and 99 gives the last.
    EXPECT_STREQ (tessary::tempoDivisionAt (-4).name, "1/64");
    EXPECT_STREQ (tessary::tempoDivisionAt (99).name, "8 bar");
}

// Hertz values of 1000 and above switch to kHz with two decimals, negatives included. Tiny dB
// values round to "0.00 dB" without a minus sign, and 9.999 rounds up to "10.00".
TEST (ParameterHelpers, FormatValue)
{
    struct Case { float value; const char* unit; const char* text; };
    const Case cases[] = {
        { 999.99f, "Hz", "999.99 Hz" }, { 1000.0f, "Hz", "1.00 kHz" },   { 2500.0f, "Hz", "2.50 kHz" },
        { 12000.0f, "Hz", "12.00 kHz" }, { -1500.0f, "Hz", "-1.50 kHz" }, { 1000.0f, "ms", "1000 ms" },
        { 0.004f, "dB", "0.00 dB" },     { -0.004f, "dB", "0.00 dB" },    { 0.006f, "dB", "0.01 dB" },
        { -0.006f, "dB", "-0.01 dB" },   { 9.999f, "", "10.00" },         { 10.0f, "%", "10.0 %" },
        { 100.0f, "%", "100 %" },        { 4.25f, "ms", "4.25 ms" },      { 30.0f, "dB", "30.0 dB" },
        { 250.0f, "Hz", "250 Hz" },      { 1234.5f, "", "1234.5" },       { 150.3f, "", "150.3" },
        { -12.5f, "dB", "-12.5 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tessary::formatValue (c.value, c.unit), c.text) << c.value << " " << c.unit;
}

TEST (ParameterHelpers, CentreSkewAndAddFloat)
{
    // A centre at the exact midpoint, at or beyond a bound, or noCentre all give skew 1, which is
    // a linear range.
    EXPECT_FLOAT_EQ (tessary::centreSkew (0, 100, 50), 1.0f);
    for (float centre : { -1.0f, 0.0f, 100.0f, tessary::noCentre })
        EXPECT_EQ (tessary::centreSkew (0, 100, centre), 1.0f) << centre;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // With centre 10 on 0..100, half travel maps to 10, so a short time keeps more of the
    // control's travel; the default is 20.
    tessary::addFloat (layout, "a", "A", 0, 100, 20, "ms", 10);
    tessary::addFloat (layout, "b", "B", -24, 24, 0, "dB", tessary::noCentre);
    tessary::addBool (layout, "c", "C");

    // The value tree needs a processor to own its parameters, so a bare processor serves as the
    // holder.
    vorltest::BareProcessor holder;
    juce::AudioProcessorValueTreeState tree (holder, nullptr, "PARAMS", std::move (layout));

    auto* a = tree.getParameter ("a");
    EXPECT_NEAR (a->convertFrom0to1 (0.5f), 10.0f, 1e-4f);
    EXPECT_EQ (a->getText (a->convertTo0to1 (4.25f), 0), "4.25 ms");
    // The unit "ms" appears in the value text rather than in the label, which stays empty.
    EXPECT_EQ (a->getLabel(), "");
    EXPECT_FLOAT_EQ (a->convertFrom0to1 (a->getDefaultValue()), 20.0f);

    auto* b = tree.getParameter ("b");
    EXPECT_FLOAT_EQ (b->convertFrom0to1 (0.5f), 0.0f); // linear: 0 dB at mid travel

    auto* c = tree.getParameter ("c");
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (c), nullptr);
    // addBool creates a switch whose default is off (0).
    EXPECT_EQ (c->getDefaultValue(), 0.0f);
}

// readValueText scales kHz and s by 1000, reads "L" as negative and "C" as zero, and skips leading
// spaces and a trailing degree sign. Garbage, "nan" and empty text read as 0, and exponents that
// overflow or underflow clamp to the float maximum or 0.
TEST (ParameterHelpers, ReadValueTextUnderstandsDisplayedUnits)
{
    struct Case { const char* text; float value; };
    const Case cases[] = {
        { "2.50 kHz", 2500.0f }, { "12.00 kHz", 12000.0f }, { "250 Hz", 250.0f }, { "1.50 s", 1500.0f },
        { "150 ms", 150.0f },    { "35 L", -35.0f },        { "35 R", 35.0f },    { "C", 0.0f },
        { "  -3.5 dB", -3.5f },  { "abc", 0.0f },           { "100 %", 100.0f },  { "120\xc2\xb0", 120.0f },
        { "nan", 0.0f },         { "", 0.0f },              { "2e3 Hz", 2000.0f },
        { "1e99999999999999999999 Hz", std::numeric_limits<float>::max() },
        { "-1e-99999999999999999999", 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (tessary::readValueText (juce::String::fromUTF8 (c.text)), c.value) << c.text;
}

TEST (ProductTexts, ValueTextsAndReadBack)
{
    using namespace halvane;
    // -59.95 rounds to -60, the volume floor, so it already reads "-inf dB", while -59.9 does not.
    EXPECT_EQ (decibelText (-59.95f), "-inf dB");
    EXPECT_EQ (decibelText (-60.0f), "-inf dB");
    EXPECT_EQ (decibelText (-59.9f), "-59.9 dB");
    EXPECT_EQ (positionText (-0.4f), "C");
    // Positions round to whole steps: -0.4 becomes "C" and -0.6 becomes "1 L", yet 0.5 still reads
    // "C".
    EXPECT_EQ (positionText (-0.6f), "1 L");
    EXPECT_EQ (positionText (0.5f), "C");
    EXPECT_EQ (positionText (1.5f), "2 R");
    EXPECT_EQ (percentText (2.5f), "2 %");
    EXPECT_EQ (percentText (-35.0f), "-35 %");
    EXPECT_EQ (degreesText (120.0f), juce::String::fromUTF8 ("120\xc2\xb0"));
    EXPECT_EQ (releaseText (999.0f), "999 ms");
    // Release shows milliseconds up to 999 and switches to seconds with two decimals from 1000 ms.
    EXPECT_EQ (releaseText (1000.0f), "1.00 s");
    EXPECT_EQ (releaseText (2000.0f), "2.00 s");
    EXPECT_EQ (hertzText (2500.0f), "2.50 kHz");

    // "-inf" is read case-insensitively, with or without a unit or leading spaces, as the -60 dB
    // floor.
    for (const char* text : { "-inf", "-INF dB", "  -inf" })
        EXPECT_EQ (valueFromText (text), -60.0f) << text;
    EXPECT_EQ (valueFromText ("abc"), 0.0f);
}

// One row per parameter family: (ID, name, min, max, default, text of the default, centre or NaN).
struct FloatRow
{
    const char* id;
    const char* name;
    float min, max, def;
    const char* defaultText;
    // The plain value expected at half travel, or NaN when the range should be linear (skew 1).
    float centre;
};

TEST (ProductLayout, AllParametersInIndexOrder)
{
    halvane::HalvaneProcessor processor;
    const auto& parameters = processor.getParameters();
    // 94 = 2 crossovers + 3 bands × (3 targets + 3 switches + 3 targets × 8 modulation settings =
    // 30) + mix + output.
    ASSERT_EQ (parameters.size(), 94);

    juce::StringArray expectedIds { "xLow", "xHigh" };
    // IDs are band-major: each band lists its targets, then its switches, then every target's
    // modulation settings in suffix order.
    for (const char* band : { "lo", "mid", "hi" })
    {
        for (const char* target : { "Pos", "Wid", "Vol" })
            expectedIds.add (juce::String (band) + target);
        for (const char* s : { "Solo", "Mute", "Byp" })
            expectedIds.add (juce::String (band) + s);
        for (const char* target : { "Pos", "Wid", "Vol" })
            for (const char* suffix : { "Shape", "Rate", "Sync", "Div", "Depth", "Phase", "Att", "Rel" })
                expectedIds.add (juce::String (band) + target + suffix);
    }
    expectedIds.add ("mix");
    expectedIds.add ("output");

    for (int i = 0; i < 94; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), expectedIds[i]) << i;
        EXPECT_EQ (ranged->getLabel(), "");
        // Every parameter carries version hint 1 and an empty label, since units live in the value
        // text.
        EXPECT_EQ (ranged->getVersionHint(), 1);
    }
}

TEST (ProductLayout, FloatFamilies)
{
    halvane::HalvaneProcessor processor;
    const float nan = tessary::noCentre;
    // Each row samples one parameter family, so one member stands for its siblings in the other
    // bands and targets.
    const FloatRow rows[] = {
        { "xLow", "Low/Mid", 40, 2000, 200, "200 Hz", 250 },
        { "xHigh", "Mid/High", 500, 12000, 2500, "2.50 kHz", 2500 },
        { "loPos", "Low Position", -100, 100, 0, "C", nan },
        { "midWid", "Mid Width", 0, 200, 100, "100 %", nan },
        { "hiVol", "High Volume", -60, 6, 0, "0.00 dB", nan },
        { "loPosRate", "Low Position Mod Rate", 0.01f, 20, 0.5f, "0.50 Hz", 1 },
        { "midWidDepth", "Mid Width Mod Depth", -200, 200, 0, "0 %", nan },
        { "hiVolPhase", "High Volume Mod Phase", 0, 360, 0, "0\xc2\xb0", nan },
        { "loVolAtt", "Low Volume Mod Attack", 1, 500, 10, "10.0 ms", 30 },
        { "hiPosRel", "High Position Mod Release", 10, 2000, 150, "150 ms", 200 },
        { "mix", "Mix", 0, 100, 100, "100 %", nan },
        { "output", "Output", -24, 24, 0, "0.00 dB", nan },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        juce::RangedAudioParameter* p = processor.valueTreeState.getParameter (row.id);
        ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
        EXPECT_EQ (p->getName (100), juce::String::fromUTF8 (row.name));
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, row.min);
        EXPECT_EQ (range.end, row.max);
        EXPECT_EQ (range.interval, 0.0f);
        EXPECT_FALSE (range.symmetricSkew);
        // The default is checked through the normalised default, which also covers the range's
        // skew.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.def);
        EXPECT_EQ (p->getText (p->getDefaultValue(), 0), juce::String::fromUTF8 (row.defaultText));

        if (std::isnan (row.centre))
            EXPECT_EQ (range.skew, 1.0f);
        else
            EXPECT_NEAR (p->convertFrom0to1 (0.5f), row.centre, row.centre * 1e-4f);

        // Any displayed text reads back as its value (within the display's rounding).
        for (float n : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            const auto text = p->getText (n, 0);
            const float plain = p->convertFrom0to1 (n);
            const float back = p->convertFrom0to1 (p->getValueForText (text));
            // Allows 0.6 % of the value or 0.6 absolute, whichever is larger. For example, 2500 Hz
            // shown as "2.50 kHz" may round by up to 5 Hz, inside its 15 Hz tolerance.
            const float tolerance = juce::jmax (std::abs (plain) * 0.006f, 0.6f);
            // "-inf dB" covers the whole band that rounds to the floor, so it can't read back to
            // the exact plain value.
            if (text != "-inf dB")
                EXPECT_NEAR (back, plain, tolerance) << text;
        }
    }

    // The defaults of Rate, Attack and Release sit below mid travel.
    for (const char* id : { "loPosRate", "loPosAtt", "loPosRel" })
        EXPECT_LT (processor.valueTreeState.getParameter (id)->getDefaultValue(), 0.5f) << id;
}

TEST (ProductLayout, SwitchesAndChoices)
{
    halvane::HalvaneProcessor processor;
    auto& tree = processor.valueTreeState;

    // Solo, mute, bypass and tempo sync are all switches that default to Off and show "Off" or
    // "On".
    for (const char* id : { "loSolo", "midMute", "hiByp", "loPosSync" })
    {
        juce::RangedAudioParameter* p = tree.getParameter (id);
        ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr) << id;
        EXPECT_EQ (p->getDefaultValue(), 0.0f);
        EXPECT_EQ (p->getText (0.0f, 0), "Off");
        EXPECT_EQ (p->getText (1.0f, 0), "On");
    }
    EXPECT_EQ (tree.getParameter ("midByp")->getName (100), "Mid Bypass");
    EXPECT_EQ (tree.getParameter ("loSolo")->getName (100), "Low Solo");

    auto* shape = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("midWidShape"));
    ASSERT_NE (shape, nullptr);
    // The nine modulation shapes appear in this order, and the default is the first, Sine.
    EXPECT_EQ (shape->choices, juce::StringArray ({ "Sine", "Triangle", "Saw Up", "Saw Down", "Square",
                                                    "Pulse 25%", "S&H", "Smooth Random", "Envelope" }));
    EXPECT_EQ (shape->getIndex(), 0);
    // Text and value are read through the RangedAudioParameter base, the interface a host uses.
    juce::RangedAudioParameter& shapeBase = *shape;
    EXPECT_EQ (shapeBase.getText (shapeBase.getValue(), 0), "Sine");

    auto* division = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("hiVolDiv"));
    ASSERT_NE (division, nullptr);
    EXPECT_EQ (division->getName (100), "High Volume Mod Division");
    EXPECT_EQ (division->choices, tessary::divisionNames());
    // The division defaults to table row 13, "1/1".
    EXPECT_EQ (division->getIndex(), 13);
    juce::RangedAudioParameter& divisionBase = *division;
    EXPECT_EQ (divisionBase.getText (divisionBase.getValue(), 0), "1/1");
    // With 17 choices, index 10 normalises to 10 / 16 = 0.625, the value that the text "1/4" must
    // map to.
    EXPECT_EQ (divisionBase.getValueForText ("1/4"), division->convertTo0to1 (10.0f));
}

} // namespace
