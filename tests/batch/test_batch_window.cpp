// The batch window: box titles and output names, the two modes, the reset, the engine flags around a show
// and the folder a show starts in.
#include "batch_support.h"

#include "gui/batch/HDRBatchThreads.h"
#include "support/acting_user.h"
#include "support/grab_dir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using oktest::BatchWindowFixture;

// Only the last dot parts the name, and an underscore takes its place: "a.b.c" keeps its first dot
// and becomes "a.b_c". Without a dot the whole name serves as base and as extension, hence
// "noext_noext"; a name that begins with its only dot has an empty base, hence "_hidden".
TEST(BatchNames, BoxTitleJoinsBaseAndExtension) {
    const struct {
        const char* file;
        const char* title;
    } cases[] = {{"IMG_0815.CR2", "IMG_0815_CR2"}, {"a.b.c", "a.b_c"}, {"noext", "noext_noext"}, {".hidden", "_hidden"}};
    for (const auto& c : cases)
        EXPECT_EQ(HDRBatchExposureWidget::titleForFileName(c.file), QString(c.title)) << c.file;
}

// The path asked for depends on what lies in the folder at that moment: first the plain name, then
// the suffixes _0, _1 and so on until one is free. The test therefore creates each returned name
// before it asks again.
TEST(BatchNames, AnExistingResultIsNeverOverwritten) {
    QTemporaryDir folder;
    const QString dir = folder.path();
    EXPECT_EQ(HDRBatchProcessThread::outputPath(dir, "IMG_0815_CR2", ".jpg"), dir + "/IMG_0815_CR2.jpg");
    // Opening for writing creates an empty file, and the temporary QFile closes it at once. Its
    // being there is enough to occupy the name; the content plays no part.
    QFile(dir + "/IMG_0815_CR2.jpg").open(QIODevice::WriteOnly);
    const QString first = HDRBatchProcessThread::outputPath(dir, "IMG_0815_CR2", ".jpg");
    EXPECT_EQ(first, dir + "/IMG_0815_CR2_0.jpg");
    QFile(first).open(QIODevice::WriteOnly);
    EXPECT_EQ(HDRBatchProcessThread::outputPath(dir, "IMG_0815_CR2", ".jpg"), dir + "/IMG_0815_CR2_1.jpg");
    // Another extension has its own names.
    EXPECT_EQ(HDRBatchProcessThread::outputPath(dir, "IMG_0815_CR2", ".png"), dir + "/IMG_0815_CR2.png");
}

// In a sticky folder everyone may write, another user's link at a result name, pointing nowhere or at
// a folder, occupies the name as a file does: the next name is taken, never the link.
TEST(BatchNames, ALinkAtAResultNameIsPassedOverLikeAFile) {
    QTemporaryDir folder;
    const QString dir = folder.path();
    // QTemporaryDir makes a folder for its owner alone. Without the wider mode the second user
    // could not create the links below.
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 01777), 0);
    const struct {
        const char* name;
        const char* pointsTo;
    } links[] = {{"IMG_0815_CR2.jpg", "/nonexistent/IMG_0815_CR2.jpg"},
                 {"IMG_0815_CR2_0.jpg", "gone.jpg"},
                 {"IMG_0815_CR2_1.jpg", "/"}};
    {
        // The block bounds the life of this object, so the links are made while it exists and the
        // name lookups come after it is gone.
        oktest::ActingUser other(oktest::kOtherUser);
        ASSERT_TRUE(other.ok());
        for (const auto& l : links)
            ASSERT_EQ(::symlink(l.pointsTo, QFile::encodeName(dir + "/" + l.name).constData()), 0) << l.name;
    }
    // The three links hold the plain name, _0 and _1, so _2 is the first free one. A check that
    // follows links would take the two dangling ones for free names.
    EXPECT_EQ(HDRBatchProcessThread::outputPath(dir, "IMG_0815_CR2", ".jpg").toStdString(),
              (dir + "/IMG_0815_CR2_2.jpg").toStdString());
    // The user's own dangling link occupies its name as well.
    ASSERT_EQ(::symlink("gone.jpg", QFile::encodeName(dir + "/IMG_0815_CR2_2.jpg").constData()), 0);
    EXPECT_EQ(HDRBatchProcessThread::outputPath(dir, "IMG_0815_CR2", ".jpg").toStdString(),
              (dir + "/IMG_0815_CR2_3.jpg").toStdString());
}

// The estimate is the mean time per finished picture times the pictures left: 30000 ms for 1 of 4
// leaves 3 x 30 s, "1 Minute 30 Sekunden". Parts that are zero are left out, which leaves a
// trailing space after whole minutes. Fractions are cut, so 1500 ms gives 1 second, and 400 ms
// gives no estimate at all, as does a finished batch.
TEST(BatchNames, DoneMessageEstimatesTheRemainingTime) {
    const struct {
        int done, ticked;
        double totalMs;
        const char* text;
    } cases[] = {
        {1, 4, 30000.0, "1/4 abgeschlossen - geschätze Restzeit: 1 Minute 30 Sekunden"},
        {2, 4, 60000.0, "2/4 abgeschlossen - geschätze Restzeit: 1 Minute "},
        {3, 4, 90000.0, "3/4 abgeschlossen - geschätze Restzeit: 30 Sekunden"},
        {4, 4, 120000.0, "4/4 abgeschlossen"},
        {1, 9, 30000.0, "1/9 abgeschlossen - geschätze Restzeit: 4 Minuten "},
        {1, 2, 1500.0, "1/2 abgeschlossen - geschätze Restzeit: 1 Sekunde"},
        {1, 2, 400.0, "1/2 abgeschlossen"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HDRBatchProcessThread::doneMessage(c.done, c.ticked, c.totalMs), QString::fromUtf8(c.text));
}

using BatchWindowTest = BatchWindowFixture;

// Both modes share one window, so each case checks that what belongs to the other mode is hidden.
// The browser's list is the taller one, by 140 at a main window height of 1000 and by 100 at 600.
TEST_F(BatchWindowTest, ModesShowTheirControlsAndSizeTheListByTheMainWindow) {
    const struct {
        bool browser;
        int mainHeight;
        int listHeight;
    } cases[] = {{false, 1000, 560}, {true, 1000, 700}, {false, 600, 315}, {true, 600, 415}};
    for (const auto& c : cases) {
        // Set before the show, as the list height checked below is the one the window has once it
        // is shown.
        host.height = c.mainHeight;
        showIn(c.browser);
        EXPECT_EQ(window->windowTitle(), c.browser ? "Bilddaten-Browser" : "Stapelverarbeitung");
        for (QWidget* w : std::initializer_list<QWidget*>{window->processingGroup(), window->targetGroup(),
                                                          window->statusLabel(), window->defaultButton(),
                                                          window->cancelButton(), window->startButton()})
            EXPECT_EQ(w->isVisible(), !c.browser) << c.browser;
        EXPECT_EQ(window->closeButton()->isVisible(), c.browser);
        EXPECT_EQ(window->closeButton()->text(), "Batchbutton Beenden");
        EXPECT_EQ(window->seriesArea()->height(), c.listHeight) << c.mainHeight << " " << c.browser;
        EXPECT_EQ(window->sourceEdit()->width(), c.browser ? 627 : 200);
        oktest::keepGrab(window->grab(),
                         QString("b1-window-%1-%2.png").arg(c.browser ? "browser" : "batch").arg(c.mainHeight));
        // Closing ends the turn, so the next mode starts from a closed window and not from a
        // switch within an open one.
        window->close();
    }
}

TEST_F(BatchWindowTest, FormatsStandInOrderAndTheResetRestoresTheStart) {
    const QStringList texts = {"TIF 8-Bit (*.tif)", "Jpeg 8-Bit (*.jpg)", "TIFF 16-Bit (*.tiff)", "PNG 16-Bit (*.png)",
                               "Jpeg 16-Bit (*.jp2)"};
    const QStringList data = {".tif", ".jpg", ".tiff", ".png", ".jp2"};
    // An assertion that ends the test, because the loop below indexes the entries up to 4.
    ASSERT_EQ(window->formatCombo()->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(window->formatCombo()->itemText(i), texts[i]);
        EXPECT_EQ(window->formatCombo()->itemData(i).toString(), data[i]);
    }
    EXPECT_FALSE(window->recursiveCheck()->isChecked()) << "unticked at construction";

    showIn(false);
    // Each control is first moved away from what the reset should give, so a control that the
    // reset forgets shows up. The reset is not the state at construction: it ticks the recursive
    // box, which starts unticked, and picks ".jpg", the second format and not the first.
    window->sourceEdit()->setText(source.path());
    window->targetEdit()->setText(target.path());
    window->formatCombo()->setCurrentIndex(3);
    window->recursiveCheck()->setChecked(false);
    window->startButton()->setEnabled(false);
    window->startButton()->setText("x");
    // Changed after the show, so the match further down proves that the reset reads the dock's
    // preset anew.
    dock.current = "HDR Preset Kontrast";
    window->defaultClicked();
    EXPECT_TRUE(window->sourceEdit()->text().isEmpty());
    EXPECT_TRUE(window->targetEdit()->text().isEmpty());
    EXPECT_TRUE(window->recursiveCheck()->isChecked());
    EXPECT_EQ(window->formatCombo()->currentData().toString(), ".jpg");
    EXPECT_EQ(window->statusLabel()->text(), QString::fromUtf8("Bitte gültigen Quell & Zielordner wählen..."));
    EXPECT_EQ(window->startButton()->text(), "Starten");
    EXPECT_TRUE(window->startButton()->isEnabled());
    EXPECT_EQ(window->hdrPresetCombo()->currentText(), "HDR Preset Kontrast") << "follows the dock's preset";
    EXPECT_EQ(window->presetCombo()->currentIndex(), 0);
    EXPECT_EQ(window->presetCombo()->count(), 2) << "the presets dock's tile titles";
}

// Two passes are needed. Starting from 1 shows that the show clears the flags and the close sets
// them again; starting from 0 shows that the close undoes the panorama mode ticked meanwhile.
TEST_F(BatchWindowTest, ShowAndCloseRestoreTheEngineFlags) {
    // Whatever the panorama check box said, the four values come back as they were.
    for (int before : {0, 1}) {
        MP_UI_SetPanoramaMode(before);
        MP_UI_SetTimingLog(before);
        MP_UI_SetTMMultiple(before);
        host.structure = before ? 7 : 0;
        showIn(false);
        EXPECT_EQ(MP_UI_GetBatchMode(), 1);
        EXPECT_EQ(MP_UI_GetPanoramaMode(), 0);
        EXPECT_EQ(MP_UI_GetTimingLog(), 0);
        EXPECT_EQ(MP_UI_GetTMMultiple(), 0);
        EXPECT_EQ(host.structure, 0);
        EXPECT_FALSE(window->panoramaCheck()->isChecked());
        // The user ticks the panorama mode while the window is open.
        window->panoramaCheck()->click();
        // The click reaches the engine at once, without waiting for a start of the batch.
        EXPECT_EQ(MP_UI_GetPanoramaMode(), 1);
        window->close();
        EXPECT_EQ(MP_UI_GetPanoramaMode(), before);
        EXPECT_EQ(MP_UI_GetTimingLog(), before);
        EXPECT_EQ(MP_UI_GetTMMultiple(), before);
        EXPECT_EQ(host.structure, before ? 7 : 0);
        EXPECT_EQ(MP_UI_GetBatchMode(), 0);
    }
    // The flags belong to the engine and not to the window, and the last pass leaves them at 1.
    // They are cleared here so that later tests do not inherit them.
    MP_UI_SetPanoramaMode(0);
    MP_UI_SetTimingLog(0);
    MP_UI_SetTMMultiple(0);
}

TEST_F(BatchWindowTest, InfoTextIsShownWhileOpenAndGivenBackAfter) {
    host.info = "main text";
    showIn(true);
    EXPECT_EQ(host.saved, "main text");
    EXPECT_EQ(host.info, "HDRBatchWindowBrowser Infotext orvane");
    window->close();
    EXPECT_EQ(host.info, "main text");
}

// Three shows of the same window check the order of choice: the dropped folder, then the default
// image folder, then none in batch mode. Both folders are set before the first show, so that the
// dropped one has to win.
TEST_F(BatchWindowTest, ABrowserStartsInTheDroppedFolderBeforeTheDefaultImageFolder) {
    QTemporaryDir other;
    oktest::writePicture(file("a.jpg"), 600, 500);
    host.imagePath = other.path();
    window->setDroppedPath(source.path());
    testing::internal::CaptureStdout();
    showIn(true);
    EXPECT_EQ(window->sourceEdit()->text(), source.path());
    EXPECT_EQ(window->scannedFolder(), source.path());
    window->close();
    // The dropped folder is used once; the next browser starts in the default image folder.
    showIn(true);
    EXPECT_EQ(window->sourceEdit()->text(), other.path());
    window->close();
    // The batch mode has no start folder.
    showIn(false);
    EXPECT_TRUE(window->sourceEdit()->text().isEmpty());
    window->close();
    // Ends the capture begun before the first show and drops what was printed meanwhile.
    testing::internal::GetCapturedStdout();
}

} // namespace
