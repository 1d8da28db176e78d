// Opening a picture once: what is kept (a regular file, through the links the link rule follows) and what is
// refused at once (a pipe, a device, a folder, another user's link where others may write), and that
// everything after reads the one descriptor, not the name. As a real second user: a picture in a folder he
// may enter but not list opens on every road that reads pictures (the load, the metadata read, a save's
// master file), and every refusal names its own cause in the user's language ("Datei ist kein Bild" is kept
// for a file whose content is no picture).
#include "model/exposure/CExposure.h"
#include "model/services/FolderHandle.h"
#include "model/services/PictureFile.h"
#include "model/threads/CImageLoader.h"
#include "test_exposure_support.h"
#include "test_metadata_files.h"

#include "../support/acting_user.h"
#include "../support/png_claiming.h"

#include "engine/image/mp_decoder.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTranslator>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using oktest::kOtherUser;
using oktest::kSavingUser;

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

using oktest::kSavingUser;


// A load thread's reading done on the calling thread, so that it reads with the calling thread's identity.
class ReadHere : public CLoadThread {
  public:
    using CLoadThread::CLoadThread;
    void readNow() { run(); }
    ~ReadHere() override {
        if (m_pBitmap && m_pBitmap != CheckedMarker())
            FreeImage_Unload(m_pBitmap);
    }
};

class LoadRefusalsTest : public testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "acting as another user needs root";
        oktest::startEngine(2);
        ASSERT_EQ(::chmod(pictureName(dir_.path()).constData(), 0755), 0);
        // X: the other user may enter it but not list it.
        ASSERT_EQ(::mkdir(pictureName(at("X")).constData(), 0711), 0);
        ASSERT_EQ(::chmod(pictureName(at("X")).constData(), 0711), 0);
        ASSERT_TRUE(oktest::writeJpeg(at("X/photo.jpg"), 48, 32, 90, oktest::cameraExif()));
        ASSERT_EQ(::chmod(pictureName(at("X/photo.jpg")).constData(), 0644), 0);
    }
    QString at(const QString& name) const { return dir_.path() + "/" + name; }

    QTemporaryDir dir_;
};

TEST_F(LoadRefusalsTest, APictureInAFolderTheUserMayEnterButNotListOpensOnEveryRoad) {
    const QString photo = at("X/photo.jpg");
    const oktest::ActingUser other(kOtherUser);
    ASSERT_TRUE(other.ok());
    // The folder cannot be listed by him, as the case needs.
    ASSERT_LT(::open(pictureName(at("X")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), 0);

    // The folder is held by its place; a name in it is found, its listing refused with its cause.
    QString problem;
    const FolderHandle folder = FolderHandle::open(at("X"), &problem);
    ASSERT_TRUE(folder.isValid()) << problem.toStdString();
    EXPECT_FALSE(folder.listable());
    struct stat st {};
    EXPECT_TRUE(folder.statAt("photo.jpg", &st));
    QByteArray bytes;
    EXPECT_TRUE(folder.readFile("photo.jpg", -1, &bytes, &problem)) << problem.toStdString();
    EXPECT_EQ(qint64(bytes.size()), qint64(st.st_size));
    EXPECT_TRUE(folder.entries(&problem).isEmpty());
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(problem, "Der Ordner kann nicht gelesen werden.");

    // The load.
    {
        oktest::ModelProgressRecorder recorder;
        ReadHere load(photo, true);
        load.readNow();
        ASSERT_NE(load.m_pBitmap, nullptr);
        EXPECT_EQ(FreeImage_GetWidth(load.m_pBitmap), 48u);
        EXPECT_TRUE(errorLines(recorder).empty());
    }
    // The check of a file chosen in the window.
    {
        ReadHere check(photo, false);
        check.readNow();
        EXPECT_EQ(check.m_pBitmap, CLoadThread::CheckedMarker());
    }
    // The metadata read.
    {
        CExposure picture;
        picture.m_filePath = photo;
        testing::internal::CaptureStdout();
        const CExposure::MetadataMaps maps = picture.Metadata();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(maps.titles.value(FIMD_EXIF_MAIN), "Exif - main info");
    }
    // The picture opened as every other road opens it (a save's master file, the batch's scan).
    const PictureFile file = PictureFile::open(photo, &problem);
    ASSERT_TRUE(file.isOpen()) << problem.toStdString();
    EXPECT_EQ(file.format(), FIF_JPEG);
}

// Each refusal as the load's line names it, in German and in English.
TEST_F(LoadRefusalsTest, ARefusedPictureNamesItsCauseInTheUsersLanguage) {
    ASSERT_EQ(::mkfifo(pictureName(at("pipe.jpg")).constData(), 0644), 0);
    ASSERT_TRUE(oktest::writeBytes(at("notes.txt"), {'n', 'o', 't', 'e', 's', '\n'}));
    ASSERT_EQ(::chmod(pictureName(at("notes.txt")).constData(), 0644), 0);
    ASSERT_TRUE(oktest::writeJpeg(at("private.jpg"), 16, 16));
    ASSERT_EQ(::chmod(pictureName(at("private.jpg")).constData(), 0600), 0);
    // A folder only its owner may enter, with a picture inside.
    ASSERT_EQ(::mkdir(pictureName(at("closed")).constData(), 0700), 0);
    ASSERT_TRUE(oktest::writeJpeg(at("closed/photo.jpg"), 16, 16));
    // A folder everybody may write (sticky), where a third user put a link to the picture.
    ASSERT_EQ(::mkdir(pictureName(at("shared")).constData(), 0700), 0);
    ASSERT_EQ(::chmod(pictureName(at("shared")).constData(), 01777), 0);
    ASSERT_EQ(::symlink(pictureName(at("X/photo.jpg")).constData(), pictureName(at("shared/photo.jpg")).constData()), 0);
    ASSERT_EQ(::lchown(pictureName(at("shared/photo.jpg")).constData(), kSavingUser, kSavingUser), 0);

    struct Case {
        const char* what;
        QString path;
        QString german;
        QString english;
    };
    const Case cases[] = {
        {"a misspelt name", at("phto.jpg"), "phto.jpg: Datei existiert nicht", "phto.jpg: File does not exist"},
        {"a pipe", at("pipe.jpg"), "pipe.jpg: Ist keine gewöhnliche Datei", "pipe.jpg: Is not a regular file"},
        {"another user's link", at("shared/photo.jpg"), "photo.jpg: Die Verknüpfung gehört einem anderen Benutzer",
         "photo.jpg: The link belongs to another user"},
        {"a folder he may not enter", at("closed/photo.jpg"), "photo.jpg: Der Ordner kann nicht gelesen werden",
         "photo.jpg: The folder cannot be read"},
        {"a file he may not read", at("private.jpg"), "private.jpg: Datei kann nicht gelesen werden",
         "private.jpg: File cannot be read"},
        {"a file under a name that is no folder", at("notes.txt/photo.jpg"),
         "photo.jpg: Der Ordner der Datei existiert nicht", "photo.jpg: The file's folder does not exist"},
        {"a file whose content is no picture", at("notes.txt"), "notes.txt: Datei ist kein Bild",
         "notes.txt: File is not an image"},
    };
    QTranslator english;
    ASSERT_TRUE(english.load(QString(OK_SHIPPED_TRANSLATIONS) + "tarvik_en_GB"));
    for (const bool inEnglish : {false, true}) {
        if (inEnglish)
            QCoreApplication::installTranslator(&english);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inEnglish ? " (English)" : " (German)"));
            oktest::ModelProgressRecorder recorder;
            {
                const oktest::ActingUser other(kOtherUser);
                ASSERT_TRUE(other.ok());
                for (const bool decode : {false, true}) {
                    ReadHere load(c.path, decode);
                    load.readNow();
                    EXPECT_EQ(load.m_pBitmap, nullptr);
                }
            }
            const QString expected = inEnglish ? c.english : c.german;
            EXPECT_EQ(errorLines(recorder), (std::vector<QString>{expected, expected}));
        }
    }
    QCoreApplication::removeTranslator(&english);
}

// A picture larger than the largest the program opens is refused with a text of its own naming its size and
// the largest (as a load takes it now), in German and in English; a picture within it whose memory cannot be
// had keeps the text that memory is short.
TEST_F(PictureFileTest, APictureLargerThanTheLargestIsRefusedNamingBothSizesNotMemory) {
    oktest::startEngine(2);
    const QString big = at("big.png");
    const QString small = at("small.jpg");
    ASSERT_TRUE(oktest::writeBytes(big, oktest::pngClaiming(20522, 34882)));
    ASSERT_TRUE(oktest::writeJpeg(small, 80, 60));
    // A decoder that allocates without end meets its memory bound soon.
    MP_DecoderLimits shortOfMemory;
    shortOfMemory.checkBytes = shortOfMemory.pixelMarginBytes = 16u << 20;
    struct Case {
        const char* what;
        QString path;
        uint64_t largest; // MP_LoadLimitPixels (0: the engine's own)
        MP_DecoderTrial trial;
        QString german;
        QString english;
    };
    const Case cases[] = {
        {"a PNG whose header names a picture just past the largest", big, 0, MP_TrialNone,
         "big.png: Das Bild ist mit 20522 × 34882 Pixeln größer als das größte, das das Programm öffnet "
         "(715.827.882 Pixel)",
         "big.png: At 20522 × 34882 pixels the picture is larger than the largest the program opens "
         "(715,827,882 pixels)"},
        {"a JPEG past a lower largest", small, 4000, MP_TrialNone,
         "small.jpg: Das Bild ist mit 80 × 60 Pixeln größer als das größte, das das Programm öffnet (4.000 Pixel)",
         "small.jpg: At 80 × 60 pixels the picture is larger than the largest the program opens (4,000 pixels)"},
        {"a JPEG within the largest whose decoding runs out of memory", small, 0, MP_TrialAllocateForever,
         "small.jpg: Es steht nicht genügend Arbeitsspeicher zur Verfügung.",
         "small.jpg: There is not enough memory available."},
    };
    QTranslator english;
    ASSERT_TRUE(english.load(QString(OK_SHIPPED_TRANSLATIONS) + "tarvik_en_GB"));
    const QLocale locale;
    for (const bool inEnglish : {false, true}) {
        // Numbers are written as the user's locale writes them.
        QLocale::setDefault(inEnglish ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                      : QLocale(QLocale::German, QLocale::Germany));
        if (inEnglish)
            QCoreApplication::installTranslator(&english);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inEnglish ? " (English)" : " (German)"));
            oktest::ModelProgressRecorder recorder;
            MP_LoadLimitPixels(c.largest);
            MP_LoadSetDecoderLimits(c.trial == MP_TrialNone ? nullptr : &shortOfMemory);
            // A trial asks for the decoder that runs the tests' trials.
            MP_LoadSetDecoderProgram(c.trial == MP_TrialNone ? nullptr : OK_TRIAL_DECODER, true);
            MP_LoadSetDecoderTrial(c.trial, true);
            testing::internal::CaptureStdout();
            {
                ReadHere load(c.path, true);
                load.readNow();
                EXPECT_EQ(load.m_pBitmap, nullptr);
            }
            testing::internal::GetCapturedStdout();
            MP_LoadSetDecoderTrial(MP_TrialNone);
            MP_LoadSetDecoderProgram(nullptr);
            MP_LoadSetDecoderLimits(nullptr);
            MP_LoadLimitPixels(0);
            EXPECT_EQ(errorLines(recorder), (std::vector<QString>{inEnglish ? c.english : c.german}));
        }
    }
    QCoreApplication::removeTranslator(&english);
    QLocale::setDefault(locale);
}

} // namespace
