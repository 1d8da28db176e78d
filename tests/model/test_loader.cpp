// The parallel file loader and the reload of a picture, on files the tests write: JPEGs of very different
// sizes, a JPEG whose body is garbage, a text file, a JPEG with an Exif orientation, names outside ASCII and
// a small linear DNG. Progress lines are read through the model's progress sink.
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/threads/CImageLoader.h"
#include "test_exposure_support.h"
#include "test_metadata_files.h"

#include "../support/held_decode.h"

#include "engine/image/mp_load.h"
#include "engine/image/mp_statistics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThread>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

using oktest::Bitmap;

// Loads the files with the loader; returns the bitmaps (owned by the caller) and values.
struct Loaded {
    std::vector<Bitmap> bitmaps;
    std::vector<FIBITMAP*> raw;
    std::vector<float> values;
};

class LoaderTest : public testing::Test {
  protected:
    void SetUp() override { oktest::startEngine(4); }

    QString path(const QString& name) const { return dir_.path() + "/" + name; }

    // Runs the loader over (path, load) pairs; the console goes to *console when given.
    Loaded load(CImageLoader& loader, const std::vector<std::pair<QString, bool>>& files,
                std::string* console = nullptr) {
        for (const auto& f : files)
            loader.addFile(f.first, f.second);
        EXPECT_TRUE(loader.hasWaiting() || files.empty());
        testing::internal::CaptureStdout();
        loader.loadAll();
        const std::string log = testing::internal::GetCapturedStdout();
        if (console)
            *console = log;
        EXPECT_FALSE(loader.hasWaiting());
        EXPECT_TRUE(loader.m_threads.isEmpty());
        Loaded out;
        for (int i = 0; i < loader.m_bitmaps.size(); ++i) {
            FIBITMAP* b = loader.m_bitmaps[i];
            out.raw.push_back(b);
            out.bitmaps.emplace_back(b == CLoadThread::CheckedMarker() ? nullptr : b);
            out.values.push_back(loader.m_values[i]);
        }
        return out;
    }

    static std::vector<uint8_t> pixels(FIBITMAP* b) {
        std::vector<uint8_t> out;
        for (unsigned y = 0; y < FreeImage_GetHeight(b); ++y) {
            const uint8_t* line = FreeImage_GetScanLine(b, static_cast<int>(y));
            out.insert(out.end(), line, line + FreeImage_GetLine(b));
        }
        return out;
    }

    // The texts of the recorded lines, progress values as "k/n" with n files.
    static std::vector<std::string> lines(const oktest::ModelProgressRecorder& recorder, int files) {
        std::vector<std::string> out;
        for (const oktest::RecordedMessage& m : recorder.messages) {
            if (m.text.isEmpty())
                out.push_back("progress " + std::to_string(m.step) + " " +
                              std::to_string(static_cast<int>(std::lround(m.value * files))) + "/" +
                              std::to_string(files));
            else
                out.push_back(std::to_string(m.step) + " " + std::to_string(m.kind) + " " +
                              m.text.toStdString());
        }
        return out;
    }

    QTemporaryDir dir_;
};

TEST_F(LoaderTest, ChecksWithoutDecodingAndReportsFilesThatAreNoImages) {
    // A valid JPEG header followed by garbage.
    std::vector<uint8_t> broken = oktest::jpegBytes(Bitmap(oktest::gradientBitmap(32, 32)).get());
    broken.resize(40);
    broken.insert(broken.end(), 4000, 0x5A);
    ASSERT_TRUE(oktest::writeBytes(path("broken.jpg"), broken));
    ASSERT_TRUE(oktest::writeBytes(path("notes.txt"), {'n', 'o', 't', 'e', 's', '\n'}));
    ASSERT_TRUE(oktest::writeJpeg(path("good.jpg"), 40, 30));

    oktest::ModelProgressRecorder recorder;
    CImageLoader loader(2);
    std::string console;
    Loaded out =
        load(loader, {{path("broken.jpg"), false}, {path("notes.txt"), false}, {path("good.jpg"), false}},
             &console);
    ASSERT_EQ(out.raw.size(), 3u);
    EXPECT_EQ(out.raw[0], CLoadThread::CheckedMarker()); // no decode: the garbage is never seen
    EXPECT_EQ(out.raw[1], nullptr);
    EXPECT_EQ(out.raw[2], CLoadThread::CheckedMarker());
    EXPECT_EQ(out.values, (std::vector<float>{-1.0f, -1.0f, -1.0f}));
    EXPECT_EQ(console.find("Load:"), std::string::npos);

    const std::vector<std::string> log = lines(recorder, 3);
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log.front(), "1 0 Ladevorgang");
    EXPECT_EQ(recorder.titles, (std::vector<QString>{"Bilder laden"}));
    EXPECT_EQ(recorder.steps, (std::vector<std::pair<int, bool>>{{1, false}}));
    auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
    EXPECT_TRUE(has("1 2 notes.txt: Datei ist kein Bild"));
    EXPECT_TRUE(has("1 0 Prüfe Datei: broken.jpg"));
    EXPECT_TRUE(has("1 0 Prüfe Datei: good.jpg"));
    EXPECT_EQ(log.back(), "progress 1 3/3");

    // Loading the broken file fails quietly: the caller reports it.
    oktest::ModelProgressRecorder quiet;
    CImageLoader second(1);
    Loaded loaded = load(second, {{path("broken.jpg"), true}});
    EXPECT_EQ(loaded.raw[0], nullptr);
    for (const oktest::RecordedMessage& m : quiet.messages)
        EXPECT_NE(m.kind, 2) << m.text.toStdString();
}

// A named pipe that carries an image ending is checked and loaded without being opened: nothing writes into
// it, and opening it would hold the load for ever. A missing file is no picture either. Both come back without a
// bitmap, reported with their cause, and the good file beside them loads.
TEST_F(LoaderTest, NamedPipeAndMissingFileAreNoPicturesAndHoldNothingUp) {
    const QString pipe = path("pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(oktest::writeJpeg(path("good.jpg"), 40, 30));
    for (bool decode : {false, true}) {
        oktest::ModelProgressRecorder recorder;
        auto loading = std::async(std::launch::async, [&] {
            CImageLoader loader(2);
            return load(loader, {{pipe, decode}, {path("gone.jpg"), decode}, {path("good.jpg"), decode}});
        });
        if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Let the blocked reader go, so that the failure is reported instead of hanging the suite.
            const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
            ::close(writer);
            FAIL() << "the load waited on the pipe (decode " << decode << ")";
        }
        Loaded out = loading.get();
        ASSERT_EQ(out.raw.size(), 3u);
        EXPECT_EQ(out.raw[0], nullptr) << "decode " << decode;
        EXPECT_EQ(out.raw[1], nullptr) << "decode " << decode;
        EXPECT_NE(out.raw[2], nullptr) << "decode " << decode;
        const std::vector<std::string> log = lines(recorder, 3);
        auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
        EXPECT_TRUE(has("1 2 pipe.jpg: Ist keine gewöhnliche Datei"));
        EXPECT_TRUE(has("1 2 gone.jpg: Datei existiert nicht"));
    }
    // The engine's own loader does not open it either.
    MP_LoadReport report;
    EXPECT_EQ(MP_LoadBitmap(FIF_JPEG, QFile::encodeName(pipe).constData(), 0, &report), nullptr);
    EXPECT_EQ(report.outcome, MP_LoadFailed);
}

TEST_F(LoaderTest, ThirdFileStartsAfterTheFirstTwoFinishedWithLimitTwo) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        ASSERT_TRUE(oktest::writeJpeg(path(name), 200, 150));
    oktest::ModelProgressRecorder recorder;
    CImageLoader loader(2);
    std::string console;
    Loaded out =
        load(loader, {{path("a.jpg"), true}, {path("b.jpg"), true}, {path("c.jpg"), true}}, &console);
    const std::vector<std::string> log = lines(recorder, 3);
    // Both of the first wave are reported finished before the third is announced.
    const std::vector<std::string> expected = {
        "1 0 Ladevorgang", "1 0 Lade Bild: a.jpg", "1 0 Lade Bild: b.jpg", "progress 1 ",
        "progress 1 2/3",  "1 0 Lade Bild: c.jpg", "progress 1 3/3"};
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < log.size(); ++i) {
        if (i != 3) {
            EXPECT_EQ(log[i], expected[i]) << i;
        }
    }
    EXPECT_TRUE(log[3] == "progress 1 1/3" || log[3] == "progress 1 2/3") << log[3];
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        EXPECT_NE(console.find(std::string(" ms Load: ") + QFile::encodeName(path(name)).constData() + "\n"),
                  std::string::npos)
            << console;
}

TEST_F(LoaderTest, ResultsComeBackInAddOrderWhateverTheSizes) {
    const int sizes[][2] = {{2400, 1800}, {64, 48}, {900, 600}, {32, 32}, {1600, 1200}, {48, 64}};
    std::vector<std::pair<QString, bool>> files;
    for (int i = 0; i < 6; ++i) {
        const QString name = path(QString("f%1.jpg").arg(i));
        ASSERT_TRUE(oktest::writeJpeg(name, sizes[i][0], sizes[i][1], i));
        files.emplace_back(name, true);
    }
    files.emplace_back(path("missing.jpg"), true);
    oktest::ModelProgressRecorder recorder;
    CImageLoader loader;
    EXPECT_EQ(loader.m_iLimit, QThread::idealThreadCount());
    Loaded out = load(loader, files);
    ASSERT_EQ(out.raw.size(), 7u);
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(out.raw[i], nullptr) << i;
        EXPECT_EQ(FreeImage_GetWidth(out.raw[i]), static_cast<unsigned>(sizes[i][0])) << i;
        EXPECT_EQ(FreeImage_GetHeight(out.raw[i]), static_cast<unsigned>(sizes[i][1])) << i;
    }
    EXPECT_EQ(out.raw[6], nullptr);
}

TEST_F(LoaderTest, OneThreadAndTheIdealCountGiveIdenticalBitmaps) {
    std::vector<std::pair<QString, bool>> files;
    for (int i = 0; i < 3; ++i) {
        files.emplace_back(path(QString("s%1.jpg").arg(i)), true);
        ASSERT_TRUE(oktest::writeJpeg(files.back().first, 300 + 40 * i, 200, 7 * i));
    }
    CImageLoader serial(1), parallel;
    Loaded one = load(serial, files);
    Loaded many = load(parallel, files);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(one.raw[i] && many.raw[i]);
        EXPECT_EQ(pixels(one.raw[i]), pixels(many.raw[i])) << i;
    }
}

TEST_F(LoaderTest, JpegIsTurnedByItsExifOrientation) {
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(qRgb(20, 20, 200));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            image.setPixel(x, y, qRgb(230, 20, 20)); // red top-left corner
    QImageWriter writer(path("turned.jpg"), "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();

    CImageLoader loader(1);
    Loaded out = load(loader, {{path("turned.jpg"), true}});
    FIBITMAP* b = out.raw[0];
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(b), 80u);
    EXPECT_EQ(FreeImage_GetHeight(b), 120u);
    // A quarter turn clockwise: the red corner is now at the top right (FreeImage's last scan line).
    RGBQUAD topRight, topLeft;
    ASSERT_TRUE(FreeImage_GetPixelColor(b, 75, 115, &topRight));
    ASSERT_TRUE(FreeImage_GetPixelColor(b, 4, 115, &topLeft));
    EXPECT_GT(topRight.rgbRed, 180);
    EXPECT_LT(topRight.rgbBlue, 80);
    EXPECT_GT(topLeft.rgbBlue, 150);
}

TEST_F(LoaderTest, PathsOutsideAsciiReachFreeImage) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("Köln"));
    const QString file = path("Köln/Köln_ü.jpg");
    ASSERT_TRUE(oktest::writeJpeg(file, 50, 40));
    oktest::ModelProgressRecorder recorder;
    CImageLoader loader(2);
    Loaded out = load(loader, {{file, true}, {file, false}});
    ASSERT_NE(out.raw[0], nullptr);
    EXPECT_EQ(FreeImage_GetWidth(out.raw[0]), 50u);
    EXPECT_EQ(out.raw[1], CLoadThread::CheckedMarker());
    const std::vector<std::string> log = lines(recorder, 2);
    EXPECT_NE(std::find(log.begin(), log.end(), "1 0 Lade Bild: Köln_ü.jpg"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "1 0 Prüfe Datei: Köln_ü.jpg"), log.end());
}

TEST_F(LoaderTest, RawFileGivesItsSensorImageAndThePreviewLuminance) {
    const QString file = path("linear.dng");
    ASSERT_TRUE(oktest::writeLinearDng(file, 64, 48));
    const QByteArray name = QFile::encodeName(file);
    Bitmap preview(FreeImage_Load(FIF_RAW, name.constData(), RAW_PREVIEW));
    if (FreeImage_GetFileType(name.constData(), 0) != FIF_RAW || !preview)
        GTEST_SKIP() << "the installed FreeImage does not read the linear DNG written by the test";
    // The luminance the loader must find: the embedded (here developed) preview, converted plainly.
    const int pw = static_cast<int>(FreeImage_GetWidth(preview.get()));
    const int ph = static_cast<int>(FreeImage_GetHeight(preview.get()));
    std::vector<uint16_t> converted = oktest::engineImage(pw, ph);
    own_FreeImage_ConvertToRGB16(preview.get(), converted.data(), false);
    const float expected =
        MP_UI_GetAverageLuminance(static_cast<float>(pw), static_cast<float>(ph), converted.data());

    CImageLoader loader(1);
    std::string console;
    Loaded out = load(loader, {{file, true}}, &console);
    ASSERT_NE(out.raw[0], nullptr);
    EXPECT_EQ(FreeImage_GetImageType(out.raw[0]), FIT_RGB16); // the full sensor image
    EXPECT_EQ(FreeImage_GetWidth(out.raw[0]), 64u);
    EXPECT_FLOAT_EQ(out.values[0], expected);
    EXPECT_GT(expected, 0.0f);
    EXPECT_NE(console.find(std::string(" ms Load: ") + name.constData()), std::string::npos);
}

// --- reload ------------------------------------------------------------------------------------------------

class ReloadTest : public LoaderTest {
  protected:
    void SetUp() override {
        LoaderTest::SetUp();
        previewSize_ = MP_UI_GetPreviewSize();
        MP_UI_SetPreviewSize(0.05f);
    }
    void TearDown() override { MP_UI_SetPreviewSize(previewSize_); }

    // A picture opened and developed from the file, as the series loader does it.
    void open(CExposure& picture, const QString& file) {
        testing::internal::CaptureStdout();
        FIBITMAP* bitmap = FreeImage_Load(FIF_JPEG, QFile::encodeName(file).constData(), JPEG_ACCURATE);
        bitmap = CExposureSeries::RescaleLoadedBitmap(bitmap, -1.0f);
        ASSERT_TRUE(picture.Open(file, bitmap));
        ASSERT_TRUE(picture.Load(bitmap, -1.0f));
        testing::internal::GetCapturedStdout();
    }
    bool reload(CExposure& picture, std::string* console = nullptr) {
        testing::internal::CaptureStdout();
        const bool ok = picture.Reload();
        const std::string log = testing::internal::GetCapturedStdout();
        if (console)
            *console = log;
        return ok;
    }

    oktest::TestRawOptions options_;
    float previewSize_ = 0.0f;
};

TEST_F(ReloadTest, MissingFileAndChangedScalingFail) {
    const QString file = path("gone.jpg");
    ASSERT_TRUE(oktest::writeJpeg(file, 600, 520));
    CExposure picture;
    open(picture, file);
    ASSERT_EQ(picture.m_iWidth, 600);

    {
        // The scaling option changed since the picture was opened: another size comes back.
        options_.scaling = 25.0;
        oktest::ModelProgressRecorder recorder;
        EXPECT_FALSE(reload(picture));
        const std::vector<std::string> log = lines(recorder, 1);
        EXPECT_EQ(log.back(), "1 2 gone.jpg: Die neu geladene Bilddatei hat nicht die passene Auflösung");
        EXPECT_EQ(picture.m_iWidth, 600); // unchanged; the bitmap was released (the leak check sees it)
        options_.scaling = 100.0;
    }
    {
        ASSERT_TRUE(QFile::remove(file));
        oktest::ModelProgressRecorder recorder;
        EXPECT_FALSE(reload(picture));
        const std::vector<std::string> log = lines(recorder, 1);
        EXPECT_EQ(log.back(), "1 2 gone.jpg: Die Bilddatei konnte nicht neu geladen werden");
        EXPECT_EQ(recorder.steps.front(), (std::pair<int, bool>{1, false}));
        EXPECT_EQ(recorder.titles.front(), "Ladevorgang");
    }
}

TEST_F(ReloadTest, RereadsTheFileAndItsMetadata) {
    const QString file = path("Köln_reload.jpg");
    ASSERT_TRUE(oktest::writeJpeg(file, 600, 520, 0));
    CExposure picture;
    open(picture, file);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(picture.Metadata().tables.isEmpty());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(picture.m_bMetadataLoaded);
    picture.m_fExposureValue = 0.2f;
    picture.m_pMaskMap[123] = 4321; // a painted mask outlives the reload

    // The file changes on disk (same size, other content, now with Exif data).
    ASSERT_TRUE(oktest::writeJpeg(file, 600, 520, 90, oktest::cameraExif()));
    Bitmap fresh(FreeImage_Load(FIF_JPEG, QFile::encodeName(file).constData(), JPEG_ACCURATE));
    std::vector<uint16_t> expected = oktest::engineImage(600, 520);
    own_FreeImage_ConvertToRGB16(fresh.get(), expected.data(), false);

    std::string console;
    ASSERT_TRUE(reload(picture, &console));
    EXPECT_FALSE(picture.m_bMetadataLoaded);
    EXPECT_EQ(picture.m_fExposureValue, 0.5f);
    EXPECT_EQ(std::vector<uint16_t>(picture.m_pImage, picture.m_pImage + expected.size()), expected);
    EXPECT_FLOAT_EQ(picture.m_fAverageLuminance, MP_UI_GetAverageLuminance(600, 520, expected.data()));
    EXPECT_EQ(picture.m_pMaskMap[123], 4321);
    EXPECT_NE(console.find(" ms MP_UI_GetAverageLuminance"), std::string::npos);

    testing::internal::CaptureStdout();
    EXPECT_EQ(picture.Metadata().titles.value(FIMD_EXIF_MAIN), "Exif - main info");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(picture.m_iISO, 200);
}

} // namespace

// A load whose caller gives up while a decode does not return comes back at once, keeps nothing and reports
// nothing of it; the decode's late picture is released as it ends.
TEST_F(LoaderTest, ACancelledLoadDoesNotWaitForADecodeThatDoesNotReturn) {
    ASSERT_TRUE(oktest::writeJpeg(path("held.jpg"), 64, 48));
    ASSERT_TRUE(oktest::writeJpeg(path("good.jpg"), 40, 30));
    oktest::HeldDecode held("held.jpg");
    oktest::ModelProgressRecorder recorder;
    CImageLoader loader(2);
    loader.addFile(path("held.jpg"), true, true);
    loader.addFile(path("good.jpg"), true, true);
    loader.m_keepWaiting = [&held] { return !held.reached(); };
    auto loading = std::async(std::launch::async, [&] { loader.loadAll(); });
    const bool returned = loading.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_FALSE(held.released());
    held.release();
    loading.wait();
    ASSERT_TRUE(returned) << "the cancelled load waited for the held decode";
    EXPECT_TRUE(loader.m_bCancelled);
    EXPECT_EQ(loader.m_bitmaps, (QVector<FIBITMAP*>{nullptr, nullptr}));
    EXPECT_TRUE(loader.m_threads.isEmpty());

    // Released, the decode ends; its picture goes nowhere and nothing is said about it.
    ASSERT_TRUE(CImageLoader::waitForAbandonedLoads(30000));
    EXPECT_EQ(CImageLoader::abandonedLoads(), 0);
    // The ended thread deletes itself from this thread's events.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const oktest::RecordedMessage& m : recorder.messages)
        EXPECT_NE(m.kind, 2) << m.text.toStdString();

    // A load that nobody cancels keeps what it read.
    CImageLoader again(2);
    again.addFile(path("held.jpg"), true, true);
    again.m_keepWaiting = [] { return true; };
    again.loadAll();
    EXPECT_FALSE(again.m_bCancelled);
    ASSERT_NE(again.m_bitmaps.value(0), nullptr);
    FreeImage_Unload(again.m_bitmaps[0]);
}
