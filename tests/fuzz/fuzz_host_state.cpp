// Fuzz target: any bytes as a host state blob. Nothing may crash, hang, allocate without bound
// or leave a parameter outside its range; processing, saving and restoring must go on working.

#include "FuzzSupport.h"

#include <cstdlib>
#include <limits>

namespace
{
vorlfuzz::Rig* rig = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    vorlfuzz::initialise();
    if (vorlfuzz::makeSeedsIfAsked (*argc, *argv, vorlfuzz::hostStateSeeds))
        std::exit (0);
    rig = new vorlfuzz::Rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    rig->reset().setStateInformation (data, (int) size);
    rig->exercise();
    return 0;
}
