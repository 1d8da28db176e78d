// Opening a picture once: what is kept (a regular file, through the links the link rule follows) and what is
// refused at once (a pipe, a device, a folder, another user's link where others may write), and that
// everything after reads the one descriptor, not the name.
#include "model/services/PictureFile.h"
#include "test_metadata_files.h"

#include "../support/acting_user.h"

#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using oktest::kOtherUser;

QByteArray pictureName(const QString& path) { return QFile::encodeName(path); }

class PictureFileTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(::chmod(pictureName(dir_.path()).constData(), 0755), 0); }
    QString at(const QString& name) const { return dir_.path() + "/" + name; }

    void makeFolder(const QString& name, unsigned mode, uid_t owner) {
        const QByteArray folder = pictureName(at(name));
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
        ASSERT_EQ(::chown(folder.constData(), owner, kOtherUser), 0);
        ASSERT_EQ(::chmod(folder.constData(), mode), 0);
    }
    void makeLink(const QString& target, const QString& link, uid_t owner) {
        ASSERT_EQ(::symlink(pictureName(target).constData(), pictureName(link).constData()), 0);
        ASSERT_EQ(::lchown(pictureName(link).constData(), owner, owner), 0);
    }

    QTemporaryDir dir_;
};

TEST_F(PictureFileTest, OnlyARegularFileIsKeptAndNothingElseIsWaitedOn) {
    ASSERT_TRUE(oktest::writeJpeg(at("photo.jpg"), 40, 30));
    ASSERT_EQ(::mkfifo(pictureName(at("pipe.jpg")).constData(), 0644), 0);
    ASSERT_EQ(::mkdir(pictureName(at("folder.jpg")).constData(), 0755), 0);
    struct Case {
        QString path;
        bool opened;
        int error;
    };
    const Case cases[] = {
        {at("photo.jpg"), true, 0},
        {at("pipe.jpg"), false, EINVAL},
        {QStringLiteral("/dev/zero"), false, EINVAL},
        {at("folder.jpg"), false, EINVAL},
        {at("missing.jpg"), false, ENOENT},
        {at("photo.jpg/inside.jpg"), false, ENOTDIR},
        {QString(), false, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString problem;
        const PictureFile file = PictureFile::open(c.path, &problem);
        EXPECT_EQ(file.isOpen(), c.opened);
        if (!c.opened) {
            EXPECT_EQ(errno, c.error) << problem.toStdString();
            EXPECT_FALSE(problem.isEmpty());
            EXPECT_EQ(file.format(), FIF_UNKNOWN);
            EXPECT_EQ(file.load(FIF_JPEG, 0), nullptr);
        }
    }
}

// The picture is read from the descriptor it was opened with: replaced by a pipe (or removed) afterwards,
// its type and pixels still come from the file that was opened.
TEST_F(PictureFileTest, TypeAndPixelsComeFromTheOpenedFileNotTheName) {
    ASSERT_TRUE(oktest::writeJpeg(at("photo.jpg"), 40, 30));
    const PictureFile file = PictureFile::open(at("photo.jpg"));
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(), QFile(at("photo.jpg")).size());
    ASSERT_EQ(::unlink(pictureName(at("photo.jpg")).constData()), 0);
    ASSERT_EQ(::mkfifo(pictureName(at("photo.jpg")).constData(), 0644), 0);
    bool byContent = false;
    EXPECT_EQ(file.format(&byContent), FIF_JPEG);
    EXPECT_TRUE(byContent);
    // Read twice from the same descriptor: its position is never moved by a read.
    for (int round = 0; round < 2; ++round) {
        MP_LoadReport report;
        FIBITMAP* b = file.load(FIF_JPEG, JPEG_ACCURATE, &report);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(report.outcome, MP_LoadOk);
        EXPECT_EQ(FreeImage_GetWidth(b), 40u);
        FreeImage_Unload(b);
    }
}

// A link at the picture's name (or at a link's target) is followed only under the folder handle's link rule.
TEST_F(PictureFileTest, LinksAreFollowedOnlyUnderTheLinkRule) {
    makeFolder("private", 0700, 0);
    ASSERT_TRUE(oktest::writeJpeg(at("private/secret.jpg"), 40, 30));
    const uid_t me = ::geteuid();
    struct Case {
        const char* what;
        unsigned folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {"the user's link in a group folder", 02775, me, me, true},
        {"another user's link in a group folder", 02775, me, kOtherUser, false},
        {"another user's link in a sticky folder", 01777, me, kOtherUser, false},
        {"the folder owner's link in his group folder", 02775, kOtherUser, kOtherUser, false},
        {"the folder owner's link in a folder only he may write", 0755, kOtherUser, kOtherUser, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = QString::number(n++);
        makeFolder(folder, c.folderMode, c.folderOwner);
        makeLink(at("private/secret.jpg"), at(folder + "/photo.jpg"), c.linkOwner);
        // The same link reached through a relative link of the user's in his own folder.
        makeLink(folder + "/photo.jpg", at("via-" + folder + ".jpg"), me);
        for (const QString& path : {at(folder + "/photo.jpg"), at("via-" + folder + ".jpg")}) {
            QString problem;
            const PictureFile file = PictureFile::open(path, &problem);
            EXPECT_EQ(file.isOpen(), c.followed) << path.toStdString() << ": " << problem.toStdString();
            if (!c.followed) {
                EXPECT_EQ(errno, EPERM);
            }
        }
    }
    // A loop of the user's own links ends.
    makeLink(at("loop-b.jpg"), at("loop-a.jpg"), me);
    makeLink(at("loop-a.jpg"), at("loop-b.jpg"), me);
    EXPECT_FALSE(PictureFile::open(at("loop-a.jpg")).isOpen());
    EXPECT_EQ(errno, ELOOP);
}

} // namespace
