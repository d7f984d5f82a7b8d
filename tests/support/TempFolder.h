#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace vorltest
{

// A new, empty folder under the temporary folder with a name that no other process or object
// can take at the same time (mkdtemp makes it atomically), removed with everything in it when
// the object goes. isValid() is false when the folder could not be made.
class TempFolder
{
public:
    explicit TempFolder (const juce::String& prefix,
                         const juce::File& parent = juce::File::getSpecialLocation (juce::File::tempDirectory))
    {
        std::string pattern = parent.getChildFile (prefix + "-XXXXXX").getFullPathName().toStdString();
        if (mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);
    }

    ~TempFolder()
    {
        if (folder != juce::File())
            folder.deleteRecursively (false);
    }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    bool isValid() const { return folder != juce::File() && folder.isDirectory(); }
    const juce::File& get() const { return folder; }

private:
    juce::File folder;
};

} // namespace vorltest
