// The help-text table: lookups by exact key and by the longest key an ID ends with, every
// parameter of the product, and the help bar showing a control's text under the mouse.

#include "EditorTestSupport.h"

#include "framework/editor/GenericEditor.h"
#include "framework/editor/HelpTexts.h"
#include "framework/editor/ParameterControls.h"
#include "kit/HelpBar.h"
#include "kit/Theme.h"
#include "product/processor/HalvaneProcessor.h"

#include <gtest/gtest.h>

namespace
{

using tessary::getHelpText;

struct LookupCase
{
    const char* product;
    const char* id;
    const char* expected;
};

TEST (HelpTexts, LookupsByExactKeyAndLongestEnding)
{
    const LookupCase cases[] = {
        { "Halvane", "mix", "Balance between the dry and processed signal" },
        { "Halvane", "output", "Output level" },
        { "Halvane", "xHigh", "Crossover between the mid and high bands" },
        { "Halvane", "xLow", "Crossover between the low and mid bands" },
        { "Halvane", "loPos", "Stereo position of this band" },
        { "Halvane", "midWidRate", "Speed of the modulator" },
        { "Halvane", "hiVolDepth", "Amount of modulation" },
        { "Halvane", "loPosAtt", "How fast the modulator follows a rising input" },
        { "Halvane", "hiWidRel", "How fast the modulator follows a falling input" },
        { "Halvane", "midVolShape", "Waveform of the modulator" },
        { "Halvane", "loVolSync", "Lock the modulator to the host tempo" },
        { "Halvane", "hiPosPhase", "Starting point of the modulator cycle" },
        { "Halvane", "midSolo", "Listen to this band only" },
        { "Halvane", "loMute", "Silence this band" },
        { "Halvane", "hiByp", "Pass this band through unprocessed" },
        { "Halvane", "loPosDiv", "" },  // no row for the division suffix
        { "Halvane", "MIX", "" },       // case-sensitive
        { "Halvane", "dryMIX", "" },
        { "Halvane", "", "" },
        { "Halvane", "x", "" },
        { "halvane", "mix", "" },       // product keys are case-sensitive too
        { "Other", "mix", "" },
        { "", "mix", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getHelpText (c.product, c.id), juce::String (c.expected)) << c.product << " / " << c.id;
}

TEST (HelpTexts, EveryProductParameterFindsItsRow)
{
    halvane::HalvaneProcessor processor;
    const auto parameters = vorltest::rangedParameters (processor);
    ASSERT_EQ (parameters.size(), 94u);

    int withText = 0;
    for (auto* parameter : parameters)
    {
        const auto id = parameter->getParameterID();
        const auto text = getHelpText ("Halvane", id);
        if (id.endsWith ("Div"))
            EXPECT_TRUE (text.isEmpty()) << id;
        else
            EXPECT_TRUE (text.isNotEmpty()) << id << " has no help text";
        withText += text.isNotEmpty() ? 1 : 0;
    }
    EXPECT_EQ (withText, 94 - 9);
}

// Every control of the generic editor carries its help, and the help bar shows it while the
// mouse is over the control.
TEST (HelpTexts, HelpBarShowsEachControlsTextUnderTheMouse)
{
    vorltest::TempHome home { "vorl-editors-home" };
    halvane::HalvaneProcessor processor;
    editortest::ShownEditor shown (processor.tessary::BaseProcessor::createEditor()); // the generic editor
    auto& editor = dynamic_cast<tessary::GenericEditor&> (*shown.editor);
    auto& helpBar = editor.getHelpBar();

    const auto parameters = vorltest::rangedParameters (processor);
    ASSERT_EQ (editor.getControls().size(), (int) parameters.size());

    for (int i = 0; i < editor.getControls().size(); ++i)
    {
        auto* control = editor.getControls()[i];
        const auto id = parameters[(size_t) i]->getParameterID();
        auto expected = getHelpText ("Halvane", id);
        if (auto* knob = dynamic_cast<tessary::Knob*> (control); knob != nullptr && knob->getVaryIndex() >= 0)
            expected << tessary::varyHelpSuffix;

        EXPECT_EQ (vx::propertyString (*control, vx::props::helpText), expected) << id;

        // Over the part of the control that takes the mouse: the knob's slider, the box.
        juce::Component* target = control;
        if (auto* knob = dynamic_cast<tessary::Knob*> (control))
            target = &knob->getSlider();
        else if (auto* choice = dynamic_cast<tessary::ParamChoice*> (control))
            target = &choice->getBox();

        editortest::moveMouseOver (*target);
        helpBar.timerCallback();
        if (expected.isNotEmpty())
            EXPECT_EQ (helpBar.getText(), expected) << id;
        EXPECT_EQ (helpBar.getTitle(), vx::displayCase (vx::propertyString (*control, vx::props::helpName))) << id;
    }
}

} // namespace
