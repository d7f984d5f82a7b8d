/*
 * Connects the strip's buttons to the processor's undo, redo and randomize. The Random amount is
 * edited either through a slider or, once useLayout has run, through a double-click label, and
 * each edit is written straight to the processor. The Vary-rate box changes the rate as one undo
 * step. Every display is read back from the processor by updateControls, which runs on the timer
 * and on paced change messages. windowShownChanged stops both while the window is hidden.
 */
#include "framework/editor/RandomBar.h"

#include "framework/processor/TempoDivisions.h"
#include "kit/HelpBar.h"
#include "kit/Theme.h"

#include <cmath>

namespace tessary
{

RandomBar::RandomBar (BaseProcessor& p) : processor (p)
{
    vx::setHelp (undoButton, "Undo", "Go back to the previous settings");
    vx::setHelp (redoButton, "Redo", "Go forward again");
    vx::setHelp (randomButton, "Random", "Randomize around the current settings");

    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);
    addAndMakeVisible (randomButton);
    undoButton.onClick = [this] { processor.undo(); };
    redoButton.onClick = [this] { processor.redo(); };
    randomButton.onClick = [this] { processor.randomize(); };

    amountSlider.setSliderStyle (juce::Slider::LinearBar);
    amountSlider.setRange (0.0, 100.0, 1.0);
    amountSlider.setTextValueSuffix (" %");
    amountSlider.valueFromTextFunction = [] (const juce::String& text) { return percentFromText (text); };
    // Set without notification, so building the bar does not run onValueChange and report an edit
    // to the host.
    amountSlider.setValue (processor.getRandomAmount() * 100.0, juce::dontSendNotification);
    vx::setHelp (amountSlider, "Random amount", "How far each control can move from its current value");
    // The host hears of the amount once a drag of it (or a turn of the wheel) ends, and at once of
    // any other change.
    amountSlider.onValueChange = [this]
    {
        // The amount reaches the processor at every step of a drag; only the host's notice waits
        // for the drag to end.
        processor.setRandomAmount ((float) (amountSlider.getValue() * 0.01));
        if (! amountDragging)
            processor.stateEdited();
    };
    amountSlider.onDragStart = [this] { amountDragging = true; };
    amountSlider.onDragEnd = [this]
    {
        amountDragging = false;
        processor.stateEdited();
    };
    amountSlider.setColour (juce::Slider::trackColourId, vx::colours::sage.withAlpha (0.45f));
    amountSlider.setColour (juce::Slider::textBoxTextColourId, vx::colours::text);
    addAndMakeVisible (amountSlider);

    const auto& divisions = tempoDivisions();
    for (size_t i = 0; i < divisions.size(); ++i)
        rateBox.addItem (juce::String ("Vary ") + divisions[i].name, (int) i + 1);
    rateBox.getProperties().set (vx::props::boxed, true);
    rateBox.setJustificationType (juce::Justification::centred);
    vx::setHelp (rateBox, "Vary rate",
                 "How often the random range of each knob (Alt+drag on a knob) picks a new value, in time with the song");
    rateBox.onChange = [this] { rateChanged(); };
    addAndMakeVisible (rateBox);

    processor.addChangeListener (this);
    startTimer (250);
    // Run once now so the controls show the processor's state before the first timer tick or
    // change message arrives.
    updateControls();
}

RandomBar::~RandomBar()
{
    // Both sources are detached here so that neither the timer nor a change message can call
    // updateControls on a bar that is being destroyed.
    stopTimer();
    processor.removeChangeListener (this);
}

// A burst of change messages collapses into at most one updateControls per clock beat.
void RandomBar::changeListenerCallback (juce::ChangeBroadcaster*) { changeUpdate.request(); }
void RandomBar::timerCallback() { updateControls(); }

void RandomBar::windowShownChanged (bool shown)
{
    if (! shown)
    {
        stopTimer();
        // A paced update that is still pending would otherwise refresh the hidden bar once more.
        changeUpdate.cancel();
        return;
    }
    // Restarts only when the timer was stopped, and refreshes at once because the state may have
    // changed while the window was hidden.
    if (! isTimerRunning())
    {
        startTimer (250);
        updateControls();
    }
}

double RandomBar::percentFromText (const juce::String& text)
{
    const double typed = text.getDoubleValue();
    // "150" gives 100, "-5" gives 0, and text with no leading number reads as 0.
    return std::isfinite (typed) ? juce::jlimit (0.0, 100.0, typed) : 0.0;
}

void RandomBar::amountLabelChanged()
{
    processor.setRandomAmount ((float) (percentFromText (amountLabel.getText()) * 0.01));
    // Each accepted label edit is a single change, so the host hears of it at once; there is no
    // drag to wait for.
    processor.stateEdited();
}

void RandomBar::rateChanged()
{
    const int index = rateBox.getSelectedId() - 1;
    // An index below 0 means no item is selected. The same rate as now is ignored, so a no-change
    // selection adds no undo step.
    if (index < 0 || index == processor.vary.getRate())
        return;
    processor.performWithUndo ([this, index] { processor.vary.setRate (index); });
}

void RandomBar::updateControls()
{
    undoButton.setEnabled (processor.canUndo());
    redoButton.setEnabled (processor.canRedo());

    const float amount = processor.getRandomAmount();
    // Set without notification, so a refresh does not loop back into setRandomAmount and
    // stateEdited.
    amountSlider.setValue (amount * 100.0, juce::dontSendNotification);

    const int rate = processor.vary.getRate();
    // A hidden box is skipped. The ID is compared first, so an unchanged rate causes no repaint.
    if (rateBox.isVisible() && rateBox.getSelectedId() != rate + 1)
        rateBox.setSelectedId (rate + 1, juce::dontSendNotification);

    // The label is left alone while its editor is open, so the timer does not overwrite what the
    // user is typing.
    if (layoutMode && ! amountLabel.isBeingEdited())
        amountLabel.setText (juce::String (juce::roundToInt (amount * 100.0f)) + " %", juce::dontSendNotification);
}

void RandomBar::useLayout()
{
    layoutMode = true;
    amountSlider.setVisible (false);

    // Opens for editing on a double click only. The last argument keeps typed text when the editor
    // loses focus instead of discarding it.
    amountLabel.setEditable (false, true, false);
    // A click must not focus the label itself: in a host, the focus-in that follows a click gives
    // JUCE's focus back to whatever had it last, and the label would take it from its own inline
    // editor, which then shows its text but takes no keys. The inline editor takes the focus
    // itself when it opens.
    amountLabel.setMouseClickGrabsKeyboardFocus (false);
    amountLabel.setJustificationType (juce::Justification::centred);
    amountLabel.setBorderSize ({});
    amountLabel.onTextChange = [this] { amountLabelChanged(); };
    vx::setHelp (amountLabel, "Random amount",
                 juce::String::fromUTF8 ("Double-click to set how far Random can move each control (0\xe2\x80\x93" "100 %)"));
    addAndMakeVisible (amountLabel);

    updateControls();
    // Lays the controls out in the new arrangement at once, because the slider has just been
    // hidden and the label added.
    resized();
}

void RandomBar::resized()
{
    const int h = getHeight();
    // Controls are taken from the left of what is left of the row (never more than is left).
    auto row = getLocalBounds();

    if (! layoutMode)
    {
        // With h = 22, undo and redo take 22 px each, the gap 11, Random 66 and the next gap 7.
        // That is 128 px in all, and the slider gets the rest.
        undoButton.setBounds (row.removeFromLeft (h));
        redoButton.setBounds (row.removeFromLeft (h));
        row.removeFromLeft (h / 2);
        randomButton.setBounds (row.removeFromLeft (3 * h));
        row.removeFromLeft (h / 3);
        amountSlider.setBounds (row);
        // The rate box is given empty bounds, so it takes no space in this look.
        rateBox.setBounds ({});
        return;
    }

    // Layout sizes are designed for a 22 px row. With h = 33, u = 1.5 and the rate box is 132 px
    // wide.
    const float u = (float) h / 22.0f;

    if (rateBox.isVisible())
    {
        rateBox.setBounds (row.removeFromLeft (juce::roundToInt (88.0f * u)));
        row.removeFromLeft (juce::roundToInt (4.0f * u));
    }

    undoButton.setBounds (row.removeFromLeft (h));
    redoButton.setBounds (row.removeFromLeft (h));

    // The label is taken from the right end before Random claims whatever lies between.
    amountLabel.setBounds (row.removeFromRight (juce::roundToInt (36.0f * u)));
    amountLabel.setFont (vx::archivoFont (12.0f * u));

    // Random fills what is left of the row, inset by 3u on each side.
    randomButton.setBounds (row.reduced (juce::roundToInt (3.0f * u), 0));
}

} // namespace tessary
