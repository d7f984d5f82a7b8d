#include "framework/editor/EditorBase.h"

#include "framework/editor/HostKeyboard.h"
#include "framework/editor/XErrorGuard.h"
#include "kit/IconButton.h"
#include "kit/ParameterLink.h"
#include "kit/Painters.h"
#include "kit/Theme.h"

#include <cmath>

namespace tessary
{

namespace
{
juce::Font titleFont (float height)
{
    return vx::soraFont (height, 0).withExtraKerningFactor (0.3f);
}

juce::Font taglineFont (float height)
{
    return vx::soraFont (height, 1).withExtraKerningFactor (0.26f);
}

juce::String titleText()   { return juce::String (editorProductName).toUpperCase(); }
juce::String taglineText() { return juce::String (editorTagline).toUpperCase(); }

int truncated (float v) { return (int) v; }

// No control of the editor takes the keyboard focus when it is clicked: only a text field does
// (and an inline editor takes it itself when it opens).
void keepClicksOffKeyboard (juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        if (dynamic_cast<juce::TextEditor*> (child) != nullptr)
            continue;
        child->setMouseClickGrabsKeyboardFocus (false);
        keepClicksOffKeyboard (*child);
    }
}

juce::TextEditor* findShowingTextEditor (juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        if (auto* text = dynamic_cast<juce::TextEditor*> (child);
            text != nullptr && text->isShowing() && text->isEnabled() && ! text->isReadOnly())
            return text;
        if (auto* found = findShowingTextEditor (*child))
            return found;
    }
    return nullptr;
}

// Leaves out of g's clip the inside of every view panel that a showing descendant of parent draws
// over (see vx::CoversPanel). visible: the part of editor the descendants can show in, in
// editor's coordinates.
void excludeCoveredPanels (juce::Graphics& g, const juce::Component& editor, const juce::Component& parent,
                           juce::Rectangle<int> visible)
{
    for (auto* child : parent.getChildren())
    {
        // (The design frame's offset is a translation; any other transform is left alone.)
        if (! child->isVisible() || ! child->getTransform().isOnlyTranslation() || child->getAlpha() < 1.0f)
            continue;
        const auto origin = editor.getLocalPoint (child, juce::Point<int>());
        const auto area = child->getLocalBounds().translated (origin.x, origin.y).getIntersection (visible);
        if (area.isEmpty())
            continue;

        if (const auto* covers = dynamic_cast<const vx::CoversPanel*> (child))
        {
            float radius = 0.0f;
            juce::Rectangle<int> across, down;
            const auto panel = covers->getCoveredPanel (radius);
            vx::coveredPanelInside (panel, radius, across, down);
            for (const auto& r : { across, down })
                if (! r.isEmpty())
                    g.excludeClipRegion (r.translated (origin.x, origin.y).getIntersection (area));
        }
        excludeCoveredPanels (g, editor, *child, area);
    }
}

} // namespace

// Looks at the keyboard after every mouse press and release in the editor or, while one is open,
// in a menu it opened (JUCE's window takes the X focus on each press), and after every focus
// change inside the editor; the look happens once the events have been handled.
struct EditorBase::KeyboardFocus : public juce::MouseListener,
                                   public juce::AsyncUpdater,
                                   private juce::Timer
{
    explicit KeyboardFocus (EditorBase& e) : editor (e) { editor.addMouseListener (this, true); }

    ~KeyboardFocus() override
    {
        listenToMenus (false);
        editor.removeMouseListener (this);
        cancelPendingUpdate();
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // A press in a menu gave the menu's window the X focus; it goes back at once, while that
        // window still exists (when it closes with the focus, the focus falls to no one).
        if (concerns (e))
        {
            if (editor.findTextEntry() == nullptr)
                hostkeyboard::releaseToHost (editor, handBack);
            triggerAsyncUpdate();
        }
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (concerns (e))
            triggerAsyncUpdate();
    }

    bool concerns (const juce::MouseEvent& e) const
    {
        auto* c = e.eventComponent;
        return c != nullptr && (c == &editor || editor.isParentOf (c) || hostkeyboard::isMenu (c->getPeer()));
    }

    // Menus are windows of their own: their mouse events reach the Desktop's listeners only, so
    // the editor listens there while one is open, and looks every 50 ms whether it has closed (so
    // that a key pressed right after a pick reaches the host) and, once it has, until the
    // keyboard has been handed back (see hostkeyboard::releaseToHost).
    void listenToMenus (bool shouldListen)
    {
        if (shouldListen == listeningToMenus)
            return;
        listeningToMenus = shouldListen;
        if (shouldListen)
        {
            juce::Desktop::getInstance().addGlobalMouseListener (this);
            startTimer (50);
        }
        else
        {
            juce::Desktop::getInstance().removeGlobalMouseListener (this);
            stopTimer();
        }
    }

    void handleAsyncUpdate() override
    {
        editor.updateKeyboardFocus();
        listenToMenus (hostkeyboard::isMenuShowing() || handBack.isActive());
    }

    // Once the menus have closed, the keyboard they kept goes back to the host, at each look
    // until the window manager is seen to have settled it there.
    void timerCallback() override
    {
        if (! hostkeyboard::isMenuShowing())
            triggerAsyncUpdate();
    }

    EditorBase& editor;
    hostkeyboard::HandBack handBack;
    bool listeningToMenus = false;
    // The text field seen at the last look: a new one gets the keyboard whatever has it.
    juce::Component::SafePointer<juce::TextEditor> entry;
};

// Follows a drag of the window's corner. While resizes keep coming (live), the last background
// picture stands in, scaled, and so do the views' kept pictures. Once none has come for
// resizeSettleMs, the picture for the size is drawn in bands of rows, one band per message
// callback (so that no callback of a large window takes long), the stand-in still showing; then
// it replaces the old one and the window repaints whole. The views then draw their pictures anew
// in waves, a frame's worth of pixels at a time (releasing), the others standing in until a
// later frame repaints them.
//
// Each callback draws at least a band (a wave), and more when it comes late: by any moment, as
// many pixels may have been drawn as a band (a wave) for every frame's time since the phase
// began. So on a loaded machine, whose callbacks come late, the settle does not take a number of
// late callbacks: it ends about when it would on an idle one.
struct EditorBase::ResizeSettle : private juce::Timer
{
    explicit ResizeSettle (EditorBase& e) : editor (e) {}

    // The time, in seconds (the high-resolution clock unless replaced).
    double now() const { return clock ? clock() : juce::Time::getMillisecondCounterHiRes() / 1000.0; }

    // Pixels that may have been drawn by now in a phase that began at `since`: `perFrame` at once
    // and as many again for every frame's time gone by.
    juce::int64 allowance (double since, juce::int64 perFrame) const
    {
        const double frames = juce::jmax (0.0, now() - since) / frameSeconds;
        return perFrame + (juce::int64) ((double) perFrame * juce::jmin (frames, 1.0e6));
    }

    static constexpr double frameSeconds = 0.016;
    ~ResizeSettle() override { stopTimer(); }

    enum class Phase { idle, live, building, releasing };

    void restart()
    {
        phase = Phase::live;
        pending = {};
        waiting.clear();
        startTimer (EditorBase::resizeSettleMs);
    }

    bool isLive() const { return phase == Phase::live || phase == Phase::building; }

    bool keepsStandIn (const juce::Component& component, int pixels)
    {
        if (isLive())
            return true;
        if (phase != Phase::releasing)
            return false;
        const auto more = (juce::int64) juce::jmax (pixels, 1);
        if (waveRedrawnPixels == 0 || waveRedrawnPixels + more <= releasePixels
            || redrawnPixels + more <= allowance (releasedAt, releasePixels))
        {
            waveRedrawnPixels += more;
            redrawnPixels += more;
            return false;
        }
        waiting.addIfNotAlreadyThere (const_cast<juce::Component*> (&component));
        return true;
    }

    void timerCallback() override
    {
        switch (phase)
        {
            case Phase::live:
                if (! start())
                {
                    phase = Phase::idle;
                    stopTimer();
                    editor.repaint();
                }
                return;

            case Phase::building:
                // What paintContent draws changed meanwhile: the next paint draws the picture whole.
                if (! editor.backgroundContentValid)
                {
                    pending = {};
                    release();
                    return;
                }
                if (step())
                {
                    finish();
                    release();
                }
                return;

            case Phase::releasing:
                waveRedrawnPixels = 0;
                if (waiting.isEmpty())
                {
                    phase = Phase::idle;
                    stopTimer();
                    return;
                }
                for (auto& component : waiting)
                    if (component != nullptr)
                        component->repaint();
                waiting.clear();
                return;

            case Phase::idle:
                stopTimer();
                return;
        }
    }

    // The views' pictures drawn anew in one frame: about a window at 1.2 times the design size.
    static constexpr juce::int64 releasePixels = 450000;

    void release()
    {
        phase = Phase::releasing;
        redrawnPixels = waveRedrawnPixels = 0;
        releasedAt = now();
        waiting.clear();
        startTimer (16);
        editor.repaint();
    }

    // Device pixels a band may cover: about a window at 1.5 times the design size.
    static constexpr int bandPixels = 700000;

    bool start()
    {
        const float scale = editor.backgroundScale;
        const int w = juce::roundToInt ((float) editor.getWidth() * scale);
        const int h = juce::roundToInt ((float) editor.getHeight() * scale);
        if (! (scale > 0.0f) || w <= 0 || h <= 0 || ! editor.backgroundContentValid)
            return false;
        pending = vx::makePicture (juce::Image::RGB, w, h, false);
        pendingScale = scale;
        pendingBounds = editor.getLocalBounds();
        nextRow = 0;
        builtPixels = 0;
        buildingSince = now();
        phase = Phase::building;
        startTimer (1);
        // The backdrop's scaling, a callback of its own.
        const auto frame = editor.getDesignFrame();
        vx::backdropImage (juce::roundToInt ((float) frame.getWidth() * scale), juce::roundToInt ((float) frame.getHeight() * scale));
        return true;
    }

    // Draws the bands due by now; true once the picture is complete.
    bool step()
    {
        const int w = pending.getWidth(), h = pending.getHeight();
        const auto due = juce::jmax ((juce::int64) bandPixels, allowance (buildingSince, bandPixels) - builtPixels);
        const int rows = (int) juce::jlimit ((juce::int64) 1, (juce::int64) h, due / juce::jmax (w, 1));
        {
            juce::Graphics bg (pending);
            bg.reduceClipRegion (0, nextRow, w, juce::jmin (rows, h - nextRow));
            bg.addTransform (juce::AffineTransform::scale ((float) w / (float) editor.getWidth(),
                                                           (float) h / (float) editor.getHeight()));
            editor.paintBackground (bg);
        }
        nextRow += rows;
        builtPixels += (juce::int64) rows * w;
        return nextRow >= h;
    }

    void finish()
    {
        editor.standIn = {};
        editor.background = {};
        editor.background = std::move (pending);
        pending = {};
        editor.backgroundScale = pendingScale;
        editor.backgroundValid = true;
        editor.backgroundContentValid = true;
        editor.backgroundBounds = pendingBounds;
        editor.backgroundFrame = editor.getDesignFrame();
    }

    EditorBase& editor;
    Phase phase = Phase::idle;
    juce::int64 redrawnPixels = 0;     // by the views since the release
    juce::int64 waveRedrawnPixels = 0; // by the views since the last wave began
    double releasedAt = 0.0, buildingSince = 0.0;
    juce::int64 builtPixels = 0;
    std::function<double()> clock;
    juce::Array<juce::Component::SafePointer<juce::Component>> waiting;
    juce::Image pending;
    float pendingScale = 0.0f;
    juce::Rectangle<int> pendingBounds;
    int nextRow = 0;
};

// Looks whether the editor's window shows it, on the window's vertical blanks (JUCE runs them
// whether the window is shown or not) every lookIntervalMs, and at once when a hidden window
// paints (X has a window that is shown again repaint itself), and tells the editor's components
// when that changes. On each frame, the controls also take the values that other threads set
// since the last one (see kit/ParameterLink.h).
struct EditorBase::ShownWatch
{
    explicit ShownWatch (EditorBase& e) : editor (e), frames (&e, [this] { frame(); }) {}

    void frame()
    {
        vx::ParameterLink::followAll();
        if (juce::Time::getMillisecondCounter() - lastLook >= lookIntervalMs)
            look();
    }

    void look()
    {
        lastLook = juce::Time::getMillisecondCounter();
        const bool nowShown = vx::isShownOnWindow (editor);
        if (nowShown == shown)
            return;
        shown = nowShown;
        vx::tellWindowShown (editor, shown);
    }

    static constexpr juce::uint32 lookIntervalMs = 250;

    EditorBase& editor;
    bool shown = true;
    juce::uint32 lastLook = 0;
    juce::VBlankAttachment frames;
};

// A host shows the editor scaled (AudioProcessorEditor::setScaleFactor, a transform, which calls
// no resized): the size limits follow.
struct EditorBase::ScaleWatch : juce::ComponentListener
{
    explicit ScaleWatch (EditorBase& e) : editor (e) { editor.addComponentListener (this); }
    ~ScaleWatch() override { editor.removeComponentListener (this); }

    void componentMovedOrResized (juce::Component&, bool, bool) override { editor.updateSizeLimits(); }

    EditorBase& editor;
};

EditorBase::EditorBase (BaseProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      lookAndFeel (juce::Colour ((juce::uint32) p.accentColour)),
      presetBar (p),
      randomBar (p)
{
    // The editor's edits that change the saved state beside the parameters tell the host.
    processor.watchStateEdits();
    helpBar.setInterceptsMouseClicks (false, false);

    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (presetBar);
    addAndMakeVisible (randomBar);
    vx::markOnDark (presetBar);
    vx::markOnDark (randomBar);
    helpBar.defaultText = processor.description;
    helpBar.repaint();
    addAndMakeVisible (helpBar);
    keyboardFocus = std::make_unique<KeyboardFocus> (*this);
    resizeSettle = std::make_unique<ResizeSettle> (*this);
    shownWatch = std::make_unique<ShownWatch> (*this);
    scaleWatch = std::make_unique<ScaleWatch> (*this);
}

EditorBase::~EditorBase()
{
    scaleWatch.reset();
    shownWatch.reset();
    resizeSettle.reset();
    keyboardFocus.reset();
    setLookAndFeel (nullptr);
}

void EditorBase::setSettleClock (std::function<double()> clock)
{
    if (resizeSettle != nullptr)
        resizeSettle->clock = std::move (clock);
}

bool EditorBase::isWindowShown() const noexcept
{
    return shownWatch == nullptr || shownWatch->shown;
}

bool EditorBase::isResizeLive() const noexcept
{
    return resizeSettle != nullptr && resizeSettle->isLive();
}

bool EditorBase::keepsStandIn (const juce::Component& component, int pixels)
{
    return resizeSettle != nullptr && resizeSettle->keepsStandIn (component, pixels);
}

juce::Rectangle<int> EditorBase::getDesignFrame() const noexcept
{
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<int> whole (0, 0, w, h);
    if (! keepsDesignAspect || designWidth < 1 || designHeight < 1 || w <= 0 || h <= 0)
        return whole;

    // A size one pixel off the aspect (the constrainer's rounding) keeps the whole editor.
    const double byWidth = (double) w / (double) designWidth;
    if ((double) designHeight * byWidth <= (double) h + 1.0)
    {
        const int fittedHeight = juce::roundToInt ((double) designHeight * byWidth);
        return h - fittedHeight <= 1 ? whole : juce::Rectangle<int> (0, (h - fittedHeight) / 2, w, fittedHeight);
    }

    const int fittedWidth = juce::roundToInt ((double) designWidth * (double) h / (double) designHeight);
    return w - fittedWidth <= 1 ? whole : juce::Rectangle<int> ((w - fittedWidth) / 2, 0, fittedWidth, h);
}

float EditorBase::getScale() const noexcept
{
    return designWidth >= 1 ? (float) getDesignFrame().getWidth() / (float) designWidth : 1.0f;
}

juce::Rectangle<int> EditorBase::getContentArea() const
{
    const float s = getScale();
    const auto frame = getDesignFrame();
    const int t = truncated (36.0f * s);
    const int b = truncated (26.0f * s);
    return { 0, t, frame.getWidth(), juce::jmax (juce::jmax (frame.getHeight() - t, 0) - b, 0) };
}

void EditorBase::paintContent (juce::Graphics&, juce::Rectangle<int>) {}

void EditorBase::paint (juce::Graphics& g)
{
    if (shownWatch != nullptr && ! shownWatch->shown)
        shownWatch->look();

    const float pixelScale = vx::physicalScale (g);
    const int w = juce::roundToInt ((float) getWidth() * pixelScale);
    const int h = juce::roundToInt ((float) getHeight() * pixelScale);
    if (w <= 0 || h <= 0)
        return;

    const bool current = backgroundValid && backgroundScale == pixelScale && background.getWidth() == w
                         && background.getHeight() == h;
    const auto frame = getDesignFrame();

    // While a drag goes on, the last picture scaled to the new frame stands in for the exact one
    // (only at the same aspect, so nothing in it is distorted).
    const auto standsIn = [&]
    {
        if (current || ! backgroundContentValid || ! isResizeLive() || ! background.isValid()
            || backgroundScale != pixelScale || backgroundFrame.isEmpty() || frame.isEmpty())
            return false;
        const double before = (double) backgroundFrame.getWidth() / (double) backgroundFrame.getHeight();
        const double now = (double) frame.getWidth() / (double) frame.getHeight();
        return std::abs (before / now - 1.0) < 0.01;
    };

    if (! current && ! standsIn())
    {
        standIn = {};
        if (background.getWidth() != w || background.getHeight() != h)
            background = vx::remakePicture (background, juce::Image::RGB, w, h, false);

        juce::Graphics bg (background);
        bg.addTransform (juce::AffineTransform::scale ((float) w / (float) getWidth(), (float) h / (float) getHeight()));
        paintBackground (bg);
        backgroundScale = pixelScale;
        backgroundValid = true;
        backgroundContentValid = true;
        backgroundBounds = getLocalBounds();
        backgroundFrame = frame;
    }

    // A view's repaint then copies none of the picture behind its panel.
    excludeCoveredPanels (g, *this, *this, getLocalBounds());
    if (g.isClipEmpty())
        return;

    if (backgroundValid)
    {
        // Placed at the device pixels it was drawn for (w x h is the rounded device size).
        vx::drawPictureUnderClip (g, background, pixelScale);
        return;
    }

    // The kept picture's design frame, in its pixels, stretched over the new frame (made once per
    // size); around it the window's plain background, as paintBackground leaves it.
    const int fw = juce::roundToInt ((float) frame.getWidth() * pixelScale);
    const int fh = juce::roundToInt ((float) frame.getHeight() * pixelScale);
    if (standIn.getWidth() != fw || standIn.getHeight() != fh)
    {
        const float toPixels = (float) background.getWidth() / (float) juce::jmax (backgroundBounds.getWidth(), 1);
        standIn = vx::stretchedCopy (background, (backgroundFrame.toFloat() * toPixels).toNearestInt(), fw, fh, standIn);
    }
    {
        juce::Graphics::ScopedSaveState around (g);
        g.excludeClipRegion (frame);
        g.setColour (vx::colours::background);
        g.fillAll();
    }
    juce::Graphics::ScopedSaveState inside (g);
    g.setOrigin (frame.getPosition());
    vx::drawPictureUnderClip (g, standIn, pixelScale);
}

void EditorBase::paintBackground (juce::Graphics& g)
{
    const float s = getScale();
    const auto frame = getDesignFrame();
    const float width = (float) frame.getWidth();
    const float height = (float) frame.getHeight();
    const float H = juce::jmax (36.0f * s, 0.0f);
    const auto bg = vx::colours::background;

    g.fillAll (bg);
    g.setOrigin (frame.getPosition());
    g.reduceClipRegion (frame.withZeroOrigin());

    const float m = vx::physicalScale (g);
    const auto& backdrop = vx::backdropImage (juce::roundToInt (width * m), juce::roundToInt (height * m));
    if (backdrop.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.setOpacity (1.0f);
        g.drawImage (backdrop, { 0.0f, 0.0f, width, height }, juce::RectanglePlacement::stretchToFit);
    }

    {
        juce::ColourGradient shade (bg.withAlpha ((juce::uint8) 0x2e), 0.0f, 0.0f, bg.withAlpha ((juce::uint8) 0xe6), 0.0f, height, false);
        shade.addColour (0.28, bg.withAlpha ((juce::uint8) 0x61));
        shade.addColour (0.55, bg.withAlpha ((juce::uint8) 0x9e));
        g.setGradientFill (shade);
        g.fillAll();
    }

    const float t = juce::jmax (0.75f * s, 1.0f);
    g.setGradientFill (juce::ColourGradient (vx::colours::accentBright.withAlpha ((juce::uint8) 0x38), 0.0f, 0.0f,
                                             vx::colours::accentBright.withAlpha ((juce::uint8) 0x0a), 0.0f, height, false));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, width, height), t);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xa8000000), 0.0f, 0.0f, juce::Colour (0x75000000), 0.0f, H, false));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, width, H));

    {
        const auto edge = vx::colours::accentBright;
        juce::ColourGradient rule (edge.withAlpha ((juce::uint8) 0), 0.0f, 0.0f, edge.withAlpha ((juce::uint8) 0), width, 0.0f, false);
        rule.addColour (0.18, edge.withAlpha ((juce::uint8) 0x4c));
        rule.addColour (0.82, edge.withAlpha ((juce::uint8) 0x1f));
        g.setGradientFill (rule);
        g.fillRect (juce::Rectangle<float> (0.0f, H - t, width, t));
    }

    const auto title = titleText();
    const auto tf = titleFont (juce::jmin (H / 2.0f, 17.0f * s));
    const float titleWidth = tf.getStringWidthFloat (title);
    g.setFont (tf);
    g.setColour (vx::colours::textStrong);
    g.drawText (title, juce::Rectangle<float> (14.0f * s, 0.0f, titleWidth + 4.0f, H), juce::Justification::centredLeft, false);

    const float D = width / juce::jmax (s, 0.01f);
    if (D >= 900.0f)
    {
        const auto tagline = taglineText();
        const auto gf = taglineFont (10.0f * s);
        const float x0 = 14.0f * s + titleWidth + 14.0f * s;
        g.setColour (vx::colours::accentBright.withAlpha ((juce::uint8) 0x40));
        g.fillRect (juce::Rectangle<float> (x0 - 7.0f * s, H / 2.0f - 6.0f * s, t, 12.0f * s));
        g.setFont (gf);
        g.setColour (vx::colours::textSoft);
        g.drawText (tagline, juce::Rectangle<float> (x0, 0.0f, gf.getStringWidthFloat (tagline) + 4.0f, H),
                    juce::Justification::centredLeft, false);
    }

    if (D >= 680.0f)
    {
        const float m2 = juce::jmin (0.42f * H, 12.5f * s);
        const float a = vx::brandWordmarkWidth (m2);
        vx::drawBrandHeader (g, { width - 12.0f * s - a, H / 2.0f - m2 / 2.0f, a, m2 },
                             vx::colours::textStrong.withAlpha ((juce::uint8) 0xd1), juce::Justification::centredRight);
    }
    else
    {
        vx::drawBrandMark (g, { width - 12.0f * s - 32.2f * s, H / 2.0f - 7.0f * s, 32.2f * s, 14.0f * s }, vx::colours::brand);
    }

    paintContent (g, getContentArea());
}

void EditorBase::paintOverChildren (juce::Graphics& g)
{
    if (dropHighlight.isEmpty())
        return;

    const float s = getScale();
    g.setOrigin (getDesignFrame().getPosition());
    auto r = dropHighlight.toFloat().reduced (s);
    r.setSize (juce::jmax (r.getWidth(), 0.0f), juce::jmax (r.getHeight(), 0.0f));
    g.setColour (juce::Colour ((juce::uint32) processor.accentColour));
    g.drawRoundedRectangle (r, 4.0f * s, 1.5f * s);
}

void EditorBase::resized()
{
    backgroundValid = false;
    if (background.isValid() && resizeSettle != nullptr)
        resizeSettle->restart();
    const float s = getScale();
    const auto frame = getDesignFrame();
    const int w = frame.getWidth();
    const int h = frame.getHeight();

    getProperties().set (vx::props::darkTop, juce::roundToInt (36.0f * s));

    if (layoutMode)
    {
        lookAndFeel.setFixedSizeFonts (s);
        const float D = (float) w / s;
        auto px = [s] (float v) { return juce::roundToInt (v * s); };

        float T = titleFont (17.0f).getStringWidthFloat (titleText()) + 14.0f;
        if (D >= 900.0f)
            T += taglineFont (10.0f).getStringWidthFloat (taglineText()) + 14.0f;
        T += 20.0f;

        const float R = D >= 680.0f ? vx::brandWordmarkWidth (12.5f) + 24.0f : 56.2f;

        const float L = D - R - 256.0f;
        const float pw = juce::jmax (0.0f, juce::jmin (L - T - 8.0f, 244.0f));
        const float c = D / 2.0f - pw / 2.0f;
        const float x = T > c ? T : juce::jmin (L - pw, c);
        presetBar.setBounds (px (x), px (7.0f), px (pw), px (22.0f));
        randomBar.setBounds (px (D - R - 248.0f), px (7.0f), px (248.0f), px (22.0f));
    }
    else
    {
        const int hh = juce::jmin (h, truncated (36.0f * s));
        const float j = 0.3f * (float) hh < 8.0f ? 8.0f : juce::jmin (11.0f * s, 0.3f * (float) hh);
        const int brandReserve = juce::jmin (w, truncated (30.0f * s + vx::brandWordmarkWidth (j)));
        const int A = juce::jmax (w - brandReserve, 0);
        const int y = truncated (7.0f * s);
        const int barHeight = juce::jmax (hh - 2 * truncated (7.0f * s), 0);
        const int titleReserve = juce::jmin (A, truncated (vx::archivoExpandedFont (15.5f * s).getStringWidthFloat ("Halvane") + 40.0f * s));
        int rest = A - titleReserve;
        const int r = juce::jmin (rest, truncated (230.0f * s));
        randomBar.setBounds (A - r, y, r, barHeight);
        rest -= r;
        rest -= juce::jmin (rest, truncated (12.0f * s));
        const int p = juce::jmin (rest, truncated (300.0f * s));
        presetBar.setBounds (titleReserve + (rest - p) / 2, y, p, barHeight);
    }

    helpBar.scale = s;
    // A window of another aspect than the design's shows the design centred: the help bar's
    // corner is then not the window's, where JUCE's corner resizer draws the one grip.
    helpBar.showsGrip = resizableCorner == nullptr || frame.getBottomRight() == getLocalBounds().getBottomRight();
    helpBar.repaint();
    const int k = juce::jmin (h, layoutMode ? juce::roundToInt (26.0f * s) : truncated (26.0f * s));
    helpBar.setBounds (0, h - k, w, k);

    layoutContent (getContentArea());

    if (layoutMode)
        if (const auto* result = sectionDice.getResult())
            for (const auto& [cell, button] : sectionDice.getButtons())
                if (button != nullptr)
                    result->place (*button, cell, s);

    for (auto* child : getChildren())
        placeInDesignFrame (*child);

    updateSizeLimits();
}

void EditorBase::childrenChanged()
{
    for (auto* child : getChildren())
        placeInDesignFrame (*child);
}

void EditorBase::placeInDesignFrame (juce::Component& child)
{
    // JUCE's corner resizer keeps to the window's corner.
    if (&child == resizableCorner.get())
        return;
    const auto origin = getDesignFrame().getPosition();
    child.setTransform (juce::AffineTransform::translation ((float) origin.x, (float) origin.y));
}

void EditorBase::initialiseLayout (const vx::layout::Result& result)
{
    layoutMode = true;

    sectionDice.attach (*this, result,
                        [this] (const juce::String& id) { return processor.isRandomizable (id); },
                        [this] (const juce::String&, const juce::StringArray& ids) { processor.randomizeSection (ids); },
                        {}, "Randomize only this section, by the Random amount; undo restores it");

    presetBar.setLayoutMode (true);
    randomBar.useLayout();

    designWidth = result.width;
    designHeight = result.height;

    const int W = designWidth, H = designHeight;
    setResizableAtDesignAspect (juce::roundToInt (0.6 * W), juce::roundToInt (0.6 * H),
                                juce::roundToInt (2.5 * W), juce::roundToInt (2.5 * H));
}

void EditorBase::setResizableAtDesignAspect (int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    const int W = designWidth, H = designHeight;
    keepsDesignAspect = H > 0 && W > 0;
    minimumSize = { minWidth, minHeight };
    maximumSize = { maxWidth, maxHeight };
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (H > 0 ? juce::jmax (0.0, (double) W / (double) H) : 0.0);
    setSize (W, H);
    updateSizeLimits();
}

void EditorBase::updateSizeLimits()
{
    auto* constrainer = getConstrainer();
    if (constrainer == nullptr || maximumSize.isEmpty())
        return;

    double maxWidth = maximumSize.getWidth(), maxHeight = maximumSize.getHeight();
    // The room from the editor's top-left corner to the far edges of its display's work area, in
    // the editor's units (its screen size over the screen size of one): a corner dragged outward
    // stops at the screen's edge, where it can still be reached, whatever the host puts above or
    // beside the editor in its window.
    if (getPeer() != nullptr && getWidth() > 0 && getHeight() > 0)
    {
        const auto onScreen = getScreenBounds();
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (onScreen);
            display != nullptr && ! onScreen.isEmpty() && ! display->userArea.isEmpty())
        {
            const auto& area = display->userArea;
            const int roomX = area.getRight() - juce::jlimit (area.getX(), area.getRight(), onScreen.getX());
            const int roomY = area.getBottom() - juce::jlimit (area.getY(), area.getBottom(), onScreen.getY());
            maxWidth = juce::jmin (maxWidth, roomX * (double) getWidth() / onScreen.getWidth());
            maxHeight = juce::jmin (maxHeight, roomY * (double) getHeight() / onScreen.getHeight());
        }
    }
    const double aspect = constrainer->getFixedAspectRatio();
    if (maxWidth >= maximumSize.getWidth() && maxHeight >= maximumSize.getHeight())
    {
        maxWidth = maximumSize.getWidth();
        maxHeight = maximumSize.getHeight();
    }
    else if (aspect > 0.0)
    {
        maxWidth = juce::jmin (maxWidth, maxHeight * aspect);
        maxHeight = juce::jmin (maxHeight, maxWidth / aspect);
    }
    const int w = juce::jmax (minimumSize.getWidth(), (int) std::floor (maxWidth));
    const int h = juce::jmax (minimumSize.getHeight(), (int) std::floor (maxHeight));
    if (w != constrainer->getMaximumWidth() || h != constrainer->getMaximumHeight())
        constrainer->setSizeLimits (minimumSize.getWidth(), minimumSize.getHeight(), w, h);
}

//==============================================================================
juce::File EditorBase::firstDroppableFile (const juce::StringArray& files) const
{
    for (const auto& path : files)
    {
        const juce::File file (path);
        if (file.existsAsFile() && file.hasFileExtension ("wav;aif;aiff;flac;ogg;mp3"))
            return file;
    }
    return {};
}

bool EditorBase::isInterestedInFileDrag (const juce::StringArray& files)
{
    return onFileDrop != nullptr && firstDroppableFile (files) != juce::File();
}

void EditorBase::fileDragMove (const juce::StringArray&, int x, int y)
{
    x -= getDesignFrame().getX();
    y -= getDesignFrame().getY();
    const auto area = getDropHighlight != nullptr ? getDropHighlight (x, y) : getContentArea();
    if (area != dropHighlight)
    {
        dropHighlight = area;
        repaint();
    }
}

void EditorBase::fileDragExit (const juce::StringArray&)
{
    dropHighlight = {};
    repaint();
}

// (The focus hooks can run while the editor's members are built or destroyed, without it.)
void EditorBase::parentHierarchyChanged()
{
    xerrors::keepOwnErrorsFromHost();
    updateSizeLimits();
    keepClicksOffKeyboard (*this);
    if (keyboardFocus != nullptr)
        keyboardFocus->triggerAsyncUpdate();
}

void EditorBase::focusGained (FocusChangeType)
{
    if (keyboardFocus != nullptr)
        keyboardFocus->triggerAsyncUpdate();
}

void EditorBase::focusOfChildComponentChanged (FocusChangeType)
{
    if (keyboardFocus != nullptr)
        keyboardFocus->triggerAsyncUpdate();
}

juce::TextEditor* EditorBase::findTextEntry()
{
    return findShowingTextEditor (*this);
}

void EditorBase::updateKeyboardFocus()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool focusInside = focused != nullptr && (focused == this || isParentOf (focused));

    if (auto* entry = findTextEntry())
    {
        const bool opened = keyboardFocus->entry.getComponent() != entry;
        keyboardFocus->entry = entry;
        // Focus-out and focus-in pairs from the host's window put JUCE's focus back on whatever
        // had it before the field opened; a field that just opened takes it whatever holds it.
        // With the focus gone elsewhere (the user typed into the host), the field closes itself.
        if (opened || (focusInside && focused != entry))
        {
            hostkeyboard::claimForEditor (*this, keyboardFocus->handBack);
            entry->grabKeyboardFocus();
        }
        else if (focused == entry)
        {
            hostkeyboard::claimForEditor (*this, keyboardFocus->handBack);
        }
        return;
    }

    keyboardFocus->entry = nullptr;
    if (focusInside)
        giveAwayKeyboardFocus();
    hostkeyboard::releaseToHost (*this, keyboardFocus->handBack);
}

void EditorBase::filesDropped (const juce::StringArray& files, int x, int y)
{
    dropHighlight = {};
    repaint();
    const auto file = firstDroppableFile (files);
    if (onFileDrop != nullptr && file != juce::File())
        onFileDrop (file, x - getDesignFrame().getX(), y - getDesignFrame().getY());
}

} // namespace tessary
