// Series operations across pictures: the alignment driver (passes, exclusion, result lines, progress,
// brightness normalisation, crop growth, equal results on any thread count), the exposure optimisation,
// the ghost removal, the membership score, the congruence weight presets and the preparation after loading.
#include "engine/fusion/mp_align.h"
#include "engine/fusion/mp_align_settings.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_settings.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/threads/CThreadPool.h"
#include "support/engine_fixtures.h"
#include "test_exposure_support.h"

#include "../engine/test_align_support.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using oktest::KernelRecorder;
using oktest::ModelProgressRecorder;

// The preview is exactly half the picture, 120 x 90. A preview buffer holds 120 * 90 * 3 = 32400
// words, or 64800 bytes, which is the kPW * kPH * 6 the tests clear. Both full sides lie below 500
// pixels, so a crop grows back to the whole picture and the tests can count on 240 x 180
// afterwards.
constexpr int kW = 240;
constexpr int kH = 180;
constexpr int kPW = 120;
constexpr int kPH = 90;

// The RAW development options as a test sets them.
class AlignOptions : public IRawDevelopmentOptions {
  public:
    // The constructor installs this object and keeps what was installed before; the destructor
    // puts that back. Two such objects must therefore end in reverse order of creation. Copying is
    // deleted because a copy would run the restoring destructor a second time without having
    // installed anything.
    AlignOptions() { previous_ = IRawDevelopmentOptions::install(this); }
    ~AlignOptions() override { IRawDevelopmentOptions::install(previous_); }
    AlignOptions(const AlignOptions&) = delete;
    AlignOptions& operator=(const AlignOptions&) = delete;

    // The getters read the public fields at the moment of the call, so a test changes an option by
    // assigning a field, even between two runs. Some names differ: `detail` answers correctMotion,
    // `mikro` answers correctMicroDetails and `severalPasses` answers useGeneticAlgorithm.
    bool exposureOptimisationActive() const override { return optimisationGroup; }
    bool optimiseExposure() const override { return optimise; }
    bool alignmentActive() const override { return alignmentGroup; }
    bool correctShift() const override { return shift; }
    bool correctRotation() const override { return rotate; }
    bool correctZoom() const override { return zoom; }
    bool correctMotion() const override { return detail; }
    bool correctMicroDetails() const override { return mikro; }
    int alignQuality() const override { return quality; }
    float searchRadius() const override { return radius; }
    float alignAccuracy() const override { return accuracy; }
    bool useGeneticAlgorithm() const override { return severalPasses; }
    bool autoCrop() const override { return crop; }
    int alignInterpolation() const override { return interpolation; }
    bool deghostActive() const override { return deghostGroup; }
    bool useLocalMTB() const override { return localMTB; }
    float deghostStrength() const override { return strength; }

    // The group switches start off, so a test that goes through RunPreparation must turn on the
    // groups it wants. Tests that use the fixture's align() bypass alignmentGroup, since the
    // single switches are passed to Align as arguments.
    bool optimisationGroup = false, optimise = true;
    bool alignmentGroup = false, shift = false, rotate = false, zoom = false, detail = false, mikro = false;
    int quality = 0;
    float radius = 0.5f, accuracy = 0.5f;
    bool severalPasses = false, crop = false;
    int interpolation = 1;
    bool deghostGroup = false, localMTB = true;
    float strength = 0.5f;

  private:
    const IRawDevelopmentOptions* previous_ = nullptr;
};

// One job as the observer saw it.
struct SeenJob {
    // The members up to brightness2 are filled by position in JobLog, 22 values in this order. A
    // member added among them shifts the ones behind it, and neighbours of the same type would
    // swap without a compile error; add new ones at the end with a default, as slot0 and the flags
    // are.
    int pass, kind, index, result;
    float before, after;
    int left, top, right, bottom;
    float pass1, pass2;
    int pass3;
    float pass4;
    int interpolation, width, height, number1, number2;
    float threshold, brightness1, brightness2;
    float slot0 = 0.0f, slot1 = 0.0f;
    bool bitmap = false;
    bool scratch = false;
};

// Collects copies of the jobs while it lives. The observer captures `this`, so copying is deleted,
// and the destructor installs an empty observer rather than an earlier one: do not nest two logs.
// Create it after the pictures are made and before the series call under test.
class JobLog {
  public:
    JobLog() {
        CExposureSeries::TestObserveJobs([this](int pass, const CAlignmentThread& j) {
            SeenJob s{pass,         j.m_iKind,      j.m_iIndex,     j.m_iResult,         j.m_fResult1,
                      j.m_fResult2, j.m_iLeft,      j.m_iTop,       j.m_iRight,          j.m_iBottom,
                      j.m_fPass1,   j.m_fPass2,     j.m_iPass3,     j.m_fPass4,          j.m_iInterpolation,
                      j.m_iWidth,   j.m_iHeight,    j.m_iNumber1,   j.m_iNumber2,        j.m_fGhostThreshold,
                      j.m_fBrightness1, j.m_fBrightness2};
            // Not every job need carry parameters, hence the null check; the slots then stay 0.
            // They hold the first value of the first two parameter rows, which the ghost removal
            // test reads as the two settings of a mask blur.
            if (j.m_pParams) {
                s.slot0 = j.m_pParams->p[0][0];
                s.slot1 = j.m_pParams->p[1][0];
            }
            // Just the presence of the two pointers is noted, not the pointers themselves, so the
            // log can be read after the job's buffers are gone.
            s.bitmap = j.m_pReferenceBitmap != nullptr;
            s.scratch = j.m_pAlignScratch != nullptr;
            jobs.push_back(s);
        });
    }
    ~JobLog() { CExposureSeries::TestObserveJobs({}); }
    JobLog(const JobLog&) = delete;
    JobLog& operator=(const JobLog&) = delete;

    // Keeps the order in which the jobs were observed. Tests rely on that order, for example when
    // they expect the indices 0, 2, 3 or the full-size blurs ahead of the preview ones.
    std::vector<SeenJob> ofKind(int kind) const {
        std::vector<SeenJob> out;
        for (const SeenJob& j : jobs)
            if (j.kind == kind)
                out.push_back(j);
        return out;
    }
    std::vector<SeenJob> jobs;
};

using Image = std::vector<uint16_t>;

// A picture of the given full image; its preview is resampled from it by the preview job.
CExposure* makePicture(const QString& name, const Image& full, int w = kW, int h = kH, int pw = kPW, int ph = kPH) {
    // The caller owns the result: tests either hold it in a unique_ptr or hand it to a series
    // through fill(). The sizes must be set before Allocate, which takes no arguments and has
    // nothing else to size the buffers by.
    auto* p = new CExposure();
    p->m_fileName = name;
    p->m_iWidth = w;
    p->m_iHeight = h;
    p->m_iPreviewWidth = pw;
    p->m_iPreviewHeight = ph;
    EXPECT_TRUE(p->Allocate());
    // Copies the whole vector without comparing sizes, so `full` must have no more than w * h * 3
    // values: 240 * 180 * 3 = 129600 for the default size. A test with another size has to pass
    // matching w and h, as the 200 x 180 picture does.
    std::memcpy(p->m_pImage, full.data(), full.size() * sizeof(uint16_t));
    // The preview is made by the same kind of job the program uses, and RunAll must come after the
    // copy because the job reads the full image. Tests that need a blank or missing preview change
    // it afterwards.
    CThreadPool pool;
    pool.AddJob(kJobPreview)->m_pExposure = p;
    pool.RunAll();
    p->m_fAverageLuminance =
        MP_UI_GetAverageLuminance(static_cast<float>(w), static_cast<float>(h), p->m_pImage);
    return p;
}

// Appends pictures to the series, which takes the first one's sizes; `master` is flagged.
void fill(CExposureSeries& series, const std::vector<CExposure*>& pictures, int master) {
    // The list must not be empty, because front() supplies the sizes. The pictures are not checked
    // against each other, so a test that mixes sizes would leave the series describing the first
    // one alone.
    for (CExposure* p : pictures)
        series.m_exposures.append(p);
    const CExposure* first = pictures.front();
    series.m_iWidth = first->m_iWidth;
    series.m_iHeight = first->m_iHeight;
    series.m_iPreviewWidth = first->m_iPreviewWidth;
    series.m_iPreviewHeight = first->m_iPreviewHeight;
    // A master is recorded twice, as a flag on the picture and as a pointer in the series, and
    // both must agree. With -1 neither is touched; the ghost removal test uses that to set several
    // flags itself.
    if (master >= 0) {
        pictures[static_cast<size_t>(master)]->m_bMaster = true;
        series.m_pMaster = pictures[static_cast<size_t>(master)];
    }
}

// The callback subtracts the offset, so for dx = 7 the point x = 10 gives ox = 3. No call here
// passes another seed, so two shifted pictures show the same scene and differ by their offset.
Image shifted(int dx, int dy, uint32_t seed = 7) {
    return aligntest::render(
        kW, kH,
        [dx, dy](float x, float y, float& ox, float& oy) {
            ox = x - static_cast<float>(dx);
            oy = y - static_cast<float>(dy);
        },
        1.0f, seed);
}

// Rotates around the centre (120, 90), which maps to itself. The corners lie 150 pixels from it,
// so 0.5 degrees moves them by about 150 * 0.0087 = 1.3 pixels and 2 degrees by about 5.2: small
// enough to align, yet visible in the preview.
Image turned(float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    return aligntest::render(kW, kH, [c, s](float x, float y, float& ox, float& oy) {
        const float u = x - kW / 2.0f, v = y - kH / 2.0f;
        ox = c * u - s * v + kW / 2.0f;
        oy = s * u + c * v + kH / 2.0f;
    });
}

// The same value in the three channels gives a picture without structure. The value also sets the
// luminance: 655 / 65535 is about 0.01 and 32768 / 65535 about 0.5. Widening w first keeps the
// product in size_t.
Image grey(int w, int h, uint16_t value) {
    return Image(static_cast<size_t>(w) * h * 3, value);
}

// Splits at '\n' and drops one '\r' before it, so "a\r\nb" gives "a" and "b". Empty lines inside
// the text are kept, a last line without a newline counts, and a newline at the very end adds no
// empty line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

// Compares whole lines, so "0 Pictures found for alignment" is not satisfied by a line that starts
// with "10". Use hasLineContaining for lines that carry a measured time.
bool hasLine(const std::string& log, const std::string& line) {
    const auto all = lines(log);
    return std::find(all.begin(), all.end(), line) != all.end();
}

// Searches the whole text rather than single lines. That suits lines such as "... ms
// OptimizeLatitude Full", whose leading number differs from run to run.
bool hasLineContaining(const std::string& log, const std::string& part) {
    return log.find(part) != std::string::npos;
}

// GoogleTest builds a new fixture for each test, so the options, the recorded kernel calls and the
// progress messages start empty. They are members and thus in place before SetUp and the test body
// run; a loop inside one test has to clear what it wants to count afresh.
class AlignSeries : public testing::Test {
  protected:
    void SetUp() override {
        oktest::startEngine(4);
        MP_UI_SetMultiThreading(1);
    }
    // The thread test ends with multi-threading off, and the switch outlives the fixture, so it is
    // set back here.
    void TearDown() override { MP_UI_SetMultiThreading(1); }

    // Runs the driver with the options' switches, capturing the console.
    std::string align(CExposureSeries& series, CExposure* only = nullptr, int firstDetailPass = 2) {
        // Only the console text is returned; jobs, kernel calls and progress reach the other
        // recorders during the same call. The options are handed over one by one, so the order of
        // these arguments must follow Align's parameters: several neighbours are plain bools, and
        // a swap would compile.
        testing::internal::CaptureStdout();
        series.Align(firstDetailPass, options.shift, options.rotate, options.zoom, options.detail, options.mikro,
                     options.radius, options.accuracy, options.crop, options.interpolation, options.severalPasses,
                     only);
        return testing::internal::GetCapturedStdout();
    }

    // Progress values reported on a step, in order.
    std::vector<float> progressValues(int step) const {
        // A message with an empty text is a pure progress step. Messages with a text carry a value
        // too and would otherwise mix into the sequence that the tests compare.
        std::vector<float> out;
        for (const auto& m : progress.messages)
            if (m.step == step && m.text.isEmpty())
                out.push_back(m.value);
        return out;
    }
    // Step, text and kind must match exactly, while the value and the position among the messages
    // are ignored. Names and German texts therefore have to be spelled as the program sends them,
    // umlauts included.
    bool hasMessage(int step, const QString& text, int kind) const {
        for (const auto& m : progress.messages)
            if (m.step == step && m.text == text && m.kind == kind)
                return true;
        return false;
    }
    // The re-exposure runs as (destination, from, to).
    struct ReExposure {
        // This address serves only to tell which picture a run was meant for; the tests compare it
        // and do not read through it.
        const uint16_t* dst;
        float from, to;
    };
    std::vector<ReExposure> reExposures() const {
        std::vector<ReExposure> out;
        for (const auto& c : kernels.calls)
            if (c.call.name == "MP_calcPixelReExposePicture")
                out.push_back({c.call.dst, c.call.params.p[0][0], c.call.params.p[1][0]});
        return out;
    }

    AlignOptions options;
    KernelRecorder kernels; // re-exposure runs are recorded, not run
    ModelProgressRecorder progress;
};

} // namespace

// --- the driver ----------------------------------------------------------------------------------------------

TEST_F(AlignSeries, PassesFollowTheSeveralPassesOption) {
    // Detail and Mikro are switched on in both rounds. With one pass they must still get no job,
    // because align() asks for Detail from pass 2 on. Zoom stays off.
    options.shift = options.rotate = options.detail = options.mikro = true;
    for (bool several : {false, true}) {
        SCOPED_TRACE(several);
        options.severalPasses = several;
        // Align changes the pictures in place, so each round needs a new series; the second would
        // otherwise start from pictures that are already aligned.
        CExposureSeries series;
        fill(series,
             {makePicture("a.tif", shifted(0, 0)), makePicture("b.tif", shifted(5, -2)),
              makePicture("c.tif", turned(0.5f)), makePicture("d.tif", shifted(-3, 4))},
             0);
        JobLog log;
        const std::string out = align(series);
        int passes = 0;
        for (const SeenJob& j : log.jobs)
            passes = std::max(passes, j.pass);
        if (!several) {
            EXPECT_EQ(passes, 1);
            EXPECT_TRUE(log.ofKind(kJobAlignDetail).empty());
            EXPECT_TRUE(log.ofKind(kJobAlignMikro).empty());
            EXPECT_TRUE(hasLineContaining(out, "Alignment Pass 1 - avg.Improvement S:"));
            EXPECT_FALSE(hasLineContaining(out, "Alignment Pass 2"));
        } else {
            // The number of passes is bounded, not fixed: a second one must happen, and pass 4 is
            // the last allowed.
            EXPECT_GE(passes, 2);
            EXPECT_LE(passes, 4) << "the pass limit of quality 0";
            EXPECT_FALSE(log.ofKind(kJobAlignDetail).empty()) << "Detail runs from the second pass";
            for (const SeenJob& j : log.ofKind(kJobAlignDetail))
                EXPECT_GE(j.pass, 2);
        }
        // Every job gets the pass parameters, the master bitmap and a work buffer.
        for (const SeenJob& j : log.jobs) {
            EXPECT_FLOAT_EQ(j.pass1, options.accuracy);
            EXPECT_FLOAT_EQ(j.pass2, options.radius);
            EXPECT_EQ(j.pass3, 64);
            EXPECT_FLOAT_EQ(j.pass4, 0.9f);
            EXPECT_EQ(j.interpolation, 1);
            EXPECT_TRUE(j.bitmap);
            EXPECT_TRUE(j.scratch);
            EXPECT_NE(j.index, 0) << "the master gets no job";
        }
        EXPECT_TRUE(hasLine(out, "3 Pictures found for alignment"));
    }
}

TEST_F(AlignSeries, ResultsAreReportedAndAFlatPictureIsExcludedForGood) {
    // The flat picture has the value 10 everywhere. Rotate is the first phase to look at it and
    // returns -3; although four more phases and further passes are enabled, no later job may name
    // it.
    options.rotate = options.shift = options.zoom = options.detail = options.mikro = true;
    options.severalPasses = true;
    CExposureSeries series;
    fill(series,
         {makePicture("master.tif", shifted(0, 0)), makePicture("moved.tif", shifted(7, -3)),
          makePicture("flat.tif", grey(kW, kH, 10))},
         0);
    JobLog log;
    align(series);

    std::vector<SeenJob> flat;
    for (const SeenJob& j : log.jobs)
        if (j.index == 2)
            flat.push_back(j);
    ASSERT_EQ(flat.size(), 1u) << "after its -3 in Rotate the picture gets no job";
    EXPECT_EQ(flat[0].kind, kJobAlignRotate);
    EXPECT_EQ(flat[0].result, -3);

    // Maps a job's result to the message text and kind it must produce. The count() check in the
    // loop makes an unknown result fail the test before at() could throw.
    const std::map<int, std::pair<QString, int>> texts = {
        {0, {"wurde erfolgreich ausgerichtet", 0}}, {-1, {"nicht genug freier Speicher verfügbar", 2}},
        {-2, {"enthält einen Leerzeiger", 2}},      {-3, {"enthält zu wenig Information", 1}},
        {-4, {"benötigt keine Ausrichtung", 1}},    {-5, {"erreichte keine Verbesserung", 1}},
    };
    const QStringList names = {"master.tif", "moved.tif", "flat.tif"};
    bool success = false;
    for (const SeenJob& j : log.jobs) {
        ASSERT_EQ(texts.count(j.result), 1u) << j.result;
        const auto& t = texts.at(j.result);
        // The job's index is the position in the series, so `names` must list the files in the
        // order given to fill(). The message is the file name, a blank and the text.
        EXPECT_TRUE(hasMessage(6, names[j.index] + " " + t.first, t.second)) << j.kind << " " << j.result;
        // One successful Scroll job in any pass is enough. Further jobs on the same picture may
        // end with another result of the table.
        success = success || (j.index == 1 && j.result == 0 && j.kind == kJobAlignScroll);
    }
    EXPECT_TRUE(success) << "the shifted picture is aligned by Scroll";
    // The shifted picture now lies much closer to the master inside the common area.
    const Image original = shifted(7, -3);
    // Sums the differences of the first channel. The margin of 12 pixels is wider than the shift
    // of 7 and 3, so borders without matching content stay out. 216 * 156 = 33696 pixels remain;
    // at up to 65535 each the sum could reach 2.2 billion, beyond a 32-bit int, hence the double.
    auto distance = [&](const uint16_t* img) {
        double sum = 0.0;
        for (int y = 12; y < kH - 12; ++y)
            for (int x = 12; x < kW - 12; ++x) {
                const size_t i = (static_cast<size_t>(y) * kW + x) * 3;
                sum += std::abs(static_cast<int>(img[i]) - static_cast<int>(series.m_exposures[0]->m_pImage[i]));
            }
        return sum;
    };
    EXPECT_LT(distance(series.m_exposures[1]->m_pImage), distance(original.data()) / 4);
}

TEST_F(AlignSeries, ProgressGrowsByThePhaseShareAndEndsAtOne) {
    // The arguments are the five phase switches, and the result is what one phase adds to the
    // progress. Five phases make 5 * 0.17 = 0.85, which leaves the final step to 1.0 for the end;
    // with one phase or none the share is 0.95.
    EXPECT_FLOAT_EQ(CExposureSeries::AlignPhaseShare(true, true, true, true, true), 0.17f);
    EXPECT_FLOAT_EQ(CExposureSeries::AlignPhaseShare(false, true, false, false, false), 0.95f);
    EXPECT_FLOAT_EQ(CExposureSeries::AlignPhaseShare(false, false, false, false, false), 0.95f);

    options.shift = options.rotate = options.zoom = options.detail = options.mikro = true;
    CExposureSeries series;
    fill(series, {makePicture("a.tif", shifted(0, 0)), makePicture("b.tif", shifted(4, 2))}, 0);
    align(series);
    const std::vector<float> values = progressValues(6);
    // One pass: Rotate, Scroll and Zoom run (Detail and Mikro wait for the second pass).
    ASSERT_EQ(values.size(), 4u);
    // The values are running sums: 0.17, 0.34, 0.51. The share is worked out for the five phases
    // switched on, though three run, so the last step jumps from 0.51 to 1.0.
    EXPECT_NEAR(values[0], 0.17f, 1e-6f);
    EXPECT_NEAR(values[1], 0.34f, 1e-6f);
    EXPECT_NEAR(values[2], 0.51f, 1e-6f);
    EXPECT_FLOAT_EQ(values[3], 1.0f);
    EXPECT_TRUE(hasMessage(6, "Berechne Bildausrichtung", 0));
    ASSERT_FALSE(progress.titles.empty());
    EXPECT_EQ(progress.titles.front(), "Bildausrichtung");
    ASSERT_FALSE(progress.steps.empty());
    EXPECT_EQ(progress.steps.front(), std::make_pair(6, false));
}

TEST_F(AlignSeries, OnePictureSeriesRestoresTheMasterAndRebuildsPreviews) {
    options.shift = options.rotate = options.zoom = true;
    CExposureSeries series;
    CExposure* only = makePicture("a.tif", shifted(0, 0));
    fill(series, {only}, 0);
    // The preview is blanked first so that any non-zero value afterwards proves it was rebuilt.
    std::memset(only->m_pPreviewImage, 0, static_cast<size_t>(kPW) * kPH * 6);
    // Switched on beforehand so that the check below can see it off during the kernel calls and on
    // again at the end.
    MP_UI_SetTimingLog(1);
    JobLog log;
    const std::string out = align(series);

    EXPECT_TRUE(hasLine(out, "0 Pictures found for alignment"));
    EXPECT_TRUE(log.ofKind(kJobAlignRotate).empty());
    EXPECT_FALSE(hasLine(out, "Cropping Images"));
    // With no job there is nothing to average; the line must still appear and show zeros.
    EXPECT_TRUE(hasLine(out, "Alignment Pass 1 - avg.Improvement S:0.0000 R:0.0000 Z:0.0000 D:0.0000 M:0.0000"));
    EXPECT_EQ(series.m_iWidth, kW);
    EXPECT_EQ(series.m_iHeight, kH);
    EXPECT_TRUE(std::any_of(only->m_pPreviewImage, only->m_pPreviewImage + kPW * kPH * 3,
                            [](uint16_t v) { return v != 0; }))
        << "the preview is rebuilt";

    // Measuring after the run is valid because the recorder does not carry out re-exposures, so
    // the master's pixels are unchanged. With a luminance of 0.3 the master would go from 0.5 to
    // 0.7 for the comparison and from 0.7 back to 0.5.
    const float lum = MP_UI_GetAverageLuminance(kW, kH, only->m_pImage);
    const auto runs = reExposures();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].dst, only->m_pImage);
    EXPECT_FLOAT_EQ(runs[0].from, 0.5f);
    EXPECT_FLOAT_EQ(runs[0].to, 1.0f - lum);
    EXPECT_FLOAT_EQ(runs[1].from, 1.0f - lum);
    EXPECT_FLOAT_EQ(runs[1].to, 0.5f);
    for (const auto& c : kernels.calls)
        EXPECT_EQ(c.timingLog, 0) << "timing lines are off while the alignment runs";
    EXPECT_EQ(MP_UI_GetTimingLog(), 1);
}

TEST_F(AlignSeries, WithoutMasterNothingHappensAndTimingComesBack) {
    options.shift = true;
    CExposureSeries series;
    fill(series, {makePicture("a.tif", shifted(0, 0)), makePicture("b.tif", shifted(3, 0))}, -1);
    // Starts at 0 but must end at 1: Align leaves the timing log on, even when it stops early for
    // want of a master, rather than returning to the value it found.
    MP_UI_SetTimingLog(0);
    JobLog log;
    align(series);
    EXPECT_TRUE(log.jobs.empty());
    EXPECT_TRUE(reExposures().empty());
    EXPECT_EQ(MP_UI_GetTimingLog(), 1);
}

TEST_F(AlignSeries, RefusedBuffers) {
    options.shift = true;
    // The refusal switches are static and would carry over into later tests. The destructor clears
    // them even when an ASSERT leaves the test early.
    struct Restore {
        ~Restore() { CExposureSeries::TestRefuseAlignmentBuffers(false, false); }
    } restore;

    // Without the threshold bitmap the master is brought back and nothing else happens.
    {
        CExposureSeries series;
        CExposure* master = makePicture("a.tif", shifted(0, 0));
        CExposure* other = makePicture("b.tif", shifted(4, 0));
        fill(series, {master, other}, 0);
        // Blanked so that the later check can tell "not rebuilt" from "rebuilt with the same
        // content".
        std::memset(other->m_pPreviewImage, 0, static_cast<size_t>(kPW) * kPH * 6);
        // The first switch refuses the threshold bitmap, the second the work buffers. The first
        // case ends the alignment after the master has been re-exposed, so the way back must still
        // run.
        CExposureSeries::TestRefuseAlignmentBuffers(true, false);
        JobLog log;
        align(series);
        EXPECT_TRUE(log.jobs.empty());
        const auto runs = reExposures();
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].dst, master->m_pImage);
        // The second run has to start where the first ended, otherwise the master would not return
        // to its original exposure.
        EXPECT_FLOAT_EQ(runs[1].from, runs[0].to);
        EXPECT_FLOAT_EQ(runs[1].to, 0.5f);
        EXPECT_TRUE(std::all_of(other->m_pPreviewImage, other->m_pPreviewImage + kPW * kPH * 3,
                                [](uint16_t v) { return v == 0; }))
            << "no preview is rebuilt";
        EXPECT_EQ(MP_UI_GetTimingLog(), 1);
    }
    // Without work buffers the jobs get none and align with memory of their own.
    {
        CExposureSeries series;
        fill(series, {makePicture("a.tif", shifted(0, 0)), makePicture("b.tif", shifted(4, 0))}, 0);
        CExposureSeries::TestRefuseAlignmentBuffers(false, true);
        JobLog log;
        align(series);
        // One picture beside the master, one phase and one pass make exactly one job.
        ASSERT_EQ(log.jobs.size(), 1u);
        EXPECT_FALSE(log.jobs[0].scratch);
        EXPECT_EQ(log.jobs[0].result, 0);
    }
}

TEST_F(AlignSeries, VeryDarkPicturesAreReExposedForTheComparisonAndBack) {
    options.shift = true;
    // Grey levels of luminance about 0.01 and 0.5.
    CExposure* master = makePicture("m.tif", shifted(0, 0));
    CExposure* dark = makePicture("dark.tif", grey(kW, kH, 655));
    CExposure* mid = makePicture("mid.tif", grey(kW, kH, 32768));
    CExposureSeries series;
    fill(series, {master, dark, mid}, 0);
    // Measured before the alignment and compared with later values; the recorder leaves the pixels
    // alone, so both refer to the same content.
    const float darkLum = MP_UI_GetAverageLuminance(kW, kH, dark->m_pImage);
    ASSERT_NEAR(darkLum, 0.01f, 0.0005f);
    const std::string out = align(series);

    std::vector<ReExposure> onDark, onMid;
    // The master is re-exposed too. Sorting by destination keeps its runs out of the two lists.
    for (const ReExposure& r : reExposures()) {
        if (r.dst == dark->m_pImage)
            onDark.push_back(r);
        if (r.dst == mid->m_pImage)
            onMid.push_back(r);
    }
    // A picture is taken to the square of one minus its luminance: 0.99 * 0.99 = 0.9801 for 0.01.
    // This differs from the master, whose target is not squared. The two runs must come in the
    // order there and back.
    const float target = (1.0f - darkLum) * (1.0f - darkLum);
    EXPECT_NEAR(target, 0.9801f, 0.001f);
    ASSERT_EQ(onDark.size(), 2u);
    EXPECT_FLOAT_EQ(onDark[0].from, 0.5f);
    EXPECT_FLOAT_EQ(onDark[0].to, target);
    EXPECT_FLOAT_EQ(onDark[1].from, target);
    EXPECT_FLOAT_EQ(onDark[1].to, 0.5f);
    EXPECT_TRUE(onMid.empty());
    EXPECT_TRUE(hasMessage(6, "dark.tif wird temporär umbelichtet", 0));
    EXPECT_TRUE(hasLineContaining(out, "ms Zurückbelichtung"));
    EXPECT_EQ(MP_UI_GetTimingLog(), 1);
}

TEST_F(AlignSeries, OnlyTheNamedPictureTakesPart) {
    options.shift = true;
    CExposureSeries series;
    CExposure* b = makePicture("b.tif", shifted(4, 0));
    // This picture is shifted as far as b, the other way, so it would be moved if it took part.
    // Comparing its pixels with the copy taken before shows that it was left out.
    CExposure* c = makePicture("c.tif", shifted(-4, 0));
    fill(series, {makePicture("a.tif", shifted(0, 0)), b, c}, 0);
    const Image before(c->m_pImage, c->m_pImage + kW * kH * 3);
    JobLog log;
    const std::string out = align(series, b);
    ASSERT_EQ(log.jobs.size(), 1u);
    EXPECT_EQ(log.jobs[0].index, 1);
    EXPECT_TRUE(hasLine(out, "1 Pictures found for alignment"));
    EXPECT_EQ(Image(c->m_pImage, c->m_pImage + kW * kH * 3), before);
}

TEST_F(AlignSeries, CropRectangleGrowsToFiveHundredPixels) {
    // The rectangle grows by one pixel a step on each free side. In the first case 100 steps turn
    // 350..650 into 250..750. At the left edge only the right side moves, so 300 to 500 takes 200
    // steps. A picture 400 wide cannot reach 500, and the count ends at 1000.
    struct Case {
        int l, t, r, b, w, h;
        int el, et, er, eb, count;
    } cases[] = {
        {350, 100, 650, 900, 1000, 1000, 250, 100, 750, 900, 100}, // 300 x 800 in the middle
        {0, 0, 300, 800, 1000, 1000, 0, 0, 500, 800, 200},         // at the edge only the right side grows
        {100, 0, 300, 800, 400, 1000, 0, 0, 400, 800, 1000},       // narrower than 500: full width
        {0, 0, 600, 700, 1000, 1000, 0, 0, 600, 700, 0},           // large enough already
    };
    for (const Case& c : cases) {
        // The function changes the four edges through its arguments, so it gets copies and the
        // table keeps the starting values for the message.
        int l = c.l, t = c.t, r = c.r, b = c.b;
        EXPECT_EQ(CExposureSeries::GrowCropRectangle(l, t, r, b, c.w, c.h), c.count) << c.l << "," << c.r;
        EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({c.el, c.et, c.er, c.eb}));
    }
}

TEST_F(AlignSeries, AutoCropPlansTheCommonAreaOfTheMovedPictures) {
    options.shift = true;
    options.crop = true;
    CExposureSeries series;
    fill(series, {makePicture("a.tif", shifted(0, 0)), makePicture("b.tif", shifted(7, -3))}, 0);
    JobLog log;
    const std::string out = align(series);
    const auto scroll = log.ofKind(kJobAlignScroll);
    ASSERT_EQ(scroll.size(), 1u);
    ASSERT_EQ(scroll[0].result, 0);
    EXPECT_TRUE(hasLine(out, "Cropping Images"));
    // The master covers the whole picture, so the common area is the moved picture's own rectangle
    // cut to 0..240 and 0..180. Taking it from the job avoids fixing the exact result of the
    // alignment in the test.
    const std::string planned = "Planned Size: " + std::to_string(std::max(0, scroll[0].left)) + "," +
                                std::to_string(std::max(0, scroll[0].top)) + " - " +
                                std::to_string(std::min(kW, scroll[0].right)) + "," +
                                std::to_string(std::min(kH, scroll[0].bottom));
    EXPECT_TRUE(hasLine(out, planned)) << out;
    // Smaller than 500 pixels, the rectangle grows back to the whole picture.
    EXPECT_TRUE(hasLine(out, "Count: 1000 Cropped Size: 0,0 - 240,180"));
    EXPECT_EQ(series.m_iWidth, kW);
}

TEST_F(AlignSeries, ResultsDoNotDependOnThreads) {
    options.shift = options.rotate = options.zoom = options.detail = true;
    options.severalPasses = true;
    struct Run {
        std::vector<Image> images;
        std::vector<std::vector<int>> jobs;
        std::vector<std::string> log;
    };
    // Builds everything from scratch for the given task count, since Align changes its pictures.
    // The reference is one task without multi-threading; the other runs must equal it in pixels,
    // in jobs including their order, and in console lines.
    auto run = [&](int tasks, int multi) {
        oktest::startEngine(tasks);
        MP_UI_SetMultiThreading(multi);
        CExposureSeries series;
        fill(series,
             {makePicture("a.tif", shifted(0, 0)), makePicture("b.tif", shifted(6, 2)),
              makePicture("c.tif", turned(0.6f)), makePicture("d.tif", shifted(-2, -5))},
             0);
        JobLog log;
        const std::string out = align(series);
        Run r;
        for (const CExposure* p : series.m_exposures)
            r.images.emplace_back(p->m_pImage, p->m_pImage + kW * kH * 3);
        for (const SeenJob& j : log.jobs) {
            // The bits of the two floats go into the int list, so they are compared exactly. A
            // rounding difference between thread counts, however small, fails the test.
            int before, after;
            std::memcpy(&before, &j.before, 4);
            std::memcpy(&after, &j.after, 4);
            r.jobs.push_back({j.pass, j.kind, j.index, j.result, before, after, j.left, j.top, j.right, j.bottom});
        }
        // Lines with times and the "Using up to" line may differ between runs and are left out;
        // the rest must match in order.
        for (const std::string& line : lines(out))
            if (line.find(" ms ") == std::string::npos && line.find("Using up to") == std::string::npos)
                r.log.push_back(line);
        return r;
    };
    const Run reference = run(1, 0);
    ASSERT_FALSE(reference.jobs.empty());
    for (auto [tasks, multi] : {std::pair<int, int>{1, 1}, {2, 1}, {16, 1}, {16, 0}}) {
        SCOPED_TRACE(std::to_string(tasks) + " tasks, multi-threading " + std::to_string(multi));
        const Run r = run(tasks, multi);
        EXPECT_TRUE(r.images == reference.images);
        EXPECT_EQ(r.jobs, reference.jobs);
        EXPECT_EQ(r.log, reference.log);
    }
    // Back to the task count that SetUp uses; TearDown only looks after the multi-threading
    // switch.
    oktest::startEngine(4);
}

// --- exposure optimisation -----------------------------------------------------------------------------------

TEST_F(AlignSeries, OptimisationSpreadsTheMeasuredLuminances) {
    CExposureSeries series;
    // Three measured pictures 0.30, 0.33 and 0.36 (a range below 0.1, widened) and a synthetic one; small
    // previews, so that the measured luminances are those of the grey levels.
    std::vector<CExposure*> pictures;
    // The grey level whose measured luminance lies closest to l.
    auto level = [](float l) {
        // Tries 80 grey levels around the plain guess. For 0.30 that is 19660, so 19620 to 19699
        // are measured with the engine's own function at the preview size, and the closest wins.
        // The starting error of 1.0 lets the first near level replace it.
        int best = 0;
        float bestError = 1.0f;
        for (int g = static_cast<int>(l * 65535.0f) - 40; g < static_cast<int>(l * 65535.0f) + 40; ++g) {
            const Image img = grey(16, 12, static_cast<uint16_t>(g));
            const float error = std::fabs(MP_GetAverageLuminanceF(16, 12, img.data()) - l);
            if (error < bestError) {
                bestError = error;
                best = g;
            }
        }
        return static_cast<uint16_t>(best);
    };
    for (float l : {0.30f, 0.33f, 0.36f})
        pictures.push_back(makePicture(QString::asprintf("p%.2f.tif", l), grey(kW, kH, level(l)), kW, kH, 16, 12));
    CExposure* synthetic = makePicture("s.tif", grey(kW, kH, 50000), kW, kH, 16, 12);
    synthetic->m_bSynthetic = true;
    // Placed second, so the measured pictures take the positions 0, 2 and 3. The master index 2
    // passed to fill() is the 0.33 picture; moving the synthetic one would change both.
    pictures.insert(pictures.begin() + 1, synthetic);
    fill(series, pictures, 2);
    JobLog log;
    testing::internal::CaptureStdout();
    series.OptimizeLatitude();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(hasLineContaining(out, "Belichtungsdistanz vergrößern Min: 0.1344"));
    // The targets belong to 0.30, 0.33 and 0.36 in that order. The range grows from 0.06 to about
    // 0.41 and the order of the pictures is kept.
    const char* targets[] = {"dlum: 0.1344", "dlum: 0.2598", "dlum: 0.5417"};
    for (const char* t : targets)
        EXPECT_TRUE(hasLineContaining(out, t)) << t << "\n" << out;
    const auto jobs = log.ofKind(kJobMatchBrightness);
    ASSERT_EQ(jobs.size(), 3u);
    const std::vector<int> indices = {jobs[0].index, jobs[1].index, jobs[2].index};
    EXPECT_EQ(indices, std::vector<int>({0, 2, 3})) << "the synthetic picture is not optimised";
    EXPECT_NEAR(jobs[1].brightness2, 0.2598f, 0.0001f);
    for (const SeenJob& j : jobs) {
        // Width and height are the full size here, and the two numbers are the preview size. The
        // ghost detection job uses the same fields the other way round.
        EXPECT_EQ(std::vector<int>({j.width, j.height, j.number1, j.number2}),
                  std::vector<int>({kW, kH, 16, 12}));
        EXPECT_EQ(j.result, 0);
    }
    EXPECT_TRUE(hasMessage(7, "Belichtungsreihen Optimierung abgeschlossen", 0));
    EXPECT_TRUE(hasLineContaining(out, "ms OptimizeLatitude Full"));
    EXPECT_EQ(MP_UI_GetTimingLog(), 1);
}

TEST_F(AlignSeries, OptimisationOfOnePictureRunsNoJob) {
    CExposureSeries series;
    fill(series, {makePicture("a.tif", shifted(0, 0))}, 0);
    JobLog log;
    testing::internal::CaptureStdout();
    series.OptimizeLatitude();
    // Ends the capture and drops the text. Without it the next capture in this program would meet
    // one still open.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(log.jobs.empty());
    // The closing message comes even when there is nothing to optimise, so a progress display
    // reaches its end. The check for an empty list must precede back().
    ASSERT_FALSE(progress.messages.empty());
    const auto& last = progress.messages.back();
    EXPECT_EQ(last.text, "Belichtungsreihen Optimierung abgeschlossen");
    EXPECT_EQ(last.step, 7);
    EXPECT_FLOAT_EQ(last.value, 1.0f);
}

// --- ghost removal ---------------------------------------------------------------------------------------------

// The scene with a bright block where something moved.
Image withBlock(int bx, int by) {
    // The background is the same in all these pictures, so only the block differs. It is 40 x 40
    // pixels and must fit: the farthest one, at 150, 100, ends at 190, 140. At preview size it is
    // still 20 x 20.
    Image img = shifted(0, 0);
    for (int y = by; y < by + 40; ++y)
        for (int x = bx; x < bx + 40; ++x)
            for (int c = 0; c < 3; ++c)
                img[(static_cast<size_t>(y) * kW + x) * 3 + c] = 64000;
    return img;
}

TEST_F(AlignSeries, DeGhostComparesWithTheLastMasterAndSmoothsMarkedMasks) {
    struct Case {
        // With pictures 1 and 3 flagged, the last flagged one is the reference, leaving 0 and 1 to
        // be examined. Without a master picture 0 is the reference, leaving 1 and 3.
        std::vector<int> masters;
        int best;
        std::vector<int> detected;
    } cases[] = {
        {{1, 3}, 3, {0, 1}}, // picture 2 is synthetic
        {{}, 0, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.best);
        for (bool local : {true, false}) {
            options.localMTB = local;
            CExposureSeries series;
            std::vector<CExposure*> pictures = {
                makePicture("a.tif", withBlock(20, 20)), makePicture("b.tif", withBlock(150, 100)),
                makePicture("s.tif", shifted(0, 0)), makePicture("d.tif", withBlock(100, 30))};
            pictures[2]->m_bSynthetic = true;
            fill(series, pictures, -1);
            // The flags are set after fill(), which got -1, so the series' master pointer is not
            // set by it. The reference in this test is chosen by the flags.
            for (int m : c.masters)
                pictures[static_cast<size_t>(m)]->m_bMaster = true;
            JobLog log;
            testing::internal::CaptureStdout();
            series.DeGhost(0.25f);
            const std::string out = testing::internal::GetCapturedStdout();

            EXPECT_EQ(MP_UI_GetAutoDeghost(), local ? 1 : 0);
            EXPECT_TRUE(hasLine(out, "Best Exposure is " + std::to_string(c.best) + ": 0"));
            std::vector<int> detected;
            std::set<int> marked;
            for (const SeenJob& j : log.ofKind(kJobDetectGhosts)) {
                detected.push_back(j.index);
                EXPECT_EQ(std::vector<int>({j.width, j.height, j.number1, j.number2}),
                          std::vector<int>({kPW, kPH, kW, kH}));
                EXPECT_FLOAT_EQ(j.threshold, 0.25f);
                EXPECT_TRUE(j.bitmap);
                // A result of 1 marks a picture with a ghost. Only these get mask blurs, one at
                // full size and one at preview size, with all the full-size ones first; hence `k
                // >= marked.size()` picks the preview half.
                if (j.result == 1)
                    marked.insert(j.index);
            }
            EXPECT_EQ(detected, c.detected);
            EXPECT_FALSE(marked.empty()) << "a moved block is a ghost";
            const auto blurs = log.ofKind(kJobMaskBlur);
            ASSERT_EQ(blurs.size(), 2 * marked.size());
            for (size_t k = 0; k < blurs.size(); ++k) {
                const bool preview = k >= marked.size();
                const int side = preview ? kPW : kW;
                EXPECT_TRUE(marked.count(blurs[k].index));
                EXPECT_EQ(blurs[k].width, preview ? kPW : kW);
                // For the full width this is 240 * (0.5 - 0.12) * 0.48 - 1 = 42.776, for the
                // preview 120 * 0.38 * 0.48 - 1 = 20.888. The 0.25 is the value passed to DeGhost,
                // so both places must change together.
                EXPECT_FLOAT_EQ(blurs[k].slot0, side * (0.5f - 0.48f * 0.25f) * 0.48f - 1.0f);
                EXPECT_FLOAT_EQ(blurs[k].slot1, 2.0f);
            }
            for (const char* line : {"ms CalcDeGhostWeights()", "ms CalcDeGhostBlur()-Fullsize",
                                     "ms CalcDeGhostBlur()-Preview"})
                EXPECT_TRUE(hasLineContaining(out, line)) << line;
            EXPECT_TRUE(progressValues(8).size() >= 1 && progressValues(8).back() == 1.0f);
        }
    }
}

// --- membership score -------------------------------------------------------------------------------------------

TEST_F(AlignSeries, MatchScoreRules) {
    // Series of n equal pictures taken at 1000 s steps; the candidate equals them.
    auto series = [](int n, const QString& ending, bool timed) {
        // The capture times are 1000, 1010, 1020 and 1030 for four pictures. The caller owns the
        // returned series and puts it into a unique_ptr.
        auto* s = new CExposureSeries;
        std::vector<CExposure*> pictures;
        for (int i = 0; i < n; ++i) {
            CExposure* p = makePicture(QString("IMG_%1.").arg(i) + ending, shifted(0, 0));
            p->m_iExifTime = timed ? 1000 + 10 * i : -1;
            pictures.push_back(p);
        }
        fill(*s, pictures, 0);
        return s;
    };
    // Shows the same scene as the series, so the picture agreement is full and a lower score can
    // come only from the name or the time.
    auto candidate = [](const QString& name, qint64 time) {
        CExposure* p = makePicture(name, shifted(0, 0));
        p->m_iExifTime = time;
        return p;
    };
    // The capture time of the last picture, 1030. The expected scores fit a time factor that falls
    // from 1 to 0 over 1200 s: after 600 s it is 0.5, and the score is its root, about 0.707. With
    // two pictures the time plays no part.
    const float last = 1000 + 10 * 3;
    struct Case {
        const char* what;
        int n;
        const char* seriesEnding;
        const char* name;
        qint64 time;
        float expected;
    } cases[] = {
        {"same ending, inside the span", 4, "JPG", "x.JPG", 1010, 1.0f},
        {"other letter case", 4, "JPG", "x.jpg", 1010, 0.0f},
        {"other ending", 4, "JPG", "IMG_0001.CR2", 1010, 0.0f},
        {"600 s after the last", 4, "JPG", "x.JPG", static_cast<qint64>(last) + 600, std::sqrt(0.5f)},
        {"1200 s after the last", 4, "JPG", "x.JPG", static_cast<qint64>(last) + 1200, 0.0f},
        {"no capture time", 4, "JPG", "x.JPG", -1, 1.0f},
        {"two pictures ignore time", 2, "JPG", "x.JPG", 999999, 1.0f},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CExposureSeries> s(series(c.n, c.seriesEnding, true));
        std::unique_ptr<CExposure> p(candidate(c.name, c.time));
        EXPECT_NEAR(s->MatchScore(p.get()), c.expected, 1e-5f) << c.what;
    }

    std::unique_ptr<CExposureSeries> s(series(4, "JPG", true));
    // Another size.
    std::unique_ptr<CExposure> small(makePicture("x.JPG", grey(200, 180, 1000), 200, 180, 100, 90));
    EXPECT_EQ(s->MatchScore(small.get()), 0.0f);
    // The same full size but another preview size, or no preview: never read past the buffers.
    std::unique_ptr<CExposure> otherPreview(makePicture("x.JPG", shifted(0, 0), kW, kH, 60, 45));
    EXPECT_EQ(s->MatchScore(otherPreview.get()), 0.0f);
    std::unique_ptr<CExposure> noPreview(candidate("x.JPG", 1010));
    MP_FreeBuffer(noPreview->m_pPreviewImage);
    // Cleared after the free so that no one uses or frees the buffer again.
    noPreview->m_pPreviewImage = nullptr;
    EXPECT_EQ(s->MatchScore(noPreview.get()), 0.0f);
    // A sampled picture without preview.
    std::unique_ptr<CExposure> good(candidate("x.JPG", 1010));
    // This changes the shared series for good, so the checks that need it intact must stay above;
    // the last part builds a new one.
    MP_FreeBuffer(s->m_exposures[2]->m_pPreviewImage);
    s->m_exposures[2]->m_pPreviewImage = nullptr;
    EXPECT_EQ(s->MatchScore(good.get()), 0.0f);
    // An empty series.
    CExposureSeries empty;
    // The sizes are filled in so that the score of 0 comes from the missing pictures and not from
    // a size mismatch.
    empty.m_iWidth = kW;
    empty.m_iHeight = kH;
    empty.m_iPreviewWidth = kPW;
    empty.m_iPreviewHeight = kPH;
    EXPECT_EQ(empty.MatchScore(good.get()), 0.0f);

    // A partly agreeing candidate scores the mean agreement, times the root of the time factor.
    std::unique_ptr<CExposureSeries> s2(series(4, "JPG", true));
    std::unique_ptr<CExposure> moved(makePicture("x.JPG", shifted(9, 4)));
    moved->m_iExifTime = static_cast<qint64>(last) + 600;
    // Repeats the comparison by hand: a threshold bitmap of the candidate's preview, its widened
    // copy, then the match against a preview of the series. The series pictures are equal, so one
    // match is also the mean.
    std::vector<uint8_t> a(kPW * kPH), b(kPW * kPH), c(kPW * kPH);
    MP_AlignThresholdBitmap(moved->m_pPreviewImage, a.data(), kPW, kPH, nullptr, nullptr, nullptr);
    MP_AlignBlur(2, kPW, kPH, a.data(), b.data());
    const float agreement =
        MP_AlignMatchImage(a.data(), b.data(), c.data(), s2->m_exposures[0]->m_pPreviewImage, kPW, kPH);
    // Makes sure the candidate really differs; with full agreement the last check would repeat the
    // time rule alone.
    ASSERT_LT(agreement, 0.95f);
    // The root applies to the time factor, not to the agreement: for an agreement of 0.8 the score
    // would be 0.707 * 0.8 = 0.566.
    EXPECT_NEAR(s2->MatchScore(moved.get()), std::sqrt(0.5f) * agreement, 1e-5f);
}

TEST_F(AlignSeries, MatchScoreOfFortyFivePicturesSamplesEverySecond) {
    CExposureSeries series;
    std::vector<CExposure*> pictures;
    for (int i = 0; i < 45; ++i) {
        CExposure* p = makePicture("p.tif", shifted(0, 0));
        p->m_iExifTime = 100 + i;
        pictures.push_back(p);
    }
    fill(series, pictures, 0);
    std::unique_ptr<CExposure> candidate(makePicture("c.tif", shifted(0, 0)));
    candidate->m_iExifTime = 120;
    // Every second of 45 pictures, from 0 to 44, makes 23 samples, but the sum is divided by 45 /
    // 2 = 22.5. Full agreement therefore scores about 1.022, and a caller must not take 1 as the
    // upper limit.
    EXPECT_NEAR(series.MatchScore(candidate.get()), 23.0f / 22.5f, 1e-5f);
}

// --- congruence presets ---------------------------------------------------------------------------------------

TEST_F(AlignSeries, CongruencePresetsWeighByTheAgreementWithTheMaster) {
    CExposureSeries series;
    CExposure* synthetic = makePicture("s.tif", grey(kW, kH, 20000));
    synthetic->m_bSynthetic = true;
    fill(series,
         {makePicture("a.tif", shifted(0, 0)), makePicture("b.tif", shifted(5, 3)), synthetic,
          makePicture("d.tif", turned(2.0f))},
         0);
    auto bitmapOf = [](const CExposure* p) {
        std::vector<uint8_t> b(kPW * kPH), s(kPW * kPH);
        MP_AlignThresholdBitmap(p->m_pPreviewImage, b.data(), kPW, kPH, nullptr, nullptr, nullptr);
        MP_AlignBlur(2, kPW, kPH, b.data(), s.data());
        return b;
    };
    const auto masterBitmap = bitmapOf(series.m_exposures[0]);
    std::vector<float> congruence, distance;
    for (const CExposure* p : series.m_exposures) {
        // The master and the synthetic picture are not measured. Congruence 1 and distance 0.5
        // give them weight 1 in both presets, since (2 * 0.5)^0.25 * 0.5 + 0.5 = 1.
        if (p == series.m_pMaster || p->m_bSynthetic) {
            congruence.push_back(1.0f);
            distance.push_back(0.5f);
            continue;
        }
        const auto b = bitmapOf(p);
        congruence.push_back(MP_AlignMatchSampled(masterBitmap.data(), b.data(), kPW, kPH));
        distance.push_back(std::fabs(0.5f - MP_UI_GetAverageLuminance(kPW, kPH, p->m_pPreviewImage)));
    }
    ASSERT_LT(congruence[1], 0.9f);
    // Both presets run on the same series. Preset 4 must replace the weights that preset 3 left;
    // multiplying onto them would miss the expected values.
    for (int preset : {3, 4}) {
        SCOPED_TRACE(preset);
        testing::internal::CaptureStdout();
        series.ApplyWeightPreset(preset);
        const std::string out = testing::internal::GetCapturedStdout();
        for (int i = 0; i < 4; ++i) {
            const float c = congruence[static_cast<size_t>(i)];
            // For a congruence of 0.8 preset 3 gives 0.64. Preset 4 also weighs the distance from
            // mid luminance: at 0.2 the factor is 0.4^0.25 * 0.5 + 0.5 = 0.898, giving about
            // 0.575. That factor stays between 0.5 and 1.
            float expected = c * c;
            if (preset == 4)
                expected *= std::pow(2.0f * distance[static_cast<size_t>(i)], 0.25f) * 0.5f + 0.5f;
            EXPECT_NEAR(series.m_exposures[i]->m_fGlobalWeight, expected, 1e-5f) << i;
        }
        EXPECT_FLOAT_EQ(series.m_exposures[0]->m_fGlobalWeight, 1.0f);
        EXPECT_FLOAT_EQ(series.m_exposures[2]->m_fGlobalWeight, 1.0f);
        EXPECT_TRUE(hasLineContaining(out, preset == 3 ? "ms CalcGlobalHDRWeightsCongruence()"
                                                       : "ms CalcGlobalHDRWeights()"));
    }
}

// --- preparation --------------------------------------------------------------------------------------------------

TEST_F(AlignSeries, PreparationRunsTheCheckedSteps) {
    struct Case {
        bool align, optimise, deghost, picture;
        std::vector<int> steps; // progress steps registered, in order
    } cases[] = {
        {true, true, true, false, {6, 7, 8}},
        {true, false, true, true, {6}}, // a picture never runs ghost removal
        {false, true, false, false, {7}},
        {false, false, true, false, {8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.align) + std::to_string(c.optimise) + std::to_string(c.deghost) +
                     std::to_string(c.picture));
        options.alignmentGroup = c.align;
        // Shift is the only phase switched on, so the alignment shows up purely as Scroll jobs.
        options.shift = true;
        options.radius = 0.25f;   // mapped to 0.35
        options.accuracy = 0.75f; // kept
        options.interpolation = 3;
        options.optimisationGroup = c.optimise;
        options.deghostGroup = c.deghost;
        // The recorder lives as long as the test, so the steps of the previous case must go before
        // the next one is counted.
        progress.steps.clear();
        CExposureSeries series;
        CExposure* b = makePicture("b.tif", shifted(3, 1));
        CExposure* s = makePicture("s.tif", shifted(0, 0));
        s->m_bSynthetic = true;
        s->m_fExposureValue = 0.7f;
        fill(series, {makePicture("a.tif", shifted(0, 0)), b, s, makePicture("c.tif", shifted(-2, 2))}, 0);
        // Cleared after the pictures are made, so that kernel calls from building them are not
        // counted as work of the preparation.
        kernels.calls.clear();
        JobLog log;
        testing::internal::CaptureStdout();
        series.RunPreparation(c.picture ? b : nullptr);
        testing::internal::GetCapturedStdout();

        std::vector<int> steps;
        for (const auto& st : progress.steps)
            steps.push_back(st.first);
        EXPECT_EQ(steps, c.steps);
        const auto scroll = log.ofKind(kJobAlignScroll);
        if (c.align) {
            // Of the four pictures the master and the synthetic one get no job, which leaves two;
            // naming b leaves one. ASSERT is needed because scroll[0] is read next.
            ASSERT_EQ(scroll.size(), c.picture ? 1u : 2u);
            EXPECT_FLOAT_EQ(scroll[0].pass1, 0.75f);
            EXPECT_FLOAT_EQ(scroll[0].pass2, 0.35f);
            EXPECT_EQ(scroll[0].interpolation, 3);
        } else {
            EXPECT_TRUE(scroll.empty());
        }
        // The synthetic picture is rebuilt from the master after alignment or optimisation.
        int rebuilt = 0;
        // Other pictures are re-exposed as well, the master for the comparison among them, so only
        // runs that write to the synthetic picture or its preview count.
        for (const auto& k : kernels.calls)
            if (k.call.name == "MP_calcPixelReExposePicture" &&
                (k.call.dst == s->m_pImage || k.call.dst == s->m_pPreviewImage))
                ++rebuilt;
        // Checked both ways: ghost removal alone must not rebuild the synthetic picture.
        EXPECT_EQ(rebuilt > 0, c.align || c.optimise);
    }
}
