// Fuzz target: any bytes as a user preset file, loaded from the user preset folder. Nothing may
// crash, hang, allocate without bound or leave a parameter outside its range; the listing,
// processing, saving and restoring must go on working.

#include "FuzzSupport.h"

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace
{
juce::File presetFile;
std::string presetPath;
vorlfuzz::Rigs* rigs = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    vorlfuzz::initialise();
    if (vorlfuzz::makeSeedsIfAsked (*argc, *argv, vorlfuzz::presetFileSeeds))
        std::exit (0);
    presetFile = vorlfuzz::scratchPresetFile();
    presetPath = presetFile.getFullPathName().toStdString();
    rigs = new vorlfuzz::Rigs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Plain POSIX writes: JUCE's file stream syncs the file to the disk on every flush, which
    // would cost more than the rest of the input.
    const int fd = ::open (presetPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        std::abort();
    for (size_t written = 0; written < size;)
    {
        const auto n = ::write (fd, data + written, size - written);
        if (n <= 0)
            std::abort();
        written += (size_t) n;
    }
    ::close (fd);

    auto& rig = rigs->forInput (data, size);
    auto& p = rig.begin();

    // The listing does not read the files, so it is enough to look at it now and then.
    if (&rig == &rigs->thorough)
    {
        const auto presets = p.getUserPresets();
        if (presets.size() != 1 || presets.front().name != "Input" || presets.front().category != "Fuzz")
            std::abort();
    }

    const bool accepted = p.loadUserPreset (presetFile);
    rig.afterInput (accepted);
    return 0;
}
