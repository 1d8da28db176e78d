// A series whose HDR operator names one of the neighbourhood or focus-stacking weight kernels: it computes,
// still weighs every exposure with the constant weight kernel, and a focus-stacking operator adds its
// sharpening of the result; the kernel observer sees nothing else.
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "test_exposure_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using oktest::KernelRecorder;

class HdrWeightSeries : public testing::Test {
  protected:
    void SetUp() override { oktest::startEngine(4); }
};

TEST_F(HdrWeightSeries, NamedWeightKernelsComputeWithTheConstantWeight) {
    const struct {
        const char* kernel;
        std::vector<std::string> calls;
    } cases[] = {
        {"MP_calcPixelHDRlumentropy", {"MP_calcPixelHDRaverage"}},
        {"MP_calcPixelHDRrgbdetail", {"MP_calcPixelHDRaverage"}},
        {"MP_calcPixelHDRfocusstackmse", {"MP_calcPixelHDRaverage", "MP_calcPixelSharpen"}},
        {"MP_calcPixelHDRfocusstackpyramidmce", {"MP_calcPixelHDRaverage", "MP_calcPixelSharpen"}},
    };
    for (const auto& c : cases) {
        auto series = std::make_unique<CExposureSeries>();
        SExp entry;
        entry.path = QStringLiteral("/x/one.tif");
        entry.bitmap = oktest::solidBitmap(640, 520, 120, 140, 90).release();
        testing::internal::CaptureStdout();
        series->AddExposure(entry);
        series->UpdateMaster();
        testing::internal::GetCapturedStdout();
        series->m_hdrKernelName = QString::fromLatin1(c.kernel);

        oktest::ScopedPreviewMode preview(true);
        KernelRecorder kernels;
        kernels.runKernels = true;
        testing::internal::CaptureStdout();
        const bool computed = series->CalcHDR(true);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(computed) << c.kernel;
        EXPECT_EQ(kernels.names(), c.calls) << c.kernel;
        ASSERT_NE(series->m_pPreviewImage, nullptr) << c.kernel;
        // One developed picture of one colour: the fused preview holds that colour, not an empty buffer.
        const size_t n = static_cast<size_t>(series->m_iPreviewWidth) * series->m_iPreviewHeight * 3;
        uint64_t sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum += series->m_pPreviewImage[i];
        EXPECT_GT(sum, 0u) << c.kernel;
    }
}

} // namespace
