// The undo-history dock over real undo folders in a temporary HOME, with the store size and free space
// injected where a case needs figures.
#include "gui/viewers/hdr_image_preview.h"
#include "gui/viewers/hdr_timeline_dock.h"
#include "gui/viewers/preview_area.h"
#include "gui/widgets/hdr_dialogs.h"
#include "gui/widgets/hdr_exposure_label.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/hdrslider.h"
#include "support/small_tmpfs.h"
#include "viewers_support.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <sys/mount.h>

namespace {

using namespace oktest;

// Bytes in one of the dock's GB, which are binary: 2^30. Folder sizes are injected in bytes, free
// space directly in GB.
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// A 160 x 120 16-bit RGB thumbnail of one colour (8-bit values scaled up).
std::vector<quint16> thumbnail(int r, int g, int b) {
    // 160 * 120 * 3 = 57600 values, interleaved as red, green, blue.
    std::vector<quint16> t(160 * 120 * 3);
    for (size_t i = 0; i < t.size(); i += 3) {
        // A factor of 257 puts the 8-bit value into both bytes: 255 becomes 65535 and 20 becomes
        // 5140. Scaling back gives the same value, so tests can compare colours exactly.
        t[i] = quint16(r * 257);
        t[i + 1] = quint16(g * 257);
        t[i + 2] = quint16(b * 257);
    }
    return t;
}

class TimelineDock : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        window_ = std::make_unique<QMainWindow>();
        window_->resize(1000, 500);
        // The window is the dock's parent and deletes it. dock_ only refers to it.
        dock_ = new HDRTimelineDockWidget("Timeline Window", window_.get());
        window_->addDockWidget(Qt::BottomDockWidgetArea, dock_);
    }
    void TearDown() override {
        // Deletes the dock together with the window, while the base fixture is still set up. dock_
        // must not be used after this.
        window_.reset();
        ViewerTest::TearDown();
    }
    void show() {
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Undo point k on disk: its marker "id" (the number it was made with), "undo.jpg", "undo.dat" and
    // "datetime.ini".
    void makePoint(int k, int extraBytes = 0) {
        // The entry in the dock is not made here. A test adds it with addUndoPoint, or makePoints
        // does both.
        const QString folder = HDRTimelineDockWidget::pointFolder(k);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile id(folder + "/id");
        ASSERT_TRUE(id.open(QIODevice::WriteOnly));
        // The number travels with the folder when it is renamed, so idOf tells which point a
        // folder held at first. The extra bytes only change the file's size.
        id.write(QByteArray::number(k));
        id.write(QByteArray(extraBytes, 'x'));
        id.close();
        // The red value of 20 * k marks the point in both the picture and the thumbnail, so a
        // mix-up of entries shows in the colour.
        solidPixmap(300, 200, QColor(20 * k, 100, 50)).save(folder + "/undo.jpg", "JPG");
        const std::vector<quint16> t = thumbnail(20 * k, 100, 50);
        QFile dat(folder + "/undo.dat");
        ASSERT_TRUE(dat.open(QIODevice::WriteOnly));
        // Raw 16-bit values without a header: 57600 * 2 = 115200 bytes.
        dat.write(reinterpret_cast<const char*>(t.data()), qint64(t.size() * 2));
        dat.close();
        // The temporary QSettings object writes its file when it is destroyed at the end of this
        // statement, so the file exists when makePoint returns.
        QSettings(folder + "/datetime.ini", QSettings::IniFormat).setValue("datetime", title(k));
    }
    // The number fills a single digit of the time, so k has to stay below 10.
    static QString title(int k) { return QString("Sat Dec 12 2026 - 10:0%1:00").arg(k); }
    static QByteArray idOf(int k) {
        QFile f(HDRTimelineDockWidget::pointFolder(k) + "/id");
        // Only the first character counts, which skips the extra bytes and suits points 0 to 9. A
        // missing file gives an empty array.
        return f.open(QIODevice::ReadOnly) ? f.read(4).left(1) : QByteArray();
    }
    // Points 0 .. n-1 on disk and in the dock, the main window's level at the newest.
    void makePoints(int n) {
        // The folder is written before its entry is added. The last argument selects an entry,
        // which is done for the newest one alone.
        for (int k = 0; k < n; ++k) {
            makePoint(k);
            const std::vector<quint16> t = thumbnail(20 * k, 100, 50);
            dock_->addUndoPoint(t.data(), 160, 120, k, title(k), k == n - 1);
        }
        main_.level = n - 1;
    }
    // Every folder size and the free space as fixed figures.
    void injectSizes(double gbPerPoint, double freeGB) {
        // The size is the same for each folder asked about, so the total is the number of entries
        // times gbPerPoint.
        dock_->setFolderBytesFunction([gbPerPoint](const QString&) { return gbPerPoint * kGiB; });
        dock_->setFreeSpaceFunction([freeGB](const QString&) { return freeGB; });
    }
    int foldersOnDisk() const {
        int k = 0;
        // Counts upwards from 0 and stops at the first gap: with temp0, temp1 and temp4 on disk
        // the result is 2.
        while (QFileInfo(HDRTimelineDockWidget::pointFolder(k)).isDir())
            ++k;
        return k;
    }

    std::unique_ptr<QMainWindow> window_;
    HDRTimelineDockWidget* dock_ = nullptr;
};

TEST_F(TimelineDock, EntriesAndFrame) {
    makePoints(2);
    show();
    EXPECT_EQ(dock_->allowedAreas(), Qt::BottomDockWidgetArea);
    EXPECT_EQ(dock_->minimumWidth(), 640);
    EXPECT_EQ(dock_->height(), 188);
    EXPECT_EQ(dock_->maximumHeight(), 188);
    EXPECT_TRUE(dock_->features().testFlag(QDockWidget::DockWidgetClosable));
    EXPECT_TRUE(dock_->features().testFlag(QDockWidget::DockWidgetFloatable));
    ASSERT_EQ(dock_->entryCount(), 2);
    EXPECT_EQ(dock_->lastIndex(), 1);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dock_->box(i)->title(), title(i));
        HDRExposureLabel* l = dock_->label(i);
        EXPECT_EQ(l->size(), QSize(160, 120));
        EXPECT_TRUE(l->m_bLocked);
        EXPECT_TRUE(l->m_bKeepSelected);
        EXPECT_EQ(l->m_iBorderWidth, 2);
        EXPECT_EQ(l->m_bSelected, i == 1); // the newest is selected
        const QImage shown = l->pixmap().toImage();
        EXPECT_EQ(shown.size(), QSize(160, 120));
        // An exact comparison works because the thumbnail's 16-bit values are multiples of 257:
        // entry 1 comes back as red 20, green 100, blue 50.
        EXPECT_EQ(QColor(shown.pixel(80, 60)), QColor(20 * i, 100, 50));
        for (QPushButton* b : {dock_->loadButton(i), dock_->deleteButton(i)}) {
            EXPECT_EQ(b->size(), QSize(24, 24));
            EXPECT_FALSE(b->isCheckable());
            EXPECT_FALSE(b->icon().isNull());
        }
        EXPECT_EQ(dock_->loadButton(i)->toolTip(), "<H4><p>tooltip Timeline-Punkt einladen</p></H4><p></p>");
        EXPECT_EQ(dock_->deleteButton(i)->toolTip(),
                  QString::fromUtf8("<H4><p>tooltip Timeline-Punkt löschen</p></H4><p></p>"));
        // The hover text is the title as a heading followed by the large picture, read from the
        // point's own folder and not from the thumbnail.
        EXPECT_TRUE(dock_->hoverText(i).startsWith("<H3>" + title(i) + "<br/></H3><img src = '"));
        EXPECT_TRUE(dock_->hoverText(i).endsWith(QString("/temp%1/undo.jpg'>").arg(i)));
    }
    // Clicking a thumbnail neither selects it nor loads anything.
    input::click(dock_->label(0));
    EXPECT_FALSE(dock_->label(0)->m_bSelected);
    EXPECT_TRUE(main_.undoCalls.empty());

    dock_->deselectAll();
    EXPECT_FALSE(dock_->label(1)->m_bSelected);
}

TEST_F(TimelineDock, TitleCountsEntriesSizeAndFreeSpace) {
    struct Case {
        int entries;
        double gbPerPoint, freeGB;
        const char* expected;
    };
    // The size is the sum over the entries: 2 * 0.5 gives 1.00 GB. A negative free space leaves
    // out the bracket, and a store of size 0 leaves out the size, so that the bracket follows the
    // count directly.
    const Case cases[] = {
        {0, 0.5, 12.25, "Timeline Window"},
        {1, 0.5, 12.25, "Timeline Window - 1 Undo-Eintrag - 0.50 GB (12.25 GB verfügbar)"},
        {2, 0.5, 12.25, "Timeline Window - 2 Undo-Einträge - 1.00 GB (12.25 GB verfügbar)"},
        {2, 0.5, -1.0, "Timeline Window - 2 Undo-Einträge - 1.00 GB "},
        {2, 0.0, 0.0, "Timeline Window - 2 Undo-Einträge(0.00 GB verfügbar)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Each case starts from an empty dock, as the entries of the case before would otherwise
        // be counted too.
        dock_->clear();
        injectSizes(c.gbPerPoint, c.freeGB);
        for (int k = 0; k < c.entries; ++k) {
            const std::vector<quint16> t = thumbnail(0, 0, 0);
            dock_->addUndoPoint(t.data(), 160, 120, k, title(k), true);
        }
        // Needed for the case without entries, where no addition has run. The others must give the
        // same title when it is built again.
        dock_->updateTitle();
        EXPECT_EQ(dock_->windowTitle(), QString::fromUtf8(c.expected));
    }
    // The real measures: the files below the folders and the drive's free space.
    dock_->setFolderBytesFunction({});
    dock_->setFreeSpaceFunction({});
    dock_->clear();
    makePoint(0, 5000);
    const std::vector<quint16> t = thumbnail(0, 0, 0);
    dock_->addUndoPoint(t.data(), 160, 120, 0, title(0), true);
    // The reported size is expected to be one byte below the sum of the four files, which the
    // added 1 makes up for. The tolerance of 0.5 then catches a difference of a single byte.
    const double bytes = dock_->undoSizeGB() * kGiB + 1;
    const qint64 onDisk = QFileInfo(HDRTimelineDockWidget::pointFolder(0) + "/id").size() +
                          QFileInfo(HDRTimelineDockWidget::pointFolder(0) + "/undo.jpg").size() +
                          QFileInfo(HDRTimelineDockWidget::pointFolder(0) + "/undo.dat").size() +
                          QFileInfo(HDRTimelineDockWidget::pointFolder(0) + "/datetime.ini").size();
    EXPECT_NEAR(bytes, double(onDisk), 0.5);
    EXPECT_GT(dock_->freeSpaceGB(), 0.0);
}

TEST_F(TimelineDock, PointsToDropByCountAndBySpace) {
    struct Case {
        const char* name;
        int entries;
        double gbPerPoint, freeGB;
        int maxCount;
        double minFree;
        int expected;
    };
    // -1 means that nothing is to be dropped. By count it is the excess, 7 - 5 = 2. By space it is
    // the shortfall over the mean size, cut to a whole number: (1.5 - 1.0) / 0.2 = 2.5 gives 2.
    // The larger of the two counts, so 10 - 5 = 5 wins over 2. In the last case the quotient is
    // about 1e15, far beyond an int, and the result is held at the number of entries.
    const Case cases[] = {
        {"seven points, five allowed", 7, 0.1, 10.0, 5, 0.0, 2},
        {"five points, five allowed", 5, 0.1, 10.0, 5, 0.0, -1},
        {"space: 0.5 GB short, 0.2 GB a point", 10, 0.2, 1.0, 20, 1.5, 2},
        {"count asks more than space", 10, 0.2, 1.0, 5, 1.5, 5},
        {"one point is never dropped", 1, 0.2, 0.1, 5, 100.0, -1},
        {"drive cannot be queried", 7, 0.1, -1.0, 5, 0.0, -1},
        {"empty store", 7, 0.0, 10.0, 5, 0.0, -1},
        {"tiny points, huge shortfall: all of them", 3, 1e-6, 1.0, 10, 1e9, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dock_->clear();
        injectSizes(c.gbPerPoint, c.freeGB);
        // Entries without thumbnails or folders are enough here, since both sizes are injected.
        for (int k = 0; k < c.entries; ++k)
            dock_->addUndoPoint(nullptr, 160, 120, k, title(k), false);
        EXPECT_EQ(dock_->pointsToDrop(c.maxCount, c.minFree), c.expected);
    }
}

TEST_F(TimelineDock, DropOldestMeasuresAfterEveryRemovalAndKeepsTheLast) {
    makePoints(7);
    // Each folder takes 0.2 GB of a drive with 1 GB free while all seven exist.
    dock_->setFolderBytesFunction([](const QString&) { return 0.2 * kGiB; });
    // Free space grows by 0.2 GB with each folder that is really gone, so a loop that did not
    // delete or did not measure again would show up.
    dock_->setFreeSpaceFunction([this](const QString&) { return 1.0 + 0.2 * (7 - foldersOnDisk()); });
    HDRProgressThread progress(20, 100000);
    // Registers the step whose progress is read back after the removals.
    HDRProgressThread::registerStep(17, false);

    dock_->dropOldest(100, 0.5, 0); // nothing expected: nothing happens
    EXPECT_EQ(dock_->entryCount(), 7);

    // 1.5 GB wanted: 0.5 short, three removals give 1.6.
    dock_->dropOldest(100, 1.5, 2);
    EXPECT_EQ(dock_->entryCount(), 4);
    EXPECT_EQ(foldersOnDisk(), 4);
    // Points 0, 1 and 2 are gone, so the former point 3 has moved down to folder 0 and the main
    // window's level to 3.
    EXPECT_EQ(idOf(0), "3");
    EXPECT_EQ(main_.level, 3);
    // The progress is held at 1 and does not run on to 3 / 2.
    EXPECT_FLOAT_EQ(progress.stepProgress(17), 1.0f); // three removed where two were expected

    // By count, then a space demand that no removal can meet: the last point stays.
    dock_->dropOldest(2, 0.0, 2);
    EXPECT_EQ(dock_->entryCount(), 2);
    dock_->dropOldest(100, 1000.0, 5);
    EXPECT_EQ(dock_->entryCount(), 1);
    EXPECT_EQ(foldersOnDisk(), 1);
    // The newest point is the one that survives, renumbered to 0.
    EXPECT_EQ(idOf(0), "6");
    EXPECT_EQ(dock_->lastIndex(), 0);
}

TEST_F(TimelineDock, RemovingAPointRenumbersTheLaterFolders) {
    makePoints(5);
    show();
    // Folders 3 and 4 move down to 2 and 3. The order matters: 3 has to leave its place before 4
    // can take it.
    dock_->removeUndoPoint(2);
    EXPECT_EQ(foldersOnDisk(), 4);
    EXPECT_FALSE(QFileInfo::exists(HDRTimelineDockWidget::pointFolder(4)));
    EXPECT_EQ(idOf(0), "0");
    EXPECT_EQ(idOf(1), "1");
    EXPECT_EQ(idOf(2), "3");
    EXPECT_EQ(idOf(3), "4");
    ASSERT_EQ(dock_->entryCount(), 4);
    EXPECT_EQ(dock_->lastIndex(), 3);
    EXPECT_EQ(main_.level, 3);
    // Only the deleted point is reported to the main window. The renaming of the later folders is
    // not.
    EXPECT_EQ(main_.removedDirs, std::vector<QString>{HDRTimelineDockWidget::pointFolder(2)});
    // Entry 2 is the former point 3: its own time over the picture now in temp2.
    EXPECT_EQ(dock_->box(2)->title(), title(3));
    EXPECT_TRUE(dock_->hoverText(2).contains(title(3)));
    EXPECT_TRUE(dock_->hoverText(2).endsWith("/temp2/undo.jpg'>"));
    EXPECT_TRUE(dock_->hoverText(3).endsWith("/temp3/undo.jpg'>"));
    // Red 60 is 20 * 3, so the entry has kept the thumbnail of the former point 3.
    EXPECT_EQ(QColor(dock_->label(2)->pixmap().toImage().pixel(80, 60)), QColor(60, 100, 50));

    // Indexes without an entry change nothing.
    for (int bad : {7, 4, -1}) {
        // After the removal the valid indexes are 0 to 3, so 4 is the first one past the end.
        SCOPED_TRACE(bad);
        dock_->removeUndoPoint(bad);
        EXPECT_EQ(dock_->entryCount(), 4);
        EXPECT_EQ(foldersOnDisk(), 4);
        EXPECT_EQ(main_.level, 3);
        EXPECT_EQ(main_.removedDirs.size(), 1u);
    }
}

TEST_F(TimelineDock, AFailedRenameRebuildsTheEntriesFromTheFolders) {
    makePoints(5);
    // Point 4's folder is a mount point: it cannot be renamed.
    SmallTmpfs mount(HDRTimelineDockWidget::pointFolder(4));
    // Mounting may not be possible where the tests run. The test is then skipped, not failed.
    if (!mount.skipReason().empty())
        GTEST_SKIP() << mount.skipReason();
    testing::internal::CaptureStdout();
    dock_->removeUndoPoint(2);
    const std::string console = testing::internal::GetCapturedStdout();
    // The message has to name both ends of the failed move, temp4 and temp3.
    EXPECT_NE(console.find("temp4"), std::string::npos) << console;
    EXPECT_NE(console.find("temp3"), std::string::npos) << console;
    // temp0 .. temp2 exist without a gap (temp2 is the former point 3); temp4 is left where it is.
    EXPECT_EQ(foldersOnDisk(), 3);
    EXPECT_EQ(idOf(2), "3");
    // After the failure the entries follow the unbroken row of folders from 0, so point 4 has no
    // entry although its folder still exists.
    ASSERT_EQ(dock_->entryCount(), 3);
    EXPECT_EQ(dock_->lastIndex(), 2);
    EXPECT_EQ(main_.level, 2);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Entry 2 holds the former point 3, with the title from its "datetime.ini" and the picture
        // from its "undo.dat".
        const int former = i < 2 ? i : 3;
        EXPECT_EQ(dock_->box(i)->title(), title(former));
        EXPECT_TRUE(dock_->hoverText(i).endsWith(QString("/temp%1/undo.jpg'>").arg(i)));
        EXPECT_EQ(QColor(dock_->label(i)->pixmap().toImage().pixel(80, 60)), QColor(20 * former, 100, 50));
    }
    // A further delete works on the rebuilt entries.
    dock_->removeUndoPoint(0);
    // Deleting entry 0 moves the former point 1 into folder 0 and leaves two entries.
    EXPECT_EQ(dock_->entryCount(), 2);
    EXPECT_EQ(idOf(0), "1");
}

TEST_F(TimelineDock, RebuiltEntriesTakeOnlyWholeThumbnails) {
    makePoints(3);
    // Point 1's thumbnail is short and it has no time: an empty picture and an empty title.
    QFile dat(HDRTimelineDockWidget::pointFolder(1) + "/undo.dat");
    // A whole thumbnail has 160 * 120 * 3 * 2 = 115200 bytes, so 1000 bytes cannot fill one.
    ASSERT_TRUE(dat.resize(1000));
    ASSERT_TRUE(QFile::remove(HDRTimelineDockWidget::pointFolder(1) + "/datetime.ini"));
    // Point 2's folder is a mount point: its renaming fails.
    SmallTmpfs mount(HDRTimelineDockWidget::pointFolder(2));
    if (!mount.skipReason().empty())
        GTEST_SKIP() << mount.skipReason();
    testing::internal::CaptureStdout();
    // Point 1's folder moves to temp0 first, then the move of temp2 to temp1 fails. The rebuilding
    // therefore finds temp0 alone and makes a single entry.
    dock_->removeUndoPoint(0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(dock_->entryCount(), 1);
    EXPECT_TRUE(dock_->label(0)->pixmap().isNull());
    // "undo.jpg" is still in the folder, but an entry without a thumbnail gets no hover text.
    EXPECT_TRUE(dock_->hoverText(0).isEmpty());
    EXPECT_TRUE(dock_->box(0)->title().isEmpty());
    EXPECT_EQ(idOf(0), "1");
}

TEST_F(TimelineDock, LoadButtonSavesAChangedStateFirst) {
    makePoints(3);
    show();
    // Stands in for the main window's saving: it writes a point behind the last one and adds its
    // entry, so the case with a save ends with one entry more.
    main_.onSaveUndoLevel = [this] {
        const int k = dock_->lastIndex() + 1;
        makePoint(k);
        const std::vector<quint16> t = thumbnail(0, 0, 0);
        dock_->addUndoPoint(t.data(), 160, 120, k, title(k), true);
        main_.counter = 2;
    };
    // Loading runs a new project, which clears the dock: while loading the entries stay.
    main_.onLoadUndoLevel = [this](int) { dock_->clear(); };
    struct Case {
        int counter;
        std::vector<QString> calls;
        int entriesAfter;
    };
    // With the newest point at level 2, a counter of 3 loads at once, while 4 means a changed
    // state that is saved before the load. The second case goes on from the three entries the
    // first one leaves.
    const Case cases[] = {
        {3, {"load 1"}, 3},
        {4, {"save", "load 1"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        main_.undoCalls.clear();
        main_.counter = c.counter;
        input::click(dock_->loadButton(1));
        EXPECT_EQ(main_.undoCalls, c.calls);
        EXPECT_EQ(dock_->entryCount(), c.entriesAfter);
        EXPECT_FALSE(dock_->isLoading()); // spent by the new project's clear()
        // The selection moves to the loaded point, away from the newest one and from the one just
        // saved.
        for (int i = 0; i < dock_->entryCount(); ++i)
            EXPECT_EQ(dock_->label(i)->m_bSelected, i == 1) << i;
    }
    // After the load a delete behaves as before.
    dock_->removeUndoPoint(1);
    EXPECT_EQ(dock_->entryCount(), 3);
    EXPECT_EQ(idOf(1), "2");
    // Without loading, clear() removes everything.
    dock_->clear();
    EXPECT_EQ(dock_->entryCount(), 0);
    EXPECT_EQ(dock_->lastIndex(), -1);
    EXPECT_EQ(dock_->windowTitle(), "Timeline Window");
}

TEST_F(TimelineDock, DeleteButtonAsksFirst) {
    makePoints(3);
    show();
    struct Case {
        bool accept;
        int entriesAfter;
    };
    // The refusal comes first, so that the second case still starts with all three points.
    for (const Case c : {Case{false, 3}, Case{true, 2}}) {
        SCOPED_TRACE(c.accept);
        QString boxTitle, boxText;
        // The question is modal, so the click on the delete button does not return until it is
        // answered. The timer has to be running before that click, as its events are what the
        // dialog's own event loop delivers.
        QTimer poll; // answers the question once it is shown
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = dynamic_cast<HDRMessageBox*>(QApplication::activeModalWidget());
            // Until the question is the active modal widget there is nothing to answer, and the
            // timer simply fires again.
            if (!box)
                return;
            // Stopped before the click, so that the question is answered once only.
            poll.stop();
            boxTitle = box->windowTitle();
            boxText = box->text();
            input::click(c.accept ? box->acceptButton() : box->rejectButton());
        });
        poll.start(0);
        input::click(dock_->deleteButton(0));
        EXPECT_EQ(boxTitle, QString::fromUtf8("Löschen eines Undo-Punktes"));
        EXPECT_EQ(boxText, QString::fromUtf8("Soll dieser Undo-Punkt wirklich gelöscht werden?"));
        EXPECT_EQ(dock_->entryCount(), c.entriesAfter);
        EXPECT_EQ(foldersOnDisk(), c.entriesAfter);
    }
    EXPECT_EQ(idOf(0), "1");
}

TEST_F(TimelineDock, AClickQueuedDuringAnAdditionWaitsForIt) {
    // Five thumbnails of 160 pixels take at least 800, more than the window's 700, so the scroll
    // bar gets a range to check.
    window_->resize(700, 400);
    makePoints(4);
    show();
    // A click on entry 0's delete button waits in the queue while the next point is added.
    QPushButton* del = dock_->deleteButton(0);
    bool adding = false, clicked = false, clickedWhileAdding = false;
    QObject::connect(del, &QPushButton::clicked, [&] {
        clicked = true;
        clickedWhileAdding = adding;
    });
    // The queued call runs only when events are processed. If addUndoPoint handled all waiting
    // events while it works, the click would come in the middle of the addition.
    QMetaObject::invokeMethod(del, "click", Qt::QueuedConnection);
    QTimer poll; // answers the question the click asks
    // The timer keeps running and rejects the question whenever it appears, so the click removes
    // nothing.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = dynamic_cast<HDRMessageBox*>(QApplication::activeModalWidget()))
            box->rejectButton()->click();
    });
    poll.start(0);

    makePoint(4);
    const std::vector<quint16> t = thumbnail(1, 2, 3);
    adding = true;
    dock_->addUndoPoint(t.data(), 160, 120, 4, title(4), true);
    adding = false;
    // The addition is complete and the click still waits: it was neither handled during the call
    // nor lost before the loop below.
    EXPECT_FALSE(clicked);
    EXPECT_EQ(dock_->entryCount(), 5);
    // The new entry at the right end is in view.
    QScrollBar* bar = dock_->scrollArea()->horizontalScrollBar();
    // Without a range, value and maximum would both be 0 and the next check would prove nothing.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The click is handled afterwards, in the ordinary event loop.
    for (int i = 0; i < 50 && !clicked; ++i)
        QTest::qWait(10);
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(clickedWhileAdding);
    EXPECT_EQ(dock_->entryCount(), 5);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(TimelineDock, NullThumbnailBuildsAnEmptyEntry) {
    // A null thumbnail still makes a counted entry with its title. Only the picture, the lock and
    // the hover text are missing.
    dock_->addUndoPoint(nullptr, 160, 120, 0, title(0), true);
    ASSERT_EQ(dock_->entryCount(), 1);
    EXPECT_TRUE(dock_->label(0)->pixmap().isNull());
    EXPECT_FALSE(dock_->label(0)->m_bLocked);
    EXPECT_TRUE(dock_->hoverText(0).isEmpty());
    EXPECT_EQ(dock_->box(0)->title(), title(0));
    EXPECT_EQ(dock_->lastIndex(), 0);
}

TEST_F(TimelineDock, HoverShowsTheLargePictureFromAFolderWithBlanks) {
    // The blank in the path is the point of the test: without it the picture's address in the
    // hover text would need no special care.
    ASSERT_TRUE(CApplicationSettings::settingsFolder().contains(' '));
    makePoints(1);
    main_.childWindowSize = QSize(400, 300);
    show();
    // The hover text as the tool tip renders it: the picture is loaded.
    QTextDocument doc;
    doc.setHtml(dock_->hoverText(0));
    // The saved picture is 300 pixels wide, so the document reaches that width when the picture is
    // found and loaded.
    EXPECT_GE(doc.idealWidth(), 300.0);
    // The pointer starts outside the label, so that the next move enters it.
    input::move(window_->centralWidget() ? window_->centralWidget() : window_.get(), QPointF(5, 5));
    input::move(dock_->label(0), QPointF(80, 60));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), dock_->hoverText(0));
    // The tool tip is shared by the whole application and would otherwise stay visible into the
    // next test.
    QToolTip::hideText();
}

TEST_F(TimelineDock, FloatingTakesTheChildWindowWidth) {
    show();
    struct Case {
        int childWidth, expected;
    };
    // A child window 900 wide is taken as it is. 300 lies below the dock's minimum width, so 640
    // applies. The height stays at 188 both times.
    for (const Case c : {Case{900, 900}, Case{300, 640}}) {
        SCOPED_TRACE(c.childWidth);
        // The size has to be set before the dock floats, since that is when the width is taken
        // from it.
        main_.childWindowSize = QSize(c.childWidth, c.childWidth * 3 / 4);
        dock_->setFloating(true);
        QCoreApplication::processEvents();
        EXPECT_EQ(dock_->width(), c.expected);
        EXPECT_EQ(dock_->height(), 188);
        // Docked again, so that the next case is a real change to floating.
        dock_->setFloating(false);
        QCoreApplication::processEvents();
    }
}

TEST_F(TimelineDock, ClosingSignals) {
    show();
    QSignalSpy closed(dock_, &HDRTimelineDockWidget::SigClosed);
    dock_->close();
    EXPECT_EQ(closed.count(), 1);
}

// The thumbnail's conversion and the loupe run on the engine's tasks: the same pictures for any task count.
TEST_F(TimelineDock, ThumbnailAndLoupeAreTheSameForAnyTaskCount) {
    const std::vector<uint16_t> pattern = patternImage(160, 120, 7);
    QImage picture(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            picture.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) & 255));
    std::vector<QImage> thumbs, loupes;
    for (int tasks : {1, 2, 16}) {
        SCOPED_TRACE(tasks);
        // The engine gets its task count before the dock and the preview are built, so both run
        // wholly with that number.
        initEngine(tasks);
        HDRTimelineDockWidget dock("T");
        dock.addUndoPoint(pattern.data(), 160, 120, 0, "t", false);
        thumbs.push_back(dock.label(0)->pixmap().toImage());

        QWidget top;
        auto* layout = new QVBoxLayout(&top);
        auto* bar = new QToolBar(&top);
        auto* preview = new HDRImagePreview(&top, bar);
        layout->addWidget(preview);
        preview->scrollArea()->setFixedSize(400, 300);
        top.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
        preview->setPixmap(QPixmap::fromImage(picture));
        // The cross cursor is in force for both moves. Qt keeps override cursors on a stack, so it
        // has to be taken off again in each round.
        QApplication::setOverrideCursor(Qt::CrossCursor);
        input::move(&top, QPointF(1, 1));
        input::move(preview->label(), QPointF(17, 11));
        QApplication::restoreOverrideCursor();
        // Taken as an image now, because the preview and its loupe are destroyed at the end of
        // this round.
        loupes.push_back(preview->label()->loupe()->pixmap().toImage());
    }
    // The loop ends with 16 tasks. This sets the engine to 2 for whatever runs next.
    initEngine(2);
    // The pictures made with one task are the reference for those with 2 and 16.
    for (size_t i = 1; i < thumbs.size(); ++i) {
        EXPECT_EQ(thumbs[i], thumbs[0]) << i;
        EXPECT_EQ(loupes[i], loupes[0]) << i;
    }
    // Null images compare as equal, so the comparisons above mean something only if the reference
    // pictures exist.
    EXPECT_FALSE(thumbs[0].isNull());
    EXPECT_FALSE(loupes[0].isNull());
}

} // namespace
