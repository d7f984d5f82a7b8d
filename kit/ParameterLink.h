#pragma once

// Links between controls and parameters, with the interface and behaviour of JUCE's parameter
// attachments (juce::ParameterAttachment and its slider, combo box and button forms), except for
// the changes made on other threads than the message thread.
//
// JUCE's attachment posts a message to the message thread for every change from another thread
// (one per attachment, each time the value changes again after the last one was handled). A host
// that loads programs or states on a worker thread back to back then keeps the message queue
// from ever running empty, and JUCE's queue, which hands out messages until none is left, holds
// the host's UI thread inside one callback of its loop for as long as the worker goes on. Here a
// change from another thread only marks its link, and followAll, which the editor calls on each
// frame of its window (tessary::EditorBase), hands the latest value of each marked link to its
// control: once per frame, however often it changed meanwhile, and nothing is posted.
//
// A change on the message thread reaches the control at once, as JUCE's does. Message thread
// only, except for the parameter's calls of its listener.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace vx
{

class ParameterLink : private juce::AudioProcessorParameter::Listener
{
public:
    // setValue gets the parameter's value (denormalised) whenever it changes.
    ParameterLink (juce::RangedAudioParameter& parameter, std::function<void (float)> setValue,
                   juce::UndoManager* undoManager = nullptr);
    ~ParameterLink() override;

    // Calls setValue with the parameter's value now.
    void sendInitialUpdate();

    // As juce::ParameterAttachment: the parameter takes a denormalised value (one complete
    // gesture, or a value within a gesture begun and ended by the caller), unless it holds it.
    void setValueAsCompleteGesture (float newDenormalisedValue);
    void beginGesture();
    void setValueAsPartOfGesture (float newDenormalisedValue);
    void endGesture();

    // Hands every link's latest value that another thread set since the last call to its control.
    static void followAll();

private:
    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void follow();
    float normalise (float denormalised) const;

    juce::RangedAudioParameter& parameter;
    juce::UndoManager* undoManager;
    std::function<void (float)> setValue;
    std::atomic<float> lastValue { 0.0f };
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE (ParameterLink)
};

// A slider that shows and sets a parameter, as juce::SliderParameterAttachment.
class SliderLink : private juce::Slider::Listener
{
public:
    SliderLink (juce::RangedAudioParameter& parameter, juce::Slider& slider, juce::UndoManager* undoManager = nullptr);
    ~SliderLink() override;

private:
    void setValue (float newValue);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { link.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { link.endGesture(); }

    juce::Slider& slider;
    ParameterLink link;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (SliderLink)
};

// A combo box that shows and sets a parameter, as juce::ComboBoxParameterAttachment.
class ComboBoxLink : private juce::ComboBox::Listener
{
public:
    ComboBoxLink (juce::RangedAudioParameter& parameter, juce::ComboBox& box, juce::UndoManager* undoManager = nullptr);
    ~ComboBoxLink() override;

private:
    void setValue (float newValue);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& box;
    juce::RangedAudioParameter& parameter;
    ParameterLink link;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (ComboBoxLink)
};

// A toggle button that shows and sets a parameter, as juce::ButtonParameterAttachment.
class ButtonLink : private juce::Button::Listener
{
public:
    ButtonLink (juce::RangedAudioParameter& parameter, juce::Button& button, juce::UndoManager* undoManager = nullptr);
    ~ButtonLink() override;

private:
    void setValue (float newValue);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    ParameterLink link;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (ButtonLink)
};

} // namespace vx
