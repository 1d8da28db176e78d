// Damaged and unreadable pictures in the source folder: a cut JPEG, random bytes named like a JPEG and entries
// that cannot be read (a pipe, a dangling link) are skipped and listed with their reason, never processed or
// written; the end of every run, complete or cancelled, says how many results were written and how many
// files skipped. The run is started with the window's own button.
#include "batch_support.h"

#include "gui/batch/HDRBatchThreads.h"
#include "gui/widgets/hdr_progress.h"
#include "support/grab_dir.h"
#include "support/small_tmpfs.h"
#include "support/acting_user.h"
#include "support/png_claiming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTranslator>

#include <FreeImage.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace {

using oktest::BatchWindowFixture;
using oktest::waitUntil;
using oktest::writePicture;

// A JPEG of w x h full of fine detail, so that its data run well past the first 60 kB.
void writeDetailedJpeg(const QString& path, int w, int h) {
    FIBITMAP* bitmap = FreeImage_Allocate(w, h, 24);
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < 3 * w; ++x)
            row[x] = BYTE(random.bounded(256));
    }
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, bitmap, QFile::encodeName(path).constData(), JPEG_QUALITYSUPERB));
    FreeImage_Unload(bitmap);
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class BatchSkippedTest : public BatchWindowFixture {
protected:
    // Two sound JPEGs, the first 60 kB of a larger one, random bytes and a pipe and a dangling link named
    // like JPEGs; the skipped files by name with their reasons.
    std::map<QString, QString> fillDamagedFolder() {
        writePicture(file("sound1.jpg"), 600, 500, 1, FIF_JPEG);
        writePicture(file("sound2.jpg"), 600, 500, 2, FIF_JPEG);
        QTemporaryDir scratch;
        const QString whole = scratch.path() + "/whole.jpg";
        writeDetailedJpeg(whole, 900, 700);
        QFile wholeFile(whole);
        EXPECT_TRUE(wholeFile.open(QIODevice::ReadOnly));
        const QByteArray bytes = wholeFile.readAll();
        wholeFile.close();
        EXPECT_GT(bytes.size(), 200 * 1024);
        writeBytes(file("cut.jpg"), bytes.left(60 * 1024));
        QByteArray noise(40 * 1024, '\0');
        QRandomGenerator random(11);
        for (char& c : noise)
            c = char(random.bounded(256));
        writeBytes(file("random.jpg"), noise);
        // Unreadable for root too: the path is taken by a pipe without a writer, and by a link to nothing.
        EXPECT_EQ(::mkfifo(QFile::encodeName(file("pipe.jpg")).constData(), 0600), 0);
        EXPECT_TRUE(QFile::link(file("nowhere/missing.jpg"), file("gone.jpg")));
        // A picture whose header names more pixels than the largest the program opens.
        const std::vector<uint8_t> big = oktest::pngClaiming(20522, 34882);
        writeBytes(file("big.png"), QByteArray(reinterpret_cast<const char*>(big.data()), int(big.size())));
        return {
            {"big.png", QString::fromUtf8("Das Bild ist mit 20522 × 34882 Pixeln größer als das größte, das das "
                                          "Programm öffnet (715.827.882 Pixel)")},
            {"cut.jpg", QString::fromUtf8("Datei ist beschädigt oder unvollständig")},
            {"random.jpg", "Datei ist kein Bild"},
            {"pipe.jpg", "Datei kann nicht gelesen werden"},
            {"gone.jpg", "Datei kann nicht gelesen werden"},
        };
    }

    // The skipped list as file name -> reason.
    std::map<QString, QString> skippedShown() const {
        std::map<QString, QString> shown;
        for (int i = 0; i < window->skippedList()->count(); ++i) {
            const QString line = window->skippedList()->item(i)->text();
            const int colon = line.indexOf(": ");
            shown[line.left(colon)] = line.mid(colon + 2);
        }
        return shown;
    }

    void clickStart() {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QPushButton* start = window->startButton();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          start->mapTo(window.get(), start->rect().center()));
    }

    QStringList written() const { return QDir(target.path()).entryList(QDir::Files, QDir::Name); }
};

TEST_F(BatchSkippedTest, DamagedAndUnreadableFilesAreListedAndNeverWritten) {
    // Numbers are written as a German locale writes them.
    const QLocale locale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::map<QString, QString> expected = fillDamagedFolder();
    showIn(false);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(scan(source.path()));
    // Only the sound pictures become series; the others stand in the list with their reason.
    QStringList titles;
    for (HDRBatchExposureWidget* w : window->seriesWidgets())
        titles << w->title();
    EXPECT_EQ(titles, QStringList({"sound1_jpg", "sound2_jpg"}));
    EXPECT_EQ(skippedShown(), expected);
    EXPECT_TRUE(window->skippedList()->isVisible());
    oktest::keepGrab(window->grab(), "q6c-batch-skipped-list.png");

    window->targetEdit()->setText(target.path());
    clickStart();
    ASSERT_TRUE(waitUntil([this] { return !window->isRunning(); }, 300000));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(written(), QStringList({"sound1_jpg.jpg", "sound2_jpg.jpg"}));
    EXPECT_EQ(window->statusLabel()->text(), QString::fromUtf8("Fertig: 2 geschrieben, 5 übersprungen"));
    // The bar beside the summary of a finished run is full.
    EXPECT_EQ(window->progressBar()->value(), window->progressBar()->maximum());
    EXPECT_EQ(window->progressBar()->text(), "100%");
    EXPECT_EQ(skippedShown(), expected) << "the list stays in view after the run";
    oktest::keepGrab(window->grab(), "q6c-batch-summary.png");

    // A new entry starts afresh.
    window->sourceEdit()->setText(target.path());
    ASSERT_TRUE(waitUntil([this] { return !window->isLoading(); }));
    EXPECT_EQ(window->skippedList()->count(), 0);
    EXPECT_TRUE(window->skippedList()->isHidden());
    QLocale::setDefault(locale);
}

TEST_F(BatchSkippedTest, APictureCutAfterTheScanIsSkippedByTheRun) {
    writePicture(file("a.jpg"), 600, 500, 1, FIF_JPEG);
    QTemporaryDir scratch;
    writeDetailedJpeg(scratch.path() + "/b.jpg", 900, 700);
    ASSERT_TRUE(QFile::copy(scratch.path() + "/b.jpg", file("b.jpg")));
    showIn(false);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(scan(source.path()));
    ASSERT_EQ(window->seriesWidgets().size(), 2);
    // Between the scan and the run the file loses all but its first 60 kB.
    QFile whole(file("b.jpg"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray cut = whole.read(60 * 1024);
    whole.close();
    writeBytes(file("b.jpg"), cut);
    ASSERT_EQ(QFileInfo(file("b.jpg")).size(), 60 * 1024);
    window->targetEdit()->setText(target.path());
    clickStart();
    ASSERT_TRUE(waitUntil([this] { return !window->isRunning(); }, 300000));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(written(), QStringList({"a_jpg.jpg"}));
    EXPECT_EQ(skippedShown(), (std::map<QString, QString>{{"b.jpg", QString::fromUtf8("Datei ist beschädigt oder unvollständig")}}));
    EXPECT_EQ(window->statusLabel()->text(), QString::fromUtf8("Fertig: 1 geschrieben, 1 übersprungen"));
}

TEST_F(BatchSkippedTest, AResultThatCannotBeSavedIsListedWithTheWritersReason) {
    // The target is a small disk that is full: every result is skipped, and each skipped line gives the
    // writer's reason in its words, in German and in English.
    const oktest::SmallTmpfs disk(target.path() + "/disk", "size=1m");
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    disk.fill();
    writePicture(file("Wood.jpg"), 600, 500, 1, FIF_JPEG);
    writePicture(file("Lake.jpg"), 600, 500, 2, FIF_JPEG);
    struct Case {
        const char* locale;
        const char* reason;
        const char* summary;
    };
    const Case cases[] = {
        {"de_DE", "Ergebnis konnte nicht gespeichert werden: auf dem Datenträger ist kein Platz mehr frei",
         "Fertig: 0 geschrieben, 2 übersprungen"},
        {"en_GB", "The result could not be saved: the disk is full", "Finished: 0 written, 2 skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString(OK_SHIPPED_TRANSLATIONS) + "tarvik_" + c.locale));
        QCoreApplication::installTranslator(&translator);
        showIn(false);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(scan(source.path()));
        window->targetEdit()->setText(disk.path());
        clickStart();
        ASSERT_TRUE(waitUntil([this] { return !window->isRunning(); }, 300000));
        testing::internal::GetCapturedStdout();
        QCoreApplication::removeTranslator(&translator);
        const QString reason = QString::fromUtf8(c.reason);
        EXPECT_EQ(skippedShown(), (std::map<QString, QString>{{"Wood.jpg", reason}, {"Lake.jpg", reason}}));
        EXPECT_EQ(window->statusLabel()->text(), QString::fromUtf8(c.summary));
        window->close();
        window = std::make_unique<HDRBatchWindow>(nullptr, &dock, &presets, &host);
    }
}

TEST_F(BatchSkippedTest, ACancelledRunSaysWhatWasWrittenAndSkipped) {
    for (int i = 0; i < 3; ++i)
        writePicture(file(QString("c%1.jpg").arg(i)), 600, 500, i, FIF_JPEG);
    writeBytes(file("random.jpg"), QByteArray(5000, '\x5a'));
    showIn(false);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(scan(source.path()));
    ASSERT_EQ(window->skippedList()->count(), 1);
    window->targetEdit()->setText(target.path());
    // The progress window's button is pressed as soon as the first series is being prepared. The thread that
    // prepares it waits until the interface thread has taken the request, however late that thread gets to
    // it: a busy machine must not let a second series through before the cancel is seen.
    clickStart();
    ASSERT_TRUE(window->isRunning());
    HDRProgressThread* progress = HDRProgressThread::current();
    ASSERT_NE(progress, nullptr);
    const QMetaObject::Connection hook = QObject::connect(
        progress, &HDRProgressThread::sendMessage, window.get(),
        [this](SMessage m, f32) {
            if (m.text.startsWith("Bildvorbereitung:") && QThread::currentThread() != window->thread())
                QMetaObject::invokeMethod(
                    window.get(), [this] { window->progressCancelRequested(); }, Qt::BlockingQueuedConnection);
        },
        Qt::DirectConnection);
    ASSERT_TRUE(waitUntil([this] { return !window->isRunning(); }, 300000));
    testing::internal::GetCapturedStdout();
    QObject::disconnect(hook);
    EXPECT_EQ(written(), QStringList({"c2_jpg.jpg"}));
    EXPECT_EQ(window->statusLabel()->text(), QString::fromUtf8("Abgebrochen: 1 geschrieben, 1 übersprungen"));
    // A cancelled run never claims to be complete.
    EXPECT_LT(window->progressBar()->value(), window->progressBar()->maximum());
}

// The scan reads a picture in a folder the user may enter but not list (0711) as any other.
TEST(BatchScanRead, APictureInAFolderTheUserMayEnterButNotListIsRead) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("X"));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path() + "/X").constData(), 0711), 0);
    const QString photo = writePicture(dir.path() + "/X/photo.jpg", 64, 48, 1, FIF_JPEG);
    ASSERT_EQ(::chmod(QFile::encodeName(photo).constData(), 0644), 0);
    const oktest::ActingUser other(oktest::kOtherUser);
    ASSERT_TRUE(other.ok());
    HDRBatchLoadThread::Outcome outcome = HDRBatchLoadThread::Outcome::Unreadable;
    FIBITMAP* bitmap = HDRBatchLoadThread::loadForScan(photo, &outcome);
    EXPECT_EQ(outcome, HDRBatchLoadThread::Outcome::Loaded);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(bitmap), 64u);
    FreeImage_Unload(bitmap);
}

} // namespace
