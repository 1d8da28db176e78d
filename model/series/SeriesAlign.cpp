// The series alignment: every picture is lined up with the master on its full-size image. The pictures are
// brought to a comparable brightness, the enabled phases run as one job per picture over one or more passes,
// each picture's result is reported, the series may be cropped to the area all aligned pictures still
// cover, and finally the brightness is restored and the previews are rebuilt.
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"

#include "engine/fusion/mp_align.h"
#include "engine/fusion/mp_align_settings.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_console.h"
#include "engine/mp_params.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "model/services/CModelProgress.h"
#include "model/services/IRawDevelopmentOptions.h"
#include "model/threads/CThreadPool.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Each progress call in Align uses this one step, so registerStep must come before them.
constexpr int kStep = 6;
// Upper limit for the work buffers of Align; with more jobs than buffers, the jobs share them in
// turn.
constexpr int kMaxWorkBuffers = 32;

// Test hooks with file scope: they act on every series in the process and stay set until the next
// call of their setter.
CExposureSeries::JobObserver g_jobObserver;
bool g_refuseBitmap = false;
bool g_refuseWorkBuffers = false;

// The context must equal the one in the QT_TRANSLATE_NOOP marks of this file, otherwise the lookup
// finds no translation and the German source text appears.
QString seriesText(const char* text) {
    return QCoreApplication::translate("CExposureSeries", text);
}

const char* const kUnderline = "_____________________________________________________________\r\n";

// One phase of a pass, in the order every pass runs them.
struct PhaseInfo {
    int kind;
    const char* message;
    const char* timing;
};

// The index into this table is also the index into enabled and improvement in Align, so reordering
// it means reordering both. Each timing text is used as a format string and must keep exactly one
// floating-point placeholder.
const PhaseInfo kPhases[5] = {
    {kJobAlignRotate, QT_TRANSLATE_NOOP("CExposureSeries", "Berechne Rotate-Bildausrichtung"),
     "%11.4f ms AlignRotate Gesamt\r\n"},
    {kJobAlignScroll, QT_TRANSLATE_NOOP("CExposureSeries", "Berechne Verschiebungs-Bildausrichtung"),
     "%11.4f ms AlignScroll Gesamt\r\n"},
    {kJobAlignZoom, QT_TRANSLATE_NOOP("CExposureSeries", "Berechne Zoom-Bildausrichtung"),
     "%11.4f ms AlignZoom Gesamt\r\n"},
    {kJobAlignDetail, QT_TRANSLATE_NOOP("CExposureSeries", "Berechne Detail-Bildausrichtung"),
     "%11.4f ms AlignDetail Gesamt\r\n"},
    {kJobAlignMikro, QT_TRANSLATE_NOOP("CExposureSeries", "Berechne Mikrodetail-Bildausrichtung"),
     "%11.4f ms AlignMikro Gesamt\r\n"},
};

// The report of a job's result code: its text and message kind.
struct ResultText {
    int code;
    const char* text;
    int kind;
};

// Align searches this table by code; a result without an entry gives no progress message and shows
// up only in the console line.
const ResultText kResults[6] = {
    {0, QT_TRANSLATE_NOOP("CExposureSeries", "wurde erfolgreich ausgerichtet"), 0},
    {-1, QT_TRANSLATE_NOOP("CExposureSeries", "nicht genug freier Speicher verfügbar"), 2},
    {-2, QT_TRANSLATE_NOOP("CExposureSeries", "enthält einen Leerzeiger"), 2},
    {-3, QT_TRANSLATE_NOOP("CExposureSeries", "enthält zu wenig Information"), 1},
    {-4, QT_TRANSLATE_NOOP("CExposureSeries", "benötigt keine Ausrichtung"), 1},
    {-5, QT_TRANSLATE_NOOP("CExposureSeries", "erreichte keine Verbesserung"), 1},
};

// The last picture flagged master, null without one.
CExposure* findMaster(const QVector<CExposure*>& pictures) {
    CExposure* master = nullptr;
    for (CExposure* p : pictures)
        if (p && p->m_bMaster)
            master = p;
    return master;
}

// Buffers owned for one call; released on every exit.
struct OwnedBuffer {
    uint8_t* data = nullptr;
    OwnedBuffer() = default;
    // Never throws: data stays null for a refused, zero, negative or unobtainable size, so callers
    // test data. The bytes are uninitialised.
    explicit OwnedBuffer(int64_t bytes, bool refuse = false) {
        if (!refuse && bytes > 0 && static_cast<uint64_t>(bytes) <= static_cast<uint64_t>(SIZE_MAX))
            data = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
    }
    ~OwnedBuffer() { delete[] data; }
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;
    // Needed for storage in a vector. The source is set to null so that the array is deleted only
    // once.
    OwnedBuffer(OwnedBuffer&& o) noexcept : data(o.data) { o.data = nullptr; }
};

} // namespace

void CExposureSeries::TestRefuseAlignmentBuffers(bool bitmap, bool workBuffers) {
    g_refuseBitmap = bitmap;
    g_refuseWorkBuffers = workBuffers;
}

void CExposureSeries::TestObserveJobs(JobObserver observer) {
    g_jobObserver = std::move(observer);
}

const CExposureSeries::JobObserver& CExposureSeries::testJobObserver() {
    return g_jobObserver;
}

// Changes the rectangle in place until both sides measure at least 500 and returns the rounds
// used. A width from 900 to 1100 in a 2000 wide picture takes 150 rounds and becomes 750 to 1250.
// Edges that have crossed, with left beyond right, are pulled apart in the same way.
int CExposureSeries::GrowCropRectangle(int& left, int& top, int& right, int& bottom, int width, int height) {
    int count = 0;
    // The limit of 1000 ends the loop for pictures smaller than 500, whose sides are clamped again
    // in each round and can never reach the goal.
    while (count < 1000 && (right - left < 500 || bottom - top < 500)) {
        if (right - left < 500) {
            --left;
            ++right;
        }
        if (bottom - top < 500) {
            --top;
            ++bottom;
        }
        // At a picture edge only the other side still grows: 0 to 300 needs 200 rounds to become 0
        // to 500.
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, width);
        bottom = std::min(bottom, height);
        ++count;
    }
    return count;
}

// Progress one phase earns over all passes together. Shift and rotate give 0.85 / 2 = 0.425 each;
// rotate alone gives 0.95. With no phase the base is returned, which avoids a division by zero.
float CExposureSeries::AlignPhaseShare(bool shift, bool rotate, bool zoom, bool detail, bool mikro) {
    const int n = int(shift) + int(rotate) + int(zoom) + int(detail) + int(mikro);
    const float base = shift ? 0.85f : 0.95f;
    return n > 0 ? base / static_cast<float>(n) : base;
}

// Works on the full-size images in place and returns nothing; the outcome of each picture goes out
// as a progress message. A non-null `only` restricts the alignment to that one picture, yet
// cropping and the preview rebuild still concern the whole series. Each temporary re-exposure has
// its counterpart further down, so a new exit must undo those already made.
void CExposureSeries::Align(int firstDetailPass, bool shift, bool rotate, bool zoom, bool detail, bool mikro,
                            float radius, float accuracy, bool autoCrop, int interpolation, bool severalPasses,
                            CExposure* only) {
    // --- preparation ---
    CModelProgress::registerStep(kStep, false);
    CModelProgress::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Bildausrichtung"));
    {
        // Jobs of another operation may be reading the settings; a running kernel never sees them change.
        const MP_RunLock lock;
        MP_UI_SetAlignQuality(IRawDevelopmentOptions::current()->alignQuality());
    }
    std::unique_ptr<Params> params(new Params);
    // reExpose fills only two entries, so the rest of the block must start as zero.
    std::memset(params.get(), 0, sizeof(Params));
    // Switched off for the duration of the call; every way out has to switch it on again, as both
    // early returns and the end do.
    MP_UI_SetTimingLog(0);
    MP_UI_CalcZoomTable(interpolation);

    int width = m_iWidth;
    int height = m_iHeight;
    int previewWidth = m_iPreviewWidth;
    int previewHeight = m_iPreviewHeight;
    MP_Console("%s", kUnderline);
    MP_Console("Alignment -> Radius: %f Quality: %f\r\n", static_cast<double>(radius),
               static_cast<double>(accuracy));
    MP_ResetDebugCounters();

    CExposure* master = findMaster(m_exposures);
    // A borrowed pointer into the master picture; it has to be fetched again after Crop.
    uint16_t* masterImage = master ? master->m_pImage : nullptr;

    CModelProgress::message(kStep, seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Berechne Bildausrichtung")),
                            0, 0.0f);
    const bool anyPhase = shift || rotate || zoom || detail || mikro;
    const float phaseShare = AlignPhaseShare(shift, rotate, zoom, detail, mikro);
    MP_FreeScratchBuffer();
    // Leaves before any pixel has been touched, so there is nothing to restore.
    if (!masterImage || width < 1 || height < 1) {
        MP_UI_SetTimingLog(1);
        return;
    }

    // In-place or copying re-exposure between two exposure positions at the current size.
    auto reExpose = [&](const uint16_t* src, uint16_t* dst, float from, float to) {
        // Calls that swap `from` and `to` undo each other's shift. The lambda captures width and
        // height by reference, so calls after a crop use the new size.
        params->p[0][0] = from;
        params->p[1][0] = to;
        OpenCLManager::instance()->executeKernel("MP_calcPixelReExposePicture", width, height,
                                                 const_cast<uint16_t*>(src), dst, 6, 6, params.get(), -1, 0.0f,
                                                 0.0f, true, true);
    };

    // --- brightness normalisation ---
    CModelProgress::message(kStep,
                            seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Masterbild wird temporär umbelichtet")),
                            0);
    const float masterLum =
        MP_UI_GetAverageLuminance(static_cast<float>(width), static_cast<float>(height), masterImage);
    // The darker the master, the higher the position: an average of 0.3 gives 0.7. The value is
    // kept unchanged to the end, where it serves as the start of the way back.
    const float masterShift = 1.0f - masterLum;
    reExpose(masterImage, masterImage, 0.5f, masterShift);

    // One byte per pixel at the size before any crop. Later passes only see an equal or smaller
    // picture, so both buffers serve for the whole call.
    OwnedBuffer bitmap(static_cast<int64_t>(width) * height, g_refuseBitmap);
    OwnedBuffer blurScratch(static_cast<int64_t>(width) * height);
    if (!bitmap.data || !blurScratch.data) {
        // The master has already been re-exposed, so it must be brought back before giving up.
        reExpose(masterImage, masterImage, masterShift, 0.5f);
        MP_UI_SetTimingLog(1);
        return;
    }

    const int count = m_exposures.size();
    // Decides who gets aligned. The master is the reference, and synthetic pictures are computed
    // again from it at the end, so neither gets an alignment job.
    auto takesPart = [&](const CExposure* p) {
        return p && (!only || p == only) && !p->m_bSynthetic && !p->m_bMaster;
    };
    int participants = 0;
    for (const CExposure* p : m_exposures)
        if (takesPart(p))
            ++participants;
    MP_Console("%d Pictures found for alignment\r\n", participants);

    // -1 marks a picture that was not re-exposed. Real targets are squares and never negative, so
    // the restoring loop can tell them apart.
    std::vector<float> targets(static_cast<size_t>(count), -1.0f);
    const bool normalise = anyPhase && participants > 0;
    if (normalise) {
        const double start = MP_TimeNow();
        for (int i = 0; i < count; ++i) {
            CExposure* p = m_exposures[i];
            if (!takesPart(p) || !p->m_pImage)
                continue;
            const float lum =
                MP_UI_GetAverageLuminance(static_cast<float>(width), static_cast<float>(height), p->m_pImage);
            // Only almost black or almost white pictures are shifted: an average of 0.01 gives
            // 0.99 x 0.99 = 0.9801, and 0.99 gives 0.0001. The others keep their pixels, which
            // spares them two conversions.
            if (lum <= 0.02f || lum >= 0.98f) {
                const float target = (1.0f - lum) * (1.0f - lum);
                targets[static_cast<size_t>(i)] = target;
                MP_Console("Umbelichtung von %f auf %f 0\r\n", static_cast<double>(lum),
                           static_cast<double>(target));
                CModelProgress::message(
                    kStep,
                    p->FileName() + QStringLiteral(" ") +
                        seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "wird temporär umbelichtet")),
                    0);
                reExpose(p->m_pImage, p->m_pImage, 0.5f, target);
            }
        }
        MP_Console("%11.4f ms Umbelichtung\r\n", MP_TimeSince(start));
    }

    // --- passes ---
    MP_SetAlignOption(severalPasses ? 1 : 0);
    int minPasses = 1;
    int maxPasses = 1;
    // With several passes at least two are run, even if the setting for the maximum is lower.
    if (MP_GetAlignOption()) {
        minPasses = 2;
        maxPasses = MP_AlignSettings.maxPasses;
    }
    const float gainThreshold = MP_AlignSettings.passGainMin;
    const bool excludeIdle = MP_AlignSettings.excludeIdle != 0;

    // Holds for the rest of the call, whereas succeeded starts afresh with each pass.
    std::vector<char> excluded(static_cast<size_t>(count), 0);
    std::vector<char> succeeded(static_cast<size_t>(count), 0);
    // Counted from zero again, since adding to the first count would double the divisor and halve
    // the average improvement.
    participants = 0;
    for (const CExposure* p : m_exposures)
        if (takesPart(p))
            ++participants;
    const double passesStart = MP_TimeNow();
    MP_Console("Using up to %d threads at 32BIT\r\n", MP_ProbeImageCapacity(width, height, 8));

    int bufferCount = 0;
    // Counts without regard to `only`, so a single-picture run may hold more buffers than it has
    // jobs.
    for (const CExposure* p : m_exposures)
        if (p && !p->m_bSynthetic && !p->m_bMaster)
            ++bufferCount;
    bufferCount = std::min(bufferCount, kMaxWorkBuffers);
    std::vector<OwnedBuffer> workBuffers;
    workBuffers.reserve(static_cast<size_t>(bufferCount));
    for (int b = 0; b < bufferCount; ++b)
        workBuffers.emplace_back(static_cast<int64_t>(width) * height * 8, g_refuseWorkBuffers);

    // The starting ones never decide the loop: the first pass runs because minPasses is at least
    // 1, and it overwrites all five entries.
    float improvement[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}; // Rotate, Scroll, Zoom, Detail, Mikro
    float overall = 0.0f;
    // Once set, this flag keeps its phase disabled, and a disabled phase never reaches the line
    // that could clear it. The same goes for mikroStalled.
    bool detailStalled = false;
    bool mikroStalled = false;
    float progress = 0.0f;
    int pass = 0;
    auto improvementSum = [&] {
        return improvement[0] + improvement[1] + improvement[2] + improvement[3] + improvement[4];
    };

    // Beyond the minimum, another pass needs both room below maxPasses and a summed improvement of
    // the last pass above the threshold.
    while (pass < minPasses || (pass < maxPasses && improvementSum() > gainThreshold)) {
        ++pass;
        // Made anew in each pass because a crop at the end of the previous one can change the
        // master's image and size.
        MP_AlignThresholdBitmap(masterImage, bitmap.data, width, height, nullptr, nullptr, nullptr);
        MP_AlignBlur(2, width, height, bitmap.data, blurScratch.data);
        std::fill(succeeded.begin(), succeeded.end(), 0);
        // Starts as the whole picture; the jobs of this pass can only narrow it.
        int cropLeft = 0, cropTop = 0, cropRight = width, cropBottom = height;

        // Same order as kPhases, so rotate precedes shift here despite the parameter order. With
        // firstDetailPass 2 and a single pass, detail and mikro do not run at all.
        const bool enabled[5] = {
            rotate,
            shift,
            zoom,
            detail && pass >= firstDetailPass && !detailStalled,
            mikro && pass >= firstDetailPass && !mikroStalled,
        };
        for (int phase = 0; phase < 5; ++phase) {
            // Cleared before the test, so a skipped phase adds nothing to the sum that decides on
            // another pass.
            improvement[phase] = 0.0f;
            if (!enabled[phase])
                continue;
            const PhaseInfo& info = kPhases[phase];
            CModelProgress::message(kStep, seriesText(info.message), 0);
            const double phaseStart = MP_TimeNow();
            // One pool per phase: its results are evaluated before the next phase creates jobs, so
            // an exclusion takes effect within the same pass.
            CThreadPool pool;
            int jobCounter = 0;
            for (int i = 0; i < count; ++i) {
                CExposure* p = m_exposures[i];
                if (!takesPart(p) || excluded[static_cast<size_t>(i)])
                    continue;
                CAlignmentThread* job = pool.AddJob(info.kind);
                job->m_pExposure = p;
                job->m_pReferenceImage = masterImage;
                job->m_pImage = p->m_pImage;
                job->m_iWidth = width;
                job->m_iHeight = height;
                job->m_fPass1 = accuracy;
                job->m_fPass2 = radius;
                job->m_iPass3 = 64;
                job->m_fPass4 = 0.9f;
                job->m_pReferenceBitmap = bitmap.data;
                // Keeps the picture's place in the series, since the job number differs once a
                // picture is skipped: with the master at 1, job 1 belongs to picture 2.
                job->m_iIndex = i;
                job->m_iInterpolation = interpolation;
                job->m_iPassNumber = pass;
                // A refused work buffer leaves the job to allocate its own.
                job->m_pAlignScratch =
                    bufferCount > 0 ? workBuffers[static_cast<size_t>(jobCounter % bufferCount)].data : nullptr;
                // Counts created jobs only, so the buffers are handed out in turn without gaps.
                // With 40 jobs and 32 buffers, job 32 gets the buffer of job 0.
                ++jobCounter;
            }
            pool.RunAll();

            float gain = 0.0f;
            bool anySuccess = false;
            // Only these three phases narrow the crop area; the edges in detail and mikro jobs are
            // not looked at.
            const bool bounded = info.kind == kJobAlignRotate || info.kind == kJobAlignScroll ||
                                 info.kind == kJobAlignZoom;
            for (int j = 0; j < pool.m_jobs.size(); ++j) {
                const CAlignmentThread* job = pool.m_jobs[j];
                const size_t i = static_cast<size_t>(job->m_iIndex);
                if (g_jobObserver)
                    g_jobObserver(pass, *job);
                if (bounded) {
                    // Intersects the areas of all jobs, whatever their result code: left edges 12
                    // and 30 give 30, right edges 3990 and 3980 give 3980.
                    cropLeft = std::max(cropLeft, job->m_iLeft);
                    cropTop = std::max(cropTop, job->m_iTop);
                    cropRight = std::min(cropRight, job->m_iRight);
                    cropBottom = std::min(cropBottom, job->m_iBottom);
                }
                for (const ResultText& r : kResults) {
                    if (r.code != job->m_iResult)
                        continue;
                    CModelProgress::message(kStep,
                                            job->m_pExposure->FileName() + QStringLiteral(" ") + seriesText(r.text),
                                            r.kind, progress);
                    break;
                }
                // Only successful jobs add to the gain, so a failed attempt neither raises nor
                // lowers the average.
                if (job->m_iResult == 0) {
                    succeeded[i] = 1;
                    anySuccess = true;
                    gain += job->m_fResult2 - job->m_fResult1;
                } else if (job->m_iResult == -3) {
                    // A picture with too little information is left out of all later phases and
                    // passes; the other failure codes let it try again unless excludeIdle is set.
                    excluded[i] = 1;
                }
                MP_Console("%d to Master - from %f to %f - Error:%d\r\n", j, static_cast<double>(job->m_fResult1),
                           static_cast<double>(job->m_fResult2), job->m_iResult);
            }
            // Divided by all participants, not just the successful ones: gains of 0.04 and 0.02
            // among four pictures give 0.015.
            improvement[phase] = participants > 0 ? gain / static_cast<float>(participants) : 0.0f;
            if (info.kind == kJobAlignDetail)
                detailStalled = !anySuccess;
            else if (info.kind == kJobAlignMikro)
                mikroStalled = !anySuccess;
            MP_Console(info.timing, MP_TimeSince(phaseStart));
            // A share of 0.425 with four passes adds about 0.106 per phase. Skipped phases and
            // passes add nothing, so the bar may stop short until the final call sets it to 1.
            progress += phaseShare / static_cast<float>(maxPasses);
            CModelProgress::progress(kStep, progress);
        }

        // One success in any phase of this pass is enough to stay in; a picture with none is
        // dropped from the following passes.
        if (excludeIdle) {
            for (int i = 0; i < count; ++i)
                if (takesPart(m_exposures[i]) && !succeeded[static_cast<size_t>(i)])
                    excluded[static_cast<size_t>(i)] = 1;
        }

        // Runs only if at least one edge has moved inward, as cropping to the full size would
        // change nothing.
        if (autoCrop && !(cropLeft <= 0 && cropTop <= 0 && cropRight >= width && cropBottom >= height)) {
            const double start = MP_TimeNow();
            CModelProgress::message(
                kStep, seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Unnötige Bereiche werden entfernt")), 0);
            MP_Console("Cropping Images\r\n");
            MP_Console("Old size: %d/%d - %d/%d\r\n", width, height, previewWidth, previewHeight);
            MP_Console("Planned Size: %d,%d - %d,%d\r\n", cropLeft, cropTop, cropRight, cropBottom);
            // Widens a very small common area before the crop, so the result may include borders
            // that not every picture covers.
            const int repetitions = GrowCropRectangle(cropLeft, cropTop, cropRight, cropBottom, width, height);
            MP_Console("Count: %d Cropped Size: %d,%d - %d,%d\r\n", repetitions, cropLeft, cropTop, cropRight,
                       cropBottom);
            // Changes the size of the series, so the local sizes and the master pointer are read
            // again right after it. The next pass would otherwise work with outdated values.
            Crop(cropLeft, cropTop, cropRight, cropBottom);
            width = m_iWidth;
            height = m_iHeight;
            previewWidth = m_iPreviewWidth;
            previewHeight = m_iPreviewHeight;
            MP_Console("New size: %d/%d - %d/%d\r\n", width, height, previewWidth, previewHeight);
            master = findMaster(m_exposures);
            masterImage = master ? master->m_pImage : nullptr;
            progress += 0.1f / static_cast<float>(maxPasses);
            CModelProgress::progress(kStep, progress);
            MP_Console("%11.4f ms Alignment Rescale\r\n", MP_TimeSince(start));
            // Without a master image no further pass is possible. Leaving the loop instead of the
            // function still lets the restoring steps below run.
            if (!masterImage)
                break;
        }

        MP_Console("Alignment Pass %d - avg.Improvement S:%6.4f R:%6.4f Z:%6.4f D:%6.4f M:%6.4f\r\n", pass,
                   static_cast<double>(improvement[1]), static_cast<double>(improvement[0]),
                   static_cast<double>(improvement[2]), static_cast<double>(improvement[3]),
                   static_cast<double>(improvement[4]));
        overall += improvementSum();
    }
    MP_Console("Overall Improvement: %7.5f\r\n", static_cast<double>(overall));
    // Up to 32 buffers of eight bytes per pixel are given back before the restoring and preview
    // steps need memory.
    workBuffers.clear();

    // --- restoring and finishing ---
    if (normalise) {
        const double start = MP_TimeNow();
        for (int i = 0; i < count; ++i) {
            CExposure* p = m_exposures[i];
            const float target = targets[static_cast<size_t>(i)];
            // The same two positions in reverse order. The image is tested again because the
            // passes and crops lie between the two loops.
            if (p && p->m_pImage && target >= 0.0f)
                reExpose(p->m_pImage, p->m_pImage, target, 0.5f);
        }
        MP_Console("%11.4f ms Zurückbelichtung\r\n", MP_TimeSince(start));
    }
    MP_Console("%11.4f ms Alignment Full\r\n", MP_TimeSince(passesStart));

    master = findMaster(m_exposures);
    masterImage = master ? master->m_pImage : nullptr;
    CModelProgress::message(kStep,
                            seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Masterbild wird wieder hergestellt")),
                            0);
    // Must come before the preview loop, which derives the synthetic pictures from the master at
    // its normal position 0.5.
    if (masterImage)
        reExpose(masterImage, masterImage, masterShift, 0.5f);

    CModelProgress::message(kStep,
                            seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Erstelle Preview Belichtungsreihe")), 0);
    const double previewStart = MP_TimeNow();
    MP_Console("Using up to %d threads at 32BIT\r\n", MP_ProbeImageCapacity(width, height, 0));
    {
        CThreadPool pool;
        for (CExposure* p : m_exposures) {
            if (!p)
                continue;
            // Overwrites a synthetic picture with the aligned and possibly cropped master at that
            // picture's own exposure value. It happens before the pool runs, so the preview job
            // finds the new pixels.
            if (p->m_bSynthetic && masterImage && p->m_pImage && p != master)
                reExpose(masterImage, p->m_pImage, 0.5f, p->m_fExposureValue);
            // Every picture gets a preview job, including the master and those that took no part,
            // since a crop or re-exposure may have changed them too.
            CAlignmentThread* job = pool.AddJob(kJobPreview);
            job->m_pExposure = p;
        }
        pool.RunAll();
    }
    MP_Console("%11.4f ms build Preview exposure\r\n", MP_TimeSince(previewStart));

    CModelProgress::progress(kStep, 1.0f);
    MP_PrintDebugCounters();
    MP_UI_SetTimingLog(1);
}
