// The benchmark window: its layout and pictures, the chains each phase runs with their slots, the result
// page, the sliding view, the rates and the speedometer, a window without buffers, pictures smaller than
// the view, equal frames for any task count, and each phase's frame on the OpenCL CPU device against the CPU.
#include "app/benchmark/HDRBenchmarkWindow.h"

#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "engine/test_opencl_support.h"
#include "support/engine_fixtures.h"

#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Drives the benchmark window through single frames at chosen times and checks what each leaves
// behind. A test makes a window, hands it the fixture's clock, sets the milliseconds and calls
// calcView, then reads the work image, frame counts, view offset or result page. Most tests
// install a CallRecorder, which notes the kernel calls and keeps them from computing, so the work
// image still holds the copied picture; the task-count and device tests install none and let the
// kernels run. Calculation mode, sample rate and kernel observer are shared by the whole process,
// so whoever changes one has to put it back. The constant counts the 16-bit values of one 512 x
// 512 frame with three channels: 786432.
constexpr size_t kValues = size_t(512) * 512 * 3;

// A clock the test moves: counter values are milliseconds.
struct TestClock {
    double ms = 0.0;
    // Both lambdas keep a pointer to this object, so it has to stay in place and outlive any
    // window that uses the clock. The second one returns the time elapsed since a start value
    // taken from the first.
    HDRBenchmarkWindow::Clock clock() {
        return {[this] { return ms; }, [this](double start) { return ms - start; }};
    }
};

// Records every kernel call; with `run` false nothing is computed. Each call may advance the clock, so that
// frames take the time a test wants.
class CallRecorder {
  public:
    // The installed lambda holds `this`, so the recorder must stay where it was built until its
    // destructor has run. The observer it replaces is kept for that moment.
    CallRecorder(bool run, TestClock* clock = nullptr, double msPerCall = 0.0) {
        previous_ = OpenCLManager::setTestObserver([this, run, clock, msPerCall](const MP_KernelCall& c) {
            calls.push_back(c);
            // Time advances inside the call, so code that reads the clock before and after its
            // kernels measures msPerCall for each of them.
            if (clock)
                clock->ms += msPerCall;
            return run;
        });
    }
    // Recorders have to be destroyed in reverse order of creation, or an older observer would be
    // put back over a newer one.
    ~CallRecorder() { OpenCLManager::setTestObserver(previous_); }
    std::vector<MP_KernelCall> calls;

  private:
    MP_KernelCallObserver previous_;
};

// Starts each test with four tasks and calculation forced onto the CPU, and lifts the force
// afterwards so that later tests don't inherit it.
class BenchmarkWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        oktest::initEngine(4);
        MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    }
    void TearDown() override { MP_UI_SetCalcForceMode(MP_CALCMODE_NONE); }

    // One frame at t milliseconds after the start.
    void frameAt(HDRBenchmarkWindow& w, double t) {
        // The time is absolute, not a step: phases last 10000 ms each, so 15000 lies in the middle
        // of phase 2.
        clock.ms = t;
        w.calcView();
    }
    TestClock clock;
};

int countOf(const QString& page, const QString& what) { return page.count(what); }

TEST_F(BenchmarkWindowTest, LayoutAndTheDrawnPictures) {
    HDRBenchmarkWindow w;
    EXPECT_EQ(w.windowTitle(), "Benchmark Window Title");
    EXPECT_EQ(w.view()->size(), QSize(512, 512));
    EXPECT_TRUE(w.view()->hasScaledContents());
    EXPECT_EQ(w.resultBrowser()->size(), QSize(400, 512));
    EXPECT_EQ(w.resultBrowser()->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(w.exitButton()->size(), QSize(76, 34));
    EXPECT_EQ(w.exitButton()->text(), "Benchmark Exit");
    EXPECT_EQ(w.exitButton()->toolTip(), "<H4><p>tooltip BenchnarkWindow verlassen</p></H4><p></p>");
    EXPECT_FALSE(w.hasInfoPanel());

    const QImage picture(":/images/Benchmark1.png");
    // 2560 is five tiles of 512 side by side, one for each phase; tile k starts at 512 * (k - 1),
    // the view offset that phase heads for.
    ASSERT_EQ(picture.size(), QSize(2560, 512));
    // Five grey tiles, each unlike the others.
    std::set<std::vector<int>> tiles;
    for (int tile = 0; tile < 5; ++tile) {
        // Sixteen bins of sixteen levels each: a green value of 200 falls into bin 12. Every third
        // pixel in both directions is enough to tell the tiles apart.
        std::vector<int> histogram(16);
        for (int y = 0; y < 512; y += 3)
            for (int x = 0; x < 512; x += 3) {
                const QRgb c = picture.pixel(512 * tile + x, y);
                // Grey has to hold here because the histogram, like the window's copy into the
                // work image, reads the green byte alone.
                ASSERT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << tile << " " << x << "," << y;
                ++histogram[size_t(qGreen(c) / 16)];
            }
        tiles.insert(histogram);
    }
    // Equal histograms would collapse into one set entry, so five entries mean that no two tiles
    // are alike.
    EXPECT_EQ(tiles.size(), 5u);

    const QImage dial(":/images/Tacho.png");
    EXPECT_EQ(dial.size(), QSize(63, 63));
    EXPECT_EQ(dial.format(), QImage::Format_Indexed8);
    EXPECT_EQ(w.view()->m_Tacho.size(), QSize(63, 63));
}

// Which kernels each phase runs, with which chain flags, and what a frame leaves of the engine's settings.
TEST_F(BenchmarkWindowTest, EachPhaseRunsItsChainOnTheWorkImage) {
    struct Row {
        double t;
        std::vector<std::string> kernels;
        // The first kernel of a chain writes the input and the last reads the output; those
        // between do neither. A chain of one kernel, as at 45000, does both.
        std::vector<std::pair<bool, bool>> flags; // write input, read output
        // Expected target offset in pixels; -1 means that the row doesn't check it.
        float target;
    };
    const Row rows[] = {
        {5000,
         {"MP_calcPixelPlastics", "MP_calcPixelColorIntensity", "MP_calcPixelSharpen"},
         {{true, false}, {false, false}, {false, true}},
         0},
        {15000, {"MP_calcPixelRotate", "MP_calcPixelLensCorrection"}, {{true, false}, {false, true}}, 512},
        {25000,
         {"MP_calcPixelLocalContrast", "MP_calcPixelColorContrast", "MP_calcPixelSharpen"},
         {{true, false}, {false, false}, {false, true}},
         1024},
        {35000, {"MP_calcPixelWarp", "MP_calcPixelSharpen"}, {{true, false}, {false, true}}, 1536},
        {45000, {"MP_calcPixelPencilPaint"}, {{true, true}}, 2048},
        {60000, {"MP_calcPixelRotate", "MP_calcPixelWarp"}, {{true, false}, {false, true}}, -1},
        // Phase bounds run no kernel and count nothing.
        {0, {}, {}, -1},
        {10000, {}, {}, -1},
        {50000, {}, {}, -1},
    };
    // These values differ from those the frame works with. The kernel exponent is 2.0 here but 3.5
    // in the recorded parameters, so finding 2.0 again afterwards proves that the frame restored
    // it.
    MP_UI_SetSampleRate(0.3f);
    MP_UI_SetKernelExp(2.0f);
    MP_UI_SetTimingLog(0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.t);
        HDRBenchmarkWindow w;
        w.setClock(clock.clock());
        CallRecorder recorder(false);
        frameAt(w, row.t);
        std::vector<std::string> names;
        for (const MP_KernelCall& c : recorder.calls) {
            names.push_back(c.name);
            EXPECT_EQ(c.width, 512);
            EXPECT_EQ(c.height, 512);
            // Source and destination are the same buffer, so each kernel of a chain works in place
            // on the result of the one before.
            EXPECT_EQ(c.src, w.workImage());
            EXPECT_EQ(c.dst, w.workImage());
            // Six bytes a pixel are three channels of 16 bits.
            EXPECT_EQ(c.srcBpp, 6);
            EXPECT_EQ(c.dstBpp, 6);
            EXPECT_EQ(c.progressStep, -1);
            EXPECT_EQ(c.params.previewscalingfactor, 1.0f);
            EXPECT_EQ(c.params.kernel_exponent, 3.5f);
            EXPECT_EQ(c.params.lummin, 0.1f);
            EXPECT_EQ(c.params.lummax, 0.9f);
        }
        EXPECT_EQ(names, row.kernels);
        for (size_t i = 0; i < row.flags.size() && i < recorder.calls.size(); ++i) {
            EXPECT_EQ(recorder.calls[i].writeInput, row.flags[i].first) << i;
            EXPECT_EQ(recorder.calls[i].readOutput, row.flags[i].second) << i;
        }
        if (row.target >= 0) {
            EXPECT_EQ(w.targetOffset(), row.target);
        }
        // A frame counts for its own phase alone: at 25000, int(2.5) + 1 = 3, so counter 3 is 1
        // and the others stay 0. Phase bounds and times after 50000 leave all five at 0, even
        // though the row at 60000 does run kernels.
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ(w.frameCount(k), row.kernels.empty() || row.t > 50000 ? 0.0f : float(k == int(row.t / 10000) + 1));
        // The user's settings come back; the timing log is left on.
        EXPECT_EQ(MP_UI_GetSampleRate(), 0.3f);
        EXPECT_EQ(MP_UI_GetKernelExp(), 2.0f);
        EXPECT_EQ(MP_UI_GetTimingLog(), 1);
        // Switched off again so that the next row shows its own frame turning the log on.
        MP_UI_SetTimingLog(0);
    }
    // The settings outlive the test, so its odd values must not stay behind for the tests that
    // follow.
    MP_UI_SetSampleRate(0.8f);
    MP_UI_SetKernelExp(3.5f);
    MP_UI_SetTimingLog(1);
}

TEST_F(BenchmarkWindowTest, SlotsOfTheGeometryChainAndThePictureInTheWorkImage) {
    HDRBenchmarkWindow w;
    w.setClock(clock.clock());
    CallRecorder recorder(false);
    frameAt(w, 15000);
    ASSERT_EQ(recorder.calls.size(), 2u);
    const Params& rotate = recorder.calls[0].params;
    // The slots swing with the time in milliseconds. Here 0.0017 * 15000 = 25.5, whose sine is
    // about 0.359, so the slot holds about 0.518.
    EXPECT_FLOAT_EQ(rotate.p[0][0], 0.5f + 0.05f * std::sin(0.0017f * 15000));
    EXPECT_FLOAT_EQ(rotate.p[1][0], 0.5f + 0.15f * std::sin(0.0025f * 15000));
    EXPECT_FLOAT_EQ(rotate.p[2][0], 0.1f + 0.1f * std::sin(0.0011f * 15000));
    EXPECT_EQ(rotate.p[3][0], 0.5f);
    EXPECT_EQ(rotate.p[3][1], 0.5f);
    EXPECT_EQ(rotate.p[4][0], 0.0f);
    EXPECT_EQ(rotate.p[4][1], 100.0f);
    for (float v : rotate.p[5])
        ASSERT_EQ(v, 0.0f);
    const Params& lens = recorder.calls[1].params;
    EXPECT_FLOAT_EQ(lens.p[0][0], 0.45f + 0.25f * std::sin(0.0029f * 15000));
    EXPECT_EQ(lens.p[2][1], 100.0f);
    for (float v : lens.p[3])
        ASSERT_EQ(v, 0.0f);
    // Slots the second kernel does not write keep what the first left (the record is cleared per frame).
    EXPECT_EQ(lens.p[4][1], 100.0f);

    // Phase 5: the spline of the pencil, x in steps of 0.2 and y waving.
    recorder.calls.clear();
    // The same window jumps straight from phase 2 to phase 5: the chain follows from the time, not
    // from the phases run before.
    frameAt(w, 45000);
    ASSERT_EQ(recorder.calls.size(), 1u);
    const Params& pencil = recorder.calls[0].params;
    const float f[6] = {0.0011f, 0.0013f, 0.0015f, 0.0017f, 0.0019f, 0.0021f};
    for (int i = 0; i < 6; ++i) {
        // Points are stored as x, y pairs, so point 3 sits in slots 6 and 7 with x = 0.6, and the
        // last point reaches x = 1.
        EXPECT_FLOAT_EQ(pencil.p[2][2 * i], 0.2f * float(i));
        EXPECT_FLOAT_EQ(pencil.p[2][2 * i + 1], 0.5f + 0.5f * std::sin(f[i] * 45000.0f));
    }

    // The frame copies the picture's green byte into all three channels, from the view offset on.
    const QImage picture = QImage(":/images/Benchmark1.png").convertToFormat(QImage::Format_RGB32);
    // Read before the frame, because a frame copies the picture at the offset it finds and may
    // move the view afterwards.
    const int offset = int(w.viewOffset());
    recorder.calls.clear();
    frameAt(w, 15001);
    const uint16_t* image = w.workImage();
    for (int y = 0; y < 512; y += 37)
        for (int x = 0; x < 512; x += 41) {
            // The 8-bit level becomes the high byte of the 16-bit value: 0x80 turns into 0x8000.
            const uint16_t want = uint16_t(qGreen(picture.pixel(offset + x, y)) << 8);
            const uint16_t* px = image + (size_t(y) * 512 + x) * 3;
            ASSERT_EQ(px[0], want) << x << "," << y;
            ASSERT_EQ(px[1], want);
            ASSERT_EQ(px[2], want);
        }
}

// Headings add up as phases are reached, while the highlight colour appears once and moves on to
// the running phase. The position checks pin the colour behind the right heading; the final result
// must not show yet.
TEST_F(BenchmarkWindowTest, ResultPageHighlightsTheRunningPhase) {
    HDRBenchmarkWindow w;
    w.setClock(clock.clock());
    CallRecorder recorder(false);
    frameAt(w, 5000);
    QString page = w.resultPage();
    EXPECT_EQ(countOf(page, "<b>Strukturbeleuchtung</b>"), 1);
    EXPECT_EQ(countOf(page, "<b>"), 1);
    EXPECT_TRUE(page.contains("<font color=\"#7f1f00\">") && page.indexOf("#7f1f00") > page.indexOf("Strukturbeleuchtung"));
    EXPECT_FALSE(page.contains("Ihr Ergebnis"));
    EXPECT_TRUE(page.startsWith("<center><font size=\"4\"><u>VERSION_NAME ORVANE ORVANE VERSION_PRO - V1.14.02132</u>"));
    EXPECT_TRUE(page.endsWith("</font></center>"));
    EXPECT_EQ(w.resultBrowser()->toPlainText().count("Strukturbeleuchtung"), 1);

    frameAt(w, 15000);
    page = w.resultPage();
    EXPECT_EQ(countOf(page, "#7f1f00"), 1);
    EXPECT_GT(page.indexOf("#7f1f00"), page.indexOf("<b>Geometrie</b>"));
    EXPECT_LT(page.indexOf("<b>Strukturbeleuchtung</b>"), page.indexOf("<b>Geometrie</b>"));
    EXPECT_FALSE(page.contains("Ihr Ergebnis"));
}

// A mean frame time of 50 ms is 20 frames of 0.262 megapixels a second; five such phases give the total.
TEST_F(BenchmarkWindowTest, RatesAndTotalFromTheMeasuredFrameTimes) {
    // With no frames and no time the rate has to be 0 rather than the outcome of a division by
    // zero.
    EXPECT_EQ(HDRBenchmarkWindow::phaseRate(0, 0), 0.0f);
    HDRBenchmarkWindow w;
    w.setClock(clock.clock());
    for (int k = 1; k <= 5; ++k) {
        // Each frame's first kernel takes 50 ms, the others nothing.
        for (double start : {1000.0, 6000.0}) {
            // Two frames well inside each phase: for k = 3 they start at 21000 and 26000.
            const double t = 10000.0 * (k - 1) + start;
            clock.ms = t;
            bool first = true;
            CallRecorder recorder(false);
            // This observer takes the place of the recorder's own, which serves here only to put
            // the earlier one back. `first` is declared before the recorder, so it still exists
            // until the observer that refers to it is gone.
            OpenCLManager::setTestObserver([&](const MP_KernelCall&) {
                if (first)
                    clock.ms += 50.0;
                first = false;
                return false;
            });
            w.calcView();
        }
        EXPECT_EQ(w.frameCount(k), 2.0f);
        // Two frames of 50 ms add up to 100; the value is a sum, not a mean.
        EXPECT_FLOAT_EQ(w.frameMilliseconds(k), 100.0f);
        // 512 * 512 pixels are 0.262144 megapixels; divided by 0.05 s that gives 5.24288, shown as
        // 5.24.
        EXPECT_TRUE(w.resultPage().contains("  5.24 Megapixel/Sekunde")) << w.resultPage().toStdString();
    }
    EXPECT_FALSE(w.resultPage().contains("Marks"));
    CallRecorder recorder(false);
    frameAt(w, 55000);
    // The five rates sum to 5 * 5.24288 = 26.2144; the mark is ten times that without its
    // decimals, 262. It appears only once a frame runs after the last phase.
    EXPECT_TRUE(w.resultPage().contains("<b>Ihr Ergebnis</b><br/>   262  VERSION_NAME ORVANE-Marks<br/>"))
        << w.resultPage().toStdString();
}

TEST_F(BenchmarkWindowTest, ViewSlidesToTheTileAndStopsThere) {
    HDRBenchmarkWindow w;
    w.setClock(clock.clock());
    CallRecorder recorder(false, &clock, 40.0); // 80 ms a frame in phase 2
    clock.ms = 10100.0;
    float previous = w.viewOffset();
    int frames = 0;
    // The limit of 600 frames ends the loop if the view ever stops short of the tile.
    while (w.viewOffset() < 512.0f && frames < 600) {
        w.calcView();
        if (w.viewOffset() < 512.0f) {
            // Each step before the last covers at least one pixel, so the slide can't slow down to
            // a standstill just before its target.
            ASSERT_GE(w.viewOffset() - previous, 1.0f) << "frame " << frames;
        }
        ASSERT_LE(w.viewOffset(), 512.0f);
        previous = w.viewOffset();
        ++frames;
    }
    EXPECT_EQ(w.viewOffset(), 512.0f);
    // 100 frames of 80 ms are 8 s, so a slide that began at 10.1 s arrives before phase 2 ends at
    // 20 s.
    EXPECT_LT(frames, 100);
    w.calcView();
    EXPECT_EQ(w.viewOffset(), 512.0f);

    // After the phases the view pans along a cosine, set directly.
    frameAt(w, 50001);
    // The pan starts at the top of the cosine, near 2047, where the 512-pixel view still fits into
    // the 2560-pixel picture.
    EXPECT_NEAR(w.viewOffset(), 2047.0f, 0.5f);
    // A quarter of the period after 50000 the cosine is 0, which leaves the view at the middle of
    // its range, 1023.5.
    frameAt(w, 50000 + M_PI / 0.000057 / 2);
    EXPECT_NEAR(w.viewOffset(), 1023.5f, 0.5f);
}

TEST(BenchmarkNeedle, AngleColourAndExit) {
    // Long frame times pull the needle towards its rest at -120, short ones towards the positive
    // side.
    EXPECT_NEAR(benchmarkQLabel::targetAngle(1000.0f), -97.0f, 1.0f);
    EXPECT_NEAR(benchmarkQLabel::targetAngle(100.0f), -40.0f, 1.0f);
    EXPECT_NEAR(benchmarkQLabel::targetAngle(10.0f), 34.0f, 1.0f);
    EXPECT_EQ(benchmarkQLabel::needleColour(-120.0f), QColor(255, 0, 0));
    EXPECT_EQ(benchmarkQLabel::needleColour(0.0f), QColor(255, 255, 0));
    EXPECT_EQ(benchmarkQLabel::needleColour(120.0f), QColor(0, 255, 0));
    // The colour runs from red at -120 over yellow at 0 to green at 120. Halfway to yellow, green
    // is 127.5, cut to 127; angles past the ends keep the end colour, as 500 shows.
    EXPECT_EQ(benchmarkQLabel::needleColour(-60.0f), QColor(255, 127, 0));
    EXPECT_EQ(benchmarkQLabel::needleColour(500.0f), QColor(0, 255, 0));

    // Every paint moves the needle 7.5 % of the way to its target.
    benchmarkQLabel label;
    label.resize(512, 512);
    label.m_fLastFrameTime = 10.0f;
    // Rendering into a pixmap paints the label without showing it, and so moves the needle by one
    // step.
    label.grab();
    const float target = benchmarkQLabel::targetAngle(10.0f);
    // From rest at -120 with a target near 34, the step is about 154 * 0.075 = 11.5 degrees, to
    // about -108.5.
    EXPECT_NEAR(label.m_fShownAngle, -120.0f + (target + 120.0f) * 0.075f, 1e-3f);
}

TEST_F(BenchmarkWindowTest, ExitButtonResetsTheNeedleOtherClosingKeepsIt) {
    HDRBenchmarkWindow w;
    w.setClock(clock.clock());
    CallRecorder recorder(false);
    for (bool byButton : {false, true}) {
        w.view()->m_fShownAngle = 20.0f;
        w.view()->m_fTargetAngle = 30.0f;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
        // Showing the window may already have painted and moved the needle, so the value to
        // compare with is read after exposure, not taken from the 20 set above.
        const float shown = w.view()->m_fShownAngle;
        if (byButton) {
            // The click goes to the top-level window, so the button's centre has to be mapped into
            // that window's coordinates.
            QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {},
                              w.exitButton()->mapTo(&w, w.exitButton()->rect().center()));
        } else {
            QTest::keyClick(w.windowHandle(), Qt::Key_Escape);
        }
        EXPECT_FALSE(w.isVisible());
        if (byButton) {
            EXPECT_EQ(w.view()->m_fShownAngle, -120.0f);
            EXPECT_EQ(w.view()->m_fTargetAngle, -120.0f);
        } else {
            EXPECT_EQ(w.view()->m_fShownAngle, shown);
        }
    }
}

// Without its buffers a frame writes nothing, runs no kernel and counts nothing.
TEST_F(BenchmarkWindowTest, RefusedBuffersRunNothing) {
    // The switch is static and takes effect while a window is constructed. It is cleared right
    // after, or every later window would be left without buffers too.
    HDRBenchmarkWindow::setRefuseBuffersForTests(true);
    HDRBenchmarkWindow w;
    HDRBenchmarkWindow::setRefuseBuffersForTests(false);
    w.setClock(clock.clock());
    EXPECT_EQ(w.workImage(), nullptr);
    CallRecorder recorder(false);
    for (double t : {5000.0, 15000.0, 45000.0, 55000.0})
        frameAt(w, t);
    EXPECT_TRUE(recorder.calls.empty());
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(w.frameCount(k), 0.0f);
    EXPECT_TRUE(w.resultPage().contains("Ihr Ergebnis")); // the page is still rebuilt
    w.view()->grab();                                     // and the view paints without a frame
}

// A global, because Qt takes a plain function as message handler and that can't carry state of its
// own.
int g_warnings = 0;
void countWarnings(QtMsgType type, const QMessageLogContext&, const QString&) {
    // Debug and info messages are left out; warnings and anything graver count.
    if (type != QtDebugMsg && type != QtInfoMsg)
        ++g_warnings;
}

TEST_F(BenchmarkWindowTest, SmallPictureReadsBlackOutsideWithoutWarnings) {
    HDRBenchmarkWindow w;
    w.setClock(clock.clock());
    QImage small(100, 100, QImage::Format_RGB32);
    // The three channels differ, so a copy that read red or blue instead of green would show up in
    // the values below.
    small.fill(qRgb(10, 0x80, 200));
    w.setTestPicture(small);
    CallRecorder recorder(false);
    g_warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countWarnings);
    frameAt(w, 5000);
    frameAt(w, 60000); // the idle pan moves the view far right of the picture
    // The first frame at 60000 still copies at the old offset and only then moves the view; this
    // second one copies at the new offset, about 1885, far beyond the 100 columns of the picture.
    frameAt(w, 60000);
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_warnings, 0);
    // The last frame copied the picture at the offset the first idle frame set: all outside it.
    const uint16_t* image = w.workImage();
    // The recorder kept the kernels from running, so the buffer holds the bare copy, and pixels
    // outside the picture must be black.
    for (size_t i = 0; i < kValues; ++i)
        ASSERT_EQ(image[i], 0) << i;
    frameAt(w, 5000);
    w.setTestPicture(small);
    HDRBenchmarkWindow fresh;
    fresh.setClock(clock.clock());
    fresh.setTestPicture(small);
    frameAt(fresh, 10000); // no kernel: the copied picture stays as it is
    const uint16_t* copied = fresh.workImage();
    EXPECT_EQ(copied[0], 0x8000);
    // Pixel (99, 99) is the last one inside the picture, checked in its third channel. The next
    // two checks step one column and one row out and expect black.
    EXPECT_EQ(copied[(99 * 512 + 99) * 3 + 2], 0x8000);
    EXPECT_EQ(copied[(99 * 512 + 100) * 3], 0);
    EXPECT_EQ(copied[(100 * 512 + 5) * 3 + 1], 0);
}

// One frame of every phase: the real kernels, on the CPU.
std::vector<std::vector<uint16_t>> phaseFrames(TestClock& clock) {
    std::vector<std::vector<uint16_t>> frames;
    for (double t : {5000.0, 15000.0, 25000.0, 35000.0, 45000.0, 55000.0}) {
        // A new window for each time keeps view offset and counters of one frame from reaching the
        // next, so a frame depends on its time alone.
        HDRBenchmarkWindow w;
        w.setClock(clock.clock());
        clock.ms = t;
        w.calcView();
        // The values are copied out because the window is destroyed at the end of the pass.
        frames.emplace_back(w.workImage(), w.workImage() + kValues);
    }
    return frames;
}

TEST_F(BenchmarkWindowTest, FramesAreEqualForAnyTaskCount) {
    std::vector<std::vector<uint16_t>> reference;
    for (int tasks : {1, 2, 16}) {
        oktest::initEngine(tasks);
        MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
        const auto frames = phaseFrames(clock);
        // The frames made with one task become the reference that those with 2 and 16 tasks must
        // match bit for bit.
        if (reference.empty()) {
            reference = frames;
            // Every chain changed the picture it was given.
            HDRBenchmarkWindow copyOnly;
            copyOnly.setClock(clock.clock());
            frameAt(copyOnly, 10000);
            // A frame at a phase bound is the copied picture without any kernel. Phase 1 has to
            // differ from it, otherwise kernels that did nothing would pass the comparison.
            EXPECT_NE(std::vector<uint16_t>(copyOnly.workImage(), copyOnly.workImage() + kValues), frames[0]);
            continue;
        }
        // Comparing inside EXPECT_TRUE keeps a failure from printing vectors of 786432 values.
        // Index 5 is the idle frame at 55000, reported as phase 6.
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_TRUE(frames[i] == reference[i]) << "phase " << i + 1 << ", " << tasks << " tasks";
    }
    // Back to the task count that SetUp uses, since the engine keeps the last one.
    oktest::initEngine(4);
}

// --- the OpenCL CPU device ------------------------------------------------------------------------------------

// One frame of each phase forced onto the device against the same frame forced onto the CPU. The bounds add
// up the chain members' own device tolerances (max and mean of the absolute difference, in 16-bit units).
struct DevicePhase {
    double t;
    std::vector<const char*> kernels;
    // In 16-bit units, where 256 is one step of an 8-bit level.
    int maxDiff;
    double meanDiff;
    const char* why;
};
// GoogleTest calls this to name the parameter in its output; without it the struct would be shown
// as raw bytes.
void PrintTo(const DevicePhase& p, std::ostream* os) { *os << "t=" << p.t; }

// To add a phase, give its time and its kernels in chain order. Where members are summed, as at
// 25000, the maximum is 450 + 800 + 4 = 1254 and the mean 80.5.
const DevicePhase kDevicePhases[] = {
    {5000, {"MP_calcPixelPlastics", "MP_calcPixelColorIntensity", "MP_calcPixelSharpen"}, 512, 8.0,
     "Plastics' slope gain of 10 on the device's float luminance (256 / 4), sharpened once more"},
    {15000, {"MP_calcPixelRotate", "MP_calcPixelLensCorrection"}, 256, 1.0,
     "sampling positions a few thousandths of a pixel apart (sine table and 14-bit weights against float) "
     "meet the test picture's hard edges of up to 200 grey levels a pixel: measured 196 max, 0.35 mean"},
    {25000, {"MP_calcPixelLocalContrast", "MP_calcPixelColorContrast", "MP_calcPixelSharpen"}, 450 + 800 + 4,
     40.0 + 40.0 + 0.5,
     "two float-against-table neighbourhood filters in a row, then sharpened: the rows of local contrast and "
     "colour contrast (r^2 against 2r^2 weights, float luminance and powers against tables: 450 / 40 and "
     "800 / 40) and of sharpening (float luminance range against the 14-bit plane's: 4 / 0.5)"},
    {35000, {"MP_calcPixelWarp", "MP_calcPixelSharpen"}, 32, 2.0,
     "Warp's 14-bit against float bilinear weights (8 / 1), doubled by the sharpening"},
    {45000, {"MP_calcPixelPencilPaint"}, 500, 1.0,
     "direct powers and spline on the device against tables; the stroke is steep near 0 (500 / 1; measured "
     "41 max, 0.07 mean)"},
    {55000, {"MP_calcPixelRotate", "MP_calcPixelWarp"}, 256, 1.0,
     "two resampling warps in a row over hard edges, as phase 2: measured 16 max, 0.18 mean"},
};

class BenchmarkDevice : public BenchmarkWindowTest, public testing::WithParamInterface<DevicePhase> {};

TEST_P(BenchmarkDevice, FrameMatchesTheCPUFrame) {
    OK_REQUIRE_OPENCL();
    const DevicePhase& phase = GetParam();
    // A single kernel the device can't create skips the whole phase, because the chain could then
    // not be compared as a device result.
    for (const char* kernel : phase.kernels)
        if (oktest::ocl::createKernelError(kernel) != CL_SUCCESS)
            GTEST_SKIP() << kernel << " has no device form yet: the device frame of this phase is not compared";
    std::vector<uint16_t> frames[2];
    // Each mode gets its own window at the same time value, so both frames start from the same
    // copied picture and differ only in where the kernels run.
    for (int mode : {MP_CALCMODE_CPU, MP_CALCMODE_OPENCL_CPU}) {
        OpenCLManager::setDeviceRunner(OpenCLManager::instance()->openCLRunner());
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, oktest::ocl::env().maxAlloc);
        MP_UI_SetCalcForceMode(mode);
        HDRBenchmarkWindow w;
        w.setClock(clock.clock());
        // Whatever the frame prints is captured and dropped, to keep it out of the test output.
        testing::internal::CaptureStdout();
        frameAt(w, phase.t);
        testing::internal::GetCapturedStdout();
        frames[mode == MP_CALCMODE_CPU ? 0 : 1].assign(w.workImage(), w.workImage() + kValues);
    }
    // Force mode, allocation limit and calculation mode are global and would carry over into later
    // tests.
    MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 0.0);
    MP_UI_SetCalcMode(MP_CALCMODE_CPU);
    // The runner may be null, so its chain is released only if there is one.
    if (MP_DeviceRunner* runner = OpenCLManager::instance()->openCLRunner())
        runner->releaseChain();
    int maxDiff = 0;
    double sum = 0.0;
    for (size_t i = 0; i < kValues; ++i) {
        const int d = std::abs(int(frames[0][i]) - int(frames[1][i]));
        maxDiff = std::max(maxDiff, d);
        sum += d;
    }
    EXPECT_LE(maxDiff, phase.maxDiff) << phase.why;
    // The mean covers every channel value of the frame. It catches a small shift over the whole
    // picture, which the maximum would let through, while the maximum catches a few strongly wrong
    // pixels that the mean would hide.
    EXPECT_LE(sum / double(kValues), phase.meanDiff) << phase.why;
}

// Each table row becomes a test of its own, so one phase can fail or be skipped without stopping
// the others.
INSTANTIATE_TEST_SUITE_P(Phases, BenchmarkDevice, testing::ValuesIn(kDevicePhases));

} // namespace
