// The built VST3 bundle, loaded through JUCE's VST3 hosting by the project's test host: what a
// host sees of the plug-in and that audio through the VST3 boundary equals the processor's own.

#include "product/processor/HalvaneProcessor.h"
#include "support/ComponentStates.h"
#include "support/HostedPlugins.h"
#include "support/ProcessorHelpers.h"
#include "support/StoredXmlCases.h"
#include "support/TempFolder.h"
#include "testhost/Signals.h"
#include "testhost/TestHost.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{

using vorlhost::HostedPlugin;
using vorlhost::HostTransport;
using vorlhost::SignalKind;

// Paths fixed at build time: bundleFile is the built plug-in bundle, and hostTool is the
// command-line test host that the CLI tests start as a child process.
const juce::File bundleFile { VORL_BUNDLE_PATH };
const juce::File hostTool { VORL_HOST_TOOL };

using vorltest::hostedParameterIndex;
using vorltest::loadBuiltPlugin;

// Sets in-process parameters from text, the way the host sets them through the boundary.
void setInProcess (halvane::HalvaneProcessor& processor, const std::vector<std::pair<const char*, const char*>>& edits)
{
    // Each edit is looked up by parameter name and converted with getValueForText, so the
    // normalised value comes from the same text the hosted side receives. A name that matches no
    // parameter is skipped without any failure, unlike in setHosted.
    for (const auto& [name, text] : edits)
        if (auto* p = vorltest::parameterNamed (processor, name))
            p->setValueNotifyingHost (p->getValueForText (text));
}

// Applies the edits in order through the hosted plug-in. Each refused edit records a non-fatal
// failure with the host's error text, and the loop goes on with the remaining edits.
void setHosted (HostedPlugin& plugin, const std::vector<std::pair<const char*, const char*>>& edits)
{
    for (const auto& [name, text] : edits)
    {
        juce::String error;
        EXPECT_TRUE (plugin.setParameter (name, text, error)) << error;
    }
}

// One set of render settings handed to both the hosted and the in-process render, so both paths
// see the same rate, block size, input channel count and transport. The defaults are 48 kHz,
// 512-sample blocks and two input channels.
struct RenderSetup
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int inputChannels = 2;
    HostTransport::Settings transport {};
};

// The buffer is always two channels wide, because both render paths process it in place and the
// output is stereo. The length is seconds times rate, truncated: 0.25 s at 48000 Hz gives 12000
// samples.
juce::AudioBuffer<float> stereoInput (SignalKind kind, const RenderSetup& setup, double seconds)
{
    const int n = (int) (seconds * setup.sampleRate);
    juce::AudioBuffer<float> buffer (2, n);
    buffer.clear();
    const auto signal = vorlhost::makeSignal (kind, setup.inputChannels, n, setup.sampleRate);
    // Only the first inputChannels channels receive the signal. With mono input, channel 1 stays
    // silent from clear(). inputChannels must not exceed the buffer's two channels.
    for (int c = 0; c < setup.inputChannels; ++c)
        buffer.copyFrom (c, 0, signal, c, 0, n);
    return buffer;
}

// The audio arrives by value, so the caller's input is untouched and the processed copy is
// returned. A failed prepare or process is recorded, but the buffer is still returned, so the
// comparison that follows also reports the mismatch.
juce::AudioBuffer<float> renderHosted (HostedPlugin& plugin, juce::AudioBuffer<float> audio, const RenderSetup& setup)
{
    juce::String error;
    EXPECT_TRUE (plugin.prepare (setup.sampleRate, setup.blockSize, setup.inputChannels, error)) << error;
    plugin.setTransport (setup.transport);
    EXPECT_TRUE (plugin.process (audio, error)) << error;
    return audio;
}

// Mirrors renderHosted on a processor in this process. A HostTransport configured from the same
// settings serves as play head, and the buffer is processed in place in slices of blockSize.
juce::AudioBuffer<float> renderInProcess (halvane::HalvaneProcessor& processor, juce::AudioBuffer<float> audio,
                                          const RenderSetup& setup)
{
    HostTransport transport;
    transport.configure (setup.transport, setup.sampleRate);
    processor.setPlayHead (&transport);
    // The bus layout is inputChannels in and two out, so a mono case runs the processor with mono
    // input just as the hosted plug-in is prepared.
    processor.setPlayConfigDetails (setup.inputChannels, 2, setup.sampleRate, setup.blockSize);
    processor.prepareToPlay (setup.sampleRate, setup.blockSize);

    juce::MidiBuffer midi;
    // The last slice may be shorter than a block. For example, 0.5 s at 44100 Hz is 22050 samples;
    // with 333-sample blocks that is 66 full blocks (21978 samples) and a final block of 72.
    for (int start = 0; start < audio.getNumSamples(); start += setup.blockSize)
    {
        const int length = juce::jmin (setup.blockSize, audio.getNumSamples() - start);
        // The block refers to the buffer's own channel pointers at offset start without copying,
        // so processBlock writes its output straight into audio. It always spans two channels,
        // which is why stereoInput builds two even for mono input.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
        processor.processBlock (block, midi);
        // The transport moves on by exactly the samples just processed, so the next block's play
        // head position follows on from this one.
        transport.advance (length);
    }
    // The play head is cleared before the local transport is destroyed, so the processor is left
    // holding no pointer to it.
    processor.setPlayHead (nullptr);
    return audio;
}

// Returns the largest absolute sample difference over channels 0 and 1. A length mismatch records
// a failure, and only the common length is compared so neither buffer is read past its end. Both
// buffers need at least two channels.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    EXPECT_EQ (a.getNumSamples(), b.getNumSamples());
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

// "name: text" of every parameter, as the host reads them.
// JUCE's hosting keeps a copy of the values that follows the plug-in's restartComponent alone,
// which the plug-in makes on the run loop of an open view, not the values it reports with its
// blocks; without a view the host reads them back by restoring the plug-in's own state. (What a
// DAW shows after a program change is checked through the SDK host.)
void readValuesBack (HostedPlugin& plugin)
{
    // A failed round trip is only recorded. The caller then goes on to read whatever values the
    // host still holds.
    juce::String error;
    EXPECT_TRUE (plugin.setState (plugin.getState(), error)) << error;
}

// Produces one "name: text" entry per hosted parameter, in the order getParameters gives, for
// example "Mid Width: 130 %". Comparing two such vectors compares names, order and displayed
// values in one step.
std::vector<std::string> hostedTexts (const HostedPlugin& plugin)
{
    std::vector<std::string> texts;
    for (const auto& p : plugin.getParameters())
        texts.push_back ((p.name + ": " + plugin.getText (p.index)).toStdString());
    return texts;
}

// Uses the same format built from the processor's own parameter list. The two lists only line up
// if the hosted parameters come in processor order, which the parameter test checks index by
// index.
std::vector<std::string> inProcessTexts (halvane::HalvaneProcessor& processor)
{
    std::vector<std::string> texts;
    for (auto* p : processor.getParameters())
        texts.push_back ((p->getName (1024) + ": " + p->getCurrentValueAsText()).toStdString());
    return texts;
}

} // namespace

//==============================================================================
TEST (Vst3BoundaryModule, DescribesTheProduct)
{
    // Checks the metadata a host reads from the loaded bundle. The category only has to contain
    // "Fx", and the SDK version only has to start with "VST 3".
    const auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto& info = plugin->getInfo();
    EXPECT_EQ (info.vendor, "Marrowfen Audio");
    EXPECT_EQ (info.name, "Marrowfen Vorl");
    EXPECT_TRUE (info.category.contains ("Fx")) << info.category;
    EXPECT_EQ (info.version, "1.0.0");
    EXPECT_EQ (info.formatName, "VST3");
    EXPECT_TRUE (info.sdkVersion.startsWith ("VST 3")) << info.sdkVersion;
}

// Builds one bad bundle per failure kind in a scratch folder. Each case must make load return null
// with an error that names both the reason and the full bundle path.
TEST (Vst3BoundaryModule, NamesWhyABundleDoesNotLoad)
{
    const vorltest::TempFolder scratch ("vorl-boundary");
    const auto noModule = scratch.get().getChildFile ("Empty.vst3");
    noModule.createDirectory();
    // The module file sits at the expected Contents/x86_64-linux path but holds plain text, so the
    // bundle layout is found but the module cannot be loaded.
    const auto brokenModule = scratch.get().getChildFile ("Broken.vst3/Contents/x86_64-linux/Broken.so");
    brokenModule.getParentDirectory().createDirectory();
    brokenModule.replaceWithText ("not an ELF file");

    // Cases: a path that does not exist; the scratch folder itself, which is not a .vst3 folder;
    // an empty Empty.vst3; and Broken.vst3, reached from Broken.so by climbing three parent
    // directories.
    const struct
    {
        juce::File bundle;
        const char* reason;
    } cases[] = {
        { scratch.get().getChildFile ("Missing.vst3"), "not found" },
        { scratch.get(), "not a VST3 bundle" },
        { noModule, "holds no Linux module" },
        { brokenModule.getParentDirectory().getParentDirectory().getParentDirectory(), "failed to load" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_EQ (HostedPlugin::load (c.bundle, error), nullptr) << c.bundle.getFullPathName();
        EXPECT_TRUE (error.contains (c.reason)) << error;
        EXPECT_TRUE (error.contains (c.bundle.getFullPathName())) << error;
    }
}

// Names the standard layouts and says which the plug-in must accept: mono or stereo input into
// stereo output only. Every other layout in the list must be refused.
TEST (Vst3BoundaryLayouts, AcceptsMonoOrStereoIntoStereoOnly)
{
    const auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    const std::map<juce::String, bool> expected {
        { "stereo -> stereo", true }, { "mono -> stereo", true }, { "stereo -> mono", false },
        { "mono -> mono", false },    { "5.1 -> 5.1", false },    { "5.1 -> stereo", false },
    };

    // The size check first guarantees that no layout is skipped. expected.at throws on a name
    // missing from the map, so an unexpected layout name fails the test instead of passing
    // unchecked.
    const auto checks = plugin->checkStandardLayouts();
    ASSERT_EQ (checks.size(), expected.size());
    for (const auto& check : checks)
        EXPECT_EQ (check.accepted, expected.at (check.name)) << check.name;
}

//==============================================================================
TEST (Vst3BoundaryParameters, ExposesTheProcessorsParametersUnderTheirVst3Ids)
{
    // The hosted list must hold exactly the processor's 94 parameters. xLow comes first and output
    // last, and Output's default is the normalised midpoint 0.5.
    const auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 94u);

    EXPECT_EQ (parameters[0].id, vorlhost::vst3ParameterIdFor ("xLow"));
    EXPECT_EQ (parameters[0].name, "Low/Mid");
    EXPECT_EQ (parameters[0].defaultText, "200 Hz");
    EXPECT_EQ (parameters[93].id, vorlhost::vst3ParameterIdFor ("output"));
    EXPECT_EQ (parameters[93].name, "Output");
    EXPECT_FLOAT_EQ (parameters[93].defaultValue, 0.5f);

    // Every parameter as the processor itself declares it.
    halvane::HalvaneProcessor processor;
    const auto& own = processor.getParameters();
    ASSERT_EQ (own.size(), 94);
    // Collecting the VST3 ids in a set catches two parameter IDs that map to the same VST3 id. 94
    // distinct ids means no collisions.
    std::set<juce::String> ids;
    for (int i = 0; i < own.size(); ++i)
    {
        // Every processor parameter must be a RangedAudioParameter, because the default value and
        // its text are read through that interface.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (own[i]);
        ASSERT_NE (p, nullptr);
        const auto& hosted = parameters[(size_t) i];
        EXPECT_EQ (hosted.index, i);
        EXPECT_EQ (hosted.id, vorlhost::vst3ParameterIdFor (p->getParameterID())) << p->getParameterID();
        EXPECT_EQ (hosted.name, p->getName (1024));
        // The hosted default is compared within 1e-7 rather than exactly, while its displayed text
        // must match exactly.
        EXPECT_NEAR (hosted.defaultValue, p->getDefaultValue(), 1e-7) << hosted.name;
        EXPECT_EQ (hosted.defaultText, p->getText (p->getDefaultValue(), 1024)) << hosted.name;
        ids.insert (hosted.id);
    }
    EXPECT_EQ (ids.size(), 94u);

    // The wrapper adds its bypass and program-change parameters after them.
    EXPECT_EQ (plugin->getAllParameters().size(), 96u);
}

// Assignments are NAME=VALUE text. The name matches regardless of case ("low/mid") or is read as
// an index ("93" is Output), and a choice parameter takes its label. The refused cases cover an
// unknown name, an index past the end, an unparseable value, the wrapper's program-change
// parameter and a missing '='.
TEST (Vst3BoundaryParameters, SetsValuesFromTextByNameOrIndex)
{
    const auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    const struct
    {
        const char* assignment;
        const char* parameter;
        const char* readBack; // empty: the assignment is refused with this text in the error
        const char* error;
    } cases[] = {
        { "Mid Width=130", "Mid Width", "130 %", "" },
        { "93=-6", "Output", "-6.00 dB", "" },
        { "low/mid=300", "Low/Mid", "300 Hz", "" },
        { "Low Position Mod Shape=Triangle", "Low Position Mod Shape", "Triangle", "" },
        { "Nowhere=1", nullptr, "", "unknown parameter 'Nowhere'" },
        { "200=1", nullptr, "", "out of range" },
        { "Mid Width=wide", nullptr, "", "is not a value of 'Mid Width'" },
        { "Program=2", nullptr, "", "program-change parameter" },
        { "Mid Width", nullptr, "", "expected NAME=VALUE" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        // The result is checked one of two ways. An accepted case must read back the expected
        // display text through the parameter's index. A refused case must fail with the listed
        // text in its error.
        const bool applied = plugin->applyAssignment (c.assignment, error);
        if (c.parameter != nullptr)
        {
            EXPECT_TRUE (applied) << c.assignment << ": " << error;
            EXPECT_EQ (plugin->getText (hostedParameterIndex (*plugin, c.parameter)), c.readBack) << c.assignment;
        }
        else
        {
            EXPECT_FALSE (applied) << c.assignment;
            EXPECT_TRUE (error.contains (c.error)) << c.assignment << ": " << error;
        }
    }
}

//==============================================================================
TEST (Vst3BoundaryPrograms, ListsTheFactoryPrograms)
{
    // Nine programs in order. A program's index is its position, so Init is program 0 and 9 is the
    // first out-of-range index.
    const auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    const juce::StringArray expected { "Init",          "Wide Lift",   "Slow Orbit",  "Split Chase", "Envelope Bloom",
                                       "Gated Shimmer", "Tidal Drift", "Mono Anchor", "Pendulum" };
    EXPECT_EQ (plugin->getProgramNames(), expected);
}

TEST (Vst3BoundaryPrograms, AHostProgramChangeLoadsThePreset)
{
    const auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    juce::String error;
    ASSERT_TRUE (plugin->setProgram (1, error)) << error;
    EXPECT_EQ (plugin->getCurrentProgram(), 1);
    readValuesBack (*plugin);
    EXPECT_EQ (plugin->getText (hostedParameterIndex (*plugin, "Mid Width")), "130 %");

    // Every value the plug-in holds after each program change is the processor's own for that
    // program.
    halvane::HalvaneProcessor processor;
    // The programs come in a mixed order that returns to 0 in between, so a value left over from
    // the previous program shows up as a mismatch with the processor's texts.
    for (const int program : { 1, 4, 0, 8, 3 })
    {
        SCOPED_TRACE (program);
        ASSERT_TRUE (plugin->setProgram (program, error)) << error;
        processor.setCurrentProgram (program);
        EXPECT_EQ (plugin->getCurrentProgram(), program);
        readValuesBack (*plugin);
        EXPECT_EQ (hostedTexts (*plugin), inProcessTexts (processor));
    }

    // 9 is one past the last of the nine factory programs.
    EXPECT_FALSE (plugin->setProgram (9, error));
    EXPECT_TRUE (error.contains ("out of range")) << error;
}

// Program 1 is loaded, then edited, then 0.25 s of noise is rendered. The edits must still show
// afterwards, and the audio must match a processor given the same program and the same edits,
// within 1e-6.
TEST (Vst3BoundaryPrograms, AnEditAfterAProgramChangeSurvivesTheNextBlocks)
{
    const RenderSetup setup;
    const auto input = stereoInput (SignalKind::noise, setup, 0.25);
    const std::vector<std::pair<const char*, const char*>> edits { { "Mid Width", "60" }, { "Output", "-4" } };

    const auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->setProgram (1, error)) << error;
    setHosted (*plugin, edits);
    const auto hosted = renderHosted (*plugin, input, setup);

    // These are read after the blocks ran, so a render that put back program 1's own values would
    // show here as "130 %" instead of "60 %".
    EXPECT_EQ (plugin->getText (hostedParameterIndex (*plugin, "Mid Width")), "60 %");
    EXPECT_EQ (plugin->getText (hostedParameterIndex (*plugin, "Output")), "-4.00 dB");

    halvane::HalvaneProcessor processor;
    processor.setCurrentProgram (1);
    setInProcess (processor, edits);
    EXPECT_LE (maxDifference (hosted, renderInProcess (processor, input, setup)), 1e-6f);
}

//==============================================================================
TEST (Vst3BoundaryAudio, OutputEqualsTheInProcessProcessor)
{
    // The cases vary the program, the signal, the sample rate and the input channel count. They
    // also include an odd block size of 333, which leaves a short final block, and in the last
    // case a transport that is playing.
    const struct
    {
        const char* label;
        int program;
        SignalKind signal;
        RenderSetup setup;
    } cases[] = {
        { "Init, stereo noise", 0, SignalKind::noise, { 48000.0, 512, 2, {} } },
        { "Wide Lift, mono sweep, odd block size", 1, SignalKind::sweep, { 44100.0, 333, 1, {} } },
        { "Slow Orbit, free LFOs, large blocks", 2, SignalKind::noise, { 96000.0, 1000, 2, {} } },
        { "Split Chase, synced LFOs, transport playing", 3, SignalKind::noise, { 48000.0, 256, 2, { 140.0, true, 6.0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto input = stereoInput (c.signal, c.setup, 0.5);

        // The plug-in is loaded with the case's rate, block size and input channel count.
        // renderHosted then prepares it again with the same values.
        const auto plugin = loadBuiltPlugin ({ c.setup.sampleRate, c.setup.blockSize, c.setup.inputChannels });
        ASSERT_NE (plugin, nullptr);
        juce::String error;
        ASSERT_TRUE (plugin->setProgram (c.program, error)) << error;
        const auto hosted = renderHosted (*plugin, input, c.setup);

        halvane::HalvaneProcessor processor;
        processor.setCurrentProgram (c.program);
        const auto reference = renderInProcess (processor, input, c.setup);

        // Hosted and in-process output must agree to within 1e-6 on every sample of both channels.
        EXPECT_LE (maxDifference (hosted, reference), 1e-6f);
        // The plug-in really processed: its crossover alone changes the samples.
        EXPECT_GT (maxDifference (hosted, input), 1e-3f);
    }
}

//==============================================================================
TEST (Vst3BoundaryState, AStateMovedToASecondInstanceGivesTheSameOutput)
{
    // The transport settings differ from the default, so both instances render against the same
    // non-default play head.
    const RenderSetup setup { 48000.0, 512, 2, { 128.0, true, 0.0 } };
    const auto input = stereoInput (SignalKind::noise, setup, 0.5);

    // Two independent instances of the same bundle: the first is edited, and the second receives
    // only its saved state.
    const auto first = loadBuiltPlugin();
    const auto second = loadBuiltPlugin();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    juce::String error;
    ASSERT_TRUE (first->setProgram (2, error)) << error;
    // The values are read back after the program change and before the edits, so the host's copy
    // reflects program 2 when the edits are applied on top.
    readValuesBack (*first);
    setHosted (*first, { { "High Width", "150" }, { "Output", "-3" } });

    // After the move, the second instance must report the same program, every displayed value, and
    // the edited High Width.
    ASSERT_TRUE (second->setState (first->getState(), error)) << error;
    EXPECT_EQ (second->getCurrentProgram(), 2);
    EXPECT_EQ (hostedTexts (*second), hostedTexts (*first));
    EXPECT_EQ (second->getText (hostedParameterIndex (*second, "High Width")), "150 %");

    // Exact equality is required: same state, same setup, same input, so any difference at all
    // fails.
    EXPECT_EQ (maxDifference (renderHosted (*first, input, setup), renderHosted (*second, input, setup)), 0.0f);

    // Four bytes of junk must be refused with an error naming it as not a state.
    EXPECT_FALSE (second->setState (juce::MemoryBlock ("junk", 4), error));
    EXPECT_TRUE (error.contains ("not a state")) << error;
}

// A host's saved state of the plug-in (JUCE's VST3 hosting keeps the component's state as
// base64 text) with the component's part replaced by the given blob.
juce::MemoryBlock hostedStateAround (HostedPlugin& plugin, const juce::MemoryBlock& componentState)
{
    // Decodes the host's save as JUCE binary XML and puts the blob's base64 into IComponent's
    // text. It then re-encodes the rest of the real save unchanged, so only the component part
    // differs. An unreadable save records a failure and returns an empty block.
    const auto saved = plugin.getState();
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
    {
        ADD_FAILURE() << "the host saved no component state";
        return {};
    }
    // The old text is deleted first so the previous base64 is not joined with the new one.
    auto* component = xml->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    return state;
}

// The bundle on program 5 with an edit of its own; null (and a failure) when it does not load.
std::unique_ptr<HostedPlugin> loadEditedPlugin()
{
    // Program 5 with Mid Width set to 70 gives a state that differs from program 5's own values. A
    // restore that quietly reverted to the program would therefore show in the texts.
    auto plugin = loadBuiltPlugin();
    juce::String error;
    // A refused program change is recorded, but the plug-in is still returned and edited.
    if (plugin != nullptr && ! plugin->setProgram (5, error))
        ADD_FAILURE() << error;
    if (plugin != nullptr)
    {
        readValuesBack (*plugin);
        setHosted (*plugin, { { "Mid Width", "70" } });
    }
    return plugin;
}

// A project whose plug-in state holds attributes that JUCE's tree would decode as binary data:
// the host goes on (the bad_alloc thrown by JUCE for a negative count ended the process), the
// plug-in keeps its state, and a sound state still restores afterwards.
TEST (Vst3BoundaryState, AStateWithBinaryPropertiesIsRefusedAndTheHostGoesOn)
{
    // The sound save and its texts are taken first. Each bad blob, wrapped in a real host save,
    // must be accepted by setState at host level, while the program and every displayed value stay
    // as they were.
    const auto plugin = loadEditedPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    const auto sound = plugin->getState();
    const auto texts = hostedTexts (*plugin);

    std::vector<std::pair<std::string, juce::MemoryBlock>> blobs;
    // The blobs are two stored fuzz regressions, plus each binaryPropertyDocuments case encoded
    // the way copyXmlToBinary writes a processor state.
    for (const auto* name : { "binary-property-negative-count-1", "binary-property-negative-count-2" })
        blobs.emplace_back (name, vorltest::fuzzRegression ("host_state", name));
    for (const auto& c : vorltest::binaryPropertyDocuments())
    {
        const auto xml = juce::parseXML (c.text);
        ASSERT_NE (xml, nullptr) << c.name;
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        blobs.emplace_back (c.name, blob);
    }

    for (const auto& [name, blob] : blobs)
    {
        SCOPED_TRACE (name);
        // The blob must be longer than the 8 bytes of magic number and size that copyXmlToBinary
        // writes before the XML, so it has content to decode.
        ASSERT_GT (blob.getSize(), 8u);
        ASSERT_TRUE (plugin->setState (hostedStateAround (*plugin, blob), error)) << error;
        EXPECT_EQ (plugin->getCurrentProgram(), 5);
        EXPECT_EQ (hostedTexts (*plugin), texts);
    }

    // An edit first moves the plug-in away from the captured texts. Restoring the sound save must
    // then bring them back, showing that restore still works after the refusals.
    setHosted (*plugin, { { "Mid Width", "40" } });
    ASSERT_TRUE (plugin->setState (sound, error)) << error;
    EXPECT_EQ (hostedTexts (*plugin), texts);
}

// The component's own part of a host's saved state of the plug-in.
juce::MemoryBlock componentStateOf (HostedPlugin& plugin)
{
    // The inverse of hostedStateAround: it decodes the base64 text of IComponent. On failure it
    // records a failure and returns whatever was decoded, possibly nothing.
    const auto saved = plugin.getState();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock state;
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr
        || ! state.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText()))
        ADD_FAILURE() << "the host saved no component state";
    return state;
}

// A project whose component state ends with the wrapper's private-data marker but whose stored
// size does not fit inside the blob (a size larger than the blob made the wrapper read far
// outside it and ended the host), or whose private data is not the wrapper's (two billion
// properties kept the host busy for 94 s): the host goes on and the plug-in keeps its state.
// Sound states still restore afterwards, with the trailer and without it.
TEST (Vst3BoundaryState, AStateWithAForgedPrivateDataTrailerIsRefusedAndTheHostGoesOn)
{
    // The sound component state must carry private data from the wrapper, since forgedTrailers
    // derives each forged state from it. Each forged state must leave the program and texts
    // unchanged.
    const auto plugin = loadEditedPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    const auto texts = hostedTexts (*plugin);
    const auto sound = componentStateOf (*plugin);
    ASSERT_GT (vorltest::storedPrivateDataSize (sound), 0u) << "the wrapper wrote no private data";

    for (const auto& [name, state] : vorltest::forgedTrailers (sound))
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (plugin->setState (hostedStateAround (*plugin, state), error)) << error;
        EXPECT_EQ (plugin->getCurrentProgram(), 5);
        EXPECT_EQ (hostedTexts (*plugin), texts);
    }

    // The sound state is restored both whole and with its trailer stripped. Before each restore,
    // program 1 and an edit move the plug-in away, and ASSERT_NE proves it, so matching texts
    // afterwards come from the restore itself.
    for (const auto& [name, state] : { std::pair { "with the trailer", sound },
                                       std::pair { "without the trailer", vorltest::withoutTrailer (sound) } })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (plugin->setProgram (1, error)) << error;
        setHosted (*plugin, { { "Mid Width", "40" } });
        ASSERT_NE (hostedTexts (*plugin), texts);
        ASSERT_TRUE (plugin->setState (hostedStateAround (*plugin, state), error)) << error;
        EXPECT_EQ (plugin->getCurrentProgram(), 5);
        EXPECT_EQ (hostedTexts (*plugin), texts);
    }
}

// A state of the processor's own (a blob as copyXmlToBinary writes it) followed by the trailer
// that the wrapper wrote after a sound one.
juce::MemoryBlock withTrailerOf (const juce::MemoryBlock& sound, const juce::String& xmlText)
{
    // An unparsable xmlText records a failure and leaves state holding only the trailer.
    const auto xml = juce::parseXML (xmlText);
    EXPECT_NE (xml, nullptr) << xmlText;
    juce::MemoryBlock state;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
    // own is the length of the processor's part of sound, so the appended slice is its last size
    // minus own bytes. For example, 5000 bytes with 4800 of processor state appends the final 200.
    const auto own = vorltest::withoutTrailer (sound).getSize();
    state.append (static_cast<const char*> (sound.getData()) + own, sound.getSize() - own);
    return state;
}

// States that give only some parameters a value (one of an older version that lacked newer
// parameters, a PARAM without a value, a few parameters as a preset file holds them): every
// other parameter takes its default, every save holds every parameter's value, and the restore
// of a save gives back what was restored, to the byte.
TEST (Vst3BoundaryState, APartialStateComesBackTheSameAfterASave)
{
    // Each case gives its XML and the plain values it expects; every other parameter must show its
    // default. program defaults to 0. The preset="3" case expects program 3, and the
    // duplicated-attribute case expects mix 40 and program 2.
    const struct
    {
        const char* label;
        const char* xml;
        std::vector<std::pair<const char*, float>> values; // plain; every other parameter: its default
        int program = 0;
    } cases[] = {
        { "one parameter", R"(<PARAMS><PARAM id="mix" value="40"/></PARAMS>)", { { "mix", 40.0f } } },
        { "parameters without a value",
          R"(<PARAMS><PARAM id="mix" value="40"/><PARAM id="xLow"/><PARAM id="hiWid"/><PARAM id="hiPosDiv"/></PARAMS>)",
          { { "mix", 40.0f } } },
        { "a few, as a preset file holds them",
          R"(<PARAMS preset="3"><PARAM id="loVol" value="-6"/><PARAM id="xHigh" value="4000"/>)"
          R"(<PARAM id="hiPosShape" value="2"/><EXTRA/><VARY/></PARAMS>)",
          { { "loVol", -6.0f }, { "xHigh", 4000.0f }, { "hiPosShape", 2.0f } }, 3 },
        { "no parameters", R"(<PARAMS randomAmount="0.5" presetName="Empty"/>)", {} },
        { "a value that the range's mapping rounds", R"(<PARAMS><PARAM id="hiPosRate" value="0.9949999403953552"/></PARAMS>)",
          { { "hiPosRate", 0.9949999403953552f } } },
        { "attributes given twice", R"(<PARAMS preset="2" preset="6"><PARAM id="mix" value="40" value="70"/></PARAMS>)",
          { { "mix", 40.0f } }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto plugin = loadEditedPlugin();
        ASSERT_NE (plugin, nullptr);
        const auto sound = componentStateOf (*plugin);

        // A fresh processor with only the listed plain values set, so its texts give the defaults
        // for every other parameter.
        halvane::HalvaneProcessor expected;
        for (const auto& [id, plain] : c.values)
            vorltest::setPlainValue (*expected.valueTreeState.getParameter (id), plain);

        juce::String error;
        // The restore starts from loadEditedPlugin's edited program-5 state, so Mid Width's 70
        // must give way to its default unless listed. The program must become the case's, not 5.
        ASSERT_TRUE (plugin->setState (hostedStateAround (*plugin, withTrailerOf (sound, c.xml)), error)) << error;
        EXPECT_EQ (hostedTexts (*plugin), inProcessTexts (expected));
        EXPECT_EQ (plugin->getCurrentProgram(), c.program);

        const auto saved = componentStateOf (*plugin);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        // Counts the PARAM elements that carry a value attribute. 94 means a save fills in every
        // parameter, even after restoring one state, or none, that gave only a few.
        int values = 0;
        for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            values += child->hasAttribute ("value") ? 1 : 0;
        EXPECT_EQ (values, 94) << "every save holds every parameter's value";

        // Restores the save and saves again. Byte equality shows a save survives its own restore
        // unchanged.
        ASSERT_TRUE (plugin->setState (hostedStateAround (*plugin, saved), error)) << error;
        EXPECT_EQ (hostedTexts (*plugin), inProcessTexts (expected));
        EXPECT_EQ (plugin->getCurrentProgram(), c.program);
        const auto savedAgain = componentStateOf (*plugin);
        EXPECT_TRUE (savedAgain == saved) << "the restore of a save saves the same bytes";
    }
}

//==============================================================================
TEST (Vst3BoundaryCli, FailsClearlyOnBadRuns)
{
    // Runs the host tool with one bad argument set per case. Each run must exit non-zero and print
    // the listed message.
    const vorltest::TempFolder scratch ("vorl-boundary");
    const auto notWav = scratch.get().getChildFile ("text.wav");
    notWav.replaceWithText ("this is not audio");
    const auto output = scratch.get().getChildFile ("out.wav").getFullPathName();
    const auto bundle = bundleFile.getFullPathName();

    // The cases cover a missing bundle, an unknown parameter name, an index past the end, a
    // program past the end, an unreadable input WAV, a zero block size, an unknown option and a
    // render without --output.
    const struct
    {
        juce::StringArray args;
        const char* message;
    } cases[] = {
        { { "info", scratch.get().getChildFile ("Missing.vst3").getFullPathName() }, "VST3 bundle not found" },
        { { "render", bundle, "--output", output, "--set", "Nowhere=1" }, "unknown parameter 'Nowhere'" },
        { { "render", bundle, "--output", output, "--set", "500=1" }, "parameter index 500 is out of range" },
        { { "render", bundle, "--output", output, "--program", "9" }, "program index 9 is out of range" },
        { { "render", bundle, "--output", output, "--input", notWav.getFullPathName() }, "not a readable WAV" },
        { { "render", bundle, "--output", output, "--block", "0" }, "--block must be" },
        { { "render", bundle, "--output", output, "--loud" }, "unknown option '--loud'" },
        { { "render", bundle }, "needs --output" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        // The arguments go to the child process as a list. All its output is read before waiting,
        // with up to 60 s for it to finish.
        juce::ChildProcess process;
        juce::StringArray command { hostTool.getFullPathName() };
        command.addArray (c.args);
        ASSERT_TRUE (process.start (command));
        const auto text = process.readAllProcessOutput();
        EXPECT_TRUE (process.waitForProcessToFinish (60000));
        EXPECT_NE (process.getExitCode(), 0u);
        EXPECT_TRUE (text.contains (c.message)) << text;
    }
    // None of the failed runs may have left an output file behind.
    EXPECT_FALSE (juce::File (output).exists());
}

TEST (Vst3BoundaryCli, RendersAProgramAndEditsToAWavFile)
{
    // Renders program 1 with an edit to a 32-bit WAV. Even with --quiet, the summary lines with
    // peak and correlation must be printed.
    const vorltest::TempFolder scratch ("vorl-boundary");
    const auto output = scratch.get().getChildFile ("out.wav");

    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { hostTool.getFullPathName(), "render", bundleFile.getFullPathName(),
                                                    "--signal", "sweep", "--seconds", "0.5", "--rate", "44100",
                                                    "--program", "1", "--set", "Mid Width=150", "--bits", "32",
                                                    "--output", output.getFullPathName(), "--quiet" }));
    const auto text = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (60000));
    EXPECT_EQ (process.getExitCode(), 0u) << text;
    EXPECT_TRUE (text.contains ("peak L")) << text;
    EXPECT_TRUE (text.contains ("L/R correlation")) << text;

    vorlhost::WavFile written;
    juce::String error;
    ASSERT_TRUE (vorlhost::readWav (output, written, error)) << error;
    EXPECT_EQ (written.sampleRate, 44100.0);
    EXPECT_EQ (written.bitsPerSample, 32);
    EXPECT_EQ (written.audio.getNumChannels(), 2);
    // 0.5 s at 44100 Hz gives 22050 samples, in two channels.
    EXPECT_EQ (written.audio.getNumSamples(), 22050);
}
