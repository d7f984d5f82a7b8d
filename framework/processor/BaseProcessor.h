#pragma once

#include "framework/processor/ParameterHelpers.h"
#include "framework/processor/TempoDivisions.h"
#include "framework/processor/Transport.h"
#include "framework/processor/VaryEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace tessary
{

// One program: a name and ordered (parameter ID, plain value) pairs; unnamed parameters take
// their defaults, and a later pair for the same ID wins.
struct FactoryPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
};

// One entry of the user preset list.
struct UserPreset
{
    juce::String name;
    juce::String category;
    juce::File file;
};

// Sets a parameter to settledValue (parameter, normalised) as one gesture, telling the host.
void setWithGesture (juce::RangedAudioParameter& parameter, float normalised);

// The Randomise law for one parameter.
void randomizeParameter (juce::RangedAudioParameter& parameter, float amount, juce::Random& generator);

// The normalised value of the plain value a parameter takes for the given normalised value: 0 or 1
// for a switch, a choice's own step, a float's value after snapping. Hosts are told exactly this.
float settledValue (const juce::RangedAudioParameter& parameter, float normalised);

// What the plug-in's VST3 side does around a change that a host starts with a call of its own (a
// program picked through the program parameter, a state restore). A host may hold a lock of its
// own around such a call and take it again when the plug-in calls back (restartComponent, or
// beginEdit, performEdit and endEdit), and it asked for the change: so nothing is announced to it
// from inside the call. The call may come from the host's UI thread, which need not be JUCE's
// message thread, or from a worker thread; the change runs on it. `quietly` runs the change with
// nothing reaching the host and brings the edit controller's values to the processor's afterwards;
// `restored` brings them there after a restore. Both then have the host asked, after its call has
// returned, to read every value again. The plug-in's entry installs them; without them (a
// processor used in-process) host-started changes are told like any other.
struct HostChangeHooks
{
    void (*quietly) (juce::AudioProcessor& processor, const std::function<void()>& change) = nullptr;
    void (*restored) (juce::AudioProcessor& processor) = nullptr;
};
void setHostChangeHooks (HostChangeHooks hooks) noexcept;

// The framework's processor: parameter tree, effective (Vary-modulated) values, Vary engine and
// clock, programs, host state, user presets, undo history and Randomise. Products supply the
// layout, presets, description, accent colour, prepareToPlay and processAudio.
class BaseProcessor : public juce::AudioProcessor,
                      public juce::ChangeBroadcaster,
                      public juce::AudioProcessorParameter::Listener
{
public:
    BaseProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout,
                   const juce::String& description, int accentColour,
                   std::vector<FactoryPreset> presets, double tailSeconds);
    ~BaseProcessor() override;

    // juce::AudioProcessor
    const juce::String getName() const override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return tailSeconds; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    // Loads a program. A call that does not come from the editor (the host's program parameter)
    // is a host-started change (see HostChangeHooks).
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // juce::AudioProcessorParameter::Listener
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    // Values that arrive through the host. While one of these lives on a thread, every value set
    // on that thread is the host's, whichever thread it is: the plug-in's wrapper opens one around
    // each call the host makes into its edit controller (setParamNormalized), and a restore runs
    // inside one. It keeps a count per thread, so it is not for the audio thread (see HostBlock).
    class HostValues
    {
    public:
        HostValues() noexcept;
        ~HostValues();
        HostValues (const HostValues&) = delete;
        HostValues& operator= (const HostValues&) = delete;
    };

    // The host's block: while one lives, every value set on the thread that opened it is the
    // host's. The wrapper opens one around process(), whose parameter changes are the host's
    // automation and edits. No allocation, no lock, no thread-local storage; one at a time. A
    // null processor makes it do nothing.
    class HostBlock
    {
    public:
        explicit HostBlock (BaseProcessor* processor) noexcept;
        ~HostBlock();
        HostBlock (const HostBlock&) = delete;
        HostBlock& operator= (const HostBlock&) = delete;

    private:
        BaseProcessor* const processor;
    };

    // Hooks for products.
    virtual void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    virtual void writeExtraState (juce::ValueTree& extra) { juce::ignoreUnused (extra); }
    virtual void readExtraState (const juce::ValueTree& extra) { juce::ignoreUnused (extra); }
    virtual void programLoaded (int index) { juce::ignoreUnused (index); }

    // The value processing reads for a parameter: the effective value of a Vary-capable
    // parameter, the raw value of any other, null for an unknown ID.
    std::atomic<float>* getValuePointer (const char* parameterId);

    // The host transport now, from the play head: inside processBlock only (the plug-in
    // wrappers write the play head's data there). Publishes the tempo it read.
    Transport getTransport();
    // The tempo the last getTransport read (20..999; 120 before the first and when the host
    // gives none): the last block's, for a product that reads the transport in every block. Any
    // thread; it never asks the play head, so the editor can call it.
    double getHostBpm() const noexcept;

    void excludeFromRandom (std::initializer_list<const char*> ids);
    bool isRandomizable (const juce::String& id) const;

    // Programs and presets.
    juce::String getPresetName() const;
    void setPresetName (const juce::String& name);
    juce::File getUserPresetFolder() const;
    std::vector<UserPreset> getUserPresets() const;
    bool loadUserPreset (const juce::File& file);
    // A program the user picked in the editor: loaded and told to the host, gesture by gesture,
    // followed by a program change.
    void selectProgram (int index);

    // Snapshots, undo and Randomise (message thread unless stated).
    juce::ValueTree captureState(); // any thread
    // Sets every parameter from a snapshot (those it gives no value to their defaults), then the
    // extra and Vary state. Values left between steps are the caller's to settle, once per batch.
    void applyState (const juce::ValueTree& tree);
    void pushUndoSnapshot();
    static bool statesEqual (const juce::ValueTree& a, const juce::ValueTree& b);
    void performWithUndo (const std::function<void()>& change);
    void undo();
    void redo();
    bool canUndo();
    bool canRedo() const;
    float getRandomAmount() const;
    void setRandomAmount (float amount);
    void randomize();
    void randomizeSection (const juce::StringArray& ids);

    // The state a host saves holds more than the parameters: the program and preset name, the
    // Random amount, the Vary ranges and rate and the product's extra state. A host hears of a
    // parameter's change through its edits, and of these only when it is told that its copy of
    // the state is out of date (the wrapper makes that IComponentHandler2::setDirty). An edit of
    // the user's ends with stateEdited: when the state beside the parameters now differs from
    // what the host last had, the host is told, once. performWithUndo, undo and redo end with it
    // themselves; the editor calls it where its other edits end (a Vary range's drag, the Random
    // amount, a preset saved), never for each step of a drag. A change the host started (a
    // restore, a program it picked) becomes what the host has, untold. Message thread only (or a
    // thread holding JUCE's message manager lock); a call from another thread does nothing.
    void stateEdited();
    // An editor opens: when nothing has been compared yet, the state beside the parameters as it
    // is now is what the host has (it is the fresh instance's or what the host restored).
    void watchStateEdits();

    const std::vector<juce::ValueTree>& getUndoHistory() const noexcept { return undoHistory; }
    int getUndoIndex() const noexcept { return undoIndex; }

    // Members in declaration order.
    VaryEngine vary;

private:
    // Written by the audio thread, read by the parameter listener on any thread.
    std::array<std::atomic<float>, VaryEngine::capacity> varyOffsets;
    uint32_t varySeed = 0;
    std::vector<std::atomic<float>*> rawValues;
    std::vector<std::unique_ptr<std::atomic<float>>> effectiveValues;
    double varySampleRate = 48000.0;
    double varySampleCount = 0.0;
    int64_t varyStep = -1;
    float varyGlide = 1.0f;
    std::array<float, VaryEngine::capacity> varyFrom {}, varyTo {};
    // Audio thread: the Vary law's inputs (bit patterns) and result per slot as of the last block.
    // A slot whose plain value, offset and range are unchanged keeps its effective value without
    // converting it again.
    struct VaryLawCache
    {
        uint32_t plain = 0, offset = 0, range = 0;
        bool valid = false;
        float value = 0.0f;
    };
    std::array<VaryLawCache, VaryEngine::capacity> varyLawCache {};
    double lastHostSampleRate = 0.0;
    std::atomic<double> lastBlockBpm { 120.0 };

public:
    juce::AudioProcessorValueTreeState valueTreeState;
    const juce::String description;
    const int accentColour;
    std::vector<FactoryPreset> programs;

private:
    std::atomic<int> currentProgram { 0 };
    juce::String presetName { "Init" };
    mutable std::mutex presetNameLock;
    // Serialises copies and replacements of the live state tree with edits of its own properties.
    mutable std::mutex stateLock;
    double tailSeconds = 0.0;
    std::set<juce::String> randomExclusions;
    std::vector<juce::ValueTree> undoHistory;
    int undoIndex = -1;
    juce::Random random;
    // The normalised value each parameter was last set to and told its listeners (the host
    // among them), index-aligned with effectiveValues. A choice's own value is always one of its
    // steps even when the host set one in between; this still holds the host's.
    std::vector<std::unique_ptr<std::atomic<float>>> notifiedValues;
    // Where each parameter's value came from, index-aligned with effectiveValues. A value that
    // arrives through the host (inside HostValues or HostBlock) is the host's, whatever thread
    // carries it; every other value is the user's: the editor's controls and the plug-in's own
    // actions. Undo steps through the user's edits only and leaves the host's values where the
    // host put them; the entry the history stands at takes them over, so that the next step of
    // the user's starts from them.
    struct ValueSource
    {
        std::atomic<bool> fromHost { false };
        // The last value the host set, and whether it set one since the entry at the index took
        // the host's values.
        std::atomic<float> hostValue { 0.0f };
        std::atomic<bool> hostSetSinceTaken { false };
    };
    std::unique_ptr<ValueSource[]> valueSources;
    // The thread inside the host's block (HostBlock), or null.
    std::atomic<juce::Thread::ThreadID> hostBlockThread { nullptr };
    // The state beside the parameters as the host last had it (stateBesideParameters), invalid
    // until first taken. Message thread.
    juce::ValueTree heardState;
    // Set while a message is on its way that takes the state as the host's after a program it
    // picked, or after a restore, on another thread: the host's calls meanwhile post none of their
    // own (a host calling back to back would keep the message thread's queue from running empty).
    std::atomic<bool> heardStatePosted { false }, restorePosted { false };

    void resetVaryClock (double hostRate) noexcept;
    void runVaryStep (int numSamples) noexcept;
    void updateEffectiveValues() noexcept;
    static uint32_t makeVarySeed() noexcept;
    // Writes the settled value of every parameter whose normalised value lies between steps.
    void settleParameterValues (bool withGestures);
    // setStateInformation's work; it may throw while it reads the blob, before anything changes.
    void restoreState (const void* data, int sizeInBytes);
    // Whether a value set on this thread now comes from the host. Any thread.
    bool valueComesFromHost() const noexcept;
    // Whether the parameter at this index holds a value the host set (see ValueSource).
    bool holdsHostValue (int parameterIndex) const noexcept;
    // The entry at the index takes the host's values: that of every parameter whose value is the
    // host's, and that of every parameter the host set since the entry last took them (the value
    // it held before the user's edits since). Message thread.
    void takeHostValuesIntoEntry();
    // The current state as the undo history sees it, once the entry at the index has taken the
    // host's values: each value the host set is the entry's, so that only the user's edits make
    // it differ.
    juce::ValueTree captureUserState();
    // applyState, leaving out the parameters that hold the host's values when asked.
    void applyTree (const juce::ValueTree& tree, bool leaveHostValues);
    // Writes into a copy of the live tree what a saved state holds beside the parameters and the
    // tree's own properties: program, preset name, extra and Vary state.
    void writeStateBesideParameters (juce::ValueTree& tree);
    // The saved state's root properties (the Random amount among them) with the program, preset
    // name, extra and Vary state: all that a save holds beyond the parameters' values.
    juce::ValueTree stateBesideParameters();
    // The state beside the parameters becomes what the host has, untold: after a change it
    // started. On the message thread at once, from another thread through a message.
    void takeStateAsHeard();

    JUCE_DECLARE_WEAK_REFERENCEABLE (BaseProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseProcessor)
};

} // namespace tessary
