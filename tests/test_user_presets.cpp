// User preset files: the folder, the listing order, loading files as the save dialog writes
// them and files that are not quite that, and files that do not parse.

#include "framework/processor/BaseProcessor.h"
#include "support/ProcessorHelpers.h"
#include "support/StoredXmlCases.h"
#include "support/TempHome.h"
#include "product/processor/HalvaneProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using vorltest::rangedParameters;
using vorltest::pump;
using vorltest::ChangeCounter;

// Looks the parameter up by ID and dereferences the result without a check, so an ID that the
// processor does not define ends the test instead of failing it; the value comes back in plain
// units, not 0 to 1.
float plainOf (tessary::BaseProcessor& p, const char* id)
{
    return vorltest::plainValue (*p.valueTreeState.getParameter (id));
}

// The host's state blob, compared byte for byte by the rejection tests to prove that a failed load
// changed nothing.
juce::MemoryBlock saveState (juce::AudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

// Counts only notifications whose details set programChanged; parameter changes and all other
// change kinds are ignored.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++programChanges;
    }
    int programChanges = 0;
};

// HOME points at a folder of the test's own while the processor lives, so that the Documents
// folder (and the preset folder below it) never is the real one.
class UserPresetsTest : public ::testing::Test
{
protected:
    // ASSERT in SetUp stops the test before its body runs, so no test touches a Documents folder
    // outside the temporary home.
    void SetUp() override
    {
        ASSERT_TRUE (home.folder.isDirectory());
        const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        ASSERT_TRUE (documents.isAChildOf (home.folder)) << documents.getFullPathName();
        folder = p.getUserPresetFolder();
        ASSERT_TRUE (folder.isAChildOf (home.folder));
    }

    void TearDown() override { pump(); }

    // Writes raw text, which lets tests build files the save dialog would never make; EXPECT
    // rather than ASSERT lets the caller go on and fail on the load instead.
    juce::File write (const juce::String& relativePath, const juce::String& text)
    {
        auto file = folder.getChildFile (relativePath);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    // A preset as the save dialog writes it: the snapshot's XML in JUCE's default text format.
    juce::File save (const juce::String& relativePath)
    {
        auto file = folder.getChildFile (relativePath);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        // createXml returns an owning pointer that is used and freed in the same statement;
        // writeTo uses JUCE's default format, which is the text that later tests compare across
        // two saves.
        EXPECT_TRUE (p.captureState().createXml()->writeTo (file));
        return file;
    }

    // Declared before the processor, so the home is redirected before the processor is built and
    // outlives it when members are destroyed in reverse order.
    vorltest::TempHome home { "vorl-presets-home" };
    halvane::HalvaneProcessor p;
    juce::File folder;
};

} // namespace

TEST_F (UserPresetsTest, FolderLiesUnderDocumentsAndIsNotCreated)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // The folder is fixed as three levels below Documents; SetUp makes no directory, so the folder
    // must not exist yet.
    EXPECT_EQ (folder, documents.getChildFile ("Pellory Sounds").getChildFile ("Presets").getChildFile ("Halvane"));
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (p.getUserPresets().empty());
}

// Sorting is natural and ignores case: b2 comes before B3 and b10, and Pads 9 before Pads 10; a
// preset two folders deep is listed under its innermost folder only, so z is in Deep.
TEST_F (UserPresetsTest, ListingOrdersCategoriesThenNamesNaturally)
{
    write ("b10.vxpreset", "<PARAMS/>");
    write ("b2.vxpreset", "<PARAMS/>");
    write ("B3.vxpreset", "<PARAMS/>");
    write ("Drums/a.vxpreset", "<PARAMS/>");
    write ("Pads 10/x.vxpreset", "<PARAMS/>");
    write ("Pads 9/y.vxpreset", "<PARAMS/>");
    write ("Drums/Deep/z.vxpreset", "<PARAMS/>");
    // Neither the .txt file nor the .xml file has the preset extension, so both stay out of the
    // listing even though the .xml file holds valid preset text.
    write ("notes.txt", "not a preset");
    write ("Drums/readme.xml", "<PARAMS/>");

    const auto presets = p.getUserPresets();
    std::vector<std::pair<juce::String, juce::String>> listed;
    for (const auto& preset : presets)
    {
        listed.emplace_back (preset.category, preset.name);
        EXPECT_TRUE (preset.file.existsAsFile());
        // The listed name is the file name without its extension, which is also the name that
        // loading sets.
        EXPECT_EQ (preset.file.getFileNameWithoutExtension(), preset.name);
    }

    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "Deep", "z" }, { "Drums", "a" }, { "Pads 9", "y" }, { "Pads 10", "x" },
        { "User", "b2" }, { "User", "B3" }, { "User", "b10" },
    };
    EXPECT_EQ (listed, expected);
}

// Symbolic links inside the preset folder: each case adds links (path in the folder, target as
// the link stores it: relative, absolute, or outside the folder) to the same three presets.
struct LinkCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> links;
    std::vector<std::pair<juce::String, juce::String>> expected; // category, name
};

class UserPresetLinks : public UserPresetsTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P (UserPresetLinks, EveryPresetIsListedOnceAndTheListingEnds)
{
    write ("top.vxpreset", "<PARAMS/>");
    write ("A/a.vxpreset", "<PARAMS/>");
    write ("B/b.vxpreset", "<PARAMS/>");
    const auto elsewhere = home.folder.getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.getChildFile ("far.vxpreset").replaceWithText ("<PARAMS/>"));

    // Targets are stored literally unless they are the words ELSEWHERE or FOLDER, which become
    // absolute paths here, so relative targets such as ".." are resolved against the link's own
    // folder.
    for (const auto& [path, target] : GetParam().links)
    {
        const juce::String text (target);
        const auto nativeTarget = text == "ELSEWHERE" ? elsewhere.getFullPathName()
                                : text == "FOLDER"    ? folder.getFullPathName()
                                                      : text;
        // The last argument is false, so an existing path is not replaced and a failed link stops
        // the test with its path.
        ASSERT_TRUE (juce::File::createSymbolicLink (folder.getChildFile (path), nativeTarget, false)) << path;
    }

    std::vector<std::pair<juce::String, juce::String>> listed;
    for (const auto& preset : p.getUserPresets())
    {
        listed.emplace_back (preset.category, preset.name);
        EXPECT_TRUE (preset.file.existsAsFile()) << preset.file.getFullPathName();
    }
    // Matching the whole vector checks both that link loops end and that no preset shows up twice
    // through a second path.
    EXPECT_EQ (listed, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (UserPresetsTest, UserPresetLinks, ::testing::Values (
    LinkCase { "NoLinks", {}, { { "A", "a" }, { "B", "b" }, { "User", "top" } } },
    LinkCase { "LinkToItsOwnFolder", { { "Again", "." } }, { { "A", "a" }, { "B", "b" }, { "User", "top" } } },
    LinkCase { "TwoLinksToTheFolder", { { "Again", "FOLDER" }, { "A/Up", ".." } },
               { { "A", "a" }, { "B", "b" }, { "User", "top" } } },
    LinkCase { "LoopOfTwoLinks", { { "A/ToB", "../B" }, { "B/ToA", "../A" } },
               { { "A", "a" }, { "B", "b" }, { "User", "top" } } },
    LinkCase { "LinkToASubFolderListsItUnderItsOwnName", { { "Favourites", "A" } },
               { { "A", "a" }, { "B", "b" }, { "User", "top" } } },
    LinkCase { "LinkToAFolderOutsideIsFollowed", { { "Shared", "ELSEWHERE" }, { "B/Shared too", "ELSEWHERE" } },
               { { "A", "a" }, { "B", "b" }, { "Shared", "far" }, { "User", "top" } } },
    LinkCase { "LinkOutsideThatLeadsBackIn", { { "Shared", "ELSEWHERE" }, { "../../../../Elsewhere/Back", "FOLDER" } },
               { { "A", "a" }, { "B", "b" }, { "Shared", "far" }, { "User", "top" } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (UserPresetsTest, LoadingAppliesValuesVaryAndNameAsOneStep)
{
    // Program 5 and the edits below make the saved file differ from program 1, the state that is
    // current when the file is loaded.
    p.setCurrentProgram (5);
    auto& loPos = *p.valueTreeState.getParameter ("loPos");
    auto& hiVolShape = *p.valueTreeState.getParameter ("hiVolShape");
    loPos.setValueNotifyingHost (0.2f);
    hiVolShape.setValueNotifyingHost (hiVolShape.convertTo0to1 (6.0f));
    // A range on xHigh is what makes one Vary slot active; the load must bring that slot back.
    p.vary.setRange (p.vary.indexOf ("xHigh"), 0.15f);
    p.vary.setRate (9);
    p.setRandomAmount (0.65f);
    const auto file = save ("Keys/Glassy Pad.vxpreset");
    const auto saved = plainOf (p, "loPos");

    p.setCurrentProgram (1);
    p.setRandomAmount (0.4f);
    // Counted after the program change and the Random edit, so the single new entry can only come
    // from the load.
    const auto entries = p.getUndoHistory().size();

    HostListener host;
    p.addListener (&host);
    EXPECT_TRUE (p.loadUserPreset (file));
    p.removeListener (&host);

    EXPECT_FLOAT_EQ (plainOf (p, "loPos"), saved);
    EXPECT_FLOAT_EQ (plainOf (p, "hiVolShape"), 6.0f);
    EXPECT_EQ (p.vary.range (p.vary.indexOf ("xHigh")), 0.15f);
    EXPECT_EQ (p.vary.getActiveCount(), 1);
    EXPECT_EQ (p.vary.getRate(), 9);
    EXPECT_EQ (p.getPresetName(), "Glassy Pad");
    // Loading keeps the current program number and sends the host no program change, unlike
    // setCurrentProgram.
    EXPECT_EQ (p.getCurrentProgram(), 1);
    EXPECT_EQ (host.programChanges, 0);
    EXPECT_FLOAT_EQ (p.getRandomAmount(), 0.4f) << "presets do not carry the Random amount";
    EXPECT_EQ (p.getUndoHistory().size(), entries + 1);

    // One undo reverts the whole load as one step, bringing back program 1's Vary state, which has
    // no active slot.
    p.undo();
    EXPECT_EQ (p.vary.getActiveCount(), 0);
    EXPECT_EQ (p.getPresetName(), "Glassy Pad") << "undo does not touch the name";
}

TEST_F (UserPresetsTest, OtherRootsAndMissingPartsLoadWhatMatches)
{
    p.vary.setRange (0, 0.3f);
    p.vary.setRate (2);
    for (auto* parameter : rangedParameters (p))
        parameter->setValueNotifyingHost (parameter->getDefaultValue() > 0.5f ? 0.0f : 1.0f);

    // The root is not PARAMS and one child is not PARAM, yet values are matched by id; CRLF line
    // ends and the XML declaration are accepted.
    const auto file = write ("Odd.vxpreset",
                             "<?xml version=\"1.0\"?>\r\n<Whatever>\r\n"
                             "  <PARAM id=\"mix\" value=\"25\"/>\r\n"
                             "  <ANY id=\"loPos\" value=\"-40\"/>\r\n"
                             "  <PARAM id=\"hiPos\" value=\"not a number\"/>\r\n"
                             "  <PARAM id=\"output\" value=\"99\"/>\r\n"
                             "  <PARAM id=\"unknown\" value=\"3\"/>\r\n"
                             "</Whatever>\r\n");
    EXPECT_TRUE (p.loadUserPreset (file));

    for (auto* parameter : rangedParameters (p))
    {
        const auto id = parameter->getParameterID();
        const float plain = parameter->convertFrom0to1 (parameter->getValue());
        if (id == "mix")
            EXPECT_FLOAT_EQ (plain, 25.0f);
        else if (id == "loPos")
            EXPECT_FLOAT_EQ (plain, -40.0f);
        else if (id == "hiPos")
            EXPECT_NEAR (plain, 0.0f, 1e-4f) << "a value that is not a number reads as 0";
        else if (id == "output")
            EXPECT_FLOAT_EQ (plain, 24.0f);
        else
            EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1e-6f) << id;
    }
    EXPECT_EQ (p.vary.getActiveCount(), 0) << "no VARY element clears Vary";
    // A missing VARY element resets the rate to 13 instead of keeping the 2 set above.
    EXPECT_EQ (p.vary.getRate(), 13);
    EXPECT_EQ (p.getPresetName(), "Odd");
}

// Files that give only some parameters a value: every other parameter takes its default, also
// one that a PARAM names without a value, and the preset saved from that loads back to the same
// values and saves the same text.
TEST_F (UserPresetsTest, APartialPresetLoadsTheSameAfterASave)
{
    const struct
    {
        const char* label;
        const char* text;
        // Plain values; a parameter that is not listed must end at its normalized default within
        // 1e-6.
        std::vector<std::pair<const char*, float>> values; // plain; every other parameter: its default
    } cases[] = {
        { "a few parameters",
          "<?xml version=\"1.0\"?>\r\n<PARAMS>\r\n  <PARAM id=\"loVol\" value=\"-6\"/>\r\n"
          "  <PARAM id=\"hiPosDiv\" value=\"4\"/>\r\n  <VARY/>\r\n</PARAMS>\r\n",
          { { "loVol", -6.0f }, { "hiPosDiv", 4.0f } } },
        { "parameters without a value",
          "<PARAMS><PARAM id=\"mix\" value=\"30\"/><PARAM id=\"xLow\"/><PARAM id=\"hiWid\"/>"
          "<PARAM id=\"hiPosAtt\"/></PARAMS>",
          { { "mix", 30.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Runs again for each case so the second case does not start from the first case's loaded
        // values.
        for (auto* parameter : rangedParameters (p))
            parameter->setValueNotifyingHost (parameter->getDefaultValue() > 0.5f ? 0.0f : 1.0f);

        const auto expectValues = [&]
        {
            for (auto* parameter : rangedParameters (p))
            {
                const auto id = parameter->getParameterID();
                const auto named = std::find_if (c.values.begin(), c.values.end(), [&] (const auto& v) { return id == v.first; });
                if (named != c.values.end())
                    EXPECT_FLOAT_EQ (vorltest::plainValue (*parameter), named->second) << id;
                else
                    EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1e-6f) << id;
            }
        };

        ASSERT_TRUE (p.loadUserPreset (write ("Partial.vxpreset", c.text)));
        expectValues();
        const auto saved = save ("Saved.vxpreset").loadFileAsString();
        int values = 0;
        // Counts each " value=\"" in the saved text, searching again from one past the last match,
        // so the count is one per saved value even when the file only had a few.
        for (int at = saved.indexOf (" value=\""); at >= 0; at = saved.indexOf (at + 1, " value=\""))
            ++values;
        EXPECT_EQ (values, 94) << "every parameter's value is saved";

        ASSERT_TRUE (p.loadUserPreset (folder.getChildFile ("Saved.vxpreset")));
        expectValues();
        // Saving, loading and saving again gives identical text, so a partial file settles into
        // the full form after one save.
        EXPECT_EQ (save ("Saved again.vxpreset").loadFileAsString(), saved);
    }
}

// Files that must not load: false, and nothing changes, no undo entry and no change message.
struct RejectedFile
{
    std::string name;
    std::string bytes;
};

// Makes gtest print a case by its name instead of dumping its bytes, some of which are not
// printable.
void PrintTo (const RejectedFile& c, std::ostream* os) { *os << c.name; }

class UserPresetsRejected : public UserPresetsTest,
                            public ::testing::WithParamInterface<RejectedFile>
{
protected:
    void expectRejected (const void* bytes, size_t size)
    {
        // The program and Vary range give non-default state, so a failed load that reset anything
        // would change the blob; pump clears pending work first so it does not count as a change.
        p.setCurrentProgram (3);
        p.vary.setRange (2, 0.2f);
        pump();
        const auto before = saveState (p);
        const auto entries = p.getUndoHistory().size();
        const auto name = p.getPresetName();

        auto file = folder.getChildFile ("Broken.vxpreset");
        // Needed because the preset folder does not exist until something creates it.
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes, size));

        // A neighbour that a document type declaration could try to pull in.
        folder.getChildFile ("values.dtd").replaceWithText ("<!ENTITY v \"40\">");

        ChangeCounter changes (p);
        EXPECT_FALSE (p.loadUserPreset (file));
        pump();

        // Four separate checks, because a load could leave the state blob the same and still add
        // an undo entry, rename the preset or send a change.
        EXPECT_EQ (saveState (p), before);
        EXPECT_EQ (p.getUndoHistory().size(), entries);
        EXPECT_EQ (p.getPresetName(), name);
        EXPECT_EQ (changes.count, 0);
    }
};

TEST_P (UserPresetsRejected, LeaveNoTrace)
{
    const auto& bytes = GetParam().bytes;
    expectRejected (bytes.data(), bytes.size());
}

// What fuzzing found in host state blobs, as preset files: "base64:value" of -200 or -160 on a child.
TEST_F (UserPresetsRejected, FuzzFoundBinaryPropertiesLeaveNoTrace)
{
    for (const auto* name : { "binary-property-negative-count-1", "binary-property-negative-count-2" })
    {
        SCOPED_TRACE (name);
        // Loads a stored regression input; the size check fails fast if the stored case came back
        // empty or cut short.
        const auto text = vorltest::fuzzRegression ("user_preset", name);
        ASSERT_GT (text.getSize(), 100u);
        expectRejected (text.getData(), text.getSize());
    }
}

namespace
{
// Builds a PARAMS file with depth nested n elements; when closed is false, neither the n elements
// nor PARAMS get an end tag.
std::string nestedFile (int depth, bool closed)
{
    std::string text = "<PARAMS><PARAM id=\"mix\" value=\"40\"/>";
    for (int i = 0; i < depth; ++i)
        text += "<n>";
    if (closed)
        for (int i = 0; i < depth; ++i)
            text += "</n>";
    return text + (closed ? "</PARAMS>" : "");
}
} // namespace

INSTANTIATE_TEST_SUITE_P (
    UserPresetsFiles, UserPresetsRejected,
    ::testing::Values (
        RejectedFile { "Empty", "" },
        RejectedFile { "NotXml", "this is not a preset" },
        RejectedFile { "Truncated", "<?xml version=\"1.0\"?>\n<PARAMS><PARAM id=\"mix\" value=\"4" },
        RejectedFile { "Binary", std::string ("\x00\xff\xfe<\x01PARAMS", 11) },
        RejectedFile { "ExternalDocumentType",
                       "<?xml version=\"1.0\"?>\n<!DOCTYPE PARAMS SYSTEM \"values.dtd\">\n"
                       "<PARAMS><PARAM id=\"mix\" value=\"&v;\"/></PARAMS>" },
        RejectedFile { "InternalEntity",
                       "<!DOCTYPE PARAMS [<!ENTITY v \"40\">]><PARAMS><PARAM id=\"mix\" value=\"&v;\"/></PARAMS>" },
        RejectedFile { "InstructionInsideElement",
                       "<?xml version=\"1.0\"?>\r\n<PARAMS>\r\n  <?pi x?>\r\n  <PARAM id=\"mix\" value=\"40\"/>\r\n</PARAMS>\r\n" },
        RejectedFile { "NestedTooDeep", nestedFile (200, true) },
        RejectedFile { "NestedWithoutEnd", nestedFile (1000000, false) }),
    [] (const auto& info) { return std::string (info.param.name); });

// Attributes that JUCE's tree would decode as binary data, which presets never hold: without the
// check, a negative count makes JUCE ask for nearly 2^64 bytes and throw out of the load.
std::vector<RejectedFile> binaryPropertyFiles()
{
    std::vector<RejectedFile> files;
    for (const auto& c : vorltest::binaryPropertyDocuments())
        files.push_back ({ c.name, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + c.text + "\r\n" });
    return files;
}

INSTANTIATE_TEST_SUITE_P (BinaryProperties, UserPresetsRejected, ::testing::ValuesIn (binaryPropertyFiles()),
                          [] (const auto& info) { return info.param.name; });

TEST_F (UserPresetsTest, BinaryPropertyLookalikesLoad)
{
    for (const auto& c : vorltest::binaryPropertyLookalikes())
    {
        SCOPED_TRACE (c.name);
        // Resets to program 0 on each round so every case starts from the same program before its
        // load.
        p.setCurrentProgram (0);
        EXPECT_TRUE (p.loadUserPreset (write ("Lookalike.vxpreset", c.text)));
        EXPECT_FLOAT_EQ (plainOf (p, "mix"), 40.0f);
    }
}

TEST_F (UserPresetsTest, MissingFileOrFolderDoesNotLoad)
{
    const auto entries = p.getUndoHistory().size();
    EXPECT_FALSE (p.loadUserPreset (folder.getChildFile ("absent.vxpreset")));
    // A directory whose name ends in the preset extension must be refused like a missing file.
    ASSERT_TRUE (folder.getChildFile ("Dir.vxpreset").createDirectory());
    EXPECT_FALSE (p.loadUserPreset (folder.getChildFile ("Dir.vxpreset")));
    // A default-constructed File has no path and must also return false.
    EXPECT_FALSE (p.loadUserPreset (juce::File()));
    // Neither refused load may add an undo entry.
    EXPECT_EQ (p.getUndoHistory().size(), entries);
}

TEST_F (UserPresetsTest, FileLargerThanAnyPresetIsNotRead)
{
    juce::MemoryOutputStream text;
    // The filler sits inside an XML comment so the file would parse as a valid preset; only its
    // size stops it from loading.
    text << "<PARAMS><PARAM id=\"mix\" value=\"40\"/><!--";
    const juce::String filler ("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    // The filler is 64 characters, so the loop stops at the first multiple past 9 MiB counted with
    // the opening text.
    while (text.getDataSize() < 9 * 1024 * 1024)
        text << filler;
    text << "--></PARAMS>";
    const auto file = write ("Huge.vxpreset", text.toString());

    EXPECT_FALSE (p.loadUserPreset (file));
    // mix keeps the value it had on the fresh processor, so nothing of the file was applied.
    EXPECT_FLOAT_EQ (plainOf (p, "mix"), 100.0f);
}

TEST_F (UserPresetsTest, ModeratelyNestedProductDataStillLoads)
{
    std::string text = "<PARAMS><PARAM id=\"mix\" value=\"40\"/><EXTRA>";
    // Forty levels load where the 200 of NestedTooDeep do not; the attribute holds escaped text
    // that looks like end tags, which the parser must read as plain text, not markup.
    for (int i = 0; i < 40; ++i)
        text += "<n a=\"&lt;/n&gt; /&gt;\">";
    for (int i = 0; i < 40; ++i)
        text += "</n>";
    text += "</EXTRA></PARAMS>";
    const auto file = write ("Deep.vxpreset", text);
    EXPECT_TRUE (p.loadUserPreset (file));
    EXPECT_FLOAT_EQ (plainOf (p, "mix"), 40.0f);
}
