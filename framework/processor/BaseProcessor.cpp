/*
 * Sets up the base processor for stereo output from a mono or stereo input. Each block, the Vary
 * engine moves per-slot random offsets, which glide to new targets at each tempo step. Each
 * parameter's value with its offset applied is then written into an atomic "effective value" that
 * products read through getValuePointer. Parameter listeners refresh that value as soon as the
 * parameter changes, and record whether the change came from the host: inside a HostBlock on the
 * same thread, or while a HostValues scope is open. The preset name is guarded by a mutex because
 * other threads can reach it.
 */
#include "framework/processor/BaseProcessor.h"

#include "framework/processor/Platform.h"
#include "framework/editor/GenericEditor.h"

#include <cmath>
#include <cstring>

namespace tessary
{

namespace
{
// This is the float 0.3f widened to double, so reading it back as a float gives exactly 0.3f.
constexpr double defaultRandomAmount = (double) 0.3f;
// Glide length per step. At 48000 Hz with 512-sample blocks, each block adds 512 / 1440 ≈ 0.356,
// so a glide completes in three blocks.
constexpr double varyGlideSeconds = 0.03;

// The HostValues scopes open on this thread. Never touched on the audio thread inside a host's
// block (valueComesFromHost asks there first): the first touch of a thread-local variable of a
// loaded module on a new thread may allocate.
thread_local int hostValueScopes = 0;
} // namespace

BaseProcessor::BaseProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout,
                              const juce::String& descriptionText, int accent,
                              std::vector<FactoryPreset> presets, double tail)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      varySeed (makeVarySeed()),
      valueTreeState (*this, nullptr, "PARAMS", std::move (layout)),
      description (descriptionText),
      accentColour (accent),
      tailSeconds (tail)
{
    for (auto& o : varyOffsets)
        o.store (0.0f);

    // Weak references (a state restore's continuation) may first be taken on the host's thread;
    // creating the shared master here keeps that from racing.
    masterReference.getSharedPointer (this);

    // The program list always starts with "Init", which has no stored values, at index 0; the
    // factory presets follow in the order given.
    programs.push_back ({ "Init", {} });
    for (auto& preset : presets)
        programs.push_back (std::move (preset));

    excludeFromRandom ({ "output", "gain", "volume", "mix" });

    valueTreeState.state.setProperty ("randomAmount", defaultRandomAmount, nullptr);

    vary.bindParameters (*this);

    // One entry per parameter, in parameter order. rawValues is null for a parameter that is not
    // ranged, and updateEffectiveValues skips those.
    valueSources = std::make_unique<ValueSource[]> ((size_t) getParameters().size());
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        auto* raw = ranged != nullptr ? valueTreeState.getRawParameterValue (ranged->getParameterID()) : nullptr;
        rawValues.push_back (raw);
        effectiveValues.push_back (std::make_unique<std::atomic<float>> (raw != nullptr ? raw->load() : 0.0f));
        // Holds the normalised value from getValue, unlike effectiveValues, which holds plain
        // values.
        notifiedValues.push_back (std::make_unique<std::atomic<float>> (parameter->getValue()));
        if (ranged != nullptr)
            ranged->addListener (this);
    }
}

BaseProcessor::~BaseProcessor()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
    // Clearing the master invalidates every weak reference taken from this processor, including
    // any held by a pending state restore.
    masterReference.clear();
}

uint32_t BaseProcessor::makeVarySeed() noexcept
{
    const uint32_t seed = platform::varyingSeed32() ^ 0x5BD1E995u;
    // A xorshift generator starting from 0 would only ever produce 0, so a zero seed is replaced
    // by a fixed nonzero one.
    return seed != 0 ? seed : 0x9E3779B9u;
}

const juce::String BaseProcessor::getName() const
{
    return "Marrowfen Vorl";
}

juce::AudioProcessorEditor* BaseProcessor::createEditor()
{
    // The framework's default editor: one control per parameter. Products may supply their own.
    return new GenericEditor (*this);
}

bool BaseProcessor::hasEditor() const
{
    return true;
}

bool BaseProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    return input.size() >= 1
           && (input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono());
}

//==============================================================================
void BaseProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int numInputs = getTotalNumInputChannels();

    if (numInputs == 1 && buffer.getNumChannels() > 1)
    {
        // With mono input, channel 0 is copied into channel 1 so the rest of the chain always sees
        // two equal channels.
        buffer.copyFrom (1, 0, buffer, 0, 0, n);
    }
    else
    {
        const int end = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
        // Output channels with no matching input may hold leftover data, so they are cleared
        // before processing.
        for (int channel = numInputs; channel < end; ++channel)
            buffer.clear (channel, 0, n);
    }

    if (buffer.getNumChannels() < 2)
        return;

    const double hostRate = getSampleRate();
    // Written as a negation so that a NaN on either side also counts as a change and resets the
    // clock.
    if (! (hostRate == lastHostSampleRate))
    {
        lastHostSampleRate = hostRate;
        resetVaryClock (hostRate);
    }

    runVaryStep (n);
    updateEffectiveValues();
    processAudio (buffer, midi);
}

void BaseProcessor::resetVaryClock (double hostRate) noexcept
{
    // Falls back to 48000 Hz when the host reports no rate. A glide value of 1 means no glide is
    // in progress.
    varySampleRate = hostRate > 0.0 ? hostRate : 48000.0;
    varySampleCount = 0.0;
    varyStep = -1;
    varyGlide = 1.0f;
}

void BaseProcessor::runVaryStep (int numSamples) noexcept
{
    const int slotCount = vary.numSlots();

    if (vary.getActiveCount() < 1)
    {
        // Offsets and endpoints are zeroed, so that when Vary becomes active again its first glide
        // starts from the parameters' own values.
        for (size_t j = 0; j < varyOffsets.size(); ++j)
        {
            varyOffsets[j].store (0.0f, std::memory_order_relaxed);
            varyFrom[j] = 0.0f;
            varyTo[j] = 0.0f;
        }
        varyGlide = 1.0f;
        return;
    }

    const auto transport = getTransport();
    const double q = tempoDivisionAt (vary.getRate()).quarterNotes;
    const double position = transport.isPlaying ? transport.ppqPosition
                                                : varySampleCount / varySampleRate * transport.bpm / 60.0;
    varySampleCount += numSamples;

    // Positions far outside any song keep the step index representable.
    const double stepValue = juce::jlimit (-9.0e15, 9.0e15, std::floor (position / q));
    const auto step = (int64_t) stepValue;

    if (step != varyStep)
    {
        varyStep = step;
        for (size_t j = 0; j < varyOffsets.size(); ++j)
            varyFrom[j] = varyOffsets[j].load (std::memory_order_relaxed);

        for (int j = 0; j < slotCount; ++j)
        {
            if (vary.hasRange (j))
            {
                uint32_t x = varySeed;
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                varySeed = x;
                // One xorshift step. Its top 24 bits are scaled into [-1, 1): a shifted value of
                // 8388608 gives 0, and 0 gives -1.
                varyTo[(size_t) j] = (float) (x >> 8) * (1.0f / 8388608.0f) - 1.0f;
            }
            else
            {
                varyTo[(size_t) j] = 0.0f;
            }
        }
        varyGlide = 0.0f;
    }

    if (varyGlide < 1.0f)
        varyGlide = juce::jmin (varyGlide + (float) (numSamples / (varySampleRate * varyGlideSeconds)), 1.0f);

    for (int j = 0; j < slotCount; ++j)
    {
        const float offset = varyFrom[(size_t) j] + (varyTo[(size_t) j] - varyFrom[(size_t) j]) * varyGlide;
        varyOffsets[(size_t) j].store (offset, std::memory_order_relaxed);
        vary.publishOffset (j, offset);
    }
}

void BaseProcessor::updateEffectiveValues() noexcept
{
    const size_t count = effectiveValues.size();
    for (size_t i = 0; i < count; ++i)
    {
        if (rawValues[i] == nullptr)
            continue;

        float v = rawValues[i]->load (std::memory_order_relaxed);
        // Only the first VaryEngine::capacity parameters can carry an offset; the rest take their
        // raw value unchanged.
        if (i < (size_t) VaryEngine::capacity)
        {
            const float offset = varyOffsets[i].load (std::memory_order_relaxed);
            const float range = vary.rangeForLaw ((int) i);
            const auto bits = [] (float f)
            {
                uint32_t b;
                std::memcpy (&b, &f, sizeof (b));
                return b;
            };
            auto& cached = varyLawCache[i];
            // Inputs are compared by bit pattern, so a NaN still matches its cached copy.
            // applyWithRange runs again only when the plain value, the offset or the range
            // changes.
            if (! (cached.valid && cached.plain == bits (v) && cached.offset == bits (offset)
                   && cached.range == bits (range)))
                cached = { bits (v), bits (offset), bits (range), true, vary.applyWithRange ((int) i, v, offset, range) };
            v = cached.value;
        }
        effectiveValues[i]->store (v, std::memory_order_relaxed);
    }
}

void BaseProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    // Listener callbacks can arrive for indices outside the tables built in the constructor; those
    // are ignored.
    if (parameterIndex < 0 || parameterIndex >= (int) effectiveValues.size())
        return;

    const auto& parameters = getParameters();
    if (parameterIndex >= parameters.size())
        return;

    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[parameterIndex]);
    if (ranged == nullptr)
        return;

    notifiedValues[(size_t) parameterIndex]->store (newValue, std::memory_order_relaxed);
    auto& source = valueSources[(size_t) parameterIndex];
    const bool fromHost = valueComesFromHost();
    if (fromHost)
    {
        // The host's latest value is kept separately, with a flag showing it has not yet been
        // taken.
        source.hostValue.store (newValue);
        source.hostSetSinceTaken.store (true);
    }
    source.fromHost.store (fromHost);
    const float plain = ranged->convertFrom0to1 (newValue);
    const float offset = parameterIndex < VaryEngine::capacity
                             ? varyOffsets[(size_t) parameterIndex].load (std::memory_order_relaxed)
                             : 0.0f;
    // The effective value is refreshed at once, so readers see the change before the next block
    // recomputes it.
    effectiveValues[(size_t) parameterIndex]->store (vary.apply (parameterIndex, plain, offset),
                                                     std::memory_order_relaxed);
}

void BaseProcessor::parameterGestureChanged (int, bool)
{
    // A gesture tells nothing of where a value comes from: the host's values may arrive inside one
    // (its edit controller's), the user's outside one, and a gesture need not end.
}

BaseProcessor::HostValues::HostValues() noexcept
{
    ++hostValueScopes;
}

BaseProcessor::HostValues::~HostValues()
{
    --hostValueScopes;
}

BaseProcessor::HostBlock::HostBlock (BaseProcessor* p) noexcept : processor (p)
{
    // Any parameter change that arrives on this thread while the block is running counts as coming
    // from the host.
    if (processor != nullptr)
        processor->hostBlockThread.store (juce::Thread::getCurrentThreadId());
}

BaseProcessor::HostBlock::~HostBlock()
{
    if (processor != nullptr)
        processor->hostBlockThread.store (nullptr);
}

bool BaseProcessor::valueComesFromHost() const noexcept
{
    const auto blockThread = hostBlockThread.load();
    if (blockThread != nullptr && blockThread == juce::Thread::getCurrentThreadId())
        return true;
    return hostValueScopes > 0;
}

bool BaseProcessor::holdsHostValue (int parameterIndex) const noexcept
{
    return valueSources[(size_t) parameterIndex].fromHost.load();
}

std::atomic<float>* BaseProcessor::getValuePointer (const char* parameterId)
{
    auto* raw = valueTreeState.getRawParameterValue (parameterId);

    const int slot = vary.indexOf (parameterId);
    // A parameter with a Vary slot is read through its effective value, so the offset applies; any
    // other parameter gets its raw value.
    if (slot >= 0 && slot < (int) effectiveValues.size())
        return effectiveValues[(size_t) slot].get();

    return raw;
}

double BaseProcessor::getHostBpm() const noexcept
{
    return lastBlockBpm.load (std::memory_order_relaxed);
}

Transport BaseProcessor::getTransport()
{
    Transport transport;

    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            if (const auto bpm = position->getBpm())
                if (std::isfinite (*bpm))
                    transport.bpm = juce::jlimit (20.0, 999.0, *bpm);
            transport.isPlaying = position->getIsPlaying();
            if (const auto ppq = position->getPpqPosition())
                if (std::isfinite (*ppq))
                    transport.ppqPosition = *ppq;
        }
    }
    // Each transport read stores the tempo, which getHostBpm returns on other threads.
    lastBlockBpm.store (transport.bpm, std::memory_order_relaxed);
    return transport;
}

void BaseProcessor::excludeFromRandom (std::initializer_list<const char*> ids)
{
    for (const auto* id : ids)
        randomExclusions.insert (juce::String (id));
}

bool BaseProcessor::isRandomizable (const juce::String& id) const
{
    return randomExclusions.find (id) == randomExclusions.end();
}

juce::String BaseProcessor::getPresetName() const
{
    // The name can be read and written from different threads, so both accessors take the same
    // lock.
    std::lock_guard<std::mutex> lock (presetNameLock);
    return presetName;
}

void BaseProcessor::setPresetName (const juce::String& name)
{
    std::lock_guard<std::mutex> lock (presetNameLock);
    presetName = name;
}

} // namespace tessary
