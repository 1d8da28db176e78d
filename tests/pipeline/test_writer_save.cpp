// The save of the result picture to a known path: the result source, the format key, the progress lines
// and the usage counter.
#include "model/services/CApplicationSettings.h"
#include "model/services/HDRStatistic.h"
#include "model/test_exposure_support.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/LastSaveSettings.h"
#include "pipeline/ResultSave.h"
#include "support/exfat_disk.h"
#include "support/main_window_double.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// The recording main window with a statistics object of its own in the folder.
struct SaveServices {
    explicit SaveServices(const QString& folder) : stats(folder + "/") { window.stats = &stats; }
    HDRStatistic stats;
    oktest::RecordingMainWindow window;
};

class ResultSaveTest : public testing::Test {
  protected:
    void SetUp() override {
        QFile::remove(CApplicationSettings::settingsFolder() + "lastsaveformat.ini");
        image_.resize(std::size_t(40) * 30 * 3);
        for (std::size_t i = 0; i < image_.size(); ++i)
            image_[i] = static_cast<quint16>(i * 37);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(CPostProcessing::allocateBuffer(image_.data(), 40, 30, 40, 30, false));
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override { CPostProcessing::freeBuffers(); }
    bool save(const QString& path, bool sendTo) {
        testing::internal::CaptureStdout();
        const bool written = saveResultImageToPath(path, nullptr, sendTo);
        testing::internal::GetCapturedStdout();
        return written;
    }
    QTemporaryDir dir_;
    std::vector<quint16> image_;
};

TEST_F(ResultSaveTest, SavesTheMainBufferAndCountsBeforeWriting) {
    SaveServices services(dir_.path());
    oktest::ModelProgressRecorder rec;
    const QString path = dir_.path() + "/r.png";
    save(path, false);

    EXPECT_EQ(lastSavedFormatIndex(), 7u);
    EXPECT_EQ(services.stats.counter("m_iImagesSaved"), 1);
    ASSERT_FALSE(rec.messages.empty());
    EXPECT_EQ(rec.messages.front().text, QString("Speichern wird vorbereitet."));
    EXPECT_EQ(rec.messages.front().step, 4);
    ASSERT_EQ(rec.titles.size(), 1u);
    EXPECT_EQ(rec.titles.front(), QString("Bild speichern"));
    EXPECT_EQ(rec.messages.back().text, QString("Speichern erfolgreich"));

    FIBITMAP* b = FreeImage_Load(FIF_PNG, QFile::encodeName(path).constData(), 0);
    ASSERT_TRUE(b);
    int w = 0, h = 0;
    CPostProcessing::fullBufferSize(w, h);
    ASSERT_EQ(int(FreeImage_GetWidth(b)), w);
    ASSERT_EQ(int(FreeImage_GetHeight(b)), h);
    const FIRGB16* top = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(b, h - 1));
    EXPECT_EQ(top[1].green, CPostProcessing::fullBuffer()[4]);
    FreeImage_Unload(b);
}

TEST_F(ResultSaveTest, SendingLeavesTheFormatKeyAlone) {
    SaveServices services(dir_.path());
    save(dir_.path() + "/a.png", false);
    save(dir_.path() + "/b.exr", true);
    EXPECT_EQ(lastSavedFormatIndex(), 7u);
    EXPECT_TRUE(QFileInfo(dir_.path() + "/b.exr").isFile());
    EXPECT_EQ(services.stats.counter("m_iImagesSaved"), 2);
}

TEST_F(ResultSaveTest, ResultSourceFollowsTheExposureDock) {
    SaveServices services(dir_.path());
    ResultSource plain = currentResultSource();
    EXPECT_EQ(plain.pixels, CPostProcessing::fullBuffer());
    EXPECT_FALSE(plain.seriesResult);
    services.window.exposureDock = true;
    ResultSource series = currentResultSource();
    EXPECT_TRUE(series.seriesResult);
    EXPECT_NE(series.pixels, CPostProcessing::fullBuffer());
}

// The caller starts other programs with the file only on a true answer, so it must be true exactly when the
// file is in place.
TEST_F(ResultSaveTest, TellsWhetherTheFileWasWritten) {
    SaveServices services(dir_.path());
    QDir().mkpath(dir_.path() + "/taken.tiff");
    struct Case {
        const char* name;
        bool buffer;
        bool written;
    };
    const std::vector<Case> cases = {
        {"ok.tiff", true, true},
        {"ok.jpg", true, true},
        {"taken.tiff", true, false}, // a folder stands where the file goes
        {"noending", true, false},   // no format: nothing is written
        {"upper.TIFF", true, false},
        {"nobuffer.tiff", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.buffer)
            CPostProcessing::freeBuffers();
        oktest::ModelProgressRecorder rec;
        const QString path = dir_.path() + "/" + c.name;
        EXPECT_EQ(save(path, true), c.written);
        EXPECT_EQ(QFileInfo(path).isFile(), c.written);
    }
}

// On a real exFAT disk (memory cards, external drives), whose file system has no second links, no exchange of two
// names and no rename that never replaces: a JPEG, a TIFF and a PNG each saved over a file of that name, as a
// photographer saves the result again onto the card. Each replaces the old file whole, and nothing else stays.
TEST_F(ResultSaveTest, PicturesAreSavedOverFilesOnAnExfatDisk) {
    oktest::ExfatDisk disk(dir_.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    SaveServices services(dir_.path());
    const struct {
        const char* name;
        FREE_IMAGE_FORMAT format;
    } pictures[] = {{"r.jpg", FIF_JPEG}, {"r.tif", FIF_TIFF}, {"r.png", FIF_PNG}};
    QStringList names;
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const QString path = disk.path() + "/" + picture.name;
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write("the picture saved before"), 24);
        old.close();
        ASSERT_TRUE(save(path, false));
        FIBITMAP* b = FreeImage_Load(picture.format, QFile::encodeName(path).constData(), 0);
        ASSERT_TRUE(b) << "not a picture";
        EXPECT_EQ(FreeImage_GetWidth(b), 40u);
        EXPECT_EQ(FreeImage_GetHeight(b), 30u);
        FreeImage_Unload(b);
        names << picture.name;
    }
    names.sort();
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                          QDir::Name),
              names);
}

} // namespace
