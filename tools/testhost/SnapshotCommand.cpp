#include "testhost/SnapshotCommand.h"

#include "testhost/EditorHost.h"
#include "testhost/Signals.h"
#include "testhost/TestHost.h"
#include "testhost/XScreen.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace vorlhost
{

const char* const snapshotUsageText =
    "  vorl-host snapshot BUNDLE --scale S --output FILE.png [--program N --seconds T]\n";

namespace
{
int fail (const juce::String& message, int code)
{
    std::cerr << "vorl-host: error: " << message << "\n";
    if (code == 2)
        std::cerr << "Run 'vorl-host --help' for usage.\n";
    return code;
}

std::optional<double> number (const juce::String& text)
{
    const auto t = text.trim();
    char* end = nullptr;
    const double v = std::strtod (t.toRawUTF8(), &end);
    if (t.isEmpty() || end == t.toRawUTF8() || *end != '\0' || ! std::isfinite (v))
        return std::nullopt;
    return v;
}
} // namespace

bool prepareSnapshotDisplay (juce::String& error)
{
    auto* screen = XScreen::get (error);
    if (screen == nullptr)
        return false;
    screen->internWindowManagerAtoms();
    return true;
}

int runSnapshot (const juce::StringArray& args)
{
    if (args.isEmpty() || args[0].startsWith ("-"))
        return fail ("snapshot needs a BUNDLE", 2);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto bundle = cwd.getChildFile (args[0]);
    std::optional<double> scale, seconds;
    std::optional<int> program;
    juce::File output;

    for (int i = 1; i < args.size(); ++i)
    {
        const auto option = args[i];
        if (i + 1 >= args.size())
            return fail (option + " needs a value", 2);
        const auto value = args[++i];

        if (option == "--scale")
        {
            scale = number (value);
            if (! scale || *scale < 0.6 - 1.0e-9 || *scale > 2.5 + 1.0e-9)
                return fail ("--scale expects a number from 0.6 to 2.5, got '" + value + "'", 2);
        }
        else if (option == "--seconds")
        {
            seconds = number (value);
            if (! seconds || *seconds < 0.0 || *seconds > 600.0)
                return fail ("--seconds expects a number from 0 to 600, got '" + value + "'", 2);
        }
        else if (option == "--program")
        {
            const auto n = number (value);
            if (! n || *n != std::floor (*n) || *n < 0.0 || *n > 1.0e6)
                return fail ("--program expects a program index, got '" + value + "'", 2);
            program = (int) *n;
        }
        else if (option == "--output")
        {
            output = cwd.getChildFile (value);
        }
        else
        {
            return fail ("unknown option '" + option + "'", 2);
        }
    }

    if (! scale)
        return fail ("snapshot needs --scale", 2);
    if (output == juce::File())
        return fail ("snapshot needs --output FILE.png", 2);
    if (! output.hasFileExtension ("png"))
        return fail ("--output must name a .png file", 2);
    if (! output.getParentDirectory().isDirectory())
        return fail ("the folder of " + output.getFullPathName() + " does not exist", 1);

    juce::String error;
    auto plugin = HostedPlugin::load (bundle, error);
    if (plugin == nullptr)
        return fail (error, 1);

    if (program && ! plugin->setProgram (*program, error))
        return fail (error, 1);

    auto window = EditorWindow::open (plugin->getInstance(), { 0, 0 }, error);
    if (window == nullptr)
        return fail (error, 1);

    const auto design = window->getBounds();
    const int wantedWidth = juce::roundToInt (design.getWidth() * *scale);
    const int wantedHeight = juce::roundToInt (design.getHeight() * *scale);
    const auto size = window->resizeTo (wantedWidth, wantedHeight);

    if (seconds && *seconds > 0.0)
    {
        // With the editor open, so that what it shows follows the audio.
        const int numSamples = (int) std::ceil (*seconds * plugin->getSampleRate());
        auto audio = makeSignal (SignalKind::noise, plugin->getBufferChannels(), numSamples, plugin->getSampleRate());
        if (! plugin->process (audio, error))
            return fail (error, 1);
    }

    const auto image = window->snapshot (400);
    if (! image.isValid())
    {
        const auto screenArea = window->getScreenArea();
        return fail ("the editor (" + juce::String (size.getWidth()) + " x " + juce::String (size.getHeight())
                         + ") could not be read from the screen (" + juce::String (screenArea.getWidth()) + " x "
                         + juce::String (screenArea.getHeight()) + "); use a larger virtual screen",
                     1);
    }

    output.deleteFile();
    {
        juce::FileOutputStream out (output);
        juce::PNGImageFormat png;
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
            return fail ("could not write " + output.getFullPathName(), 1);
    }

    std::cout << "design " << design.getWidth() << " x " << design.getHeight() << ", scale " << *scale << ": "
              << size.getWidth() << " x " << size.getHeight() << " -> " << output.getFullPathName() << "\n";
    return 0;
}

} // namespace vorlhost
