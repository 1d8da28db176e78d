// The first whole road: a 16-bit colour TIFF made here (and a text file beside it) is loaded into a series,
// the series result computed, copied into the main work buffer, run through a preset read from its file and
// saved as ".tiff" and ".jpg" with the TIFF as master; the files are read back. The same road with 1, 2
// and 16 tasks gives byte-identical files, and on the OpenCL CPU device it stays within the device bounds
// of the kernels that have a device form.
#include "engine/test_opencl_support.h"
#include "model/exposure/CExposureSeries.h"
#include "model/test_exposure_support.h"
#include "pipeline/CPostProcessing.h"
#include "operator_fixture.h"
#include "pipeline/ResultSave.h"
#include "support/main_window_double.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1600, kH = 1200;

// The post-processing dock's shared settings: grey conversion and a film type with one table row.
class DockDouble : public IPostProcessingDockSettings {
  public:
    explicit DockDouble(float greyColour = 0.3f) : greyColour_(greyColour) { previous_ = install(this); }
    ~DockDouble() override { install(previous_); }
    float greyColor() const override { return greyColour_; }
    float greySaturation() const override { return 0.4f; }
    int filmType() const override { return 1; }
    float filmIntensity() const override { return 0.7f; }
    float filmGrain() const override { return 0.0f; }
    int filmTableRows() const override { return 2; }
    bool filmTableRow(int row, float values[kFilmRowSize]) const override {
        static const float rows[2][kFilmRowSize] = {
            {0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.36f, 0.0f, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},
            {0.1f, 0.55f, 0.6f, 0.2f, 0.6f, 0.4f, 0, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f}};
        if (row < 0 || row > 1)
            return false;
        for (int i = 0; i < kFilmRowSize; ++i)
            values[i] = rows[row][i];
        return true;
    }

  private:
    float greyColour_;
    IPostProcessingDockSettings* previous_ = nullptr;
};

using oktest::makeOperator;

// A tone-mapping operator and Sharpen, as the preset file stores them.
std::vector<SOperator> fullStack() {
    const std::vector<float> curve = {0, 1, 0.2f, 1, 0.4f, 1, 0.6f, 1, 0.8f, 1, 1, 1};
    return {makeOperator("MP_calcPixelTMmeandiff", {{0, {0.3f}}, {0, {0.6f}}, {0, {0.5f}}, {0, {0.4f}}, {0, {0.6f}},
                                              {2, curve}, {5, {0.0f, 100.0f}}, {6, {}}}),
            makeOperator("MP_calcPixelSharpen", {{0, {0.5f}}, {2, curve}, {5, {0.0f, 100.0f}}, {6, {}}})};
}

// Smooth colour ramps: red across, green down, blue against both, so that every grey filter position
// gives another grey and a skipped conversion leaves colour behind.
void writeColourTiff(const QString& path) {
    FIBITMAP* b = FreeImage_AllocateT(FIT_RGB16, kW, kH);
    ASSERT_TRUE(b);
    for (int y = 0; y < kH; ++y) {
        auto* line = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(b, kH - 1 - y));
        for (int x = 0; x < kW; ++x) {
            line[x].red = static_cast<WORD>(4000 + x * 36);
            line[x].green = static_cast<WORD>(6000 + y * 45);
            line[x].blue = static_cast<WORD>(60000 - x * 15 - y * 20);
        }
    }
    EXPECT_TRUE(FreeImage_Save(FIF_TIFF, b, QFile::encodeName(path).constData(), TIFF_NONE));
    FreeImage_Unload(b);
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct BitmapDeleter {
    void operator()(FIBITMAP* b) const {
        if (b)
            FreeImage_Unload(b);
    }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

Bitmap loadTiff(const QString& path) {
    return Bitmap(FreeImage_Load(FIF_TIFF, QFile::encodeName(path).constData(), 0));
}

struct Road {
    std::vector<SOperator> stack;
    // Grey conversion and film type as the preset file stores them; the dock's values hold when a dock is
    // installed.
    float presetGreyColour = 0.3f;
    float presetGreySaturation = 0.4f;
    int presetFilmType = 1;
    const CropData* seriesCrop = nullptr; // also save the series result as ".exr", whole and cropped
};

// Runs the road in dir and saves to <prefix>.tiff and <prefix>.jpg; *console receives the console lines.
void runRoad(const QString& dir, const QString& prefix, const Road& road, std::string* console = nullptr) {
    oktest::TestRawOptions raw;
    oktest::ScopedPreviewMode preview(false);
    const QString tiff = dir + "/source.tif";
    ASSERT_NO_FATAL_FAILURE(writeColourTiff(tiff));
    const QString notes = dir + "/notes.txt";
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no picture");
    f.close();

    testing::internal::CaptureStdout();
    struct StdoutRelease {
        std::string* out;
        ~StdoutRelease() {
            const std::string text = testing::internal::GetCapturedStdout();
            if (out)
                *out = text;
        }
    } release{console};

    CExposureSeries series;
    VecSExp list;
    for (const QString& p : {notes, tiff}) {
        SExp e;
        e.path = p;
        list.append(e);
    }
    series.LoadExposures(list);
    ASSERT_EQ(series.m_exposures.size(), 1);
    series.m_hdrKernelName = QStringLiteral("MP_calcPixelHDRaverage");
    series.m_hdrParameters[0][0] = series.m_hdrParameters[1][0] = series.m_hdrParameters[3][0] = 0.5f;
    ASSERT_TRUE(series.CalcHDR(true));
    ASSERT_EQ(series.currentWidth(), kW);
    ASSERT_TRUE(CPostProcessing::allocateBuffer(series.currentImage(), kW, kH, kW, kH, false));

    CPostProcessing saved;
    saved.setFileName(dir + "/preset.ini");
    saved.m_operators = road.stack;
    saved.setGreyScaleColor(road.presetGreyColour);
    saved.setGreyScaleSaturation(road.presetGreySaturation);
    saved.setFilmType(road.presetFilmType);
    ASSERT_TRUE(saved.save()) << saved.lastError().toStdString();
    CPostProcessing preset;
    preset.setFileName(dir + "/preset.ini");
    ASSERT_TRUE(preset.load());
    ASSERT_EQ(preset.m_operators.size(), road.stack.size());
    preset.setExposureSeries(&series);
    preset.Process(kW, kH, false);

    saveResultImageToPath(prefix + ".tiff", nullptr, false);
    saveResultImageToPath(prefix + ".jpg", nullptr, false);
    if (road.seriesCrop) {
        // The exposure dock shows: the series result is saved, the float file from the fusion, and
        // with a crop from the cropped 16-bit picture.
        oktest::RecordingMainWindow dock;
        dock.exposureDock = true;
        saveResultImageToPath(prefix + ".exr", nullptr, false);
        saveResultImageToPath(prefix + "_crop.exr", road.seriesCrop, false);
    }
}

class EndToEndTest : public testing::Test {
  protected:
    void TearDown() override {
        CPostProcessing::freeBuffers();
        oktest::startEngine(4);
    }
    QString path(const QString& name) const { return dir_.path() + "/" + name; }
    QTemporaryDir dir_;
};

// No dock, empty stack: the grey conversion still runs and turns the colour ramps grey.
TEST_F(EndToEndTest, ColourTiffThroughSeriesPresetAndSaveReadsBackGrey) {
    oktest::ModelProgressRecorder progress;
    ASSERT_NO_FATAL_FAILURE(runRoad(dir_.path(), path("out"), Road()));
    bool refused = false;
    for (const auto& m : progress.messages)
        refused = refused || (m.kind == 2 && m.text == "notes.txt: Datei ist kein Bild");
    EXPECT_TRUE(refused);

    for (const char* ending : {".tiff", ".jpg"}) {
        const QString name = path(QString("out") + ending);
        Bitmap b(FreeImage_Load(ending[1] == 't' ? FIF_TIFF : FIF_JPEG, QFile::encodeName(name).constData(), 0));
        ASSERT_TRUE(b) << ending;
        EXPECT_EQ(FreeImage_GetWidth(b.get()), unsigned(kW));
        EXPECT_EQ(FreeImage_GetHeight(b.get()), unsigned(kH));
    }
    Bitmap b = loadTiff(path("out.tiff"));
    ASSERT_EQ(FreeImage_GetImageType(b.get()), FIT_RGB16);
    long coloured = 0;
    WORD lo = 65535, hi = 0;
    for (int y = 0; y < kH; ++y) {
        const auto* line = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(b.get(), y));
        for (int x = 0; x < kW; ++x) {
            coloured += line[x].red != line[x].green || line[x].green != line[x].blue;
            lo = std::min(lo, line[x].red);
            hi = std::max(hi, line[x].red);
        }
    }
    EXPECT_EQ(coloured, 0);
    EXPECT_GT(hi - lo, 20000); // a picture, not a flat fill
}

TEST_F(EndToEndTest, SeriesResultAsFloatFileWholeAndCropped) {
    oktest::ModelProgressRecorder progress;
    CropData crop;
    crop.bValid = true;
    crop.frame = {0.0f, 0.0f, 0.5f, 0.25f};
    Road road;
    road.seriesCrop = &crop;
    ASSERT_NO_FATAL_FAILURE(runRoad(dir_.path(), path("s"), road));
    struct Case {
        const char* name;
        unsigned w, h;
    } cases[] = {{"s.exr", kW, kH}, {"s_crop.exr", kW / 2, kH / 4}};
    for (const Case& c : cases) {
        Bitmap b(FreeImage_Load(FIF_EXR, QFile::encodeName(path(c.name)).constData(), 0));
        ASSERT_TRUE(b) << c.name;
        EXPECT_EQ(FreeImage_GetWidth(b.get()), c.w);
        EXPECT_EQ(FreeImage_GetHeight(b.get()), c.h);
        bool sane = true;
        for (unsigned y = 0; y < c.h && sane; y += 7) {
            const auto* line = reinterpret_cast<const FIRGBF*>(FreeImage_GetScanLine(b.get(), y));
            for (unsigned x = 0; x < c.w; ++x)
                sane = sane && std::isfinite(line[x].red) && line[x].red >= 0.0f && line[x].red <= 1.001f;
        }
        EXPECT_TRUE(sane) << c.name;
    }
    for (const auto& m : progress.messages) {
        if (m.step == 4) {
            EXPECT_NE(m.kind, 2) << m.text.toStdString();
        }
    }
}

// Grey conversion, tone mapping, Sharpen and the film type after them, all from the dock double. The preset
// file stores other grey and film values on every run: the files stay identical because the dock's values
// hold, and a dock with another grey filter gives another file.
TEST_F(EndToEndTest, FilesAreIdenticalForEveryTaskCount) {
    QByteArray tiff, jpg;
    struct Run {
        int tasks;
        int multiThreading;
        float presetGrey;
        int presetFilm;
    } runs[] = {{1, 1, 0.9f, 0}, {2, 1, 0.1f, 1}, {16, 1, 0.6f, 0}, {16, 0, 0.3f, 1}};
    for (const Run& run : runs) {
        SCOPED_TRACE(testing::Message() << run.tasks << " tasks, multi-threading " << run.multiThreading);
        oktest::startEngine(run.tasks);
        MP_UI_SetMultiThreading(run.multiThreading);
        MP_UI_SetFilmTypeMode(1);
        DockDouble dock;
        oktest::ModelProgressRecorder progress;
        oktest::KernelRecorder kernels;
        kernels.runKernels = true;
        Road road;
        road.stack = fullStack();
        road.presetGreyColour = run.presetGrey;
        road.presetGreySaturation = 1.0f - run.presetGrey;
        road.presetFilmType = run.presetFilm;
        const QString prefix = path(QString("t%1_%2").arg(run.tasks).arg(run.multiThreading));
        std::string console;
        ASSERT_NO_FATAL_FAILURE(runRoad(dir_.path(), prefix, road, &console));
        MP_UI_SetMultiThreading(1);

        // The film type ran after the stack: its last kernel follows the tone mapping.
        EXPECT_NE(console.find("Prcoess Filmtype (Post)"), std::string::npos);
        EXPECT_EQ(console.find("Prcoess Filmtype (Pre)"), std::string::npos);
        const auto names = kernels.names();
        const auto tm = std::find(names.begin(), names.end(), "MP_calcPixelTMmeandiff");
        ASSERT_NE(tm, names.end());
        EXPECT_NE(std::find(tm, names.end(), "MP_calcPixelColorTemperature"), names.end());

        if (tiff.isEmpty()) {
            tiff = bytesOf(prefix + ".tiff");
            jpg = bytesOf(prefix + ".jpg");
            ASSERT_FALSE(tiff.isEmpty());
            ASSERT_FALSE(jpg.isEmpty());
        } else {
            EXPECT_TRUE(bytesOf(prefix + ".tiff") == tiff);
            EXPECT_TRUE(bytesOf(prefix + ".jpg") == jpg);
        }
    }

    oktest::startEngine(16);
    MP_UI_SetFilmTypeMode(1);
    DockDouble otherFilter(0.7f);
    Road road;
    road.stack = fullStack();
    ASSERT_NO_FATAL_FAILURE(runRoad(dir_.path(), path("other"), road));
    EXPECT_FALSE(bytesOf(path("other.tiff")) == tiff);
}

// --- the OpenCL CPU device -------------------------------------------------------------------------------

// Kernels of this road that have a device form, with the bound (16-bit units) of their own comparison
// against the CPU kernel. Every other kernel of the road runs on the CPU in either mode; the grey conversion
// and the tone mapping have no device form, and the black/white point of the grey conversion is a CPU-only
// kernel.
struct DeviceTwin {
    const char* kernel;
    int bound;
    const char* reason;
};
const DeviceTwin kRoadTwins[] = {
    {"MP_calcPixelHDRaverage", 0, "writes a weight fixed by its formula; equal on both roads"},
    {"MP_calcPixelGradationLagrange", 12, "CPU gain from the table at the quantised luminance"},
    {"MP_calcPixelBasicTools", 8, "CPU gamma and mask tables at quantised indexes"},
    {"MP_calcPixelColorIntensity", 8, "CPU power and mask tables against powers and the curve per pixel"},
    {"MP_calcPixelColorTemperature", 8, "CPU Q14 factors and a Q15 mask table against floats"},
    {"MP_calcPixelLocalContrast", 450, "r^2 against 2r^2 weights; float luminance and powers against tables"},
    {"MP_calcPixelSharpen", 4, "float luminance range against the 14-bit plane's"},
    {"MP_calcPixelSubSharpen", 4, "float luminance range against the 14-bit plane's"},
    {"MP_calcPixelSubDeNoiseAverage", 450,
     "float luminance against 16383-based weights; the edge columns repeated and divided by nine, not six"},
};

class EndToEndDevice : public oktest::ocl::OpenCLTest {
  protected:
    void TearDown() override {
        CPostProcessing::freeBuffers();
        MP_UI_SetFilmTypeMode(0);
        OpenCLTest::TearDown();
    }
    QTemporaryDir dir_;
};

TEST_F(EndToEndDevice, TiffMatchesTheCPUFileWithinTheDeviceBounds) {
    MP_UI_SetFilmTypeMode(1);
    DockDouble dock;
    Road road;
    road.stack = fullStack();
    std::string deviceLog;
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    ASSERT_NO_FATAL_FAILURE(runRoad(dir_.path(), dir_.path() + "/cpu", road));
    MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    std::vector<std::string> called;
    {
        oktest::KernelRecorder kernels;
        kernels.runKernels = true;
        ASSERT_NO_FATAL_FAILURE(runRoad(dir_.path(), dir_.path() + "/device", road, &deviceLog));
        called = kernels.names();
    }
    MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
    deviceLog = oktest::stripCR(deviceLog);

    // The bound holds only for the twins it names: a kernel of the road that gained a device form since
    // must join the table with its own bound.
    OpenCLManager* m = OpenCLManager::instance();
    std::sort(called.begin(), called.end());
    called.erase(std::unique(called.begin(), called.end()), called.end());
    for (const std::string& name : called) {
        cl_int err = CL_SUCCESS;
        cl_kernel k = m->api().clCreateKernel(m->program(MP_CALCMODE_OPENCL_CPU), name.c_str(), &err);
        if (k)
            m->api().clReleaseKernel(k);
        const bool onDevice = k && err == CL_SUCCESS && !MP_IsCPUOnlyKernel(name.c_str());
        const bool named = std::any_of(std::begin(kRoadTwins), std::end(kRoadTwins),
                                       [&](const DeviceTwin& t) { return name == t.kernel; });
        EXPECT_EQ(onDevice, named) << name << (onDevice ? " has a device form without a bound here"
                                                         : " is named but has no device form");
    }
    int bound = 0;
    for (const DeviceTwin& t : kRoadTwins) {
        EXPECT_NE(deviceLog.find(std::string(t.kernel) + "/OCL_CPU/"), std::string::npos) << t.kernel;
        bound += t.bound;
    }

    Bitmap cpu = loadTiff(dir_.path() + "/cpu.tiff"), device = loadTiff(dir_.path() + "/device.tiff");
    ASSERT_TRUE(cpu && device);
    ASSERT_EQ(FreeImage_GetWidth(device.get()), unsigned(kW));
    ASSERT_EQ(FreeImage_GetHeight(device.get()), unsigned(kH));
    int worst = 0;
    long differing = 0;
    for (int y = 0; y < kH; ++y) {
        const auto* a = reinterpret_cast<const WORD*>(FreeImage_GetScanLine(cpu.get(), y));
        const auto* b = reinterpret_cast<const WORD*>(FreeImage_GetScanLine(device.get(), y));
        for (int i = 0; i < kW * 3; ++i) {
            const int d = std::abs(int(a[i]) - int(b[i]));
            worst = std::max(worst, d);
            differing += d != 0;
        }
    }
    EXPECT_LE(worst, bound) << differing << " of " << kW * kH * 3 << " values differ";
}

} // namespace
