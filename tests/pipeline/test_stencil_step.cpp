// The spot repairs as the last step of a post-processing run: applied to the main result of the window's own
// series while the stencil flag is on, and nowhere else.
#include "pipeline/CPostProcessing.h"
#include "pipeline/stencil_repair.h"

#include "engine/mp_settings.h"
#include "model/exposure/CExposureSeries.h"
#include "model/test_exposure_support.h"
#include "support/main_window_double.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs a stack without operators over a pattern image and compares the result with the same run
// without spots, to which the expected repair is applied by hand. The double installs itself as
// the stencil repair and puts the previous one back when it goes, so a second one can cover the
// first for a scope. The fixture gives the window and the stack the same series, which is the
// state in which a repair is due; the tests then change one condition at a time.
class RepairDouble : public IStencilRepair {
public:
    RepairDouble() { previous_ = install(this); }
    ~RepairDouble() override { install(previous_); }
    bool repairSpots(StencilSpotList& out) override {
        out = list;
        return list.count > 0;
    }
    StencilSpotList list{};

private:
    IStencilRepair* previous_ = nullptr;
};

class StencilStepTest : public testing::Test {
protected:
    void SetUp() override {
        MP_UI_SetFilmTypeMode(1);
        MP_UI_SetTMRepeat(0);
        MP_UI_SetAbort(0);
        // The window and the stack must point to the same series object, otherwise the repair is
        // left out.
        window.seriesHeld = &series;
        pp.setExposureSeries(&series);
        source = oktest::patternImage(320, 240, 5);
        repair.list.count = 2;
        const float spots[2][5] = {{0.3f, 0.4f, 0.6f, 0.6f, 0.05f}, {0.7f, 0.3f, 0.2f, 0.7f, 0.03f}};
        for (int i = 0; i < 2; ++i) {
            repair.list.x[i] = spots[i][0];
            repair.list.y[i] = spots[i][1];
            repair.list.sourceX[i] = spots[i][2];
            repair.list.sourceY[i] = spots[i][3];
            repair.list.radius[i] = spots[i][4];
        }
    }
    void TearDown() override {
        // Members go in reverse order, so the series is destroyed before the window; the window's
        // pointer to it is cleared first.
        window.seriesHeld = nullptr;
        CPostProcessing::freeBuffers();
        MP_UI_SetStencilActive(1);
    }
    // One run on a buffer of the given size made from the source; the result.
    std::vector<uint16_t> run(int w, int h, bool thumbnail, int flag) {
        MP_UI_SetStencilActive(flag);
        EXPECT_TRUE(CPostProcessing::allocateBuffer(source.data(), 320, 240, w, h, thumbnail));
        testing::internal::CaptureStdout();
        pp.Process(w, h, thumbnail);
        testing::internal::GetCapturedStdout();
        const uint16_t* buffer = thumbnail ? CPostProcessing::thumbnailBuffer() : CPostProcessing::fullBuffer();
        // The result is copied out because the buffers belong to the class, not to this run, and
        // are freed in TearDown.
        return std::vector<uint16_t>(buffer, buffer + size_t(w) * size_t(h) * 3);
    }
    std::vector<uint16_t> repaired(std::vector<uint16_t> v, int w, int h) {
        // Spots are read from an untouched copy, so one repair does not feed on the result of
        // another.
        const std::vector<uint16_t> copy = v;
        const StencilSpotList& l = repair.list;
        MP_StencilApply(l.count, l.x, l.y, l.radius, l.sourceX, l.sourceY, w, h, v.data(), copy.data());
        return v;
    }

    oktest::RecordingMainWindow window;
    CExposureSeries series;
    CPostProcessing pp;
    RepairDouble repair;
    std::vector<uint16_t> source;
};

TEST_F(StencilStepTest, MainRunsCarryTheRepairAtEverySize) {
    // Spot positions are fractions of the picture, so one list serves both sizes: x = 0.3 means
    // column 96 of 320 and 48 of 160.
    for (auto [w, h] : {std::pair{320, 240}, std::pair{160, 120}}) {
        SCOPED_TRACE(w);
        const StencilSpotList spots = repair.list;
        repair.list.count = 0;
        const std::vector<uint16_t> plain = run(w, h, false, 1);
        repair.list = spots;
        const std::vector<uint16_t> result = run(w, h, false, 1);
        EXPECT_NE(result, plain);
        EXPECT_TRUE(result == repaired(plain, w, h));
    }
}

TEST_F(StencilStepTest, OtherRunsStayAsTheyWere) {
    repair.list.count = 0;
    const std::vector<uint16_t> plain = run(320, 240, false, 1);
    const std::vector<uint16_t> plainThumbnail = run(160, 120, true, 1);
    repair.list.count = 2;

    EXPECT_TRUE(run(320, 240, false, 0) == plain) << "flag off";
    EXPECT_TRUE(run(160, 120, true, 1) == plainThumbnail) << "thumbnail";
    CExposureSeries other;
    // The stack now holds another series than the window, which alone must switch the repair off.
    pp.setExposureSeries(&other);
    EXPECT_TRUE(run(320, 240, false, 1) == plain) << "another series' stack";
    pp.setExposureSeries(&series);
    {
        // This double has an empty list and covers the fixture's one, whose two spots are back in
        // use when the scope ends.
        RepairDouble none;
        EXPECT_TRUE(run(320, 240, false, 1) == plain) << "no spots";
    }
}

} // namespace
