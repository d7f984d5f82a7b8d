/*
 * Keeps a random-movement range for each parameter slot and turns a plain value plus an offset in
 * -1..1 into a moved value. bindParameters must run first. It maps each processor parameter, by
 * position, to a slot, and leaves switches, choices and non-ranged parameters unbound. The editor
 * and the audio thread share the ranges and live offsets as atomics, and setRange and readState
 * keep activeCount equal to the number of ranges above zero. writeState and readState store the
 * ranges, keyed by parameter ID, and the rate as a child of the parent tree.
 */
#include "framework/processor/VaryEngine.h"

#include "framework/processor/StateValues.h"

#include <cmath>

namespace tessary
{

namespace
{
const juce::Identifier varyType ("VARY");
const juce::Identifier rateProperty ("vx_rate");

} // namespace

VaryEngine::VaryEngine()
{
    for (auto& r : ranges)
        r.store (0.0f);
    for (auto& o : liveOffsets)
        o.store (0.0f);
}

void VaryEngine::bindParameters (juce::AudioProcessor& processor)
{
    slots.clear();
    integerFlags.clear();

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Parameters past capacity, and non-ranged ones, still take a null slot, so slot i stays
        // parameter i of getParameters.
        if (ranged != nullptr && slots.size() < (size_t) capacity)
        {
            const bool isSwitchOrChoice = dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr
                                          || dynamic_cast<juce::AudioParameterChoice*> (ranged) != nullptr;
            // The integer flag is set only for AudioParameterInt. Switches and choices get a null
            // slot on the next line, so the law never reaches them.
            integerFlags.setBit ((int) slots.size(), dynamic_cast<juce::AudioParameterInt*> (ranged) != nullptr);
            slots.push_back (isSwitchOrChoice ? nullptr : ranged);
        }
        else
        {
            slots.push_back (nullptr);
        }
    }

    // Ranges and offsets are indexed by slot. Clearing them keeps old values from applying to
    // whatever parameter now sits at each index.
    for (auto& r : ranges)
        r.store (0.0f);
    for (auto& o : liveOffsets)
        o.store (0.0f);
    activeCount.store (0);
}

// A linear search. It returns -1 both for unknown IDs and for switch or choice parameters, whose
// slots are null.
int VaryEngine::indexOf (const juce::String& parameterId) const
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] != nullptr && slots[i]->getParameterID() == parameterId)
            return (int) i;
    return -1;
}

float VaryEngine::range (int index) const noexcept
{
    return index >= 0 && index < capacity ? ranges[(size_t) index].load() : 0.0f;
}

float VaryEngine::liveOffset (int index) const noexcept
{
    return index >= 0 && index < capacity ? liveOffsets[(size_t) index].load (std::memory_order_relaxed) : 0.0f;
}

void VaryEngine::setRange (int index, float value) noexcept
{
    // Unbound or out-of-range slots are ignored, so a range can exist only on a parameter the law
    // can move.
    if (index < 0 || index >= numSlots() || slots[(size_t) index] == nullptr)
        return;

    // A value that is not a number switches the range off.
    const float clamped = std::isnan (value) ? 0.0f : juce::jlimit (0.0f, maxRange, value);
    const float old = ranges[(size_t) index].exchange (clamped);
    // A recount runs only when the range crosses zero: going from 0.2 to 0.3 keeps the count,
    // while going from 0.2 to 0 lowers it.
    if ((old > 0.0f) != (clamped > 0.0f))
        countActive();
}

void VaryEngine::countActive() noexcept
{
    int count = 0;
    for (int i = 0; i < numSlots(); ++i)
        if (ranges[(size_t) i].load() > 0.0f)
            ++count;
    activeCount.store (count);
}

float VaryEngine::apply (int index, float plain, float offset) const noexcept
{
    return applyWithRange (index, plain, offset, rangeForLaw (index));
}

float VaryEngine::applyWithRange (int index, float plain, float offset, float slotRange) const noexcept
{
    if (index < 0 || index >= capacity)
        return plain;

    const float r = slotRange;
    const float c = offset;
    // The negated test also rejects a NaN range.
    if (! (r > 0.0f) || c == 0.0f)
        return plain;
    if (index >= (int) slots.size() || slots[(size_t) index] == nullptr)
        return plain;

    const auto& range = slots[(size_t) index]->getNormalisableRange();
    // Worked through for a linear 0..100 range: plain 40, r 0.5 and offset 0.6 give n 0.4, x 0.7
    // and v 70. Offset -1 gives 0.4 - 0.5 = -0.1, which clamps to 0.
    const float n = range.convertTo0to1 (range.snapToLegalValue (plain));
    const float x = juce::jlimit (0.0f, 1.0f, n + r * c);
    float v = range.snapToLegalValue (range.convertFrom0to1 (x));

    // Integer parameters are rounded once more, since snapping a mapped value may still leave a
    // fraction.
    if (integerFlags[index])
        v = std::round (v);
    return v;
}

void VaryEngine::writeState (juce::ValueTree& parent) const
{
    // Any earlier child of this type is replaced, so repeated writes leave exactly one.
    parent.removeChild (parent.getChildWithName (varyType), nullptr);

    juce::ValueTree vary (varyType);
    for (int i = 0; i < numSlots(); ++i)
    {
        const float r = ranges[(size_t) i].load();
        // Only ranges above zero are written, so a missing ID reads back as 0.
        if (r > 0.0f && slots[(size_t) i] != nullptr)
            vary.setProperty (slots[(size_t) i]->getParameterID(), (double) r, nullptr);
    }

    const int currentRate = rate.load();
    // The default rate is left out, and readState falls back to the default when the property is
    // absent.
    if (currentRate != defaultTempoDivision)
        vary.setProperty (rateProperty, currentRate, nullptr);

    parent.appendChild (vary, nullptr);
}

void VaryEngine::readState (const juce::ValueTree& varyTree)
{
    const bool valid = varyTree.isValid();

    for (int i = 0; i < numSlots(); ++i)
    {
        float value = 0.0f;
        if (valid && slots[(size_t) i] != nullptr)
        {
            const auto d = numberOf (varyTree.getProperty (slots[(size_t) i]->getParameterID()), 0.0);
            // Clamped twice: -0.3 becomes 0, and 0.8 becomes maxRange 0.5.
            value = juce::jlimit (0.0f, maxRange, (float) juce::jlimit (-1.0, 1.0, d));
        }
        ranges[(size_t) i].store (value);
    }

    // A missing tree clears every range and resets the rate.
    if (! valid)
        rate.store (defaultTempoDivision);
    else
    {
        // Read as an int: a fractional value truncates toward zero.
        const auto d = numberOf (varyTree.getProperty (rateProperty, defaultTempoDivision), defaultTempoDivision);
        // For example, 5.9 becomes 5, 20 clamps to 16 and -2 clamps to 0.
        rate.store ((int) juce::jlimit (0.0, (double) (numTempoDivisions - 1), std::trunc (d)));
    }

    // Every range was overwritten, so the count is rebuilt from scratch.
    countActive();
}

} // namespace tessary
