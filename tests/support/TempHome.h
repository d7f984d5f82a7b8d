#pragma once

// A home folder of a test's own: a new folder made atomically with a unique name (TempFolder), so
// that test processes running side by side never share one, with HOME pointed at it while it
// lives (the user's Documents and preset folders follow HOME); then HOME is put back.

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vorltest
{

class TempHome
{
    TempFolder temp;

public:
    explicit TempHome (const char* prefix = "vorl-home") : temp (prefix), folder (temp.get())
    {
        if (! temp.isValid())
            ADD_FAILURE() << "could not make a temporary home folder";

        if (const char* home = std::getenv ("HOME"))
        {
            hadHome = true;
            oldHome = home;
        }
        if (temp.isValid())
            setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TempHome()
    {
        if (hadHome)
            setenv ("HOME", oldHome.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
    }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TempHome)

private:
    bool hadHome = false;
    juce::String oldHome;
};

} // namespace vorltest
