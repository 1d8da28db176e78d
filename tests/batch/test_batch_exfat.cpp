// A run onto a real exFAT disk, as photographers carry pictures on memory cards and external drives: its file
// system has no second links, no exchange of two names and no rename that never replaces.
#include "batch_support.h"

#include "support/exfat_disk.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <FreeImage.h>

namespace {

using oktest::BatchWindowFixture;
using oktest::waitUntil;
using oktest::writePicture;

class BatchExfatTest : public BatchWindowFixture {
  protected:
    void SetUp() override {
        BatchWindowFixture::SetUp();
        HDRBatchWindow::resetRunSeriesCount();
    }
};

// Three series into a folder of the disk that already holds a file under the first one's result name: every
// result is a whole picture, the first under the next free name, and the file that was there stays as it was.
TEST_F(BatchExfatTest, ARunOfThreeWritesEachResultOntoTheDisk) {
    oktest::ExfatDisk disk(target.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    for (int i = 0; i < 3; ++i)
        writePicture(file(QString("e%1.png").arg(i)), 600, 500, i + 1);
    const QString out = disk.path() + "/Results";
    ASSERT_TRUE(QDir().mkpath(out));
    QFile before(out + "/e0_png.jpg");
    ASSERT_TRUE(before.open(QIODevice::WriteOnly));
    ASSERT_EQ(before.write("saved before"), 12);
    before.close();

    showIn(false);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(scan(source.path()));
    window->targetEdit()->setText(out);
    window->formatCombo()->setCurrentIndex(window->formatCombo()->findData(".jpg"));
    window->startClicked();
    const bool ended = waitUntil([this] { return !window->isRunning(); }, 100000);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);

    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"e0_png.jpg", "e0_png_0.jpg", "e1_png.jpg", "e2_png.jpg"}));
    QFile kept(out + "/e0_png.jpg");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("saved before"));
    for (const char* name : {"e0_png_0.jpg", "e1_png.jpg", "e2_png.jpg"}) {
        FIBITMAP* b = FreeImage_Load(FIF_JPEG, QFile::encodeName(out + "/" + name).constData(), 0);
        EXPECT_TRUE(b) << name;
        if (b) {
            EXPECT_EQ(FreeImage_GetWidth(b), 600u) << name;
            FreeImage_Unload(b);
        }
    }
}

} // namespace
