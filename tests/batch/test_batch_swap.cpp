// The batch's reading of a listed picture in a group folder while another member swaps the picture's name
// with his named pipe or with his link to one of the user's private photos: the read never waits on the pipe
// and never hands back the private photo; what it refuses is unreadable.
#include "batch_support.h"

#include "gui/batch/HDRBatchThreads.h"
#include "support/acting_user.h"
#include "support/picture_swap.h"

#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray swapName(const QString& path) { return QFile::encodeName(path); }

TEST(BatchSwap, TheReadOfAListedPictureNeitherWaitsOnAPipeNorReadsALinkedPrivatePhoto) {
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(swapName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::mkdir(swapName(dir.path() + "/private").constData(), 0700), 0);
    const QString secret = oktest::writePicture(dir.path() + "/private/secret.jpg", 80, 60, 5);
    for (bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "link");
        const QString folder = dir.path() + (pipe ? "/pipe" : "/link");
        const QByteArray encoded = swapName(folder);
        ASSERT_EQ(::mkdir(encoded.constData(), 0700), 0);
        ASSERT_EQ(::chown(encoded.constData(), 0, oktest::kOtherUser), 0);
        ASSERT_EQ(::chmod(encoded.constData(), 02775), 0);
        oktest::writePicture(folder + "/photo.jpg", 64, 48, 2);
        {
            const oktest::ActingUser other(oktest::kOtherUser);
            ASSERT_TRUE(other.ok());
            const QByteArray in = swapName(folder + "/in.jpg");
            ASSERT_EQ(pipe ? ::mkfifo(in.constData(), 0644) : ::symlink(swapName(secret).constData(), in.constData()),
                      0);
        }
        const QString photo = folder + "/photo.jpg";
        int unreadable = 0, other = 0;
        const auto readOnce = [&]() -> unsigned {
            HDRBatchLoadThread::Outcome outcome = HDRBatchLoadThread::Outcome::Loaded;
            FIBITMAP* b = HDRBatchLoadThread::loadForScan(photo, &outcome);
            const unsigned width = b ? FreeImage_GetWidth(b) : 0;
            if (b)
                FreeImage_Unload(b);
            else if (outcome == HDRBatchLoadThread::Outcome::Unreadable)
                ++unreadable;
            else
                ++other;
            return width;
        };
        bool stuck = false;
        const oktest::Tally t = oktest::readWhileSwapping(folder, readOnce, 64, 80, &stuck);
        EXPECT_FALSE(stuck) << "the read waited on the other user's pipe";
        EXPECT_EQ(t.secret, 0) << "the other user's link gave the private photo";
        EXPECT_EQ(other, 0) << "a refused read is unreadable";
        std::printf("%s: %d reads, %d of the picture, %d unreadable\n", pipe ? "pipe" : "link", t.loads, t.shared,
                    unreadable);
    }
}

} // namespace
