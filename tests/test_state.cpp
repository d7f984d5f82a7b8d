// Host state (the blob, its round trip, the blobs that are ignored or only partly apply, the
// restore's continuation) and factory programs.

#include "framework/processor/BaseProcessor.h"
#include "support/ProcessorHelpers.h"
#include "support/StoredXmlCases.h"
#include "framework/processor/StateValues.h"
#include "product/processor/HalvaneProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <numeric>

namespace
{

using vorltest::rangedParameters;
using vorltest::pump;
using vorltest::ChangeCounter;
using vorltest::plainValue;

// A parameter set to its default through setValueNotifyingHost reads back through its range's
// mapping, which may move the normalised value by a rounding step.
void expectDefault (const juce::RangedAudioParameter& parameter)
{
    EXPECT_NEAR (parameter.getValue(), parameter.getDefaultValue(), 1e-6f) << parameter.getParameterID();
}

// Returns plain values in rangedParameters order. Tests compare these vectors index by index,
// across instances of the same processor type.
std::vector<float> plainValues (juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : rangedParameters (p))
        values.push_back (plainValue (*parameter));
    return values;
}

// Moves every parameter away from its default: switches flip, choices step on, floats take a
// random legal value that differs from the default.
void changeEverything (juce::AudioProcessor& p, juce::Random& random)
{
    // Choices step to the next index and wrap, so the last of three choices goes back to 0.
    // Switches flip. Floats draw until they are at least 0.01 away from the default in normalised
    // terms.
    for (auto* parameter : rangedParameters (p))
    {
        const float def = parameter->getDefaultValue();
        float v = def;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            v = choice->convertTo0to1 ((float) ((choice->getIndex() + 1) % choice->choices.size()));
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            v = def > 0.5f ? 0.0f : 1.0f;
        else
            while (std::abs (v - def) < 0.01f)
                v = parameter->convertTo0to1 (parameter->convertFrom0to1 (random.nextFloat()));
        // setValueNotifyingHost sends the change to listeners, as a host edit would.
        parameter->setValueNotifyingHost (v);
    }
}

juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    // Text that does not parse gives an empty blob, which setStateInformation then receives as a
    // zero-length block.
    const auto xml = juce::parseXML (xmlText);
    juce::MemoryBlock blob;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

// A blob made byte by byte: magic, length word, text, and a terminating zero.
juce::MemoryBlock rawBlob (const char* magic, int32_t lengthWord, const juce::String& text)
{
    juce::MemoryBlock blob;
    blob.append (magic, 4);
    const auto le = juce::ByteOrder::swapIfBigEndian ((uint32_t) lengthWord);
    blob.append (&le, 4);
    blob.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    blob.append ("", 1);
    return blob;
}

juce::MemoryBlock saveState (juce::AudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

void restore (juce::AudioProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

// Counts per parameter index, so the vectors are sized to the parameter count. It registers with
// every parameter and removes itself in its destructor, so it must go before the processor does.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessor& p) : processor (p)
    {
        const auto n = (size_t) p.getParameters().size();
        begins.assign (n, 0);
        ends.assign (n, 0);
        writes.assign (n, 0);
        for (auto* parameter : p.getParameters())
            parameter->addListener (this);
    }

    ~GestureCounter() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { ++writes[(size_t) index]; }
    // starting picks begins and otherwise ends, so every begin and every end is counted.
    void parameterGestureChanged (int index, bool starting) override { ++(starting ? begins : ends)[(size_t) index]; }

    int totalGestures() const
    {
        int total = 0;
        for (auto b : begins)
            total += b;
        for (auto e : ends)
            total += e;
        return total;
    }

    juce::AudioProcessor& processor;
    std::vector<int> begins, ends, writes;
};

// Counts each audioProcessorChanged call, and separately the calls that report a program change.
// Parameter-change callbacks are ignored.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        ++updates;
        if (details.programChanged)
            ++programChanges;
    }
    int updates = 0, programChanges = 0;
};

} // namespace

//==============================================================================
TEST (HostState, FreshInstanceBlobLayout)
{
    halvane::HalvaneProcessor p;
    const auto blob = saveState (p);
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    const auto size = blob.getSize();

    ASSERT_GT (size, 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length equals size − 9: the eight header bytes and the trailing zero are not counted.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    // The text starts after the eight-byte header and stops before the trailing zero.
    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), size - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS ")) << text.substring (0, 80);
    // The whole document is on one line, with no CR or LF anywhere.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    ASSERT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getAttributeName (0), "randomAmount");
    EXPECT_EQ (xml->getAttributeName (1), "preset");
    EXPECT_EQ (xml->getAttributeName (2), "presetName");
    EXPECT_FLOAT_EQ ((float) xml->getDoubleAttribute ("randomAmount"), 0.3f);
    EXPECT_EQ (xml->getIntAttribute ("preset", -1), 0);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Init");

    // Children are counted as numParameters + 2: one record per parameter, plus EXTRA and VARY at
    // the end.
    ASSERT_EQ (xml->getNumChildElements(), halvane::numParameters + 2);
    for (int i = 0; i < halvane::numParameters; ++i)
    {
        const auto* child = xml->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("id"));
        EXPECT_TRUE (child->hasAttribute ("value"));
    }
    EXPECT_EQ (xml->getChildElement (halvane::numParameters)->getTagName(), "EXTRA");
    const auto* vary = xml->getChildElement (halvane::numParameters + 1);
    EXPECT_EQ (vary->getTagName(), "VARY");
    EXPECT_EQ (vary->getNumAttributes(), 0);
    EXPECT_EQ (vary->getNumChildElements(), 0);
}

TEST (HostState, RoundTripRestoresEverythingIntoANewInstance)
{
    juce::MemoryBlock blob;
    std::vector<float> values;
    {
        // a lives in its own scope and is destroyed before b is created, so b can only get its
        // state from the blob.
        halvane::HalvaneProcessor a;
        a.setCurrentProgram (3);
        juce::Random random (11);
        changeEverything (a, random);
        a.vary.setRange (a.vary.indexOf ("midWid"), 0.25f);
        a.vary.setRange (a.vary.indexOf ("hiVolRel"), 0.5f);
        a.vary.setRate (10);
        // The name has non-ASCII characters and the XML-special characters <, >, & and quotes, so
        // saving has to escape them and restoring has to unescape them.
        a.setPresetName (juce::CharPointer_UTF8 ("My \xc3\xa9t\xc3\xa9 <preset> & \"more\""));
        a.setRandomAmount (0.8f);
        values = plainValues (a);
        blob = saveState (a);
        // Queued messages are handled while a is still alive.
        pump();
    }

    halvane::HalvaneProcessor b;
    restore (b, blob);

    const auto restored = plainValues (b);
    const auto params = rangedParameters (b);
    ASSERT_EQ (restored.size(), values.size());
    // The values are compared exactly. changeEverything picked values the ranges can represent, so
    // nothing may move through save and restore.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ (restored[i], values[i]) << params[i]->getParameterID();

    EXPECT_EQ (b.vary.range (b.vary.indexOf ("midWid")), 0.25f);
    EXPECT_EQ (b.vary.range (b.vary.indexOf ("hiVolRel")), 0.5f);
    EXPECT_EQ (b.vary.getActiveCount(), 2);
    EXPECT_EQ (b.vary.getRate(), 10);
    EXPECT_EQ (b.getCurrentProgram(), 3);
    EXPECT_EQ (b.getPresetName(), juce::String (juce::CharPointer_UTF8 ("My \xc3\xa9t\xc3\xa9 <preset> & \"more\"")));
    EXPECT_FLOAT_EQ (b.getRandomAmount(), 0.8f);

    // The restored state saves back to the same blob.
    EXPECT_EQ (saveState (b), blob);

    // The continuation records the restored state as the only undo entry.
    ChangeCounter changes (b);
    pump();
    EXPECT_EQ (b.getUndoHistory().size(), 1u);
    EXPECT_EQ (b.getUndoIndex(), 0);
    EXPECT_GE (changes.count, 1);
}

TEST (HostState, RestoringAFreshBlobLeavesOneUndoEntryAndChangesNothing)
{
    halvane::HalvaneProcessor source;
    const auto blob = saveState (source);

    halvane::HalvaneProcessor p;
    // Two randomizes and the starting entry make three undo entries, which the restore below must
    // replace.
    p.randomize();
    p.randomize();
    ASSERT_EQ (p.getUndoHistory().size(), 3u);
    pump();

    restore (p, blob);
    // Restoring the fresh blob must undo both randomizes completely.
    EXPECT_EQ (plainValues (p), plainValues (source));
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getPresetName(), "Init");
    pump();
    // Only after pump does the history shrink to a single entry, so the reset happens in the
    // continuation, not inside setStateInformation.
    EXPECT_EQ (p.getUndoHistory().size(), 1u);
    EXPECT_EQ (p.getUndoIndex(), 0);
    EXPECT_FALSE (p.canUndo());
    EXPECT_FALSE (p.canRedo());
}

TEST (HostState, PartialBlobResetsTheOthersToDefaultsWithoutGestures)
{
    halvane::HalvaneProcessor p;
    juce::Random random (3);
    changeEverything (p, random);
    p.vary.setRange (p.vary.indexOf ("loPos"), 0.3f);
    p.vary.setRate (3);
    p.setRandomAmount (0.9f);

    // Created after changeEverything, so it counts only what the restore does.
    GestureCounter gestures (p);
    restore (p, blobOf ("<PARAMS preset=\"2\" presetName=\"Partial\">"
                        "<PARAM id=\"mix\" value=\"40\"/><PARAM id=\"loPos\" value=\"-30\"/></PARAMS>"));

    for (auto* parameter : rangedParameters (p))
    {
        const auto id = parameter->getParameterID();
        if (id == "mix")
            EXPECT_FLOAT_EQ (plainValue (*parameter), 40.0f);
        else if (id == "loPos")
            EXPECT_FLOAT_EQ (plainValue (*parameter), -30.0f);
        else
            expectDefault (*parameter);
    }
    // Only gesture begins and ends are counted. Value writes do happen here, because nearly every
    // parameter returns to its default.
    EXPECT_EQ (gestures.totalGestures(), 0);
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_EQ (p.getPresetName(), "Partial");
    EXPECT_EQ (p.vary.getActiveCount(), 0) << "no VARY element clears Vary";
    // With no VARY element, the rate falls back to 13, the same value a program load sets.
    EXPECT_EQ (p.vary.getRate(), 13);
    EXPECT_FLOAT_EQ (p.getRandomAmount(), 0.3f) << "no randomAmount gives 0.3";
    pump();
}

TEST (HostState, NamesAndRandomAmountDefaultsWhenAbsent)
{
    halvane::HalvaneProcessor p;
    // Program 4 is selected first, to show that a blob without preset attributes resets it to 0
    // and Init instead of keeping it.
    p.setCurrentProgram (4);
    restore (p, blobOf ("<PARAMS randomAmount=\"0.8\"/>"));
    EXPECT_FLOAT_EQ (p.getRandomAmount(), 0.8f);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getPresetName(), "Init");
    pump();
}

// Blobs that must be ignored completely: the state, the undo history and the change messages
// stay as they were.
void expectIgnored (const juce::MemoryBlock& blob)
{
    halvane::HalvaneProcessor p;
    juce::Random random (5);
    changeEverything (p, random);
    p.vary.setRange (0, 0.2f);
    // An empty action through performWithUndo. The history size recorded next is what the ignored
    // blob must leave alone.
    p.performWithUndo ([] {});
    pump();

    const auto before = saveState (p);
    const auto history = p.getUndoHistory().size();
    ChangeCounter changes (p);

    // An empty block is passed as a null pointer with size 0, the way a host might send it.
    p.setStateInformation (blob.isEmpty() ? nullptr : blob.getData(), (int) blob.getSize());
    pump();

    EXPECT_EQ (saveState (p), before);
    EXPECT_EQ (p.getUndoHistory().size(), history);
    EXPECT_EQ (changes.count, 0);
}

// A named blob of a table of cases.
struct BlobCase
{
    std::string name;
    juce::MemoryBlock blob;
};

// gtest uses this to print a failing case by its name instead of dumping the blob's bytes.
void PrintTo (const BlobCase& c, std::ostream* os) { *os << c.name; }

class HostStateIgnored : public ::testing::TestWithParam<BlobCase> {};

TEST_P (HostStateIgnored, ChangesNothing)
{
    expectIgnored (GetParam().blob);
}

namespace
{
// A valid document that sets mix to 40. The cases below wrap it in a wrong magic, a zero or
// negative length, or a length that cuts it short.
const juce::String mixOnly ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS><PARAM id=\"mix\" value=\"40\"/></PARAMS>");

// Wraps inner in depth pairs of <n>…</n> after a valid mix record. Depth 2 gives
// <n><n>inner</n></n>.
juce::String nested (const juce::String& inner, int depth)
{
    juce::String open, close;
    for (int i = 0; i < depth; ++i)
    {
        open << "<n>";
        close << "</n>";
    }
    return "<PARAMS><PARAM id=\"mix\" value=\"40\"/>" + open + inner + close + "</PARAMS>";
}

// Opens depth elements and never closes them. At a depth of 1000000 that is 3000000 bytes of <n>
// after the mix record, built in a single stream.
juce::String deeplyNested (int depth)
{
    juce::MemoryOutputStream out;
    out << "<PARAMS><PARAM id=\"mix\" value=\"40\"/>";
    for (int i = 0; i < depth; ++i)
        out << "<n>";
    return out.toString();
}
} // namespace

// Every case must leave the processor untouched. Cases include the header with no text, another
// magic, zero, negative or short length words, text that is not XML, another root tag, a DOCTYPE,
// an instruction or text in the root, an unknown entity, 200 levels of nesting, unclosed nesting
// with a length word of 2^30, and malformed UTF-8.
INSTANTIATE_TEST_SUITE_P (
    HostStateBlobs, HostStateIgnored,
    ::testing::Values (
        BlobCase { "Empty", {} },
        BlobCase { "EightBytes", juce::MemoryBlock ("VC2!\x01\0\0\0", 8) },
        BlobCase { "OtherMagic", rawBlob ("VC3!", mixOnly.getNumBytesAsUTF8(), mixOnly) },
        BlobCase { "ZeroLength", rawBlob ("VC2!", 0, mixOnly) },
        BlobCase { "NegativeLength", rawBlob ("VC2!", -5, mixOnly) },
        BlobCase { "NotXml", rawBlob ("VC2!", 11, "hello world") },
        BlobCase { "TruncatedXml", rawBlob ("VC2!", 30, mixOnly) },
        BlobCase { "OtherRoot", blobOf ("<STATE><PARAM id=\"mix\" value=\"40\"/></STATE>") },
        BlobCase { "DocumentType",
                      rawBlob ("VC2!", 200, "<!DOCTYPE PARAMS [<!ENTITY v \"40\">]><PARAMS><PARAM id=\"mix\" value=\"&v;\"/></PARAMS>") },
        BlobCase { "InstructionInsideElement",
                      rawBlob ("VC2!", 200, "<PARAMS><PARAM id=\"mix\" value=\"40\"/><?pi x?>text</PARAMS>") },
        BlobCase { "UnknownEntity", rawBlob ("VC2!", 200, "<PARAMS><PARAM id=\"mix\" value=\"40\"/>&<n><n>;</PARAMS>") },
        BlobCase { "NestedTooDeep", rawBlob ("VC2!", 100000, nested ({}, 200)) },
        BlobCase { "NestedWithoutEnd", rawBlob ("VC2!", 1 << 30, deeplyNested (1000000)) },
        BlobCase { "MalformedUtf8", [] {
            // A five-byte sequence (no such UTF-8) before the root: JUCE's text functions would
            // read past the end of the blob.
            const char text[] = "<?xml version=\"1.0\"?>\xf8\x88\x80\x80\x80<PARAMS><PARAM id=\"mix\" value=\"40\"/></PARAMS>";
            // Built by hand because rawBlob would append a terminating zero. The length word is
            // the text size without the array's own trailing zero.
            juce::MemoryBlock blob ("VC2!", 4);
            const auto length = juce::ByteOrder::swapIfBigEndian ((uint32_t) sizeof (text) - 1);
            blob.append (&length, 4);
            blob.append (text, sizeof (text) - 1); // no terminating zero either
            return blob;
        }() }),
    [] (const auto& info) { return std::string (info.param.name); });

// Each document as a blob of exactly its text.
std::vector<BlobCase> blobsOf (const std::vector<vorltest::StoredXmlCase>& documents)
{
    // Each blob's length word is exactly the text size, so only the document itself decides
    // whether it is accepted.
    std::vector<BlobCase> blobs;
    for (const auto& c : documents)
        blobs.push_back ({ c.name, rawBlob ("VC2!", (int32_t) c.text.size(), c.text) });
    return blobs;
}

// Attributes that JUCE's tree would decode as binary data (which this processor never writes),
// at any count and on any element: without the check, a negative count makes JUCE ask for nearly
// 2^64 bytes and throw out of the restore, a huge one allocates that much.
INSTANTIATE_TEST_SUITE_P (BinaryProperties, HostStateIgnored,
                          ::testing::ValuesIn (blobsOf (vorltest::binaryPropertyDocuments())),
                          [] (const auto& info) { return info.param.name; });

// What fuzzing found: well-formed states with a "base64:value" of -200 or -160 on a child.
TEST (HostState, FuzzFoundBinaryPropertiesAreIgnored)
{
    for (const auto* name : { "binary-property-negative-count-1", "binary-property-negative-count-2" })
    {
        // Failures are labelled with the stored case's name.
        SCOPED_TRACE (name);
        const auto blob = vorltest::fuzzRegression ("host_state", name);
        // An empty or missing file would pass expectIgnored trivially, since an empty blob is
        // ignored anyway. The size check makes sure a real blob was loaded.
        ASSERT_GT (blob.getSize(), 100u);
        expectIgnored (blob);
    }
}

// Blobs that are accepted although they are not exactly what this processor writes.
class HostStateAccepted : public ::testing::TestWithParam<BlobCase> {};

// Each case must at least set mix to 40, even though the blob is not exactly what this processor
// writes.
TEST_P (HostStateAccepted, AppliesTheValues)
{
    halvane::HalvaneProcessor p;
    restore (p, GetParam().blob);
    EXPECT_FLOAT_EQ (plainValue (*p.valueTreeState.getParameter ("mix")), 40.0f);
    pump();
}

// The root tag is matched without regard to case. A length word past the data still lets the text
// be read. Forty levels of nesting are accepted, including an attribute that holds an escaped
// closing tag.
INSTANTIATE_TEST_SUITE_P (
    HostStateBlobs, HostStateAccepted,
    ::testing::Values (BlobCase { "LowerCaseRoot", blobOf ("<params><PARAM id=\"mix\" value=\"40\"/></params>") },
                       BlobCase { "MixedCaseRoot", blobOf ("<Params><PARAM id=\"mix\" value=\"40\"/></Params>") },
                       BlobCase { "LengthBeyondData", rawBlob ("VC2!", 1 << 20, mixOnly) },
                       BlobCase { "ShallowNesting", rawBlob ("VC2!", 100000, nested ("<deep a=\"&lt;/n&gt;\"/>", 40)) }),
    [] (const auto& info) { return std::string (info.param.name); });

INSTANTIATE_TEST_SUITE_P (BinaryPropertyLookalikes, HostStateAccepted,
                          ::testing::ValuesIn (blobsOf (vorltest::binaryPropertyLookalikes())),
                          [] (const auto& info) { return info.param.name; });

// A blob full of values that are unusable or out of range: NaN, ±inf, huge exponents, text, an
// out-of-range choice, a duplicate, an EXTRA record and VARY entries. Afterwards every parameter
// must hold a legal value, and the next save may contain only finite numbers.
TEST (HostState, StoredValuesAreBroughtIntoRange)
{
    halvane::HalvaneProcessor p;
    restore (p, blobOf ("<PARAMS>"
                        "<PARAM id=\"mix\" value=\"nan\"/>"
                        "<PARAM id=\"output\" value=\"1e39\"/>"
                        "<PARAM id=\"midPos\" value=\"-1e3999999403953552\"/>"
                        "<PARAM id=\"xLow\" value=\"-inf\"/>"
                        "<PARAM id=\"loPos\" value=\"abc\"/>"
                        "<PARAM id=\"loPosShape\" value=\"77\"/>"
                        "<PARAM id=\"midSolo\" value=\"-4\"/>"
                        "<PARAM id=\"hiPos\" value=\"20\"/><PARAM id=\"hiPos\" value=\"nan\"/>"
                        "<EXTRA id=\"hiWid\" value=\"inf\"/>"
                        "<VARY mix=\"inf\" loPos=\"nan\" vx_rate=\"nan\"/>"
                        "</PARAMS>"));

    for (auto* parameter : rangedParameters (p))
    {
        const float v = parameter->getValue();
        // Both forms are checked: the normalised value must lie in 0 to 1, and the raw value must
        // lie within the range.
        EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << parameter->getParameterID() << " " << v;
        const float raw = p.valueTreeState.getRawParameterValue (parameter->getParameterID())->load();
        const auto& range = parameter->getNormalisableRange();
        EXPECT_TRUE (raw >= range.start && raw <= range.end) << parameter->getParameterID() << " " << raw;
    }
    // output 1e39 is clamped to 24, and loPosShape 77 is clamped to 8, the highest shape used in
    // the real-time test.
    EXPECT_FLOAT_EQ (plainValue (*p.valueTreeState.getParameter ("output")), 24.0f);
    EXPECT_FLOAT_EQ (plainValue (*p.valueTreeState.getParameter ("loPosShape")), 8.0f);
    // A Vary range of inf stops at 0.5, and a NaN range gives 0.
    EXPECT_EQ (p.vary.range (p.vary.indexOf ("mix")), 0.5f);
    EXPECT_EQ (p.vary.range (p.vary.indexOf ("loPos")), 0.0f);

    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    // Every PARAM value saved after the restore is finite.
    for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        EXPECT_TRUE (std::isfinite (child->getDoubleAttribute ("value"))) << child->getStringAttribute ("id");
    pump();
}

// Stored numbers are read as JUCE reads a text's leading number, except that exponents far
// beyond the range of a double saturate instead of overflowing JUCE's exponent counter.
TEST (HostState, StoredTextsReadAsTheirLeadingNumber)
{
    for (const char* text : { "0", "0.25", "-40", "+3", "  7.5", "\t-0.5e2", "1.5abc", "1.5.3", ".5", "5.",
                              "1e", "1e+", "2E3", "-1e-3", "12,5", "abc", "", "-", "0x10", "1e39", "-1e39",
                              "1e-400", "123456789012345678901234567890", "0.0001",
                              "inf", "-INF", "Infinity", "3e308", "1.7976931348623157e308" })
    {
        // Each text is read both ways. NaN is compared with isnan, because NaN never equals
        // itself.
        const double ours = tessary::leadingNumber (text);
        const double juces = juce::String (text).getDoubleValue();
        if (std::isnan (juces))
            EXPECT_TRUE (std::isnan (ours)) << text;
        else
            EXPECT_EQ (ours, juces) << text;
    }

    // These cases go beyond the comparison with JUCE. "nan" is NaN, huge exponents saturate to
    // ±inf or 0, numberOf falls back to its default for NaN, and intOf caps at the int maximum.
    EXPECT_TRUE (std::isnan (tessary::leadingNumber ("nan")));
    EXPECT_EQ (tessary::leadingNumber ("1e3999999403953552"), std::numeric_limits<double>::infinity());
    EXPECT_EQ (tessary::leadingNumber ("-12e99999999999999999999"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ (tessary::leadingNumber ("5e-99999999999999"), 0.0);
    EXPECT_EQ (tessary::numberOf (juce::var ("1e3999999403953552"), 0.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ (tessary::numberOf (juce::var ("nan"), 2.0), 2.0);
    EXPECT_EQ (tessary::intOf (juce::var ("1e3999999403953552"), 0), std::numeric_limits<int>::max());
}

// A damaged blob whose other children name parameters, or that names one twice: the parameters
// stay bound to their "PARAM" records, so later edits reach saves and snapshots.
TEST (HostState, ChildrenOfOtherTypesDoNotCaptureParameters)
{
    halvane::HalvaneProcessor p;
    auto& mix = *p.valueTreeState.getParameter ("mix");
    auto& loWid = *p.valueTreeState.getParameter ("loWid");
    // loWid is set to 60 first, so the 150 from the EXTRA child shows as a change.
    loWid.setValueNotifyingHost (loWid.convertTo0to1 (60.0f));

    restore (p, blobOf ("<PARAMS><PARAM id=\"mix\" value=\"40\"/><VARY id=\"mix\" value=\"45\" loPos=\"0.25\"/>"
                        "<JUNK a=\"1\"/><PARAM id=\"nothing\" value=\"1\"/><PARAM value=\"3\"/><VARY hiPos=\"0.5\"/>"
                        "<PARAM id=\"mix\" value=\"50\"/><EXTRA id=\"loWid\" value=\"150\"/></PARAMS>"));
    EXPECT_FLOAT_EQ (mix.convertFrom0to1 (mix.getValue()), 50.0f) << "the last child that names it wins";
    EXPECT_FLOAT_EQ (loWid.convertFrom0to1 (loWid.getValue()), 150.0f) << "whatever the child's type";
    // The first VARY element sets loPos to 0.25. The second one, with hiPos, is not applied, so
    // one range is active.
    EXPECT_EQ (p.vary.range (p.vary.indexOf ("loPos")), 0.25f);
    pump();

    // These edits come after the restore. They must reach the save below, which proves the
    // parameters still write to their own PARAM records.
    mix.setValueNotifyingHost (mix.convertTo0to1 (70.0f));
    loWid.setValueNotifyingHost (loWid.convertTo0to1 (120.0f));

    const auto blob = saveState (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    std::map<juce::String, std::vector<double>> saved;
    // Children of every tag that carry an id are collected. A parameter recorded twice, under any
    // tag, would show up as a vector with more than one value.
    for (const auto* child : xml->getChildIterator())
        if (child->hasAttribute ("id"))
            saved[child->getStringAttribute ("id")].push_back (child->getDoubleAttribute ("value"));
    ASSERT_EQ (saved["mix"].size(), 1u);
    EXPECT_FLOAT_EQ ((float) saved["mix"][0], 70.0f);
    ASSERT_EQ (saved["loWid"].size(), 1u);
    EXPECT_FLOAT_EQ ((float) saved["loWid"][0], 120.0f);
    // Exactly one key per parameter. The unknown ID and the PARAM without an id left no record
    // behind.
    EXPECT_EQ ((int) saved.size(), halvane::numParameters);
    EXPECT_EQ (xml->getNumChildElements(), halvane::numParameters + 2) << "one record per parameter, EXTRA, VARY";
    EXPECT_EQ (p.vary.getActiveCount(), 1) << "the first VARY element counts";

    // The undo snapshot must also hold mix only once.
    const auto snapshot = p.captureState();
    int mixRecords = 0;
    for (const auto& child : snapshot)
        mixRecords += child["id"].toString() == "mix" ? 1 : 0;
    EXPECT_EQ (mixRecords, 1);
}

// A restore's continuation that runs after its processor was deleted must not touch whatever
// lives where the processor was: the next processor is made in the very same memory, with a
// state and an undo history of its own, and the late continuation leaves it exactly as it was
// (no undo history cleared or retaken, no change message, no parameter or name changed).
TEST (HostState, ContinuationAfterTheProcessorIsGoneDoesNothing)
{
    halvane::HalvaneProcessor source;
    source.setCurrentProgram (3);
    const auto blob = saveState (source);
    pump();

    struct Storage
    {
        // The memory comes from aligned operator new and goes back through the matching aligned
        // delete. Storage frees the memory only, so each processor is destroyed by an explicit
        // destructor call.
        Storage() : bytes (::operator new (sizeof (halvane::HalvaneProcessor), std::align_val_t { alignof (halvane::HalvaneProcessor) })) {}
        ~Storage() { ::operator delete (bytes, std::align_val_t { alignof (halvane::HalvaneProcessor) }); }
        void* bytes;
    } storage;

    auto* gone = new (storage.bytes) halvane::HalvaneProcessor();
    restore (*gone, blob);
    // The restore has queued its continuation, and the processor is destroyed before pump lets
    // that continuation run.
    gone->~HalvaneProcessor(); // its continuation is still waiting in the message queue

    auto* next = new (storage.bytes) halvane::HalvaneProcessor();
    // Confirms that the second processor really lives at the same address, so the late
    // continuation would find an object where the old one was.
    ASSERT_EQ ((void*) next, (void*) gone);
    juce::Random random (31);
    changeEverything (*next, random);
    next->setPresetName ("Mine");
    // Two snapshots give next an undo history of its own, which the continuation must not clear or
    // replace.
    next->pushUndoSnapshot();
    changeEverything (*next, random);
    next->pushUndoSnapshot();
    const auto values = plainValues (*next);
    const auto history = next->getUndoHistory();
    ASSERT_EQ (history.size(), 2u);

    {
        // Both counters live in this inner scope. GestureCounter removes its listeners here,
        // before next is destroyed below.
        ChangeCounter changes (*next);
        GestureCounter writes (*next);
        pump(); // the continuation runs and finds no processor
        EXPECT_EQ (changes.count, 0);
        EXPECT_EQ (std::accumulate (writes.writes.begin(), writes.writes.end(), 0), 0);
    }

    EXPECT_EQ (plainValues (*next), values);
    EXPECT_EQ (next->getPresetName(), "Mine");
    EXPECT_EQ (next->getCurrentProgram(), 0);
    ASSERT_EQ (next->getUndoHistory().size(), history.size());
    for (size_t i = 0; i < history.size(); ++i)
        EXPECT_TRUE (next->getUndoHistory()[i].isEquivalentTo (history[i])) << i;

    // next is destroyed explicitly before Storage frees the memory. pump then handles whatever
    // next had queued.
    next->~HalvaneProcessor();
    pump();
}

//==============================================================================
namespace
{
// A processor with programs of its own: one that names an ID twice, one with a value outside
// the range, and a hook that reports when it runs.
class ProgramProbe : public tessary::BaseProcessor
{
public:
    // Reports three programs, so index 0 comes before these two, which are reached as 1 and 2.
    // "Twice" names a twice. "Beyond" has values outside 0 to 10 and an ID no parameter has.
    ProgramProbe()
        : BaseProcessor (layout(), "probe", 0,
                         { { "Twice", { { "a", 2.0f }, { "a", 7.0f } } },
                           { "Beyond", { { "a", 50.0f }, { "b", -3.0f }, { "unknown", 1.0f } } } },
                         0.0)
    {
    }

    void prepareToPlay (double, int) override {}
    void processAudio (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    // Records the index and how many Vary ranges are still active when the hook runs.
    void programLoaded (int index) override
    {
        loadedIndex = index;
        activeWhenLoaded = vary.getActiveCount();
    }

    int loadedIndex = -1, activeWhenLoaded = -1;

private:
    // a spans 0 to 10 with default 1. b spans 0 to 10 with default 5.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "a", 1 }, "A",
                                                            juce::NormalisableRange<float> (0.0f, 10.0f), 1.0f));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "b", 1 }, "B",
                                                            juce::NormalisableRange<float> (0.0f, 10.0f), 5.0f));
        return l;
    }
};
} // namespace

class ProgramsLoad : public ::testing::TestWithParam<int> {};

// From a state changed everywhere, loading program index must write every parameter exactly once
// in its own gesture, even parameters that only go back to their default. It must also clear Vary,
// report one program change and add one undo step.
TEST_P (ProgramsLoad, SetsEveryParameterInItsOwnGestureAndClearsVary)
{
    const int index = GetParam();
    halvane::HalvaneProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 9);
    juce::Random random (100 + index);
    changeEverything (p, random);
    p.vary.setRange (p.vary.indexOf ("loPos"), 0.4f);
    p.vary.setRange (p.vary.indexOf ("output"), 0.1f);
    p.vary.setRate (2);
    p.setPresetName ("Something else");

    GestureCounter gestures (p);
    HostListener host;
    p.addListener (&host);
    p.setCurrentProgram (index);
    p.removeListener (&host);

    // programs holds every entry, with Init at index 0, so index is used directly here.
    const auto& program = p.programs[(size_t) index];
    for (auto* parameter : rangedParameters (p))
    {
        const auto id = parameter->getParameterID();
        float expected = plainValue (*parameter);
        bool named = false;
        // A later pair for the same ID overwrites expected, matching a load in which the last pair
        // wins.
        for (const auto& [presetId, value] : program.values)
            if (presetId == id)
            {
                // The expected value is snapped into the parameter's range first, the same way the
                // load snaps it.
                expected = parameter->getNormalisableRange().snapToLegalValue (value);
                named = true;
            }
        if (named)
            EXPECT_FLOAT_EQ (plainValue (*parameter), expected) << id;
        else
            expectDefault (*parameter);

        const auto i = (size_t) parameter->getParameterIndex();
        EXPECT_EQ (gestures.begins[i], 1) << id;
        EXPECT_EQ (gestures.ends[i], 1) << id;
        EXPECT_EQ (gestures.writes[i], 1) << id;
    }

    EXPECT_EQ (p.vary.getActiveCount(), 0);
    // All 94 Vary ranges must be zero, not just counted as inactive.
    for (int i = 0; i < 94; ++i)
        ASSERT_EQ (p.vary.range (i), 0.0f);
    EXPECT_EQ (p.vary.getRate(), 13);
    EXPECT_EQ (p.getCurrentProgram(), index);
    EXPECT_EQ (p.getPresetName(), p.getProgramName (index));
    EXPECT_EQ (host.programChanges, 1);

    // One undo step: the state before and the program.
    EXPECT_EQ (p.getUndoHistory().size(), 2u);
    // One undo brings back the state from before the load, including the Vary rate of 2.
    p.undo();
    EXPECT_EQ (p.vary.getRate(), 2);
    pump();
}

INSTANTIATE_TEST_SUITE_P (ProgramsAll, ProgramsLoad, ::testing::Range (0, 9));

TEST (Programs, IndexOutsideTheListDoesNothing)
{
    halvane::HalvaneProcessor p;
    juce::Random random (9);
    changeEverything (p, random);
    p.performWithUndo ([] {});
    pump();
    const auto before = saveState (p);

    GestureCounter gestures (p);
    HostListener host;
    ChangeCounter changes (p);
    p.addListener (&host);
    // -1, 9, 1000 and INT_MIN cover both sides of the range and the most negative int. None of
    // them may write, notify or add to the history.
    for (int index : { -1, 9, 1000, std::numeric_limits<int>::min() })
        p.setCurrentProgram (index);
    p.removeListener (&host);
    pump();

    EXPECT_EQ (saveState (p), before);
    EXPECT_EQ (gestures.totalGestures(), 0);
    EXPECT_EQ (host.updates, 0);
    EXPECT_EQ (changes.count, 0);
    EXPECT_EQ (p.getUndoHistory().size(), 1u);
    // An index outside the list has an empty name, while 0 still gives Init.
    EXPECT_EQ (p.getProgramName (-1), "");
    EXPECT_EQ (p.getProgramName (9), "");
    EXPECT_EQ (p.getProgramName (0), "Init");
}

TEST (Programs, LaterPairWinsAndValuesSnapIntoRange)
{
    ProgramProbe p;
    ASSERT_EQ (p.getNumPrograms(), 3);
    // One active Vary range, so the hook can show whether it runs before or after Vary is cleared.
    p.vary.setRange (0, 0.3f);

    p.setCurrentProgram (1);
    EXPECT_FLOAT_EQ (plainValue (*p.valueTreeState.getParameter ("a")), 7.0f);
    // "Twice" sets a to 7 from its later pair and never names b, so b returns to its default of 5.
    EXPECT_FLOAT_EQ (plainValue (*p.valueTreeState.getParameter ("b")), 5.0f);
    EXPECT_EQ (p.loadedIndex, 1);
    EXPECT_EQ (p.activeWhenLoaded, 1) << "the hook runs before Vary is cleared";
    EXPECT_EQ (p.vary.getActiveCount(), 0);

    p.setCurrentProgram (2);
    // a 50 is snapped to 10, b -3 to 0, and the unknown ID is skipped without harm.
    EXPECT_FLOAT_EQ (plainValue (*p.valueTreeState.getParameter ("a")), 10.0f);
    EXPECT_FLOAT_EQ (plainValue (*p.valueTreeState.getParameter ("b")), 0.0f);
    EXPECT_EQ (p.getPresetName(), "Beyond");
    pump();
}

TEST (Programs, ReloadingTheCurrentProgramAddsAStepOnlyWhenSomethingDiffered)
{
    halvane::HalvaneProcessor p;
    p.setCurrentProgram (2);
    const auto entries = p.getUndoHistory().size();

    // Reloading with nothing different adds no undo entry.
    p.setCurrentProgram (2);
    EXPECT_EQ (p.getUndoHistory().size(), entries);

    auto* loPos = p.valueTreeState.getParameter ("loPos");
    // After this edit, reloading puts the history at entries + 2, and one undo returns loPos to
    // 0.9.
    loPos->setValueNotifyingHost (0.9f);
    p.setCurrentProgram (2);
    EXPECT_EQ (p.getUndoHistory().size(), entries + 2);
    p.undo();
    EXPECT_FLOAT_EQ (loPos->getValue(), 0.9f);
    pump();
}
