// Results written on a disk that takes a file only written front to back, as a cloud drive mounted by rclone without
// its cache does (a write anywhere but at the end of what it has answers ESPIPE): what a codec writes front to back
// (JPEG, PNG, JPEG 2000, HDR, PFM) reaches the disk in the file's order, a 24 MP JPEG and 16-bit PNG as well; TIFF and
// EXR, whose writers go back in their files, are refused with that reason in the program's words where the file is
// larger than what the writer holds of it, keep the file that was there and leave nothing. On the output file's seam,
// which answers as such a disk, and on real rclone mounts: without a cache, and with its cache for writes, where every
// format is written as on the local disk.
#include "model/services/StagedFile.h"
#include "model/services/WriteProblem.h"
#include "pipeline/OutputFile.h"
#include "support/photo_like_image.h"
#include "support/rclone_mount.h"
#include "writer_disk_rows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

using writerdisk::kRows;
using writerdisk::Language;
using writerdisk::writtenName;
using writerdisk::WriterDiskTest;

// The output files' answers for the scope: a disk that takes a file's bytes only in its order, as rclone without its
// cache.
class InOrderDisk {
  public:
    InOrderDisk() { OutputFile::answerAs({0, ESPIPE}); }
    ~InOrderDisk() { OutputFile::answerAs({}); }
    InOrderDisk(const InOrderDisk&) = delete;
    InOrderDisk& operator=(const InOrderDisk&) = delete;
};

// The most an output file going back holds of a file: a larger one reaches the disk out of order.
constexpr qint64 kHeldGoingBack = qint64(OutputFile::kPageBytes) * (1 + OutputFile::kRecentPages);

QString hiddenEntries(const QString& folder) {
    return QDir(folder)
        .entryList(QStringList() << ".*", QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        .join(' ');
}

// An output file written front to back goes to such a disk in the file's order, also where the codec left a gap to
// fill at its end (as JPEG 2000's writer leaves its codestream's box header) and the file is many pages long; a write
// going back into what is on the disk already is refused with the disk's reason, and so is a file going back that is
// larger than what the stream holds; the old file stays, nothing is left.
TEST(OutputFileOnAnInOrderDisk, WritesFrontToBackFillingAGapAndTellsTheRefusalOfAWriteGoingBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    InOrderDisk disk;
    const QString path = dir.path() + "/stream.bin";
    QByteArray body(int(OutputFile::kPageBytes) * (OutputFile::kRecentPages + 4) + 1234, '\0');
    for (int i = 0; i < body.size(); ++i)
        body[i] = char((unsigned(i) * 131u + unsigned(i) / 4093u) & 0xFFu);
    {
        OutputFile out(path);
        ASSERT_TRUE(out.write("HEAD", 4));
        ASSERT_TRUE(out.seek(8, SEEK_CUR)); // the gap
        ASSERT_TRUE(out.write(body.constData(), std::size_t(body.size())));
        ASSERT_TRUE(out.seek(4, SEEK_SET));
        ASSERT_TRUE(out.write("12345678", 8));
        ASSERT_TRUE(out.seek(0, SEEK_END));
        ASSERT_TRUE(out.write("TAIL", 4));
        ASSERT_TRUE(out.commit()) << out.problem().toStdString();
    }
    EXPECT_TRUE(writerdisk::bytesOf(path) == "HEAD12345678" + body + "TAIL");

    const struct {
        OutputFile::Course course;
        bool goBack;
        const char* what;
    } refused[] = {
        {OutputFile::Course::FrontToBack, true, "front to back, a write going back"},
        {OutputFile::Course::GoesBack, false, "going back, more than the stream holds"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.what);
        {
            OutputFile out(path, row.course);
            bool written = out.write(body.constData(), std::size_t(body.size()));
            if (row.goBack)
                written = out.seek(4, SEEK_SET) && out.write("back", 4);
            EXPECT_FALSE(written && out.commit());
            EXPECT_EQ(out.error(), ESPIPE);
            EXPECT_EQ(writeProblemText(out.error(), path).toStdString(),
                      "der Datenträger nimmt Dateien nur von vorn nach hinten geschrieben an");
        }
        EXPECT_TRUE(writerdisk::bytesOf(path) == "HEAD12345678" + body + "TAIL") << "the old file stays";
        EXPECT_EQ(hiddenEntries(dir.path()).toStdString(), "");
    }
}

// The words a refused save of a format going back says, by locale: the disk's reason and the format's.
std::string goingBackRefusal(const char* locale, const char* ending) {
    const char* format = QByteArray(ending) == ".exr" ? "OpenEXR" : "TIFF";
    return std::string(locale) == "en_GB"
               ? std::string("the disk only takes files written from front to back, but writing a ") + format +
                     " file has to go back to earlier parts of the file"
               : std::string("der Datenträger nimmt Dateien nur von vorn nach hinten geschrieben an, beim Schreiben "
                             "einer ") +
                     format + "-Datei muss aber an frühere Stellen der Datei zurückgegangen werden";
}

// The rows on a disk that takes files only in order, in the language `locale`: saved, said so and the same bytes as
// the reference where the format is written front to back or its file is no larger than what the writer holds of it;
// else refused with the disk's reason in the program's words (a result's problem and its one error line), the file
// saved before kept. `folder` (as the writer reached it) then holds these files and nothing else.
void checkInOrderRows(const WriterDiskTest& test, const std::vector<WriterDiskTest::Said>& said, const QString& folder,
                      const char* locale) {
    ASSERT_EQ(said.size(), std::size(kRows) * 2);
    QStringList names;
    for (std::size_t n = 0; n < said.size(); ++n) {
        SCOPED_TRACE(said[n].row);
        const std::size_t row = n / 2;
        const QString kind = n % 2 ? QStringLiteral("over") : QStringLiteral("new");
        const QString written = folder + "/" + writtenName(row, kind);
        const bool refused = kRows[row].goesBack && QFileInfo(test.reference(row)).size() > kHeldGoingBack;
        EXPECT_TRUE(said[n].oldFilePut);
        EXPECT_EQ(said[n].saved, !refused);
        if (refused) {
            const std::string reason = goingBackRefusal(locale, kRows[row].ending);
            if (!kRows[row].exposure) {
                EXPECT_EQ(said[n].problem.toStdString(), reason);
            }
            ASSERT_EQ(said[n].errors.size(), 1u);
            EXPECT_TRUE(said[n].errors[0].endsWith(QString::fromStdString(": " + reason)))
                << said[n].errors[0].toStdString();
            if (kind == QLatin1String("over")) {
                EXPECT_TRUE(writerdisk::bytesOf(written) == "the picture saved before");
                names << writtenName(row, kind);
            }
        } else {
            EXPECT_EQ(said[n].problem.toStdString(), "");
            EXPECT_EQ(said[n].errors, std::vector<QString>{});
            EXPECT_TRUE(writerdisk::sameBytes(written, test.reference(row)));
            names << writtenName(row, kind);
        }
    }
    WriterDiskTest::checkHolds(folder, names);
}

// The seam, which keeps the rule where no drive can be mounted: every descriptor of the writer takes writes only in
// the file's order.
TEST_F(WriterDiskTest, FormatsWrittenFrontToBackAreSavedOnADiskThatTakesWritesOnlyInOrder) {
    ASSERT_NO_FATAL_FAILURE(writeReferences("reference"));
    const QString folder = dir_.path() + "/in-order";
    ASSERT_TRUE(QDir().mkpath(folder));
    std::vector<Said> said;
    {
        InOrderDisk disk;
        said = writeRowsQuietly(folder);
    }
    checkInOrderRows(*this, said, folder, "de_DE");
}

// A real rclone mount of a WebDAV server of the test's own, in the cache mode `cache`, mounted once for the suite.
template <oktest::RcloneMount::Cache cache> class OnRcloneDrive : public WriterDiskTest {
  protected:
    static void SetUpTestSuite() {
        work_ = new QTemporaryDir;
        drive_ = new oktest::RcloneMount(work_->path(), cache);
    }
    static void TearDownTestSuite() {
        delete drive_;
        drive_ = nullptr;
        delete work_;
        work_ = nullptr;
    }
    void SetUp() override {
        if (!drive_->skipReason().empty())
            GTEST_SKIP() << drive_->skipReason();
        ASSERT_TRUE(drive_->mounted()) << drive_->problem();
        WriterDiskTest::SetUp();
    }
    // A new folder `name` of the test's own on the drive, as the writer reaches it.
    QString folderOnDrive(const QString& name) {
        const QString folder = drive_->path() + "/" + name;
        return QDir().mkpath(folder) ? folder : QString();
    }

    inline static QTemporaryDir* work_ = nullptr;
    inline static oktest::RcloneMount* drive_ = nullptr;
};

// Without its cache (rclone's default): a write anywhere but at the end of what the drive has answers ESPIPE. The
// photographs of 24 MP in a suite of their own: each suite runs as a process, and both in one would take a minute.
class WriterRcloneTest : public OnRcloneDrive<oktest::RcloneMount::Cache::Off> {};
class WriterRclonePhotoTest : public OnRcloneDrive<oktest::RcloneMount::Cache::Off> {};
// With its cache for writes: every usual call is taken.
class WriterRcloneCacheTest : public OnRcloneDrive<oktest::RcloneMount::Cache::Writes> {};

// Every row, in English: the formats written front to back saved on the server as on the local disk, the larger TIFF
// and EXR files refused with the drive's reason, nothing hidden left on the drive or on the server.
TEST_F(WriterRcloneTest, FormatsWrittenFrontToBackAreSavedAndTheOthersRefusedWithTheDrivesReason) {
    Language english("en_GB");
    ASSERT_TRUE(english.loaded());
    ASSERT_NO_FATAL_FAILURE(writeReferences("reference"));
    const QString folder = folderOnDrive("rows");
    ASSERT_FALSE(folder.isEmpty());
    const std::vector<Said> said = writeRowsQuietly(folder);
    // On the server, where every file was uploaded as it was closed.
    checkInOrderRows(*this, said, drive_->served() + "/rows", "en_GB");
    EXPECT_EQ(hiddenEntries(folder).toStdString(), "");
}

// A photograph of 24 MP, as a camera takes it, saved as JPEG and as 16-bit PNG anew and over a file: each far larger
// than what the writer holds of it, each on the server byte for byte as on the local disk.
TEST_F(WriterRclonePhotoTest, PhotographsOf24MegapixelsAreSavedAsJpegAndAs16BitPng) {
    constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;
    std::vector<quint16> photo = oktest::photoLikeImage(kPhotoWidth, kPhotoHeight);
    // The sensor noise of a photograph taken at a high sensitivity (about 1.5 %), which keeps its JPEG as large as a
    // camera's.
    uint32_t seed = 1;
    for (quint16& value : photo) {
        seed = seed * 1664525u + 1013904223u;
        value = quint16(std::clamp(int(value) + int((seed >> 16) % 2049) - 1024, 0, 65535));
    }
    const QString folder = folderOnDrive("photos");
    ASSERT_FALSE(folder.isEmpty());
    for (const char* ending : {".jpg", ".png"}) {
        SCOPED_TRACE(ending);
        const auto save = [&](const QString& path) {
            QString problem;
            testing::internal::CaptureStdout();
            const bool saved = writeImageFile(path, photo.data(), 100, false, kPhotoWidth, kPhotoHeight, master_,
                                              nullptr, &problem);
            testing::internal::GetCapturedStdout();
            EXPECT_TRUE(saved) << problem.toStdString();
        };
        const QString reference = dir_.path() + "/reference" + ending;
        save(reference);
        ASSERT_GT(QFileInfo(reference).size(), kHeldGoingBack);
        QFile old(folder + "/over" + ending);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("the picture saved before") == 24);
        old.close();
        for (const char* kind : {"/new", "/over"}) {
            SCOPED_TRACE(kind);
            save(folder + kind + ending);
            EXPECT_TRUE(writerdisk::sameBytes(drive_->served() + "/photos" + kind + ending, reference));
        }
    }
    EXPECT_EQ(hiddenEntries(folder).toStdString(), "");
    EXPECT_EQ(hiddenEntries(drive_->served() + "/photos").toStdString(), "");
}

// With rclone's cache for writes every row is saved as on the local disk (read back through the drive, which uploads
// what it caches a while after).
TEST_F(WriterRcloneCacheTest, EveryFormatIsSaved) {
    ASSERT_NO_FATAL_FAILURE(writeReferences("reference"));
    const QString folder = folderOnDrive("rows");
    ASSERT_FALSE(folder.isEmpty());
    checkSaid(writeRowsQuietly(folder), QStringLiteral("Speichern erfolgreich"));
    checkRows(folder);
}

} // namespace

// The staged writer's new file given up before a byte went into it (its keys could not be completed, say): without its
// cache the drive uploads a file that was never written only after its close returned, which brought back the hidden
// file its removal had taken. Nothing is left, on the drive or on the server.
TEST_F(WriterRcloneTest, AStagedFileGivenUpBeforeAnyByteLeavesNothing) {
    const QString folder = folderOnDrive("given-up");
    ASSERT_FALSE(folder.isEmpty());
    {
        StagedFile file(folder + "/preset.ini");
        ASSERT_TRUE(file.isOpen()) << file.problem().toStdString();
        file.fail();
    }
    ASSERT_TRUE(drive_->remount()); // once rclone has ended, whatever it still had to upload is uploaded
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_EQ(QDir(drive_->served() + "/given-up").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{});
}
