// Every format written on a disk that refuses a write after a read on one descriptor, as an SMB share opened through
// the desktop (GVfs) does: results in each format, written anew and over a file, and an exposure's TIFF decode to the
// pixels of the same files written on an ordinary disk. On the output file's seam, which answers as such a disk, and
// on a real share mounted through GVfs.
#include "model/services/WriteProblem.h"
#include "model/test_exposure_support.h"
#include "pipeline/ImageWriter.h"
#include "pipeline/OutputFile.h"
#include "support/gvfs_share.h"
#include "writer_fixtures.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using oktest::ModelProgressRecorder;

// What a row writes: a result in the format of its ending, or an exposure's TIFF (8 or 16 bits by its ending).
struct Row {
    const char* ending;
    bool exposure;
    const char* what;
};
const Row kRows[] = {
    {".tif", false, "8-bit TIFF result"},   {".tiff", false, "16-bit TIFF result"},
    {".tif32", false, "32-bit TIFF result"}, {".exr", false, "EXR result"},
    {".png", false, "PNG result"},           {".jpg", false, "JPEG result"},
    {".tif", true, "8-bit exposure TIFF"},   {".tiff", true, "16-bit exposure TIFF"},
};

// The name a row is saved under, and the name of the file it leaves (a ".tif32" result is written as ".tif").
QString savedName(std::size_t row, const QString& kind) {
    return QStringLiteral("photo-%1-%2").arg(row).arg(kind) + QLatin1String(kRows[row].ending);
}
QString writtenName(std::size_t row, const QString& kind) {
    const QString name = savedName(row, kind);
    return name.endsWith(QLatin1String(".tif32")) ? name.chopped(2) : name;
}

struct BitmapDeleter {
    void operator()(FIBITMAP* b) const {
        if (b)
            FreeImage_Unload(b);
    }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

Bitmap decode(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(name.constData(), 0);
    return Bitmap(fif == FIF_UNKNOWN ? nullptr : FreeImage_Load(fif, name.constData(), 0));
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the file at `path` decodes to the pixels of the file at `reference` (a picture): the same bytes, or else
// the same type, size and scan lines.
testing::AssertionResult samePixels(const QString& path, const QString& reference) {
    const QByteArray bytes = bytesOf(path);
    if (!bytes.isEmpty() && bytes == bytesOf(reference))
        return testing::AssertionSuccess();
    const Bitmap written = decode(path), expected = decode(reference);
    if (!written)
        return testing::AssertionFailure() << path.toStdString() << " is no picture";
    if (!expected)
        return testing::AssertionFailure() << "the reference " << reference.toStdString() << " is no picture";
    if (FreeImage_GetImageType(written.get()) != FreeImage_GetImageType(expected.get()) ||
        FreeImage_GetBPP(written.get()) != FreeImage_GetBPP(expected.get()) ||
        FreeImage_GetWidth(written.get()) != FreeImage_GetWidth(expected.get()) ||
        FreeImage_GetHeight(written.get()) != FreeImage_GetHeight(expected.get()))
        return testing::AssertionFailure() << path.toStdString() << " has another kind or size of picture";
    const unsigned line = FreeImage_GetLine(written.get());
    for (unsigned y = 0; y < FreeImage_GetHeight(written.get()); ++y)
        if (std::memcmp(FreeImage_GetScanLine(written.get(), int(y)), FreeImage_GetScanLine(expected.get(), int(y)),
                        line) != 0)
            return testing::AssertionFailure() << path.toStdString() << " differs in scan line " << y;
    return testing::AssertionSuccess();
}

// The output files' answers for the scope: a disk that refuses a write after a read on one descriptor, as GVfs.
class RefusingDisk {
  public:
    RefusingDisk() { OutputFile::answerAs({EOPNOTSUPP}); }
    ~RefusingDisk() { OutputFile::answerAs({}); }
    RefusingDisk(const RefusingDisk&) = delete;
    RefusingDisk& operator=(const RefusingDisk&) = delete;
};

// The shipped translation of `locale` installed for the scope.
class Language {
  public:
    explicit Language(const char* locale) {
        loaded_ = translator_.load(QString(OK_SHIPPED_TRANSLATIONS) + "tarvik_" + locale);
        QCoreApplication::installTranslator(&translator_);
    }
    ~Language() { QCoreApplication::removeTranslator(&translator_); }
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;
    bool loaded() const { return loaded_; }

  private:
    QTranslator translator_;
    bool loaded_ = false;
};

// An output file reads back what a codec wrote (the head of the file and its last part, which TIFF's and EXR's
// writers go back to) without reading from the disk, so that its writes after it are taken; what it no longer holds
// it reads from the disk, and the disk's refusal of the writes after that read fails the file with its reason, the
// old file kept.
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
        OutputFile out(path);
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
        OutputFile out(path);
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

// The rows on a disk: each written anew and over a file saved before, into one folder of the disk (writeRows, on the
// thread that may write there), each said to be saved (checkSaid), then read back on the local disk behind it and
// compared with the same rows written on the ordinary disk (checkRows).
class WriterDiskTest : public testing::Test {
  protected:
    // A picture of 1536 x 1024: every format's file is larger than what an output file keeps of it in memory.
    static constexpr int kWidth = 1536, kHeight = 1024;

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        pixels_.resize(std::size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    pixels_[(std::size_t(y) * kWidth + x) * 3 + c] = quint16((x * 977 + y * 1543 + c * 9001) % 65536);
        weights_.assign(std::size_t(kWidth) * kHeight, 40000);
        masks_.assign(std::size_t(kWidth) * kHeight, 0);
        for (std::size_t i = 0; i < masks_.size(); i += 7)
            masks_[i] = qint16(-int(i % 30000));
        master_ = dir_.path() + "/camera.jpg";
        ASSERT_TRUE(oktest::writeCameraJpeg(master_, 64, 48));
    }

    // The rows written anew on the ordinary disk, in the language installed (whose program name the files carry), into
    // the folder `name`.
    void writeReferences(const QString& name) {
        references_ = dir_.path() + "/" + name;
        ASSERT_TRUE(QDir().mkpath(references_));
        testing::internal::CaptureStdout();
        for (std::size_t row = 0; row < std::size(kRows); ++row)
            ASSERT_TRUE(write(row, references_ + "/" + savedName(row, "new"), nullptr));
        testing::internal::GetCapturedStdout();
        for (std::size_t row = 0; row < std::size(kRows); ++row)
            ASSERT_TRUE(decode(reference(row))) << kRows[row].what;
    }
    QString reference(std::size_t row) const { return references_ + "/" + writtenName(row, "new"); }

    // One row saved at `path`; the result's problem in `problem`.
    bool write(std::size_t row, const QString& path, QString* problem) {
        const Row& r = kRows[row];
        if (r.exposure)
            return writeExposureFile(path, pixels_.data(), weights_.data(), masks_.data(), kWidth, kHeight, true,
                                     master_);
        return writeImageFile(path, pixels_.data(), 90, false, kWidth, kHeight, master_, nullptr, problem);
    }

    // What a save of a row said: whether it was saved, the result's problem, its error lines and its last line.
    struct Said {
        std::string row;
        bool oldFilePut = true;
        bool saved = false;
        QString problem;
        std::vector<QString> errors;
        QString last;
    };
    // Every row into `folder` (a path of the disk as the writer reaches it), anew and over a file saved before there.
    // Checks nothing: it may run on a thread of its own (checkSaid does, after it).
    std::vector<Said> writeRows(const QString& folder) {
        std::vector<Said> said;
        for (std::size_t row = 0; row < std::size(kRows); ++row)
            for (const QString& kind : {QStringLiteral("new"), QStringLiteral("over")}) {
                Said one;
                one.row = std::string(kRows[row].what) + ", " + kind.toStdString();
                if (kind == QLatin1String("over")) {
                    QFile old(folder + "/" + writtenName(row, kind));
                    one.oldFilePut = old.open(QIODevice::WriteOnly) && old.write("the picture saved before") == 24;
                }
                ModelProgressRecorder rec;
                one.saved = write(row, folder + "/" + savedName(row, kind), &one.problem);
                one.errors = oktest::errorLines(rec);
                one.last = rec.messages.empty() ? QString() : rec.messages.back().text;
                said.push_back(one);
            }
        return said;
    }
    // Each row saved, without a problem or an error line; a result's last line `saved`, in the language installed.
    static void checkSaid(const std::vector<Said>& said, const QString& saved) {
        ASSERT_EQ(said.size(), std::size(kRows) * 2);
        for (std::size_t n = 0; n < said.size(); ++n) {
            SCOPED_TRACE(said[n].row);
            EXPECT_TRUE(said[n].oldFilePut);
            EXPECT_TRUE(said[n].saved);
            EXPECT_EQ(said[n].problem.toStdString(), "");
            EXPECT_EQ(said[n].errors, std::vector<QString>{});
            if (!kRows[n / 2].exposure) {
                EXPECT_EQ(said[n].last.toStdString(), saved.toStdString());
            }
        }
    }

    // The files the rows left in `folder` (on the local disk): the same pixels as the reference, and nothing else.
    void checkRows(const QString& folder) {
        QStringList names;
        for (std::size_t row = 0; row < std::size(kRows); ++row)
            for (const QString& kind : {QStringLiteral("new"), QStringLiteral("over")}) {
                SCOPED_TRACE(std::string(kRows[row].what) + ", " + kind.toStdString());
                EXPECT_TRUE(samePixels(folder + "/" + writtenName(row, kind), reference(row)));
                names << writtenName(row, kind);
            }
        names.sort();
        EXPECT_EQ(QDir(folder)
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
                      .join(' ')
                      .toStdString(),
                  names.join(' ').toStdString());
    }

    QTemporaryDir dir_;
    std::vector<quint16> pixels_;
    std::vector<quint16> weights_;
    std::vector<qint16> masks_;
    QString master_;
    QString references_;
};

// The seam, which keeps the rule where no share can be mounted: every descriptor of the writer refuses a write after
// a read, as GVfs's do.
TEST_F(WriterDiskTest, EveryFormatIsWrittenOnADiskThatRefusesAWriteAfterARead) {
    ASSERT_NO_FATAL_FAILURE(writeReferences("reference"));
    const QString folder = dir_.path() + "/refusing";
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        RefusingDisk disk;
        testing::internal::CaptureStdout();
        const std::vector<Said> said = writeRows(folder);
        testing::internal::GetCapturedStdout();
        checkSaid(said, QStringLiteral("Speichern erfolgreich"));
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
