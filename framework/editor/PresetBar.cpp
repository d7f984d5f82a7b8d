#include "framework/editor/PresetBar.h"

#include "framework/editor/LookAndFeel.h"
#include "framework/editor/MenuPresses.h"
#include "kit/HelpBar.h"
#include "kit/Theme.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#if JUCE_LINUX || JUCE_BSD
 #include <sys/wait.h>
 #include <unistd.h>
#endif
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

#if JUCE_LINUX || JUCE_BSD
// The desktop's opener on PATH, or an empty string when there is none.
std::string findDesktopOpener()
{
    const char* path = std::getenv ("PATH");
    if (path == nullptr)
        return {};

    for (const auto& dir : juce::StringArray::fromTokens (juce::String::fromUTF8 (path), ":", {}))
    {
        if (dir.isEmpty() || ! juce::File::isAbsolutePath (dir))
            continue;
        const auto candidate = juce::File (dir).getChildFile ("xdg-open");
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName().toStdString();
    }
    return {};
}
#endif
} // namespace

void PresetBar::showInFileManager (const juce::File& folder)
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE's File::startAsProcess goes through a shell that tries a list of web browsers when
    // there is no xdg-open and is never waited for. Here the opener is started directly, with
    // the path as its argument, by a child that starts it and exits at once: the host's process
    // waits for that child only, and the opener, left to the system, never lingers as its zombie.
    const auto opener = findDesktopOpener();
    if (opener.empty())
        return;

    const auto target = folder.getFullPathName().toStdString();
    char* const argv[] = { const_cast<char*> (opener.c_str()), const_cast<char*> (target.c_str()), nullptr };

    const pid_t child = ::fork();
    if (child == 0)
    {
        // Only calls that are safe after fork() in a threaded process.
        if (::fork() == 0)
        {
            ::execv (argv[0], argv);
            ::_exit (127);
        }
        ::_exit (0);
    }
    if (child > 0)
    {
        int status = 0;
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
#else
    folder.startAsProcess();
#endif
}

//==============================================================================
PresetBar::NameButton::NameButton() : juce::Button ("preset") {}

void PresetBar::NameButton::mouseDown (const juce::MouseEvent& e)
{
    if (! menupresses::isPressForClosedMenu (*this))
        juce::Button::mouseDown (e);
}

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
    showPresetName();
}

PresetBar::~PresetBar()
{
    processor.removeChangeListener (this);
    // A dialog still open belongs to this bar: it goes with it, and its completion (which finds
    // neither the bar nor the dialog) saves nothing.
    saveDialog.deleteAndZero();
    failureAlert.deleteAndZero();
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
    nameUpdate.request();
}

void PresetBar::showPresetName()
{
    // The processor tells of every change; only a new name moves or draws anything here.
    const auto name = processor.getPresetName();
    if (name == nameButton.getButtonText())
        return;
    nameButton.setButtonText (name);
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

bool PresetBar::loadEntry (const PresetEntry& entry)
{
    bool loaded = false;
    if (entry.index >= 0)
    {
        loaded = entry.index < processor.getNumPrograms();
        if (loaded)
            processor.selectProgram (entry.index);
    }
    else
    {
        loaded = processor.loadUserPreset (entry.file);
    }

    if (loaded)
        lastLoaded = entry;
    return loaded;
}

int PresetBar::findCurrentPosition (const std::vector<PresetEntry>& list) const
{
    const auto current = processor.getPresetName();

    // Two user presets may share a name (in different categories), and a program and a user
    // preset may too: the entry this bar loaded last is found by what it is, not by its name.
    if (lastLoaded.name.isNotEmpty() && lastLoaded.name == current)
        for (size_t j = 0; j < list.size(); ++j)
            if (list[j].index == lastLoaded.index && list[j].file == lastLoaded.file)
                return (int) j;

    for (size_t j = 0; j < list.size(); ++j)
        if (list[j].name == current)
            return (int) j;

    return -1;
}

void PresetBar::step (int delta)
{
    const auto list = collectPresets();
    const int count = (int) list.size();
    if (count == 0)
        return;

    // A preset known to be current is not loaded again when nothing else loads; with no current
    // entry the first one counts as current but is tried last.
    const int found = findCurrentPosition (list);
    const int from = juce::jmax (found, 0);
    const int attempts = found >= 0 ? juce::jmax (count - 1, 1) : count;

    for (int k = 1; k <= attempts; ++k)
    {
        const int position = (int) (((long long) from + (long long) k * delta) % count + count) % count;
        if (loadEntry (list[(size_t) position]))
            return;
    }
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
    showPopupMenu (std::move (menu), nameButton,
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
        showInFileManager (folder);
}

//==============================================================================
juce::String PresetBar::makeLegalName (const juce::String& typed, int maxBytes)
{
    juce::String s;
    for (auto p = typed.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= 0x20 && c != 0x7f)
            s += juce::String::charToString (c);
    }

    s = trimDotsAndSpaces (juce::File::createLegalFileName (s));

    // Cut between characters, keeping room for the "_" a device name gets.
    const int room = maxBytes - 1;
    if ((int) s.getNumBytesAsUTF8() > room)
    {
        juce::String cut;
        int bytes = 0;
        for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const int size = (int) juce::CharPointer_UTF8::getBytesRequiredFor (*p);
            if (bytes + size > room)
                break;
            bytes += size;
            cut += juce::String::charToString (*p);
        }
        s = trimDotsAndSpaces (cut);
    }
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
    if (category.isNotEmpty())
    {
        const auto folderName = makeLegalName (category, maxFolderNameBytes);
        if (folderName.isEmpty())
            return juce::Result::fail ("\"" + category + "\" cannot be used as a category. "
                                       "Please use a category with letters or digits, or \"User\".");
        // What lands on disk decides: "User." would make a folder "User", whose presets the list
        // files under "User" beside those of the preset folder itself.
        if (folderName != "User")
            folder = root.getChildFile (folderName);
    }

    const auto file = folder.getChildFile (fileName + ".vxpreset");

    // Legal names hold no separators and never are "." or "..", so this holds; checked anyway,
    // since a file outside the preset folder must never be written.
    if (file.getParentDirectory() != folder || (folder != root && folder.getParentDirectory() != root))
        return juce::Result::fail ("The preset would lie outside the user preset folder.");

    // The folders this save makes (innermost first), removed again when it fails.
    juce::Array<juce::File> madeFolders;
    for (auto f = folder; ! f.exists() && f != f.getParentDirectory(); f = f.getParentDirectory())
        madeFolders.add (f);
    const auto fail = [&madeFolders] (const juce::String& message)
    {
        for (const auto& f : madeFolders)
            if (f.isDirectory())
                f.deleteFile(); // removes only an empty folder
        return juce::Result::fail (message);
    };

    if (! folder.isDirectory() && folder.createDirectory().failed())
        return fail ("The folder \"" + folder.getFullPathName() + "\" could not be made.");
    if (file.isDirectory())
        return fail ("\"" + file.getFullPathName() + "\" is a folder.");

    const auto xml = processor.captureState().createXml();
    if (xml == nullptr)
        return fail ("The current settings could not be written.");

    // Written next to the target under a short name the preset list ignores, then moved over it,
    // so that a failed write never leaves a partial preset (nor replaces a good one).
    const auto temp = folder.getNonexistentChildFile (".preset", ".saving", false);
    // JUCE's file stream does not report a short write (a full disk) when it flushes, so the
    // file's size is checked once it is closed.
    juce::MemoryOutputStream text;
    xml->writeTo (text, {});
    bool written = false;
    {
        juce::FileOutputStream out (temp);
        if (out.openedOk())
        {
            written = out.write (text.getData(), text.getDataSize());
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }
    written = written && temp.getSize() == (juce::int64) text.getDataSize();
    if (! written || ! temp.replaceFileIn (file))
    {
        temp.deleteFile();
        return fail ("The preset could not be written to \"" + file.getFullPathName() + "\".");
    }

    if (writtenFile != nullptr)
        *writtenFile = file;
    lastLoaded = { name, -1, file, {} };
    processor.setPresetName (name);
    processor.stateEdited();
    processor.sendChangeMessage();
    return juce::Result::ok();
}

void PresetBar::showSaveDialog()
{
    saveDialog.deleteAndZero();

    auto* dialog = new PopupAlertWindow (*this, "Save preset", "Name and category",
                                         juce::MessageBoxIconType::NoIcon);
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
    focusWhenShown (dialog, dialog->getTextEditor ("name"));
}

void PresetBar::focusWhenShown (juce::Component* window, juce::Component* field)
{
    // The window system gives a new window the keyboard only once it is on the screen, which
    // happens after enterModalState has asked for it; inside a host, the host's window keeps it.
    // So the request is repeated (for up to a second) until the window holds the focus, then the
    // field takes it.
    struct Retry
    {
        juce::Component::SafePointer<juce::Component> window, field;
        int attempts = 0;

        void operator()()
        {
            if (window == nullptr || field == nullptr || ! window->isShowing())
                return;

            auto* peer = window->getPeer();
            if (peer != nullptr && peer->isFocused() && field->hasKeyboardFocus (false))
                return;

            if (peer != nullptr)
                peer->grabFocus();
            field->grabKeyboardFocus();

            if (++attempts < 50)
                juce::Timer::callAfterDelay (20, *this);
        }
    };

    Retry { window, field }();
}

void PresetBar::saveDialogFinished (int result, juce::Component::SafePointer<PresetBar> bar,
                                    juce::Component::SafePointer<juce::AlertWindow> dialog)
{
    if (result != 1 || bar == nullptr || dialog == nullptr)
        return;

    const auto name = dialog->getTextEditorContents ("name");
    const auto category = dialog->getTextEditorContents ("category");

    if (name.trim().isEmpty())
        return;

    const auto saved = bar->savePreset (name, category);
    if (saved.failed())
        bar->showFailure (saved.getErrorMessage());
}

void PresetBar::showFailure (const juce::String& message)
{
    failureAlert.deleteAndZero();

    // No icon: the look's warning sign overruns the alert's left edge; the title says enough.
    auto* alert = new PopupAlertWindow (*this, "Preset not saved", message,
                                        juce::MessageBoxIconType::NoIcon);
    alert->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    failureAlert = alert;
    alert->enterModalState (true, nullptr, true);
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
