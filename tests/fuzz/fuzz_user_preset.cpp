// Fuzz target: any bytes as a user preset file, loaded from the user preset folder. Nothing may
// crash, hang, allocate without bound or leave a parameter outside its range; the listing,
// processing, saving and restoring must go on working.

#include "FuzzSupport.h"

#include <cstdlib>

namespace
{
juce::File presetFile;
vorlfuzz::Rig* rig = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    vorlfuzz::initialise();
    if (vorlfuzz::makeSeedsIfAsked (*argc, *argv, vorlfuzz::presetFileSeeds))
        std::exit (0);
    presetFile = vorlfuzz::scratchPresetFile();
    rig = new vorlfuzz::Rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    {
        juce::FileOutputStream out (presetFile);
        if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed() || ! out.write (data, size))
            std::abort();
    }

    auto& p = rig->reset();
    const auto presets = p.getUserPresets();
    if (presets.size() != 1 || presets.front().name != "Input" || presets.front().category != "Fuzz")
        std::abort();

    p.loadUserPreset (presetFile);
    rig->exercise();
    return 0;
}
