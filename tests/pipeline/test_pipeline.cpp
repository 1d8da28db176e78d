// Running a stack, seen through the kernel observer: the film-type pass, the run sequence, the tone-mapping
// passes, the chain flags, the work buffers and the abort picture.
#include "pipeline/CPostProcessing.h"
#include "operator_fixture.h"

#include "engine/image/mp_statistics.h"
#include "engine/mp_catalogue.h"
#include "model/exposure/IExposure.h"
#include "engine/mp_settings.h"
#include "support/main_window_double.h"
#include "model/test_exposure_support.h"
#include "engine/test_opencl_support.h"
#include "support/photo_like_image.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using oktest::KernelRecorder;

class StackDockDouble : public IPostProcessingDockSettings {
  public:
    StackDockDouble() { previous_ = install(this); }
    ~StackDockDouble() override { install(previous_); }
    float greyColor() const override { return color; }
    float greySaturation() const override { return saturation; }
    int filmType() const override { return type; }
    float filmIntensity() const override { return intensity; }
    float filmGrain() const override { return grain; }
    int filmTableRows() const override { return int(rows.size()); }
    bool filmTableRow(int row, float values[kFilmRowSize]) const override {
        if (row < 0 || row >= int(rows.size()))
            return false;
        std::memcpy(values, rows[size_t(row)].data(), sizeof(float) * kFilmRowSize);
        return true;
    }

    float color = 0.0f, saturation = 0.0f, intensity = 0.0f, grain = 0.0f;
    int type = 0;
    std::vector<std::vector<float>> rows;

  private:
    IPostProcessingDockSettings* previous_ = nullptr;
};

// A neutral film row: every value at its neutral position.
std::vector<float> neutralRow() {
    return {0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.36f, 0.0f, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f};
}

using oktest::makeOperator;

// Sharpen with strength, flat curve, layer (mode, opacity) and one mask.
SOperator sharpenOp(float strength, float opacity = 100.0f) {
    return makeOperator("MP_calcPixelSharpen", {{0, {strength}},
                                          {2, {0, 1, 0.2f, 1, 0.4f, 1, 0.6f, 1, 0.8f, 1, 1, 1}},
                                          {5, {0.0f, opacity}},
                                          {6, {1.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}}});
}

class PipelineTest : public testing::Test {
  protected:
    void SetUp() override {
        MP_UI_SetFilmTypeMode(1);
        MP_UI_SetTMRepeat(0);
        MP_UI_SetTMMultiple(0);
        MP_UI_SetPanoramaMode(0);
        MP_UI_SetAbort(0);
        image = oktest::patternImage(600, 520, 7);
        ASSERT_TRUE(CPostProcessing::allocateBuffer(image.data(), 600, 520, 600, 520, false));
    }
    void TearDown() override {
        CPostProcessing::freeBuffers();
        MP_UI_SetFilmTypeMode(1);
    }
    // Runs the film pass alone on the main buffer and returns the calls.
    std::vector<KernelRecorder::Call> film(CPostProcessing& pp) {
        KernelRecorder rec;
        int w, h;
        CPostProcessing::fullBufferSize(w, h);
        pp.applyFilmType(1200, 1040, false, CPostProcessing::fullBuffer(), w, h);
        return rec.calls;
    }
    std::vector<uint16_t> image;
};

TEST_F(PipelineTest, FilmTypePass) {
    StackDockDouble dock;
    dock.rows = {neutralRow(), neutralRow(), neutralRow(), neutralRow()};
    CPostProcessing pp;

    // Film type 0 runs nothing, even with grain.
    pp.m_filmType = 0;
    pp.m_filmGrain = 0.5f;
    EXPECT_TRUE(film(pp).empty());

    // Intensity 0: only the grain, with the row's grain size.
    dock.rows[1] = {0.3f, 0.9f, 0.1f, 0.4f, 0.9f, 0.8f, 0.0f, 0.42f, 1, 0, 1, 0, 1, 0, 1, 0, 0.8f};
    pp.m_filmType = 1;
    pp.m_filmIntensity = 0.0f;
    auto calls = film(pp);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].call.name, "MP_calcPixelAddGrain");
    EXPECT_FLOAT_EQ(calls[0].call.params.p[0][0], 0.5f);
    EXPECT_FLOAT_EQ(calls[0].call.params.p[1][0], 0.42f);
    EXPECT_FLOAT_EQ(calls[0].call.params.p[3][1], 100.0f);
    EXPECT_TRUE(calls[0].call.writeInput && calls[0].call.readOutput);
    EXPECT_EQ(calls[0].call.progressStep, -1);
    EXPECT_FLOAT_EQ(calls[0].call.params.previewscalingfactor, 0.5f);

    // "denoisesharp" -0.4 at intensity 0.5: DeNoiseAverage with 0.2, no Sharpen.
    pp.m_filmGrain = 0.0f;
    dock.rows[2] = neutralRow();
    dock.rows[2][3] = -0.4f;
    pp.m_filmType = 2;
    pp.m_filmIntensity = 0.5f;
    calls = film(pp);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].call.name, "MP_calcPixelDeNoiseAverage");
    EXPECT_FLOAT_EQ(calls[0].call.params.p[0][0], 0.2f);

    // Infrared 0.005 after blending: no HueExpose. Temperature 0.36: no ColorTemperature.
    dock.rows[2] = neutralRow();
    dock.rows[2][16] = 0.01f;
    EXPECT_TRUE(film(pp).empty());
    dock.rows[2][16] = 0.2f;
    calls = film(pp);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].call.name, "MP_calcPixelHueExpose");
    EXPECT_FLOAT_EQ(calls[0].call.params.p[2][0], 0.45f + 0.1f);

    // Palette 0.75 at intensity 1 becomes 0.5 + 0.25^0.75, and runs only with the film type first.
    dock.rows[3] = neutralRow();
    dock.rows[3][8] = 0.75f;
    pp.m_filmType = 3;
    pp.m_filmIntensity = 1.0f;
    EXPECT_TRUE(film(pp).empty());
    MP_UI_SetFilmTypeMode(0);
    calls = film(pp);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].call.name, "MP_calcPixelColorPalette");
    EXPECT_NEAR(calls[0].call.params.p[0][0], 0.853553f, 1e-5f);
    EXPECT_FLOAT_EQ(calls[0].call.params.p[1][0], 0.5f);
    EXPECT_FLOAT_EQ(calls[0].call.params.p[8][1], 100.0f);

    // Rows outside the table run nothing (an empty film box gives -1).
    pp.m_filmGrain = 0.5f;
    for (int type : {-1, 4, 99}) {
        pp.m_filmType = type;
        EXPECT_TRUE(film(pp).empty()) << type;
    }
}

TEST_F(PipelineTest, RunSequenceWithoutActiveOperators) {
    StackDockDouble dock;
    dock.saturation = 0.64f;
    dock.color = 0.5f;
    dock.type = 1;
    dock.grain = 0.3f;
    dock.rows = {neutralRow(), neutralRow()};
    oktest::RecordingMainWindow window;
    oktest::ModelProgressRecorder progress;
    CPostProcessing pp;
    SOperator off = sharpenOp(0.5f);
    off.bActive = false;
    pp.m_operators.push_back(off);
    pp.m_bModified = true;

    KernelRecorder rec;
    testing::internal::CaptureStdout();
    pp.Process(1200, 1040, false);
    const std::string out = testing::internal::GetCapturedStdout();

    ASSERT_EQ(rec.names(), (std::vector<std::string>{"MP_calcPixelbwpoint", "MP_calcPixelLocalContrast",
                                                     "MP_calcPixelAddGrain"}));
    float lo = 0, hi = 0;
    MP_GetMinMaxLuminance(600, 520, image.data(), &lo, &hi);
    EXPECT_FLOAT_EQ(rec.calls[0].call.params.lummin, lo);
    EXPECT_FLOAT_EQ(rec.calls[0].call.params.lummax, hi);
    EXPECT_FLOAT_EQ(rec.calls[1].call.params.p[1][0], 0.25f - 0.25f * 0.8f);
    EXPECT_FLOAT_EQ(rec.calls[1].call.params.p[0][0], 0.15f);
    EXPECT_FLOAT_EQ(rec.calls[1].call.params.p[3][1], 100.0f);
    for (const auto& c : rec.calls) {
        EXPECT_FLOAT_EQ(c.call.params.previewscalingfactor, 0.5f) << c.call.name;
        EXPECT_TRUE(c.call.writeInput && c.call.readOutput) << c.call.name;
    }
    EXPECT_EQ(rec.calls[0].call.params.depthmapwidth, 1);
    EXPECT_NE(out.find(" ms Conversion\n"), std::string::npos);
    EXPECT_NE(out.find(" ms Process()\n"), std::string::npos);
    EXPECT_NE(out.find("BEGIN\n"), std::string::npos);
    EXPECT_LT(out.find("Post-Processing ----"), out.find("Prcoess Filmtype (Post) ----"));
    ASSERT_FALSE(progress.messages.empty());
    EXPECT_EQ(progress.messages.back().step, 5);
    EXPECT_FLOAT_EQ(progress.messages.back().value, 1.0f);
    EXPECT_FALSE(pp.m_bModified);
    EXPECT_EQ(window.modified, 1);
    EXPECT_TRUE(window.resultReadyCalls.empty());
    EXPECT_TRUE(window.refreshSuppressedCalls.empty());
    // The grey conversion ran on the buffer: every pixel is grey.
    const uint16_t* buf = CPostProcessing::fullBuffer();
    for (size_t i = 0; i < 600 * 520; i += 97)
        ASSERT_TRUE(buf[3 * i] == buf[3 * i + 1] && buf[3 * i] == buf[3 * i + 2]) << i;

    // A thumbnail run: the same kernels, no progress, no flag changes.
    ASSERT_TRUE(CPostProcessing::allocateBuffer(image.data(), 600, 520, 160, 120, true));
    pp.m_bModified = true;
    progress.messages.clear();
    KernelRecorder thumb;
    testing::internal::CaptureStdout();
    pp.Process(1200, 1040, true);
    const std::string thumbOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(thumb.names().size(), 3u);
    EXPECT_TRUE(progress.messages.empty());
    EXPECT_TRUE(pp.m_bModified);
    EXPECT_EQ(window.modified, 1);
    EXPECT_EQ(thumbOut.find("BEGIN"), std::string::npos);
    EXPECT_NE(thumbOut.find(" ms Process()\n"), std::string::npos);
}

TEST_F(PipelineTest, RealKernelsLeaveAGreyPicture) {
    StackDockDouble dock;
    dock.saturation = 0.5f;
    dock.color = 0.2f;
    CPostProcessing pp;
    pp.m_operators.push_back(makeOperator("MP_calcPixelBasicTools", {{0, {0.6f}}, {0, {0.55f}}, {0, {0.5f}}}));
    testing::internal::CaptureStdout();
    pp.Process(600, 520, false);
    testing::internal::GetCapturedStdout();
    const uint16_t* buf = CPostProcessing::fullBuffer();
    for (size_t i = 0; i < 600 * 520; ++i)
        ASSERT_TRUE(buf[3 * i] == buf[3 * i + 1] && buf[3 * i] == buf[3 * i + 2]) << i;
}

TEST_F(PipelineTest, ToneMappingPassesAndPrePass) {
    MP_UI_SetTMRepeat(2);
    MP_UI_SetTMMultiple(1);
    CPostProcessing pp;
    pp.m_operators.push_back(makeOperator("MP_calcPixelTMmeandiff", {{0, {0.3f}},
                                                               {0, {0.6f}},
                                                               {0, {0.2f}},
                                                               {0, {0.4f}},
                                                               {0, {0.7f}},
                                                               {2, {0, 1, 1, 1}},
                                                               {5, {0.0f, 100.0f}},
                                                               {6, {1.0f, 0.5f}}}));
    KernelRecorder rec;
    testing::internal::CaptureStdout();
    pp.Process(600, 520, false);
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> names = rec.names();
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
              (std::vector<std::string>{"MP_calcPixelTMmeandiff", "MP_calcPixelTMmeandiff", "MP_calcPixelSubSharpen",
                                        "MP_calcPixelSubDeNoiseAverage", "MP_calcPixelSubSharpen",
                                        "MP_calcPixelSubDeNoiseAverage", "MP_calcPixelSubSharpen"}));
    const float v = 0.6f * std::pow(0.6f, 2.71f) + 0.6f * 0.4f;
    EXPECT_FLOAT_EQ(rec.calls[2].call.params.p[1][0], v);
    EXPECT_FLOAT_EQ(rec.calls[3].call.params.p[1][0], v * 0.5f + 0.25f);
    EXPECT_EQ(rec.calls[3].call.params.p[3][0], 0.0f);
    EXPECT_FLOAT_EQ(rec.calls[3].call.params.p[7][0], 1.0f);
    const float expected[5] = {1 / 3.4f, 1 / 3.4f, 2 / 3.4f, 2 / 3.4f, 2 / 3.4f};
    for (int k = 0; k < 5; ++k) {
        const auto& c = rec.calls[size_t(4 + k)].call;
        EXPECT_NEAR(c.params.p[1][0], expected[k], 1e-6f) << k;
        EXPECT_FLOAT_EQ(c.params.p[0][0], 0.7f) << k;
        EXPECT_FLOAT_EQ(c.params.p[2][0], 1.0f) << k;
        EXPECT_FALSE(c.writeInput);
    }

    // Pre-pass: no layer slot gives opacity 100 without masks; Sharpen keeps its opacity and masks.
    MP_UI_SetTMRepeat(0);
    MP_UI_SetTMMultiple(0);
    CPostProcessing pre;
    SOperator plain = makeOperator("MP_calcPixelBasicTools", {{0, {0.6f}}});
    plain.iprecalcSmooth = 1;
    SOperator sharp = sharpenOp(0.5f, 40.0f);
    sharp.iprecalcSmooth = 1;
    pre.m_operators = {plain, sharp};
    KernelRecorder rec2;
    testing::internal::CaptureStdout();
    pre.Process(600, 520, false);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(rec2.names(), (std::vector<std::string>{"MP_calcPixelbwpoint", "MP_calcPixelLocalContrast",
                                                      "MP_calcPixelLocalContrast", "MP_calcPixelBasicTools",
                                                      "MP_calcPixelLocalContrast", "MP_calcPixelSharpen"}));
    EXPECT_FLOAT_EQ(rec2.calls[2].call.params.p[0][0], 0.4f);
    EXPECT_FLOAT_EQ(rec2.calls[2].call.params.p[3][1], 100.0f);
    EXPECT_EQ(rec2.calls[2].call.params.p[4][0], 0.0f);
    EXPECT_FLOAT_EQ(rec2.calls[2].call.params.p[2][9], 0.8f);
    EXPECT_FLOAT_EQ(rec2.calls[4].call.params.p[3][1], 40.0f);
    EXPECT_FLOAT_EQ(rec2.calls[4].call.params.p[4][0], 1.0f);
}

TEST_F(PipelineTest, ChainFlags) {
    CPostProcessing pp;
    pp.m_operators = {sharpenOp(0.5f), makeOperator("MP_calcPixelDeNoiseAverage", {{0, {0.5f}}, {2, {0, 1}}, {5, {0, 100}}}),
                      sharpenOp(0.6f)};
    int flag = -1;
    for (int k = 0; k < MP_FORCE_CPU_FLAG_COUNT; ++k)
        if (std::string(MP_GetForceCPUKernelName(k)) == "MP_calcPixelDeNoiseAverage")
            flag = k;
    const auto flags = [&]() {
        KernelRecorder rec;
        testing::internal::CaptureStdout();
        pp.Process(600, 520, false);
        testing::internal::GetCapturedStdout();
        std::vector<std::pair<bool, bool>> out;
        for (const auto& c : rec.calls)
            out.emplace_back(c.call.writeInput, c.call.readOutput);
        return out;
    };
    using F = std::vector<std::pair<bool, bool>>;
    EXPECT_EQ(flags(), (F{{true, true}, {true, true}, {true, false}, {false, false}, {false, true}}));
    if (flag >= 0) {
        KernelForceCPUFlags[flag] = 1;
        EXPECT_EQ(flags(), (F{{true, true}, {true, true}, {true, true}, {false, false}, {true, true}}));
        KernelForceCPUFlags[flag] = 0;
    } else {
        ADD_FAILURE() << "DeNoiseAverage has no force-CPU flag";
    }
}

TEST_F(PipelineTest, FaultyPresetRunsCleanly) {
    // Twelve slots in memory (as a caller might build them) and a Sharpen operator without its layer and
    // mask slots: only existing slots are read.
    CPostProcessing pp;
    SOperator many = makeOperator("MP_calcPixelSharpen", {});
    for (int j = 0; j < 12; ++j) {
        SParameter p;
        p.pfValues[0] = 0.1f * float(j);
        many.parameters.push_back(p);
    }
    many.iprecalcSmooth = 1;
    SOperator few = makeOperator("MP_calcPixelSharpen", {{0, {0.5f}}});
    few.iprecalcSmooth = 1;
    few.bCalcGradation = true;
    pp.m_operators = {many, few};
    KernelRecorder rec;
    testing::internal::CaptureStdout();
    pp.Process(600, 520, false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rec.calls.size(), 7u);
}

// An operator the engine does not know (a preset of a later version) is passed over with one console line;
// the picture is what the stack without it gives.
TEST_F(PipelineTest, UnknownOperatorIsPassedOverByName) {
    CPostProcessing without;
    testing::internal::CaptureStdout();
    without.Process(600, 520, false);
    testing::internal::GetCapturedStdout();
    const std::vector<uint16_t> expected(CPostProcessing::fullBuffer(), CPostProcessing::fullBuffer() + 600 * 520 * 3);

    ASSERT_TRUE(CPostProcessing::allocateBuffer(image.data(), 600, 520, 600, 520, false));
    CPostProcessing with;
    with.m_operators.push_back(makeOperator("MP_calcPixelFromTheFuture", {{0, {0.7f}}}));
    testing::internal::CaptureStdout();
    with.Process(600, 520, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("unknown kernel: MP_calcPixelFromTheFuture\r\n"), std::string::npos) << out;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), CPostProcessing::fullBuffer()));
}

TEST_F(PipelineTest, BuffersAndPanorama) {
    uint16_t* first = CPostProcessing::fullBuffer();
    ASSERT_TRUE(CPostProcessing::allocateBuffer(image.data(), 600, 520, 600, 520, false));
    EXPECT_EQ(CPostProcessing::fullBuffer(), first);
    ASSERT_TRUE(CPostProcessing::allocateBuffer(image.data(), 600, 520, 160, 120, true));
    int w, h;
    CPostProcessing::thumbnailBufferSize(w, h);
    EXPECT_EQ(w, 138);
    EXPECT_EQ(h, 120);
    ASSERT_TRUE(CPostProcessing::allocateBuffer(image.data(), 600, 520, 80, 60, true));
    CPostProcessing::thumbnailBufferSize(w, h);
    EXPECT_EQ(w, 69);
    // The source is never enlarged.
    ASSERT_TRUE(CPostProcessing::allocateBuffer(image.data(), 600, 520, 2000, 2000, true));
    CPostProcessing::thumbnailBufferSize(w, h);
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 520);
    EXPECT_FALSE(CPostProcessing::allocateBuffer(nullptr, 600, 520, 100, 100, true));

    IExposure::setFrameColor(1, 2, 3);
    EXPECT_FALSE(CPostProcessing::bufferPixmap(false, false).isNull());
    EXPECT_EQ(IExposure::frameColor() & 0xFFFFFF, 0x2E2E2Eu);

    // A tall narrow buffer runs with panorama mode off; the mode comes back.
    std::vector<uint16_t> tall = oktest::patternImage(400, 3000, 3);
    ASSERT_TRUE(CPostProcessing::allocateBuffer(tall.data(), 400, 3000, 400, 3000, false));
    MP_UI_SetPanoramaMode(1);
    CPostProcessing pp;
    pp.m_operators.push_back(sharpenOp(0.5f));
    KernelRecorder rec;
    testing::internal::CaptureStdout();
    pp.Process(400, 3000, false);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(rec.calls.empty());
    for (const auto& c : rec.calls)
        EXPECT_EQ(c.call.panoramaMode, 0);
    EXPECT_EQ(MP_UI_GetPanoramaMode(), 1);
    MP_UI_SetPanoramaMode(0);

    // Never allocated: nothing runs.
    CPostProcessing::freeBuffers();
    KernelRecorder none;
    pp.Process(400, 3000, false);
    EXPECT_TRUE(none.calls.empty());
}

TEST_F(PipelineTest, AbortPicture) {
    oktest::RecordingMainWindow window;
    CPostProcessing pp;
    pp.m_operators.push_back(sharpenOp(0.5f));
    pp.m_bModified = true;
    KernelRecorder rec;
    OpenCLManager::setTestObserver([](const MP_KernelCall&) {
        MP_UI_SetAbort(1);
        return false;
    });
    testing::internal::CaptureStdout();
    pp.Process(600, 520, false);
    testing::internal::GetCapturedStdout();
    OpenCLManager::setTestObserver(nullptr);

    EXPECT_EQ(MP_UI_GetAbort(), 0);
    EXPECT_FALSE(pp.m_bModified);
    EXPECT_EQ(window.resultReadyCalls, std::vector<bool>{true});
    EXPECT_EQ(window.refreshSuppressedCalls, std::vector<bool>{true});
    const int W = 600, H = 520;
    const uint16_t* buf = CPostProcessing::fullBuffer();
    int textPixels = 0, iconPixels = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const uint16_t* px = buf + (size_t(y) * W + x) * 3;
            const bool grey = px[0] == 0x2E2E && px[1] == 0x2E2E && px[2] == 0x2E2E;
            const bool inIcon = x >= W / 2 - 128 && x < W / 2 + 128 && y >= H / 2 - 192 && y < H / 2 + 64;
            const bool inText = y >= H / 2 + 14 && y < H / 2 + 114;
            if (!grey && !inIcon && !inText)
                FAIL() << "changed pixel outside icon and text at " << x << "," << y;
            if (!grey && inText)
                ++textPixels;
            if (!grey && inIcon)
                ++iconPixels;
        }
    }
    EXPECT_GT(textPixels, 100);
    EXPECT_GT(iconPixels, 10000);
}

} // namespace

namespace {

// The reference stack: grey conversion, a tone-mapping operator repeated with details, Sharpen and a film
// type after the operators.
void setUpReferenceStack(StackDockDouble& dock, CPostProcessing& pp) {
    dock.saturation = 0.4f;
    dock.color = 0.3f;
    dock.type = 1;
    dock.intensity = 0.7f;
    dock.grain = 0.0f;
    dock.rows = {neutralRow(), {0.1f, 0.55f, 0.6f, 0.2f, 0.6f, 0.4f, 0, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                0.5f, 0.5f, 0.0f}};
    MP_UI_SetFilmTypeMode(1);
    MP_UI_SetTMRepeat(2);
    MP_UI_SetTMMultiple(1);
    pp.m_operators = {makeOperator("MP_calcPixelTMmeandiff", {{0, {0.3f}},
                                                         {0, {0.6f}},
                                                         {0, {0.5f}},
                                                         {0, {0.4f}},
                                                         {0, {0.6f}},
                                                         {2, {0, 1, 0.2f, 1, 0.4f, 1, 0.6f, 1, 0.8f, 1, 1, 1}},
                                                         {5, {0.0f, 100.0f}},
                                                         {6, {}}}),
                      sharpenOp(0.5f)};
}

// The reference stack on the engine at every task count.
TEST(PipelineThreads, SameResultForEveryTaskCount) {
    StackDockDouble dock;
    CPostProcessing pp;
    setUpReferenceStack(dock, pp);
    const std::vector<uint16_t> source = oktest::patternImage(320, 240, 11);
    std::vector<std::vector<uint16_t>> results;
    for (int tasks : {1, 2, 16}) {
        oktest::startEngine(tasks);
        MP_UI_SetTMRepeat(2);
        MP_UI_SetTMMultiple(1);
        ASSERT_TRUE(CPostProcessing::allocateBuffer(source.data(), 320, 240, 320, 240, false));
        testing::internal::CaptureStdout();
        pp.Process(320, 240, false);
        testing::internal::GetCapturedStdout();
        const uint16_t* buf = CPostProcessing::fullBuffer();
        results.emplace_back(buf, buf + 320 * 240 * 3);
    }
    oktest::startEngine(4);
    MP_UI_SetTMRepeat(0);
    MP_UI_SetTMMultiple(0);
    CPostProcessing::freeBuffers();
    EXPECT_NE(results[0], source);
    EXPECT_TRUE(results[0] == results[1]);
    EXPECT_TRUE(results[0] == results[2]);
}

} // namespace

namespace {

// The reference stack on a photograph, once forced onto the CPU and once onto the OpenCL CPU device. The
// device kernels differ from their CPU twins by the documented bounds of their own comparisons; run one
// after the other with gains near 1, the stack is held to the sum of the bounds of the kernels that ran on
// the device. A kernel of the stack that gains a device form must join the table with its bound.
class PipelineReferenceDevice : public oktest::ocl::OpenCLTest {
  protected:
    void TearDown() override {
        CPostProcessing::freeBuffers();
        MP_UI_SetTMRepeat(0);
        MP_UI_SetTMMultiple(0);
        MP_UI_SetFilmTypeMode(0);
        OpenCLTest::TearDown();
    }
};

TEST_F(PipelineReferenceDevice, PhotographMatchesTheCPUWithinTheStacksBound) {
    const std::map<std::string, int> bounds = {
        {"MP_calcPixelGradationLagrange", 12}, // gain from a table at the quantised luminance
        {"MP_calcPixelBasicTools", 8},         // gamma and mask tables at quantised indexes
        {"MP_calcPixelHueExpose", 2},          // float rounding
        {"MP_calcPixelColorPalette", 2},       // distance sum divided by 3
        {"MP_calcPixelColorIntensity", 8},     // power and mask tables against powers and the curve
        {"MP_calcPixelColorTemperature", 8},   // Q14 factors and a Q15 mask table against floats
        // The 3 x 3 pair of the tone mapping: float luminance against the 14-bit plane (4), and float
        // luminance against 16383-based weights, the edge columns repeated and divided by nine where the CPU
        // leaves them out and divides by six (600 on a photograph; alone it moves the right edge by 396).
        {"MP_calcPixelSubSharpen", 4},
        {"MP_calcPixelSubDeNoiseAverage", 600},
        // Float luminance range against the 14-bit plane's (4), plus the mask allowance of its masked
        // comparison (130): the sharpening here carries an additive mask.
        {"MP_calcPixelSharpen", 4 + 130},
        // The tone mapping's pre-pass: r^2 against 2r^2 weights, float luminance and powers against the
        // 16-bit tables (its row: 450). Alone it stays far inside (95 max, 8.2 mean), but it is no step with
        // a gain near 1: the tone mapping, on the CPU, works on its result and raises its local differences,
        // so the pre-pass's 51 at the worst value (x 250, y 61, red) is 998 after the tone mapping
        // (about 20-fold) and 1715 at the end (gradation 1.3, basic tools 1.14, sharpening 1.12): 18 times
        // its own worst of 95, or 3.8 times its row's bound, so the row's bound counts four times here.
        {"MP_calcPixelLocalContrast", 4 * 450},
    };
    StackDockDouble dock;
    CPostProcessing pp;
    setUpReferenceStack(dock, pp);
    const int w = 320, h = 240;
    const std::vector<uint16_t> photo = oktest::photoLikeImage(w, h);
    std::string deviceLog;
    const auto process = [&](int mode, std::string* log) {
        MP_UI_SetCalcForceMode(mode);
        EXPECT_TRUE(CPostProcessing::allocateBuffer(photo.data(), w, h, w, h, false));
        testing::internal::CaptureStdout();
        pp.Process(w, h, false);
        const std::string out = oktest::stripCR(testing::internal::GetCapturedStdout());
        if (log)
            *log = out;
        const uint16_t* buf = CPostProcessing::fullBuffer();
        std::vector<uint16_t> result(buf, buf + static_cast<size_t>(w) * h * 3);
        CPostProcessing::freeBuffers();
        MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
        return result;
    };
    const std::vector<uint16_t> cpu = process(MP_CALCMODE_CPU, nullptr);
    const std::vector<uint16_t> device = process(MP_CALCMODE_OPENCL_CPU, &deviceLog);

    // The kernels that ran on the device, each with its bound.
    int bound = 0;
    std::set<std::string> onDevice;
    std::istringstream lines(deviceLog);
    for (std::string line; std::getline(lines, line);) {
        const size_t road = line.find("/OCL_CPU/");
        const size_t name = line.find(" ms MP_calcPixel");
        if (road == std::string::npos || name == std::string::npos)
            continue;
        const std::string kernel = line.substr(name + 4, road - name - 4);
        const auto b = bounds.find(kernel);
        EXPECT_NE(b, bounds.end()) << kernel << " ran on the device without a bound here";
        if (b != bounds.end() && onDevice.insert(kernel).second)
            bound += b->second;
    }
    for (const char* k : {"MP_calcPixelColorIntensity", "MP_calcPixelColorTemperature"})
        EXPECT_EQ(onDevice.count(k), 1u) << k << " did not run on the device\n" << deviceLog;
    int worst = 0;
    for (size_t i = 0; i < cpu.size(); ++i)
        worst = std::max(worst, std::abs(int(cpu[i]) - int(device[i])));
    EXPECT_NE(cpu, photo);
    EXPECT_LE(worst, bound);
}

} // namespace
