#pragma once

// The header strip for presets: the current preset's name (a click opens the preset menu),
// previous and next buttons that step through the factory programs and the user presets, and a
// save button that opens the save dialog. Follows the processor's change messages to show the
// current name, at most once per clock beat (a host changing programs back to back sends one for
// each). Message thread only.
//
// Saving: the typed name and category become file and folder names that cannot leave the user
// preset folder (see makeLegalName). A save that cannot be written leaves no file behind, keeps
// the current preset name and tells the user why.

#include "framework/processor/BaseProcessor.h"
#include "kit/IconButton.h"
#include "kit/PacedUpdate.h"
#include "kit/SharedClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tessary
{

class PresetBar : public juce::Component,
                  public juce::ChangeListener
{
public:
    // The button that shows the current preset's name. A press made while its menu was open
    // does not press it (MenuPresses.h).
    class NameButton : public juce::Button
    {
    public:
        NameButton();
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void mouseDown (const juce::MouseEvent&) override;

        bool layoutLook = false;

    private:
        juce::Font nameFont;           // the name's font, kept for its height
        float nameFontHeight = -1.0f;
    };

    // One entry of the preset list: a factory program (index >= 0) or a user preset file
    // (index -1) and its category (empty for a program).
    struct PresetEntry
    {
        juce::String name;
        int index = -1;
        juce::File file;
        juce::String category;
    };

    // The menu's commands. A preset's item is its list position + 1, so commands take IDs below
    // zero, which no position reaches however many presets there are.
    static constexpr int saveAsItem = -10000;
    static constexpr int openFolderItem = -10001;
    // Longest file and folder names (in UTF-8 bytes) a save makes from typed texts: file systems
    // take 255 bytes per name, and a preset's file name ends in ".vxpreset".
    static constexpr int maxFolderNameBytes = 255;
    static constexpr int maxPresetNameBytes = maxFolderNameBytes - 9;

    explicit PresetBar (BaseProcessor& processor);
    ~PresetBar() override;

    // The layout look of layout-mode editors; the editor base switches it on once.
    void setLayoutMode (bool shouldUseLayout);
    bool isLayoutMode() const noexcept { return layoutMode; }

    // Every program, then every user preset, as the menu and the stepping see them now.
    std::vector<PresetEntry> collectPresets() const;
    // Loads a program or a user preset; false (and nothing changed) when the entry does not load.
    bool loadEntry (const PresetEntry& entry);
    // Previous (-1) or next (+1): the entry after the current one in list order, wrapping at both
    // ends and passing over entries that do not load. The current entry is the one this bar
    // loaded or saved last, while the preset still carries its name; otherwise the first entry of
    // the current preset's name (the first entry when none has it). Nothing changes when no other
    // entry loads.
    void step (int delta);

    // The preset menu for a list (sections "Factory" and "User", "Save as...", "Open preset
    // folder") and what a pick from it does.
    juce::PopupMenu makeMenu (const std::vector<PresetEntry>& list) const;
    void handleMenuResult (int result, const std::vector<PresetEntry>& list);
    void showMenu();

    // Opens the asynchronous save dialog over the editor, in its look and at its scale, with the
    // keyboard focus in "Name". It closes with the bar: a dialog still open when the editor goes
    // away is dismissed and saves nothing. So does the alert that tells why a save failed.
    void showSaveDialog();
    juce::AlertWindow* getSaveDialog() const noexcept { return saveDialog.getComponent(); }
    juce::AlertWindow* getFailureAlert() const noexcept { return failureAlert.getComponent(); }

    // What the dialog's Save button does with the typed texts. Both are trimmed; each becomes a
    // name by makeLegalName, so separators ("/", "\\", ":"), ".." and absolute paths cannot lead
    // outside the preset folder: "../../x" saves "x", "/etc/passwd" saves "etcpasswd".
    // - Name: blank does nothing (the dialog closes without saving); one with nothing usable left
    //   (".", "..", "///") is refused with a message; one longer than maxPresetNameBytes is cut.
    // - Category: blank or one whose legal name is exactly "User" ("User.", " User") saves in the
    //   preset folder itself, anything else in a sub-folder of its legal name (made when missing,
    //   cut to maxFolderNameBytes); one with nothing usable left ("..") is refused.
    // - A preset of that name in that folder is replaced, without a question, and only once the
    //   new file is complete (written beside it, then moved over it).
    // On success the preset is named as typed (trimmed) and a change message goes out. On failure
    // nothing is written, replaced or renamed, folders the save made are removed again, and the
    // result says why (the dialog shows it).
    juce::Result savePreset (const juce::String& typedName, const juce::String& typedCategory,
                             juce::File* writtenFile = nullptr);

    // A typed text as a file or folder name: JUCE's legal file name, without control characters,
    // without leading or trailing dots and spaces (so never "." or ".."), at most maxBytes bytes
    // of UTF-8 (cut between characters), and with "_" after a name that Windows reserves for
    // devices ("CON", "NUL", "COM1", ...). Empty when nothing usable is left.
    static juce::String makeLegalName (const juce::String& typed, int maxBytes = maxPresetNameBytes);

    // The dialog's completion. Does nothing when the bar or the dialog is gone.
    static void saveDialogFinished (int result, juce::Component::SafePointer<PresetBar> bar,
                                    juce::Component::SafePointer<juce::AlertWindow> dialog);

    // Shows a folder in the desktop's file manager, when the system has a way to open one
    // (xdg-open on Linux); otherwise does nothing. Leaves no child process behind.
    static void showInFileManager (const juce::File& folder);

    NameButton& getNameButton() noexcept { return nameButton; }
    vx::IconButton& getPreviousButton() noexcept { return previous; }
    vx::IconButton& getNextButton() noexcept { return next; }
    vx::IconButton& getSaveButton() noexcept { return save; }

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void showPresetName();
    void openPresetFolder();
    void showFailure (const juce::String& message);
    static void focusWhenShown (juce::Component* window, juce::Component* field);
    int findCurrentPosition (const std::vector<PresetEntry>& list) const;

    BaseProcessor& processor;
    bool layoutMode = false;
    vx::IconButton previous { "prev", vx::IconButton::chevronUp };
    vx::IconButton next { "next", vx::IconButton::chevronDown };
    vx::IconButton save { "save", vx::IconButton::save };
    NameButton nameButton;
    juce::Component::SafePointer<juce::AlertWindow> saveDialog;
    juce::Component::SafePointer<juce::AlertWindow> failureAlert;
    PresetEntry lastLoaded; // what this bar loaded or saved last (empty name: nothing yet)
    vx::PacedUpdate nameUpdate { vx::ClockedTimer::beatMs, [this] { showPresetName(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};

} // namespace tessary
