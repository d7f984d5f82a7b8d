/*
 * Supports the fuzz targets by preparing processors, checking them after each input and building
 * seed inputs. `initialise` starts JUCE once and points HOME at a scratch folder it deletes at
 * exit. A `Rig` holds one prepared processor: `begin` records what an unaccepted input must leave
 * alone, the target loads the input, and `afterInput` runs posted messages, checks every range and
 * processes a block. The thorough rig then goes on through undo, redo, save and restore before
 * going back to its fresh blob. `forEachRealState` supplies the real states that both seed
 * builders turn into host blobs or preset texts.
 */
#include "FuzzSupport.h"
#include "support/ProcessorHelpers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace juce
{
// JUCE's own dispatch of one message (declared by its message manager, defined per platform).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vorlfuzz
{

namespace
{

using vorltest::rangedParameters;
// The temporary folder made by initialise. HOME points into it, and it is deleted recursively at
// exit.
juce::File sandbox;

// Flushes the report before std::abort, so the message is written out before the process ends.
[[noreturn]] void fail (const char* stage, const juce::String& what)
{
    std::fprintf (stderr, "\n*** state fuzz check failed (%s): %s\n", stage, what.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}

// NaN fails both comparisons, so a NaN value counts as out of range in every check that uses this.
bool within (float v, float lo, float hi) { return v >= lo && v <= hi; } // false for NaN

juce::MemoryBlock blobOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

juce::MemoryBlock textOf (const juce::String& text)
{
    // Takes the bytes without a terminating null, so the seed file holds exactly the text.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// The snapshot as the save dialog writes it: JUCE's default XML text format.
juce::MemoryBlock presetTextOf (tessary::BaseProcessor& p)
{
    juce::MemoryOutputStream out;
    p.captureState().createXml()->writeTo (out);
    return out.getMemoryBlock();
}

// A set of real states, each handed to the visitor with its processor.
void forEachRealState (const std::function<void (halvane::HalvaneProcessor&)>& visit)
{
    {
        halvane::HalvaneProcessor fresh;
        visit (fresh);
    }

    // Nine states, one per program 0 to 8. Program 7, for example, gets a loPos Vary range of 0.1
    // × (7 % 5) = 0.2, Vary rate 9 and Random amount 0.7.
    for (int program = 0; program < 9; ++program)
    {
        halvane::HalvaneProcessor p;
        p.setCurrentProgram (program);
        p.vary.setRange (p.vary.indexOf ("loPos"), 0.1f * (float) (program % 5));
        p.vary.setRange (p.vary.indexOf ("hiVolRate"), 0.5f);
        p.vary.setRate (program + 2);
        p.setRandomAmount (0.1f * (float) program);
        visit (p);
    }

    // Three more states with every ranged parameter randomised at full amount from a fixed seed,
    // so the corpus is the same on every run.
    for (int seed = 1; seed <= 3; ++seed)
    {
        halvane::HalvaneProcessor p;
        juce::Random random (seed);
        for (auto* parameter : rangedParameters (p))
            tessary::randomizeParameter (*parameter, 1.0f, random);
        // The name contains & and <, which a saved XML text has to escape.
        p.setPresetName ("Seed " + juce::String (seed) + " & <more>");
        visit (p);
    }
}
} // namespace

void initialise()
{
    // Later calls return at once, so both the JUCE initialiser and the sandbox are made only once
    // per process.
    static bool done = false;
    if (done)
        return;
    done = true;

    // Never destroyed: JUCE stays up for the whole run.
    static auto* juceUp = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceUp);

    // In memory where the system offers it: the preset target writes and reads a file for every
    // input, which on a disk costs more than the rest of the input.
    const juce::File inMemory ("/dev/shm");
    // Falls back to the system temporary folder when /dev/shm is missing or not writable.
    const auto base = inMemory.isDirectory() && inMemory.hasWriteAccess()
                          ? inMemory
                          : juce::File::getSpecialLocation (juce::File::tempDirectory);
    std::string pattern = base.getChildFile ("vorl-fuzz-XXXXXX").getFullPathName().toStdString();
    // mkdtemp replaces the XXXXXX in place and creates the folder. A failure aborts, since nothing
    // later can work without the sandbox.
    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();
    sandbox = juce::File (pattern);
    // The last argument 1 overwrites any existing HOME, so user preset folders resolve inside the
    // sandbox.
    setenv ("HOME", sandbox.getFullPathName().toRawUTF8(), 1);
    // A capture-less lambda converts to the plain function pointer that atexit needs.
    std::atexit ([] { sandbox.deleteRecursively(); });
}

Rig::Rig (Kind k) : kind (k)
{
    // The 256-sample block size matches the 2×256 buffer that processOneBlock fills.
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    // Captured right after preparing, before any undo snapshot is pushed, and restored by
    // bringBackFreshState.
    processor.getStateInformation (freshState);

    parameters = rangedParameters (processor);
    for (auto* parameter : parameters)
    {
        // The raw atomic value and the effective value pointer are gathered in the same order as
        // parameters, so index i means the same parameter in all three vectors.
        raw.push_back (processor.valueTreeState.getRawParameterValue (parameter->getParameterID()));
        effective.push_back (processor.getValuePointer (parameter->getParameterID().toRawUTF8()));
    }

    before.values.resize (parameters.size());
    before.varyRanges.resize ((size_t) tessary::VaryEngine::capacity);

    if (kind == Kind::quick)
    {
        // Fill the undo history up to its limit with states that differ from each other.
        auto* mix = processor.valueTreeState.getParameter ("mix");
        // Pushes 101 snapshots with mix at 0.00, 0.01 … 1.00, each different from the one before,
        // then one more at mix's default.
        for (int i = 0; i <= 100; ++i)
        {
            mix->setValueNotifyingHost ((float) i / 100.0f);
            processor.pushUndoSnapshot();
        }
        mix->setValueNotifyingHost (mix->getDefaultValue());
        processor.pushUndoSnapshot();
    }
    else
    {
        bringBackFreshState();
    }
}

void Rig::bringBackFreshState()
{
    // Whatever the restore posts to the message queue is run straight away, so the state has
    // settled before the first input.
    processor.setStateInformation (freshState.getData(), (int) freshState.getSize());
    runPendingMessages();
}

halvane::HalvaneProcessor& Rig::begin()
{
    auto& p = processor;

    // Normalised values are stored, so afterInput can compare them exactly against getValue.
    for (size_t i = 0; i < parameters.size(); ++i)
        before.values[i] = parameters[i]->getValue();
    for (int i = 0; i < tessary::VaryEngine::capacity; ++i)
        before.varyRanges[(size_t) i] = p.vary.range (i);
    before.varyRate = p.vary.getRate();
    before.program = p.getCurrentProgram();
    before.undoEntries = p.getUndoHistory().size();
    before.name = p.getPresetName();
    before.randomAmount = p.getRandomAmount();
    return p;
}

void runPendingMessages()
{
    // Stops at the first empty queue, because true makes the dispatch return false when nothing is
    // pending. The bound of 64 stops a message that keeps re-posting from looping forever.
    for (int i = 0; i < 64 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

bool isThoroughInput (const uint8_t* data, size_t size, unsigned every)
{
    uint32_t hash = 2166136261u; // FNV-1a
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    // An every of 0 or 1 makes each input thorough. With 16, only inputs whose hash is a multiple
    // of 16 are, and the same bytes always give the same answer.
    return every <= 1 || hash % every == 0;
}

void Rig::check (const char* stage)
{
    auto& p = processor;
    // Each parameter is checked three ways: its normalised value in 0…1, and both its raw and
    // effective plain values inside the normalisable range.
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto* parameter = parameters[i];
        const auto& range = parameter->getNormalisableRange();

        const float v = parameter->getValue();
        if (! within (v, 0.0f, 1.0f))
            fail (stage, parameter->getParameterID() + " normalised " + juce::String (v));

        const float r = raw[i]->load();
        if (! within (r, range.start, range.end))
            fail (stage, parameter->getParameterID() + " raw " + juce::String (r));

        const float e = effective[i]->load();
        if (! within (e, range.start, range.end))
            fail (stage, parameter->getParameterID() + " effective " + juce::String (e));
    }

    for (int i = 0; i < tessary::VaryEngine::capacity; ++i)
        if (! within (p.vary.range (i), 0.0f, tessary::VaryEngine::maxRange))
            fail (stage, "Vary range " + juce::String (i) + " " + juce::String (p.vary.range (i)));

    // The valid Vary rates are 0 to numTempoDivisions − 1.
    if (p.vary.getRate() < 0 || p.vary.getRate() >= tessary::numTempoDivisions)
        fail (stage, "Vary rate " + juce::String (p.vary.getRate()));

    if (! within (p.getRandomAmount(), 0.0f, 1.0f))
        fail (stage, "Random amount " + juce::String (p.getRandomAmount()));

    if (p.getCurrentProgram() < 0 || p.getCurrentProgram() >= p.getNumPrograms())
        fail (stage, "program " + juce::String (p.getCurrentProgram()));
}

void Rig::processOneBlock (const char* stage)
{
    // Fixed sines on two channels, at 0.07 and 0.05 radians per sample, give every block the same
    // finite input, so any non-finite output comes from the processor.
    for (int s = 0; s < buffer.getNumSamples(); ++s)
    {
        buffer.setSample (0, s, std::sin ((float) s * 0.07f));
        buffer.setSample (1, s, std::sin ((float) s * 0.05f));
    }
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int s = 0; s < buffer.getNumSamples(); ++s)
            if (! std::isfinite (buffer.getSample (c, s)))
                fail (stage, "output sample " + juce::String (s) + " of channel " + juce::String (c) + " is "
                                 + juce::String (buffer.getSample (c, s)));
    check (stage);
}

void Rig::afterInput (bool accepted)
{
    auto& p = processor;
    runPendingMessages();
    check ("after load");

    if (! accepted)
    {
        const char* stage = "after an input that was not accepted";
        // Exact != on purpose: an input that is not accepted must not move any value, not even by
        // rounding.
        for (size_t i = 0; i < parameters.size(); ++i)
            if (parameters[i]->getValue() != before.values[i])
                fail (stage, parameters[i]->getParameterID() + " changed");
        for (int i = 0; i < tessary::VaryEngine::capacity; ++i)
            if (p.vary.range (i) != before.varyRanges[(size_t) i])
                fail (stage, "Vary range " + juce::String (i) + " changed");
        if (p.vary.getRate() != before.varyRate || p.getCurrentProgram() != before.program
            || p.getUndoHistory().size() != before.undoEntries || p.getPresetName() != before.name
            || p.getRandomAmount() != before.randomAmount)
            fail (stage, "the Vary rate, program, undo history, name or Random amount changed");
        return;
    }

    processOneBlock ("after a block");
    // The quick rig stops after one block, because its full undo history makes undo meaningless
    // there.
    if (kind == Kind::quick)
        return;

    // What the input restored, to be given back by the restore of a save.
    const auto restored = p.captureState();
    const auto restoredProgram = p.getCurrentProgram();
    const auto restoredName = p.getPresetName();
    const auto restoredAmount = p.getRandomAmount();

    // Undo goes back to the fresh state recorded before the input, and redo must bring the input's
    // state back within range.
    p.undo();
    check ("after undo");
    p.redo();
    check ("after redo");
    processOneBlock ("after a block following undo and redo");

    const auto saved = blobOf (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    // JUCE's binary wrapper is read back into XML, whose root must be PARAMS.
    if (xml == nullptr || ! xml->hasTagName ("PARAMS"))
        fail ("after save", "the saved state does not read back");

    for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        if (! child->hasAttribute ("value"))
            fail ("after save", child->getStringAttribute ("id") + " was saved without a value");

    p.setStateInformation (saved.getData(), (int) saved.getSize());
    runPendingMessages();
    check ("after restoring the saved state");
    if (const auto now = p.captureState(); ! tessary::BaseProcessor::statesEqual (now, restored))
    {
        juce::String what = "Vary differs";
        // Finds the last listed parameter whose value differs. If none differs, the message stays
        // "Vary differs".
        for (const auto& child : restored)
            if (child.hasProperty ("id"))
                if (const auto other = now.getChildWithProperty ("id", child["id"]); other["value"] != child["value"])
                    what = child["id"].toString() + " was " + child["value"].toString() + ", is " + other["value"].toString();
        fail ("after restoring the saved state", what + " from what the input restored");
    }
    if (p.getCurrentProgram() != restoredProgram || p.getPresetName() != restoredName
        || p.getRandomAmount() != restoredAmount)
        fail ("after restoring the saved state", "the program, name or Random amount differ from what the input restored");
    // A second save must be byte-identical to the first, so one round trip through restore loses
    // nothing.
    if (const auto again = blobOf (p); again != saved)
    {
        // Skips the 8-byte header that copyXmlToBinary writes and drops the trailing null, leaving
        // only the XML text.
        const auto text = [] (const juce::MemoryBlock& b) { return juce::String::fromUTF8 ((const char*) b.getData() + 8, (int) b.getSize() - 9); };
        const auto a = text (saved), b = text (again);
        // Finds the first differing character, so the report shows 40 characters either side of
        // it.
        int at = 0;
        while (at < a.length() && at < b.length() && a[at] == b[at])
            ++at;
        fail ("after restoring the saved state", "saving again gives other bytes: ..." + a.substring (at - 40, at + 40)
                                                     + "... became ..." + b.substring (at - 40, at + 40) + "...");
    }
    processOneBlock ("after a block following the restore");

    // Back to the fresh state now rather than before the next thorough input: what this input
    // made is freed within its own run, so the fuzzer sees no growth it would look into.
    bringBackFreshState();
}

std::vector<juce::MemoryBlock> hostStateSeeds()
{
    std::vector<juce::MemoryBlock> seeds;
    // Thirteen real states: one fresh, nine programs and three seeded randomisations.
    forEachRealState ([&] (halvane::HalvaneProcessor& p) { seeds.push_back (blobOf (p)); });

    const auto blobFromText = [] (const juce::String& text)
    {
        juce::MemoryBlock blob;
        // Text that does not parse gives an empty blob.
        if (auto xml = juce::parseXML (text))
            juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        return blob;
    };
    // Handmade variants: a lower-case root with a preset attribute, an unknown child with a
    // negative value, and a duplicated id whose second value is "nan".
    seeds.push_back (blobFromText ("<params preset=\"3\"><PARAM id=\"mix\" value=\"40\"/><VARY mix=\"0.2\" vx_rate=\"4\"/></params>"));
    seeds.push_back (blobFromText ("<PARAMS randomAmount=\"0.8\"><PARAM id=\"loPos\" value=\"-30\"/><EXTRA/></PARAMS>"));
    seeds.push_back (blobFromText ("<PARAMS><PARAM id=\"hiPos\" value=\"20\"/><PARAM id=\"hiPos\" value=\"nan\"/></PARAMS>"));
    return seeds;
}

std::vector<juce::MemoryBlock> presetFileSeeds()
{
    std::vector<juce::MemoryBlock> seeds;
    forEachRealState ([&] (halvane::HalvaneProcessor& p) { seeds.push_back (presetTextOf (p)); });
    // A preset text with CRLF line ends, an unknown root and an unknown element name carrying an
    // id.
    seeds.push_back (textOf ("<?xml version=\"1.0\"?>\r\n<Whatever>\r\n  <PARAM id=\"mix\" value=\"25\"/>\r\n"
                             "  <ANY id=\"loPos\" value=\"-40\"/>\r\n</Whatever>\r\n"));
    // Exercises a comment, numeric character references, CDATA and a VARY element after an unknown
    // one.
    seeds.push_back (textOf ("<PARAMS><!-- note --><PARAM id=\"xLow\" value=\"&#x31;&#50;0\"/>"
                             "<EXTRA><![CDATA[<raw>]]></EXTRA><VARY xLow=\"0.25\"/></PARAMS>"));
    return seeds;
}

bool makeSeedsIfAsked (int argc, char** argv, const std::function<std::vector<juce::MemoryBlock>()>& seeds)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (! arg.startsWith ("--make-seeds="))
            continue;

        // The folder is relative to the working directory. Only the first --make-seeds= argument
        // is handled.
        const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (arg.fromFirstOccurrenceOf ("=", false, false)));
        folder.createDirectory();
        int n = 0;
        for (const auto& seed : seeds())
            folder.getChildFile ("seed-" + juce::String (n++).paddedLeft ('0', 3)).replaceWithData (seed.getData(), seed.getSize());
        std::printf ("%d seeds in %s\n", n, folder.getFullPathName().toRawUTF8());
        return true;
    }
    return false;
}

juce::File scratchPresetFile()
{
    halvane::HalvaneProcessor p;
    // Run after initialise, so the user preset folder lies inside the sandbox. The listing check
    // in the preset target expects category "Fuzz" and name "Input" from this path.
    auto folder = p.getUserPresetFolder().getChildFile ("Fuzz");
    folder.createDirectory();
    return folder.getChildFile ("Input.vxpreset");
}

} // namespace vorlfuzz
