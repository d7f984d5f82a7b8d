#pragma once

// The project's VST3 test host: loads a built bundle through JUCE's VST3 hosting, exactly as a
// host does, and drives it from the message thread (parameters, programs, transport, audio,
// state). Every call is made on the message thread: the thread that created the
// juce::ScopedJuceInitialiser_GUI.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace vorlhost
{

//==============================================================================
// The host transport: a timeline at a fixed tempo that either stands still or plays from a start
// position. The host moves it on after every processed block; while stopped it stays put.
class HostTransport : public juce::AudioPlayHead
{
public:
    struct Settings
    {
        double bpm = 120.0;
        bool playing = false;
        double startPpq = 0.0; // quarter notes
        int numerator = 4, denominator = 4;
    };

    // Takes new settings and rewinds to the start position.
    void configure (const Settings& newSettings, double newSampleRate);
    void rewind() noexcept { samplesPlayed = 0; }
    void advance (int numSamples) noexcept;

    const Settings& getSettings() const noexcept { return settings; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::int64 getSamplesPlayed() const noexcept { return samplesPlayed; }
    double getPpqPosition() const noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    Settings settings;
    double sampleRate = 48000.0;
    juce::int64 samplesPlayed = 0;
};

//==============================================================================
struct PluginInfo
{
    juce::String name, vendor, category, version;
    juce::String formatName;  // "VST3"
    juce::String sdkVersion;  // from the module's class info; empty when it gives none
    juce::String vendorUrl, vendorEmail;
    juce::String file;        // the bundle
    juce::String moduleFile;  // the shared object inside it
    int uniqueId = 0;
    int defaultInputChannels = 0, defaultOutputChannels = 0;
};

enum class ParameterRole
{
    plugin,  // one of the plug-in's own parameters
    bypass,  // the bypass parameter the VST3 wrapper exports
    program  // the program-change parameter the VST3 wrapper exports
};

struct ParameterInfo
{
    int index = -1;             // the host's parameter index
    juce::String id;            // the VST3 parameter ID (decimal), as HostedAudioProcessorParameter reports it
    juce::String name, label;
    float defaultValue = 0.0f;  // normalised
    juce::String defaultText;
    int numSteps = 0;
    bool discrete = false, automatable = false;
    ParameterRole role = ParameterRole::plugin;
};

struct LayoutCheck
{
    juce::String name; // e.g. "mono -> stereo"
    juce::AudioChannelSet input, output;
    bool accepted = false;
};

// The VST3 parameter ID that JUCE's VST3 wrapper derives from a JUCE parameter ID (its string
// hash with the top bit cleared), as a decimal string.
juce::String vst3ParameterIdFor (const juce::String& juceParameterId);

// Runs the message loop of the calling (message) thread for about the given time.
void pumpMessages (int milliseconds);

//==============================================================================
class HostedPlugin
{
public:
    struct Setup
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        int inputChannels = 2; // 1 (mono -> stereo) or 2 (stereo -> stereo)
    };

    // Loads the bundle and prepares the instance with the given setup. Returns null and a
    // readable reason when the bundle is missing, holds no VST3 plug-in, fails to load or refuses
    // the setup.
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, juce::String& error);
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, const Setup& setup, juce::String& error);

    ~HostedPlugin();

    const PluginInfo& getInfo() const noexcept { return info; }
    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }

    //==========================================================================
    // Bus layouts. Probing deactivates the plug-in and prepares it again afterwards, which starts
    // processing from a clean state.
    bool acceptsLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);
    // stereo -> stereo, mono -> stereo, stereo -> mono, mono -> mono, 5.1 -> 5.1, 5.1 -> stereo.
    std::vector<LayoutCheck> checkStandardLayouts();

    //==========================================================================
    // Parameters. getParameters() lists the plug-in's own; getAllParameters() adds the bypass
    // and program-change parameters the VST3 wrapper exports after them.
    std::vector<ParameterInfo> getParameters() const;
    std::vector<ParameterInfo> getAllParameters() const;
    int getNumParameters() const; // the plug-in's own

    // The index of a parameter given by name (exact, then ignoring case) or by its index in
    // decimal; -1 with a reason when there is none or the name is ambiguous.
    int findParameter (const juce::String& nameOrIndex, juce::String& error) const;

    float getValue (int index) const;         // normalised
    juce::String getText (int index) const;   // the current value as the plug-in prints it
    bool setValue (int index, float normalised);
    // The text is read through the parameter's own getValueForText.
    bool setText (int index, const juce::String& text, juce::String& error);
    bool setParameter (const juce::String& nameOrIndex, const juce::String& text, juce::String& error);
    // "Name=text" or "INDEX=text".
    bool applyAssignment (const juce::String& assignment, juce::String& error);

    //==========================================================================
    // Programs. A program change goes to the plug-in's edit controller through the program-change
    // parameter, as a plain host does it: no block or state reload follows. Then, as a host's
    // event loop does, the host runs its messages a while, in which the plug-in asks it to read
    // its values again when its view is open. Without the view, JUCE's hosting keeps its copy of
    // the values from before: it takes the values the plug-in reports with its blocks into the
    // edit controller alone.
    int getNumPrograms();
    juce::StringArray getProgramNames();
    int getCurrentProgram();
    bool setProgram (int index, juce::String& error);

    //==========================================================================
    // Processing. prepare() always deactivates and re-activates the plug-in, so processing
    // starts from a clean state, and rewinds the transport.
    bool prepare (double sampleRate, int blockSize, int inputChannels, juce::String& error);
    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    int getInputChannels() const noexcept { return inputChannels; }
    // Channels a processed buffer must have: max (inputs, outputs).
    int getBufferChannels() const;

    HostTransport& getTransport() noexcept { return transport; }
    void setTransport (const HostTransport::Settings& settings);

    // Processes a buffer in place in blocks of at most the block size, moving the transport on
    // after each. With a mono input the input is channel 0. Reports progress (0..1) if asked.
    bool process (juce::AudioBuffer<float>& buffer, juce::String& error,
                  const std::function<void (double)>& progress = {});

    //==========================================================================
    // State (getStateInformation / setStateInformation of the hosted instance).
    juce::MemoryBlock getState();
    bool setState (const juce::MemoryBlock& state, juce::String& error);

private:
    HostedPlugin() = default;

    ParameterInfo describe (int index) const;
    juce::AudioProcessorParameter* parameterAt (int index) const;
    bool applyLayout (int inputs, juce::String& error);

    std::unique_ptr<juce::AudioPluginInstance> instance;
    PluginInfo info;
    HostTransport transport;
    juce::MidiBuffer midi;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int inputChannels = 2;
    bool prepared = false;
    int numOwnParameters = 0;
};

} // namespace vorlhost
