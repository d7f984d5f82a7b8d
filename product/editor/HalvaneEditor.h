#pragma once

// The product's editor: the layout-driven editor built from the product's layout description,
// with the crossover spectrum, the modulator preview, the orbit stage, the output meter, the
// stereo tools, the nine target knobs, each band's Solo / Mute / Bypass row with its dice and
// reset buttons, the modulator matrix, and the modulator section, whose controls are rebuilt
// whenever another of the nine modulators is selected. Message thread only.

#include "framework/editor/LayoutEditor.h"
#include "kit/SharedClock.h"
#include "product/editor/AnalysisTap.h"
#include "product/processor/HalvaneProcessor.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace halvane
{

class ModKnob;
class ModPreview;
class StereoTools;

class HalvaneEditor : public effect_layout::Editor
{
public:
    static constexpr int numModulators = 9;
    static constexpr int initialModulator = 4; // Mid Width

    explicit HalvaneEditor (HalvaneProcessor& processor);
    ~HalvaneEditor() override;

    // Shows modulator j (3 x band + target, 0..8) in the modulator section: lights its matrix
    // button and target knob and rebuilds the section's controls.
    void selectModulator (int j);
    int getSelectedModulator() const noexcept { return selectedModulator; }

    // Sets the Phase of all nine modulators as one undo step: band x 120 degrees when spread,
    // else 0.
    void setPhases (bool spread);

    // Visits each of the nine modulator selections, then restores the current one.
    void forEachLayoutState (const std::function<void()>& visit) override;

    void layoutContent (juce::Rectangle<int> content) override;
    void paintContent (juce::Graphics& g, juce::Rectangle<int> content) override;

    // The periodic tick, every 33 ms on the shared clock: stereo tools' level bars and the
    // modulator section's visible controls. Every view repaints itself when what it shows
    // changes, so an idle editor repaints nothing.
    void refresh() override;
    // The refresh stops while the window is hidden.
    void windowShownChanged (bool shown) override;
    const vx::ClockedTimer& getRefreshTimer() const noexcept { return refreshTimer; }

    // Components, for tests and tools.
    ModKnob* getTargetKnob (int j) const noexcept;
    juce::TextButton* getSelectButton (int j) const noexcept;
    juce::Component* getModulatorControl (const juce::String& cell) const;
    const std::map<juce::String, juce::Component*>& getModulatorCells() const noexcept { return modulatorCells; }
    ModPreview* getModPreview() const noexcept { return modPreview; }
    StereoTools* getStereoTools() const noexcept { return stereoTools; }
    AnalysisTap& getTap() noexcept { return tap; }

    // The rectangle behind the matrix buttons at scale s (empty when no button cell exists).
    juce::Rectangle<float> matrixPanelBounds (float s) const;

    // The band dice and reset actions, one undo step each.
    void randomizeBand (int band);
    void resetBand (int band);

protected:
    // Registers a component under a cell, makes it a visible child and hands it to the base.
    template <typename ComponentType>
    ComponentType* addView (const juce::String& cell, std::unique_ptr<ComponentType> component)
    {
        auto* raw = component.get();
        addViewComponent (cell, std::unique_ptr<juce::Component> (component.release()));
        return raw;
    }

private:
    void addViewComponent (const juce::String& cell, std::unique_ptr<juce::Component> component);
    void createBand (int band);
    void createModulatorControl (const juce::String& id, const juce::String& suffix, const juce::String& cell);
    void placeModulatorControls (float s);

    HalvaneProcessor& processor;
    AnalysisTap tap;
    ModPreview* modPreview = nullptr;
    StereoTools* stereoTools = nullptr;
    int selectedModulator = initialModulator;
    std::array<ModKnob*, numModulators> targetKnobs {};
    std::array<juce::TextButton*, numModulators> selectButtons {};
    juce::OwnedArray<juce::Component> modulatorControls;
    std::map<juce::String, juce::Component*> modulatorCells;
    // The section's controls that the shape and the sync switch show or hide (null for a missing
    // cell), resolved at each selection, and which of the four (envelope, synced) cases they
    // show: 2 x envelope + synced, -1 before the first refresh after a selection.
    std::array<juce::Component*, 6> toggledControls {};
    int shownControls = -1;

    // Owned views (the base's component list is private to it); destroyed after the map above.
    std::vector<std::unique_ptr<juce::Component>> ownedViews;

    std::atomic<float>* shapeValue = nullptr;
    std::atomic<float>* syncValue = nullptr;

    // Runs the base's timer callback (the refresh) on the beat that the views' backup ticks and
    // the knobs' Vary polls share, instead of a JUCE timer of its own.
    vx::ClockedTimer refreshTimer { [this] { timerCallback(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvaneEditor)
};

} // namespace halvane
