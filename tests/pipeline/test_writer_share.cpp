// Every format written on a disk that refuses a write after a read on one descriptor, as an SMB share opened through
// the desktop (GVfs) does: results in each format, written anew and over a file, and an exposure's TIFF hold the bytes
// of the same files written on an ordinary disk. On the output file's seam, which answers as such a disk, and
// on a real share mounted through GVfs.
#include "model/services/WriteProblem.h"
#include "pipeline/OutputFile.h"
#include "support/gvfs_share.h"
#include "writer_disk_rows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using writerdisk::Language;
using writerdisk::WriterDiskTest;

// The output files' answers for the scope: a disk that refuses a write after a read on one descriptor, as GVfs.
class RefusingDisk {
  public:
    RefusingDisk() { OutputFile::answerAs({EOPNOTSUPP}); }
    ~RefusingDisk() { OutputFile::answerAs({}); }
    RefusingDisk(const RefusingDisk&) = delete;
    RefusingDisk& operator=(const RefusingDisk&) = delete;
};

// An output file going back reads back what a codec wrote (the head of the file and its last part, which TIFF's and
// EXR's writers go back to) without reading from the disk, so that its writes after it are taken; what it no longer
// holds it reads from the disk, and the disk's refusal of the writes after that read fails the file with its reason,
// the old file kept.
TEST(OutputFileOnARefusingDisk, ReadsBackWhatItHoldsAndTellsTheRefusalOfAWriteAfterARead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RefusingDisk disk;
    const QString path = dir.path() + "/stream.bin";
    // More than the pages an output file holds.
    QByteArray body(int(OutputFile::kPageBytes) * (OutputFile::kRecentPages + 4), '\0');
    for (int i = 0; i < body.size(); ++i)
        body[i] = char((unsigned(i) * 131u + unsigned(i) / 4093u) & 0xFFu);
    {
        OutputFile out(path, OutputFile::Course::GoesBack);
        ASSERT_TRUE(out.isOpen());
        ASSERT_TRUE(out.write("HEAD0000", 8));
        ASSERT_TRUE(out.write(body.constData(), std::size_t(body.size())));
        char head[8] = {};
        ASSERT_TRUE(out.seek(0, SEEK_SET));
        ASSERT_EQ(out.read(head, 8), 8u);
        EXPECT_EQ(QByteArray(head, 8), QByteArray("HEAD0000"));
        ASSERT_TRUE(out.seek(4, SEEK_SET));
        ASSERT_TRUE(out.write("1234", 4));
        char tail[64] = {};
        ASSERT_TRUE(out.seek(-64, SEEK_END));
        ASSERT_EQ(out.read(tail, 64), 64u);
        EXPECT_EQ(QByteArray(tail, 64), body.right(64));
        ASSERT_TRUE(out.seek(0, SEEK_END));
        ASSERT_TRUE(out.write("TAIL", 4));
        EXPECT_EQ(out.size(), 8 + body.size() + 4);
        ASSERT_TRUE(out.commit()) << out.problem().toStdString();
    }
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == "HEAD1234" + body + "TAIL");
    written.close();

    {
        OutputFile out(path, OutputFile::Course::GoesBack);
        ASSERT_TRUE(out.write(body.constData(), std::size_t(body.size())));
        char middle[16] = {};
        ASSERT_TRUE(out.seek(body.size() / 4, SEEK_SET));
        ASSERT_EQ(out.read(middle, 16), 16u);
        EXPECT_EQ(QByteArray(middle, 16), body.mid(body.size() / 4, 16));
        ASSERT_TRUE(out.seek(0, SEEK_END));
        out.write("TAIL", 4);
        EXPECT_FALSE(out.commit());
        EXPECT_EQ(out.problem(), QString::fromLocal8Bit(std::strerror(EOPNOTSUPP)));
        EXPECT_EQ(writeProblemText(out.error(), path).toStdString(),
                  "der Datenträger unterstützt diesen Schreibvorgang nicht");
    }
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == "HEAD1234" + body + "TAIL") << "the old file stays";
    EXPECT_EQ(QDir(dir.path()).entryList(QStringList() << ".*", QDir::Files | QDir::Hidden).join(' ').toStdString(),
              "");
}

// The seam, which keeps the rule where no share can be mounted: every descriptor of the writer refuses a write after
// a read, as GVfs's do.
TEST_F(WriterDiskTest, EveryFormatIsWrittenOnADiskThatRefusesAWriteAfterARead) {
    ASSERT_NO_FATAL_FAILURE(writeReferences("reference"));
    const QString folder = dir_.path() + "/refusing";
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        RefusingDisk disk;
        checkSaid(writeRowsQuietly(folder), QStringLiteral("Speichern erfolgreich"));
    }
    checkRows(folder);
}

// The rows on a real share (a suite of its own: it mounts one).
class WriterShareTest : public WriterDiskTest {};

// A real SMB share of a samba of the test's own, mounted through GVfs by a plain user, whose process writes
// there: the rows in German, then, the share mounted anew, in English (a share mounted anew that takes no
// file its user writes for a while skips that phase, saying so).
TEST_F(WriterShareTest, EveryFormatIsWrittenOnAShareOpenedThroughTheDesktop) {
    oktest::GvfsShare share(dir_.path());
    if (!share.mounted())
        GTEST_SKIP() << share.skipReason();
    ASSERT_EQ(::chmod(QFile::encodeName(master_).constData(), 0644), 0); // the user reads the master
    {
        // The files carry the program's name, the same in both languages.
        Language german("de_DE");
        ASSERT_NO_FATAL_FAILURE(writeReferences("reference"));
    }
    const struct {
        const char* locale;
        const char* saved;
    } languages[] = {{"de_DE", "Speichern erfolgreich"}, {"en_GB", "Saved successfully"}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.locale);
        // The share opened again; the phase is run once the share takes what its user writes.
        if (&language != languages && !share.remount())
            GTEST_SKIP() << share.skipReason();
        const QString folder = QStringLiteral("/") + language.locale;
        ASSERT_TRUE(QDir().mkpath(share.folder() + folder));
        ASSERT_EQ(::chown(QFile::encodeName(share.folder() + folder).constData(), share.uid(), share.gid()), 0);
        Language installed(language.locale);
        ASSERT_TRUE(installed.loaded());
        std::vector<Said> said;
        testing::internal::CaptureStdout();
        const bool asUser = share.asUser([&] { said = writeRows(share.path() + folder); });
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(asUser);
        checkSaid(said, QString::fromUtf8(language.saved));
        checkRows(share.folder() + folder);
    }
}

} // namespace
