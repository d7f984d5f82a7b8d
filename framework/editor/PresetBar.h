#pragma once

// The header strip for presets: the current preset's name (a click opens the preset menu),
// previous and next buttons that step through the factory programs and the user presets, and a
// save button that opens the save dialog. Follows the processor's change messages to show the
// current name. Message thread only.
//
// Saving: the typed name and category become file and folder names that cannot leave the user
// preset folder (see makeLegalName). A save that cannot be written leaves no file behind, keeps
// the current preset name and tells the user why.

#include "framework/processor/BaseProcessor.h"
#include "kit/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tessary
{

class PresetBar : public juce::Component,
                  public juce::ChangeListener
{
public:
    // The button that shows the current preset's name.
    class NameButton : public juce::Button
    {
    public:
        NameButton();
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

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

    static constexpr int saveAsItem = 10000;
    static constexpr int openFolderItem = 10001;
    // Longest file or folder name (in characters) a save makes from a typed text.
    static constexpr int maxLegalNameLength = 100;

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

    // Opens the asynchronous save dialog. It closes with the bar: a dialog still open when the
    // editor goes away is dismissed and saves nothing.
    void showSaveDialog();
    juce::AlertWindow* getSaveDialog() const noexcept { return saveDialog.getComponent(); }

    // What the dialog's Save button does with the typed texts. Both are trimmed; each becomes a
    // name by makeLegalName, so separators ("/", "\\", ":"), ".." and absolute paths cannot lead
    // outside the preset folder: "../../x" saves "x", "/etc/passwd" saves "etcpasswd".
    // - Name: blank does nothing (the dialog closes without saving); one with nothing usable left
    //   (".", "..", "///") is refused with a message; longer than maxLegalNameLength is cut.
    // - Category: blank or exactly "User" saves in the preset folder itself, anything else in a
    //   sub-folder of its legal name (made when missing); one with nothing usable left ("..") is
    //   refused.
    // - A preset of that name in that folder is replaced, without a question, and only once the
    //   new file is complete (written beside it, then moved over it).
    // On success the preset is named as typed (trimmed) and a change message goes out. On failure
    // nothing is written, replaced or renamed, and the result says why (the dialog shows it).
    juce::Result savePreset (const juce::String& typedName, const juce::String& typedCategory,
                             juce::File* writtenFile = nullptr);

    // A typed text as a file or folder name: JUCE's legal file name, without control characters,
    // without leading or trailing dots and spaces (so never "." or ".."), at most
    // maxLegalNameLength characters, and with "_" after a name that Windows reserves for devices
    // ("CON", "NUL", "COM1", ...). Empty when nothing usable is left.
    static juce::String makeLegalName (const juce::String& typed);

    // The dialog's completion. Does nothing when the bar or the dialog is gone.
    static void saveDialogFinished (int result, juce::Component::SafePointer<PresetBar> bar,
                                    juce::Component::SafePointer<juce::AlertWindow> dialog);

    NameButton& getNameButton() noexcept { return nameButton; }
    vx::IconButton& getPreviousButton() noexcept { return previous; }
    vx::IconButton& getNextButton() noexcept { return next; }
    vx::IconButton& getSaveButton() noexcept { return save; }

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void openPresetFolder();
    int findCurrentPosition (const std::vector<PresetEntry>& list) const;

    BaseProcessor& processor;
    bool layoutMode = false;
    vx::IconButton previous { "prev", vx::IconButton::chevronUp };
    vx::IconButton next { "next", vx::IconButton::chevronDown };
    vx::IconButton save { "save", vx::IconButton::save };
    NameButton nameButton;
    juce::Component::SafePointer<juce::AlertWindow> saveDialog;
    PresetEntry lastLoaded; // what this bar loaded or saved last (empty name: nothing yet)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};

} // namespace tessary
