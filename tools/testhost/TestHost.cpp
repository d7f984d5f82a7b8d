/*
 * Loads a Linux VST3 bundle through JUCE's VST3 format and wraps the instance for the command-line
 * host. Around that instance it offers parameter lookup by name or index, parameter setting from
 * text, program changes, bus-layout checks, block-wise processing, and state save and restore.
 * load validates the bundle, creates the instance, gathers descriptive info and calls prepare;
 * process refuses to run until prepare has succeeded. HostTransport is the play head the instance
 * reads, and its position is derived from the count of processed samples.
 */
#include "testhost/TestHost.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>
#include <sys/utsname.h>

#include <cmath>

namespace vorlhost
{

namespace
{
// The ID JUCE's VST3 wrapper gives the program-change parameter it exports ('prst').
constexpr juce::uint32 juceProgramParameterId = 0x70727374u;

// Every 64 blocks, process pumps the message loop and reports progress, so long renders do not
// stall the message thread.
constexpr int blocksBetweenMessagePumps = 64;

juce::String fromChars (const char* text, size_t capacity)
{
    // strnlen stops at the array's capacity, so a fixed-size field that fills its array without a
    // terminator is not read past its end.
    return juce::String::fromUTF8 (text, (int) strnlen (text, capacity));
}

// The shared object a Linux VST3 bundle holds for this machine:
// Contents/<machine>-linux/<bundle name>.so, or any Contents/*-linux/*.so.
juce::File findModuleFile (const juce::File& bundle)
{
    const auto contents = bundle.getChildFile ("Contents");

    utsname machine {};
    if (uname (&machine) == 0)
    {
        // On a machine where uname reports "x86_64", this path is Contents/x86_64-linux/<bundle
        // name>.so.
        const auto preferred = contents.getChildFile (juce::String (machine.machine) + "-linux")
                                   .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
        if (preferred.existsAsFile())
            return preferred;
    }

    // The fallback takes the first .so found in the first matching directory; when nothing is
    // found, the empty File that is returned fails the caller's existsAsFile check.
    for (const auto& dir : contents.findChildFiles (juce::File::findDirectories, false, "*-linux"))
        for (const auto& so : dir.findChildFiles (juce::File::findFiles, false, "*.so"))
            return so;

    return {};
}

// Why a module that JUCE found nothing in does not load, in the dynamic loader's words.
juce::String describeModuleFailure (const juce::File& module)
{
    // Loads the module a second time, on its own, because JUCE's scan reports no loader error;
    // RTLD_NOW makes unresolved symbols fail here rather than later.
    void* handle = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* reason = dlerror();
        return "the VST3 module failed to load: " + juce::String (reason != nullptr ? reason : "unknown reason");
    }

    const bool hasFactory = dlsym (handle, "GetPluginFactory") != nullptr;
    dlclose (handle);
    return hasFactory ? juce::String ("the VST3 module loads but reports no plug-in class")
                      : juce::String ("the module exports no GetPluginFactory, so it is not a VST3 module");
}

// Factory and class details JUCE's plug-in description leaves out (SDK version, vendor URL and
// e-mail). Reads the module JUCE has already loaded; never loads it a second time.
void readFactoryInfo (const juce::File& module, PluginInfo& info)
{
    // With RTLD_NOLOAD, dlopen only returns a handle if the module is already resident, and
    // dlclose later drops the reference this call added.
    void* handle = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr)
        return;

    using GetFactory = Steinberg::IPluginFactory* (PLUGIN_API*) ();
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));

    if (auto* factory = getFactory != nullptr ? getFactory() : nullptr)
    {
        Steinberg::PFactoryInfo factoryInfo {};
        if (factory->getFactoryInfo (&factoryInfo) == Steinberg::kResultOk)
        {
            info.vendorUrl = fromChars (factoryInfo.url, sizeof (factoryInfo.url));
            info.vendorEmail = fromChars (factoryInfo.email, sizeof (factoryInfo.email));
        }

        const Steinberg::TUID factory2Iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
        Steinberg::IPluginFactory2* factory2 = nullptr;

        // queryInterface fills factory2 only when the factory implements the second factory
        // interface; older factories skip the class scan, and sdkVersion stays unset.
        if (factory->queryInterface (factory2Iid, reinterpret_cast<void**> (&factory2)) == Steinberg::kResultOk
            && factory2 != nullptr)
        {
            for (Steinberg::int32 i = 0; i < factory2->countClasses(); ++i)
            {
                Steinberg::PClassInfo2 classInfo {};
                if (factory2->getClassInfo2 (i, &classInfo) != Steinberg::kResultOk)
                    continue;

                // Only the first class in the audio-module category supplies the SDK version;
                // controller classes in the same factory are passed over.
                if (fromChars (classInfo.category, sizeof (classInfo.category)) == "Audio Module Class")
                {
                    info.sdkVersion = fromChars (classInfo.sdkVersion, sizeof (classInfo.sdkVersion));
                    break;
                }
            }
            factory2->release();
        }
        factory->release();
    }

    dlclose (handle);
}

bool containsDigit (const juce::String& text)
{
    return text.containsAnyOf ("0123456789");
}

juce::String layoutName (const juce::AudioChannelSet& set)
{
    if (set == juce::AudioChannelSet::mono())
        return "mono";
    if (set == juce::AudioChannelSet::stereo())
        return "stereo";
    if (set == juce::AudioChannelSet::create5point1())
        return "5.1";
    // Any set other than these three is named by JUCE's description string.
    return set.getDescription();
}
} // namespace

//==============================================================================
void HostTransport::configure (const Settings& newSettings, double newSampleRate)
{
    settings = newSettings;
    // A rate of zero or less falls back to 48000 Hz, so the divisions by sampleRate in the
    // position code never divide by zero.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    // Reconfiguring always rewinds the position to startPpq.
    samplesPlayed = 0;
}

void HostTransport::advance (int numSamples) noexcept
{
    // While stopped, the sample count does not move, so the reported position stays where it is.
    if (settings.playing && numSamples > 0)
        samplesPlayed += numSamples;
}

double HostTransport::getPpqPosition() const noexcept
{
    // From the sample count rather than summed per block, so long renders do not drift.
    return settings.startPpq + (double) samplesPlayed / sampleRate * settings.bpm / 60.0;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostTransport::getPosition() const
{
    PositionInfo position;
    const double ppq = getPpqPosition();
    // Bar length is in quarter notes; 6/8 gives 6 * 4 / 8 = 3. jmax guards against a zero
    // denominator.
    const double beatsPerBar = settings.numerator * 4.0 / juce::jmax (1, settings.denominator);
    // Converts the starting beat into samples; startPpq 4 at 120 bpm and 48 kHz gives 96000.
    const double startSamples = settings.startPpq * 60.0 / settings.bpm * sampleRate;

    position.setBpm (settings.bpm);
    position.setTimeSignature (TimeSignature { settings.numerator, settings.denominator });
    position.setPpqPosition (ppq);
    // Rounds down to a whole bar; ppq 7.5 with 3 quarter notes per bar gives a bar start of 6.
    position.setPpqPositionOfLastBarStart (std::floor (ppq / beatsPerBar) * beatsPerBar);
    position.setTimeInSamples ((juce::int64) std::llround (startSamples) + samplesPlayed);
    position.setTimeInSeconds ((startSamples + (double) samplesPlayed) / sampleRate);
    position.setIsPlaying (settings.playing);
    return position;
}

//==============================================================================
juce::String vst3ParameterIdFor (const juce::String& juceParameterId)
{
    // Masks the 32-bit hash down to 31 bits, so the ID printed as text is never negative.
    return juce::String ((juce::uint32) juceParameterId.hashCode() & 0x7fffffffu);
}

void pumpMessages (int milliseconds)
{
    // Does nothing when no message manager exists or when the call is made from another thread; a
    // wait of 0 only handles what is already queued.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (mm->isThisTheMessageThread())
            mm->runDispatchLoopUntil (juce::jmax (0, milliseconds));
}

//==============================================================================
std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, juce::String& error)
{
    return load (bundle, Setup {}, error);
}

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, const Setup& setup, juce::String& error)
{
    error.clear();
    const auto path = bundle.getFullPathName();

    if (path.isEmpty())
    {
        error = "no VST3 bundle given";
        return nullptr;
    }
    if (! bundle.exists())
    {
        error = "VST3 bundle not found: " + path;
        return nullptr;
    }
    if (! bundle.hasFileExtension (".vst3"))
    {
        error = "not a VST3 bundle (expected a .vst3 directory): " + path;
        return nullptr;
    }

    // A bundle that is not a directory is taken as the module itself.
    const auto module = bundle.isDirectory() ? findModuleFile (bundle) : bundle;
    if (! module.existsAsFile())
    {
        error = "the VST3 bundle holds no Linux module (expected Contents/<machine>-linux/"
                + bundle.getFileNameWithoutExtension() + ".so): " + path;
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    // JUCE is given the bundle path, not the module path; module is used only for error reporting
    // and factory details.
    format.findAllTypesForFile (types, path);

    if (types.isEmpty())
    {
        error = describeModuleFailure (module) + ": " + path;
        return nullptr;
    }

    juce::String createError;
    // Only the first plug-in class found in the bundle is hosted.
    auto instance = format.createInstanceFromDescription (*types[0], setup.sampleRate, setup.blockSize, createError);
    if (instance == nullptr)
    {
        error = "the VST3 plug-in could not be instantiated"
                + (createError.isNotEmpty() ? ": " + createError : juce::String()) + ": " + path;
        return nullptr;
    }

    std::unique_ptr<HostedPlugin> host (new HostedPlugin());
    host->instance = std::move (instance);

    const auto description = host->instance->getPluginDescription();
    auto& info = host->info;
    info.name = description.name;
    info.vendor = description.manufacturerName;
    info.category = description.category;
    info.version = description.version;
    info.formatName = description.pluginFormatName;
    info.file = path;
    info.moduleFile = module.getFullPathName();
    info.uniqueId = description.uniqueId;
    info.defaultInputChannels = description.numInputChannels;
    info.defaultOutputChannels = description.numOutputChannels;
    // This runs after createInstanceFromDescription, so the module is already loaded and the
    // RTLD_NOLOAD open in readFactoryInfo can find it.
    readFactoryInfo (module, info);

    // Counts only plug-in parameters; the bypass and program-change parameters JUCE exposes are
    // left out of numOwnParameters.
    for (int i = 0; i < host->instance->getParameters().size(); ++i)
        if (host->describe (i).role == ParameterRole::plugin)
            ++host->numOwnParameters;

    // Settings start at their defaults, and prepare reconfigures the transport with the same rate
    // before attaching it as the play head.
    host->transport.configure ({}, setup.sampleRate);

    juce::String prepareError;
    if (! host->prepare (setup.sampleRate, setup.blockSize, setup.inputChannels, prepareError))
    {
        error = prepareError;
        return nullptr;
    }
    return host;
}

HostedPlugin::~HostedPlugin()
{
    if (instance != nullptr)
    {
        instance->releaseResources();
        // Detaches the play head, which points at this object's transport, before the instance
        // goes away.
        instance->setPlayHead (nullptr);
        instance.reset();
    }
}

//==============================================================================
bool HostedPlugin::acceptsLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    const bool wasPrepared = prepared;
    // Resources are released while the layout is queried; the prepared state is then restored
    // afterwards.
    instance->releaseResources();
    prepared = false;

    auto layout = instance->getBusesLayout();
    bool accepted = false;
    if (! layout.inputBuses.isEmpty() && ! layout.outputBuses.isEmpty())
    {
        layout.inputBuses.getReference (0) = input;
        layout.outputBuses.getReference (0) = output;
        // Only the main input and output buses are replaced; checkBusesLayoutSupported asks
        // without applying, and the layout actually in use is set again by prepare through
        // applyLayout.
        accepted = instance->checkBusesLayoutSupported (layout);
    }

    if (wasPrepared)
    {
        juce::String ignored;
        // Re-prepares with the stored rate, block size and inputs; a failure here is ignored, and
        // prepared then stays false.
        prepare (sampleRate, blockSize, inputChannels, ignored);
    }
    return accepted;
}

std::vector<LayoutCheck> HostedPlugin::checkStandardLayouts()
{
    using Set = juce::AudioChannelSet;
    const std::pair<Set, Set> table[] = {
        { Set::stereo(), Set::stereo() },         { Set::mono(), Set::stereo() },
        { Set::stereo(), Set::mono() },           { Set::mono(), Set::mono() },
        { Set::create5point1(), Set::create5point1() }, { Set::create5point1(), Set::stereo() },
    };

    std::vector<LayoutCheck> checks;
    // Each row is checked in table order, and each check releases and re-prepares the plug-in
    // once.
    for (const auto& [input, output] : table)
        checks.push_back ({ layoutName (input) + " -> " + layoutName (output), input, output,
                            acceptsLayout (input, output) });
    return checks;
}

//==============================================================================
juce::AudioProcessorParameter* HostedPlugin::parameterAt (int index) const
{
    const auto& parameters = instance->getParameters();
    return juce::isPositiveAndBelow (index, parameters.size()) ? parameters[index] : nullptr;
}

ParameterInfo HostedPlugin::describe (int index) const
{
    ParameterInfo p;
    auto* parameter = parameterAt (index);
    if (parameter == nullptr)
        return p;

    p.index = index;
    auto* hosted = instance->getHostedParameter (index);
    // When JUCE gives no hosted parameter ID, the index as text stands in as the ID.
    p.id = hosted != nullptr ? hosted->getParameterID() : juce::String (index);
    p.name = parameter->getName (1024);
    p.label = parameter->getLabel();
    p.defaultValue = parameter->getDefaultValue();
    p.defaultText = parameter->getText (p.defaultValue, 1024);
    p.numSteps = parameter->getNumSteps();
    p.discrete = parameter->isDiscrete();
    p.automatable = parameter->isAutomatable();

    // A parameter that is neither bypass nor program keeps the role ParameterInfo starts with;
    // load counts the plug-in role as the plug-in's own.
    if (parameter == instance->getBypassParameter())
        p.role = ParameterRole::bypass;
    else if (p.id == juce::String (juceProgramParameterId) && p.name == "Program")
        p.role = ParameterRole::program;
    return p;
}

std::vector<ParameterInfo> HostedPlugin::getAllParameters() const
{
    std::vector<ParameterInfo> list;
    for (int i = 0; i < instance->getParameters().size(); ++i)
        list.push_back (describe (i));
    return list;
}

std::vector<ParameterInfo> HostedPlugin::getParameters() const
{
    auto list = getAllParameters();
    // Indices in the returned list still refer to getAllParameters, so they can skip numbers where
    // bypass or program parameters sit.
    list.erase (std::remove_if (list.begin(), list.end(),
                                [] (const ParameterInfo& p) { return p.role != ParameterRole::plugin; }),
                list.end());
    return list;
}

int HostedPlugin::getNumParameters() const
{
    return numOwnParameters;
}

int HostedPlugin::findParameter (const juce::String& nameOrIndex, juce::String& error) const
{
    error.clear();
    const auto key = nameOrIndex.trim();
    // Indices and names are resolved against all parameters, bypass and program included, so an
    // index matches describe and setText.
    const auto all = getAllParameters();

    if (key.isEmpty())
    {
        error = "no parameter name or index given";
        return -1;
    }

    const auto refuseProgram = [&error] (const ParameterInfo& p)
    {
        error = "parameter " + juce::String (p.index) + " (" + p.name
                + ") is the program-change parameter; select programs with a program change (--program)";
        return -1;
    };

    if (key.containsOnly ("0123456789"))
    {
        const int index = key.getIntValue();
        // A key longer than nine digits is rejected before its value is trusted, since nine digits
        // always fit in an int.
        if (key.length() > 9 || ! juce::isPositiveAndBelow (index, (int) all.size()))
        {
            error = "parameter index " + key + " is out of range (the plug-in has "
                    + juce::String ((int) all.size()) + " parameters, 0-" + juce::String ((int) all.size() - 1) + ")";
            return -1;
        }
        if (all[(size_t) index].role == ParameterRole::program)
            return refuseProgram (all[(size_t) index]);
        return index;
    }

    // The exact-case pass runs first; for example, "gain" picks "gain" even when a "Gain" also
    // exists. Several exact matches end the search with an ambiguity error before the
    // case-insensitive pass is tried.
    for (const bool ignoreCase : { false, true })
    {
        std::vector<int> matches;
        for (const auto& p : all)
            if (ignoreCase ? p.name.equalsIgnoreCase (key) : p.name == key)
                matches.push_back (p.index);

        if (matches.size() == 1)
        {
            const auto& p = all[(size_t) matches.front()];
            return p.role == ParameterRole::program ? refuseProgram (p) : p.index;
        }

        if (matches.size() > 1)
        {
            juce::StringArray indices;
            for (const int m : matches)
                indices.add (juce::String (m));
            error = "parameter name '" + key + "' is ambiguous (indices " + indices.joinIntoString (", ")
                    + "); give the index instead";
            return -1;
        }
    }

    juce::StringArray similar;
    // Up to five suggestions are collected, matching when either name contains the other, without
    // regard to case; the program parameter is never suggested.
    for (const auto& p : all)
        if (p.role != ParameterRole::program && similar.size() < 5
            && (p.name.containsIgnoreCase (key) || key.containsIgnoreCase (p.name)))
            similar.add ("'" + p.name + "'");

    error = "unknown parameter '" + key + "'";
    if (! similar.isEmpty())
        error << " (did you mean " << similar.joinIntoString (", ") << "?)";
    return -1;
}

float HostedPlugin::getValue (int index) const
{
    auto* parameter = parameterAt (index);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

juce::String HostedPlugin::getText (int index) const
{
    auto* parameter = parameterAt (index);
    return parameter != nullptr ? parameter->getText (parameter->getValue(), 1024) : juce::String();
}

bool HostedPlugin::setValue (int index, float normalised)
{
    auto* parameter = parameterAt (index);
    // NaN and infinite values are refused outright, while finite values outside 0 to 1 are
    // clamped.
    if (parameter == nullptr || ! std::isfinite (normalised))
        return false;

    // The hosted parameter caches the value and hands it to the edit controller at once (this is
    // the message thread); the processor also receives it with the next block.
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

bool HostedPlugin::setText (int index, const juce::String& text, juce::String& error)
{
    error.clear();
    auto* parameter = parameterAt (index);
    if (parameter == nullptr)
    {
        error = "no parameter at index " + juce::String (index);
        return false;
    }

    const auto name = parameter->getName (1024);
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
    {
        error = "no value given for '" + name + "'";
        return false;
    }

    const float value = parameter->getValueForText (trimmed);
    if (! std::isfinite (value))
    {
        error = "'" + trimmed + "' is not a value of '" + name + "'";
        return false;
    }

    // Text without a number has to name a value the parameter prints (a choice, On/Off, ...);
    // anything else would silently land on whatever the parser falls back to.
    const float clamped = juce::jlimit (0.0f, 1.0f, value);
    // Text with a digit, such as "-6 dB", skips this check. For text like "Loud" on a choice that
    // parses back to "Soft", the read-back does not start with "Loud", so the value is refused.
    if (! containsDigit (trimmed))
    {
        const auto readBack = parameter->getText (clamped, 1024).trim();
        if (! readBack.startsWithIgnoreCase (trimmed))
        {
            error = "'" + trimmed + "' is not a value of '" + name + "' (it reads as '" + readBack + "')";
            return false;
        }
    }

    setValue (index, clamped);
    return true;
}

bool HostedPlugin::setParameter (const juce::String& nameOrIndex, const juce::String& text, juce::String& error)
{
    const int index = findParameter (nameOrIndex, error);
    // Any error from the lookup or from the value is left in error; the value is not parsed when
    // the lookup fails.
    return index >= 0 && setText (index, text, error);
}

bool HostedPlugin::applyAssignment (const juce::String& assignment, juce::String& error)
{
    error.clear();
    const int equals = assignment.indexOfChar ('=');
    if (equals < 0)
    {
        error = "expected NAME=VALUE or INDEX=VALUE, got '" + assignment + "'";
        return false;
    }
    // Splits at the first '=', so a value may itself contain '='. "Mix=50 %" gives the name "Mix"
    // and the value "50 %", and both parts are trimmed further down.
    return setParameter (assignment.substring (0, equals), assignment.substring (equals + 1), error);
}

//==============================================================================
int HostedPlugin::getNumPrograms()
{
    return instance->getNumPrograms();
}

juce::StringArray HostedPlugin::getProgramNames()
{
    juce::StringArray names;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        names.add (instance->getProgramName (i));
    return names;
}

int HostedPlugin::getCurrentProgram()
{
    return instance->getCurrentProgram();
}

bool HostedPlugin::setProgram (int index, juce::String& error)
{
    error.clear();
    const int count = instance->getNumPrograms();
    if (count <= 0)
    {
        error = "the plug-in has no programs";
        return false;
    }
    if (! juce::isPositiveAndBelow (index, count))
    {
        error = "program index " + juce::String (index) + " is out of range (the plug-in has "
                + juce::String (count) + " programs, 0-" + juce::String (count - 1) + ")";
        return false;
    }

    // Reselecting the current program is still passed to the plug-in but returns without waiting.
    if (index == instance->getCurrentProgram())
    {
        instance->setCurrentProgram (index);
        return true;
    }

    // With its view attached to the host's run loop, the plug-in answers a program change by
    // asking the host to read every value again, after the host's call has returned; a host's
    // event loop runs a while for it.
    struct Answer : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { answered = true; }
        bool answered = false;
    } answer;

    instance->addListener (&answer);
    instance->setCurrentProgram (index);
    // Pumps in 5 ms steps until the plug-in reports a change, for at most 100 ms (20 rounds). The
    // call returns true whether or not an answer came.
    for (int waited = 0; ! answer.answered && waited < 100; waited += 5)
        pumpMessages (5);
    instance->removeListener (&answer);
    return true;
}

//==============================================================================
int HostedPlugin::getBufferChannels() const
{
    // One buffer serves as both input and output, so it needs the larger channel count; mono in
    // and stereo out needs 2.
    return juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
}

bool HostedPlugin::applyLayout (int inputs, juce::String& error)
{
    auto layout = instance->getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
    {
        error = "the plug-in has no main input and output bus";
        return false;
    }

    // Any count other than 1 becomes stereo; prepare only ever passes 1 or 2. The main output is
    // always stereo.
    const auto input = inputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.getReference (0) = input;
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();

    if (! instance->setBusesLayout (layout))
    {
        error = "the plug-in refuses the bus layout " + layoutName (input) + " -> stereo";
        return false;
    }
    return true;
}

bool HostedPlugin::prepare (double newSampleRate, int newBlockSize, int newInputChannels, juce::String& error)
{
    error.clear();
    // All arguments are checked before anything is released, so a rejected value leaves the
    // current preparation untouched.
    if (! std::isfinite (newSampleRate) || newSampleRate < 1000.0 || newSampleRate > 768000.0)
    {
        error = "sample rate " + juce::String (newSampleRate) + " is out of range (1000-768000 Hz)";
        return false;
    }
    if (newBlockSize < 1 || newBlockSize > 65536)
    {
        error = "block size " + juce::String (newBlockSize) + " is out of range (1-65536)";
        return false;
    }
    if (newInputChannels != 1 && newInputChannels != 2)
    {
        error = "input channels must be 1 or 2, not " + juce::String (newInputChannels);
        return false;
    }

    instance->releaseResources();
    prepared = false;

    // If the layout is refused, the plug-in stays released and prepared stays false, so process
    // refuses to run.
    if (! applyLayout (newInputChannels, error))
        return false;

    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    inputChannels = newInputChannels;

    // Keeps the transport settings but takes the new rate, which also rewinds the position to its
    // start.
    transport.configure (transport.getSettings(), sampleRate);
    instance->setPlayHead (&transport);
    instance->prepareToPlay (sampleRate, blockSize);
    prepared = true;
    return true;
}

void HostedPlugin::setTransport (const HostTransport::Settings& settings)
{
    transport.configure (settings, sampleRate);
}

bool HostedPlugin::process (juce::AudioBuffer<float>& buffer, juce::String& error,
                            const std::function<void (double)>& progress)
{
    error.clear();
    if (! prepared)
    {
        error = "the plug-in is not prepared";
        return false;
    }

    const int channels = getBufferChannels();
    if (buffer.getNumChannels() < channels)
    {
        error = "the buffer has " + juce::String (buffer.getNumChannels()) + " channel(s); processing needs "
                + juce::String (channels);
        return false;
    }

    const int total = buffer.getNumSamples();
    int blocks = 0;
    for (int start = 0; start < total; start += blockSize)
    {
        const int length = juce::jmin (blockSize, total - start);
        // This view refers to the caller's channel data at offset start, so the plug-in processes
        // the buffer in place. Channels beyond the count needed are not touched.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, start, length);
        instance->processBlock (view, midi);
        // The MIDI buffer is cleared after every block so that no event is delivered twice.
        midi.clear();
        transport.advance (length);

        // For example, 1000 samples in blocks of 256 run as 256, 256, 256 and 232; pumping and
        // progress happen only on every 64th block, and progress always ends at 1.0.
        if (++blocks % blocksBetweenMessagePumps == 0)
        {
            pumpMessages (0);
            if (progress)
                progress ((double) (start + length) / (double) total);
        }
    }

    if (progress)
        progress (1.0);
    return true;
}

//==============================================================================
juce::MemoryBlock HostedPlugin::getState()
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    return state;
}

bool HostedPlugin::setState (const juce::MemoryBlock& state, juce::String& error)
{
    error.clear();
    if (state.getSize() == 0)
    {
        error = "the state is empty";
        return false;
    }

    // Checks that the data has the XML shape of a hosted VST3 state before the plug-in sees it;
    // data that is not such XML gives null and is refused.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr || ! xml->hasTagName ("VST3PluginState") || xml->getChildByName ("IComponent") == nullptr)
    {
        error = "not a state saved by a hosted VST3 plug-in (no VST3PluginState with an IComponent part)";
        return false;
    }

    instance->setStateInformation (state.getData(), (int) state.getSize());
    return true;
}

} // namespace vorlhost
