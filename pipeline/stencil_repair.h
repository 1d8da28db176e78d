// The spot repairs the user placed in the spot-repair window, as the last step of a post-processing run on
// the main result. The window installs itself; with none installed (or no spots) a run ends as before.
#pragma once

#include "engine/fusion/mp_stencil.h"

#include <cstdint>

class IStencilRepair {
public:
    virtual ~IStencilRepair() = default;
    // Fills `list` with the active spots in the order they apply; false when there are none.
    virtual bool repairSpots(StencilSpotList& list) = 0;

    // The installed repair or null. install returns the one installed before (not owned).
    static IStencilRepair* current();
    static IStencilRepair* install(IStencilRepair* repair);
};

// Applies the installed repair's spots to a finished 16-bit RGB buffer, reading from a copy of it. Returns
// whether anything was applied (false without a repair, spots or buffer, or when the copy cannot be had).
bool ApplyStencilRepair(uint16_t* buffer, int width, int height);
