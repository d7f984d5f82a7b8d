#pragma once

#include "framework/processor/TempoDivisions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

namespace tessary
{

// Per-control random movement shared by the editor and the audio thread: the rate, the slot
// list, the ranges, the live offsets and the count of active ranges. The clock that steps and
// glides lives in BaseProcessor and is touched by the audio thread only.
class VaryEngine
{
public:
    static constexpr int capacity = 256;
    static constexpr float maxRange = 0.5f;

    VaryEngine();

    void bindParameters (juce::AudioProcessor& processor);

    int indexOf (const juce::String& parameterId) const;
    float range (int index) const noexcept;
    float liveOffset (int index) const noexcept;
    void setRange (int index, float value) noexcept;
    void setRate (int index) noexcept { rate.store (index); }
    int getRate() const noexcept { return rate.load(); }
    void countActive() noexcept;
    int getActiveCount() const noexcept { return activeCount.load(); }

    // Number of slots the step and the law walk: min (slot count, capacity).
    int numSlots() const noexcept { return juce::jmin ((int) slots.size(), capacity); }
    bool isSlotBound (int index) const noexcept
    {
        return index >= 0 && index < (int) slots.size() && slots[(size_t) index] != nullptr;
    }

    // The Vary law: the effective value of slot i for the plain value, given slot i's current
    // offset (-1..1).
    float apply (int index, float plain, float offset) const noexcept;
    // The same with slot i's range as read before (rangeForLaw).
    float applyWithRange (int index, float plain, float offset, float slotRange) const noexcept;
    float rangeForLaw (int index) const noexcept
    {
        return index >= 0 && index < capacity ? ranges[(size_t) index].load (std::memory_order_relaxed) : 0.0f;
    }

    void writeState (juce::ValueTree& parent) const;
    void readState (const juce::ValueTree& varyTree);

    // Audio thread: publish one slot's offset for the knobs.
    void publishOffset (int index, float offset) noexcept
    {
        liveOffsets[(size_t) index].store (offset, std::memory_order_relaxed);
    }
    bool hasRange (int index) const noexcept
    {
        return ranges[(size_t) index].load (std::memory_order_relaxed) > 0.0f;
    }

    std::atomic<int> rate { defaultTempoDivision };

private:
    std::vector<juce::RangedAudioParameter*> slots;
    juce::BigInteger integerFlags;
    std::array<std::atomic<float>, capacity> ranges;
    std::array<std::atomic<float>, capacity> liveOffsets;
    std::atomic<int> activeCount { 0 };
};

} // namespace tessary
