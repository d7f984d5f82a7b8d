// Programs, host state and user presets of BaseProcessor.

#include "framework/processor/BaseProcessor.h"

#include "framework/processor/Platform.h"
#include "framework/processor/StateValues.h"
#include "framework/processor/StoredXml.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace tessary
{

namespace
{
const juce::Identifier paramsType ("PARAMS");
const juce::Identifier paramType ("PARAM");
const juce::Identifier extraType ("EXTRA");
const juce::Identifier varyType ("VARY");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier presetProperty ("preset");
const juce::Identifier presetNameProperty ("presetName");
const juce::Identifier randomAmountProperty ("randomAmount");
constexpr double defaultRandomAmount = (double) 0.3f;

// Every "*.vxpreset" file below a folder, at any depth. Folders reached through symbolic links
// are searched too, but each folder only once, known by its file-system identity: a link to the
// folder itself or a loop of links ends, and a folder linked from two places lists its presets
// once. Real sub-folders are searched before linked ones, so a preset is listed under the
// folder that really holds it; of several links to one folder, the one nearest the top (then
// first by path) names it, whatever order the system lists a folder in.
std::vector<juce::File> findPresetFiles (const juce::File& root)
{
    std::vector<juce::File> files;
    std::set<std::pair<int, juce::String>> linkedFolders; // (depth, path): nearest first
    std::set<juce::uint64> searched;

    // A real folder without an identity is still searched (without links, folders form a
    // tree); a linked one is followed only when it has one.
    const auto isNew = [&searched] (const juce::File& folder, bool linked)
    {
        const auto id = folder.getFileIdentifier();
        return id == 0 ? ! linked : searched.insert (id).second;
    };

    const auto search = [&] (const juce::File& folder, int depth, auto& searchBelow) -> void
    {
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        {
            if (! entry.isDirectory())
            {
                if (entry.getFileName().matchesWildcard ("*.vxpreset", ! juce::File::areFileNamesCaseSensitive()))
                    files.push_back (entry);
            }
            else if (entry.isSymbolicLink())
            {
                linkedFolders.emplace (depth + 1, entry.getFullPathName());
            }
            else if (isNew (entry, false))
            {
                searchBelow (entry, depth + 1, searchBelow);
            }
        }
    };

    isNew (root, false);
    search (root, 0, search);

    // Links found below linked folders join the queue.
    while (! linkedFolders.empty())
    {
        const auto [depth, path] = *linkedFolders.begin();
        linkedFolders.erase (linkedFolders.begin());
        const juce::File folder (path);
        if (isNew (folder, true))
            search (folder, depth, search);
    }
    return files;
}

juce::RangedAudioParameter* asRanged (juce::AudioProcessorParameter* p)
{
    return dynamic_cast<juce::RangedAudioParameter*> (p);
}

// The first child (any type, document order) whose "id" equals the given ID.
juce::ValueTree findParameterChild (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.hasProperty (idProperty) && child[idProperty].toString() == id)
            return child;
    return {};
}

std::atomic<decltype (HostChangeHooks::quietly)> quietHostChange { nullptr };
std::atomic<decltype (HostChangeHooks::restored)> hostStateRestored { nullptr };
// Set while the editor picks a program on this thread (selectProgram): a host's program change
// from another thread at the same time is still the host's.
thread_local bool editorSelectsProgram = false;
// Set while a program the host picked loads on this thread: the host started the change, and
// the edits it is made of (performWithUndo) tell it nothing of the state beside the parameters.
thread_local bool hostPicksProgram = false;

// A stored plain value as the parameter's normalised value: non-numbers read as 0, then the
// value is clamped and snapped into the parameter's range.
float normalisedFromStored (const juce::RangedAudioParameter& parameter, const juce::var& stored)
{
    const auto& range = parameter.getNormalisableRange();
    const auto plain = (float) juce::jlimit ((double) -std::numeric_limits<float>::max(),
                                             (double) std::numeric_limits<float>::max(),
                                             numberOf (stored, 0.0));
    return range.convertTo0to1 (range.snapToLegalValue (plain));
}

// A stored element may repeat an attribute. JUCE's tree then holds the property twice, reads the
// first and writes the last: keep one of each, the first, so that a save holds what was read.
void keepFirstOfRepeatedProperties (juce::ValueTree& tree)
{
    juce::NamedValueSet first;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (const auto name = tree.getPropertyName (i); ! first.contains (name))
            first.set (name, tree[name]);

    if (first.size() == tree.getNumProperties())
        return;

    tree.removeAllProperties (nullptr);
    for (const auto& property : first)
        tree.setProperty (property.name, property.value, nullptr);
}

} // namespace

float settledValue (const juce::RangedAudioParameter& parameter, float normalised)
{
    // A switch keeps whatever normalised value it is given and a float may land one rounding
    // step off its snapped plain value, so map to plain and back until the value holds still.
    float value = juce::jlimit (0.0f, 1.0f, normalised);
    for (int i = 0; i < 4; ++i)
    {
        const float next = parameter.convertTo0to1 (parameter.convertFrom0to1 (value));
        if (next == value)
            break;
        value = next;
    }
    return value;
}

void setWithGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (settledValue (parameter, normalised));
    parameter.endChangeGesture();
}

void setHostChangeHooks (HostChangeHooks hooks) noexcept
{
    quietHostChange.store (hooks.quietly);
    hostStateRestored.store (hooks.restored);
}

void BaseProcessor::settleParameterValues (bool withGestures)
{
    for (auto* p : getParameters())
    {
        auto* parameter = asRanged (p);
        if (parameter == nullptr)
            continue;

        // Rounding alone (a float's mapping to plain and back) is no value in between.
        const auto same = [] (float a, float b) { return std::abs (a - b) <= 1.0e-6f; };
        const float value = parameter->getValue();
        const float settled = settledValue (*parameter, value);
        const auto index = (size_t) parameter->getParameterIndex();
        if (same (settled, value) && same (notifiedValues[index]->load(), value))
            continue;

        // The same value, only settled: whoever set it still holds it.
        auto& source = valueSources[index];
        const bool fromHost = source.fromHost.load();
        if (withGestures)
            setWithGesture (*parameter, settled);
        else
            parameter->setValueNotifyingHost (settled);
        if (fromHost)
            source.hostValue.store (parameter->getValue());
        source.fromHost.store (fromHost);
    }
}

//==============================================================================
int BaseProcessor::getNumPrograms()
{
    return (int) programs.size();
}

int BaseProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

const juce::String BaseProcessor::getProgramName (int index)
{
    if (index < 0 || index >= (int) programs.size())
        return {};
    return programs[(size_t) index].name;
}

void BaseProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= (int) programs.size())
        return;

    const auto load = [this, index]
    {
        performWithUndo ([this, index]
        {
            const auto& program = programs[(size_t) index];
            currentProgram.store (index);
            setPresetName (program.name);

            for (auto* p : getParameters())
            {
                auto* parameter = asRanged (p);
                if (parameter == nullptr)
                    continue;

                float v = parameter->getDefaultValue();
                const auto id = parameter->getParameterID();
                for (const auto& [presetId, plain] : program.values)
                    if (presetId == id)
                        v = parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (plain));

                setWithGesture (*parameter, v);
            }

            programLoaded (index);
            vary.readState ({});
        });
    };

    // A program the host picked is the host's: what it leaves beside the parameters (the program,
    // its name, Vary cleared) is what the host has, and nothing marks its copy out of date.
    const bool fromHost = ! editorSelectsProgram;
    const auto loadAsPicked = [this, fromHost] (const std::function<void()>& loadIt)
    {
        {
            const juce::ScopedValueSetter<bool> picked (hostPicksProgram, hostPicksProgram || fromHost);
            loadIt();
        }
        if (fromHost)
            takeStateAsHeard();
    };

    // The host changes programs through the wrapper's program parameter, often from its own UI
    // thread while JUCE's message thread is another one, and possibly holding a lock of its own
    // that its handlers take too. It asked for the program: the change runs quietly, on the host's
    // thread, and the host reads the values once its call has returned.
    if (const auto quietly = quietHostChange.load(); quietly != nullptr && fromHost)
    {
        loadAsPicked ([this, quietly, &load] { quietly (*this, load); });
        return;
    }

    // Without the plug-in's hooks, every value of a change from another thread than the message
    // thread reaches the processor's listeners at once; the wrapper's restart request that telling
    // it of a program change brings would only reach the host later from another thread and make
    // it read the values again.
    const bool fromOtherThread = ! juce::MessageManager::existsAndIsCurrentThread();
    loadAsPicked (load);
    if (! fromOtherThread)
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

void BaseProcessor::selectProgram (int index)
{
    const juce::ScopedValueSetter<bool> fromEditor (editorSelectsProgram, true);
    setCurrentProgram (index);
}

//==============================================================================
void BaseProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::ValueTree copy;
    {
        std::lock_guard<std::mutex> lock (stateLock);
        copy = valueTreeState.copyState();
    }

    writeStateBesideParameters (copy);

    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destination);
}

void BaseProcessor::writeStateBesideParameters (juce::ValueTree& tree)
{
    tree.setProperty (presetProperty, currentProgram.load(), nullptr);
    tree.setProperty (presetNameProperty, getPresetName(), nullptr);

    tree.removeChild (tree.getChildWithName (extraType), nullptr);
    juce::ValueTree extra (extraType);
    writeExtraState (extra);
    tree.appendChild (extra, nullptr);
    vary.writeState (tree);
}

juce::ValueTree BaseProcessor::stateBesideParameters()
{
    juce::ValueTree beside (paramsType);
    {
        std::lock_guard<std::mutex> lock (stateLock);
        beside.copyPropertiesFrom (valueTreeState.state, nullptr);
    }
    writeStateBesideParameters (beside);
    return beside;
}

void BaseProcessor::stateEdited()
{
    if (hostPicksProgram || ! juce::MessageManager::existsAndIsLockedByCurrentThread())
        return;

    auto now = stateBesideParameters();
    const bool changed = heardState.isValid() && ! now.isEquivalentTo (heardState);
    heardState = std::move (now);
    // JUCE's VST3 wrapper marks itself dirty; the plug-in's edit controller passes that on to the
    // host's handler later, on the host's UI thread (plugin/HostChanges.h).
    if (changed)
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

void BaseProcessor::watchStateEdits()
{
    // A host's view makes its editor on the host's UI thread holding JUCE's message manager lock,
    // before that thread serves JUCE's messages.
    if (! heardState.isValid() && juce::MessageManager::existsAndIsLockedByCurrentThread())
        heardState = stateBesideParameters();
}

void BaseProcessor::takeStateAsHeard()
{
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        heardState = stateBesideParameters();
        return;
    }

    if (heardStatePosted.exchange (true))
        return;
    juce::WeakReference<BaseProcessor> weakThis (this);
    juce::MessageManager::callAsync ([weakThis]
    {
        if (auto* processor = weakThis.get())
        {
            processor->heardStatePosted.store (false);
            processor->heardState = processor->stateBesideParameters();
        }
    });
}

void BaseProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Nothing may escape from here into the host. JUCE's readers allocate as the text asks and
    // throw when that cannot be met; everything that depends on the blob's content (reading it,
    // building the tree and its copies) is done before the live state changes, so a blob that
    // throws is refused like any other that does not read.
    try
    {
        restoreState (data, sizeInBytes);
    }
    catch (const std::exception&)
    {
    }
}

void BaseProcessor::restoreState (const void* data, int sizeInBytes)
{
    // Every value a restore sets comes from the host.
    const HostValues fromHost;

    const auto xml = readStateBlob (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (paramsType.toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;
    keepFirstOfRepeatedProperties (tree);

    // JUCE applies to each parameter the value of the last child that names it, whatever the
    // child's type (its default when that child holds no value), binds the parameter to that
    // child and from then on writes the parameter's value into it alone; a parameter that no
    // child names gets a new "PARAM" child, which holds no value until the parameter next
    // changes. So that every parameter stays bound to a "PARAM" child (the one that saves and
    // snapshots read) and every save holds every value, the live tree gets exactly one "PARAM"
    // child per parameter: the value JUCE would apply, read as a number and brought into the
    // parameter's range, or the default for a parameter that no child gives a value. Of the
    // other children only the first "EXTRA" and "VARY" are kept (nothing reads any other, and
    // every snapshot would copy and compare them); they join the tree once it is live, where
    // JUCE binds only "PARAM" children.
    const auto& parameters = getParameters();
    std::vector<juce::var> storedValues ((size_t) parameters.size());
    std::vector<int> lastRecord ((size_t) parameters.size(), -1);
    std::vector<bool> valued ((size_t) parameters.size(), false);

    std::vector<juce::ValueTree> children;
    children.reserve ((size_t) tree.getNumChildren());
    for (const auto& child : tree)
        children.push_back (child);
    tree.removeAllChildren (nullptr);

    juce::ValueTree extra, varyState;
    for (size_t i = 0; i < children.size(); ++i)
    {
        const auto& child = children[i];
        if (! extra.isValid() && child.hasType (extraType))
            extra = child;
        if (! varyState.isValid() && child.hasType (varyType))
            varyState = child;

        auto* parameter = child.hasProperty (idProperty) ? valueTreeState.getParameter (child[idProperty].toString())
                                                         : nullptr;
        if (parameter == nullptr)
            continue;

        const auto index = (size_t) parameter->getParameterIndex();
        storedValues[index] = child[valueProperty];
        valued[index] = child.hasProperty (valueProperty);
        if (child.hasType (paramType))
            lastRecord[index] = (int) i;
    }

    // The plain value the parameter holds once it is set: a float's mapping to plain and back
    // may move its value by a rounding step, and the next restore of what a save wrote would
    // move it once more.
    const auto storedAsPlain = [&] (const juce::RangedAudioParameter& parameter)
    {
        const auto index = (size_t) parameter.getParameterIndex();
        const float normalised = valued[index] ? normalisedFromStored (parameter, storedValues[index])
                                               : parameter.getDefaultValue();
        return (double) parameter.convertFrom0to1 (settledValue (parameter, normalised));
    };

    // The kept records in document order, then records for the other parameters in their order.
    std::vector<std::pair<int, juce::RangedAudioParameter*>> records;
    for (auto* p : parameters)
        if (auto* parameter = asRanged (p))
            records.emplace_back (lastRecord[(size_t) parameter->getParameterIndex()], parameter);
    std::stable_sort (records.begin(), records.end(), [] (const auto& a, const auto& b)
    {
        return (a.first < 0 ? std::numeric_limits<int>::max() : a.first) < (b.first < 0 ? std::numeric_limits<int>::max() : b.first);
    });

    for (const auto& [position, parameter] : records)
    {
        auto record = position >= 0 ? children[(size_t) position]
                                    : juce::ValueTree (paramType).setProperty (idProperty, parameter->getParameterID(), nullptr);
        keepFirstOfRepeatedProperties (record);
        record.setProperty (valueProperty, storedAsPlain (*parameter), nullptr);
        tree.appendChild (record, nullptr);
    }

    std::vector<juce::ValueTree> otherChildren;
    if (extra.isValid())
        otherChildren.push_back (extra);
    if (varyState.isValid())
        otherChildren.push_back (varyState);

    // Read before the tree becomes the live state, which the message thread also touches.
    const int program = intOf (tree.getProperty (presetProperty, 0), 0);
    const auto name = tree.getProperty (presetNameProperty, "Init").toString();
    const auto extraCopy = extra.createCopy();
    const auto varyCopy = varyState.createCopy();

    // The tree is complete before it becomes the live state: once live, the parameter tree's timer
    // writes into it on the message thread, under a lock of JUCE's own that this thread cannot
    // take. The kept children carry no "id": JUCE would bind a parameter of that ID to them.
    if (! tree.hasProperty (randomAmountProperty))
        tree.setProperty (randomAmountProperty, defaultRandomAmount, nullptr);
    for (auto& child : otherChildren)
    {
        child.removeProperty (idProperty, nullptr);
        tree.appendChild (child, nullptr);
    }

    {
        std::lock_guard<std::mutex> lock (stateLock);
        valueTreeState.replaceState (tree);
    }

    for (auto* p : parameters)
        if (auto* parameter = asRanged (p))
            if (! valued[(size_t) parameter->getParameterIndex()] && parameter->getValue() != parameter->getDefaultValue())
                parameter->setValueNotifyingHost (parameter->getDefaultValue());

    // JUCE leaves a parameter alone when the stored plain value equals its current one, also when
    // the host left its normalised value between two steps (a switch at 0.3 is Off): the host
    // would go on reading a value that the state does not hold.
    settleParameterValues (false);

    currentProgram.store (program >= 0 && program < (int) programs.size() ? program : 0);
    setPresetName (name);

    readExtraState (extraCopy);
    vary.readState (varyCopy);

    // The wrapper passes nothing of a restore to its edit controller.
    if (const auto restored = hostStateRestored.load())
        restored (*this);

    if (restorePosted.exchange (true))
        return;
    juce::WeakReference<BaseProcessor> weakThis (this);
    juce::MessageManager::callAsync ([weakThis]
    {
        if (auto* processor = weakThis.get())
        {
            processor->restorePosted.store (false);
            processor->undoHistory.clear();
            processor->undoIndex = -1;
            processor->pushUndoSnapshot();
            // The host restored it: the host has it.
            processor->heardState = processor->stateBesideParameters();
            processor->sendChangeMessage();
        }
    });
}

//==============================================================================
juce::File BaseProcessor::getUserPresetFolder() const
{
    const auto documents = platform::userDocumentsFolder();
    if (documents == juce::File())
        return {};
    return documents.getChildFile ("Pellory Sounds").getChildFile ("Presets").getChildFile ("Halvane");
}

std::vector<UserPreset> BaseProcessor::getUserPresets() const
{
    std::vector<UserPreset> presets;
    const auto folder = getUserPresetFolder();
    if (folder == juce::File() || ! folder.isDirectory())
        return presets;

    for (const auto& file : findPresetFiles (folder))
    {
        const auto parent = file.getParentDirectory();
        const bool inFolder = parent.getFullPathName().equalsIgnoreCase (folder.getFullPathName());
        presets.push_back ({ file.getFileNameWithoutExtension(),
                             inFolder ? juce::String ("User") : parent.getFileName(), file });
    }

    // Categories in natural order, then names in natural order. The natural comparison ignores
    // case, so exact comparisons break its ties and keep the ordering strict.
    std::sort (presets.begin(), presets.end(), [] (const UserPreset& a, const UserPreset& b)
    {
        if (a.category != b.category)
            if (const int c = a.category.compareNatural (b.category); c != 0)
                return c < 0;
        if (const int n = a.name.compareNatural (b.name); n != 0)
            return n < 0;
        if (a.category != b.category)
            return a.category < b.category;
        if (a.name != b.name)
            return a.name < b.name;
        return a.file.getFullPathName() < b.file.getFullPathName();
    });
    return presets;
}

bool BaseProcessor::loadUserPreset (const juce::File& file)
{
    // A file that cannot be read into a tree, also one that makes a reader throw, is not loaded.
    juce::ValueTree tree;
    try
    {
        if (const auto element = readPresetFile (file))
            tree = juce::ValueTree::fromXml (*element);
    }
    catch (const std::exception&)
    {
        return false;
    }
    if (! tree.isValid())
        return false;

    const auto name = file.getFileNameWithoutExtension();
    performWithUndo ([this, &tree, &name]
    {
        applyState (tree);
        setPresetName (name);
    });
    return true;
}

//==============================================================================
juce::ValueTree BaseProcessor::captureState()
{
    juce::ValueTree copy;
    {
        std::lock_guard<std::mutex> lock (stateLock);
        copy = valueTreeState.copyState();
    }

    copy.removeProperty (randomAmountProperty, nullptr);
    copy.removeProperty (presetNameProperty, nullptr);

    copy.removeChild (copy.getChildWithName (extraType), nullptr);
    juce::ValueTree extra (extraType);
    writeExtraState (extra);
    copy.appendChild (extra, nullptr);

    vary.writeState (copy);
    return copy;
}

void BaseProcessor::applyState (const juce::ValueTree& tree)
{
    applyTree (tree, false);
}

void BaseProcessor::applyTree (const juce::ValueTree& tree, bool leaveHostValues)
{
    for (auto* p : getParameters())
    {
        auto* parameter = asRanged (p);
        if (parameter == nullptr || (leaveHostValues && holdsHostValue (parameter->getParameterIndex())))
            continue;

        // A child that names the parameter without giving a value leaves it at its default, as
        // one that is not there.
        const auto child = findParameterChild (tree, parameter->getParameterID());
        if (child.hasProperty (valueProperty))
            setWithGesture (*parameter, normalisedFromStored (*parameter, child[valueProperty]));
        else if (parameter->getValue() != parameter->getDefaultValue())
            setWithGesture (*parameter, parameter->getDefaultValue());
    }

    readExtraState (tree.getChildWithName (extraType));
    vary.readState (tree.getChildWithName (varyType));
}

void BaseProcessor::takeHostValuesIntoEntry()
{
    // Without an entry, the next one records the current values, the host's among them.
    if (undoIndex < 0)
    {
        for (int i = 0; i < getParameters().size(); ++i)
            valueSources[(size_t) i].hostSetSinceTaken.store (false);
        return;
    }

    auto& entry = undoHistory[(size_t) undoIndex];
    for (auto* p : getParameters())
    {
        auto* parameter = asRanged (p);
        if (parameter == nullptr)
            continue;

        auto& source = valueSources[(size_t) parameter->getParameterIndex()];
        const bool setSince = source.hostSetSinceTaken.exchange (false);
        if (! setSince && ! source.fromHost.load())
            continue;

        // As the parameter tree records a value: the plain value of the normalised one.
        auto child = findParameterChild (entry, parameter->getParameterID());
        if (child.isValid())
            child.setProperty (valueProperty, (double) parameter->convertFrom0to1 (source.hostValue.load()), nullptr);
    }
}

juce::ValueTree BaseProcessor::captureUserState()
{
    takeHostValuesIntoEntry();
    auto state = captureState();
    if (undoIndex < 0)
        return state;

    // The entry's value, not the current one, of a parameter that holds the host's: the host may
    // have set another since the entry took it.
    const auto& recorded = undoHistory[(size_t) undoIndex];
    for (auto* p : getParameters())
    {
        auto* parameter = asRanged (p);
        if (parameter == nullptr || ! holdsHostValue (parameter->getParameterIndex()))
            continue;

        const auto id = parameter->getParameterID();
        auto child = findParameterChild (state, id);
        const auto recordedChild = findParameterChild (recorded, id);
        if (child.isValid() && recordedChild.hasProperty (valueProperty))
            child.setProperty (valueProperty, recordedChild[valueProperty], nullptr);
    }
    return state;
}

void BaseProcessor::pushUndoSnapshot()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    auto snapshot = captureUserState();
    if (undoIndex >= 0 && statesEqual (undoHistory[(size_t) undoIndex], snapshot))
        return;

    undoHistory.resize ((size_t) (undoIndex + 1));
    undoHistory.push_back (snapshot);
    if (undoHistory.size() > 100)
        undoHistory.erase (undoHistory.begin());
    undoIndex = (int) undoHistory.size() - 1;
}

bool BaseProcessor::statesEqual (const juce::ValueTree& a, const juce::ValueTree& b)
{
    const auto childrenEquivalent = [&] (const juce::Identifier& type)
    {
        const auto ca = a.getChildWithName (type);
        const auto cb = b.getChildWithName (type);
        if (! ca.isValid() && ! cb.isValid())
            return true;
        return ca.isEquivalentTo (cb);
    };

    if (! childrenEquivalent (extraType) || ! childrenEquivalent (varyType))
        return false;

    // The first child of b that carries each ID, as findParameterChild would find it, looked up
    // by ID instead of searching b once for every child of a.
    std::map<juce::String, juce::ValueTree> firstOfB;
    for (const auto& c : b)
        if (c.hasProperty (idProperty))
            firstOfB.emplace (c[idProperty].toString(), c);

    int matched = 0;
    for (const auto& c : a)
    {
        if (! c.hasProperty (idProperty))
            continue;

        const auto found = firstOfB.find (c[idProperty].toString());
        if (found == firstOfB.end())
            return false;
        const auto& other = found->second;

        const double va = numberOf (c[valueProperty], 0.0);
        const double vb = numberOf (other[valueProperty], 0.0);
        if (std::abs (va - vb) > juce::jmax (std::abs (va), 1.0) * 0.00001)
            return false;
        ++matched;
    }

    int withId = 0;
    for (const auto& c : b)
        if (c.hasProperty (idProperty))
            ++withId;

    return matched == withId;
}

void BaseProcessor::performWithUndo (const std::function<void()>& change)
{
    pushUndoSnapshot();
    change();
    settleParameterValues (true);
    pushUndoSnapshot();
    stateEdited();
    sendChangeMessage();
}

// Undo and redo leave every value the host set where it is, and the entry they arrive at takes
// those values over.
void BaseProcessor::undo()
{
    pushUndoSnapshot();
    if (undoIndex > 0)
    {
        --undoIndex;
        applyTree (undoHistory[(size_t) undoIndex], true);
        settleParameterValues (true);
        takeHostValuesIntoEntry();
    }
    stateEdited();
    sendChangeMessage();
}

void BaseProcessor::redo()
{
    if (undoIndex >= 0 && undoIndex < (int) undoHistory.size() - 1)
    {
        takeHostValuesIntoEntry();
        ++undoIndex;
        applyTree (undoHistory[(size_t) undoIndex], true);
        settleParameterValues (true);
        takeHostValuesIntoEntry();
    }
    stateEdited();
    sendChangeMessage();
}

bool BaseProcessor::canUndo()
{
    if (undoIndex > 0)
        return true;
    return undoIndex == 0 && ! statesEqual (captureUserState(), undoHistory[0]);
}

bool BaseProcessor::canRedo() const
{
    return undoIndex >= 0 && undoIndex < (int) undoHistory.size() - 1;
}

float BaseProcessor::getRandomAmount() const
{
    std::lock_guard<std::mutex> lock (stateLock);
    const auto amount = numberOf (valueTreeState.state.getProperty (randomAmountProperty, defaultRandomAmount),
                                  defaultRandomAmount);
    return (float) juce::jlimit (0.0, 1.0, amount);
}

void BaseProcessor::setRandomAmount (float amount)
{
    std::lock_guard<std::mutex> lock (stateLock);
    // An amount that is no number is none (NaN passes the clamp and would read back as the default).
    const float stored = std::isnan (amount) ? 0.0f : juce::jlimit (0.0f, 1.0f, amount);
    valueTreeState.state.setProperty (randomAmountProperty, (double) stored, nullptr);
}

void randomizeParameter (juce::RangedAudioParameter& parameter, float amount, juce::Random& generator)
{
    const float f = generator.nextFloat();

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        if (amount > f)
            setWithGesture (parameter, choice->convertTo0to1 ((float) generator.nextInt (choice->choices.size())));
        return;
    }

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        if (f < amount * 0.5f)
            setWithGesture (parameter, parameter.getValue() > 0.5f ? 0.0f : 1.0f);
        return;
    }

    setWithGesture (parameter, juce::jlimit (0.0f, 1.0f, parameter.getValue() + (2.0f * f - 1.0f) * amount));
}

void BaseProcessor::randomize()
{
    const float amount = getRandomAmount();
    performWithUndo ([this, amount]
    {
        for (auto* p : getParameters())
            if (auto* parameter = asRanged (p))
                if (isRandomizable (parameter->getParameterID()))
                    randomizeParameter (*parameter, amount, random);
    });
}

void BaseProcessor::randomizeSection (const juce::StringArray& ids)
{
    const float amount = getRandomAmount();
    performWithUndo ([this, ids, amount]
    {
        for (auto* p : getParameters())
            if (auto* parameter = asRanged (p))
                if (ids.contains (parameter->getParameterID()) && isRandomizable (parameter->getParameterID()))
                    randomizeParameter (*parameter, amount, random);
    });
}

} // namespace tessary
