/*
 * Builds the controls that each bind one parameter: Knob, ParamButton, ParamBox and ParamChoice.
 * Each looks its parameter up through parameterFor, takes its text from the given label or the
 * parameter's name, and attaches a link object that keeps control and parameter in step through
 * the undo manager. KnobLabel breaks a long name onto two lines at the space that best balances
 * them. Knob has two layouts: a classic one sized from its own bounds, and a compact one set by
 * setRole. In the compact layout the knob paints its own name and readout from a geometry in
 * design units, scaled to its width.
 */
#include "framework/editor/ParameterControls.h"

#include "framework/editor/HelpTexts.h"
#include "kit/HelpBar.h"
#include "kit/KnobBody.h"
#include "kit/LiveResize.h"
#include "kit/Theme.h"

namespace tessary
{

namespace
{
juce::RangedAudioParameter& parameterFor (BaseProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    jassert (parameter != nullptr); // callers build controls for existing parameters only
    return *parameter;
}

juce::String nameFor (juce::RangedAudioParameter& parameter, const juce::String& label)
{
    // 32 is the longest name asked of the parameter; an empty label falls back to that name.
    return label.isNotEmpty() ? label : parameter.getName (32);
}
} // namespace

//==============================================================================
juce::StringArray KnobLabel::breakLines (const juce::String& text, const juce::Font& font, float width, int maxLines,
                                         float minimumHorizontalScale)
{
    const auto trimmed = text.trim();
    // The text stays on one line when fewer than two lines fit, or when, squeezed to the minimum
    // horizontal scale, it is narrower than width.
    if (maxLines < 2 || font.getStringWidthFloat (trimmed) * minimumHorizontalScale < width)
        return { trimmed };

    int best = -1;
    float bestWidth = 0.0f;
    // Each space is tried as a break, and the one whose wider half is narrowest wins. For example,
    // halves measured 40/60 at one space and 55/45 at another pick the second, since 55 < 60.
    for (int i = trimmed.indexOfChar (' '); i > 0; i = trimmed.indexOfChar (i + 1, ' '))
    {
        const float wider = juce::jmax (font.getStringWidthFloat (trimmed.substring (0, i).trimEnd()),
                                        font.getStringWidthFloat (trimmed.substring (i + 1).trimStart()));
        if (best < 0 || wider < bestWidth)
        {
            best = i;
            bestWidth = wider;
        }
    }

    // With no space to break at, a single word stays on one line even when it is too wide.
    if (best < 0)
        return { trimmed };
    return { trimmed.substring (0, best).trimEnd(), trimmed.substring (best + 1).trimStart() };
}

void KnobLabel::paint (juce::Graphics& g)
{
    const auto area = getBorderSize().subtractedFrom (getLocalBounds());
    const auto font = getLookAndFeel().getLabelFont (*this);
    const float lineHeight = font.getHeight();
    // This is the number of lines that fit the height, clamped to 1 or 2. A 30 px area with a 14
    // px font gives 2, and a 20 px area gives 1. jmax keeps a zero font height from dividing by
    // zero.
    const int maxLines = juce::jlimit (1, 2, (int) ((float) area.getHeight() / juce::jmax (lineHeight, 1.0f)));

    // The break is cached and redone only when the text, width, font height or line limit changes,
    // since each try measures string widths.
    if (getText() != linesText || (float) area.getWidth() != linesWidth || lineHeight != linesFontHeight || maxLines != linesMax)
    {
        lines = breakLines (getText(), font, (float) area.getWidth(), maxLines, getMinimumHorizontalScale());
        linesText = getText();
        linesWidth = (float) area.getWidth();
        linesFontHeight = lineHeight;
        linesMax = maxLines;
    }

    const auto justification = getJustificationType();
    // The block of lines is placed by the label's justification: centred splits the spare height,
    // bottom puts it all above, and anything else starts at the top.
    const float used = lineHeight * (float) lines.size();
    float y = (float) area.getY();
    if (justification.testFlags (juce::Justification::verticallyCentred))
        y += 0.5f * ((float) area.getHeight() - used);
    else if (justification.testFlags (juce::Justification::bottom))
        y += (float) area.getHeight() - used;

    g.setFont (font);
    // A disabled label is drawn at half alpha.
    g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    // Each line's box is exactly one line high, so only the horizontal flags are kept and each
    // line is centred vertically in its own box.
    const auto across = juce::Justification (justification.getOnlyHorizontalFlags() | juce::Justification::verticallyCentred);
    for (const auto& line : lines)
    {
        const auto box = juce::Rectangle<float> ((float) area.getX(), y, (float) area.getWidth(), lineHeight);
        g.drawFittedText (line, box.getSmallestIntegerContainer(), across, 1, getMinimumHorizontalScale());
        y += lineHeight;
    }
}

//==============================================================================
Knob::Knob (BaseProcessor& processor, const juce::String& parameterId, const juce::String& labelText)
{
    auto& parameter = parameterFor (processor, parameterId);
    // name serves as the label's text, the slider's name, the help title and the text that paint
    // draws in compact mode.
    name = nameFor (parameter, labelText);

    label.setText (name, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    label.setColour (juce::Label::textColourId, vx::colours::label);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setName (name);

    attachment = std::make_unique<vx::SliderLink> (parameter, slider, processor.valueTreeState.undoManager);

    // A double-click returns to the default, converted from the normalised default into the
    // parameter's range.
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    slider.addListener (this);
    // The knob also hears the slider's mouse events, so hovering the slider updates the label.
    slider.addMouseListener (this, false);

    // varyIndex is negative when the parameter has no Vary slot. In that case none of the Vary
    // hooks are set and varyPoll is not started.
    varyIndex = processor.vary.indexOf (parameterId);
    if (varyIndex >= 0)
    {
        auto* engine = &processor.vary;
        auto* owner = &processor;
        const int index = varyIndex;
        // The hooks hold the engine and processor by pointer and the index by value, so both must
        // outlive the knob.
        slider.getVaryRange = [engine, index] { return engine->range (index); };
        slider.setVaryRange = [engine, index] (float v) { engine->setRange (index, v); };
        // A snapshot is pushed at the start and again at the end of a Vary drag. At the end the
        // state is also marked edited, listeners are told, and the label is updated.
        slider.onVaryDragStart = [owner] { owner->pushUndoSnapshot(); };
        slider.onVaryDragEnd = [this, owner]
        {
            owner->pushUndoSnapshot();
            owner->stateEdited();
            owner->sendChangeMessage();
            updateLabelText();
        };
        slider.getVaryLive = [engine, index] { return engine->liveOffset (index); };
        varyPoll.startTimer (66);
    }

    vx::setHelp (*this, name, tessary::getHelpText (helpProductKey, parameterId)
                                  + (varyIndex >= 0 ? juce::String (varyHelpSuffix) : juce::String()));

    addAndMakeVisible (label);
    addAndMakeVisible (slider);

    // While the window's corner is dragged, the knob (body, rings and texts) is shown from a
    // picture stretched to each new size rather than drawn anew at every size.
    setCachedComponentImage (new vx::LiveResizeStandIn (*this));
}

Knob::~Knob()
{
    // Teardown order is timer, then listeners, then link. The link is reset in the body, before
    // any member or base is destroyed.
    varyPoll.stopTimer();
    slider.removeListener (this);
    slider.removeMouseListener (this);
    attachment.reset();
}

void Knob::setRole (int role)
{
    // setRole switches the knob to compact mode for good: the geometry comes from the size class,
    // and the child label is hidden because paint draws the texts.
    geometry = vx::knobGeometry (role);
    compact = true;

    slider.getProperties().set (vx::props::knobRole, role);
    slider.setWantsKeyboardFocus (true);
    // The slider can take keyboard focus, but a click does not give it focus.
    slider.setMouseClickGrabsKeyboardFocus (false);
    slider.setRepaintsOnMouseActivity (true);
    slider.repaint();

    label.setVisible (false);
    // The knob is laid out again at once, because compact changes how resized places the slider.
    resized();
    repaint();
}

bool Knob::showsVaryText() const
{
    // The Vary range text always shows during a Vary drag. Otherwise it shows only while the knob
    // is hovered with Alt held, Vary editing is available and the range is above zero.
    if (slider.isVaryDragging())
        return true;
    return slider.isMouseOverOrDragging() && juce::ModifierKeys::currentModifiers.isAltDown()
           && slider.isVaryEditingAvailable() && slider.getVaryRange() > 0.0f;
}

juce::String Knob::valueText() const
{
    // JUCE's getTextFromValue is not const, hence the cast.
    return const_cast<vx::VarySlider&> (slider).getTextFromValue (slider.getValue());
}

void Knob::updateLabelText()
{
    const bool hovered = slider.isMouseOverOrDragging();

    juce::String text;
    // The text is chosen in order: the Vary text during a Vary drag, then the value or Vary text
    // on hover, else the name. The colour brightens on hover.
    if (slider.isVaryDragging())
        text = slider.varyText();
    else if (hovered)
        text = showsVaryText() ? slider.varyText() : valueText();
    else
        text = name;

    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, hovered ? vx::colours::text : vx::colours::label);

    // In compact mode the hidden label is only read by paint, so the knob itself must repaint to
    // show the new text.
    if (compact)
        repaint();
}

void Knob::mouseEnter (const juce::MouseEvent&) { updateLabelText(); }
void Knob::mouseExit (const juce::MouseEvent&)  { updateLabelText(); }
void Knob::mouseUp (const juce::MouseEvent&)    { updateLabelText(); }

void Knob::sliderValueChanged (juce::Slider*) { updateLabelText(); }
void Knob::sliderDragEnded (juce::Slider*)    { updateLabelText(); }

void Knob::sliderDragStarted (juce::Slider*)
{
    if (compact)
        updateLabelText();
}

void Knob::timerCallback()
{
    // The slider's own tick comes first. The label then follows only during a Vary drag, because
    // hover changes arrive through the mouse callbacks.
    slider.timerCallback();
    if (slider.isVaryDragging())
        updateLabelText();
}

void Knob::windowShownChanged (bool shown)
{
    // Hiding stops the poll. Showing restarts it only for a Vary knob whose poll is not already
    // running, and runs one tick at once.
    if (! shown)
        varyPoll.stopTimer();
    else if (varyIndex >= 0 && ! varyPoll.isTimerRunning())
    {
        varyPoll.startTimer (66);
        timerCallback();
    }
}

void Knob::paint (juce::Graphics& g)
{
    // A classic knob paints nothing of its own, because its child label shows the name. So does a
    // compact knob without a cell width.
    if (! compact || geometry.cellWidth <= 0.0f)
        return;

    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // s converts design units to pixels: a cell designed 80 units wide and shown at 120 px gives s
    // = 1.5.
    const float s = w / geometry.cellWidth;

    // When the geometry has no readout row, or that row would end more than half a pixel below the
    // knob, only the label row is drawn, with the label's current text.
    if (geometry.valueHeight <= 0.0f || (geometry.valueTop + geometry.valueHeight) * s - 0.5f > h)
    {
        vx::drawKnobLabel (g, { 0.0f, s * geometry.labelTop, w, s * geometry.labelHeight }, s, slider,
                           label.getText(), false);
        return;
    }

    const auto chipText = showsVaryText() ? slider.varyText() : valueText();

    // The name font follows the scale but never drops below 10.3: s = 0.8 gives 9.6, so 10.3 is
    // used. The font is rebuilt only when this height changes.
    const float fontHeight = juce::jmax (12.0f * s, 10.3f);
    if (fontHeight != nameFontHeight)
    {
        nameFont = vx::archivoFont (fontHeight);
        nameFontHeight = fontHeight;
    }
    // The name's box is at least 1.2 font heights tall and centred on the label row, so a font
    // taller than the row spills evenly above and below it.
    const float k = juce::jmax (1.2f * nameFont.getHeight(), s * geometry.labelHeight);
    g.setFont (nameFont);
    g.setColour (slider.isEnabled() ? vx::colours::label : vx::colours::textDisabled);
    g.drawText (name, juce::Rectangle<float> (0.0f, s * geometry.labelTop + (s * geometry.labelHeight - k) / 2.0f, w, k),
                juce::Justification::centred, false);

    // The readout shows the value, or the Vary range under the same conditions as showsVaryText.
    vx::drawKnobReadout (g, { 0.0f, s * geometry.valueTop, w, s * geometry.valueHeight }, s, slider, chipText, false);
}

void Knob::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    if (compact)
    {
        // Without a cell width, s falls back to 1. With s = 1.5 and a knobSize of 40, the slider
        // is 60 px square and centred across the width.
        const float s = geometry.cellWidth > 0.0f ? (float) w / geometry.cellWidth : 1.0f;
        const float d = s * geometry.knobSize;
        slider.setBounds (juce::roundToInt (((float) w - d) / 2.0f), juce::roundToInt (s * geometry.knobTop),
                          juce::roundToInt (d), juce::roundToInt (d));
        label.setBounds (0, juce::roundToInt (s * geometry.labelTop), w, juce::roundToInt (s * geometry.labelHeight));
        return;
    }

    // The label has room for two lines, so that long names ("Low Position Mod Depth") wrap
    // instead of ending in an ellipsis; a short name sits on the first line, under the knob.
    // Where the two lines leave less height than the knob's size, the knob gets smaller rather
    // than reaching above the control.
    const int l = juce::jmax (12, h / 7);
    label.setFont (vx::archivoFont (0.86f * (float) l));
    label.setJustificationType (juce::Justification::centredTop);
    label.setMinimumHorizontalScale (0.8f);
    const int m = juce::jmin (h, 2 * l);
    label.setBounds (0, h - m, w, m);
    const int rest = h - m;
    // For example, with h = 140 and w = 100: l = 20, the label is 40 px high at the bottom, rest =
    // 100, and b = min(88, 96, 100) = 88. The slider then sits at y = 8, ending 4 px above the
    // label.
    const int b = juce::jmax (0, juce::jmin ((int) (4.4 * l), rest - l / 5, w));
    slider.setBounds ((w - b) / 2, rest - l / 5 - b, b, b);
}

//==============================================================================
ParamButton::ParamButton (BaseProcessor& processor, const juce::String& parameterId, const juce::String& labelText)
    : juce::TextButton (juce::String())
{
    auto& parameter = parameterFor (processor, parameterId);
    const auto text = nameFor (parameter, labelText);
    setButtonText (text);
    // A click toggles the button's state, and the link carries that state to the parameter and
    // back.
    setClickingTogglesState (true);
    vx::setHelp (*this, text, tessary::getHelpText (helpProductKey, parameterId));
    attachment = std::make_unique<vx::ButtonLink> (parameter, *this, processor.valueTreeState.undoManager);
}

ParamButton::~ParamButton()
{
    // The link is destroyed first, while the button it is attached to still exists.
    attachment.reset();
}

//==============================================================================
ParamBox::ParamBox (BaseProcessor& processor, const juce::String& parameterId, const juce::String& labelText)
    : MenuComboBox (juce::String())
{
    auto& parameter = parameterFor (processor, parameterId);

    // A choice's own names; the value texts of any other parameter.
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter);
    const auto choices = choice != nullptr ? choice->choices : parameter.getAllValueStrings();
    // Item IDs start at 1 because a ComboBox uses 0 for no selection, so choice i becomes item i +
    // 1.
    for (int i = 0; i < choices.size(); ++i)
        addItem (choices[i], i + 1);
    getProperties().set (vx::props::boxed, true);
    setJustificationType (juce::Justification::centred);
    vx::setHelp (*this, nameFor (parameter, labelText), tessary::getHelpText (helpProductKey, parameterId));

    attachment = std::make_unique<vx::ComboBoxLink> (parameter, *this, processor.valueTreeState.undoManager);
}

ParamBox::~ParamBox()
{
    attachment.reset();
}

//==============================================================================
ParamChoice::ParamChoice (BaseProcessor& processor, const juce::String& parameterId, const juce::String& labelText)
{
    auto& parameter = parameterFor (processor, parameterId);

    // Unlike ParamBox, this takes every item from the parameter's value strings, even for a
    // choice.
    const auto choices = parameter.getAllValueStrings();
    for (int i = 0; i < choices.size(); ++i)
        box.addItem (choices[i], i + 1);

    attachment = std::make_unique<vx::ComboBoxLink> (parameter, box, processor.valueTreeState.undoManager);

    label.setText (nameFor (parameter, labelText), juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, vx::colours::textMuted);
    box.setJustificationType (juce::Justification::centred);

    vx::setHelp (*this, label.getText(), tessary::getHelpText (helpProductKey, parameterId));

    addAndMakeVisible (label);
    addAndMakeVisible (box);
}

ParamChoice::~ParamChoice()
{
    // The link goes first, while the box and label members still exist.
    attachment.reset();
}

void ParamChoice::resized()
{
    // Two lines for the name, like a knob's label, the last one just above the box.
    const int w = getWidth();
    const int h = getHeight();
    const int l = juce::jmax (12, 2 * h / 9); // 16 at a height of 74, growing with the control
    label.setFont (vx::archivoFont (0.85f * (float) l));
    label.setJustificationType (juce::Justification::centredBottom);
    label.setMinimumHorizontalScale (0.8f);
    const int m = juce::jmin (h, 2 * l);
    label.setBounds (0, 0, w, m);
    const int rest = h - m;
    // For example, at h = 74: l = 16, the name area is 32 px, rest = 42, and the box is min(25,
    // 42) = 25 high, centred in the rest at y = 32 + 8 = 40.
    const int bh = juce::jmax (0, juce::jmin ((int) (1.6 * l), rest));
    box.setBounds (0, m + (rest - bh) / 2, w, bh);
}

} // namespace tessary
