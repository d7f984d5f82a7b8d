// Threading stress test, run under ThreadSanitizer: the audio thread processes blocks, with the
// host's tempo changing from block to block, while the message thread loads programs and user
// presets, undoes and redoes, randomises, resets bands, sets Vary ranges, the rate and the Random
// amount, and ticks and paints the editor's modulator preview on a tempo-synced modulator (which
// reads the tempo), and a third thread (the host's) saves and restores the state. Besides the sanitizer's own reports it checks that every preset name it
// sees is whole, that effective values stay inside their ranges, and that once the threads stop
// no parameter write is lost between the parameters, the tree's values, the effective values and
// the saved state.
//
//   vorl_stress [seconds]     (default: STRESS_SECONDS, else 20)

#include "product/editor/ModPreview.h"
#include "product/processor/HalvaneProcessor.h"
#include "support/ProcessorHelpers.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>
#include <unistd.h>

namespace
{

using vorltest::rangedParameters;

// The host's transport as a plug-in wrapper hands it over: plain fields that the audio thread
// writes before each block (as JUCE's VST3 wrapper copies the host's process context), valid only
// inside processBlock. A read from any other thread races with those writes; the sanitizer need
// not see every such race (atomics elsewhere order many of them), so the play head also counts
// the reads made outside the audio thread.
struct PlayHead : juce::AudioPlayHead
{
    double ppq = 0.0;
    double bpm = 128.0;
    bool playing = true;
    std::atomic<std::thread::id> audioThread {};
    mutable std::atomic<int> foreignReads { 0 };

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (std::this_thread::get_id() != audioThread.load())
            ++foreignReads;
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        return info;
    }
};

int failures = 0;

void fail (const juce::String& what)
{
    std::fprintf (stderr, "stress check failed: %s\n", what.toRawUTF8());
    ++failures;
}

} // namespace

int main (int argc, char** argv)
{
    double seconds = 20.0;
    if (const char* env = std::getenv ("STRESS_SECONDS"))
        seconds = std::atof (env);
    if (argc > 1)
        seconds = std::atof (argv[1]);

    juce::ScopedJuceInitialiser_GUI juceUp;

    // User presets in a scratch Documents folder.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("vorl-stress-" + juce::String ((int) getpid()));
    home.deleteRecursively();
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    halvane::HalvaneProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 256);
    p.prepareToPlay (48000.0, 256);
    PlayHead head;
    p.setPlayHead (&head);

    std::set<juce::String> knownNames;
    for (int i = 0; i < p.getNumPrograms(); ++i)
        knownNames.insert (p.getProgramName (i));

    std::vector<juce::File> presetFiles;
    {
        const auto folder = p.getUserPresetFolder();
        for (int i = 0; i < 4; ++i)
        {
            halvane::HalvaneProcessor source;
            source.setCurrentProgram (1 + i);
            source.vary.setRange (source.vary.indexOf ("midPos"), 0.1f * (float) (i + 1));
            source.vary.setRate (3 + i);
            const auto name = "Stress Preset " + juce::String (i) + " with a name long enough to be on the heap";
            auto file = folder.getChildFile (i % 2 == 0 ? "Pads" : "Keys").getChildFile (name + ".vxpreset");
            file.getParentDirectory().createDirectory();
            source.captureState().createXml()->writeTo (file);
            presetFiles.push_back (file);
            knownNames.insert (name);
        }
    }

    juce::MemoryBlock initialState;
    p.getStateInformation (initialState);

    // A damaged state whose "EXTRA" and "VARY" children also name parameters: JUCE binds such
    // children to those parameters and writes their values into them from the message thread.
    juce::MemoryBlock boundChildrenState;
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (initialState.getData(), (int) initialState.getSize());
        auto* vary = xml->getChildByName ("VARY");
        vary->setAttribute ("id", "mix");
        vary->setAttribute ("loPos", 0.25);
        vary->setAttribute ("vx_rate", 4);
        xml->getChildByName ("EXTRA")->setAttribute ("id", "loWid");
        juce::AudioProcessor::copyXmlToBinary (*xml, boundChildrenState);
    }

    const auto parameters = rangedParameters (p);
    std::vector<std::atomic<float>*> effective;
    for (auto* parameter : parameters)
        effective.push_back (p.getValuePointer (parameter->getParameterID().toRawUTF8()));

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, saves { 0 }, restores { 0 }, edits { 0 };
    std::atomic<int> outOfRange { 0 }, tornNames { 0 };

    std::thread audio ([&]
    {
        head.audioThread = std::this_thread::get_id();
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random noise (1);
        double ppq = 0.0;
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < 256; ++s)
                    buffer.setSample (c, s, noise.nextFloat() * 2.0f - 1.0f);
            const double bpm = 60.0 + (double) (blocks.load() % 121);
            head.bpm = bpm;
            head.ppq = ppq;
            ppq += 256.0 / 48000.0 * bpm / 60.0;
            p.processBlock (buffer, midi);

            for (size_t i = 0; i < parameters.size(); ++i)
            {
                const auto& range = parameters[i]->getNormalisableRange();
                const float v = effective[i]->load (std::memory_order_relaxed);
                if (! (v >= range.start && v <= range.end))
                    ++outOfRange;
            }
            ++blocks;
        }
    });

    // The host: saves, checks the saved name, and restores either what it saved or the initial
    // state.
    std::thread host ([&]
    {
        juce::MemoryBlock blob;
        for (long k = 0; ! stop.load(); ++k)
        {
            p.getStateInformation (blob);
            ++saves;

            const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
            if (xml == nullptr || knownNames.count (xml->getStringAttribute ("presetName")) == 0)
                ++tornNames;
            if (knownNames.count (p.getPresetName()) == 0)
                ++tornNames;

            const auto& restored = k % 4 == 0 ? initialState : k % 4 == 1 ? boundChildrenState : blob;
            p.setStateInformation (restored.getData(), (int) restored.getSize());
            ++restores;
        }
    });

    // The editor's modulator preview, on the mid band's width modulator, synced to the tempo.
    halvane::ModPreview preview (p);
    preview.setBounds (0, 0, 240, 96);
    juce::Image previewImage (juce::Image::ARGB, 240, 96, true, juce::SoftwareImageType());
    auto* previewSync = p.valueTreeState.getParameter ("midWidSync");
    std::atomic<int> badTempos { 0 };

    // The message thread: the editor's batch edits and single knob moves.
    juce::Random random (2024);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        switch (random.nextInt (18))
        {
            case 0: p.setCurrentProgram (random.nextInt (p.getNumPrograms())); break;
            case 1: p.randomize(); break;
            case 2: p.randomizeSection ({ "loPos", "midWidShape", "hiVolRate", "xLow" }); break;
            case 3: p.undo(); break;
            case 4: p.redo(); break;
            case 5: p.vary.setRange (random.nextInt (94), random.nextFloat() * 0.5f); break;
            case 6: p.performWithUndo ([&] { p.vary.setRate (random.nextInt (17)); }); break;
            case 7: p.setRandomAmount (random.nextFloat()); break;
            case 8: p.loadUserPreset (presetFiles[(size_t) random.nextInt ((int) presetFiles.size())]); break;
            case 9: p.resetBand (random.nextInt (3)); break;
            case 10: p.randomizeBand (random.nextInt (3)); break;
            case 11:
            {
                // Often one of the parameters that the damaged state binds to its children.
                auto* parameter = random.nextBool() ? p.valueTreeState.getParameter (random.nextBool() ? "mix" : "loWid")
                                                    : parameters[(size_t) random.nextInt ((int) parameters.size())];
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (random.nextFloat());
                parameter->endChangeGesture();
                break;
            }
            case 12: p.canUndo(); p.canRedo(); break;
            case 13: p.getUserPresets(); break;
            default:
            {
                // The preview's frame: the tick, sometimes a paint; both read the tempo.
                if (previewSync->getValue() < 0.5f)
                    previewSync->setValueNotifyingHost (1.0f);
                preview.tick (1.0 / 60.0);
                if (edits.load() % 8 == 0)
                {
                    juce::Graphics g (previewImage);
                    preview.paintEntireComponent (g, false);
                }
                const double bpm = p.getHostBpm();
                if (! (bpm >= 60.0 && bpm <= 180.0))
                    ++badTempos;
                break;
            }
        }
        ++edits;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }

    stop = true;
    audio.join();
    host.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // Quiet again: one last edit of every parameter from the message thread and one block; then
    // every layer must hold the same values.
    p.setCurrentProgram (0);
    juce::Random last (99);
    std::vector<float> written;
    for (auto* parameter : parameters)
    {
        parameter->setValueNotifyingHost (last.nextFloat());
        written.push_back (parameter->getValue());
    }
    {
        // The audio thread has ended; this thread is the one that processes now.
        head.audioThread = std::this_thread::get_id();
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        buffer.clear();
        p.processBlock (buffer, midi);
    }

    juce::MemoryBlock finalState;
    p.getStateInformation (finalState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (finalState.getData(), (int) finalState.getSize());
    if (xml == nullptr)
        fail ("the final state does not read back");

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];
        const auto id = parameter->getParameterID();
        const float plain = parameter->convertFrom0to1 (written[i]);
        const float raw = p.valueTreeState.getRawParameterValue (id)->load();
        if (parameter->getValue() != written[i])
            fail (id + ": the parameter lost its write");
        if (raw != plain)
            fail (id + ": tree value " + juce::String (raw) + ", written " + juce::String (plain));
        if (effective[i]->load() != raw)
            fail (id + ": effective value " + juce::String (effective[i]->load()) + ", raw " + juce::String (raw));
        if (xml != nullptr)
        {
            bool found = false;
            for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
                if (child->getStringAttribute ("id") == id)
                {
                    found = true;
                    if ((float) child->getDoubleAttribute ("value") != raw)
                        fail (id + ": saved " + child->getStringAttribute ("value") + ", raw " + juce::String (raw));
                }
            if (! found)
                fail (id + ": missing from the saved state");
        }
    }

    // The saved state restores exactly into a fresh instance.
    {
        halvane::HalvaneProcessor copy;
        copy.setStateInformation (finalState.getData(), (int) finalState.getSize());
        const auto copyParameters = rangedParameters (copy);
        for (size_t i = 0; i < parameters.size(); ++i)
            if (copyParameters[i]->convertFrom0to1 (copyParameters[i]->getValue())
                != parameters[i]->convertFrom0to1 (parameters[i]->getValue()))
                fail (parameters[i]->getParameterID() + ": not restored exactly");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    if (outOfRange.load() > 0)
        fail (juce::String (outOfRange.load()) + " effective values outside their ranges");
    if (head.foreignReads.load() > 0)
        fail (juce::String (head.foreignReads.load()) + " reads of the play head outside the audio thread");
    if (badTempos.load() > 0)
        fail (juce::String (badTempos.load()) + " tempos that no block had");
    if (tornNames.load() > 0)
        fail (juce::String (tornNames.load()) + " preset names that were not whole");
    if (blocks.load() == 0 || saves.load() == 0 || edits.load() == 0)
        fail ("a thread did no work");

    std::printf ("stress: %.0f s, %ld blocks, %ld saves, %ld restores, %ld edits; %d failed checks\n",
                 seconds, blocks.load(), saves.load(), restores.load(), edits.load(), failures);
    p.setPlayHead (nullptr);
    home.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
