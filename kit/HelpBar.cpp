/*
 * Reads and writes the named values that editors store in a component's property set, and builds
 * the help bar from them. resolveHelp walks from the component under the mouse up to the editor.
 * It takes help from the first explicit help name or non-empty tooltip it meets, the value text
 * from the nearest slider, and a button or combo box title as a last resort. It then looks up a
 * generic text by keyword when no text was found. HelpBar polls that result on a timer, repaints
 * only when it changes, and uses a mouse listener on the editor to restart the poll after it has
 * stopped.
 */
#include "kit/HelpBar.h"

#include "kit/Theme.h"

namespace vx
{

//==============================================================================
bool hasProperty (const juce::Component& c, const juce::Identifier& key)
{
    // Presence only: a key stored with an empty string or a false value still counts as present.
    return c.getProperties().contains (key);
}

bool propertyBool (const juce::Component& c, const juce::Identifier& key, bool whenAbsent)
{
    // A value stored under another type goes through juce::var's own conversion; it never falls
    // back to whenAbsent.
    if (auto* v = c.getProperties().getVarPointer (key))
        return static_cast<bool> (*v);
    return whenAbsent;
}

int propertyInt (const juce::Component& c, const juce::Identifier& key, int whenAbsent)
{
    if (auto* v = c.getProperties().getVarPointer (key))
        return static_cast<int> (*v);
    return whenAbsent;
}

double propertyDouble (const juce::Component& c, const juce::Identifier& key, double whenAbsent)
{
    if (auto* v = c.getProperties().getVarPointer (key))
        return static_cast<double> (*v);
    return whenAbsent;
}

juce::String propertyString (const juce::Component& c, const juce::Identifier& key, const juce::String& whenAbsent)
{
    if (auto* v = c.getProperties().getVarPointer (key))
        return v->toString();
    return whenAbsent;
}

// Worked example: colourToVar stores 0xff102030 as the int -15720400. Widening gives int64
// -15720400, and the uint32 cast gives back 0xff102030.
juce::Colour colourFromVar (const juce::var& v)
{
    // An ARGB word above 0x7fffffff arrives as a negative int or as an int64; both truncate to
    // the same 32 bits.
    return juce::Colour (static_cast<juce::uint32> (static_cast<juce::int64> (v)));
}

// Opaque colours have the top bit set, so they are stored as negative ints; colourFromVar undoes
// this.
juce::var colourToVar (juce::Colour colour)
{
    return juce::var (static_cast<int> (colour.getARGB()));
}

juce::Colour propertyColour (const juce::Component& c, const juce::Identifier& key, juce::Colour whenAbsent)
{
    if (auto* v = c.getProperties().getVarPointer (key))
        return colourFromVar (*v);
    return whenAbsent;
}

// An empty title still creates the key, so resolveHelp stops its walk here and the title falls
// through to the slider, button or combo fallbacks.
void setHelp (juce::Component& component, const juce::String& title, const juce::String& text)
{
    auto& p = component.getProperties();
    p.set (props::helpName, title);
    p.set (props::helpText, text);
}

//==============================================================================
namespace
{
// Keywords must be lower-case, because they are searched for in a lower-cased title.
struct GenericHelp
{
    const char* keyword;
    const char* text;
};

// Searched in order: a name holding two keywords takes the earlier row ("rev mix" before "mix").
constexpr GenericHelp genericHelpTable[] = {
    { "pre-delay",      "Time before the reverb starts" },
    { "predelay",       "Time before the reverb starts" },
    { "pitch drift",    "Slow wandering of the pitch" },
    { "pitch rand",     "Random pitch change per grain or note" },
    { "key track",      "How much the filter follows the played note" },
    { "keytrack",       "How much the filter follows the played note" },
    { "random",         "Random variation" },
    { "rev size",       "Size of the reverb space" },
    { "rev damp",       "Softening of the reverb's high end" },
    { "rev width",      "Stereo width of the reverb" },
    { "rev mix",        "Balance between the dry signal and the reverb" },
    { "reverb",         "Amount of reverb" },
    { "delay time",     "Time between the echoes" },
    { "delay mix",      "Balance between the dry signal and the echoes" },
    { "delay feedback", "How much of each echo returns as the next" },
    { "feedback",       "How much of the output returns to the input" },
    { "lfo depth",      "How much the LFO moves its target" },
    { "lfo rate",       "Speed of the LFO" },
    { "depth",          "Amount of modulation" },
    { "rate",           "Speed" },
    { "attack",         "Time to fade in after a note starts" },
    { "decay",          "Time to fall to the sustain level" },
    { "sustain",        "Level held while the note is down" },
    { "release",        "Time to fade out after the note ends" },
    { "hold",           "Time held at full level" },
    { "cutoff",         "Filter cutoff frequency" },
    { "resonance",      "Emphasis around the cutoff frequency" },
    { "reso",           "Emphasis around the cutoff frequency" },
    { "high-pass",      "Removes the lows below the cutoff" },
    { "highpass",       "Removes the lows below the cutoff" },
    { "low-pass",       "Removes the highs above the cutoff" },
    { "lowpass",        "Removes the highs above the cutoff" },
    { "lp / hp",        "Choose a low-pass or high-pass filter" },
    { "low cut",        "Removes the lowest frequencies" },
    { "high cut",       "Removes the highest frequencies" },
    { "filter",         "Tone shaping filter" },
    { "drive",          "Amount of saturation" },
    { "saturation",     "Warm harmonic distortion" },
    { "crush",          "Lo-fi bit reduction" },
    { "bits",           "Bit depth of the signal" },
    { "downsample",     "Lowers the sample rate for a grainy sound" },
    { "dry/wet",        "Balance between the dry and processed signal" },
    { "dry / wet",      "Balance between the dry and processed signal" },
    { "mix",            "Balance between the dry and processed signal" },
    { "master",         "Output level" },
    { "output",         "Output level" },
    { "input",          "Input level" },
    { "gain",           "Level" },
    { "volume",         "Level" },
    { "level",          "Level" },
    { "pan",            "Stereo position" },
    { "width",          "Stereo width" },
    { "spread",         "Stereo spread" },
    { "fine",           "Fine tuning in cents" },
    { "octave",         "Pitch shift in octaves" },
    { "transpose",      "Pitch shift in semitones" },
    { "pitch",          "Pitch" },
    { "tune",           "Tuning" },
    { "glide",          "Time to slide between notes" },
    { "velocity",       "How much playing strength matters" },
    { "voices",         "Number of voices" },
    { "density",        "How many grains or events play at once" },
    { "size",           "Size" },
    { "spray",          "Random spread of the grain start" },
    { "position",       "Playback position" },
    { "scan",           "Speed of movement through the sample" },
    { "window",         "Shape of each grain's envelope" },
    { "reverse",        "Plays backwards" },
    { "loop",           "Repeats the section" },
    { "sync",           "Lock the timing to the host tempo" },
    { "division",       "Timing as a note value" },
    { "div",            "Timing as a note value" },
    { "duty",           "Share of each cycle that is on" },
    { "gate",           "Cuts the sound below the threshold" },
    { "shutter",        "Rhythmic chopping of the sound" },
    { "tape",           "Tape colour and wobble" },
    { "vinyl",          "Vinyl crackle and wear" },
    { "grain",          "Length of each grain" },
    { "chance",         "Probability that an event plays" },
    { "intensity",      "Strength of the effect" },
    { "slices",         "Number of slices" },
    { "smooth",         "Smooths sudden changes" },
    { "morph",          "Blends between the shapes" },
    { "freeze",         "Holds the current sound" },
    { "mono",           "Sums the signal to mono" },
    { "choke",          "Stops the previous note when a new one starts" },
    { "sensitiv",       "How strongly the input is followed" },
    { "threshold",      "Level where the effect starts to act" },
    { "time",           "Time" },
    { "amount",         "Amount" },
};

// Adding or removing a row breaks the build until this count is changed to match.
static_assert (std::size (genericHelpTable) == 90, "the generic help table has 90 rows");

// An empty result tells resolveHelp to use the tooltip itself as the title.
juce::String tooltipTitle (const juce::Component& c)
{
    if (c.getName().isNotEmpty())
        return c.getName();
    if (auto* button = dynamic_cast<const juce::Button*> (&c))
        return button->getButtonText();
    return {};
}
} // namespace

// Example: "Filter Cutoff" lowers to "filter cutoff". The "cutoff" row comes before "filter", so
// the result is "Filter cutoff frequency".
juce::String genericHelpText (const juce::String& title)
{
    const auto lower = title.toLowerCase();
    for (const auto& row : genericHelpTable)
        if (lower.contains (row.keyword))
            return row.text;
    return {};
}

HelpContent resolveHelp (const juce::Component* editor, const juce::Component* underMouse)
{
    HelpContent h;

    // A component outside the editor, such as one in another window, yields empty help, and the
    // bar paints its default text.
    if (editor == nullptr || underMouse == nullptr
        || ! (underMouse == editor || editor->isParentOf (underMouse)))
        return h;

    // The nearest slider on the walk is kept even when a help name or tooltip on an ancestor ends
    // the walk, so a panel's help can show with the slider's value.
    const juce::Slider* slider = nullptr;

    // The editor itself is never examined, so a help name or tooltip set on the editor is ignored.
    // When underMouse is the editor, this loop does not run.
    for (auto* c = underMouse; c != nullptr && c != editor; c = c->getParentComponent())
    {
        if (slider == nullptr)
            slider = dynamic_cast<const juce::Slider*> (c);

        // The slider check above runs first, so a slider that carries its own help name is still
        // remembered for its value.
        if (hasProperty (*c, props::helpName))
        {
            h.title = propertyString (*c, props::helpName);
            h.text = propertyString (*c, props::helpText);
            break;
        }

        // An empty tooltip does not end the walk; the search goes on to the parent.
        if (auto* tip = dynamic_cast<const juce::TooltipClient*> (c))
        {
            // getTooltip is not const in JUCE's interface; reading it changes nothing.
            const auto tooltip = const_cast<juce::TooltipClient*> (tip)->getTooltip();
            if (tooltip.isNotEmpty())
            {
                h.title = tooltipTitle (*c);
                h.text = tooltip;
                // With no name or button text to use, the tooltip becomes the title, and the text
                // is cleared so the generic lookup below can fill it.
                if (h.title.isEmpty())
                {
                    h.title = tooltip;
                    h.text = {};
                }
                break;
            }
        }
    }

    // This runs whatever ended the walk. The slider's name is used only when no title was found,
    // but its value text is always taken.
    if (slider != nullptr)
    {
        if (h.title.isEmpty())
            h.title = slider->getName();
        // getTextFromValue is not const in JUCE's interface; it reads only.
        auto* s = const_cast<juce::Slider*> (slider);
        h.valueText = s->getTextFromValue (s->getValue());
    }

    // A second walk from the bottom. It stops at the first button or combo box that yields a
    // title. A button with both text and name empty yields nothing, and the walk moves on.
    if (h.title.isEmpty() && underMouse != editor)
    {
        for (auto* c = underMouse; c != nullptr && c != editor && h.title.isEmpty(); c = c->getParentComponent())
        {
            if (auto* button = dynamic_cast<const juce::Button*> (c))
            {
                h.title = button->getButtonText().isNotEmpty() ? button->getButtonText() : button->getName();
            }
            else if (auto* combo = dynamic_cast<const juce::ComboBox*> (c))
            {
                // A combo box always yields a title and replaces any slider value text with its
                // displayed item.
                h.title = combo->getName().isNotEmpty() ? combo->getName() : juce::String ("Choice");
                h.valueText = combo->getText();
            }
        }
    }

    // Case is set after every source has had its turn; genericHelpText lower-cases the title
    // anyway, so this does not affect the lookup.
    h.title = displayCase (h.title);

    // The generic text also fills the tooltip-as-title case cleared above.
    if (h.text.isEmpty() && h.title.isNotEmpty())
        h.text = genericHelpText (h.title);

    return h;
}

//==============================================================================
HelpBar::HelpBar()
{
    // Polling starts before any parent exists. A first tick without a parent resolves empty help
    // and stops the timer unless a modal component is up.
    setInterceptsMouseClicks (false, false);
    startTimer (pollIntervalMs);
}

// The listener is removed only if the watched editor still exists, because the SafePointer is null
// once that editor has been deleted.
HelpBar::~HelpBar()
{
    stopTimer();
    watchEditor (nullptr);
}

// This is called on any hierarchy change, including moves further up the tree. The comparison
// avoids re-registering the listener on the same editor.
void HelpBar::parentHierarchyChanged()
{
    if (getParentComponent() != watchedEditor.getComponent())
    {
        watchEditor (getParentComponent());
        startPolling();
    }
}

// Registering with nested events on means moves over any child of the editor reach mouseWatch, not
// just moves over the editor's own area.
void HelpBar::watchEditor (juce::Component* editor)
{
    if (auto* old = watchedEditor.getComponent())
        old->removeMouseListener (&mouseWatch);

    watchedEditor = editor;
    if (editor != nullptr)
        editor->addMouseListener (&mouseWatch, true);
}

// windowHidden also blocks startPolling, so mouse events from the watcher cannot restart the poll
// while the window is hidden.
void HelpBar::windowShownChanged (bool shown)
{
    windowHidden = ! shown;
    if (shown)
        startPolling();
    else
        stopTimer();
}

// Starting a JUCE timer that is already running resets its countdown. Without the running check,
// steady mouse movement would keep postponing the tick.
void HelpBar::startPolling()
{
    if (! windowHidden && ! isTimerRunning())
        startTimer (pollIntervalMs);
}

// The parent is taken as the editor. Because all three strings are compared, a value change on the
// same slider also triggers a repaint, while an idle mouse causes none.
bool HelpBar::showHelpFor (const juce::Component* underMouse)
{
    auto h = resolveHelp (getParentComponent(), underMouse);

    if (h == shown)
        return false;

    shown = std::move (h);
    repaint();
    return true;
}

void HelpBar::timerCallback()
{
    const juce::MouseInputSource* source = nullptr;
    auto& desktop = juce::Desktop::getInstance();

    // A real mouse is preferred over touch or pen sources, whose last position may be stale.
    for (int i = 0; i < desktop.getNumMouseSources(); ++i)
    {
        auto* s = desktop.getMouseSource (i);
        if (s != nullptr && s->isMouse())
        {
            source = s;
            break;
        }
    }

    // With no mouse-type source, the first source is used instead.
    if (source == nullptr && desktop.getNumMouseSources() > 0)
        source = desktop.getMouseSource (0);

    const auto* underMouse = source != nullptr ? source->getComponentUnderMouse() : nullptr;
    showHelpFor (underMouse);

    const auto* editor = getParentComponent();
    const bool inEditor = editor != nullptr && underMouse != nullptr
                          && (underMouse == editor || editor->isParentOf (underMouse));
    // showHelpFor has already run for this position, so by the time the timer stops, the bar shows
    // the empty help for outside the editor.
    if (inEditor || juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        startPolling();
    else
        stopTimer();
}

void HelpBar::paint (juce::Graphics& g)
{
    // Every size below is a base pixel size multiplied by the scale s.
    const auto W = static_cast<float> (getWidth());
    const auto H = static_cast<float> (getHeight());
    const auto s = scale;

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRect (getLocalBounds().toFloat());

    g.setColour (colours::accentBright.withAlpha (0.12f));
    // The top hairline is 0.75 px at scale 1, raised to 1 px so it stays visible.
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, W, juce::jmax (0.75f * s, 1.0f)));

    // The "i" badge.
    const auto d = juce::jmin (14.0f * s, 0.55f * H);
    const juce::Rectangle<float> badge (14.0f * s, 0.5f * H - 0.5f * d, d, d);
    g.setColour (colours::textSoft);
    g.fillEllipse (badge);
    g.setColour (colours::helpBar);
    g.setFont (archivoFont (0.78f * d, true));
    g.drawText ("i", badge, juce::Justification::centred, false);

    // The resize grip in the bottom-right corner.
    if (showsGrip)
    {
        g.setColour (colours::textSoft.withAlpha ((juce::uint8) 153));
        for (int i = 0; i < 3; ++i)
        {
            // Three diagonal strokes at a = 5, 9 and 13 (times s). Each runs from (W - a, H - 3s)
            // to (W - 3s, H - a), parallel to the corner.
            const auto a = (4.0f * (float) i + 5.0f) * s;
            const auto b = 3.0f * s;
            g.drawLine (W - a, H - b, W - b, H - a, juce::jmax (1.3f * s, 1.0f));
        }
    }

    // At s = 1 and d = 11 the text starts at x = 35. The last 28·s pixels are kept clear for the
    // grip, and room is never negative.
    auto x = 14.0f * s + d + 10.0f * s;
    auto room = juce::jmax (juce::jmax (W - x, 0.0f) - 28.0f * s, 0.0f);
    const auto baseFont = archivoFont (juce::jmin (0.5f * H, 12.5f * s));

    // Default text is shown only when no title was resolved; a text without a title is never
    // drawn.
    if (shown.title.isEmpty())
    {
        g.setColour (colours::textSoft);
        g.setFont (baseFont);
        g.drawText (defaultText, juce::Rectangle<float> (x, 0.0f, room, H), juce::Justification::centredLeft, true);
        return;
    }

    const auto titleFont = archivoFont (baseFont.getHeight(), true);
    g.setFont (titleFont);

    // One clipped run in the title font, as wide as it needs (at most the room left), then a gap.
    const auto drawRun = [&] (const juce::String& run, juce::Colour colour, float gapAfter)
    {
        // The 2 px slack keeps the last glyph from clipping. Once room reaches 0, later runs get
        // zero width and vanish instead of overflowing.
        const auto w = juce::jmin (room, titleFont.getStringWidthFloat (run) + 2.0f);
        g.setColour (colour);
        g.drawText (run, juce::Rectangle<float> (x, 0.0f, w, H), juce::Justification::centredLeft, false);
        x += w;
        room -= w;

        const auto gap = juce::jmin (room, gapAfter * s);
        x += gap;
        room -= gap;
    };

    drawRun (shown.title, colours::accentBright, 10.0f);

    if (shown.valueText.isNotEmpty())
        drawRun (shown.valueText, colours::textStrong, 12.0f);

    g.setColour (colours::textSoft);
    g.setFont (baseFont);
    // Only the help text gets ellipses; the title and value runs are cut off at their width.
    g.drawText (shown.text, juce::Rectangle<float> (x, 0.0f, room, H), juce::Justification::centredLeft, true);
}

} // namespace vx
