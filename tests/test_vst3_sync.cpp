// The host, the VST3 wrapper and the processor agree on every parameter value after program
// changes, state restores, user presets, undo, redo and Randomise. The boundary tests load the
// built bundle with the test host acting as a plain host: it changes programs and restores
// states without processing a block, pumping messages or reloading a state afterwards. What a
// host shows after a program change it made is checked in the SDK host (testhost/SdkHost.h).

#include "product/processor/HalvaneProcessor.h"
#include "support/HostedPlugins.h"
#include "support/ProcessorHelpers.h"
#include "testhost/SdkHost.h"
#include "testhost/TestHost.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

using vorlhost::HostedPlugin;

using vorltest::hostedParameterIndex;
using vorltest::loadBuiltPlugin;

void processBlocks (HostedPlugin& plugin, int blocks)
{
    juce::AudioBuffer<float> audio (plugin.getBufferChannels(), plugin.getBlockSize() * blocks);
    audio.clear();
    juce::String error;
    EXPECT_TRUE (plugin.process (audio, error)) << error;
}

// The normalised value of the plain value the processor takes for a normalised value.
float settled (const juce::String& name, float normalised)
{
    static halvane::HalvaneProcessor processor;
    auto* parameter = vorltest::parameterNamed (processor, name);
    return parameter != nullptr ? tessary::settledValue (*parameter, normalised) : normalised;
}

// One parameter of each kind, with an edit that no factory program holds.
struct Edit
{
    const char* kind;
    const char* name;
    float value;
};

const Edit edits[] = {
    { "float", "Low/Mid", 0.8f },
    { "switch", "High Mute", 1.0f },
    { "choice", "Mid Width Mod Shape", 0.25f },
};

// Values "name" in-between steps, on both sides of each step, for the kinds with steps (a
// switch's steps are 0 and 1, the nine shapes' steps lie 0.125 apart); a float takes any value.
struct Between
{
    const char* kind;
    const char* name;
    std::vector<float> values;
};

const Between betweens[] = {
    { "float", "Mid Width", { 0.1234f, 0.8765f } },
    { "switch", "Low Solo", { 0.01f, 0.26f, 0.49f, 0.51f, 0.74f, 0.99f } },
    { "choice", "Mid Width Mod Shape", { 0.01f, 0.1f, 0.15f, 0.36f, 0.4f, 0.6f, 0.86f, 0.99f } },
};

} // namespace

//==============================================================================
// Program changes, then an edit, then blocks: the edit is what the host shows, what the
// processor saves and what a new instance restores. Once for each kind of parameter, after one
// program change and after two in a row, with the host's transport stopped and playing.
TEST (Vst3Sync, AnEditAfterProgramChangesIsKeptThroughBlocksAndASavedState)
{
    const std::vector<std::vector<int>> programSequences { { 2 }, { 1 }, { 2, 1 }, { 1, 2 } };

    for (const bool playing : { false, true })
        for (const auto& programs : programSequences)
            for (const auto& edit : edits)
            {
                SCOPED_TRACE (juce::String (edit.kind) + " edit after programs " + juce::String (programs.front())
                              + (programs.size() > 1 ? " and " + juce::String (programs.back()) : juce::String())
                              + (playing ? ", playing" : ", stopped"));
                const auto plugin = loadBuiltPlugin();
                ASSERT_NE (plugin, nullptr);
                plugin->setTransport ({ 120.0, playing, 0.0 });
                const int index = hostedParameterIndex (*plugin, edit.name);

                juce::String error;
                for (const int program : programs)
                    ASSERT_TRUE (plugin->setProgram (program, error)) << error;
                ASSERT_NE (plugin->getValue (index), edit.value) << "the program already holds the edit";

                ASSERT_TRUE (plugin->setValue (index, edit.value));
                processBlocks (*plugin, 4);
                EXPECT_FLOAT_EQ (plugin->getValue (index), edit.value);

                const auto state = plugin->getState();
                processBlocks (*plugin, 4);
                EXPECT_FLOAT_EQ (plugin->getValue (index), edit.value);

                const auto restored = loadBuiltPlugin();
                ASSERT_NE (restored, nullptr);
                ASSERT_TRUE (restored->setState (state, error)) << error;
                EXPECT_EQ (restored->getCurrentProgram(), programs.back());
                EXPECT_FLOAT_EQ (restored->getValue (index), settled (edit.name, edit.value));

                // The state saved after more blocks holds the edit too.
                const auto later = loadBuiltPlugin();
                ASSERT_NE (later, nullptr);
                ASSERT_TRUE (later->setState (plugin->getState(), error)) << error;
                EXPECT_FLOAT_EQ (later->getValue (index), settled (edit.name, edit.value));
            }
}

// A host's program changes through the program parameter, without a view: the host here is the SDK
// host, which shows values as a DAW's generic controls do (JUCE's hosting keeps its copy apart).
std::unique_ptr<vorlhost::SdkHost> loadSdkHost()
{
    juce::String error;
    auto host = vorlhost::SdkHost::load (juce::File (VORL_BUNDLE_PATH), error);
    EXPECT_NE (host, nullptr) << error;
    return host;
}

// Runs the host's loop until the plug-in has asked it to read its values again, once more than
// before the call.
void waitForTheHostToRead (vorlhost::SdkHost& host, int before)
{
    for (int waited = 0; host.getCalls().valuesChanged <= before && waited < 5000; waited += 10)
        host.runEventLoop (10);
    EXPECT_GT (host.getCalls().valuesChanged, before) << "the host was never asked to read the values";
}

// Every parameter a host shows after a program change is the program's value once its call has
// returned and its loop has run, and after a host edit made in between, with blocks, the host's
// edit stays.
TEST (Vst3Sync, AProgramChangeReachesTheHostAfterItsCall)
{
    const auto host = loadSdkHost();
    ASSERT_NE (host, nullptr);
    halvane::HalvaneProcessor reference;

    for (const int program : { 2, 1, 5, 0 })
    {
        SCOPED_TRACE (program);
        const auto before = host->getCalls().valuesChanged;
        ASSERT_TRUE (host->setProgram (program));
        ASSERT_TRUE (host->processAudio (1));
        waitForTheHostToRead (*host, before);
        reference.setCurrentProgram (program);
        for (auto* parameter : vorltest::rangedParameters (reference))
        {
            const auto name = parameter->getName (128);
            EXPECT_EQ ((float) host->getShownValue (host->findParameter (name)), parameter->getValue()) << name;
        }
    }

    const auto width = host->findParameter ("Mid Width");
    const auto before = host->getCalls().valuesChanged;
    ASSERT_TRUE (host->setProgram (1));
    ASSERT_TRUE (host->setParameter (width, 0.123));
    ASSERT_TRUE (host->processAudio (2));
    waitForTheHostToRead (*host, before);
    ASSERT_TRUE (host->processAudio (2));
    EXPECT_NEAR (host->getShownValue (width), 0.123, 1.0e-6);
    EXPECT_NEAR (host->getParameter (width), 0.123, 1.0e-6) << "the program's value came back over the host's edit";
}

//==============================================================================
// After a state restore and after a program load, the host reads exactly the normalised value of
// the applied plain value, whatever in-between value it had set before: also when that value
// means the same plain value, so that the restore or load changes nothing.
TEST (Vst3Sync, RestoresAndProgramLoadsLeaveNoInBetweenValueForTheHost)
{
    const auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto sdkHost = loadSdkHost();
    ASSERT_NE (sdkHost, nullptr);
    juce::String error;

    for (const auto& between : betweens)
    {
        const int index = hostedParameterIndex (*plugin, between.name);
        for (const float value : between.values)
        {
            SCOPED_TRACE (juce::String (between.kind) + " " + between.name + " set to " + juce::String (value));

            // Host state restore: saved at the plain value this in-between value means, and at
            // another one.
            for (const bool samePlain : { true, false })
            {
                const float savedAt = samePlain ? settled (between.name, value) : settled (between.name, 1.0f - value);
                ASSERT_TRUE (plugin->setValue (index, savedAt));
                const auto state = plugin->getState();

                ASSERT_TRUE (plugin->setValue (index, value));
                ASSERT_TRUE (plugin->setState (state, error)) << error;
                EXPECT_EQ (plugin->getValue (index), savedAt) << "restore, saved at " << savedAt;
                processBlocks (*plugin, 1);
                EXPECT_EQ (plugin->getValue (index), savedAt) << "restore then a block, saved at " << savedAt;
            }

            // Program load ("Init" holds every default), shown by a host that reads the values
            // when asked, and through the blocks after.
            const auto id = sdkHost->findParameter (between.name);
            ASSERT_TRUE (sdkHost->setProgram (1));
            ASSERT_TRUE (sdkHost->setParameter (id, value));
            const auto before = sdkHost->getCalls().valuesChanged;
            ASSERT_TRUE (sdkHost->setProgram (0));
            ASSERT_TRUE (sdkHost->processAudio (1));
            waitForTheHostToRead (*sdkHost, before);
            const auto defaultValue = plugin->getParameters()[(size_t) index].defaultValue;
            EXPECT_EQ ((float) sdkHost->getShownValue (id), defaultValue) << "program load then a block";
            ASSERT_TRUE (sdkHost->processAudio (1));
            EXPECT_EQ ((float) sdkHost->getShownValue (id), defaultValue) << "program load then two blocks";
        }
    }
}

//==============================================================================
namespace
{
// What the VST3 wrapper forwards to the host: the last value each parameter notified, starting
// from the values at attachment.
struct HostView : juce::AudioProcessorListener
{
    explicit HostView (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            values[parameter->getParameterIndex()] = parameter->getValue();
        processor.addListener (this);
    }
    ~HostView() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { values[index] = value; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::map<int, float> values;
};

// The host sets an in-between value the way the wrapper passes a host edit on.
void hostSets (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (value);
}
} // namespace

// User preset loads, undo, redo and Randomise leave every parameter at the normalised value of its
// plain value, and that is the value the host was told last.
TEST (Vst3Sync, BatchEditsLeaveTheHostWithEveryAppliedValue)
{
    const juce::TemporaryFile presetFile (".vxpreset");

    using Operation = std::function<void (halvane::HalvaneProcessor&)>;
    const std::vector<std::pair<const char*, Operation>> operations {
        { "user preset", [&] (halvane::HalvaneProcessor& p) { ASSERT_TRUE (p.loadUserPreset (presetFile.getFile())); } },
        { "undo", [] (halvane::HalvaneProcessor& p) { p.undo(); } },
        { "redo", [] (halvane::HalvaneProcessor& p) { p.undo(); p.redo(); } },
        { "Randomise", [] (halvane::HalvaneProcessor& p) { p.setRandomAmount (0.5f); p.randomize(); } },
        { "Randomise nothing", [] (halvane::HalvaneProcessor& p) { p.setRandomAmount (0.0f); p.randomize(); } },
    };

    for (const auto& between : betweens)
        for (const float value : between.values)
            for (const auto& [label, operation] : operations)
            {
                SCOPED_TRACE (juce::String (label) + ", " + between.kind + " " + between.name + " at " + juce::String (value));
                halvane::HalvaneProcessor processor;
                auto* parameter = vorltest::parameterNamed (processor, between.name);
                ASSERT_NE (parameter, nullptr);

                // The preset and the undo entry hold the plain value the in-between value means.
                processor.setCurrentProgram (2);
                hostSets (*parameter, tessary::settledValue (*parameter, value));
                ASSERT_TRUE (processor.captureState().createXml()->writeTo (presetFile.getFile()));
                processor.pushUndoSnapshot();

                HostView host (processor);
                hostSets (*parameter, value);
                operation (processor);

                // Exact for switches and choices; a float's mapping to plain and back may round.
                for (auto* p : vorltest::rangedParameters (processor))
                {
                    const float tolerance = p->isDiscrete() ? 0.0f : 1.0e-6f;
                    EXPECT_NEAR (p->getValue(), tessary::settledValue (*p, p->getValue()), tolerance) << p->getName (1024);
                    EXPECT_NEAR (host.values[p->getParameterIndex()], p->getValue(), tolerance) << p->getName (1024);
                }
            }
}
