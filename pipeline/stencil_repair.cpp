/*
 * Keeps one process-wide repair provider and runs its spots over a finished picture. The buffer is
 * changed in place, and it stays untouched on each path that returns false.
 */
#include "pipeline/stencil_repair.h"

#include <cstddef>
#include <new>
#include <vector>

namespace {
IStencilRepair* g_repair = nullptr;
} // namespace

IStencilRepair* IStencilRepair::current() { return g_repair; }

// Passing null uninstalls. A caller can hand the returned pointer back later to restore the former
// provider.
IStencilRepair* IStencilRepair::install(IStencilRepair* repair) {
    IStencilRepair* before = g_repair;
    g_repair = repair;
    return before;
}

bool ApplyStencilRepair(uint16_t* buffer, int width, int height) {
    IStencilRepair* repair = IStencilRepair::current();
    if (!repair || !buffer || width <= 0 || height <= 0)
        return false;
    StencilSpotList list{};
    if (!repair->repairSpots(list) || list.count <= 0)
        return false;
    const size_t values = size_t(width) * size_t(height) * 3;
    // The snapshot keeps one spot's result from becoming the source of another.
    std::vector<uint16_t> copy;
    try {
        copy.assign(buffer, buffer + values);
    } catch (const std::bad_alloc&) {
        return false;
    }
    MP_StencilApply(list.count, list.x, list.y, list.radius, list.sourceX, list.sourceY, width, height, buffer,
                    copy.data());
    return true;
}
