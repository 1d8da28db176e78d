// A picture that another member of its group rewrites in place while it loads: the library must decode the
// bytes the loader's checks passed, never what the other user wrote after them. The other user is a real
// other uid writing from a process of his own, at the moment the checks are done (the loader's hook), with
// the same length at the same inode; each case's damage is one the checks refuse.
#include "engine/image/mp_decoder.h"
#include "engine/image/mp_load.h"

#include "support/acting_user.h"
#include "support/byte_writer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>

#include "engine/image/mp_snapshot.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace oktest;

namespace {

using Bytes = std::vector<uint8_t>;

// The other user's process: opens the picture for writing (the group may write it), says so, and on the word
// writes `replacement` over the file from its start, then says it is done.
class GroupWriter {
  public:
    GroupWriter(const QByteArray& path, const Bytes& replacement) {
        if (::pipe2(toChild_, O_CLOEXEC) != 0 || ::pipe2(fromChild_, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // System calls only from here on: the test process has threads of its own.
            const ActingUser other(kOtherUser);
            const int fd = other.ok() ? ::open(path.constData(), O_WRONLY | O_CLOEXEC) : -1;
            char word = fd >= 0 ? 'r' : 'x';
            (void)!::write(fromChild_[1], &word, 1);
            if (fd < 0)
                ::_exit(1);
            if (::read(toChild_[0], &word, 1) != 1)
                ::_exit(1);
            size_t done = 0;
            while (done < replacement.size()) {
                const ssize_t n = ::pwrite(fd, replacement.data() + done, replacement.size() - done, off_t(done));
                if (n <= 0)
                    break;
                done += size_t(n);
            }
            word = done == replacement.size() ? 'd' : 'x';
            (void)!::write(fromChild_[1], &word, 1);
            ::_exit(0);
        }
        ::close(toChild_[0]);
        ::close(fromChild_[1]);
        toChild_[0] = fromChild_[1] = -1;
        ready_ = answer() == 'r';
    }
    ~GroupWriter() {
        for (int fd : {toChild_[0], toChild_[1], fromChild_[0], fromChild_[1]})
            if (fd >= 0)
                ::close(fd);
        if (pid_ > 0) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    bool ready() const { return ready_; }
    // Tells the other user to write now and waits until he has.
    void rewrite() {
        ++rewrites_;
        const char go = 'g';
        if (::write(toChild_[1], &go, 1) == 1)
            wrote_ = answer() == 'd';
    }
    int rewrites() const { return rewrites_; }
    bool wrote() const { return wrote_; }

  private:
    // The child's next word; a watchdog of ten seconds lets a lost child fail the test instead of holding it.
    char answer() {
        pollfd p{fromChild_[0], POLLIN, 0};
        char word = 0;
        if (::poll(&p, 1, 10000) == 1 && ::read(fromChild_[0], &word, 1) == 1)
            return word;
        return 0;
    }

    int toChild_[2] = {-1, -1};
    int fromChild_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool ready_ = false, wrote_ = false;
    int rewrites_ = 0;
};

void rewriteNow(void* writer) {
    static_cast<GroupWriter*>(writer)->rewrite();
}

// An 8 x 4 RGB PSD with run-length rows: every row two runs of four bytes of `value`; the last row's first run
// grows to ten bytes when `longLastRow`, two bytes past the row (the reader then fills a negative length).
Bytes runLengthPsd(uint8_t value, bool longLastRow) {
    Bytes b;
    oktest::putRunLengthPsdHeader(b, 8, 4, 8);
    for (int row = 0; row < 12; ++row)
        oktest::putBE(b, 4, 2);
    for (int row = 0; row < 12; ++row)
        b.insert(b.end(), {uint8_t(row == 11 && longLastRow ? 0xF7 : 0xFD), value, 0xFD, value});
    return b;
}

// A grey map whose header names `side` x `side` (two digits) followed by 64 x 64 samples.
Bytes greyMap(const char* side) {
    const std::string header = std::string("P5\n") + side + " " + side + "\n255\n";
    Bytes b(header.begin(), header.end());
    b.insert(b.end(), 64 * 64, 0x80);
    return b;
}

// An 8 x 8 JPEG as the library writes it, its frame header naming `side` x `side`; three long comments
// before the frame header put it 180 KB into the file, as a large Exif or colour profile block does.
Bytes jpeg(unsigned side, const QString& folder) {
    FIBITMAP* picture = FreeImage_Allocate(8, 8, 24);
    const QByteArray path = QFile::encodeName(folder + "/made.jpg");
    const bool saved = FreeImage_Save(FIF_JPEG, picture, path.constData(), JPEG_QUALITYNORMAL);
    FreeImage_Unload(picture);
    QFile f(QFile::decodeName(path));
    if (!saved || !f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    Bytes b(all.begin(), all.end());
    for (int comment = 0; comment < 3; ++comment) {
        Bytes segment = {0xFF, 0xFE, 0xEA, 0x62}; // 60002 bytes with the length field
        segment.insert(segment.end(), 60000, 'c');
        b.insert(b.begin() + 2, segment.begin(), segment.end());
    }
    for (size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = b[i + 7] = uint8_t(side >> 8);
            b[i + 6] = b[i + 8] = uint8_t(side);
            break;
        }
    return b;
}

TEST(LoadRewritten, TheLibraryDecodesTheBytesTheChecksPassed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    struct Case {
        const char* what;
        FREE_IMAGE_FORMAT fif;
        Bytes sound, damaged;
        unsigned width;
    } cases[] = {
        {"run-length PSD whose last row runs past its end", FIF_PSD, runLengthPsd(0x5A, false),
         runLengthPsd(0x5A, true), 8},
        {"grey map grown beyond the largest picture", FIF_PGMRAW, greyMap("04"), greyMap("64"), 4},
        {"JPEG grown beyond the largest picture", FIF_JPEG, jpeg(8, dir.path()), jpeg(64, dir.path()), 8},
    };
    // 64 x 64 is beyond what a load decodes here; 8 x 8 is not.
    MP_LoadLimitPixels(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.sound.empty());
        ASSERT_EQ(c.sound.size(), c.damaged.size());
        const QByteArray path = QFile::encodeName(dir.path() + "/shared.pic");
        {
            QFile f(QFile::decodeName(path));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(reinterpret_cast<const char*>(c.sound.data()), qint64(c.sound.size()));
        }
        // Root's picture in a group folder: the group, the other user's, may write it.
        ASSERT_EQ(::chown(path.constData(), 0, gid_t(kOtherUser)), 0);
        ASSERT_EQ(::chmod(path.constData(), 0664), 0);

        struct stat before {};
        const int fd = MP_OpenPlainFileAt(AT_FDCWD, path.constData(), &before);
        ASSERT_GE(fd, 0);
        GroupWriter writer(path, c.damaged);
        ASSERT_TRUE(writer.ready()) << "the other user cannot write the picture";
        MP_LoadSetCheckedHook(rewriteNow, &writer);
        MP_LoadReport report;
        testing::internal::CaptureStdout();
        FIBITMAP* b = MP_LoadBitmapFromFile(c.fif, fd, path.constData(), 0, &report);
        testing::internal::GetCapturedStdout();
        MP_LoadSetCheckedHook(nullptr, nullptr);
        ::close(fd);

        EXPECT_EQ(writer.rewrites(), 1);
        EXPECT_TRUE(writer.wrote());
        QFile now(QFile::decodeName(path));
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        const QByteArray after = now.readAll();
        EXPECT_EQ(after, QByteArray(reinterpret_cast<const char*>(c.damaged.data()), int(c.damaged.size())))
            << "the other user's bytes are in the file";

        // The sound picture, as checked: its size, and for the PSD its pixels.
        ASSERT_NE(b, nullptr) << report.reason;
        EXPECT_EQ(report.outcome, MP_LoadOk);
        EXPECT_EQ(FreeImage_GetWidth(b), c.width);
        if (c.fif == FIF_PSD) {
            EXPECT_EQ(FreeImage_GetHeight(b), 4u);
            EXPECT_FALSE(report.damaged);
            for (unsigned y = 0; y < FreeImage_GetHeight(b); ++y)
                for (unsigned x = 0; x < 8; ++x)
                    EXPECT_EQ(FreeImage_GetScanLine(b, y)[x * 3 + FI_RGBA_RED], 0x5A) << x << "," << y;
        }
        FreeImage_Unload(b);
    }
    MP_LoadLimitPixels(0);
}

// A w x h RGB PSD of several megabytes: every row of every channel is 16 literal packets of 125 bytes of
// value(channel, row) + `shift`. When `longLastRow`, the last row's first packet claims 128 bytes, three past the
// row's end (the check refuses that row).
Bytes literalPsd(uint8_t shift, bool longLastRow) {
    constexpr int kWidth = 2000, kHeight = 1000, kPackets = 16, kPacketBytes = 125;
    Bytes b;
    oktest::putRunLengthPsdHeader(b, kWidth, kHeight, 8);
    for (int row = 0; row < 3 * kHeight; ++row)
        oktest::putBE(b, kPackets * (1 + kPacketBytes), 2);
    for (int row = 0; row < 3 * kHeight; ++row)
        for (int packet = 0; packet < kPackets; ++packet) {
            const bool damaged = longLastRow && row == 3 * kHeight - 1 && packet == 0;
            b.push_back(uint8_t(damaged ? 127 : kPacketBytes - 1));
            b.insert(b.end(), kPacketBytes, uint8_t(row * 7 + shift));
        }
    return b;
}

// The checks walked every row of a picture several megabytes long; the other user then rewrote it, either
// within the first 2 MB alone (parts the snapshot keeps: a read of the library runs across the end of one
// into the next) or whole (the bulk beyond, which the snapshot holds by its digests once the checks are done).
// The library never decodes other rows than the checked ones: the first picture opens as checked, the second is
// refused as changed while read.
TEST(LoadRewritten, EveryPartOfALargePictureIsDecodedAsChecked) {
    const Bytes sound = literalPsd(0, false), whole = literalPsd(1, true);
    ASSERT_EQ(sound.size(), whole.size());
    ASSERT_GT(sound.size(), size_t(5) << 20);
    Bytes head = sound;
    std::copy(whole.begin(), whole.begin() + (2 << 20), head.begin());
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "rewritten whole" : "rewritten in its first 2 MB");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QByteArray path = QFile::encodeName(dir.path() + "/large.psd");
        {
            QFile f(QFile::decodeName(path));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(reinterpret_cast<const char*>(sound.data()), qint64(sound.size()));
        }
        ASSERT_EQ(::chown(path.constData(), 0, gid_t(kOtherUser)), 0);
        ASSERT_EQ(::chmod(path.constData(), 0664), 0);

        const int fd = MP_OpenPlainFileAt(AT_FDCWD, path.constData());
        ASSERT_GE(fd, 0);
        GroupWriter writer(path, all ? whole : head);
        ASSERT_TRUE(writer.ready()) << "the other user cannot write the picture";
        MP_LoadSetCheckedHook(rewriteNow, &writer);
        MP_LoadReport report;
        testing::internal::CaptureStdout();
        FIBITMAP* b = MP_LoadBitmapFromFile(FIF_PSD, fd, path.constData(), 0, &report);
        testing::internal::GetCapturedStdout();
        MP_LoadSetCheckedHook(nullptr, nullptr);
        ::close(fd);
        EXPECT_TRUE(writer.wrote());

        if (all) {
            EXPECT_EQ(b, nullptr);
            EXPECT_EQ(report.outcome, MP_LoadRefused);
            EXPECT_TRUE(report.changed);
            if (b)
                FreeImage_Unload(b);
            continue;
        }
        ASSERT_NE(b, nullptr) << report.reason;
        EXPECT_EQ(report.outcome, MP_LoadOk);
        EXPECT_FALSE(report.damaged);
        ASSERT_EQ(FreeImage_GetWidth(b), 2000u);
        ASSERT_EQ(FreeImage_GetHeight(b), 1000u);
        // Row y of channel c was stored as row c * 1000 + y of the file; the bitmap's scan line 0 is the bottom.
        const int offsets[3] = {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE};
        int rowsOtherThanChecked = 0;
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < 1000; ++y) {
                const BYTE* line = FreeImage_GetScanLine(b, 999 - y);
                const uint8_t expected = uint8_t((c * 1000 + y) * 7);
                for (int x = 0; x < 2000; ++x)
                    if (line[x * 3 + offsets[c]] != expected) {
                        ++rowsOtherThanChecked;
                        break;
                    }
            }
        EXPECT_EQ(rowsOtherThanChecked, 0);
        FreeImage_Unload(b);
    }
}

// One reading of one part past the first 2 MB differs once from the file, and the reading after it agrees again
// (another user wrote the part and put it back): the library must get nothing more once the part differed,
// never the agreeing reading at a place it did not ask for (a run-length reader that reads on past a short
// read decoded misframed rows and ended the program). The load is refused as changed while read, in this
// process as in the decoder, for a part in the middle of the rows and for the last one.
TEST(LoadRewritten, APartReadDifferentlyOnceEndsTheLoadAsChanged) {
    const Bytes sound = literalPsd(0, false);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.path() + "/large.psd");
    {
        QFile f(QFile::decodeName(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(sound.data()), qint64(sound.size()));
    }
    const int64_t last = int64_t(sound.size() - 1) / mp_load::Snapshot::kPartBytes;
    ASSERT_GT(last, 40);
    for (const bool decoder : {false, true})
        for (const int64_t part : {int64_t(40), last - last / 4, last}) {
            SCOPED_TRACE(std::string(decoder ? "in the decoder, " : "in this process, ") + "part " +
                         std::to_string(part) + " of " + std::to_string(last));
            const int fd = MP_OpenPlainFileAt(AT_FDCWD, path.constData());
            ASSERT_GE(fd, 0);
            // In the decoder: the one that runs the tests' trials.
            MP_LoadSetDecoderProgram(OK_TRIAL_DECODER, true);
            MP_LoadSetDecoderTrial(MP_TrialAlterReading, true, part);
            MP_LoadReport report;
            testing::internal::CaptureStdout();
            FIBITMAP* b = decoder ? MP_LoadBitmapFromFile(FIF_PSD, fd, path.constData(), 0, &report)
                                  : mp_load::loadHere(FIF_PSD, fd, path.constData(), 0, report);
            testing::internal::GetCapturedStdout();
            MP_LoadSetDecoderTrial(MP_TrialNone);
            MP_LoadSetDecoderProgram(nullptr);
            ::close(fd);
            EXPECT_EQ(b, nullptr);
            if (b)
                FreeImage_Unload(b);
            EXPECT_EQ(report.outcome, MP_LoadRefused);
            EXPECT_TRUE(report.changed);
            EXPECT_EQ(report.decoder, MP_DecoderAnswered);
        }
}

} // namespace
