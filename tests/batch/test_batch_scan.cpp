// The folder scan, the loading one file after another, the series boxes and the preview pass.
#include "batch_support.h"

#include "gui/batch/HDRBatchThreads.h"
#include "model/exposure/CExposure.h"
#include "support/main_window_double.h"
#include "support/grab_dir.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <FreeImage.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

using oktest::BatchWindowFixture;
using oktest::waitUntil;
using oktest::writePicture;

using BatchScanTest = BatchWindowFixture;

// An ASSERT inside `run` leaves only that function, so the capture is ended here even when a check
// in it fails.
std::string captured(const std::function<void()>& run) {
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

TEST_F(BatchScanTest, ExtensionFilterIgnoresCaseAndCountsItsLines) {
    writePicture(file("photo.JPG"), 600, 500, 1, FIF_JPEG);
    QFile notes(file("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("text");
    notes.close();
    // The file holds a TIFF picture under a RAW extension: the count depends on the name alone.
    // With photo.JPG it makes 2 of the 3 files that pass.
    writePicture(file("raw.NEF"), 600, 500, 2, FIF_TIFF);
    showIn(false);
    const std::string out = captured([&] { ASSERT_TRUE(scan(source.path())); });
    EXPECT_NE(out.find("LoadPath: " + source.path().toStdString() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Batchfiles before Extension Filter: 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Batchfiles after Extension Filter: 2\n"), std::string::npos) << out;
}

TEST_F(BatchScanTest, RecursionSortsByTheLowerCaseFullPathAndTheLastFileStandsOnTop) {
    QDir(source.path()).mkpath("Sub");
    writePicture(file("b.png"), 600, 500, 1);
    writePicture(file("Sub/a.png"), 600, 500, 2);
    writePicture(file("C.png"), 600, 500, 3);
    writePicture(file("a.png"), 600, 500, 4);
    showIn(false);
    // Switched off before the source is entered, so that the first scan is already the flat one.
    window->recursiveCheck()->setChecked(false);
    captured([&] { ASSERT_TRUE(scan(source.path())); });
    // Without recursion only the folder's own files, sorted by name (upper case first).
    QStringList titles;
    for (HDRBatchExposureWidget* w : window->seriesWidgets())
        titles << w->title();
    // Plain character order puts "C" (67) before "a" (97). The recursive scan below compares
    // lower-case paths and gives a different order for the same files.
    EXPECT_EQ(titles, QStringList({"C_png", "a_png", "b_png"}));

    captured([&] {
        // The click alone starts a new scan of the folder already entered; the source text is not
        // touched.
        window->recursiveCheck()->click();
        ASSERT_TRUE(waitUntil([this] { return !window->isLoading() && window->previewsDone(); }));
    });
    QStringList paths;
    for (HDRBatchExposureWidget* w : window->seriesWidgets()) {
        w->collectFiles();
        // The folder name is added because two files are called a.png. value(0) gives an empty
        // entry for an empty list, so a box without files fails the comparison and does not crash.
        paths << QFileInfo(w->fileList().value(0).path).fileName() + "@" +
                     QFileInfo(w->fileList().value(0).path).dir().dirName();
    }
    const QString root = QDir(source.path()).dirName();
    // In lower case the paths end in a.png, b.png, c.png and sub/a.png. "s" sorts after "c", so
    // the file in the subfolder comes last although its own name starts with "a".
    EXPECT_EQ(paths, QStringList({"a.png@" + root, "b.png@" + root, "C.png@" + root, "a.png@Sub"}));
    // The newest series stands at the top of the list.
    const QList<HDRBatchExposureWidget*> shown = window->seriesArea()->widget()->findChildren<HDRBatchExposureWidget*>();
    ASSERT_EQ(shown.size(), 4);
    // findChildren() says nothing about the place on screen, so the top box is found by the
    // smallest y.
    HDRBatchExposureWidget* top = nullptr;
    for (HDRBatchExposureWidget* w : shown)
        if (!top || w->y() < top->y())
            top = w;
    EXPECT_EQ(top, window->seriesWidgets().last());
    EXPECT_EQ(window->imagesGroup()->title(), "Bilder: 4");
}

TEST_F(BatchScanTest, TenFilesLoadOneAfterAnotherAndSmallOrUnreadableOnesLeaveNoTrace) {
    for (int i = 0; i < 10; ++i)
        writePicture(file(QString("p%1.png").arg(i)), 520, 500, i);
    // This file and broken.jpg pass the extension filter and are dropped only on loading: one is
    // too small, the other is no picture. The ten others are 520 x 500 and stay.
    writePicture(file("small.png"), 400, 300, 5);
    QFile broken(file("broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    showIn(false);
    // The bar's steps: the preview pass may begin within the same event round that ends loading.
    std::vector<int> steps;
    QObject stepsReceiver; // ends the connection before `steps` goes
    // A direct call on the interface thread, so `steps` gets each value in the order the bar shows
    // it, with none left out between two checks.
    QObject::connect(window->progressBar(), &QProgressBar::valueChanged, &stepsReceiver,
                     [&steps](int v) { steps.push_back(v); });
    window->sourceEdit()->setText(source.path());
    // At no moment do two load threads run.
    int mostRunning = 0;
    captured([&] {
        // The condition is used as a sampler: each round counts the running threads, and the
        // highest count is kept for the check below.
        waitUntil([&] {
            int running = 0;
            // A thread that has published its result only has its return left: it loads nothing.
            for (HDRBatchLoadThread* t : window->findChildren<HDRBatchLoadThread*>())
                running += t->isRunning() && !t->m_doneFence.waitedFor() ? 1 : 0;
            mostRunning = std::max(mostRunning, running);
            return !window->isLoading();
        });
    });
    EXPECT_LE(mostRunning, 1);
    ASSERT_TRUE(waitUntil([this] { return window->previewsDone(); }));
    const auto firstPreview = std::find_if(steps.begin(), steps.end(), [](int v) { return v > 80; });
    // The next line reads the step before this one, so it must not be the first.
    ASSERT_NE(firstPreview, steps.begin());
    EXPECT_EQ(*(firstPreview - 1), 80) << "loading ends at 80";
    EXPECT_EQ(window->progressBar()->value(), 100);
    ASSERT_EQ(window->seriesWidgets().size(), 10);
    // The titles show that the list follows the sorted file names, and that the dropped files left
    // no gap.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(window->seriesWidgets()[i]->title(), QString("p%1_png").arg(i));
    EXPECT_EQ(window->statusLabel()->text(), "Bilder anpassen oder Berechnung starten");
}

TEST_F(BatchScanTest, AFolderWithoutPicturesSaysSo) {
    QFile notes(file("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    showIn(false);
    captured([&] {
        window->sourceEdit()->setText(source.path());
        ASSERT_TRUE(waitUntil([this] { return !window->isLoading(); }));
    });
    EXPECT_EQ(window->statusLabel()->text(), QString::fromUtf8("Der Quellordner enthält keine Bilddateien."));
    EXPECT_TRUE(window->seriesWidgets().isEmpty());
    // A relative or missing folder empties the list.
    window->sourceEdit()->setText("relative/folder");
    // Checked without waiting: an entry that is no valid folder is turned down within setText()
    // itself, and no scan has to end first.
    EXPECT_EQ(window->statusLabel()->text(), QString::fromUtf8("Bitte gültigen Quell & Zielordner wählen..."));
    EXPECT_TRUE(window->scannedFolder().isEmpty());
}

TEST_F(BatchScanTest, ABoxShowsItsPictureAndItsResult) {
    writePicture(file("one.png"), 600, 500, 3);
    showIn(false);
    captured([&] { ASSERT_TRUE(scan(source.path())); });
    ASSERT_EQ(window->seriesWidgets().size(), 1);
    HDRBatchExposureWidget* box = window->seriesWidgets()[0];
    // With a single picture, thumbnail 0 shows it in a frame, 1 is visible but empty, 2 is hidden,
    // and those from 3 on are visible, empty and without a frame.
    EXPECT_FALSE(box->thumbnail(0)->pixmap().isNull());
    EXPECT_EQ(box->thumbnail(0)->lineWidth(), 2);
    EXPECT_TRUE(box->thumbnail(1)->pixmap().isNull());
    EXPECT_FALSE(box->thumbnail(1)->isHidden());
    EXPECT_TRUE(box->thumbnail(2)->isHidden());
    for (int k = 3; k < HDRBatchExposureWidget::kThumbnails; ++k) {
        EXPECT_TRUE(box->thumbnail(k)->pixmap().isNull()) << k;
        EXPECT_FALSE(box->thumbnail(k)->isHidden()) << k;
        EXPECT_EQ(box->thumbnail(k)->lineWidth(), 0) << k;
    }
    EXPECT_FALSE(box->resultLabel()->pixmap().isNull());
    EXPECT_TRUE(box->isReady());
    // The mark is on the series itself, so code that gets only the series can tell it from one of
    // the project.
    EXPECT_TRUE(box->series()->m_bBatchSeries);
    oktest::keepGrab(window->grab(), "b1-window-one-box.png");
}

TEST_F(BatchScanTest, ContextMenuFollowsReadinessAndMode) {
    const struct {
        bool ready, browser;
        // The count includes the separator: a ready box outside browser mode has open, separator,
        // deactivate and remove, which makes 4.
        int entries; // -1 stands for the separator
        // Positions in byIndex below: 0 opens, 1 deactivates, 2 removes. A box that is not ready
        // offers only 1, and in browser mode nothing at all.
        std::vector<int> expected;
    } cases[] = {
        {true, false, 4, {0, -1, 1, 2}},
        {true, true, 2, {0, -1}},
        {false, false, 1, {1}},
        {false, true, 0, {}},
    };
    for (const auto& c : cases) {
        HDRBatchExposureWidget box(c.browser);
        box.setReady(c.ready);
        const QList<QAction*> actions = box.menuActions();
        ASSERT_EQ(actions.size(), c.entries);
        const QAction* byIndex[3] = {box.openAction(), box.deactivateAction(), box.removeAction()};
        // A separator appears in menuActions() as a null pointer, so code that walks the list has
        // to check for it.
        for (int i = 0; i < c.entries; ++i)
            EXPECT_EQ(actions[i], c.expected[i] < 0 ? nullptr : byIndex[c.expected[i]]) << c.ready << c.browser << i;
        EXPECT_EQ(box.isCheckable(), !c.browser);
    }
    EXPECT_EQ(HDRBatchExposureWidget(false).openAction()->text(), QString::fromUtf8("Als Projekt öffnen"));
}

TEST_F(BatchScanTest, HoverPreviewAppearsOnlyWhenReadyAboveTheThumbnail) {
    writePicture(file("one.png"), 600, 500, 3);
    showIn(false);
    captured([&] { ASSERT_TRUE(scan(source.path())); });
    HDRBatchExposureWidget* box = window->seriesWidgets()[0];
    QLabel* preview = window->hoverPreview();

    box->setReady(false);
    // The signal is sent directly, so the test does not depend on where the real mouse pointer
    // stands.
    emit box->thumbnail(0)->entered();
    EXPECT_TRUE(preview->isHidden());

    box->setReady(true);
    emit box->thumbnail(0)->entered();
    ASSERT_TRUE(preview->isVisible());
    const QPixmap shown = box->thumbnail(0)->pixmap();
    EXPECT_EQ(preview->size(), shown.size()) << "the render's own size";
    const QPoint label = box->thumbnail(0)->mapToGlobal(QPoint(0, 0));
    // Centred over the thumbnail: at x = 100 with a width of 80, a preview 200 wide starts at 100
    // + 40 - 100 = 40.
    EXPECT_EQ(preview->x(), label.x() + box->thumbnail(0)->width() / 2 - preview->width() / 2);
    // The preview's lower edge stays 10 pixels above the thumbnail: at y = 300, a preview 150 high
    // starts at 300 - 150 - 10 = 140.
    EXPECT_EQ(preview->y(), label.y() - preview->height() - 10);
    emit box->thumbnail(0)->left();
    EXPECT_TRUE(preview->isHidden());
    // An empty thumbnail shows nothing.
    emit box->thumbnail(1)->entered();
    EXPECT_TRUE(preview->isHidden());
}

TEST_F(BatchScanTest, RemovingASeriesHidesItsBoxAndLowersTheCount) {
    writePicture(file("a.png"), 600, 500, 1);
    writePicture(file("b.png"), 600, 500, 2);
    showIn(false);
    captured([&] { ASSERT_TRUE(scan(source.path())); });
    EXPECT_EQ(window->imagesGroup()->title(), "Bilder: 2");
    HDRBatchExposureWidget* box = window->seriesWidgets()[0];
    box->removeAction()->trigger();
    EXPECT_TRUE(box->isHidden());
    EXPECT_FALSE(box->isChecked());
    // The box gives up its series but stays in the list, so code that walks seriesWidgets() must
    // expect a null series. The other boxes keep their indexes.
    EXPECT_EQ(box->series(), nullptr);
    EXPECT_EQ(window->seriesWidgets().size(), 2) << "the box stays in the list";
    EXPECT_EQ(window->imagesGroup()->title(), "Bilder: 1");
    // Deactivating only takes the tick away, while removing also hides the box and drops its
    // series.
    window->seriesWidgets()[1]->deactivateAction()->trigger();
    EXPECT_FALSE(window->seriesWidgets()[1]->isChecked());
}

TEST_F(BatchScanTest, BatchSeriesLeaveTheProjectUnmodified) {
    // Created before the scan, so that a call to mark the project as modified during loading would
    // be counted here.
    oktest::RecordingMainWindow mainWindow;
    writePicture(file("a.png"), 600, 500, 1);
    showIn(false);
    captured([&] { ASSERT_TRUE(scan(source.path())); });
    ASSERT_EQ(window->seriesWidgets().size(), 1);
    EXPECT_EQ(mainWindow.modified, 0);
}

TEST_F(BatchScanTest, ARescanDuringThePreviewPassNeverPreviewsAStaleIndex) {
    QTemporaryDir second;
    for (int i = 0; i < 6; ++i)
        writePicture(file(QString("p%1.png").arg(i)), 600, 500, i);
    writePicture(second.path() + "/only.png", 600, 500, 9);
    showIn(false);
    captured([&] {
        window->sourceEdit()->setText(source.path());
        // Waits for loading only and not for previewsDone(), so the second folder is entered while
        // previews of the six pictures may still be due.
        ASSERT_TRUE(waitUntil([this] { return !window->isLoading(); }));
        // The pass has begun; the user points the window elsewhere.
        window->sourceEdit()->setText(second.path());
        ASSERT_TRUE(waitUntil([this] { return !window->isLoading() && window->previewsDone(); }));
    });
    ASSERT_EQ(window->seriesWidgets().size(), 1);
    // Indexes of older passes and outside the list are ignored; the bar does not move past the list.
    window->progressBar()->setValue(0);
    // Index 5 was valid in the first list of six but lies outside the new list of one. The bar was
    // set to 0 beforehand, so a single step would show.
    window->calculatePreview(5, 1);
    window->calculatePreview(7, 1000000);
    EXPECT_EQ(window->progressBar()->value(), 0);
}

TEST_F(BatchScanTest, TheWindowTakesALoadResultWithoutWaitingForTheThreadToEnd) {
    // On a busy machine an idle-priority load thread may get no core for a long time after its signal; the
    // window must not wait for it there, or it freezes. Here every thread lingers after its signal until the
    // window has handled all three files.
    for (int i = 0; i < 3; ++i)
        writePicture(file(QString("p%1.png").arg(i)), 520, 500, i);
    // The gate starts without permits, so each load thread waits in the hook until release(3)
    // hands out one permit per file.
    QSemaphore gate;
    std::atomic<int> lingering{0};
    // The hook runs in the load threads and refers to local variables of this test. It must be
    // taken out, and the threads ended, before these go out of scope.
    HDRBatchLoadThread::setAfterRunEndedHook([&] {
        ++lingering;
        // The limit of 5 seconds keeps a window that does wait for the thread from hanging
        // forever: the thread goes on, and the check fails instead.
        gate.tryAcquire(1, 5000);
        --lingering;
    });
    showIn(false);
    bool handledWhileLingering = false;
    captured([&] {
        window->sourceEdit()->setText(source.path());
        ASSERT_TRUE(waitUntil([this] { return !window->isScanning() && !window->isLoading(); }));
        // Read before the gate opens. A thread still held at this moment proves that the window
        // had handled all results without waiting for its end.
        handledWhileLingering = lingering.load() > 0;
        gate.release(3);
        window->stopLoading();
    });
    HDRBatchLoadThread::setAfterRunEndedHook(nullptr);
    EXPECT_TRUE(handledWhileLingering);
    EXPECT_EQ(window->seriesWidgets().size(), 3);
    EXPECT_TRUE(window->findChildren<HDRBatchLoadThread*>().isEmpty());
}

TEST_F(BatchScanTest, StoppingDuringLoadingFreesEveryBitmap) {
    for (int i = 0; i < 4; ++i)
        writePicture(file(QString("p%1.png").arg(i)), 1200, 1000, i);
    showIn(false);
    captured([&] {
        window->sourceEdit()->setText(source.path());
        // The folder is listed; let the first load thread finish without handling its result, then stop.
        ASSERT_TRUE(waitUntil([this] { return !window->isScanning(); }));
        // Sleeping blocks the interface thread, so no events are handled and a result that arrives
        // meanwhile stays queued when stopLoading() is called.
        QThread::msleep(200);
        window->stopLoading();
    });
    EXPECT_FALSE(window->isLoading());
    EXPECT_TRUE(window->findChildren<HDRBatchLoadThread*>().isEmpty());
    // Late results of the stopped scan are not handled.
    captured([&] { QCoreApplication::processEvents(); });
    // The events were handled once more just before, so a queued result of the stopped scan would
    // have made its box by now.
    EXPECT_TRUE(window->seriesWidgets().isEmpty());
}

} // namespace

namespace {

TEST_F(BatchScanTest, OpeningAReadyBoxAsProjectClosesTheWindowWithItsFiles) {
    writePicture(file("a.png"), 600, 500, 1);
    writePicture(file("b.png"), 600, 500, 2);
    showIn(true);
    captured([&] { ASSERT_TRUE(scan(source.path())); });
    ASSERT_EQ(window->seriesWidgets().size(), 2);
    oktest::keepGrab(window->grab(), "b1-window-browser-scanned.png");
    // Index 1 is b.png, not the first box, so the test also shows that the files come from the box
    // that was clicked.
    window->seriesWidgets()[1]->openAction()->trigger();
    ASSERT_TRUE(waitUntil([this] { return !window->isVisible(); }, 5000));
    const VecSExp files = window->takeSeriesToOpen();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].path, file("b.png"));
    // Only the path is handed over, without a loaded bitmap, so the receiver has no picture to
    // free and loads the file itself.
    EXPECT_EQ(files[0].bitmap, nullptr);
    EXPECT_TRUE(window->takeSeriesToOpen().isEmpty()) << "taking it empties it";
    EXPECT_EQ(MP_UI_GetBatchMode(), 0);
}

} // namespace

namespace {

TEST_F(BatchScanTest, ARightClickOnABoxTicksItEvenWhenTheMenuIsDismissed) {
    writePicture(file("a.png"), 600, 500, 1);
    showIn(false);
    captured([&] { ASSERT_TRUE(scan(source.path())); });
    HDRBatchExposureWidget* box = window->seriesWidgets()[0];
    // Unticked first, so that the tick found at the end can only come from the right click.
    box->setChecked(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    bool menuShown = false;
    // Set up before the click because an open menu may run its own event loop and hold up the
    // click's return; the timer fires inside that loop and closes the menu.
    QTimer::singleShot(100, [&menuShown] {
        if (QWidget* menu = QApplication::activePopupWidget()) {
            menuShown = true;
            menu->close();
        }
    });
    const QPoint inWindow = box->resultLabel()->mapTo(window.get(), QPoint(10, 10));
    // Sent to the window and not to the box, so the event takes the same way to the widget under
    // the pointer as a user's click.
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, inWindow);
    // Longer than the 100 ms timer, which therefore has fired before the checks even if the click
    // returned at once.
    QTest::qWait(200);
    EXPECT_TRUE(menuShown);
    EXPECT_TRUE(box->isChecked());
}

} // namespace
