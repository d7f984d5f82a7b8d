/*
 * Builds the product editor on the layout-driven base: each view is registered under a cell name
 * from makeEditorLayout, then the initial modulator is selected, the layout initialised and a 33
 * ms clocked timer started. The modulator section is rebuilt on every selection: selectModulator
 * deletes the previous controls, creates one per modulatorCellTable entry, re-resolves the six
 * toggledControls and points shapeValue and syncValue at the new modulator's parameters. refresh
 * then shows or hides those six controls from the shape and sync values, doing work only when
 * their case changes. The modulator controls live outside the base, so layoutContent places them
 * itself.
 */
#include "product/editor/HalvaneEditor.h"

#include "framework/editor/HelpTexts.h"
#include "kit/ChoiceButtons.h"
#include "kit/HelpBar.h"
#include "kit/IconButton.h"
#include "kit/Painters.h"
#include "product/editor/CrossoverSpectrum.h"
#include "product/editor/EditorLayout.h"
#include "product/editor/ModKnob.h"
#include "product/editor/OrbitStage.h"
#include "product/editor/StereoTools.h"
#include "product/processor/ParameterLayout.h"

#include <cmath>
#include <iterator>

namespace halvane
{

namespace
{
    // The Shape value meaning envelope mode; refresh truncates the shape parameter's value to int
    // before comparing.
    constexpr int envelopeShape = 8;

    // Pairs a parameter ID suffix with the cell its control goes in; the full ID is the target's
    // base ID followed by the suffix.
    struct ModulatorCell
    {
        const char* suffix;
        const char* cell;
    };

    // selectModulator makes one control per entry, skipping any whose parameter does not exist.
    constexpr ModulatorCell modulatorCellTable[] = {
        { "Rate", "m_rate" }, { "Depth", "m_depth" }, { "Phase", "m_phase" }, { "Att", "m_att" },
        { "Rel", "m_rel" },   { "Sync", "m_sync" },   { "Shape", "m_shape" }, { "Div", "m_div" },
    };

    // The cells that the shape and the sync switch show or hide, in the order of
    // HalvaneEditor::toggledControls.
    constexpr const char* toggledCells[] = { "m_rate", "m_div", "m_phase", "m_sync", "m_att", "m_rel" };

    // An empty name yields an empty string.
    juce::String firstLetter (const char* name)
    {
        return juce::String (name).substring (0, 1);
    }

    // For j = 5: band j / 3 = 1 and target j % 3 = 2, giving band 1's first letter and target 2's
    // name around the separators.
    juce::String modulatorTitle (int j)
    {
        return juce::String::fromUTF8 ("Mod \xc2\xb7 ") + firstLetter (bandNames[j / 3])
             + juce::String::fromUTF8 (" \xe2\x86\x92 ") + targetNames[j % 3];
    }
} // namespace

HalvaneEditor::HalvaneEditor (HalvaneProcessor& p)
    : effect_layout::Editor (p, makeEditorLayout(), {}),
      processor (p),
      tap (p)
{
    // Views.
    addView ("spectrum", std::make_unique<CrossoverSpectrum> (processor, tap));
    // Kept so selectModulator can tell the preview which modulator it shows.
    modPreview = addView ("mod-preview", std::make_unique<ModPreview> (processor));

    auto* stage = addView ("field", std::make_unique<OrbitStage> (processor));
    vx::setHelp (*stage, "Stereo stage",
                 juce::String::fromUTF8 ("Ogni banda \xc3\xa8 un'orbita (L dentro, H fuori): l'arco acceso \xc3\xa8 la sua "
                                         "larghezza reale, centrata sulla posizione reale dopo la modulazione; la luce "
                                         "segue il livello della banda"));

    auto* meter = addView ("meter", std::make_unique<OutputMeter> (tap));
    vx::setHelp (*meter, "Output", "Livello di picco reale delle uscite L e R e correlazione reale (zero al centro)");

    for (int band = 0; band < 3; ++band)
        createBand (band);

    // The modulator matrix.
    for (int j = 0; j < numModulators; ++j)
    {
        // For j = 4 the label is band 1's first letter, " / ", then target 1's name.
        auto button = std::make_unique<juce::TextButton> (firstLetter (bandNames[j / 3]) + " / " + targetNames[j % 3]);
        button->setClickingTogglesState (false);
        // The click only selects; selectModulator sets the toggle state of every button, so the
        // click itself must not toggle.
        button->onClick = [this, j] { selectModulator (j); };
        selectButtons[(size_t) j] = addView ("select" + juce::String (j), std::move (button));
    }

    stereoTools = addView ("stereo-tools", std::make_unique<StereoTools> (processor));
    // Spread and Zero both go through setPhases, which makes each one undo step.
    stereoTools->getSpreadButton().onClick = [this] { setPhases (true); };
    stereoTools->getZeroButton().onClick = [this] { setPhases (false); };

    // Runs after the knobs and matrix buttons exist, since it sets their selected and toggle
    // states, and creates the modulator section's controls.
    selectModulator (initialModulator);
    initialiseLayout (result);
    refreshTimer.startTimer (33);
    // An immediate refresh makes the section's visible controls match the current shape and sync
    // before the first tick.
    refresh();
}

HalvaneEditor::~HalvaneEditor()
{
    // Stopped first so no refresh reaches controls that are being destroyed.
    refreshTimer.stopTimer();
    // The raw-pointer map is emptied before the OwnedArray deletes the controls it points at.
    modulatorCells.clear();
    modulatorControls.clear();
    // The views go before the tap that the spectrum and the meter read.
    ownedViews.clear();
}

void HalvaneEditor::addViewComponent (const juce::String& cell, std::unique_ptr<juce::Component> component)
{
    // The base only learns where the component goes; ownership stays in ownedViews.
    registerCellComponent (cell, *component);
    addAndMakeVisible (*component);
    ownedViews.push_back (std::move (component));
}

void HalvaneEditor::createBand (int band)
{
    // bandIds[band] prefixes the band's state, dice and reset cells, the same keys as the layout's
    // lanes.
    const juce::String key (bandIds[band]);

    for (int target = 0; target < 3; ++target)
    {
        const int j = 3 * band + target;
        auto knob = std::make_unique<ModKnob> (processor, band, target,
                                               [this] (int b, int t) { selectModulator (3 * b + t); });
        const auto title = juce::String (bandNames[band]) + " " + targetNames[target];
        knob->setTitle (title);
        // The help text combines the target parameter's product help with the knob's drag and
        // click gestures.
        vx::setHelp (*knob, title,
                     tessary::getHelpText (tessary::helpProductKey, targetParameterId (band, target))
                         + ". Drag the ring to set the modulation depth, Alt+drag the knob for a random range, "
                           "click the chip to edit the modulator");
        targetKnobs[(size_t) j] = addView ("base_" + juce::String (j), std::move (knob));
    }

    // Solo, Mute, Bypass.
    auto row = std::make_unique<vx::ChoiceButtons> (juce::StringArray { "S", "M", "B" }, true);
    // Only switches whose parameter exists are bound and collected; if none exist, the row is
    // still added but no parameter binding is made for its cell.
    juce::StringArray ids;
    for (int k = 0; k < 3; ++k)
    {
        const auto id = key + switchSuffixes[k];
        if (auto* parameter = processor.valueTreeState.getParameter (id))
        {
            row->bindToggle (k, *parameter);
            ids.add (id);
            if (auto* button = row->getButton (k))
                button->setTooltip (parameter->getName (64));
        }
    }
    if (! ids.isEmpty())
        vx::layout::bindParameters (*row, ids, key + "-state");
    addView (key + "-state", std::move (row));

    auto dice = std::make_unique<vx::IconButton> ("Randomize band", vx::IconButton::dice);
    dice->setTooltip ("Randomize this band");
    vx::setHelp (*dice, "Randomize band", "Varia soltanto questa banda e i suoi tre modulatori");
    dice->onClick = [this, band] { randomizeBand (band); };
    addView (key + "-dice", std::move (dice));

    auto reset = std::make_unique<vx::IconButton> ("Reset band", vx::IconButton::undo);
    reset->setTooltip ("Reset this band");
    vx::setHelp (*reset, "Reset band", "Ripristina questa banda, i suoi modulatori e gli stati Solo/Mute/Bypass");
    reset->onClick = [this, band] { resetBand (band); };
    addView (key + "-reset", std::move (reset));
}

void HalvaneEditor::randomizeBand (int band)
{
    processor.randomizeBand (band);
}

void HalvaneEditor::resetBand (int band)
{
    processor.resetBand (band);
}

//==============================================================================
void HalvaneEditor::createModulatorControl (const juce::String& id, const juce::String& suffix, const juce::String& cell)
{
    // With no parameter, no control is made; the cell stays empty and getModulatorControl returns
    // null for it.
    auto* parameter = processor.valueTreeState.getParameter (id);
    if (parameter == nullptr)
        return;

    // The panel's title names the modulator, so the knobs show the short names ("Rate",
    // "Depth", "Phase", "Attack", "Release"); the full names do not fit their cells.
    const juce::String label = suffix == "Att" ? "Attack" : suffix == "Rel" ? "Release" : suffix;
    // The attack and release cells get role 2, the others role 1.
    const int role = (cell == "m_att" || cell == "m_rel") ? 2 : 1;
    int cellWidth = 0;
    // Width between the rounded edges, matching the rounded cell bounds: x 10.4 and width 20.3
    // give 31 - 10 = 21; 0 when the layout has no such cell.
    if (const auto* layoutCell = result.findCell (cell))
        cellWidth = juce::roundToInt (layoutCell->x + layoutCell->width) - juce::roundToInt (layoutCell->x);

    auto control = makeParameterControl (id, label, cell, true, role, (float) cellWidth);
    // The help names the parameter, without the Vary ending.
    vx::setHelp (*control, parameter->getName (64), tessary::getHelpText (tessary::helpProductKey, id));

    // The map holds a raw pointer for placement and lookup; the OwnedArray owns the control.
    modulatorCells[cell] = control.get();
    addAndMakeVisible (*control);
    modulatorControls.add (control.release());
}

void HalvaneEditor::selectModulator (int j)
{
    // Out-of-range indices are clamped: 12 becomes 8, -1 becomes 0.
    j = juce::jlimit (0, numModulators - 1, j);
    selectedModulator = j;

    // Clearing deletes the previous modulator's controls before new ones with the same cell names
    // are made.
    modulatorCells.clear();
    modulatorControls.clear();

    for (int i = 0; i < numModulators; ++i)
    {
        if (auto* knob = targetKnobs[(size_t) i])
            knob->selected = (i == j);
        if (auto* button = selectButtons[(size_t) i])
            button->setToggleState (i == j, juce::dontSendNotification);
    }

    const auto baseId = targetParameterId (j / 3, j % 3);
    for (const auto& entry : modulatorCellTable)
        createModulatorControl (baseId + entry.suffix, entry.suffix, entry.cell);
    // Must follow the rebuild: the previous pointers were deleted by the clear above.
    for (size_t i = 0; i < toggledControls.size(); ++i)
        toggledControls[i] = getModulatorControl (toggledCells[i]);
    // Forces the next refresh to apply visibility to the new controls even when the (envelope,
    // synced) case equals the previous modulator's.
    shownControls = -1;

    // Looked up by the raw parameter ID; refresh treats a null pointer as not envelope or not
    // synced.
    shapeValue = processor.getValuePointer ((baseId + "Shape").toRawUTF8());
    syncValue = processor.getValuePointer ((baseId + "Sync").toRawUTF8());

    if (auto* panel = result.findPanel ("mod"))
        panel->title = modulatorTitle (j);
    // The section title is part of the cached background, so it must be redrawn.
    invalidateBackground();

    if (modPreview != nullptr)
        modPreview->setSelectedModulator (j);

    // Places the new controls in their cells at the current scale; refresh then sets which of them
    // are visible.
    layoutContent (getContentArea());
    refresh();
    repaint();
}

void HalvaneEditor::setPhases (bool spread)
{
    // One undo action wraps all nine changes; a missing Phase parameter is skipped.
    processor.performWithUndo ([this, spread]
    {
        for (int b = 0; b < 3; ++b)
        {
            for (int t = 0; t < 3; ++t)
            {
                auto* parameter = processor.valueTreeState.getParameter (targetParameterId (b, t) + "Phase");
                if (parameter == nullptr)
                    continue;

                // With spread, each band's three modulators share one phase: band 0 gets 0, band 1
                // gets 120, band 2 gets 240 degrees, snapped to the Phase range.
                const float degrees = spread ? (float) b * 120.0f : 0.0f;
                tessary::setWithGesture (*parameter, parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (degrees)));
            }
        }
    });
}

// Each selection rebuilds the section, so visit sees that modulator's layout state; restoring
// previous rebuilds its controls again as new objects.
void HalvaneEditor::forEachLayoutState (const std::function<void()>& visit)
{
    const int previous = selectedModulator;
    for (int i = 0; i < numModulators; ++i)
    {
        selectModulator (i);
        if (visit)
            visit();
    }
    selectModulator (previous);
}

// The base handles the event first; on showing, the timer restarts only if stopped, and refresh
// runs at once rather than waiting a tick.
void HalvaneEditor::windowShownChanged (bool shown)
{
    effect_layout::Editor::windowShownChanged (shown);
    if (! shown)
        refreshTimer.stopTimer();
    else if (! refreshTimer.isTimerRunning())
    {
        refreshTimer.startTimer (33);
        refresh();
    }
}

//==============================================================================
void HalvaneEditor::refresh()
{
    // The level bars update on every tick, even when the section has no controls.
    if (stereoTools != nullptr)
        stereoTools->refreshLevels();

    // Nothing to show or hide when no modulator control was created.
    if (modulatorCells.empty())
        return;

    const bool envelope = shapeValue != nullptr && (int) shapeValue->load (std::memory_order_relaxed) == envelopeShape;
    const bool synced = syncValue != nullptr && syncValue->load (std::memory_order_relaxed) > 0.5f;
    // The case index: envelope and not synced gives 2, synced without envelope gives 1.
    const int shown = (envelope ? 2 : 0) + (synced ? 1 : 0);
    if (shown == shownControls)
        return;
    shownControls = shown;

    // In the order of toggledCells.
    const bool visible[] = { ! envelope && ! synced, ! envelope && synced, ! envelope, ! envelope, envelope, envelope };
    static_assert (std::size (visible) == std::tuple_size_v<decltype (toggledControls)>);
    // setVisible is called only where a control's visibility actually differs.
    for (size_t i = 0; i < toggledControls.size(); ++i)
        if (auto* control = toggledControls[i]; control != nullptr && control->isVisible() != visible[i])
            control->setVisible (visible[i]);
}

//==============================================================================
void HalvaneEditor::layoutContent (juce::Rectangle<int> content)
{
    // The base lays out its own cells first; the target knobs then get the scale, and the
    // modulator controls, which the base does not know, are placed here.
    effect_layout::Editor::layoutContent (content);

    const float s = getScale();
    for (auto* knob : targetKnobs)
        if (knob != nullptr)
            knob->scale = s;

    placeModulatorControls (s);
}

void HalvaneEditor::placeModulatorControls (float s)
{
    for (const auto& [cell, control] : modulatorCells)
        result.place (*control, cell, s);
}

// The union of the matrix button cells in whole units, grown by 6 left and right and 8 top and
// bottom, then scaled: cells covering 0..90 by 0..60 give (-6, -8, 102, 76) x s.
juce::Rectangle<float> HalvaneEditor::matrixPanelBounds (float s) const
{
    juce::Rectangle<int> area;
    for (int j = 0; j < numModulators; ++j)
    {
        const auto* cell = result.findCell ("select" + juce::String (j));
        if (cell == nullptr)
            continue;

        const auto x0 = juce::roundToInt (cell->x), y0 = juce::roundToInt (cell->y);
        const auto x1 = juce::roundToInt (cell->x + cell->width), y1 = juce::roundToInt (cell->y + cell->height);
        const juce::Rectangle<int> bounds (x0, y0, x1 - x0, y1 - y0);
        if (bounds.isEmpty())
            continue;
        area = area.isEmpty() ? bounds : area.getUnion (bounds);
    }

    if (area.isEmpty())
        return {};

    return { ((float) area.getX() - 6.0f) * s, ((float) area.getY() - 8.0f) * s,
             juce::jmax ((float) area.getWidth() + 12.0f, 0.0f) * s,
             juce::jmax ((float) area.getHeight() + 16.0f, 0.0f) * s };
}

void HalvaneEditor::paintContent (juce::Graphics& g, juce::Rectangle<int> content)
{
    // The panel is drawn after the base's content and behind the matrix buttons, which as child
    // components paint over it.
    effect_layout::Editor::paintContent (g, content);

    const float s = getScale();
    const auto matrix = matrixPanelBounds (s);
    if (! matrix.isEmpty())
        vx::drawViewPanel (g, matrix, s);
}

//==============================================================================
ModKnob* HalvaneEditor::getTargetKnob (int j) const noexcept
{
    // Indices outside 0..8 return null rather than reading past the array.
    return j >= 0 && j < numModulators ? targetKnobs[(size_t) j] : nullptr;
}

juce::TextButton* HalvaneEditor::getSelectButton (int j) const noexcept
{
    return j >= 0 && j < numModulators ? selectButtons[(size_t) j] : nullptr;
}

juce::Component* HalvaneEditor::getModulatorControl (const juce::String& cell) const
{
    const auto it = modulatorCells.find (cell);
    return it != modulatorCells.end() ? it->second : nullptr;
}

} // namespace halvane
