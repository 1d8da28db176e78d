// The channel and artistic operators in the engine's tables: catalogue rows agree with the slots the kernels
// read, each name runs through the kernel runner in forced CPU mode with the same bytes as the CPU
// dispatcher, and each gives the same bytes for any task count and in place.
#include "test_colour_support.h"

#include "engine/mp_catalogue.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"

#include <gtest/gtest.h>

namespace {

using namespace colourtest;

struct Row {
    const char* name;
    int layerSlot;
    int geometrySlot;
    int splineSlot;
    bool wholeImage;
};
const Row kRows[] = {
    {"MP_calcPixelNegative", 0, 1, -1, false},    {"MP_calcPixelSepia", 2, 3, 0, false},
    {"MP_calcPixelGammaColor", 3, 4, -1, false},  {"MP_calcPixelColorBalance", 3, 4, -1, false},
    {"MP_calcPixelC64", 1, 2, -1, false},         {"MP_calcPixelBorder", 3, 4, -1, true},
    {"MP_calcPixelPopart", 5, 6, -1, true},       {"MP_calcPixelPsycho", 4, 5, 3, false},
    {"MP_calcPixelYeartime", 1, 2, -1, false},    {"MP_calcPixelPolfilter", 3, 4, -1, false},
    {"MP_calcPixelWeighedBW", 1, 2, -1, false},   {"MP_calcPixelHistogramEqualize", 1, 2, -1, false},
};

TEST(ColourEffectsRegistration, CatalogueRowsAgreeWithTheKernelsSlots) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        EXPECT_NE(MP_FindKernel(r.name), nullptr);
        EXPECT_EQ(MP_GetGeometrySlot(r.name), r.geometrySlot);
        EXPECT_EQ(MP_GetSplineSlot(r.name), r.splineSlot);
        EXPECT_EQ(MP_IsGeometryKernel(r.name), r.wholeImage);
    }
    // The mosaic and the composites have no device form.
    for (const char* name : {"MP_calcPixelC64", "MP_calcPixelYeartime", "MP_calcPixelPolfilter",
                             "MP_calcPixelWeighedBW", "MP_calcPixelHistogramEqualize"})
        EXPECT_EQ(MP_IsCPUOnlyKernel(name), 1) << name;
}

TEST(ColourEffectsRegistration, ForcedCPUModeRunsEachName) {
    initEngine(4);
    const int W = 61, H = 37;
    const auto src = everyValueImage(W, H);
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        auto p = newParams();
        for (int k = 0; k < r.layerSlot; ++k)
            fillSlot(*p, k, 0.3f);
        setLayer(*p, r.layerSlot, 0, 100);
        auto again = std::make_unique<Params>(*p); // some kernels write into their record
        std::vector<uint16_t> viaRunner(src.size()), direct(src.size());
        MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
        const int rc = run(r.name, W, H, const_cast<uint16_t*>(src.data()), viaRunner.data(), p.get());
        MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(MP_RunKernelOnCPU(r.name, W, H, const_cast<uint16_t*>(src.data()), direct.data(), 6, 6, again.get(), -1,
                                    0, 1),
                  0);
        EXPECT_TRUE(viaRunner == direct);
        EXPECT_FALSE(viaRunner == src);
    }
}

// Each of the twelve on a 317 x 211 picture through layer method 3 at 60 % and one soft mask: the same bytes
// with 1, 2 and 16 tasks, and in place the same bytes as into a second buffer.
TEST(ColourEffectsRegistration, TaskCountsAndInPlaceGiveTheSameBytes) {
    const int W = 317, H = 211;
    const auto src = everyValueImage(W, H);
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        auto p = newParams();
        for (int k = 0; k < r.layerSlot; ++k)
            fillSlot(*p, k, 0.3f);
        setLayer(*p, r.layerSlot, 3, 60);
        setMask(*p, r.geometrySlot, 0, kCentreMask);
        std::vector<uint16_t> first;
        for (const int tasks : {1, 2, 16}) {
            ASSERT_EQ(initEngine(tasks), 0);
            auto q = std::make_unique<Params>(*p); // some kernels write into their record
            std::vector<uint16_t> dst(src.size(), 0xBEEF);
            ASSERT_EQ(MP_RunKernelOnCPU(r.name, W, H, const_cast<uint16_t*>(src.data()), dst.data(), 6, 6, q.get(),
                                        -1, 0, 1),
                      0);
            if (first.empty())
                first = dst;
            EXPECT_TRUE(dst == first) << tasks << " tasks";
        }
        EXPECT_FALSE(first == src);
        auto q = std::make_unique<Params>(*p);
        std::vector<uint16_t> inPlace = src;
        ASSERT_EQ(MP_RunKernelOnCPU(r.name, W, H, inPlace.data(), inPlace.data(), 6, 6, q.get(), -1, 0, 1), 0);
        EXPECT_TRUE(inPlace == first) << "in place";
    }
}

} // namespace
