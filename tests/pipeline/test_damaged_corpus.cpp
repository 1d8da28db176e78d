// Damaged and hostile picture files, each through every road the program opens a file by: the load thread,
// the metadata reader, a series that loads and develops it, and a save that takes it as master. None may
// crash or read past a buffer (the sanitizers watch); each opens, opens with a warning, or is refused with
// its message. The files are in data/damaged/ (damaged_corpus.h says what each one is).
#include "damaged_corpus.h"
#include "model/test_exposure_support.h"

#include "engine/image/mp_load.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/threads/CImageLoader.h"
#include "pipeline/ImageWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace {

using oktest::Outcome;

const QString kCorpus = QStringLiteral(OK_DAMAGED_CORPUS);

const QString kDamagedText = QStringLiteral("Datei ist beschädigt oder unvollständig");
const QString kRefusedText = QStringLiteral("Datei ist beschädigt oder wird nicht unterstützt");
// The refusal of a picture larger than the largest the program opens, for its size.
QString tooLargeText(const char* size) {
    return QString::fromUtf8("Das Bild ist mit %1 Pixeln größer als das größte, das das Programm öffnet "
                             "(715.827.882 Pixel)")
        .arg(QString::fromUtf8(size));
}

class DamagedCorpus : public testing::Test {
  protected:
    // Every corpus file, and a sound JPEG under a Latin-1 name that is no UTF-8 ("caf\xe9.jpg").
    std::vector<std::pair<QString, oktest::CorpusFile>> files() {
        std::vector<std::pair<QString, oktest::CorpusFile>> out;
        for (const oktest::CorpusFile& f : oktest::damagedCorpus())
            out.emplace_back(kCorpus + QLatin1String(f.name), f);
        const QString latin1 = QFile::decodeName(QFile::encodeName(dir_.path()) + "/caf\xe9.jpg");
        EXPECT_TRUE(QFile::copy(kCorpus + "exif_sound.jpg", latin1));
        EXPECT_TRUE(QFile::exists(latin1));
        out.emplace_back(latin1, oktest::CorpusFile{"caf\xe9.jpg", Outcome::Opens, "a sound JPEG"});
        return out;
    }

    QTemporaryDir dir_;
};

std::string what(const QString& path) {
    return QFileInfo(path).fileName().toStdString();
}

TEST_F(DamagedCorpus, LoadThreadOpensWarnsOrRefusesEachFile) {
    ASSERT_TRUE(QFileInfo(kCorpus + "exif_sound.jpg").isFile()) << kCorpus.toStdString();
    const std::set<std::string> exifDropped = {"exif_65535_entries.jpg",  "exif_value_outside.jpg",
                                               "exif_loop.jpg",           "found_exif_directory_at_0.jpg",
                                               "exif_65535_entries.webp", "exif_thumbnail_bomb.jpg"};
    // The refusals name numbers as a German locale writes them.
    const QLocale locale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const auto& [path, file] : files()) {
        const Outcome outcome = file.outcome;
        oktest::ModelProgressRecorder progress;
        CImageLoader loader(2);
        loader.addFile(path, true);
        testing::internal::CaptureStdout();
        loader.loadAll();
        const std::string console = testing::internal::GetCapturedStdout();
        ASSERT_EQ(loader.m_bitmaps.size(), 1);
        FIBITMAP* bitmap = loader.m_bitmaps[0];
        std::vector<std::pair<int, QString>> lines;
        for (const oktest::RecordedMessage& m : progress.messages)
            if (m.kind > 0 && !m.text.isEmpty())
                lines.emplace_back(m.kind, m.text);
        const QString name = QFileInfo(path).fileName() + QStringLiteral(": ");
        switch (outcome) {
        case Outcome::Opens:
            EXPECT_NE(bitmap, nullptr) << what(path);
            EXPECT_TRUE(lines.empty()) << what(path) << " " << lines.front().second.toStdString();
            break;
        case Outcome::Warns:
            EXPECT_NE(bitmap, nullptr) << what(path);
            EXPECT_EQ(lines, (std::vector<std::pair<int, QString>>{{1, name + kDamagedText}})) << what(path);
            EXPECT_NE(console.find("Damaged or incomplete file: "), std::string::npos) << what(path);
            break;
        case Outcome::TooLarge:
            EXPECT_EQ(bitmap, nullptr) << what(path);
            EXPECT_EQ(lines, (std::vector<std::pair<int, QString>>{{2, name + tooLargeText(file.size)}}))
                << what(path) << " " << (lines.empty() ? std::string() : lines.front().second.toStdString());
            break;
        case Outcome::Refused:
            EXPECT_EQ(bitmap, nullptr) << what(path);
            EXPECT_EQ(lines, (std::vector<std::pair<int, QString>>{{2, name + kRefusedText}})) << what(path);
            break;
        }
        const bool dropped = console.find("Damaged Exif data left out: ") != std::string::npos;
        EXPECT_EQ(dropped, exifDropped.count(what(path)) == 1) << what(path);
        if (bitmap)
            FreeImage_Unload(bitmap);
    }
    QLocale::setDefault(locale);
}

// Only checking a file of a format that is not opened already says so; a damaged file of an opened format
// passes the check (it is only read on loading).
TEST_F(DamagedCorpus, CheckingRefusesFormatsThatAreNotOpened) {
    struct Case {
        const char* name;
        bool passes;
    } cases[] = {{"image.sgi", false}, {"bomb_30000.jpg", true}, {"negative_height.hdr", true}};
    for (const Case& c : cases) {
        oktest::ModelProgressRecorder progress;
        CImageLoader loader(1);
        loader.addFile(kCorpus + QLatin1String(c.name), false);
        loader.loadAll();
        ASSERT_EQ(loader.m_bitmaps.size(), 1);
        EXPECT_EQ(loader.m_bitmaps[0] == CLoadThread::CheckedMarker(), c.passes) << c.name;
        int errors = 0;
        for (const oktest::RecordedMessage& m : progress.messages)
            errors += m.kind == 2 && m.text == QLatin1String(c.name) + QStringLiteral(": ") + kRefusedText;
        EXPECT_EQ(errors, c.passes ? 0 : 1) << c.name;
    }
}

// What each file shows in the metadata reader: the sound Exif and IPTC in full, the IPTC of a broken block
// as far as it fits, nothing of a dropped Exif segment.
TEST_F(DamagedCorpus, MetadataReaderShowsOnlyWhatFits) {
    struct Expect {
        const char* name;
        int model;
        const char* shown; // a text the model's table holds; null: the model has no table
    } expects[] = {
        {"exif_sound.jpg", FIMD_EXIF_MAIN, "Acme"},
        {"exif_65535_entries.jpg", FIMD_EXIF_MAIN, nullptr},
        {"exif_value_outside.jpg", FIMD_EXIF_MAIN, nullptr},
        {"exif_in_first_directory.jpg", FIMD_EXIF_MAIN, "Acme"},
        {"iptc_sound.tif", FIMD_IPTC, "bridge;river"},
        {"iptc_sound.tif", FIMD_IPTC, "Bridge at dusk"},
        {"iptc_junk_byte.tif", FIMD_IPTC, nullptr},
        {"iptc_past_end.tif", FIMD_IPTC, nullptr},
        {"iptc_block_outside.tif", FIMD_IPTC, nullptr},
    };
    std::map<QString, CExposure::MetadataMaps> read;
    for (const auto& [path, file] : files()) {
        FIBITMAP* stand = FreeImage_Allocate(1, 1, 24);
        CExposure picture;
        ASSERT_TRUE(picture.Open(path, stand));
        FreeImage_Unload(stand);
        testing::internal::CaptureStdout();
        read[QFileInfo(path).fileName()] = picture.Metadata();
        testing::internal::GetCapturedStdout();
    }
    for (const Expect& e : expects) {
        const CExposure::MetadataMaps& maps = read[QString::fromLatin1(e.name)];
        const QString table = maps.tables.value(e.model);
        if (e.shown)
            EXPECT_TRUE(table.contains(QString::fromLatin1(e.shown))) << e.name << " " << table.toStdString();
        else
            EXPECT_TRUE(table.isEmpty()) << e.name << " " << table.toStdString();
    }
}

// A series loads and develops each file that opens and holds no picture for one that is refused; a save
// takes each file as its master in every format that carries metadata.
TEST_F(DamagedCorpus, SeriesDevelopsAndSavesWithEachFileAsMaster) {
    oktest::KernelRecorder kernels;
    std::vector<quint16> px(32 * 24 * 3, 30000);
    int n = 0;
    for (const auto& [path, file] : files()) {
        const Outcome outcome = file.outcome;
        oktest::ModelProgressRecorder progress;
        {
            CExposureSeries series;
            VecSExp list;
            SExp entry;
            entry.path = path;
            list.append(entry);
            testing::internal::CaptureStdout();
            series.LoadExposures(list);
            testing::internal::GetCapturedStdout();
            const bool opens = outcome == Outcome::Opens || outcome == Outcome::Warns;
            ASSERT_EQ(series.m_exposures.size(), opens ? 1 : 0) << what(path);
            if (opens) {
                const CExposure* picture = series.m_exposures[0];
                EXPECT_NE(picture->m_pImage, nullptr) << what(path);
                EXPECT_GE(std::min(picture->m_iWidth, picture->m_iHeight), 500) << what(path);
            }
        }
        for (const char* ending : {".jpg", ".tif", ".tiff", ".tif32", ".png"}) {
            const QString out = dir_.path() + QStringLiteral("/out%1").arg(++n) + QLatin1String(ending);
            testing::internal::CaptureStdout();
            writeImageFile(out, px.data(), 90, false, 32, 24, path, nullptr);
            testing::internal::GetCapturedStdout();
            // A ".tif32" output is written as ".tif".
            const QString written = out.endsWith(QLatin1String(".tif32")) ? out.chopped(2) : out;
            EXPECT_TRUE(QFileInfo(written).isFile()) << what(path) << " as " << ending;
        }
    }
}

// The 30000 x 30000 header of a few hundred bytes is refused before a pixel is decoded: a child process
// opens it, and its peak memory grows by less than 200 MB.
TEST(DamagedHeader, HugeJpegIsRefusedBeforeDecoding) {
    const QByteArray path = QFile::encodeName(kCorpus + "bomb_30000.jpg");
    ASSERT_LT(QFileInfo(QString(kCorpus + "bomb_30000.jpg")).size(), 1024);
    fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        MP_LoadReport report;
        FIBITMAP* b = MP_LoadBitmap(FIF_JPEG, path.constData(), JPEG_ACCURATE | JPEG_EXIFROTATE, &report);
        getrusage(RUSAGE_SELF, &after);
        const long grownKb = after.ru_maxrss - before.ru_maxrss;
        const bool ok = b == nullptr && report.outcome == MP_LoadTooLarge && report.width == 30000 &&
                        report.height == 30000 && grownKb < 200 * 1024;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
