// The preset bar: the menu's sections and ticks, stepping across factory and user presets, a
// pick as one undo step, the name following change messages, and the save dialog: what it makes
// of typed names and categories, failed saves, and a completion after the editor is gone.

#include "EditorTestSupport.h"
#include "XKeyboard.h"

#include "framework/editor/EditorBase.h"
#include "framework/editor/LookAndFeel.h"
#include "framework/editor/PresetBar.h"
#include "kit/Theme.h"
#include "support/TempFolder.h"
#include "product/processor/HalvaneProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <map>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using editortest::pump;
using tessary::PresetBar;

struct MenuLine
{
    juce::String text;
    int id = 0;
    bool header = false, separator = false, ticked = false, sub = false;
    std::vector<MenuLine> children;
};

std::vector<MenuLine> readMenu (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        MenuLine line;
        line.text = item.text;
        line.id = item.itemID;
        line.header = item.isSectionHeader;
        line.separator = item.isSeparator;
        line.ticked = item.isTicked;
        if (item.subMenu != nullptr)
        {
            line.sub = true;
            line.children = readMenu (*item.subMenu);
        }
        lines.push_back (line);
    }
    return lines;
}

class PresetBarTest : public ::testing::Test
{
protected:
    vorltest::TempHome home { "vorl-editors-home" };
    halvane::HalvaneProcessor processor;
    PresetBar bar { processor };

    juce::File folder() const { return processor.getUserPresetFolder(); }

    void savePreset (const juce::String& name, const juce::String& category)
    {
        const auto saved = bar.savePreset (name, category);
        ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();
    }

    // Everything under the home folder except the hidden folders that desktop libraries keep
    // there on their own (GLib's dconf cache appears in ~/.cache at any time).
    juce::Array<juce::File> allFiles() const
    {
        juce::Array<juce::File> files;
        for (const auto& file : home.folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                                            juce::File::FollowSymlinks::no))
            if (! file.getRelativePathFrom (home.folder).startsWithChar ('.'))
                files.add (file);
        return files;
    }
};

TEST_F (PresetBarTest, MenuSectionsAndTicks)
{
    ASSERT_TRUE (folder().isAChildOf (home.folder));
    {
        const auto menu = readMenu (bar.makeMenu (bar.collectPresets()));
        ASSERT_EQ (menu.size(), 5u); // header, Factory, separator, Save as, Open folder
        EXPECT_TRUE (menu[0].header);
        EXPECT_EQ (menu[0].text, "Factory");
        EXPECT_TRUE (menu[1].sub);
        EXPECT_EQ (menu[1].text, "Factory");
        ASSERT_EQ (menu[1].children.size(), 9u);
        for (int i = 0; i < 9; ++i)
        {
            EXPECT_EQ (menu[1].children[(size_t) i].id, i + 1);
            EXPECT_EQ (menu[1].children[(size_t) i].text, processor.getProgramName (i));
            EXPECT_EQ (menu[1].children[(size_t) i].ticked, i == 0) << i;
        }
        EXPECT_TRUE (menu[2].separator);
        EXPECT_EQ (menu[3].id, PresetBar::saveAsItem);
        EXPECT_EQ (menu[3].text, "Save as...");
        EXPECT_EQ (menu[4].id, PresetBar::openFolderItem);
        EXPECT_EQ (menu[4].text, "Open preset folder");
    }

    savePreset ("Wide", "pads");
    savePreset ("Narrow", "Keys");
    savePreset ("Plain", "User");

    const auto list = bar.collectPresets();
    ASSERT_EQ (list.size(), 12u);
    const auto menu = readMenu (bar.makeMenu (list));
    ASSERT_EQ (menu.size(), 9u);
    EXPECT_TRUE (menu[2].header);
    EXPECT_EQ (menu[2].text, "User");
    // Categories in code-point order: capitals first.
    EXPECT_EQ (menu[3].text, "Keys");
    EXPECT_EQ (menu[4].text, "User");
    EXPECT_EQ (menu[5].text, "pads");
    ASSERT_EQ (menu[5].children.size(), 1u);
    EXPECT_EQ (menu[5].children[0].text, "Wide");
    const int wideId = menu[5].children[0].id;
    EXPECT_GE (wideId, 10);
    EXPECT_EQ (list[(size_t) wideId - 1].file, folder().getChildFile ("pads").getChildFile ("Wide.vxpreset"));
    // The last save named the preset "Plain": its item is ticked, nothing in Factory is.
    EXPECT_TRUE (menu[4].children[0].ticked);
    for (const auto& item : menu[1].children)
        EXPECT_FALSE (item.ticked);
    EXPECT_TRUE (menu[6].separator);
}

TEST_F (PresetBarTest, PickIsOneUndoStepAndTheNameFollows)
{
    processor.pushUndoSnapshot();
    const auto list = bar.collectPresets();

    bar.handleMenuResult (3, list);
    pump (30);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_EQ (bar.getNameButton().getButtonText(), processor.getProgramName (2));
    const auto stateAfterPick = processor.captureState();

    bar.handleMenuResult (0, list); // dismissed: nothing
    EXPECT_EQ (processor.getCurrentProgram(), 2);

    processor.undo();
    pump (30);
    EXPECT_FALSE (tessary::BaseProcessor::statesEqual (processor.captureState(), stateAfterPick));
    processor.redo();
    EXPECT_TRUE (tessary::BaseProcessor::statesEqual (processor.captureState(), stateAfterPick));

    // Picking the ticked program again, after an edit, loads it again: one more undo step, with a
    // change message.
    auto* mix = processor.valueTreeState.getParameter ("mix");
    mix->setValueNotifyingHost (0.1f);
    vorltest::ChangeCounter changes (processor);
    bar.handleMenuResult (3, list);
    pump (30);
    EXPECT_GE (changes.count, 1);
    EXPECT_TRUE (tessary::BaseProcessor::statesEqual (processor.captureState(), stateAfterPick));
    processor.undo(); // one step back: the edit before the pick
    EXPECT_NEAR (mix->getValue(), 0.1f, 1.0e-4f);

    // A name set elsewhere reaches the button with the next change message.
    processor.setPresetName ("Elsewhere");
    processor.sendChangeMessage();
    pump (30);
    EXPECT_EQ (bar.getNameButton().getButtonText(), "Elsewhere");
}

TEST_F (PresetBarTest, PreviousAndNextWrapAcrossFactoryAndUserPresets)
{
    savePreset ("Alpha", "User");
    savePreset ("Beta", "User");
    const auto list = bar.collectPresets();
    ASSERT_EQ (list.size(), 11u);

    processor.setCurrentProgram (0);
    pump (20);
    bar.step (-1); // from the first entry to the last: the user preset "Beta"
    pump (20);
    EXPECT_EQ (processor.getPresetName(), "Beta");
    bar.step (+1); // wraps to "Init"
    pump (20);
    EXPECT_EQ (processor.getPresetName(), processor.getProgramName (0));
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    processor.setCurrentProgram (8);
    pump (20);
    bar.step (+1); // last program -> first user preset
    pump (20);
    EXPECT_EQ (processor.getPresetName(), "Alpha");
    EXPECT_EQ (bar.getNameButton().getButtonText(), "Alpha");

    // A name that matches nothing steps as if the first entry were current.
    processor.setPresetName ("Nothing like it");
    bar.step (+1);
    pump (20);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
}

// Stepping goes by list position from the entry loaded last, passes over files that do not load
// and changes nothing when no other entry loads. A processor with the one program "Init", so that
// wrap-around reaches the user presets quickly.
TEST (PresetBarStepping, MovesByPositionAndPassesOverBrokenFiles)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> files;  // "Category/Name"; a name starting with '!' does not parse
        const char* start;               // the entry loaded first ("Init" or a file)
        std::vector<int> steps;          // -1 or +1
        std::vector<const char*> expected; // the loaded entry after each step
    };
    const Case cases[] = {
        { "broken in the middle", { "User/A", "User/!B", "User/C" }, "User/A", { +1, +1, +1 }, { "User/C", "Init", "User/A" } },
        { "broken at the start", { "User/!A", "User/B", "User/C" }, "Init", { +1, -1, -1 }, { "User/B", "Init", "User/C" } },
        { "broken at the end", { "User/A", "User/B", "User/!C" }, "User/B", { +1, -1, -1, +1 }, { "Init", "User/B", "User/A", "User/B" } },
        { "one name in two categories", { "A/Pad", "B/Pad", "B/Zed" }, "Init", { +1, +1, +1, +1 }, { "A/Pad", "B/Pad", "B/Zed", "Init" } },
        { "the same, backwards", { "A/Pad", "B/Pad", "B/Zed" }, "Init", { -1, -1, -1, -1 }, { "B/Zed", "B/Pad", "A/Pad", "Init" } },
        { "a user preset named like the program", { "User/Init", "User/X" }, "User/Init", { +1, +1, -1 }, { "User/X", "Init", "User/X" } },
        { "nothing else loads", { "User/!A", "User/!B" }, "Init", { +1, -1 }, { "Init", "Init" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        vorltest::TempHome home { "vorl-editors-home" };
        editortest::SmallProcessor processor (editortest::floatLayout (1));
        ASSERT_EQ (processor.getNumPrograms(), 1);
        PresetBar bar { processor };
        auto* p0 = processor.valueTreeState.getParameter ("p0");
        const auto folder = processor.getUserPresetFolder();

        // Each good file sets p0 to a value of its own, so the loaded file is known by its value.
        std::map<juce::String, float> valueOf { { "Init", p0->getDefaultValue() } };
        for (size_t i = 0; i < c.files.size(); ++i)
        {
            const auto path = juce::String (c.files[i]);
            auto name = path.fromFirstOccurrenceOf ("/", false, false);
            const bool broken = name.startsWithChar ('!');
            name = name.trimCharactersAtStart ("!");
            const auto category = path.upToFirstOccurrenceOf ("/", false, false);
            const auto file = (category == "User" ? folder : folder.getChildFile (category)).getChildFile (name + ".vxpreset");
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            if (broken)
            {
                ASSERT_TRUE (file.replaceWithText ("not a preset"));
                continue;
            }
            const float value = 0.1f + 0.1f * (float) i;
            p0->setValueNotifyingHost (value);
            ASSERT_TRUE (processor.captureState().createXml()->writeTo (file));
            valueOf[category + "/" + name] = value;
        }

        const auto loaded = [&]() -> juce::String
        {
            for (const auto& [key, value] : valueOf)
                if (std::abs (p0->getValue() - value) < 1.0e-4f)
                    return key;
            return "?";
        };

        if (juce::String (c.start) == "Init")
            processor.setCurrentProgram (0);
        else
        {
            const auto list = bar.collectPresets();
            for (size_t j = 0; j < list.size(); ++j)
                if (list[j].index < 0 && list[j].category + "/" + list[j].name == c.start)
                    ASSERT_TRUE (bar.loadEntry (list[j]));
        }
        pump (20);
        ASSERT_EQ (loaded(), c.start);

        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const auto historyBefore = processor.getUndoHistory().size();
            bar.step (c.steps[i]);
            pump (20);
            EXPECT_EQ (loaded(), c.expected[i]) << "step " << i;
            const auto shown = juce::String (c.expected[i]).fromLastOccurrenceOf ("/", false, false);
            EXPECT_EQ (processor.getPresetName(), shown) << "step " << i;
            if (juce::String (c.what) == "nothing else loads")
                EXPECT_EQ (processor.getUndoHistory().size(), historyBefore) << "no undo step when nothing loads";
        }
    }
}

// What the save makes of typed names and categories. Every file lands inside the preset folder.
TEST_F (PresetBarTest, SaveTurnsTypedTextsIntoFilesInsideThePresetFolder)
{
    struct Case
    {
        juce::String name, category;
        juce::String expectedPath; // relative to the preset folder; empty: refused
    };
    const juce::String longName = juce::String::repeatedString ("n", 300);
    const auto cjk = juce::String::charToString ((juce::juce_wchar) 0x6f22);    // 3 bytes in UTF-8
    const auto emoji = juce::String::charToString ((juce::juce_wchar) 0x1f600); // 4 bytes
    const Case cases[] = {
        { "  Spaced  ", "", "Spaced.vxpreset" },
        { "Plain", "User", "Plain.vxpreset" },
        { "Lower", "user", "user/Lower.vxpreset" },            // only "User" exactly is the top folder
        { "Slash/Name", "Pads", "Pads/SlashName.vxpreset" },
        { "Back\\slash", "A\\B", "AB/Backslash.vxpreset" },
        { "../../escape", "", "escape.vxpreset" },
        { "name", "../..", "" },                                // a category of dots only: refused
        { "name", "..", "" },
        { "name", "../../../etc", "etc/name.vxpreset" },
        { "/etc/passwd", "/tmp", "tmp/etcpasswd.vxpreset" },
        { "C:\\Windows\\win", "", "CWindowswin.vxpreset" },
        { "..", "", "" },                                       // nothing usable left: refused
        { ".", "User", "" },
        { "///", "", "" },
        { ".hidden", "", "hidden.vxpreset" },
        { "trailing...", "", "trailing.vxpreset" },
        { "CON", "", "CON_.vxpreset" },
        { "nul", "aux", "aux_/nul_.vxpreset" },
        { "tab\tname", "", "tabname.vxpreset" },
        { longName, "", juce::String::repeatedString ("n", 128) + ".vxpreset" }, // JUCE's legal-name cut
        { "Dot", "User.", "Dot.vxpreset" },                    // the legal category is "User"
        { "Spaced user", " User ", "Spaced user.vxpreset" },
        // Bounded by the bytes a file system takes (255 per name, with ".vxpreset"), cut between
        // characters.
        { juce::String::repeatedString (cjk, 83), "", juce::String::repeatedString (cjk, 81) + ".vxpreset" },
        { juce::String::repeatedString (emoji, 62), "", juce::String::repeatedString (emoji, 61) + ".vxpreset" },
        { "In a long category", juce::String::repeatedString (cjk, 100),
          juce::String::repeatedString (cjk, 84) + "/In a long category.vxpreset" },
    };

    for (const auto& c : cases)
    {
        juce::File written;
        const auto before = allFiles().size();
        const auto saved = bar.savePreset (c.name, c.category, &written);
        if (c.expectedPath.isEmpty())
        {
            EXPECT_TRUE (saved.failed()) << c.name << " / " << c.category;
            EXPECT_TRUE (saved.getErrorMessage().isNotEmpty());
            EXPECT_EQ (allFiles().size(), before) << c.name << " / " << c.category;
            continue;
        }
        ASSERT_TRUE (saved.wasOk()) << c.name << " / " << c.category << ": " << saved.getErrorMessage();
        EXPECT_EQ (written, folder().getChildFile (c.expectedPath)) << c.name << " / " << c.category;
        EXPECT_TRUE (written.existsAsFile());
        EXPECT_TRUE (written.isAChildOf (folder()));
        EXPECT_LE (written.getFileName().getNumBytesAsUTF8(), 255u);
        // Shown as typed (trimmed), not as the file name.
        EXPECT_EQ (processor.getPresetName(), c.name.trim());
        EXPECT_TRUE (processor.loadUserPreset (written));
    }

    for (const auto& file : allFiles())
        EXPECT_TRUE (file.isAChildOf (folder()) || folder().isAChildOf (file) || file == folder()) << file.getFullPathName();
    // No temporary file is left behind.
    EXPECT_EQ (home.folder.findChildFiles (juce::File::findFiles, true, "*.saving").size(), 0);
}

TEST_F (PresetBarTest, SaveWritesALoadablePresetAndReplacesAnExistingOne)
{
    auto* depth = processor.valueTreeState.getParameter ("loPosDepth");
    depth->setValueNotifyingHost (0.8f);
    savePreset ("Keeper", "Pads");
    const auto file = folder().getChildFile ("Pads").getChildFile ("Keeper.vxpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml"));

    // The same name again replaces the file silently.
    depth->setValueNotifyingHost (0.2f);
    savePreset ("Keeper", "Pads");
    EXPECT_EQ (folder().getChildFile ("Pads").findChildFiles (juce::File::findFiles, false).size(), 1);

    depth->setValueNotifyingHost (0.5f);
    ASSERT_TRUE (processor.loadUserPreset (file));
    EXPECT_NEAR (depth->getValue(), 0.2f, 1.0e-4f);
    EXPECT_EQ (processor.getPresetName(), "Keeper");
}

// A save that cannot be written tells why, writes nothing, keeps an existing file intact and
// keeps the current preset name.
TEST_F (PresetBarTest, FailedSaveLeavesNoFileAndKeepsTheName)
{
    savePreset ("Existing", "User");
    const auto existing = folder().getChildFile ("Existing.vxpreset");
    const auto original = existing.loadFileAsString();
    processor.setPresetName ("Current");
    pump (20);

    // The category's folder cannot be made: a file stands where it would be.
    ASSERT_TRUE (folder().getChildFile ("Blocked").replaceWithText ("not a folder"));
    vorltest::ChangeCounter changes (processor);
    const auto before = allFiles().size();
    const auto blocked = bar.savePreset ("Anything", "Blocked");
    EXPECT_TRUE (blocked.failed());
    EXPECT_EQ (allFiles().size(), before);

    // The target is a folder.
    ASSERT_TRUE (folder().getChildFile ("Taken.vxpreset").createDirectory());
    const auto folderInTheWay = bar.savePreset ("Taken", "User");
    EXPECT_TRUE (folderInTheWay.failed());

    // The write fails in a category folder the save has just made (the disk is full): the folder
    // goes again.
    {
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit oldLimit {};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &oldLimit), 0);
        rlimit tiny = oldLimit;
        tiny.rlim_cur = 16;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tiny), 0);
        const auto full = bar.savePreset ("Anything", "Fresh category");
        setrlimit (RLIMIT_FSIZE, &oldLimit);
        std::signal (SIGXFSZ, oldHandler);
        EXPECT_TRUE (full.failed());
        EXPECT_FALSE (folder().getChildFile ("Fresh category").exists());
        EXPECT_EQ (allFiles().size(), before + 1); // only the folder in the way of the last case
    }

    pump (20);
    EXPECT_EQ (processor.getPresetName(), "Current");
    EXPECT_EQ (changes.count, 0);
    EXPECT_EQ (existing.loadFileAsString(), original);
    EXPECT_EQ (home.folder.findChildFiles (juce::File::findFiles, true, "*.saving").size(), 0);
}

TEST_F (PresetBarTest, SaveDialogSavesWhatIsTypedAndAnEmptyNameSavesNothing)
{
    bar.showSaveDialog();
    auto* dialog = bar.getSaveDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), processor.getPresetName());
    EXPECT_EQ (dialog->getTextEditorContents ("category"), "User");
    dialog->getTextEditor ("name")->setText ("  Typed  ");
    dialog->getTextEditor ("category")->setText ("Leads");
    dialog->exitModalState (1);
    pump (50);
    EXPECT_TRUE (folder().getChildFile ("Leads").getChildFile ("Typed.vxpreset").existsAsFile());
    EXPECT_EQ (processor.getPresetName(), "Typed");
    EXPECT_EQ (bar.getNameButton().getButtonText(), "Typed");
    EXPECT_EQ (bar.getSaveDialog(), nullptr);

    const auto before = allFiles().size();
    bar.showSaveDialog();
    bar.getSaveDialog()->getTextEditor ("name")->setText ("   ");
    bar.getSaveDialog()->exitModalState (1);
    pump (50);
    EXPECT_EQ (allFiles().size(), before);

    bar.showSaveDialog();
    bar.getSaveDialog()->getTextEditor ("name")->setText ("Cancelled");
    bar.getSaveDialog()->exitModalState (0);
    pump (50);
    EXPECT_EQ (allFiles().size(), before);
    EXPECT_EQ (processor.getPresetName(), "Typed");
}

// The host closes the editor while the save dialog is open: the dialog goes with it, and its
// completion saves nothing and touches nothing.
TEST (PresetBarLifetime, SaveDialogCompletionAfterTheEditorIsGoneDoesNothing)
{
    vorltest::TempHome home { "vorl-editors-home" };
    halvane::HalvaneProcessor processor;
    auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
    auto& bar = dynamic_cast<tessary::EditorBase&> (*editor).getPresetBar();

    bar.showSaveDialog();
    juce::Component::SafePointer<juce::AlertWindow> dialog (bar.getSaveDialog());
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Orphan");
    juce::Component::SafePointer<PresetBar> barPointer (&bar);

    editor.reset();
    pump (50);
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (barPointer, nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // The completion as it would run for a dialog confirmed at the last moment.
    PresetBar::saveDialogFinished (1, barPointer, dialog);
    pump (20);
    EXPECT_EQ (processor.getUserPresets().size(), 0u);
    EXPECT_EQ (processor.getPresetName(), "Init");
}

// With ten thousand presets and more, a position's item ID still never is a command's.
TEST_F (PresetBarTest, CommandIdsAreOutOfReachOfEveryListPosition)
{
    auto list = bar.collectPresets();
    for (int i = 0; i < 10050; ++i)
        list.push_back ({ "Many " + juce::String (i), -1, folder().getChildFile ("Many " + juce::String (i) + ".vxpreset"), "User" });

    std::map<int, int> uses;
    std::function<void (const std::vector<MenuLine>&)> count = [&] (const std::vector<MenuLine>& lines)
    {
        for (const auto& line : lines)
        {
            if (line.sub)
                count (line.children);
            else if (! line.header && ! line.separator)
                ++uses[line.id];
        }
    };
    count (readMenu (bar.makeMenu (list)));
    EXPECT_EQ (uses[PresetBar::saveAsItem], 1);
    EXPECT_EQ (uses[PresetBar::openFolderItem], 1);
    for (const auto& [id, n] : uses)
        EXPECT_EQ (n, 1) << "item ID " << id;

    // The entry at the position that once shared "Save as..."'s ID loads (here: fails to, the
    // file is not there) instead of opening the dialog.
    bar.handleMenuResult (10000, list);
    pump (20);
    EXPECT_EQ (bar.getSaveDialog(), nullptr);
}

//==============================================================================
// The editor as a VST3 host shows it at a content scale: inside a window of the host, scaled by a
// transform (what JUCE's plug-in wrapper does with the host's scale).
struct ScaledEditor
{
    explicit ScaledEditor (float scale)
    {
        editor.reset (processor.createEditor());
        const auto size = editor->getBounds();
        editor->setScaleFactor (scale);
        window.addAndMakeVisible (*editor);
        window.setBounds (60, 50, juce::roundToInt ((float) size.getWidth() * scale), juce::roundToInt ((float) size.getHeight() * scale));
        window.addToDesktop (0);
        window.setVisible (true);
        pump (100);
    }

    ~ScaledEditor()
    {
        editor.reset();
        window.removeFromDesktop();
        pump (20);
    }

    tessary::EditorBase& base() { return dynamic_cast<tessary::EditorBase&> (*editor); }
    PresetBar& bar() { return base().getPresetBar(); }

    vorltest::TempHome home { "vorl-editors-home" };
    halvane::HalvaneProcessor processor;
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// A window on the desktop: the first that passes the test, from the top.
juce::Component* findWindow (std::function<bool (juce::Component&)> matches)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && matches (*c))
            return c;
    return nullptr;
}

juce::AlertWindow* findAlert (const juce::String& title)
{
    return dynamic_cast<juce::AlertWindow*> (findWindow ([&] (juce::Component& c)
                                                         { return dynamic_cast<juce::AlertWindow*> (&c) != nullptr && c.getName() == title; }));
}

// What a window shows on the screen: its size there and where its centre lies.
void expectOverTheEditor (juce::Component& window, ScaledEditor& shown, float scale, const char* what)
{
    const auto onScreen = window.getScreenBounds();
    EXPECT_NEAR (window.getDesktopScaleFactor(), scale, 1.0e-3f) << what;
    EXPECT_NEAR ((float) onScreen.getWidth(), (float) window.getWidth() * scale, 2.0f) << what;
    const auto editorCentre = shown.editor->getScreenBounds().getCentre();
    EXPECT_LE (onScreen.getCentre().getDistanceFrom (editorCentre), 2) << what << ": " << onScreen.toString()
                                                                     << " over " << shown.editor->getScreenBounds().toString();
}

TEST (PresetBarPopups, MenuAndFailureAlertUseTheEditorsLookAndScale)
{
    for (float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        ScaledEditor shown (scale);
        auto& lf = shown.base().getEditorLookAndFeel();

        shown.bar().getNameButton().onClick(); // what a click runs
        auto* menu = findWindow ([] (juce::Component& c) { return c.getName() == "menu"; });
        ASSERT_NE (menu, nullptr) << "the preset menu is open";
        EXPECT_EQ (&menu->getLookAndFeel(), &lf);
        EXPECT_NEAR (menu->getLookAndFeel().getPopupMenuFont().getHeight(), 15.0f, 1.0e-4f);
        EXPECT_EQ (menu->findColour (juce::PopupMenu::backgroundColourId), vx::colours::menu);
        EXPECT_NEAR (menu->getDesktopScaleFactor(), scale, 1.0e-3f);
        // It opens under the name button.
        const auto button = shown.bar().getNameButton().getScreenBounds();
        EXPECT_NEAR (menu->getScreenBounds().getY(), button.getBottom(), 2);
        juce::PopupMenu::dismissAllActiveMenus();
        pump (30);

        // A failed save: its alert in the editor's look, at its scale, over it.
        shown.bar().showSaveDialog();
        auto* dialog = shown.bar().getSaveDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("category")->setText ("..");
        dialog->exitModalState (1);
        pump (50);
        auto* alert = findAlert ("Preset not saved");
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (&alert->getLookAndFeel(), &lf);
        expectOverTheEditor (*alert, shown, scale, "the failure alert");
    }
}

// The host closes the editor while the failure alert is open: the alert goes with it.
TEST (PresetBarPopups, FailureAlertClosesWithTheEditor)
{
    ScaledEditor shown (1.0f);
    shown.bar().showSaveDialog();
    shown.bar().getSaveDialog()->getTextEditor ("name")->setText ("..");
    shown.bar().getSaveDialog()->exitModalState (1);
    pump (50);
    juce::Component::SafePointer<juce::AlertWindow> alert (findAlert ("Preset not saved"));
    ASSERT_NE (alert, nullptr);

    shown.editor.reset();
    pump (50);
    EXPECT_EQ (alert, nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

// The save dialog opens over the editor at its scale with the keyboard in "Name": keys pressed at
// once (on the X display, as a keyboard sends them) land there.
TEST (PresetBarPopups, SaveDialogTakesTheKeyboardAtTheEditorsScaleAndPlace)
{
    editortest::XKeyboard keyboard;
    ASSERT_TRUE (keyboard.isValid()) << "no XTEST keyboard on the display";

    for (float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        ScaledEditor shown (scale);
        shown.bar().showSaveDialog();
        auto* dialog = shown.bar().getSaveDialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (&dialog->getLookAndFeel(), &shown.base().getEditorLookAndFeel());
        pump (150);
        expectOverTheEditor (*dialog, shown, scale, "the save dialog");

        ASSERT_TRUE (keyboard.type ("warm7"));
        pump (150);
        EXPECT_EQ (dialog->getTextEditorContents ("name"), "warm7");
        EXPECT_EQ (dialog->getTextEditorContents ("category"), "User");
        dialog->exitModalState (0);
        pump (30);
    }
}

//==============================================================================
// Children of this process in /proc by PID, with their states ('Z': exited, never waited for).
std::map<int, char> children()
{
    std::map<int, char> states;
    for (const auto& dir : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = dir.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});
        if (fields.size() > 1 && fields[1].getIntValue() == (int) getpid())
            states[dir.getFileName().getIntValue()] = fields[0][0];
    }
    return states;
}

// The states of the children that were not among the given ones.
std::vector<char> newChildStates (const std::map<int, char>& before)
{
    std::vector<char> states;
    for (const auto& [pid, state] : children())
        if (before.count (pid) == 0)
            states.push_back (state);
    return states;
}

// A child of the test's own that has nothing to do with what is tested, ended with the object.
struct Bystander
{
    Bystander()
    {
        char program[] = "/bin/sleep", seconds[] = "60";
        char* argv[] = { program, seconds, nullptr };
        if (posix_spawn (&pid, program, nullptr, nullptr, argv, environ) != 0)
            pid = 0;
    }
    ~Bystander()
    {
        if (pid > 0 && ::kill (pid, SIGKILL) == 0)
            waitpid (pid, nullptr, 0);
    }
    pid_t pid = 0;
};

struct PathSetter
{
    explicit PathSetter (const juce::String& path)
    {
        if (const char* old = std::getenv ("PATH"))
            oldPath = old;
        setenv ("PATH", path.toRawUTF8(), 1);
    }
    ~PathSetter() { setenv ("PATH", oldPath.c_str(), 1); }
    std::string oldPath;
};

// "Open preset folder": without a file manager to open it, nothing happens and no child is left;
// with one, it gets the folder's path as it is (no shell reads it), and no child is left either.
// Only the children it starts count: the process may have others (here one of the test's own).
TEST (PresetBarFolder, OpenPresetFolderLeavesNoChildBehind)
{
    vorltest::TempHome home { "vorl-editors-home" };
    halvane::HalvaneProcessor processor;
    PresetBar bar { processor };
    vorltest::TempFolder tools { "vorl-path" };
    const auto folder = processor.getUserPresetFolder();

    const Bystander bystander;
    ASSERT_GT (bystander.pid, 0);
    const auto before = children();
    ASSERT_EQ (before.count (bystander.pid), 1u);

    {
        PathSetter path (tools.get().getFullPathName());
        bar.handleMenuResult (PresetBar::openFolderItem, {});
        juce::Thread::sleep (300);
        pump (20);
        EXPECT_TRUE (folder.isDirectory());
        EXPECT_TRUE (newChildStates (before).empty()) << newChildStates (before).size() << " children";
    }

    // A folder name a shell would take apart.
    const auto odd = home.folder.getChildFile ("it's a $(folder)");
    ASSERT_TRUE (odd.createDirectory());
    setenv ("HOME", odd.getFullPathName().toRawUTF8(), 1);
    const auto oddFolder = processor.getUserPresetFolder();
    ASSERT_TRUE (oddFolder.isAChildOf (odd));

    const auto log = tools.get().getChildFile ("opened");
    const auto opener = tools.get().getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + log.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    {
        PathSetter path (tools.get().getFullPathName() + ":/usr/bin:/bin");
        bar.handleMenuResult (PresetBar::openFolderItem, {});
        for (int i = 0; i < 100 && ! log.existsAsFile(); ++i)
            juce::Thread::sleep (20);
        juce::Thread::sleep (100);
        EXPECT_EQ (log.loadFileAsString(), oddFolder.getFullPathName());
        EXPECT_TRUE (newChildStates (before).empty()) << newChildStates (before).size() << " children";
    }
    setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1);
}

} // namespace
