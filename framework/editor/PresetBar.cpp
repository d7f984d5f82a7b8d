#include "framework/editor/PresetBar.h"

#include "kit/HelpBar.h"
#include "kit/Theme.h"

#include <cstring>
#include <map>

namespace tessary
{

namespace
{
// Byte order, case-sensitive: capitals sort before small letters. For UTF-8 names this is
// juce::String's code-point order; a folder name need not be UTF-8, and such bytes juce::String
// decodes into code points that do not keep their byte order.
struct ByteOrder
{
    bool operator() (const juce::String& a, const juce::String& b) const noexcept
    {
        return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
    }
};

bool isWindowsDeviceName (const juce::String& name)
{
    const auto upper = name.toUpperCase();
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
        return true;
    return (upper.startsWith ("COM") || upper.startsWith ("LPT")) && upper.length() == 4
           && upper[3] >= '1' && upper[3] <= '9';
}

juce::String trimDotsAndSpaces (juce::String s)
{
    while (s.isNotEmpty() && (s[0] == '.' || juce::CharacterFunctions::isWhitespace (s[0])))
        s = s.substring (1);
    while (s.isNotEmpty() && (s.getLastCharacter() == '.' || juce::CharacterFunctions::isWhitespace (s.getLastCharacter())))
        s = s.dropLastCharacters (1);
    return s;
}
} // namespace

//==============================================================================
PresetBar::NameButton::NameButton() : juce::Button ("preset") {}

void PresetBar::NameButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const float h = (float) getHeight();
    g.setColour (highlighted ? vx::colours::white : vx::colours::textStrong);
    const float fontHeight = layoutLook ? h * 12.5f / 22.0f
                                        : juce::jmin (0.56f * h, 13.5f) * juce::jmax (h / 26.0f, 1.0f);
    if (fontHeight != nameFontHeight)
    {
        nameFont = vx::archivoFont (fontHeight, true);
        nameFontHeight = fontHeight;
    }
    g.setFont (nameFont);
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 1, 0.8f);
}

//==============================================================================
PresetBar::PresetBar (BaseProcessor& p) : processor (p)
{
    addAndMakeVisible (previous);
    addAndMakeVisible (next);
    addAndMakeVisible (save);
    addAndMakeVisible (nameButton);

    previous.onClick = [this] { step (-1); };
    next.onClick = [this] { step (+1); };
    nameButton.onClick = [this] { showMenu(); };
    save.onClick = [this] { showSaveDialog(); };

    vx::setHelp (nameButton, "Preset", "Click to browse factory and user presets");
    vx::setHelp (previous, "Previous preset", {});
    vx::setHelp (next, "Next preset", {});
    vx::setHelp (save, "Save preset", "Save the current sound as a user preset");

    processor.addChangeListener (this);
    changeListenerCallback (&processor);
}

PresetBar::~PresetBar()
{
    processor.removeChangeListener (this);
    // A dialog still open belongs to this bar: it goes with it, and its completion (which finds
    // neither the bar nor the dialog) saves nothing.
    saveDialog.deleteAndZero();
}

void PresetBar::setLayoutMode (bool shouldUseLayout)
{
    layoutMode = shouldUseLayout;
    nameButton.layoutLook = shouldUseLayout;
    resized();
    nameButton.repaint();
}

void PresetBar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    nameButton.setButtonText (processor.getPresetName());
    if (layoutMode)
        resized();
    nameButton.repaint();
}

//==============================================================================
std::vector<PresetBar::PresetEntry> PresetBar::collectPresets() const
{
    std::vector<PresetEntry> list;
    const int numPrograms = processor.getNumPrograms();
    for (int i = 0; i < numPrograms; ++i)
        list.push_back ({ processor.getProgramName (i), i, {} });
    for (const auto& user : processor.getUserPresets())
        list.push_back ({ user.name, -1, user.file, user.category });
    return list;
}

void PresetBar::loadEntry (const PresetEntry& entry)
{
    if (entry.index >= 0)
        processor.selectProgram (entry.index);
    else
        processor.loadUserPreset (entry.file);
}

void PresetBar::step (int delta)
{
    const auto list = collectPresets();
    const int count = (int) list.size();
    if (count == 0)
        return;

    const auto current = processor.getPresetName();
    int i = 0;
    for (int j = 0; j < count; ++j)
        if (list[(size_t) j].name == current)
        {
            i = j;
            break;
        }

    loadEntry (list[(size_t) (((count + i + delta) % count + count) % count)]);
}

juce::PopupMenu PresetBar::makeMenu (const std::vector<PresetEntry>& list) const
{
    const auto current = processor.getPresetName();

    juce::PopupMenu factory;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].index >= 0)
            factory.addItem ((int) i + 1, list[i].name, true, list[i].name == current);

    std::map<juce::String, juce::PopupMenu, ByteOrder> categories;
    for (size_t j = 0; j < list.size(); ++j)
        if (list[j].index < 0)
            categories[list[j].category].addItem ((int) j + 1, list[j].name, true, list[j].name == current);

    juce::PopupMenu menu;
    menu.addSectionHeader ("Factory");
    menu.addSubMenu ("Factory", factory, true);
    if (! categories.empty())
    {
        menu.addSectionHeader ("User");
        for (auto& [category, sub] : categories)
            menu.addSubMenu (category, sub, true);
    }
    menu.addSeparator();
    menu.addItem (saveAsItem, "Save as...");
    menu.addItem (openFolderItem, "Open preset folder");
    return menu;
}

void PresetBar::handleMenuResult (int result, const std::vector<PresetEntry>& list)
{
    if (result == saveAsItem)
        showSaveDialog();
    else if (result == openFolderItem)
        openPresetFolder();
    else if (result >= 1 && result <= (int) list.size())
        loadEntry (list[(size_t) result - 1]);
}

void PresetBar::showMenu()
{
    auto list = collectPresets();
    auto menu = makeMenu (list);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&nameButton),
                        [bar = juce::Component::SafePointer<PresetBar> (this), list] (int result)
                        {
                            if (bar != nullptr)
                                bar->handleMenuResult (result, list);
                        });
}

void PresetBar::openPresetFolder()
{
    const auto folder = processor.getUserPresetFolder();
    if (folder == juce::File())
        return;
    if (! folder.isDirectory())
        folder.createDirectory();
    if (folder.isDirectory())
        folder.startAsProcess();
}

//==============================================================================
juce::String PresetBar::makeLegalName (const juce::String& typed)
{
    juce::String s;
    for (auto p = typed.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= 0x20 && c != 0x7f)
            s += juce::String::charToString (c);
    }

    s = trimDotsAndSpaces (juce::File::createLegalFileName (s));
    if (s.length() > maxLegalNameLength)
        s = trimDotsAndSpaces (s.substring (0, maxLegalNameLength));
    if (isWindowsDeviceName (s))
        s << "_";
    return s;
}

juce::Result PresetBar::savePreset (const juce::String& typedName, const juce::String& typedCategory,
                                    juce::File* writtenFile)
{
    const auto name = typedName.trim();
    if (name.isEmpty())
        return juce::Result::fail ("Please enter a name for the preset.");

    const auto fileName = makeLegalName (name);
    if (fileName.isEmpty())
        return juce::Result::fail ("\"" + name + "\" cannot be used as a file name. "
                                   "Please use a name with letters or digits.");

    const auto root = processor.getUserPresetFolder();
    if (root == juce::File())
        return juce::Result::fail ("The user preset folder could not be found.");

    auto folder = root;
    const auto category = typedCategory.trim();
    if (category.isNotEmpty() && category != "User")
    {
        const auto folderName = makeLegalName (category);
        if (folderName.isEmpty())
            return juce::Result::fail ("\"" + category + "\" cannot be used as a category. "
                                       "Please use a category with letters or digits, or \"User\".");
        folder = root.getChildFile (folderName);
    }

    const auto file = folder.getChildFile (fileName + ".vxpreset");

    // Legal names hold no separators and never are "." or "..", so this holds; checked anyway,
    // since a file outside the preset folder must never be written.
    if (file.getParentDirectory() != folder || (folder != root && folder.getParentDirectory() != root))
        return juce::Result::fail ("The preset would lie outside the user preset folder.");

    if (! folder.isDirectory() && folder.createDirectory().failed())
        return juce::Result::fail ("The folder \"" + folder.getFullPathName() + "\" could not be made.");
    if (file.isDirectory())
        return juce::Result::fail ("\"" + file.getFullPathName() + "\" is a folder.");

    const auto xml = processor.captureState().createXml();
    if (xml == nullptr)
        return juce::Result::fail ("The current settings could not be written.");

    // Written next to the target under a name the preset list ignores, then moved over it, so
    // that a failed write never leaves a partial preset (nor replaces a good one).
    const auto temp = folder.getNonexistentChildFile ("." + fileName, ".saving", false);
    bool written = false;
    {
        juce::FileOutputStream out (temp);
        if (out.openedOk())
        {
            xml->writeTo (out, {});
            out.flush();
            written = out.getStatus().wasOk();
        }
    }
    if (! written || ! temp.replaceFileIn (file))
    {
        temp.deleteFile();
        return juce::Result::fail ("The preset could not be written to \"" + file.getFullPathName() + "\".");
    }

    if (writtenFile != nullptr)
        *writtenFile = file;
    processor.setPresetName (name);
    processor.sendChangeMessage();
    return juce::Result::ok();
}

void PresetBar::showSaveDialog()
{
    saveDialog.deleteAndZero();

    auto* dialog = new juce::AlertWindow ("Save preset", "Name and category", juce::MessageBoxIconType::NoIcon, nullptr);
    dialog->setLookAndFeel (&getLookAndFeel());
    dialog->addTextEditor ("name", processor.getPresetName(), "Name", false);
    dialog->addTextEditor ("category", "User", "Category", false);
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    saveDialog = dialog;

    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [bar = juce::Component::SafePointer<PresetBar> (this),
                                  window = juce::Component::SafePointer<juce::AlertWindow> (dialog)] (int result)
                                 {
                                     saveDialogFinished (result, bar, window);
                                 }),
                             true);
}

void PresetBar::saveDialogFinished (int result, juce::Component::SafePointer<PresetBar> bar,
                                    juce::Component::SafePointer<juce::AlertWindow> dialog)
{
    if (result != 1 || bar == nullptr || dialog == nullptr)
        return;

    const auto name = dialog->getTextEditorContents ("name");
    const auto category = dialog->getTextEditorContents ("category");
    dialog->setLookAndFeel (nullptr);

    if (name.trim().isEmpty())
        return;

    const auto saved = bar->savePreset (name, category);
    if (saved.failed())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Preset not saved",
                                                saved.getErrorMessage());
}

//==============================================================================
void PresetBar::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    if (! layoutMode)
    {
        const int a = juce::jmin (w, h);
        save.setBounds (w - a, 0, a, h);
        int rest = w - a;
        rest -= juce::jmin (rest, h / 3);
        const int b = juce::jmin (rest, 2 * h / 3);
        rest -= b;
        next.setBounds (rest, 0, b, h);
        const int c = juce::jmin (rest, 2 * h / 3);
        rest -= c;
        previous.setBounds (rest, 0, c, h);
        rest -= juce::jmin (rest, h / 4);
        nameButton.setBounds (0, 0, juce::jmax (rest, 0), h);
        return;
    }

    const float u = (float) h / 22.0f;
    const float t = vx::archivoFont (12.5f * u, true).getStringWidthFloat (nameButton.getButtonText());
    const int n = juce::roundToInt (t + 16.0f * u);

    const int total = juce::jmin (h + n + h + h / 4 + h, w);
    int x = (w - total) / 2;
    int rest = total;

    const int p = juce::jmin (rest, h);
    previous.setBounds (x, 0, p, h);
    x += p;
    rest -= p;

    const int s = juce::jmin (rest, h);
    rest -= s;
    save.setBounds (x + rest, 0, s, h);

    rest -= juce::jmin (rest, h / 4);

    const int q = juce::jmin (rest, h);
    next.setBounds (x + rest - q, 0, q, h);
    rest -= q;

    nameButton.setBounds (x, 0, juce::jmax (rest, 0), h);
}

} // namespace tessary
