// The source folder is read only once the user has finished the entry (Return, the focus leaving the field,
// the folder chooser), away from the interface thread; a new entry or closing the window cancels a listing
// that still runs. Typed through the window as a user types.
#include "batch_support.h"

#include "gui/batch/HDRBatchThreads.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTest>

#include <string>

namespace {

using oktest::BatchWindowFixture;
using oktest::waitUntil;
using oktest::writePicture;

// Holds the listing of one folder at its first entry until opened; counts the entries it looked at.
struct WalkGate {
    static QMutex mutex;
    static QString folder;
    static int visits;
    static QSemaphore open;

    static void hook(const QString& path) {
        {
            QMutexLocker lock(&mutex);
            if (folder.isEmpty() || !path.startsWith(folder + "/"))
                return;
            ++visits;
        }
        open.acquire();
        open.release();
    }
    static void hold(const QString& f) {
        QMutexLocker lock(&mutex);
        folder = f;
        visits = 0;
        open.tryAcquire(open.available());
        HDRBatchScanThread::setEntryHook(&hook);
    }
    static int visited() {
        QMutexLocker lock(&mutex);
        return visits;
    }
    static void release() { open.release(); }
    static void remove() {
        HDRBatchScanThread::setEntryHook(nullptr);
        QMutexLocker lock(&mutex);
        folder.clear();
    }
};
QMutex WalkGate::mutex;
QString WalkGate::folder;
int WalkGate::visits = 0;
QSemaphore WalkGate::open;

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class BatchEntryTest : public BatchWindowFixture {
protected:
    void TearDown() override {
        WalkGate::release();
        WalkGate::remove();
        BatchWindowFixture::TearDown();
    }

    // Clicks into the source field through the window and moves the cursor to its end.
    void focusSource() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QLineEdit* edit = window->sourceEdit();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          edit->mapTo(window.get(), edit->rect().center()));
        ASSERT_TRUE(edit->hasFocus());
        QTest::keyClick(window->windowHandle(), Qt::Key_End);
    }
    // Types `text` key by key through the window; false when a listing started on the way.
    bool typeWithoutScan(const QString& text) {
        bool scanned = false;
        for (const QChar c : text) {
            QTest::keyClick(window->windowHandle(), c.toLatin1());
            QCoreApplication::processEvents();
            scanned = scanned || window->isScanning();
        }
        return !scanned;
    }
    QStringList titles() const {
        QStringList list;
        for (HDRBatchExposureWidget* w : window->seriesWidgets())
            list << w->title();
        return list;
    }
};

TEST_F(BatchEntryTest, TypingScansNothingUntilReturn) {
    QDir(source.path()).mkpath("sub/in");
    writePicture(file("top.png"), 600, 500, 1);
    writePicture(file("sub/in/inner.png"), 600, 500, 2);
    showIn(false);
    window->recursiveCheck()->setChecked(false);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(scan(source.path()));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(titles(), QStringList({"top_png"}));

    // "<folder>/sub/in" typed to the end: "<folder>/" and "<folder>/sub" are folders, yet nothing is read
    // and the list stays as it is.
    focusSource();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(typeWithoutScan("/sub/in"));
    EXPECT_EQ(window->sourceEdit()->text(), source.path() + "/sub/in");
    EXPECT_EQ(titles(), QStringList({"top_png"}));
    EXPECT_EQ(window->scannedFolder(), source.path());

    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(window->isLoading());
    ASSERT_TRUE(waitUntil([this] { return !window->isLoading() && window->previewsDone(); }));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOf(out, "LoadPath: "), 1) << out;
    EXPECT_NE(out.find("LoadPath: " + (source.path() + "/sub/in").toStdString() + "\n"), std::string::npos) << out;
    EXPECT_EQ(titles(), QStringList({"inner_png"}));
    EXPECT_TRUE(dialogs.requests.empty()) << "Return finishes the entry and presses no button";
}

TEST_F(BatchEntryTest, ANewEntryCancelsTheRunningScan) {
    QTemporaryDir other;
    QDir(source.path()).mkpath("deep");
    for (int i = 0; i < 30; ++i)
        writePicture(file(QString("deep/p%1.png").arg(i, 2, 10, QChar('0'))), 520, 500, i);
    writePicture(other.path() + "/b.png", 600, 500, 3);
    showIn(false);

    // The listing of the first folder is held at its first entry; the window stays live meanwhile.
    WalkGate::hold(source.path());
    testing::internal::CaptureStdout();
    window->sourceEdit()->setText(source.path());
    ASSERT_TRUE(waitUntil([] { return WalkGate::visited() == 1; }));
    EXPECT_TRUE(window->isScanning());
    EXPECT_EQ(window->statusLabel()->text(), "Der Quellordner wird nach Dateien durchsucht.");

    // The user selects the text and types the other folder: the held listing is given up at Return.
    focusSource();
    QTest::keyClick(window->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    typeWithoutScan(other.path()); // (the held listing still counts as scanning)
    EXPECT_EQ(window->scannedFolder(), source.path()) << "typing is no new entry";
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return !window->isLoading() && window->previewsDone(); }));
    EXPECT_EQ(titles(), QStringList({"b_png"}));

    // Let the held walk go on: it stops at once and its files never reach the list.
    WalkGate::release();
    ASSERT_TRUE(waitUntil([this] { return window->findChildren<HDRBatchScanThread*>().isEmpty(); }));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LE(WalkGate::visited(), 2) << "the walk ended after the entry it was held at";
    EXPECT_EQ(countOf(out, "Batchfiles after Extension Filter: "), 1) << out;
    EXPECT_EQ(titles(), QStringList({"b_png"}));
}

TEST_F(BatchEntryTest, ClosingTheWindowCancelsTheScan) {
    for (int i = 0; i < 5; ++i)
        writePicture(file(QString("p%1.png").arg(i)), 520, 500, i);
    showIn(false);
    WalkGate::hold(source.path());
    testing::internal::CaptureStdout();
    window->sourceEdit()->setText(source.path());
    ASSERT_TRUE(waitUntil([] { return WalkGate::visited() == 1; }));
    window->close();
    EXPECT_FALSE(window->isScanning());
    WalkGate::release();
    ASSERT_TRUE(waitUntil([this] { return window->findChildren<HDRBatchScanThread*>().isEmpty(); }));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOf(out, "Batchfiles after Extension Filter: "), 0) << out;
    EXPECT_LE(WalkGate::visited(), 2);
    EXPECT_TRUE(window->seriesWidgets().isEmpty());
    EXPECT_FALSE(window->isLoading());
}

} // namespace
