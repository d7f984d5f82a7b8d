/*
 * Opens the plug-in's editor in a window at a scaled size, optionally runs generated noise through
 * the plug-in while it stays open, then captures the window's screen image. prepareSnapshotDisplay
 * has to run first so the display connection and window-manager atoms exist before any window is
 * opened.
 */
#include "testhost/SnapshotCommand.h"

#include "testhost/EditorHost.h"
#include "testhost/Signals.h"
#include "testhost/TestHost.h"
#include "testhost/XScreen.h"

#include <cmath>

namespace vorlhost
{

bool prepareSnapshotDisplay (juce::String& error)
{
    // A null screen means no display connection could be made; XScreen::get has already filled in
    // the error.
    auto* screen = XScreen::get (error);
    if (screen == nullptr)
        return false;
    screen->internWindowManagerAtoms();
    return true;
}

std::optional<EditorSnapshot> snapshotEditor (HostedPlugin& plugin, const SnapshotOptions& options,
                                              juce::String& error)
{
    auto window = EditorWindow::open (plugin.getInstance(), { 0, 0 }, error);
    if (window == nullptr)
        return std::nullopt;

    EditorSnapshot result;
    result.design = window->getBounds();
    // Scales the design bounds and rounds each side; for example, a 400 x 300 design at scale 1.5
    // asks for 600 x 450. The size kept is what resizeTo returns, which can differ from what was
    // asked.
    result.size = window->resizeTo (juce::roundToInt (result.design.getWidth() * options.scale),
                                    juce::roundToInt (result.design.getHeight() * options.scale));

    if (options.seconds && *options.seconds > 0.0)
    {
        // With the editor open, so that what it shows follows the audio.
        const int numSamples = (int) std::ceil (*options.seconds * plugin.getSampleRate());
        auto audio = makeSignal (SignalKind::noise, plugin.getBufferChannels(), numSamples, plugin.getSampleRate());
        if (! plugin.process (audio, error))
            return std::nullopt;
    }

    result.image = window->snapshot (400);
    // An invalid image means the window could not be read from the screen, which happens when it
    // is larger than the screen area.
    if (! result.image.isValid())
    {
        const auto screenArea = window->getScreenArea();
        error = "the editor (" + juce::String (result.size.getWidth()) + " x " + juce::String (result.size.getHeight())
              + ") could not be read from the screen (" + juce::String (screenArea.getWidth()) + " x "
              + juce::String (screenArea.getHeight()) + "); use a larger virtual screen";
        return std::nullopt;
    }
    return result;
}

} // namespace vorlhost
