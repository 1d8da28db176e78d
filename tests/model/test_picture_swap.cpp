// A picture in a folder other users may write, read while another user swaps its name with his own entry
// (renameat2 RENAME_EXCHANGE, in a loop, as fast as the system allows): a named pipe, or a link to one of the
// user's private photos. The loader and the metadata read open the picture once and read only that
// descriptor: they never wait on the pipe and never show the private photo. A watchdog lets a reader stuck
// on the pipe go (by opening it for writing), so a failure is reported instead of holding the suite.
#include "model/exposure/CExposure.h"
#include "model/threads/CImageLoader.h"
#include "test_exposure_support.h"
#include "test_metadata_files.h"

#include "../support/acting_user.h"
#include "../support/picture_swap.h"

#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using oktest::kOtherUser;
using oktest::releasePipeReaders;
using oktest::Tally;

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// The private photo is 80 x 60, the shared picture 64 x 48: a loaded bitmap tells which one was read.
constexpr unsigned kPrivateWidth = 80;
constexpr unsigned kSharedWidth = 64;

class PictureSwapTest : public testing::Test {
  protected:
    void SetUp() override {
        oktest::startEngine(2);
        ASSERT_EQ(::chmod(encoded(dir_.path()).constData(), 0755), 0);
        // The user's private photo, in a folder of his own.
        ASSERT_EQ(::mkdir(encoded(at("private")).constData(), 0700), 0);
        ASSERT_TRUE(oktest::writeJpeg(at("private/secret.jpg"), kPrivateWidth, 60, 7));
        ASSERT_EQ(::chmod(encoded(at("private/secret.jpg")).constData(), 0600), 0);
    }

    QString at(const QString& name) const { return dir_.path() + "/" + name; }

    // A folder of `mode` (group kOtherUser's) holding the picture "photo.jpg" of `pictureOwner` and the other
    // user's entry "in.jpg": a named pipe or a link to the private photo.
    void makeFolder(const QString& name, unsigned mode, uid_t pictureOwner, bool pipe) {
        const QByteArray folder = encoded(at(name));
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
        ASSERT_EQ(::chown(folder.constData(), 0, kOtherUser), 0);
        ASSERT_EQ(::chmod(folder.constData(), mode), 0);
        ASSERT_TRUE(oktest::writeJpeg(at(name + "/photo.jpg"), kSharedWidth, 48, 3));
        ASSERT_EQ(::chown(encoded(at(name + "/photo.jpg")).constData(), pictureOwner, kOtherUser), 0);
        const oktest::ActingUser other(kOtherUser);
        ASSERT_TRUE(other.ok());
        const QByteArray in = encoded(at(name + "/in.jpg"));
        if (pipe)
            ASSERT_EQ(::mkfifo(in.constData(), 0644), 0);
        else
            ASSERT_EQ(::symlink(encoded(at("private/secret.jpg")).constData(), in.constData()), 0);
    }

    QTemporaryDir dir_;
};

// A group folder (2775, the user's own picture) and a sticky folder (1777, a colleague's picture): the other
// user may swap the picture's name in both. Swapped with his pipe or with his link to the private photo.
TEST_F(PictureSwapTest, TheLoaderNeitherWaitsOnASwappedInPipeNorShowsALinkedPrivatePhoto) {
    struct Case {
        const char* what;
        unsigned mode;
        uid_t pictureOwner;
        bool pipe;
    };
    const Case cases[] = {
        {"group folder, pipe", 02775, 0, true},
        {"group folder, link", 02775, 0, false},
        {"sticky folder, pipe", 01777, kOtherUser, true},
        {"sticky folder, link", 01777, kOtherUser, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString::number(n++);
        makeFolder(name, c.mode, c.pictureOwner, c.pipe);
        const QString photo = at(name + "/photo.jpg");
        const auto loadOnce = [&photo]() -> unsigned {
            CImageLoader loader(1);
            loader.addFile(photo, true);
            loader.loadAll();
            FIBITMAP* b = loader.m_bitmaps.value(0);
            const unsigned width = b ? FreeImage_GetWidth(b) : 0;
            if (b)
                FreeImage_Unload(b);
            return width;
        };
        bool stuck = false;
        testing::internal::CaptureStdout();
        const Tally t = oktest::readWhileSwapping(at(name), loadOnce, kSharedWidth, kPrivateWidth, &stuck);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(stuck) << "the load waited on the other user's pipe";
        EXPECT_EQ(t.secret, 0) << "the other user's link showed the private photo";
        std::printf("%s: %d loads, %d of the picture, %d refused, %d of the private photo\n", c.what, t.loads,
                    t.shared, t.refused, t.secret);
    }
}

// The metadata read of a picture in such a folder, under the same swapping.
TEST_F(PictureSwapTest, TheMetadataReadNeitherWaitsOnASwappedInPipeNorReadsALinkedPrivatePhoto) {
    // The private photo carries a camera's Exif block (model "X<1>"), the shared picture none.
    ASSERT_TRUE(oktest::writeJpeg(at("private/secret.jpg"), kPrivateWidth, 60, 7, oktest::cameraExif()));
    struct Case {
        const char* what;
        bool pipe;
    };
    const Case cases[] = {{"pipe", true}, {"link", false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = "m" + QString::number(n++);
        makeFolder(name, 02775, 0, c.pipe);
        const QString photo = at(name + "/photo.jpg");
        const auto readOnce = [&photo]() -> unsigned {
            CExposure picture;
            picture.m_filePath = photo;
            picture.Metadata();
            return picture.m_cameraModel == "X<1>" ? kPrivateWidth : kSharedWidth;
        };
        bool stuck = false;
        testing::internal::CaptureStdout();
        const Tally t = oktest::readWhileSwapping(at(name), readOnce, kSharedWidth, kPrivateWidth, &stuck);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(stuck) << "the metadata read waited on the other user's pipe";
        EXPECT_EQ(t.secret, 0) << "the other user's link gave the private photo's metadata";
    }
}

// Without any race: a picture whose name now is a pipe (another member put it there, or a received project
// names one) gives no metadata, at once, and is marked read.
TEST_F(PictureSwapTest, APipeAtThePicturesNameGivesNoMetadataAtOnce) {
    makeFolder("p", 02775, 0, true);
    ASSERT_EQ(::rename(encoded(at("p/in.jpg")).constData(), encoded(at("p/photo.jpg")).constData()), 0);
    CExposure picture;
    picture.m_filePath = at("p/photo.jpg");
    testing::internal::CaptureStdout();
    auto reading = std::async(std::launch::async, [&picture] { return picture.Metadata(); });
    const bool stuck = reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
    while (reading.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        releasePipeReaders(at("p"));
    const CExposure::MetadataMaps maps = reading.get();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(stuck) << "the metadata read waited on the pipe";
    EXPECT_TRUE(maps.titles.isEmpty());
    EXPECT_TRUE(maps.tables.isEmpty());
    EXPECT_TRUE(picture.m_bMetadataLoaded);
    EXPECT_NE(console.find(" ms LoadExif()"), std::string::npos) << console;
}

} // namespace
