// The snapshot a load reads a picture through: parts read while it keeps come back as first read whatever the
// file holds later; parts the library alone reads are handed over straight from the file, and a second reading
// that differs from the first is never handed over. The file is rewritten here by the test itself between
// reads (the loader's tests have another user rewrite a picture while it loads).
#include "engine/image/mp_snapshot.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using mp_load::Snapshot;

namespace {

constexpr int64_t kPart = Snapshot::kPartBytes;

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 131 + (i >> 16) * 7 + seed);
    return b;
}

class SnapshotFile : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = QFile::encodeName(dir_.path() + "/picture");
        original_ = pattern(size_t(4 * kPart + 1000), 1);
        write(original_);
        fd_ = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Writes `bytes` over the file in place (the descriptor the snapshot reads stays open).
    void write(const std::vector<uint8_t>& bytes) {
        const int fd = ::open(path_.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        ::close(fd);
    }
    std::vector<uint8_t> read(Snapshot& s, int64_t at, size_t n) {
        std::vector<uint8_t> b(n, 0xEE);
        b.resize(s.read(b.data(), at, n));
        return b;
    }
    std::vector<uint8_t> slice(const std::vector<uint8_t>& b, int64_t at, size_t n) {
        return std::vector<uint8_t>(b.begin() + at, b.begin() + at + int64_t(n));
    }

    QTemporaryDir dir_;
    QByteArray path_;
    std::vector<uint8_t> original_;
    int fd_ = -1;
};

// What was read while the snapshot kept comes back as it was first read after the file was rewritten, also in
// a read that runs on across the end of a kept part into one read from the file for the first time (that part
// no one read before: it comes as the file holds it now).
TEST_F(SnapshotFile, KeptPartsComeBackAsFirstReadAcrossTheirEnd) {
    Snapshot s(fd_, int64_t(original_.size()));
    EXPECT_EQ(read(s, 100, 50), slice(original_, 100, 50));
    EXPECT_EQ(read(s, kPart - 10, 20), slice(original_, kPart - 10, 20)); // parts 0 and 1
    s.stopKeeping();
    const std::vector<uint8_t> rewritten = pattern(original_.size(), 99);
    write(rewritten);

    std::vector<uint8_t> expected = slice(original_, 0, size_t(2 * kPart));
    const std::vector<uint8_t> fresh = slice(rewritten, 2 * kPart, 5000);
    expected.insert(expected.end(), fresh.begin(), fresh.end());
    EXPECT_EQ(read(s, 0, size_t(2 * kPart + 5000)), expected);
    EXPECT_EQ(read(s, kPart - 10, 20), slice(original_, kPart - 10, 20));
    EXPECT_FALSE(s.changed());
}

// A part the library alone reads is compared whenever it is read again: the same bytes come back (whole or in
// pieces, as parts read in between take the reading's place); once the file holds other bytes there, the read
// ends where that part begins, the snapshot tells, and from then on no read gives anything, kept parts
// included (a reader that reads on past a short read gets nothing at a place it did not ask for).
TEST_F(SnapshotFile, APartReadAgainComesBackTheSameOrNotAtAll) {
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "read whole" : "read in pieces");
        write(original_);
        Snapshot s(fd_, int64_t(original_.size()));
        EXPECT_EQ(read(s, 0, 10), slice(original_, 0, 10));
        s.stopKeeping();
        const int64_t at = 2 * kPart;
        const auto readPart = [&](int64_t from) {
            if (whole)
                return read(s, from, size_t(kPart));
            std::vector<uint8_t> b;
            for (int64_t p = from; p < from + kPart; p += 4096) {
                const auto piece = read(s, p, 4096);
                b.insert(b.end(), piece.begin(), piece.end());
            }
            return b;
        };
        EXPECT_EQ(readPart(at), slice(original_, at, size_t(kPart)));
        EXPECT_EQ(read(s, 3 * kPart, 100), slice(original_, 3 * kPart, 100)); // another part in between
        EXPECT_EQ(readPart(at), slice(original_, at, size_t(kPart)));
        EXPECT_FALSE(s.changed());

        std::vector<uint8_t> rewritten = original_;
        rewritten[size_t(at + kPart / 2)] ^= 0x01; // one bit
        write(rewritten);
        EXPECT_EQ(read(s, 3 * kPart, 100), slice(original_, 3 * kPart, 100));
        EXPECT_EQ(read(s, at - 100, size_t(kPart)), slice(original_, at - 100, 100));
        EXPECT_TRUE(s.changed());
        EXPECT_TRUE(read(s, 0, 10).empty());
        EXPECT_TRUE(read(s, 3 * kPart, 100).empty());
    }
}

// A part the file no longer holds in full reads short, each time alike while kept; a part not kept that was
// read whole and is now cut off is not handed over.
TEST_F(SnapshotFile, APartCutOffLaterReadsAsFirstRead) {
    Snapshot s(fd_, int64_t(original_.size()));
    EXPECT_EQ(read(s, kPart, 10), slice(original_, kPart, 10));
    s.stopKeeping();
    EXPECT_EQ(read(s, 2 * kPart, size_t(kPart)), slice(original_, 2 * kPart, size_t(kPart)));
    ASSERT_EQ(::truncate(path_.constData(), off_t(kPart + 100)), 0);
    EXPECT_EQ(read(s, kPart, size_t(kPart)), slice(original_, kPart, size_t(kPart)));
    EXPECT_FALSE(s.changed());
    EXPECT_EQ(read(s, 2 * kPart, size_t(kPart)).size(), 0u);
    EXPECT_TRUE(s.changed());
    // Never read before and no longer there: short, but nothing differs from an earlier reading.
    Snapshot later(fd_, int64_t(original_.size()));
    EXPECT_EQ(read(later, 0, size_t(2 * kPart)).size(), size_t(kPart + 100));
    EXPECT_FALSE(later.changed());
}

// Reading stops at the limit: parts read already read on, new parts beyond the limit give nothing.
TEST_F(SnapshotFile, ReadsBeyondTheLimitGiveNothing) {
    Snapshot s(fd_, int64_t(original_.size()));
    EXPECT_EQ(read(s, 0, 10).size(), 10u);
    s.setLimit(s.bytesRead() + kPart);
    s.stopKeeping();
    EXPECT_EQ(read(s, kPart, size_t(kPart)).size(), size_t(kPart));
    EXPECT_FALSE(s.overLimit());
    EXPECT_EQ(read(s, 0, size_t(3 * kPart)).size(), size_t(2 * kPart));
    EXPECT_TRUE(s.overLimit());
    EXPECT_EQ(read(s, 0, 10), slice(original_, 0, 10));
}

// The bulk the checks read beyond the first 2 MB is held by its digests from its first reading on, while the
// snapshot keeps as after: read again it comes back as the checks read it while the file is unchanged, and not
// at all once someone rewrote it there; the first 2 MB (headers) read as kept until then, and not after.
TEST_F(SnapshotFile, TheChecksBulkIsHeldByItsDigests) {
    const std::vector<uint8_t> big = pattern(size_t(80 * kPart + 123), 5); // 5 MB and a bit
    const int64_t bulk = 48 * kPart;
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "read again by the library" : "read again by the checks");
        write(big);
        Snapshot s(fd_, int64_t(big.size()));
        EXPECT_EQ(read(s, 0, big.size()), big);
        if (stopped)
            s.stopKeeping();
        EXPECT_EQ(read(s, 0, big.size()), big);
        EXPECT_FALSE(s.changed());

        std::vector<uint8_t> rewritten = pattern(big.size(), 77);
        write(rewritten);
        EXPECT_EQ(read(s, 100, 1000), slice(big, 100, 1000));
        EXPECT_TRUE(read(s, bulk + 10, 100).empty());
        EXPECT_TRUE(s.changed());
        EXPECT_TRUE(read(s, 0, size_t(kPart)).empty());
    }
}

} // namespace
