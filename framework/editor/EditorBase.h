#pragma once

// The framework's editor: window background and the dark header band (product title, tagline,
// maker's brand), the preset bar and the random bar in the header, the help bar at the bottom,
// and the content area between them, which subclasses fill through layoutContent and
// paintContent.
//
// Two modes. Classic (from construction): design size 800 x 500, header bars from pixel
// arithmetic. Layout (initialiseLayout): design size from a solved layout, header bars in
// design units, the section dice, and a window resizable from 0.6 to 2.5 times the design size at
// a fixed aspect ratio. The limits are in the editor's own units, so a host that shows the editor
// scaled (its content scale) sees them scaled alike; and the largest size is no larger than the
// work area of the display the window lies on. Everything runs on the message thread.
//
// Keyboard: a host embeds the editor in a window of its own, and its shortcuts must keep working
// after clicks, drags and menus in the editor. So the editor holds the keyboard focus only while
// one of its text fields is being edited; otherwise it gives the focus away and hands the X
// focus back to the host (see HostKeyboard.h).

#include "framework/editor/LookAndFeel.h"
#include "framework/editor/PresetBar.h"
#include "framework/editor/RandomBar.h"
#include "framework/processor/BaseProcessor.h"
#include "kit/HelpBar.h"
#include "kit/LiveResize.h"
#include "kit/SectionDice.h"
#include "kit/WindowShown.h"
#include "kit/layout/Layout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace tessary
{

// Texts compiled into the framework's editor for this product.
inline constexpr const char* editorProductName = "Vorl";
inline constexpr const char* editorTagline = "3-band stereo motion";

class EditorBase : public juce::AudioProcessorEditor,
                   public juce::FileDragAndDropTarget,
                   public vx::LiveResizeSource
{
public:
    explicit EditorBase (BaseProcessor& processor);
    ~EditorBase() override;

    // Receives a dropped audio file and the drop position (in the design frame's coordinates, as
    // the content area); no file drags are accepted while it is empty.
    std::function<void (const juce::File& file, int x, int y)> onFileDrop;
    // Maps a drag position to the rectangle to outline; the content area when empty.
    std::function<juce::Rectangle<int> (int x, int y)> getDropHighlight;

    // The area between the header and the help bar.
    juce::Rectangle<int> getContentArea() const;

    // Switches to layout mode once the subclass's components exist (see the header comment).
    void initialiseLayout (const vx::layout::Result& result);

    // The area the design fills: the whole editor, or, when a host imposes a size of another
    // aspect on an editor resizable at its design aspect, the largest area of the design aspect
    // centred in it (the rest shows the window background). Children are laid out in this area's
    // coordinates and shown offset by its position; getContentArea is in them too.
    juce::Rectangle<int> getDesignFrame() const noexcept;

    // design frame width / design width, 1 when the design width is below 1.
    float getScale() const noexcept;
    int getDesignWidth() const noexcept { return designWidth; }
    int getDesignHeight() const noexcept { return designHeight; }
    bool isLayoutMode() const noexcept { return layoutMode; }

    BaseProcessor& getProcessor() noexcept { return processor; }
    PresetBar& getPresetBar() noexcept { return presetBar; }
    RandomBar& getRandomBar() noexcept { return randomBar; }
    vx::HelpBar& getHelpBar() noexcept { return helpBar; }
    vx::SectionDice& getSectionDice() noexcept { return sectionDice; }
    tessary::LookAndFeel& getEditorLookAndFeel() noexcept { return lookAndFeel; }
    juce::Rectangle<int> getDropHighlightArea() const noexcept { return dropHighlight; }

    // The subclass places its components inside the content rectangle.
    virtual void layoutContent (juce::Rectangle<int> content) = 0;
    // The subclass paints behind its components; nothing by default. Painted into the background
    // picture (see paint), so only when that is rebuilt.
    virtual void paintContent (juce::Graphics& g, juce::Rectangle<int> content);

    // The background, header and paintContent come from a picture kept per size and pixel scale,
    // so that a child's repaint redraws only that picture's pixels behind it. While the size keeps
    // changing (a drag of the window's corner), the last picture is drawn scaled to the new size
    // instead; the picture for the size is built once no resize has come for resizeSettleMs.
    void paint (juce::Graphics&) override;
    // True while the size keeps changing (a resize within the last resizeSettleMs): the views then
    // show their kept pictures scaled too (see kit/LiveResize.h).
    bool isResizeLive() const noexcept override;
    // After the background picture has settled, the views draw theirs anew a frame's worth at a
    // time.
    bool keepsStandIn (const juce::Component& component, int pixels) override;
    // Replaces the time source (seconds) that paces the settling (tests stand in for a loaded
    // machine with it); an empty function restores the high-resolution clock.
    void setSettleClock (std::function<double()> clock);
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void childrenChanged() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Whether the editor's window shows it, as last looked at (see vx::isShownOnWindow): a few
    // times a second on the window's vertical blanks, and at once when a hidden window paints.
    // Every component of the editor hears of a change (vx::PausesWhileHidden).
    bool isWindowShown() const noexcept;

    void parentHierarchyChanged() override;
    void focusGained (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;

protected:
    // Rebuilds the background picture at the next paint: for subclasses whose paintContent shows
    // something other than the size (a resize invalidates it by itself).
    void invalidateBackground() noexcept
    {
        backgroundValid = false;
        backgroundContentValid = false;
    }

    void setDesignSize (int width, int height) noexcept
    {
        designWidth = width;
        designHeight = height;
    }

    // Makes the window resizable by the host within the limits, at the design size's aspect ratio
    // (none for a design height of 0), and sizes it to the design size.
    void setResizableAtDesignAspect (int minWidth, int minHeight, int maxWidth, int maxHeight);

    // The constrainer's limits from the ones set and the work area of the window's display, at
    // the scale the editor is shown at; none larger than the display, none below the minimum.
    void updateSizeLimits();

public:
    static constexpr int resizeSettleMs = 150;

private:
    struct KeyboardFocus;
    struct ResizeSettle;
    struct ShownWatch;
    struct ScaleWatch;
    // Gives the keyboard to the text field being edited, or away to the host (header comment).
    void updateKeyboardFocus();
    // The text field of the editor being edited (an inline editor that is showing), or null.
    juce::TextEditor* findTextEntry();

    juce::File firstDroppableFile (const juce::StringArray& files) const;
    void paintBackground (juce::Graphics& g);
    // Shows a child at the design frame's position.
    void placeInDesignFrame (juce::Component& child);

    BaseProcessor& processor;
    tessary::LookAndFeel lookAndFeel;
    PresetBar presetBar;
    RandomBar randomBar;
    vx::HelpBar helpBar;
    int designWidth = 800, designHeight = 500;
    bool layoutMode = false;
    bool keepsDesignAspect = false;
    // The limits set by setResizableAtDesignAspect (empty before), before the display's.
    juce::Rectangle<int> minimumSize, maximumSize;
    juce::Rectangle<int> dropHighlight;
    vx::SectionDice sectionDice;
    juce::Image background;
    float backgroundScale = 0.0f;
    bool backgroundValid = false;
    // False once paintContent's drawing changed: the kept picture then no longer stands in.
    bool backgroundContentValid = false;
    // The editor's size and design frame the kept picture was built for.
    juce::Rectangle<int> backgroundBounds, backgroundFrame;
    // While a resize is live: the kept picture's frame stretched to the current frame's pixels.
    juce::Image standIn;
    std::unique_ptr<ResizeSettle> resizeSettle;
    std::unique_ptr<KeyboardFocus> keyboardFocus;
    std::unique_ptr<ShownWatch> shownWatch;
    std::unique_ptr<ScaleWatch> scaleWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorBase)
};

} // namespace tessary
