#pragma once

// Folders of a test's own. TempFolder makes a new folder under the system's temporary folder
// atomically with a unique name (mkdtemp), so that test processes running side by side never
// share one, and removes it with everything in it when it goes. TempHome also points HOME at it
// while it lives (the user's Documents and preset folders follow HOME), then puts HOME back.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace vorltest
{

class TempFolder
{
public:
    explicit TempFolder (const char* prefix = "vorl-test")
    {
        const auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile (juce::String (prefix) + "-XXXXXX")
                                 .getFullPathName();
        std::vector<char> path (pattern.toRawUTF8(), pattern.toRawUTF8() + pattern.getNumBytesAsUTF8() + 1);
        if (mkdtemp (path.data()) != nullptr)
            folder = juce::File (juce::CharPointer_UTF8 (path.data()));
        else
            ADD_FAILURE() << "could not make a temporary folder from " << pattern;
    }

    ~TempFolder()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};

class TempHome : public TempFolder
{
public:
    explicit TempHome (const char* prefix = "vorl-home") : TempFolder (prefix)
    {
        if (const char* home = std::getenv ("HOME"))
        {
            hadHome = true;
            oldHome = home;
        }
        if (folder != juce::File())
            setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TempHome()
    {
        if (hadHome)
            setenv ("HOME", oldHome.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
    }

private:
    bool hadHome = false;
    juce::String oldHome;
};

} // namespace vorltest
