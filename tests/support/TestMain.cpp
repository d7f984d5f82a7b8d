// The test binary's main: JUCE's GUI/message manager is initialised on the main thread, which is
// therefore the message thread for every test.
//
// CTest runs every test as a process of its own, many at once. Each process works in a temporary
// folder of its own: TMPDIR (JUCE's temporary folder) and HOME (the Documents folder, and the
// user preset folder below it) point into it, so no two processes ever meet in a file or folder
// name, and nothing is left behind. X errors are handled as a desktop host handles them.

#include "support/TempFolder.h"
#include "testhost/XErrors.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const vorltest::TempFolder processFolder ("vorl-tests");
    const auto tmp = processFolder.get().getChildFile ("tmp");
    const auto home = processFolder.get().getChildFile ("home");
    if (! processFolder.isValid() || ! tmp.createDirectory() || ! home.createDirectory())
    {
        std::fprintf (stderr, "cannot make a temporary folder for the tests\n");
        return 1;
    }
    setenv ("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // Other test processes share the display, and their windows vanish at any time.
    vorlhost::installXErrorHandler();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
