// The start shared by the overlays that draw into the destination and finish from an untouched copy of the
// source.
#pragma once

#include "../../mp_layer.h"
#include "../noise/mp_noise_frame.h"

#include <cstdint>
#include <cstring>

// Checks the call, takes the scratch buffer of one image, prepares the geometry sets of slots below
// geometrySlots when it is above 0, copies the source into the scratch buffer (the finishing pass's base) and,
// with copyToDst, into a separate destination. Gives the base; or null with rc set to -1 for an unusable call,
// a scratch buffer or geometry sets that cannot be had (nothing written then), or to 0 for an empty image.
inline uint16_t* MP_BeginOnSourceCopy(int width, int height, const uint16_t* src, uint16_t* dst, Params* p,
                                      int geometrySlots, bool copyToDst, int& rc) {
    rc = -1;
    if (!p || !src || !dst)
        return nullptr;
    rc = 0;
    if (width <= 0 || height <= 0)
        return nullptr;
    rc = -1;
    const size_t bytes = MP_NoiseImageBytes(width, height);
    auto* base = reinterpret_cast<uint16_t*>(MP_NoiseScratch(bytes));
    if (!base)
        return nullptr;
    if (geometrySlots > 0 && MP_PrepareGeometrySets(width, height, geometrySlots, p) < 0)
        return nullptr;
    std::memmove(base, src, bytes);
    if (copyToDst && dst != src)
        std::memmove(dst, src, bytes);
    return base;
}
