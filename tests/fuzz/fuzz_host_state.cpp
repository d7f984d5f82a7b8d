// Fuzz target: any bytes as a host state blob. Nothing may crash, hang, allocate without bound
// or leave a parameter outside its range; processing, saving and restoring must go on working.

#include "FuzzSupport.h"

#include <cstdlib>
#include <limits>

namespace
{
vorlfuzz::Rigs* rigs = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    vorlfuzz::initialise();
    if (vorlfuzz::makeSeedsIfAsked (*argc, *argv, vorlfuzz::hostStateSeeds))
        std::exit (0);
    rigs = new vorlfuzz::Rigs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    // A restore that reads the blob replaces the live tree; one that ignores it leaves it.
    auto& rig = rigs->forInput (data, size);
    auto& p = rig.begin();
    const auto before = p.valueTreeState.state;
    p.setStateInformation (data, (int) size);
    const bool accepted = p.valueTreeState.state != before;

    rig.afterInput (accepted);
    return 0;
}
