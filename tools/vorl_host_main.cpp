// vorl-host: the command-line front end of the project's VST3 test host.

#include "testhost/Signals.h"
#include "testhost/SnapshotCommand.h"
#include "testhost/TestHost.h"
#include "testhost/XErrors.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>

namespace
{

// Process exit codes; fail uses exitFailure unless it is given exitUsage.
constexpr int exitFailure = 1; // the run failed (bundle, WAV, parameter, program, ...)
constexpr int exitUsage = 2;   // the command line is wrong

// Printed to stderr with exit code 2 when there are no arguments, and to stdout with exit code 0
// for --help, -h or help.
const char* const usageText =
    "Usage:\n"
    "  vorl-host info BUNDLE\n"
    "  vorl-host render BUNDLE --output FILE.wav [options]\n"
    "  vorl-host snapshot BUNDLE --scale S --output FILE.png [--program N --seconds T]\n"
    "  vorl-host --help\n"
    "\n"
    "info prints the plug-in's description, the bus layouts it accepts, every parameter\n"
    "(index, VST3 id, name, default normalised value and text) and every program name.\n"
    "\n"
    "render options:\n"
    "  --output FILE.wav     where to write the processed audio (required)\n"
    "  --input FILE.wav      process a mono or stereo WAV file, or else\n"
    "  --signal KIND         process a generated signal: noise (default, -12 dBFS peak),\n"
    "                        sweep (-6 dBFS) or silence\n"
    "  --seconds N           length of the generated signal (default 5)\n"
    "  --channels 1|2        input channels of the generated signal (default 2; mono feeds\n"
    "                        the plug-in's mono -> stereo layout)\n"
    "  --rate SR             sample rate (default: the input file's, else 48000)\n"
    "  --block N             block size (default 512)\n"
    "  --program INDEX       program change through the host before processing\n"
    "  --set NAME=TEXT       set a parameter by name (or INDEX=TEXT by index); the text is\n"
    "                        read by the parameter itself, e.g. --set \"Mid Width=130\".\n"
    "                        Repeatable; applied in order, after --program\n"
    "  --bpm BPM             host tempo (default 120)\n"
    "  --playing             the host transport plays (it advances every block)\n"
    "  --ppq START           transport start position in quarter notes (default 0)\n"
    "  --bits 16|24|32       output sample format; 32 is float (default 24)\n"
    "  --quiet               no progress bar or parameter report on stderr\n"
    "\n"
    "snapshot opens the editor on the X display ($DISPLAY), sizes it to S (0.6 to 2.5) times\n"
    "its design size through the host's resize calls, optionally changes to program N and\n"
    "renders T seconds of noise with the editor open, and writes what the screen shows of the\n"
    "editor to FILE.png. The screen must hold the whole editor.\n"
    "\n"
    "render prints one summary line: peak and RMS per channel and the L/R correlation.\n"
    "Exit status: 0 success, 1 failure, 2 bad command line.\n";

// Thrown by the option parsers and caught in runRender and runSnapshot, which report the message
// with exitUsage.
struct UsageError
{
    juce::String message;
};

// Returns the code it is given, so callers can end with return fail (...); the hint to run --help
// appears only for command-line errors.
int fail (const juce::String& message, int code = exitFailure)
{
    std::cerr << "vorl-host: error: " << message << "\n";
    if (code == exitUsage)
        std::cerr << "Run 'vorl-host --help' for usage.\n";
    return code;
}

//==============================================================================
struct RenderOptions
{
    juce::File bundle, input, output;
    // Optionals tell "not given" apart from a value, which the checks after the option loop need:
    // --seconds or --channels together with --input is refused. With neither --input nor --signal,
    // noise is used.
    std::optional<vorlhost::SignalKind> signal;
    // When rate is unset, runRender uses the input file's rate, or 48000 for a generated signal.
    std::optional<double> seconds, rate;
    std::optional<int> channels;
    int block = 512;
    std::optional<int> program;
    // Each entry is a raw NAME=TEXT or INDEX=TEXT string, kept in command-line order and applied
    // in that order.
    juce::StringArray sets;
    double bpm = 120.0, ppq = 0.0;
    bool playing = false;
    int bits = 24;
    bool quiet = false;
};

// For example, expects ("--bits", "a whole number", "x") builds "--bits expects a whole number,
// got 'x'".
UsageError expects (const juce::String& option, const juce::String& expected, const juce::String& text)
{
    return { option + " expects " + expected + ", got '" + text + "'" };
}

// `expected` names what the option takes in the message for text that is no finite number.
double parseNumber (const juce::String& option, const juce::String& text, const juce::String& expected = "a number")
{
    const auto t = text.trim();
    // The raw pointer stays valid while t exists, which covers the strtod call below.
    const char* start = t.toRawUTF8();
    char* end = nullptr;
    const double value = std::strtod (start, &end);
    // The whole trimmed text must be one finite number: " 5 " gives 5, "12abc" stops strtod at 'a'
    // and throws, and "inf" or "nan" parse but fail the isfinite test.
    if (t.isEmpty() || end == start || *end != '\0' || ! std::isfinite (value))
        throw expects (option, expected, text);
    return value;
}

int parseInteger (const juce::String& option, const juce::String& text,
                  const juce::String& expected = "a whole number")
{
    const double value = parseNumber (option, text, expected);
    // "2.5" fails because floor gives 2, while "1e3" passes as 1000; the 1e9 limit keeps the value
    // inside int's range before the cast.
    if (value != std::floor (value) || std::abs (value) > 1.0e9)
        throw expects (option, expected, text);
    return (int) value;
}

juce::File fileFromArgument (const juce::String& path)
{
    // A relative path is resolved against the current directory; JUCE's getChildFile returns an
    // absolute path unchanged.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

RenderOptions parseRenderOptions (const juce::StringArray& args)
{
    RenderOptions o;
    // The bundle must come first, so an option in its place is reported as a missing bundle.
    if (args.size() < 1 || args[0].startsWith ("-"))
        throw UsageError { "render needs a BUNDLE" };
    o.bundle = fileFromArgument (args[0]);

    for (int i = 1; i < args.size(); ++i)
    {
        auto option = args[i];
        juce::String inlineValue;
        bool hasInlineValue = false;
        // Only -- options are split at their first '=': "--rate=44100" becomes the option "--rate"
        // with the value "44100".
        if (option.startsWith ("--") && option.containsChar ('='))
        {
            inlineValue = option.fromFirstOccurrenceOf ("=", false, false);
            option = option.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        // Without an inline value, the next argument is taken as the value and i moves past it, so
        // the loop never reads that value as an option.
        const auto value = [&]() -> juce::String
        {
            if (hasInlineValue)
                return inlineValue;
            if (i + 1 >= args.size())
                throw UsageError { option + " needs a value" };
            return args[++i];
        };
        // Called by flag options so that, for example, "--quiet=1" is refused instead of being
        // silently ignored.
        const auto noValue = [&]
        {
            if (hasInlineValue)
                throw UsageError { option + " takes no value" };
        };

        if (option == "--output")
            o.output = fileFromArgument (value());
        else if (option == "--input")
            o.input = fileFromArgument (value());
        else if (option == "--signal")
        {
            const auto v = value();
            // parseSignalKind yields an empty optional for a name it does not know, which is
            // reported here.
            o.signal = vorlhost::parseSignalKind (v);
            if (! o.signal)
                throw UsageError { "--signal expects noise, sweep or silence, got '" + v + "'" };
        }
        else if (option == "--seconds")
        {
            o.seconds = parseNumber (option, value());
            // The negated test accepts only values in (0, 3600].
            if (! (*o.seconds > 0.0 && *o.seconds <= 3600.0))
                throw UsageError { "--seconds must be above 0 and at most 3600" };
        }
        else if (option == "--channels")
        {
            o.channels = parseInteger (option, value());
            if (*o.channels != 1 && *o.channels != 2)
                throw UsageError { "--channels must be 1 or 2" };
        }
        else if (option == "--rate")
        {
            o.rate = parseNumber (option, value());
            if (! (*o.rate >= 1000.0 && *o.rate <= 768000.0))
                throw UsageError { "--rate must be between 1000 and 768000" };
        }
        else if (option == "--block")
        {
            o.block = parseInteger (option, value());
            if (o.block < 1 || o.block > 65536)
                throw UsageError { "--block must be between 1 and 65536" };
        }
        else if (option == "--program")
            o.program = parseInteger (option, value());
        else if (option == "--set")
        {
            const auto v = value();
            if (! v.containsChar ('='))
                throw UsageError { "--set expects NAME=TEXT or INDEX=TEXT, got '" + v + "'" };
            // Only the '=' is checked here; whether the parameter exists and whether it accepts
            // the text are found out when the plug-in is loaded.
            o.sets.add (v);
        }
        else if (option == "--bpm")
        {
            o.bpm = parseNumber (option, value());
            if (! (o.bpm > 0.0 && o.bpm <= 999.0))
                throw UsageError { "--bpm must be above 0 and at most 999" };
        }
        else if (option == "--ppq")
            o.ppq = parseNumber (option, value());
        else if (option == "--playing")
        {
            noValue();
            o.playing = true;
        }
        else if (option == "--bits")
        {
            o.bits = parseInteger (option, value());
            if (o.bits != 16 && o.bits != 24 && o.bits != 32)
                throw UsageError { "--bits must be 16, 24 or 32" };
        }
        else if (option == "--quiet")
        {
            noValue();
            o.quiet = true;
        }
        else
            throw UsageError { "unknown option '" + args[i] + "'" };
    }

    // These checks run after the loop, so they hold whatever order the options were given in; an
    // empty juce::File stands for "not given".
    if (o.output == juce::File())
        throw UsageError { "render needs --output FILE.wav" };
    if (o.input != juce::File() && o.signal)
        throw UsageError { "use either --input or --signal, not both" };
    if (o.input != juce::File() && o.seconds)
        throw UsageError { "--seconds applies to a generated signal, not to --input" };
    if (o.input != juce::File() && o.channels)
        throw UsageError { "--channels applies to a generated signal; an input file brings its own" };
    // For example, --input a.wav --output a.wav is refused before anything is read or written.
    if (o.input != juce::File() && o.input == o.output)
        throw UsageError { "--output must not overwrite --input" };
    return o;
}

//==============================================================================
class ProgressBar
{
public:
    // A disabled bar ignores every update and prints nothing.
    explicit ProgressBar (bool enabled) : enabled (enabled) {}

    void update (double fraction)
    {
        if (! enabled)
            return;
        // The fraction becomes a whole percentage clamped to 0..100, for example 0.537 gives 53;
        // the line is redrawn only when that number changes, so there are at most 101 redraws.
        const int percent = juce::jlimit (0, 100, (int) std::floor (fraction * 100.0));
        if (percent == lastPercent)
            return;
        lastPercent = percent;

        constexpr int width = 40;
        // At 53 percent, 53 * 40 / 100 gives 21 '#' characters followed by 19 '.' characters.
        const int filled = percent * width / 100;
        std::string bar ((size_t) filled, '#');
        bar.append ((size_t) (width - filled), '.');
        // The carriage return sends the cursor back to the start of the line, so each update
        // overwrites the previous one.
        std::fprintf (stderr, "\rrendering [%s] %3d%%", bar.c_str(), percent);
        std::fflush (stderr);
    }

    void finish()
    {
        // The newline is printed only when something was drawn, so a disabled or unused bar leaves
        // no blank line.
        if (enabled && lastPercent >= 0)
            std::fprintf (stderr, "\n");
    }

private:
    bool enabled;
    // -1 means nothing has been drawn yet, and it differs from every clamped percentage.
    int lastPercent = -1;
};

// Builds the single stdout line that render prints: channels, rate, sample format, length, then
// peak and RMS per channel and the L/R correlation.
juce::String summaryLine (const juce::File& output, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    const auto summary = vorlhost::summarise (audio);
    const char* const names[] = { "L", "R" };

    juce::StringArray peaks, levels;
    for (size_t c = 0; c < summary.channels.size(); ++c)
    {
        // The first two channels are called L and R; any further channel gets its 1-based number,
        // so index 2 is named "3".
        const auto name = c < 2 ? juce::String (names[c]) : juce::String ((int) c + 1);
        peaks.add (name + " " + vorlhost::formatDecibels (summary.channels[c].peak));
        levels.add (name + " " + vorlhost::formatDecibels (summary.channels[c].rms));
    }

    juce::String line;
    // The length is samples divided by rate, for example 240000 / 48000 gives "5.000 s"; the
    // correlation shows n/a when summarise gives none.
    line << output.getFileName() << ": " << audio.getNumChannels() << " ch, " << juce::String (rate, 0) << " Hz, "
         << (bits == 32 ? juce::String ("32-bit float") : juce::String (bits) + "-bit") << ", "
         << juce::String (audio.getNumSamples() / rate, 3) << " s | peak " << peaks.joinIntoString (", ")
         << " | RMS " << levels.joinIntoString (", ") << " | L/R correlation "
         << (summary.correlation ? juce::String (*summary.correlation, 4) : juce::String ("n/a"));
    return line;
}

// Runs in this order: parse the options, check the paths, read the input, load the plug-in with
// its setup, change the program, apply --set, prepare, configure the transport, fill the buffer,
// process, write the WAV, then print the summary and any clipping note.
int runRender (const juce::StringArray& args)
{
    RenderOptions o;
    try
    {
        o = parseRenderOptions (args);
    }
    catch (const UsageError& e)
    {
        return fail (e.message, exitUsage);
    }

    // Files first: a bad input or output path fails before the plug-in loads.
    if (o.output.isDirectory())
        return fail ("the output path is a directory: " + o.output.getFullPathName());
    // Checked before the plug-in loads, so a wrong output folder fails quickly.
    if (! o.output.getParentDirectory().isDirectory())
        return fail ("the output folder does not exist: " + o.output.getParentDirectory().getFullPathName());

    vorlhost::WavFile input;
    juce::String error;
    const bool fromFile = o.input != juce::File();
    if (fromFile)
    {
        if (! vorlhost::readWav (o.input, input, error))
            return fail (error);
        // The plug-in is driven with a mono or stereo input layout only, so a file with more
        // channels is refused.
        if (input.audio.getNumChannels() > 2)
            return fail ("the input has " + juce::String (input.audio.getNumChannels())
                         + " channels; the plug-in takes mono or stereo: " + o.input.getFullPathName());
    }

    // --rate wins, then the file's own rate, then 48000; a file at 44100 with --rate 48000 is
    // processed at 48000 with its samples unchanged, and the note below says so.
    const double rate = o.rate ? *o.rate : (fromFile ? input.sampleRate : 48000.0);
    const int inputChannels = fromFile ? input.audio.getNumChannels() : o.channels.value_or (2);
    if (fromFile && o.rate && *o.rate != input.sampleRate && ! o.quiet)
        std::cerr << "vorl-host: note: the input is at " << input.sampleRate << " Hz and is processed at " << rate
                  << " Hz without resampling\n";

    // The braces fill Setup in order: sample rate, block size, input channels.
    auto plugin = vorlhost::HostedPlugin::load (o.bundle, { rate, o.block, inputChannels }, error);
    if (plugin == nullptr)
        return fail (error);

    // The program change comes before the --set edits, so an edit overrides what the program set.
    if (o.program && ! plugin->setProgram (*o.program, error))
        return fail (error);

    for (const auto& assignment : o.sets)
    {
        if (! plugin->applyAssignment (assignment, error))
            return fail (error);

        if (! o.quiet)
        {
            juce::String ignored;
            // The name part of the assignment is looked up again to report the result; the error
            // is ignored because applyAssignment has just succeeded with the same text. The text
            // is read back from the plug-in, so it shows the value the plug-in actually took.
            const int index = plugin->findParameter (assignment.upToFirstOccurrenceOf ("=", false, false), ignored);
            std::cerr << "set " << plugin->getAllParameters()[(size_t) index].name << " = " << plugin->getText (index)
                      << "\n";
        }
    }

    // A clean start after the program change and the edits.
    if (! plugin->prepare (rate, o.block, inputChannels, error))
        return fail (error);
    // The braces fill bpm, playing and startPpq in that order; the time signature keeps its
    // default of 4/4.
    plugin->setTransport ({ o.bpm, o.playing, o.ppq });

    // Five seconds at 48000 Hz gives 240000 samples; llround rounds a fractional length to the
    // nearest sample.
    const int numSamples = fromFile ? input.audio.getNumSamples()
                                    : (int) std::llround (o.seconds.value_or (5.0) * rate);
    // The buffer holds max(inputs, outputs) channels and starts silent, so with a mono input,
    // channel 1 remains zero going into the plug-in.
    juce::AudioBuffer<float> audio (plugin->getBufferChannels(), numSamples);
    audio.clear();
    if (fromFile)
    {
        for (int c = 0; c < inputChannels; ++c)
            audio.copyFrom (c, 0, input.audio, c, 0, numSamples);
    }
    else
    {
        const auto signal = vorlhost::makeSignal (o.signal.value_or (vorlhost::SignalKind::noise), inputChannels,
                                                  numSamples, rate);
        for (int c = 0; c < inputChannels; ++c)
            audio.copyFrom (c, 0, signal, c, 0, numSamples);
    }

    // The bar appears only for more than three seconds of audio, for example above 144000 samples
    // at 48000 Hz.
    ProgressBar bar (! o.quiet && numSamples > 3.0 * rate);
    // Processing happens in place: afterwards the buffer holds the plug-in's output.
    const bool processed = plugin->process (audio, error, [&bar] (double f) { bar.update (f); });
    bar.finish();
    if (! processed)
        return fail (error);

    // The plug-in's output is stereo.
    juce::AudioBuffer<float> output (audio.getArrayOfWritePointers(),
                                     plugin->getInstance().getTotalNumOutputChannels(), numSamples);
    // Writes only the output channels, which share their samples with the processed buffer.
    if (! vorlhost::writeWav (o.output, output, rate, o.bits, error))
        return fail (error);

    std::cout << summaryLine (o.output, output, rate, o.bits) << std::endl;

    // Integer formats cannot hold samples above full scale; the loop stops at the first such
    // channel, so the note appears at most once.
    if (o.bits != 32 && ! o.quiet)
    {
        for (int c = 0; c < output.getNumChannels(); ++c)
        {
            if (output.getMagnitude (c, 0, numSamples) > 1.0f)
            {
                std::cerr << "vorl-host: note: the output exceeds full scale and is clipped in the "
                          << o.bits << "-bit file; --bits 32 keeps it\n";
                break;
            }
        }
    }
    return 0;
}

//==============================================================================
vorlhost::SnapshotOptions parseSnapshotOptions (const juce::StringArray& args)
{
    // Unlike render, every option here takes its value from the next argument, and there is no
    // --opt=value form.
    vorlhost::SnapshotOptions o;
    if (args.isEmpty() || args[0].startsWith ("-"))
        throw UsageError { "snapshot needs a BUNDLE" };
    o.bundle = fileFromArgument (args[0]);

    bool scaled = false;
    for (int i = 1; i < args.size(); ++i)
    {
        const auto option = args[i];
        if (i + 1 >= args.size())
            throw UsageError { option + " needs a value" };
        const auto value = args[++i];

        if (option == "--scale")
        {
            const auto expected = "a number from 0.6 to 2.5";
            o.scale = parseNumber (option, value, expected);
            // The bounds are widened by 1e-9, so a value off by rounding, such as 2.5000000001,
            // still passes.
            if (o.scale < 0.6 - 1.0e-9 || o.scale > 2.5 + 1.0e-9)
                throw expects (option, expected, value);
            // SnapshotOptions has a default scale of its own, so this flag is what makes --scale
            // required.
            scaled = true;
        }
        else if (option == "--seconds")
        {
            const auto expected = "a number from 0 to 600";
            o.seconds = parseNumber (option, value, expected);
            if (*o.seconds < 0.0 || *o.seconds > 600.0)
                throw expects (option, expected, value);
        }
        else if (option == "--program")
        {
            const auto expected = "a program index";
            o.program = parseInteger (option, value, expected);
            // Negative indices and indices above one million are refused here, before the plug-in
            // loads.
            if (*o.program < 0 || *o.program > 1000000)
                throw expects (option, expected, value);
        }
        else if (option == "--output")
            o.output = fileFromArgument (value);
        else
            throw UsageError { "unknown option '" + option + "'" };
    }

    if (! scaled)
        throw UsageError { "snapshot needs --scale" };
    if (o.output == juce::File())
        throw UsageError { "snapshot needs --output FILE.png" };
    // The image is always written as PNG, so the file name must match.
    if (! o.output.hasFileExtension ("png"))
        throw UsageError { "--output must name a .png file" };
    return o;
}

// Loads the plug-in with the default setup, changes the program if asked, and then takes the
// snapshot, so the editor opens with that program already set.
int runSnapshot (const juce::StringArray& args)
{
    vorlhost::SnapshotOptions o;
    try
    {
        o = parseSnapshotOptions (args);
    }
    catch (const UsageError& e)
    {
        return fail (e.message, exitUsage);
    }

    if (! o.output.getParentDirectory().isDirectory())
        return fail ("the folder of " + o.output.getFullPathName() + " does not exist");

    juce::String error;
    auto plugin = vorlhost::HostedPlugin::load (o.bundle, error);
    if (plugin == nullptr)
        return fail (error);

    if (o.program && ! plugin->setProgram (*o.program, error))
        return fail (error);

    const auto snapshot = vorlhost::snapshotEditor (*plugin, o, error);
    if (! snapshot)
        return fail (error);

    // The old file is deleted first because a JUCE FileOutputStream appends to a file that already
    // exists.
    o.output.deleteFile();
    {
        // The inner block closes the stream before the result line is printed.
        juce::FileOutputStream out (o.output);
        juce::PNGImageFormat png;
        if (! out.openedOk() || ! png.writeImageToStream (snapshot->image, out))
            return fail ("could not write " + o.output.getFullPathName());
    }

    // Reports the editor's design size, the scale and the size that was captured.
    std::cout << "design " << snapshot->design.getWidth() << " x " << snapshot->design.getHeight() << ", scale "
              << o.scale << ": " << snapshot->size.getWidth() << " x " << snapshot->size.getHeight() << " -> "
              << o.output.getFullPathName() << "\n";
    return 0;
}

//==============================================================================
juce::String pad (const juce::String& text, int width)
{
    return text.paddedRight (' ', width);
}

int runInfo (const juce::StringArray& args)
{
    // Exactly one argument is allowed, and it must not look like an option.
    if (args.size() != 1 || args[0].startsWith ("-"))
        return fail (args.isEmpty() ? "info needs a BUNDLE" : "info takes just a BUNDLE", exitUsage);

    juce::String error;
    auto plugin = vorlhost::HostedPlugin::load (fileFromArgument (args[0]), error);
    if (plugin == nullptr)
        return fail (error);

    const auto& info = plugin->getInfo();
    std::cout << info.name << "\n"
              << "  vendor:    " << info.vendor << "\n"
              << "  category:  " << info.category << "\n"
              << "  version:   " << info.version << "\n"
              << "  format:    " << info.formatName
              << (info.sdkVersion.isNotEmpty() ? " (" + info.sdkVersion + ")" : juce::String()) << "\n";
    if (info.vendorUrl.isNotEmpty())
        std::cout << "  url:       " << info.vendorUrl << "\n";
    if (info.vendorEmail.isNotEmpty())
        std::cout << "  e-mail:    " << info.vendorEmail << "\n";
    // The unique id is printed in hexadecimal.
    std::cout << "  unique id: " << juce::String::toHexString (info.uniqueId) << "\n"
              << "  bundle:    " << info.file << "\n"
              << "  module:    " << info.moduleFile << "\n";

    std::cout << "\nBus layouts:\n";
    // Each probe deactivates the plug-in and prepares it again, which does no harm here since info
    // processes no audio.
    for (const auto& check : plugin->checkStandardLayouts())
        std::cout << "  " << pad (check.name, 18) << (check.accepted ? "accepted" : "refused") << "\n";

    const auto printParameter = [] (const vorlhost::ParameterInfo& p)
    {
        // Fixed-width columns: index, VST3 id, name, default normalised value with six decimals,
        // and default text.
        std::cout << "  " << juce::String (p.index).paddedLeft (' ', 5) << "  " << pad (p.id, 12) << "  "
                  << pad (p.name, 24) << "  " << juce::String (p.defaultValue, 6).paddedLeft (' ', 8) << "  "
                  << p.defaultText << "\n";
    };

    const auto parameters = plugin->getParameters();
    std::cout << "\nParameters (" << parameters.size() << "):\n"
              << "  index  " << pad ("id", 12) << "  " << pad ("name", 24) << "  " << pad ("default", 8) << "  text\n";
    for (const auto& p : parameters)
        printParameter (p);

    // The heading is printed only when at least one wrapper-added parameter exists.
    bool headed = false;
    for (const auto& p : plugin->getAllParameters())
    {
        if (p.role == vorlhost::ParameterRole::plugin)
            continue;
        if (! headed)
            std::cout << "\nParameters the VST3 wrapper adds:\n";
        headed = true;
        printParameter (p);
    }

    const auto programs = plugin->getProgramNames();
    std::cout << "\nPrograms (" << programs.size() << "):\n";
    for (int i = 0; i < programs.size(); ++i)
        std::cout << "  " << juce::String (i).paddedLeft (' ', 3) << "  " << programs[i] << "\n";
    return 0;
}

} // namespace

// Dispatches on the first argument to info, render or snapshot, after installing the X error
// handler and setting up JUCE on this thread.
int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // With no arguments, the usage text goes to stderr and the exit code is 2.
    if (args.isEmpty())
    {
        std::cerr << usageText;
        return exitUsage;
    }

    const auto command = args[0];
    if (command == "--help" || command == "-h" || command == "help")
    {
        std::cout << usageText;
        return 0;
    }
    if (command != "info" && command != "render" && command != "snapshot")
        return fail ("unknown command '" + command + "'", exitUsage);

    args.remove (0);
    // --help or -h anywhere after the command wins before any option is parsed, for example
    // "render x --bogus --help" prints the usage text and exits with 0.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usageText;
        return 0;
    }

    // As a desktop host: errors about windows of other clients that vanished are not fatal.
    vorlhost::installXErrorHandler();

    if (command == "snapshot")
    {
        juce::String error;
        // Runs before JUCE is initialised, so a display problem ends the run before any JUCE
        // window exists.
        if (! vorlhost::prepareSnapshotDisplay (error))
            return fail (error);
        // This object lives until runSnapshot returns, which makes this thread the host's message
        // thread for the whole snapshot.
        juce::ScopedJuceInitialiser_GUI juce;
        return runSnapshot (args);
    }

    // JUCE's message manager on this (main) thread: the host's message thread.
    juce::ScopedJuceInitialiser_GUI juce;
    // info and render share the same JUCE setup and differ only in the function they run.
    return command == "info" ? runInfo (args) : runRender (args);
}
