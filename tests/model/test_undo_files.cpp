// The undo store's files: which folders are points, the frame a result is drawn into, the thumbnail's
// exact size, and how many points a project's data folder can give back.
#include "model/project/UndoFiles.h"
#include "test_exposure_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>
#include <vector>

namespace {

TEST(UndoFiles, OnlyTempFollowedByDigitsIsAPointFolder) {
    const struct {
        const char* name;
        bool point;
    } cases[] = {{"temp0", true},  {"temp12", true},         {"temp49999", true}, {"temp", false},
                 {"temp1a", false}, {"mytemporary", false},  {"Temp3", false},    {"xtemp3", false},
                 {"temp-1", false}, {"temp 1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(UndoFiles::isPointFolderName(c.name), c.point) << c.name;
    // This path ends with a slash and the next one does not; both must come out with exactly one
    // before "temp".
    EXPECT_EQ(UndoFiles::pointFolder("/home/u/Orvane Kestova Pro/", 3), "/home/u/Orvane Kestova Pro/temp3");
    EXPECT_EQ(UndoFiles::pointProject("/s", 0), "/s/temp0/undo.orvaneProject");
}

TEST(UndoFiles, ResultsAreShrunkToTheFrameAndCentredNeverEnlarged) {
    // For 6000 x 4000 the width limits: 4000 * 640 / 6000 = 426.7, rounded to 427, and (480 - 427)
    // / 2 leaves 26 rows above. For 100000 x 10 the height would be 0.064, so it is held at 1
    // pixel.
    const struct {
        int w, h, screen;
        int frameW, frameH, sw, sh, left, top;
    } cases[] = {
        {6000, 4000, 1920, 640, 480, 640, 427, 0, 26},
        {4000, 6000, 1920, 640, 480, 320, 480, 160, 0},
        {300, 200, 1920, 640, 480, 300, 200, 170, 140},
        {640, 480, 1920, 640, 480, 640, 480, 0, 0},
        {100000, 10, 1920, 640, 480, 640, 1, 0, 239},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const UndoFiles::FrameLayout l = UndoFiles::layoutFrame(c.w, c.h, c.screen);
        EXPECT_EQ(l.frameWidth, c.frameW);
        EXPECT_EQ(l.frameHeight, c.frameH);
        EXPECT_EQ(l.scaledWidth, c.sw);
        EXPECT_EQ(l.scaledHeight, c.sh);
        EXPECT_EQ(l.left, c.left);
        EXPECT_EQ(l.top, c.top);
    }
}

TEST(UndoFiles, FrameKeepsTheBackgroundAroundTheScaledResult) {
    oktest::startEngine(2);
    const int w = 300, h = 200;
    std::vector<uint16_t> source(static_cast<size_t>(w) * h * 3, 40000);
    UndoFiles::FrameLayout l;
    std::vector<uint16_t> frame, thumb;
    ASSERT_TRUE(UndoFiles::buildFrame(source.data(), w, h, 1920, 0x102030, &l, &frame, &thumb));
    ASSERT_EQ(frame.size(), size_t(640) * 480 * 3);
    EXPECT_EQ(static_cast<qint64>(thumb.size()) * 2, UndoFiles::kThumbBytes);
    // A corner is background (each channel in the high byte), the centre is the picture.
    EXPECT_EQ(frame[0], 0x1000);
    EXPECT_EQ(frame[1], 0x2000);
    EXPECT_EQ(frame[2], 0x3000);
    const size_t centre = (static_cast<size_t>(240) * 640 + 320) * 3;
    EXPECT_EQ(frame[centre], 40000);
    // The 300-pixel result starts at column (640 - 300) / 2 = 170, so 169 is the last background
    // column to its left.
    const size_t justOutside = (static_cast<size_t>(240) * 640 + 169) * 3;
    EXPECT_EQ(frame[justOutside], 0x1000);

    // The vectors still hold the frame from the successful call. A failure must empty them, so a
    // caller can't go on with old pixels.
    EXPECT_FALSE(UndoFiles::buildFrame(nullptr, w, h, 1920, 0, &l, &frame, &thumb));
    EXPECT_TRUE(frame.empty() && thumb.empty());
}

TEST(UndoFiles, ThumbnailsOfAnyOtherSizeReadAsBlack) {
    QTemporaryDir dir;
    // The size constant counts bytes and each value takes two, so 115200 bytes are 57600 values.
    std::vector<uint16_t> thumb(UndoFiles::kThumbBytes / 2, 777);
    const QString good = dir.path() + "/undo.dat";
    ASSERT_TRUE(UndoFiles::writeThumbnail(thumb, good));
    EXPECT_EQ(QFileInfo(good).size(), 115200);
    // Starts with a wrong length and other content, so the reader has to resize the vector as well
    // as fill it.
    std::vector<uint16_t> read(5, 1);
    EXPECT_TRUE(UndoFiles::readThumbnail(good, &read));
    EXPECT_EQ(read, thumb);

    const QString shortFile = dir.path() + "/short.dat";
    QFile f(shortFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One byte short of a full thumbnail, so even the smallest deviation must be refused.
    f.write(QByteArray(115199, '\x7f'));
    f.close();
    for (const QString& path : {shortFile, dir.path() + "/missing.dat"}) {
        // Filled with 5 before each attempt, so values left untouched by a failed read would show.
        read.assign(read.size(), 5);
        EXPECT_FALSE(UndoFiles::readThumbnail(path, &read)) << path.toStdString();
        EXPECT_EQ(read, std::vector<uint16_t>(UndoFiles::kThumbBytes / 2, 0)) << "black, not stale pixels";
    }
}

TEST(UndoFiles, RestorableLevelStopsAtTheFirstGapAndTheStoredLevel) {
    QTemporaryDir dir;
    const QString data = dir.path();
    // Folder 2 is missing, so level 3 can't be reached and the answer stays at 1 however high the
    // stored level is. A lower stored level caps it, and -1 means there is no point at all. The
    // largest int checks that counting up to the stored level doesn't overflow.
    for (int i : {0, 1, 3})
        ASSERT_TRUE(QDir().mkpath(data + QString("/temp%1").arg(i)));
    const struct {
        int stored, expected;
    } cases[] = {{49999, 1}, {1, 1}, {0, 0}, {-1, -1}, {2147483647, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(UndoFiles::restorableLevel(data, c.stored), c.expected) << c.stored;
    QTemporaryDir empty;
    EXPECT_EQ(UndoFiles::restorableLevel(empty.path(), 5), -1);
}

TEST(UndoFiles, PointFoldersAreRealFoldersNamedTempAndDigits) {
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString s = dir.path();
    for (const char* name : {"temp0", "temp12", "mytemporary", "temp", "temp1a"})
        ASSERT_TRUE(QDir().mkpath(s + "/" + name));
    // Both temp5, a plain file, and temp7, a link to a real folder, have valid names. They must be
    // left out for what they are.
    QFile file(s + "/temp5");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(s + "/temp7").constData()),
              0);
    QStringList names = UndoFiles::pointFolders(s);
    // Sorted first, so the test doesn't depend on the order in which the folders are listed.
    names.sort();
    EXPECT_EQ(names, QStringList({"temp0", "temp12"}));
}

} // namespace
