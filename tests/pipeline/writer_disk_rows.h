// The rows of the writer's tests on disks and shares: every format of a result and an exposure's TIFF, each written
// anew and over a file saved before into a folder of the disk, compared with the same rows written on the ordinary
// disk.
#pragma once

#include "model/test_exposure_support.h"
#include "pipeline/ImageWriter.h"
#include "writer_fixtures.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace writerdisk {

using oktest::ModelProgressRecorder;

// What a row writes: a result in the format of its ending, or an exposure's TIFF (8 or 16 bits by its ending); whether
// the format's writer goes back in its file (TIFF, EXR) or writes it front to back.
struct Row {
    const char* ending;
    bool exposure;
    bool goesBack;
    const char* what;
};
inline const Row kRows[] = {
    {".tif", false, true, "8-bit TIFF result"},   {".tiff", false, true, "16-bit TIFF result"},
    {".tif32", false, true, "32-bit TIFF result"}, {".exr", false, true, "EXR result"},
    {".png", false, false, "PNG result"},          {".jpg", false, false, "JPEG result"},
    {".jp2", false, false, "JPEG 2000 result"},    {".hdr", false, false, "HDR result"},
    {".pfm", false, false, "PFM result"},          {".tif", true, true, "8-bit exposure TIFF"},
    {".tiff", true, true, "16-bit exposure TIFF"},
};

// The name a row is saved under, and the name of the file it leaves (a ".tif32" result is written as ".tif").
inline QString savedName(std::size_t row, const QString& kind) {
    return QStringLiteral("photo-%1-%2").arg(row).arg(kind) + QLatin1String(kRows[row].ending);
}
inline QString writtenName(std::size_t row, const QString& kind) {
    const QString name = savedName(row, kind);
    return name.endsWith(QLatin1String(".tif32")) ? name.chopped(2) : name;
}

using oktest::Bitmap;

inline Bitmap decode(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(name.constData(), 0);
    return Bitmap(fif == FIF_UNKNOWN ? nullptr : FreeImage_Load(fif, name.constData(), 0));
}

inline QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the file at `path` holds the bytes of the file at `reference`.
inline testing::AssertionResult sameBytes(const QString& path, const QString& reference) {
    const QByteArray bytes = bytesOf(path), expected = bytesOf(reference);
    if (!expected.isEmpty() && bytes == expected)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << path.toStdString() << " (" << bytes.size()
                                       << " bytes) does not hold the bytes of " << reference.toStdString() << " ("
                                       << expected.size() << " bytes)";
}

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

// The rows on a disk: each written anew and over a file saved before, into one folder of the disk (writeRows, on the
// thread that may write there), each said to be saved (checkSaid), then read back on the local disk behind it and
// compared with the same rows written on the ordinary disk (checkRows).
class WriterDiskTest : public testing::Test {
  public:
    // What a save of a row said: whether it was saved, the result's problem, its error lines and its last line.
    struct Said {
        std::string row;
        bool oldFilePut = true;
        bool saved = false;
        QString problem;
        std::vector<QString> errors;
        QString last;
    };

    // The reference of a row (writeReferences).
    QString reference(std::size_t row) const { return references_ + "/" + writtenName(row, "new"); }
    // `folder` holds the entries `names` and nothing else, hidden or not.
    static void checkHolds(const QString& folder, QStringList names) {
        names.sort();
        EXPECT_EQ(QDir(folder)
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
                      .join(' ')
                      .toStdString(),
                  names.join(' ').toStdString());
    }

  protected:
    // A picture of 1536 x 1024: the files of TIFF, EXR and PFM are larger than what an output file going back keeps of
    // them in memory.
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
    // One row saved at `path`; the result's problem in `problem`.
    bool write(std::size_t row, const QString& path, QString* problem) {
        const Row& r = kRows[row];
        if (r.exposure)
            return writeExposureFile(path, pixels_.data(), weights_.data(), masks_.data(), kWidth, kHeight, true,
                                     master_);
        return writeImageFile(path, pixels_.data(), 90, false, kWidth, kHeight, master_, nullptr, problem);
    }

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
    // writeRows with the writer's console lines held back.
    std::vector<Said> writeRowsQuietly(const QString& folder) {
        testing::internal::CaptureStdout();
        std::vector<Said> said = writeRows(folder);
        testing::internal::GetCapturedStdout();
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

    // The files the rows left in `folder` (as a path reaches them): the bytes of the reference, and nothing else.
    void checkRows(const QString& folder) {
        QStringList names;
        for (std::size_t row = 0; row < std::size(kRows); ++row)
            for (const QString& kind : {QStringLiteral("new"), QStringLiteral("over")}) {
                SCOPED_TRACE(std::string(kRows[row].what) + ", " + kind.toStdString());
                EXPECT_TRUE(sameBytes(folder + "/" + writtenName(row, kind), reference(row)));
                names << writtenName(row, kind);
            }
        checkHolds(folder, names);
    }

    QTemporaryDir dir_;
    std::vector<quint16> pixels_;
    std::vector<quint16> weights_;
    std::vector<qint16> masks_;
    QString master_;
    QString references_;
};

} // namespace writerdisk
