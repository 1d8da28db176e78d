// A run into a sticky folder everyone may write: another user's link at a series' result name does not take
// its result, which goes to the next free name and is saved there.
#include "batch_support.h"

#include "support/acting_user.h"
#include "support/continue_presser.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using oktest::BatchWindowFixture;
using oktest::waitUntil;
using oktest::writePicture;

class BatchSharedTargetTest : public BatchWindowFixture {
  protected:
    void SetUp() override {
        BatchWindowFixture::SetUp();
        HDRBatchWindow::resetRunSeriesCount();
    }
};

TEST_F(BatchSharedTargetTest, AnotherUsersDanglingLinkAtTheResultNameIsPassedOver) {
    writePicture(file("a.png"), 600, 500, 1);
    const QString dir = target.path();
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 01777), 0);
    const QString firstName = dir + "/a_png.jpg";
    {
        oktest::ActingUser other(oktest::kOtherUser);
        ASSERT_TRUE(other.ok());
        ASSERT_EQ(::symlink("/nonexistent/a_png.jpg", QFile::encodeName(firstName).constData()), 0);
    }
    oktest::ContinuePresser presser;
    showIn(false);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(scan(source.path()));
    window->targetEdit()->setText(dir);
    window->formatCombo()->setCurrentIndex(window->formatCombo()->findData(".jpg"));
    window->startClicked();
    const bool ended = waitUntil([this] { return !window->isRunning(); }, 50000);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);

    // The link is as it was; the result is a file of the user's under the next name.
    EXPECT_TRUE(QFileInfo(firstName).isSymLink());
    EXPECT_EQ(QFileInfo(firstName).symLinkTarget(), QString("/nonexistent/a_png.jpg"));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(dir + "/a_png_0.jpg").constData(), &st), 0) << "the result was not saved";
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_GT(st.st_size, 0);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name),
              QStringList({"a_png.jpg", "a_png_0.jpg"}));
}

} // namespace
