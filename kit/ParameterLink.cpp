/*
 * Keeps controls and parameters in step. Each ParameterLink adds itself to a process-wide list and
 * listens to its parameter. A change on the message thread goes straight to the link's setter. A
 * change from any other thread only stores the value and raises the link's pending flag and a
 * shared flag, which followAll clears as it hands each latest value over. The slider, combo box
 * and button wrappers each own a link and build in one order: link, sendInitialUpdate, then their
 * own listener. Each pushes parameter values into its control under ignoreCallbacks, so the
 * control's notification is not written back, and turns user edits into gestures on the parameter.
 */
#include "ParameterLink.h"

#include <algorithm>
#include <vector>

namespace vx
{

namespace
{
// Every link of the module's copy (message thread), and whether any was marked since followAll.
std::vector<ParameterLink*>& allLinks()
{
    // A function-local static, built when the first link is constructed. It holds raw pointers
    // that each link adds in its constructor and erases in its destructor.
    static std::vector<ParameterLink*> links;
    return links;
}

// Raised by whichever thread marks a link and cleared by followAll's exchange. A mark raised after
// that exchange stays set, so at worst the next call walks the list once and finds nothing.
std::atomic<bool> anyMarked { false };

bool onMessageThread()
{
    // With no MessageManager this is false, so a change then is only marked and waits for
    // followAll.
    return juce::MessageManager::existsAndIsCurrentThread();
}
} // namespace

ParameterLink::ParameterLink (juce::RangedAudioParameter& p, std::function<void (float)> setter, juce::UndoManager* um)
    : parameter (p), undoManager (um), setValue (std::move (setter))
{
    // Registered before it listens, so followAll can reach the link as soon as the parameter can
    // mark it.
    allLinks().push_back (this);
    parameter.addListener (this);
}

ParameterLink::~ParameterLink()
{
    // The parameter calls its listeners under a lock of its own, which removing one takes too:
    // no call of this link runs on another thread once this returns.
    parameter.removeListener (this);
    auto& links = allLinks();
    links.erase (std::remove (links.begin(), links.end(), this), links.end());
}

void ParameterLink::sendInitialUpdate()
{
    // The index argument is ignored. On the message thread this calls setValue at once; on any
    // other thread it only marks the link.
    parameterValueChanged ({}, parameter.getValue());
}

float ParameterLink::normalise (float denormalised) const
{
    return parameter.convertTo0to1 (denormalised);
}

void ParameterLink::setValueAsCompleteGesture (float newDenormalisedValue)
{
    const auto value = normalise (newDenormalisedValue);
    // The comparison is in normalised form. An unchanged value opens no gesture and notifies
    // nothing, so reselecting the current item or re-clicking into the same state records nothing.
    if (parameter.getValue() == value)
        return;
    // Begin, set and end make one whole gesture for the host, and beginGesture also starts a new
    // undo transaction when a manager was given.
    beginGesture();
    parameter.setValueNotifyingHost (value);
    endGesture();
}

void ParameterLink::beginGesture()
{
    // One transaction per gesture makes each drag or click one undo step; without a manager
    // nothing is recorded here.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    parameter.beginChangeGesture();
}

void ParameterLink::setValueAsPartOfGesture (float newDenormalisedValue)
{
    const auto value = normalise (newDenormalisedValue);
    // A slider move that lands on the parameter's present value, such as a snap to the same
    // interval step, reaches neither the parameter nor the host.
    if (parameter.getValue() != value)
        parameter.setValueNotifyingHost (value);
}

void ParameterLink::endGesture()
{
    parameter.endChangeGesture();
}

void ParameterLink::parameterValueChanged (int, float newValue)
{
    // Stored before the thread test so that follow always reads the newest value, whichever thread
    // wrote it.
    lastValue.store (newValue);
    if (onMessageThread())
    {
        // A mark left by another thread is dropped, since the value handed over now is newer than
        // the one it was for.
        pending.store (false);
        if (setValue != nullptr)
            setValue (parameter.convertFrom0to1 (newValue));
        return;
    }
    // The link's flag is set before the shared one, so a followAll that sees the shared flag also
    // finds this link's flag.
    pending.store (true);
    anyMarked.store (true);
}

void ParameterLink::follow()
{
    // The exchange reads and clears the flag in one step. Five changes between two frames give one
    // setValue call, with the fifth value.
    if (pending.exchange (false) && setValue != nullptr)
        setValue (parameter.convertFrom0to1 (lastValue.load()));
}

void ParameterLink::followAll()
{
    // With nothing marked, the list is not walked at all.
    if (! anyMarked.exchange (false))
        return;
    auto& links = allLinks();
    // Taken to notice a setter that adds or removes links while the loop runs.
    const auto count = links.size();
    for (size_t i = 0; i < links.size(); ++i)
    {
        links[i]->follow();
        // A control's setter made or removed links (a view that rebuilds itself): the links
        // passed over go at the next call.
        if (links.size() != count)
        {
            // Raised again so the next call walks the list once more. Links already followed had
            // their flags cleared, so they are not called twice.
            anyMarked.store (true);
            return;
        }
    }
}

//==============================================================================
SliderLink::SliderLink (juce::RangedAudioParameter& parameter, juce::Slider& s, juce::UndoManager* undoManager)
    : slider (s), link (parameter, [this] (float f) { setValue (f); }, undoManager)
{
    // A pointer is captured because these functions outlive the constructor. Converting through
    // normalised values makes the slider's text match the parameter's own text.
    auto* param = &parameter;
    slider.valueFromTextFunction = [param] (const juce::String& text)
    {
        return (double) param->convertFrom0to1 (param->getValueForText (text));
    };
    slider.textFromValueFunction = [param] (double value)
    {
        return param->getText (param->convertTo0to1 ((float) value), 0);
    };
    // A double-click returns to the parameter's default value in denormalised form.
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    // The parameter's mapping over the range the slider is given.
    const auto range = parameter.getNormalisableRange();
    // Copies the parameter's range with the slider's start and end, so its own conversion and
    // snapping functions apply to whatever range the slider asks about.
    const auto over = [range] (double start, double end)
    {
        auto r = range;
        r.start = (float) start;
        r.end = (float) end;
        return r;
    };
    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [over] (double start, double end, double normalised) { return (double) over (start, end).convertFrom0to1 ((float) normalised); },
        [over] (double start, double end, double mapped) { return (double) over (start, end).convertTo0to1 ((float) mapped); },
        [over] (double start, double end, double mapped) { return (double) over (start, end).snapToLegalValue ((float) mapped); }
    };
    // The constructor that takes three functions does not take these, so interval and skew are
    // copied here to match the parameter.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // Sets the slider while ignoreCallbacks is set, before the listener is added.
    link.sendInitialUpdate();
    slider.valueChanged();
    // Added last, so neither initial step writes a value back to the parameter.
    slider.addListener (this);
}

SliderLink::~SliderLink()
{
    slider.removeListener (this);
}

void SliderLink::setValue (float newValue)
{
    // The flag stays set through the synchronous notification, so sliderValueChanged does not send
    // the parameter its own value back.
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    slider.setValue (newValue, juce::sendNotificationSync);
}

void SliderLink::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks)
        link.setValueAsPartOfGesture ((float) slider.getValue());
}

//==============================================================================
ComboBoxLink::ComboBoxLink (juce::RangedAudioParameter& p, juce::ComboBox& b, juce::UndoManager* undoManager)
    : box (b), parameter (p), link (p, [this] (float f) { setValue (f); }, undoManager)
{
    // Same order as the slider: the initial value goes in before the listener exists.
    link.sendInitialUpdate();
    box.addListener (this);
}

ComboBoxLink::~ComboBoxLink()
{
    box.removeListener (this);
}

void ComboBoxLink::setValue (float newValue)
{
    // Denormalised value to normalised to item index. With 5 items, a normalised value of 0.5
    // gives 0.5 × 4 = 2, the third item.
    const auto index = juce::roundToInt (parameter.convertTo0to1 (newValue) * (float) (box.getNumItems() - 1));
    if (index == box.getSelectedItemIndex())
        return;
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    box.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void ComboBoxLink::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;
    const auto numItems = box.getNumItems();
    const auto selected = (float) box.getSelectedItemIndex();
    // The inverse mapping: index 3 of 5 items gives 3 / 4 = 0.75, and a box with one item or none
    // gives 0.
    const auto normalised = numItems > 1 ? selected / (float) (numItems - 1) : 0.0f;
    // Converted back to denormalised form, because setValueAsCompleteGesture normalises it again.
    link.setValueAsCompleteGesture (parameter.convertFrom0to1 (normalised));
}

//==============================================================================
ButtonLink::ButtonLink (juce::RangedAudioParameter& parameter, juce::Button& b, juce::UndoManager* undoManager)
    : button (b), link (parameter, [this] (float f) { setValue (f); }, undoManager)
{
    link.sendInitialUpdate();
    button.addListener (this);
}

ButtonLink::~ButtonLink()
{
    button.removeListener (this);
}

void ButtonLink::setValue (float newValue)
{
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    // The threshold applies to the denormalised value: a 0 to 1 parameter at 0.7 shows as on.
    button.setToggleState (newValue >= 0.5f, juce::sendNotificationSync);
}

void ButtonLink::buttonClicked (juce::Button*)
{
    if (! ignoreCallbacks)
        link.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}

} // namespace vx
