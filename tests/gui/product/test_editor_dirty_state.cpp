// What the host hears of the editor's edits: the built module in the SDK host, with its editor
// open on the host's run loop and driven by the pointer and the keyboard on the X display, as a
// user drives it. The saved state holds more than the parameters (the Vary ranges and rate, the
// Random amount, the program and its name); an edit of those reaches no parameter, and the host
// learns of it only through IComponentHandler2::setDirty (a DAW marks its session unsaved, and
// asks before it quits). A parameter's edit reaches the host as its edits, a change of the view
// alone reaches it not at all, nor does a change the host made itself.

#include "test_editor_support.h"

#include "framework/editor/GenericEditor.h"
#include "framework/editor/ParameterControls.h"
#include "framework/processor/TempoDivisions.h"
#include "support/ComponentStates.h"
#include "tools/testhost/SdkHost.h"
#include "tools/testhost/XScreen.h"

#include <dlfcn.h>

#include <functional>
#include <optional>
#include <thread>

namespace
{

using vorlhost::SdkHost;

// The Vary rate the case picks in the box ("Vary 1/4"), and its index.
constexpr const char* pickedRateName = "1/4";
int pickedRate()
{
    const auto& divisions = tessary::tempoDivisions();
    for (size_t i = 0; i < divisions.size(); ++i)
        if (juce::String (divisions[i].name) == pickedRateName)
            return (int) i;
    return -1;
}

// Where the controls lie in the editor at the size a host's view opens it, in the editor's
// coordinates, and where the Vary rate box's menu shows the picked rate, from the box's top left.
struct EditorPoints
{
    juce::Point<int> midPosition, lowPosition, otherModulator, amount, rateBox, rateBoxTopLeft, undo, random, nextProgram;
    juce::Point<int> pickedRateFromBox;
    int otherModulatorIndex = -1;
};

std::optional<EditorPoints> editorPoints()
{
    halvane::HalvaneProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* product = dynamic_cast<halvane::HalvaneEditor*> (editor.get());
    if (product == nullptr || product->getTargetKnob (0) == nullptr || product->getTargetKnob (3) == nullptr)
        return std::nullopt;

    EditorPoints points;
    const auto centreOf = [&] (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()).getCentre(); };
    const auto knobCentre = [&] (int j)
    {
        auto* knob = product->getTargetKnob (j);
        return editor->getLocalPoint (knob, knob->getCentre()).roundToInt();
    };
    points.lowPosition = knobCentre (0);
    points.midPosition = knobCentre (3); // the mid band's position
    points.otherModulatorIndex = product->getSelectedModulator() == 8 ? 7 : 8;
    auto* select = product->getSelectButton (points.otherModulatorIndex);
    if (select == nullptr)
        return std::nullopt;
    points.otherModulator = centreOf (*select);
    auto& bar = product->getRandomBar();
    points.amount = centreOf (bar.getAmountLabel());
    points.undo = centreOf (bar.getUndoButton());
    points.random = centreOf (bar.getRandomButton());
    points.nextProgram = centreOf (product->getPresetBar().getNextButton());
    auto& box = bar.getRateBox();
    points.rateBox = centreOf (box);
    points.rateBoxTopLeft = editor->getLocalPoint (&box, juce::Point<int>());

    // The box's menu as this process's copy of the same code shows it: a window below the box,
    // one row per rate.
    const int rate = pickedRate();
    if (rate < 0 || ! box.isVisible())
        return std::nullopt;
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    vorltest::pump (50);
    // Read at once: the menu closes itself at its first timer when this process has not got the
    // keyboard focus.
    box.showPopup();
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window != editor.get() && window->isShowing() && window->getNumChildComponents() == box.getNumItems())
            points.pickedRateFromBox = window->getChildComponent (rate)->getScreenBounds().getCentre()
                                     - box.getScreenPosition();
    }
    juce::PopupMenu::dismissAllActiveMenus();
    vorltest::pump (100);
    editor->removeFromDesktop();
    if (points.pickedRateFromBox == juce::Point<int>())
        return std::nullopt;
    return points;
}

// A key held down on the X display through XTEST, on the screen's own connection (so that it
// comes in order with the pointer's events).
class HeldKey
{
public:
    HeldKey (vorlhost::XScreen& screenIn, const char* keysymName) : screen (screenIn)
    {
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr || xtst == nullptr)
            return;
        auto stringToKeysym = (unsigned long (*) (const char*)) dlsym (x11, "XStringToKeysym");
        auto keysymToKeycode = (unsigned char (*) (void*, unsigned long)) dlsym (x11, "XKeysymToKeycode");
        fakeKey = (int (*) (void*, unsigned int, int, unsigned long)) dlsym (xtst, "XTestFakeKeyEvent");
        if (stringToKeysym == nullptr || keysymToKeycode == nullptr || fakeKey == nullptr)
            return;
        keycode = keysymToKeycode (screen.getDisplay(), stringToKeysym (keysymName));
        if (keycode != 0)
        {
            fakeKey (screen.getDisplay(), keycode, 1, 0);
            screen.sync();
        }
    }

    ~HeldKey()
    {
        if (keycode != 0)
        {
            fakeKey (screen.getDisplay(), keycode, 0, 0);
            screen.sync();
        }
        if (xtst != nullptr)
            dlclose (xtst);
        if (x11 != nullptr)
            dlclose (x11);
    }

    bool isDown() const noexcept { return keycode != 0; }

private:
    vorlhost::XScreen& screen;
    void* x11 = nullptr;
    void* xtst = nullptr;
    int (*fakeKey) (void*, unsigned int, int, unsigned long) = nullptr;
    unsigned int keycode = 0;
};

// The processor's own state, as the host saves it.
std::unique_ptr<juce::XmlElement> savedXml (const juce::MemoryBlock& state)
{
    const auto own = vorltest::withoutTrailer (state);
    return juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
}

struct Saved
{
    double midPosVary = 0.0, randomAmount = -1.0;
    int varyRate = -1, program = -1;
};

Saved saved (SdkHost& host)
{
    Saved s;
    const auto xml = savedXml (host.getState());
    if (xml == nullptr)
        return s;
    s.randomAmount = xml->getDoubleAttribute ("randomAmount", -1.0);
    s.program = xml->getIntAttribute ("preset", -1);
    s.varyRate = tessary::defaultTempoDivision;
    if (const auto* vary = xml->getChildByName ("VARY"))
    {
        s.midPosVary = vary->getDoubleAttribute ("midPos", 0.0);
        s.varyRate = vary->getIntAttribute ("vx_rate", tessary::defaultTempoDivision);
    }
    return s;
}

// The state with its own part changed and the wrapper's trailer kept.
juce::MemoryBlock withOwnState (const juce::MemoryBlock& state, const std::function<void (juce::XmlElement&)>& change)
{
    const auto own = vorltest::withoutTrailer (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    if (xml == nullptr)
        return {};
    change (*xml);
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changed);
    juce::MemoryOutputStream out;
    out << changed;
    out.write (static_cast<const char*> (state.getData()) + own.getSize(), state.getSize() - own.getSize());
    return out.getMemoryBlock();
}

struct Fixture
{
    std::unique_ptr<SdkHost> host;
    vorlhost::XScreen* screen = nullptr;
    EditorPoints points;

    bool open (const EditorPoints& p, juce::String& error)
    {
        points = p;
        host = SdkHost::load (juce::File (VORL_BUNDLE_PATH), error);
        if (host == nullptr || ! host->openView ({ 0, 0 }, error))
            return false;
        // A fresh instance, as a host adds the plug-in: no restore has told the plug-in what the
        // host has.
        screen = vorlhost::XScreen::get (error);
        host->runEventLoop (100);
        return screen != nullptr && host->processAudio (1);
    }

    juce::Point<int> onScreen (juce::Point<int> inEditor) const
    {
        return host->getViewScreenBounds().getPosition() + inEditor;
    }

    void move (juce::Point<int> screenPosition, int ms = 40)
    {
        screen->movePointer (screenPosition);
        host->runEventLoop (ms);
    }

    void button (bool down, int ms = 80)
    {
        screen->setButton (1, down);
        host->runEventLoop (ms);
    }

    // A drag from a point in the editor, in six steps of the offset, the host's loop running.
    void drag (juce::Point<int> inEditor, juce::Point<int> step)
    {
        const auto start = onScreen (inEditor);
        move (start, 80);
        button (true);
        for (int i = 1; i <= 6; ++i)
            move (start + step * i);
        button (false, 300);
    }

    void clickAtScreen (juce::Point<int> screenPosition)
    {
        move (screenPosition, 80);
        button (true);
        button (false, 300);
    }

    void click (juce::Point<int> inEditor) { clickAtScreen (onScreen (inEditor)); }

    void doubleClick (juce::Point<int> inEditor)
    {
        move (onScreen (inEditor), 80);
        button (true, 30);
        button (false, 30);
        button (true, 30);
        button (false, 300);
    }

    void altDragMidPosition()
    {
        const HeldKey alt (*screen, "Alt_L");
        EXPECT_TRUE (alt.isDown());
        host->runEventLoop (50);
        drag (points.midPosition, { 0, -4 });
    }

    void typeKeys (std::initializer_list<const char*> keys)
    {
        for (const auto* key : keys)
        {
            EXPECT_TRUE (screen->pressKey (key)) << key;
            host->runEventLoop (60);
        }
        host->runEventLoop (300);
    }
};

// Whether an edit reaches the host as parameter edits (begin, perform, end).
enum class Edits
{
    none,
    some,
    any // undo tells the host every parameter's value again
};

// One kind of edit: what comes before it (its calls not counted), the edit, what the host must
// have heard of it and what the saved state shows after it.
struct EditCase
{
    const char* label;
    std::function<void (Fixture&)> before;
    std::function<void (Fixture&)> edit;
    int dirties; // setDirty calls the edit brings
    Edits edits;
    std::function<void (const Saved&)> check;
};

void PrintTo (const EditCase& c, std::ostream* os) { *os << c.label; }

const EditCase editCases[] = {
    { "an Alt-drag on Mid Position sets its Vary range", {},
      [] (Fixture& f) { f.altDragMidPosition(); }, 1, Edits::none,
      [] (const Saved& s) { EXPECT_GT (s.midPosVary, 0.05); } },
    { "a Vary rate picked in its box", {},
      [] (Fixture& f)
      {
          f.click (f.points.rateBox);
          f.host->runEventLoop (200);
          f.clickAtScreen (f.onScreen (f.points.rateBoxTopLeft) + f.points.pickedRateFromBox);
      },
      1, Edits::none, [] (const Saved& s) { EXPECT_EQ (s.varyRate, pickedRate()); } },
    { "the Random amount typed", {},
      [] (Fixture& f)
      {
          f.doubleClick (f.points.amount);
          f.typeKeys ({ "BackSpace", "BackSpace", "BackSpace", "BackSpace", "5", "5", "Return" });
      },
      1, Edits::none, [] (const Saved& s) { EXPECT_NEAR (s.randomAmount, 0.55, 1.0e-6); } },
    { "Undo of a Vary range", [] (Fixture& f) { f.altDragMidPosition(); },
      [] (Fixture& f) { f.click (f.points.undo); }, 1, Edits::any,
      [] (const Saved& s) { EXPECT_EQ (s.midPosVary, 0.0); } },
    { "the next program picked in the editor", {},
      [] (Fixture& f) { f.click (f.points.nextProgram); }, 1, Edits::some,
      [] (const Saved& s) { EXPECT_EQ (s.program, 1); } },
    { "a plain drag on Low Position", {},
      [] (Fixture& f) { f.drag (f.points.lowPosition, { 10, 0 }); }, 0, Edits::some, {} },
    { "Random, which moves parameters alone", {},
      [] (Fixture& f) { f.click (f.points.random); }, 0, Edits::some, {} },
    { "another modulator shown, the window resized", {},
      [] (Fixture& f)
      {
          f.click (f.points.otherModulator);
          const auto size = f.host->getViewSize();
          EXPECT_TRUE (f.host->setViewSize (size.getWidth() * 5 / 4, size.getHeight() * 5 / 4));
          f.host->runEventLoop (400);
      },
      0, Edits::none, [] (const Saved& s) { EXPECT_EQ (s.midPosVary, 0.0); } },
    { "the host picks a program, after a Vary range", [] (Fixture& f) { f.altDragMidPosition(); },
      [] (Fixture& f)
      {
          EXPECT_TRUE (f.host->setProgram (3));
          f.host->runEventLoop (400);
      },
      0, Edits::none, [] (const Saved& s) { EXPECT_EQ (s.program, 3); EXPECT_EQ (s.midPosVary, 0.0); } },
    // Random afterwards compares the state with what the host has.
    { "the host picks a program on a worker thread, then Random", {},
      [] (Fixture& f)
      {
          std::thread worker ([&f] { EXPECT_TRUE (f.host->setProgram (2)); });
          worker.join();
          f.host->runEventLoop (400);
          f.click (f.points.random);
      },
      0, Edits::some, [] (const Saved& s) { EXPECT_EQ (s.program, 2); } },
    { "the host restores a state with a Vary range and another Random amount, then Random", {},
      [] (Fixture& f)
      {
          const auto state = withOwnState (f.host->getState(), [] (juce::XmlElement& xml)
          {
              xml.setAttribute ("randomAmount", 0.8);
              auto* vary = xml.getChildByName ("VARY");
              if (vary == nullptr)
                  vary = xml.createNewChildElement ("VARY");
              vary->setAttribute ("midPos", 0.25);
          });
          EXPECT_TRUE (f.host->setState (state));
          f.host->runEventLoop (400);
          f.click (f.points.random);
      },
      0, Edits::some,
      [] (const Saved& s) { EXPECT_NEAR (s.midPosVary, 0.25, 1.0e-6); EXPECT_NEAR (s.randomAmount, 0.8, 1.0e-6); } },
};

class EditorDirtyState : public ::testing::TestWithParam<EditCase> {};

TEST_P (EditorDirtyState, TheHostHearsOfEveryChangeOfTheSavedStateOnceAndOfNothingElse)
{
    const auto& c = GetParam();
    const auto points = editorPoints();
    ASSERT_TRUE (points.has_value()) << "the editor's controls were not found";

    Fixture f;
    juce::String error;
    ASSERT_TRUE (f.open (*points, error)) << error;
    if (! f.screen->hasPointerControl())
        GTEST_SKIP() << "the display has no XTEST extension";

    if (c.before)
        c.before (f);
    f.host->runEventLoop (200);
    f.host->clearCalls();

    c.edit (f);
    f.host->runEventLoop (200);

    const auto calls = f.host->getCalls();
    const auto after = saved (*f.host);
    EXPECT_EQ (calls.dirties, c.dirties);
    if (c.edits == Edits::some)
    {
        EXPECT_GT (calls.begins, 0);
        EXPECT_GT (calls.performs, 0);
    }
    if (c.edits == Edits::none)
        EXPECT_EQ (calls.begins + calls.performs + calls.ends, 0) << "no parameter changed";
    EXPECT_EQ (calls.begins, calls.ends);
    EXPECT_EQ (calls.reenteredRestarts + calls.reenteredEdits, 0);
    EXPECT_EQ (calls.offUiThread, 0);
    if (c.check)
        c.check (after);
    f.screen->movePointer ({ 1900, 1190 });
}

INSTANTIATE_TEST_SUITE_P (Edits, EditorDirtyState, ::testing::ValuesIn (editCases),
                          [] (const auto& info) { return "Case" + std::to_string (info.index); });

//==============================================================================
// The same in this process, counting what the processor hands the wrapper: each edit tells it
// once, when the edit ends, however many steps a drag takes, and only when the state beside the
// parameters changed.
struct DirtyCount : juce::AudioProcessorListener
{
    int count = 0;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        count += details.nonParameterStateChanged ? 1 : 0;
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
};

struct InProcess
{
    InProcess() { f.processor->addListener (&dirty); }
    ~InProcess() { f.processor->removeListener (&dirty); }

    halvane::ModKnob& knob (int j) { return *f.editor->getTargetKnob (j); }

    tessary::GenericEditor& generic()
    {
        if (genericEditor == nullptr)
            genericEditor = std::make_unique<tessary::GenericEditor> (*f.processor);
        return *genericEditor;
    }

    tessary::Knob* genericVaryKnob()
    {
        for (auto* control : generic().getControls())
            if (auto* k = dynamic_cast<tessary::Knob*> (control); k != nullptr && k->getSlider().isVaryEditingAvailable())
                return k;
        return nullptr;
    }

    void altDragKnob (int j)
    {
        peditortest::Mouse mouse (knob (j));
        mouse.modifiers = juce::ModifierKeys::altModifier;
        const auto centre = knob (j).getCentre();
        mouse.dragBy (centre, { 0.0f, -60.0f });
    }

    peditortest::EditorFixture f;
    DirtyCount dirty;
    std::unique_ptr<tessary::GenericEditor> genericEditor;
};

struct InProcessCase
{
    const char* label;
    std::function<void (InProcess&)> before, edit;
    int told;
};

void PrintTo (const InProcessCase& c, std::ostream* os) { *os << c.label; }

const InProcessCase inProcessCases[] = {
    { "an Alt-drag of a target knob in six steps", {}, [] (InProcess& p) { p.altDragKnob (1); }, 1 },
    { "an Alt-double-click that clears a knob's range", [] (InProcess& p) { p.altDragKnob (1); },
      [] (InProcess& p)
      {
          peditortest::Mouse mouse (p.knob (1));
          mouse.modifiers = juce::ModifierKeys::altModifier;
          mouse.doubleClick (p.knob (1).getCentre());
          EXPECT_EQ (p.f.processor->vary.range (p.knob (1).varyIndex()), 0.0f);
      },
      1 },
    { "an Alt-double-click on a knob without a range", {},
      [] (InProcess& p)
      {
          peditortest::Mouse mouse (p.knob (1));
          mouse.modifiers = juce::ModifierKeys::altModifier;
          mouse.doubleClick (p.knob (1).getCentre());
      },
      0 },
    { "redo of a Vary range", [] (InProcess& p) { p.altDragKnob (4); p.f.processor->undo(); },
      [] (InProcess& p) { p.f.processor->redo(); }, 1 },
    { "an Alt-drag of the generic editor's Vary knob", {},
      [] (InProcess& p)
      {
          auto* knob = p.genericVaryKnob();
          ASSERT_NE (knob, nullptr);
          peditortest::Mouse mouse (knob->getSlider());
          mouse.modifiers = juce::ModifierKeys::altModifier;
          mouse.dragBy (knob->getSlider().getLocalBounds().getCentre().toFloat(), { 0.0f, -60.0f });
      },
      1 },
    { "a drag of the generic editor's Random amount in six steps", {},
      [] (InProcess& p)
      {
          auto& slider = p.generic().getRandomBar().getAmountSlider();
          const auto before = slider.getValue();
          peditortest::Mouse mouse (slider);
          mouse.dragBy (slider.getLocalBounds().getCentre().toFloat(), { 40.0f, 0.0f });
          EXPECT_NE (slider.getValue(), before);
      },
      1 },
    { "the Random amount it already has, typed", {},
      [] (InProcess& p)
      {
          auto& label = p.f.editor->getRandomBar().getAmountLabel();
          label.setText ("30 %", juce::sendNotificationSync);
      },
      0 },
    { "a preset saved under a name of its own", {},
      [] (InProcess& p) { EXPECT_TRUE (p.f.editor->getPresetBar().savePreset ("Marsh", "User").wasOk()); }, 1 },
    { "another modulator shown", {}, [] (InProcess& p) { p.f.editor->selectModulator (6); }, 0 },
};

class EditorDirtyStateInProcess : public ::testing::TestWithParam<InProcessCase> {};

TEST_P (EditorDirtyStateInProcess, AnEditTellsOnceWhenItEndsAndOnlyWhenTheStateChanged)
{
    const auto& c = GetParam();
    InProcess p;
    if (c.before)
        c.before (p);
    p.dirty.count = 0;
    c.edit (p);
    vorltest::pump (30);
    EXPECT_EQ (p.dirty.count, c.told);
}

INSTANTIATE_TEST_SUITE_P (Edits, EditorDirtyStateInProcess, ::testing::ValuesIn (inProcessCases),
                          [] (const auto& info) { return "Case" + std::to_string (info.index); });

} // namespace
