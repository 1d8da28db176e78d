// The first whole road: a 16-bit TIFF made here (and a text file beside it) is loaded into a series, the
// series result computed, copied into the main work buffer, run through a preset read from its file and
// saved as ".tiff" and ".jpg" with the TIFF as master; the files are read back. The same road with 1, 2
// and 16 tasks gives byte-identical files.
#include "model/exposure/CExposureSeries.h"
#include "model/test_exposure_support.h"
#include "pipeline/CPostProcessing.h"
#include "model/services/IMainWindowServices.h"
#include "pipeline/ResultSave.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

constexpr int kW = 1600, kH = 1200;

// The post-processing dock's shared settings: grey conversion and a film type with one table row.
class DockDouble : public IPostProcessingDockSettings {
  public:
    DockDouble() { previous_ = install(this); }
    ~DockDouble() override { install(previous_); }
    float greyColor() const override { return 0.3f; }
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
    IPostProcessingDockSettings* previous_ = nullptr;
};

SOperator makeOp(const char* kernel, std::vector<std::pair<int, std::vector<float>>> slotList) {
    SOperator op;
    op.Kernel = kernel;
    op.id = operatorId(op.Kernel);
    for (const auto& s : slotList) {
        SParameter p;
        p.eType = s.first;
        for (size_t k = 0; k < s.second.size(); ++k)
            p.pfValues[k] = s.second[k];
        op.parameters.push_back(p);
    }
    return op;
}

// A tone-mapping operator and Sharpen, as the preset file stores them.
std::vector<SOperator> fullStack() {
    const std::vector<float> curve = {0, 1, 0.2f, 1, 0.4f, 1, 0.6f, 1, 0.8f, 1, 1, 1};
    return {makeOp("MP_calcPixelTMmeandiff", {{0, {0.3f}}, {0, {0.6f}}, {0, {0.5f}}, {0, {0.4f}}, {0, {0.6f}},
                                              {2, curve}, {5, {0.0f, 100.0f}}, {6, {}}}),
            makeOp("MP_calcPixelSharpen", {{0, {0.5f}}, {2, curve}, {5, {0.0f, 100.0f}}, {6, {}}})};
}

QString writeGreyTiff(const QString& path) {
    FIBITMAP* b = FreeImage_AllocateT(FIT_RGB16, kW, kH);
    for (int y = 0; y < kH; ++y) {
        auto* line = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(b, y));
        for (int x = 0; x < kW; ++x) {
            const WORD v = static_cast<WORD>((x * 40 + y * 3) % 65536);
            line[x].red = line[x].green = line[x].blue = v;
        }
    }
    EXPECT_TRUE(FreeImage_Save(FIF_TIFF, b, QFile::encodeName(path).constData(), TIFF_NONE));
    FreeImage_Unload(b);
    return path;
}

class ExposureDockShown : public IMainWindowServices {
  public:
    ExposureDockShown() { previous_ = install(this); }
    ~ExposureDockShown() override { install(previous_); }
    bool isExposureDockVisible() const override { return true; }

  private:
    IMainWindowServices* previous_ = nullptr;
};

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class EndToEndTest : public testing::Test {
  protected:
    void TearDown() override {
        CPostProcessing::freeBuffers();
        oktest::startEngine(4);
    }

    // Runs the road and saves to <prefix>.tiff and <prefix>.jpg.
    void road(const QString& prefix, const std::vector<SOperator>& stack = {}, const CropData* seriesCrop = nullptr) {
        oktest::TestRawOptions raw;
        oktest::ScopedPreviewMode preview(false);
        const QString tiff = writeGreyTiff(dir_.path() + "/source.tif");
        const QString notes = dir_.path() + "/notes.txt";
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no picture");
        f.close();

        CExposureSeries series;
        VecSExp list;
        for (const QString& p : {notes, tiff}) {
            SExp e;
            e.path = p;
            list.append(e);
        }
        testing::internal::CaptureStdout();
        series.LoadExposures(list);
        ASSERT_EQ(series.m_exposures.size(), 1);
        series.m_hdrKernelName = QStringLiteral("MP_calcPixelHDRaverage");
        series.m_hdrParameters[0][0] = series.m_hdrParameters[1][0] = series.m_hdrParameters[3][0] = 0.5f;
        ASSERT_TRUE(series.CalcHDR(true));
        ASSERT_EQ(series.currentWidth(), kW);
        ASSERT_TRUE(CPostProcessing::allocateBuffer(series.currentImage(), kW, kH, kW, kH, false));

        CPostProcessing saved;
        saved.setFileName(dir_.path() + "/preset.ini");
        saved.m_operators = stack;
        saved.setGreyScaleColor(0.3f);
        saved.setGreyScaleSaturation(0.4f);
        saved.setFilmType(1);
        ASSERT_TRUE(saved.save()) << saved.lastError().toStdString();
        CPostProcessing preset;
        preset.setFileName(dir_.path() + "/preset.ini");
        ASSERT_TRUE(preset.load());
        ASSERT_EQ(preset.m_operators.size(), stack.size());
        preset.setExposureSeries(&series);
        preset.Process(kW, kH, false);

        saveResultImageToPath(prefix + ".tiff", nullptr, false);
        saveResultImageToPath(prefix + ".jpg", nullptr, false);
        if (seriesCrop) {
            // The exposure dock shows: the series result is saved, the float file from the fusion, and
            // with a crop from the cropped 16-bit picture.
            ExposureDockShown dock;
            saveResultImageToPath(prefix + ".exr", nullptr, false);
            saveResultImageToPath(prefix + "_crop.exr", seriesCrop, false);
        }
        testing::internal::GetCapturedStdout();
    }

    QTemporaryDir dir_;
};

TEST_F(EndToEndTest, TiffThroughSeriesPresetAndSaveReadsBack) {
    oktest::ModelProgressRecorder progress;
    road(dir_.path() + "/out");
    bool refused = false;
    for (const auto& m : progress.messages)
        refused = refused || (m.kind == 2 && m.text == "notes.txt: Datei ist kein Bild");
    EXPECT_TRUE(refused);

    for (const char* ending : {".tiff", ".jpg"}) {
        FIBITMAP* b = FreeImage_Load(ending[1] == 't' ? FIF_TIFF : FIF_JPEG,
                                     QFile::encodeName(dir_.path() + "/out" + ending).constData(), 0);
        ASSERT_TRUE(b) << ending;
        EXPECT_EQ(FreeImage_GetWidth(b), unsigned(kW));
        EXPECT_EQ(FreeImage_GetHeight(b), unsigned(kH));
        if (FreeImage_GetImageType(b) == FIT_RGB16) {
            bool grey = true, lit = false;
            for (int y = 0; y < kH && grey; ++y) {
                const auto* line = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(b, y));
                for (int x = 0; x < kW; ++x) {
                    grey = grey && line[x].red == line[x].green && line[x].green == line[x].blue;
                    lit = lit || line[x].red != 0;
                }
            }
            EXPECT_TRUE(grey);
            EXPECT_TRUE(lit);
        }
        FreeImage_Unload(b);
    }
}

TEST_F(EndToEndTest, SeriesResultAsFloatFileWholeAndCropped) {
    oktest::ModelProgressRecorder progress;
    CropData crop;
    crop.bValid = true;
    crop.frame = {0.0f, 0.0f, 0.5f, 0.25f};
    road(dir_.path() + "/s", {}, &crop);
    struct Case {
        const char* name;
        unsigned w, h;
    } cases[] = {{"/s.exr", kW, kH}, {"/s_crop.exr", kW / 2, kH / 4}};
    for (const Case& c : cases) {
        FIBITMAP* b = FreeImage_Load(FIF_EXR, QFile::encodeName(dir_.path() + c.name).constData(), 0);
        ASSERT_TRUE(b) << c.name;
        EXPECT_EQ(FreeImage_GetWidth(b), c.w);
        EXPECT_EQ(FreeImage_GetHeight(b), c.h);
        bool sane = true;
        for (unsigned y = 0; y < c.h && sane; y += 7) {
            const auto* line = reinterpret_cast<const FIRGBF*>(FreeImage_GetScanLine(b, y));
            for (unsigned x = 0; x < c.w; ++x)
                sane = sane && std::isfinite(line[x].red) && line[x].red >= 0.0f && line[x].red <= 1.001f;
        }
        EXPECT_TRUE(sane) << c.name;
        FreeImage_Unload(b);
    }
    for (const auto& m : progress.messages) {
        if (m.step == 4) {
            EXPECT_NE(m.kind, 2) << m.text.toStdString();
        }
    }
}

TEST_F(EndToEndTest, FilesAreIdenticalForEveryTaskCount) {
    DockDouble dock;
    QByteArray tiff, jpg;
    struct Run {
        int tasks;
        int multiThreading;
    } runs[] = {{1, 1}, {2, 1}, {16, 1}, {16, 0}};
    for (const Run& run : runs) {
        oktest::startEngine(run.tasks);
        MP_UI_SetMultiThreading(run.multiThreading);
        oktest::ModelProgressRecorder progress;
        const QString prefix = dir_.path() + QString("/t%1_%2").arg(run.tasks).arg(run.multiThreading);
        road(prefix, fullStack());
        MP_UI_SetMultiThreading(1);
        const int tasks = run.tasks;
        if (tiff.isEmpty()) {
            tiff = bytesOf(prefix + ".tiff");
            jpg = bytesOf(prefix + ".jpg");
            ASSERT_FALSE(tiff.isEmpty());
            ASSERT_FALSE(jpg.isEmpty());
        } else {
            EXPECT_EQ(bytesOf(prefix + ".tiff"), tiff) << tasks;
            EXPECT_EQ(bytesOf(prefix + ".jpg"), jpg) << tasks;
        }
    }
}

} // namespace
