// The series result: the parameter snapshot that lets a computation be skipped, the computation itself
// (weight maps, fusion on 32 bands of rows, sharpening for focus-stacking operators), the preparation after
// loading and the presets of the global weights.
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"

#include "engine/fusion/mp_merge.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_catalogue.h"
#include "engine/mp_console.h"
#include "engine/mp_params.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/CModelProgress.h"
#include "model/services/IMainWindowServices.h"
#include "model/services/IRawDevelopmentOptions.h"
#include "model/threads/CThreadPool.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// While this is set, allocateResult() fails as if memory had run out, so the error path of
// CalcHDR() can be run on demand. It is atomic because the thread that sets it need not be the one
// that computes.
std::atomic<bool> g_failResultAllocation{false};
// Shared by every series in the process and used just for the timing log, so it has no influence
// on a result.
double g_lastPassTime = 0.0;

// The context has to be the one named in the QT_TRANSLATE_NOOP marks below: Qt looks a text up by
// context and source text, and hands back the German source if it finds no match.
QString seriesText(const char* text) {
    return QCoreApplication::translate("CExposureSeries", text);
}

// FusionBandEnd() divides by a literal 32, so both must change together; with 16 here the last
// band would end at half the height.
constexpr int kFusionBands = 32;

} // namespace

// --- snapshot ---------------------------------------------------------------------------------------------

void SParameterSnapshot::Reset() {
    // A null picture cannot match a series that holds one, because Matches() refuses a null
    // pointer. After a reset the next unforced CalcHDR() on such a series therefore computes.
    picture = nullptr;
    averageLuminance = 0.0f;
    globalWeight = 0.0f;
    active = master = synthetic = false;
    exposureValue = 0.0f;
    kernelName.clear();
    std::memset(parameters, 0, sizeof(parameters));
}

void SParameterSnapshot::Store(const CExposureSeries& series) {
    // With an empty series the picture fields keep their former values and just the kernel name
    // and parameters are taken over; Matches() skips the picture fields in that case as well.
    if (!series.m_exposures.isEmpty() && series.m_exposures.first()) {
        const CExposure* p = series.m_exposures.first();
        // The pointer serves to recognise the picture again and is not followed by the snapshot.
        // Pixels are not recorded either, so an edit that leaves these few values alone goes
        // unnoticed.
        picture = const_cast<CExposure*>(p);
        averageLuminance = p->m_fAverageLuminance;
        globalWeight = p->m_fGlobalWeight;
        active = p->m_bActive;
        master = p->m_bMaster;
        synthetic = p->m_bSynthetic;
        exposureValue = p->m_fExposureValue;
    }
    kernelName = series.HDRKernelName();
    std::memcpy(parameters, series.m_hdrParameters, sizeof(parameters));
}

bool SParameterSnapshot::Matches(const CExposureSeries& series) const {
    // The snapshot describes one picture, so a longer series counts as changed whatever its values
    // are.
    if (series.m_exposures.size() > 1)
        return false;
    if (!series.m_exposures.isEmpty()) {
        const CExposure* p = series.m_exposures.first();
        // The floats are compared exactly on purpose: they were copied, not recalculated, so an
        // untouched value is bit for bit the same, and the smallest move of a slider counts as a
        // change.
        if (p != picture || !p || p->m_fAverageLuminance != averageLuminance ||
            p->m_fGlobalWeight != globalWeight || p->m_bActive != active || p->m_bMaster != master ||
            p->m_bSynthetic != synthetic || p->m_fExposureValue != exposureValue)
            return false;
    }
    if (series.HDRKernelName() != kernelName)
        return false;
    // Every slot is compared, also those CalcHDR() does not pass on, so a change in an unused slot
    // costs a computation but cannot lead to a stale result.
    for (int s = 0; s < MP_MAX_PARAMETER; ++s) {
        for (int i = 0; i < MP_MAX_PARAMETERSETS; ++i) {
            if (series.m_hdrParameters[s][i] != parameters[s][i])
                return false;
        }
    }
    return true;
}

void CExposureSeries::StoreParameterSnapshot() {
    m_snapshot.Store(*this);
}

bool CExposureSeries::ParametersChanged(bool reset) {
    // The comparison comes before the reset, so the answer describes the state the caller found.
    // With reset set, asking again reports a change as long as the series holds a picture.
    const bool changed = !m_snapshot.Matches(*this);
    if (reset)
        m_snapshot.Reset();
    return changed;
}

void CExposureSeries::TestFailResultAllocation(bool fail) {
    g_failResultAllocation = fail;
}

int CExposureSeries::FusionBandEnd(int k, int height) {
    // Rounds down, so for 1000 rows band 1 ends at 31, band 2 at 62 and band 32 at 1000. For 10
    // rows, bands 1 to 3 end at 0 and are empty. The cap below keeps float rounding of huge
    // heights from passing the last row.
    const int end = static_cast<int>(static_cast<float>(k) * static_cast<float>(height) / 32.0f);
    return end < height ? end : height;
}

bool CExposureSeries::allocateResult() {
    // Leaves both result buffers or neither. The old pair goes first, so old and new do not need
    // memory together, and pointers taken earlier are dead. The sizes come from the members, which
    // must be current by now.
    freeFullImage();
    freePreviewImage();
    // Tested after the two frees, so the simulated failure leaves the same state as the real one
    // further down.
    if (g_failResultAllocation)
        return false;
    m_pImage = MP_AllocImage16Raw(m_iWidth, m_iHeight, 3, &m_bFullImageZero);
    m_pPreviewImage = MP_AllocImage16Raw(m_iPreviewWidth, m_iPreviewHeight, 3, &m_bPreviewImageZero);
    if (!m_pImage || !m_pPreviewImage) {
        freeFullImage();
        freePreviewImage();
        return false;
    }
    IExposure::Clear(); // new pages are zero already; a reused buffer is cleared on the task pool
    return true;
}

void CExposureSeries::reportResultMemory() {
    const QString title = QCoreApplication::translate("IExposure", "Kritischer Fehler");
    const QString text = QCoreApplication::translate("IExposure", "Es steht nicht genug Arbeitsspeicher zur Verfügung.");
    QCoreApplication* app = QCoreApplication::instance();
    // Qt allows dialogs on the interface thread alone. A computation on another thread, or one
    // whose dialog could not be shown, reports through the progress log instead.
    const bool interfaceThread = app && QThread::currentThread() == app->thread();
    if (interfaceThread && IMainWindowServices::current()->showCriticalError(title, text))
        return;
    CModelProgress::message(3, text, 2);
}

// --- computation ------------------------------------------------------------------------------------------

CExposure* CExposureSeries::FusedExposure() const {
    if (m_pMaster && m_pMaster->m_bActive && m_exposures.contains(m_pMaster))
        return m_pMaster;
    // Without a usable master the last active picture wins, which is the brightest in a list
    // ordered by SortByLuminance(). The result is null when no picture is active; CalcHDR() has
    // ruled that out before it asks.
    CExposure* last = nullptr;
    for (CExposure* picture : m_exposures)
        if (picture && picture->m_bActive)
            last = picture;
    return last;
}

bool CExposureSeries::CalcHDR(bool forced, bool /*second*/) {
    // Returns true after a computation, and false when it was skipped, when no picture is active
    // or when memory ran out. The snapshot is not stored here, so a caller who wants the next
    // unforced call to be skipped must call StoreParameterSnapshot() afterwards.
    if (!forced) {
        const bool match = m_snapshot.Matches(*this);
        // A snapshot is good for one comparison. It is dropped on a match too, so a second
        // unforced call computes unless a new one was stored.
        m_snapshot.Reset();
        if (match)
            return false;
    }
    // Without an active picture there is nothing to weigh and the fusion would divide by a zero sum.
    const int activeCount = ActiveExposureCount();
    if (activeCount < 1)
        return false;

    // Read before the line below may override it, since finish() has to restore the mode the user
    // had.
    const int panoramaMode = MP_UI_GetPanoramaMode();
    if (MP_UI_GetPanoramaSource() == 1)
        MP_UI_SetPanoramaMode(1);
    // From here on each return has to pass through finish(), or the busy flag, the panorama mode
    // and the preview setting would stay as the computation left them.
    MP_UI_SetBusy(1);
    IMainWindowServices* services = IMainWindowServices::current();
    if (!m_bBatchSeries)
        services->markProjectModified();
    const double totalStart = MP_TimeNow();

    CModelProgress::registerStep(3, false);
    CModelProgress::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Bildvorbereitung"));
    // May change the preview size and replace the preview buffers, so it has to run before a pass
    // reads sizes or image pointers.
    RebuildPreviews();

    CApplicationSettings* settings = CApplicationSettings::instance();
    const bool previewModeBefore = settings->previewMode;
    // In preview mode the single pass is both the preview and the last one. Otherwise the preview
    // is computed first and the full size second.
    const int passes = previewModeBefore ? 1 : 2;
    const bool timing = MP_UI_GetTimingLog() != 0;
    auto finish = [&] {
        settings->previewMode = previewModeBefore;
        MP_UI_SetPanoramaMode(panoramaMode);
        MP_UI_SetBusy(0);
    };

    // One block serves both passes. It is zeroed at the start of each, because the weight and
    // sharpening steps write their own values into its slots.
    std::unique_ptr<Params> params(new Params);
    for (int pass = 0; pass < passes; ++pass) {
        const bool last = pass == passes - 1;
        const bool preview = pass == 0;
        settings->previewMode = preview;

        if (last) {
            CModelProgress::message(3, seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Berechne HDR-Bild")),
                                    0, 0.0f);
            if (timing) {
                MP_Console("_____________________________________________________________\r\n");
                MP_Console("%11.4f ms Time since last HDR - MP_buffer_size: %zu\r\n", MP_TimeSince(g_lastPassTime),
                           MP_GetScratchSize());
            }
        }
        // Set after the log line above, which thus shows the time since the previous pass began;
        // with two passes that is the preview pass just done.
        g_lastPassTime = MP_TimeNow();

        // Synthetic pictures made at the other size are rebuilt from the master (never without one).
        if (m_pMaster) {
            for (CExposure* picture : m_exposures) {
                if (picture && picture->m_bSynthetic && picture != m_pMaster &&
                    picture->m_bPreviewModeAtSynthesis != preview)
                    picture->ReExposeFrom(m_pMaster, picture->m_fExposureValue);
            }
        }

        HDRMergeContext ctx;
        // Slots that are not filled below must read as null or zero, as the context has room for
        // more pictures than the one entered.
        std::memset(&ctx, 0, sizeof(ctx));
        std::memset(params.get(), 0, sizeof(Params));
        ctx.width = preview ? m_iPreviewWidth : m_iWidth;
        ctx.height = preview ? m_iPreviewHeight : m_iHeight;
        ctx.scaling = preview ? MP_UI_GetPreviewScale() : 1.0f;
        ctx.compression = services->compressionValue();
        // The context holds one picture: the master (see FusedExposure).
        if (CExposure* picture = FusedExposure()) {
            ctx.images[0] = picture->currentImage();
            ctx.weights[0] = picture->currentWeightMap();
            ctx.masks[0] = picture->currentMaskMap();
            ctx.synthetic[0] = picture->m_bSynthetic ? 1 : 0;
            ctx.globalWeights[0] = picture->m_fGlobalWeight;
            ctx.luminances[0] = picture->m_fAverageLuminance;
            // The reference stays the master even if the master is inactive and another picture is
            // fused.
            ctx.reference = m_pMaster ? m_pMaster->currentImage() : picture->currentImage();
        }

        if (!m_pImage && !m_pPreviewImage) {
            if (!allocateResult()) {
                reportResultMemory();
                finish();
                return false;
            }
        }
        ctx.output = preview ? m_pPreviewImage : m_pImage;
        if (!ctx.output) {
            // One of the two buffers went missing (a refused re-allocation after a crop or preview change).
            if (!allocateResult()) {
                reportResultMemory();
                finish();
                return false;
            }
            ctx.output = preview ? m_pPreviewImage : m_pImage;
        }
        // Just these three values of the series reach the kernels, the rest arriving as zero.
        // Slots [2][0] and [5][0] are filled per picture in the weight loop, after the copy into
        // p.p, which would otherwise overwrite them.
        ctx.parameters[0][0] = m_hdrParameters[0][0];
        ctx.parameters[1][0] = m_hdrParameters[1][0];
        ctx.parameters[3][0] = m_hdrParameters[3][0];

        Params& p = *params;
        p.loopstep = MP_UI_GetLoopstep();
        MP_UI_GetLuminanceWeights(&p.lumr, &p.lumg, &p.lumb);
        p.previewscalingfactor = ctx.scaling;
        p.kernel_exponent = MP_UI_GetKernelExp();
        std::memcpy(p.p, ctx.parameters, sizeof(p.p));
        if (timing)
            MP_Console("Resolution (%d,%d) - Megapixel: %f - Preview scaling: %f\r\n", ctx.width, ctx.height,
                       static_cast<double>(ctx.width) * ctx.height / 1000000.0, static_cast<double>(ctx.scaling));

        // Weight maps.
        if (last)
            CModelProgress::message(
                3, seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Erzeuge Gewichtungsmaps")), 0, 0.01f);
        const float e = m_pMaster ? m_pMaster->m_fAverageLuminance : 1.0f;
        // The weight maps take half of the progress bar, shared by the active pictures: with two
        // of them f is 0.25 and g runs 0.01, 0.26, 0.51.
        const float f = 0.5f / static_cast<float>(activeCount);
        float g = 0.01f;
        for (CExposure* picture : m_exposures) {
            if (!picture || !picture->m_bActive)
                continue;
            const float L = picture->m_fAverageLuminance;
            // Maps a weight of 0 to 1 onto 0.25 to 1, so a picture with weight 0 still enters with
            // 0.25; 0.5 becomes 0.625.
            p.p[2][0] = picture->m_fGlobalWeight * 0.75f + 0.25f;
            const float a = 1.0f - L + e;
            // Close to 1 for a picture as bright as the master, larger for darker ones and smaller
            // for brighter ones. With e = 0.4, L = 0.4 gives about 1.0, L = 0.2 about 1.72 and L =
            // 0.8 about 0.43. The 0.001 prevents a division by zero for a black picture.
            p.p[5][0] = (a * a + e / (L + 0.001f)) * 0.5f;
            // Fills the weight map that the fusion reads through ctx.weights, so it has to be
            // finished before the merge jobs start.
            OpenCLManager::instance()->executeKernel("MP_calcPixelHDRaverage", ctx.width, ctx.height,
                                                     picture->currentImage(), picture->currentWeightMap(), 6, 2,
                                                     &p, 3, g, f, true, true);
            g += f;
            if (last)
                CModelProgress::progress(3, g);
        }

        // Fusion on 32 bands of rows.
        if (last)
            CModelProgress::message(
                3, seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Fusioniere Belichtungsreihe")), 0, 0.8f);
        const double fusionStart = MP_TimeNow();
        MP_FreeScratchBuffer();
        MP_MergeResetLumStats();
        {
            CThreadPool pool;
            int first = 0;
            for (int k = 1; k <= kFusionBands; ++k) {
                const int end = FusionBandEnd(k, ctx.height);
                CAlignmentThread* job = pool.AddJob(kJobMergeRows);
                // The jobs hold a pointer to the context on this stack frame, so they must have
                // ended before the pass does.
                job->m_pMergeContext = &ctx;
                job->m_iFirstRow = first;
                job->m_iEndRow = end;
                // Each band starts where the one before ended, so the rows are covered without gap
                // or overlap and no two jobs share a row.
                first = end;
            }
            pool.RunAll();
        }
        m_fDynamicRange = static_cast<float>(MP_MergeRange(&ctx, nullptr, nullptr));
        if (timing)
            MP_Console("%11.4f ms HDR fusion\r\n", MP_TimeSince(fusionStart));

        // Focus stacking sharpens the result in place.
        if (MP_IsFocusStackKernel(m_hdrKernelName.toUtf8().constData())) {
            // The weight step left its values in these slots; they would otherwise reach the
            // sharpening kernel as settings.
            std::memset(p.p, 0, sizeof(p.p));
            p.p[0][0] = 0.5f;
            // Writes six pairs, (0, 1), (0.2, 1) and so on up to (1.0, 1), into entries 0 to 11,
            // so a row of p.p needs at least twelve places.
            for (int i = 0; i < 6; ++i) {
                p.p[1][2 * i] = 0.2f * static_cast<float>(i);
                p.p[1][2 * i + 1] = 1.0f;
            }
            p.p[2][0] = 0.0f;
            p.p[2][1] = 100.0f;
            OpenCLManager::instance()->executeKernel("MP_calcPixelSharpen", ctx.width, ctx.height, ctx.output,
                                                     ctx.output, 6, 6, &p, -1, 0.0f, 0.0f, true, true);
        }

        QString throughput;
        if (timing) {
            // Counted from the start of the whole call, so the figure of the full pass includes
            // the preparation and the preview pass. Pixels per millisecond divided by 1000 are
            // megapixels per second: 24 million pixels in 2000 ms give 12.
            const double elapsed = MP_TimeSince(totalStart);
            MP_Console("%11.4f ms HDR calculation time - MP_buffer_size: %zu\r\n", elapsed, MP_GetScratchSize());
            throughput = QString::asprintf(" (%5.2f Megapixel/s)", elapsed > 0.0
                                                                      ? static_cast<double>(ctx.width) *
                                                                            ctx.height / elapsed / 1000.0
                                                                      : 0.0);
            MP_Console("%s\r\n", throughput.toUtf8().constData());
        }
        if (last)
            CModelProgress::message(
                3,
                seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "HDR-Berechnung abgeschlossen")) + throughput,
                0, 1.0f);
    }

    if (!m_bBatchSeries && !services->isPostProcessingDockVisible())
        services->refreshCompareDock();
    finish();
    return true;
}

// --- preparation ------------------------------------------------------------------------------------------

float CExposureSeries::PreparationSliderValue(float v) {
    // Lifts the lower half so that a slider at 0 still gives 0.2; 0.25 becomes 0.35. Both branches
    // meet at 0.5, so the value does not jump there.
    return v < 0.5f ? v * 0.6f + 0.2f : v;
}

SPreparationPlan CExposureSeries::PlanPreparation(const IRawDevelopmentOptions& o, CExposure* picture) {
    // Just translates the options into a plan and changes no picture, so the decisions can be
    // examined apart from the work RunPreparation() does.
    SPreparationPlan plan;
    plan.shift = o.correctShift();
    plan.rotate = o.correctRotation();
    plan.zoom = o.correctZoom();
    plan.detail = o.correctMotion();
    plan.micro = o.correctMicroDetails();
    // The alignment switch alone is not enough: with all five corrections off there would be
    // nothing to align.
    plan.align = o.alignmentActive() && (plan.shift || plan.rotate || plan.zoom || plan.detail || plan.micro);
    plan.firstDetailPass = 2;
    plan.radius = PreparationSliderValue(o.searchRadius());
    plan.accuracy = PreparationSliderValue(o.alignAccuracy());
    plan.autoCrop = o.autoCrop();
    plan.interpolation = o.alignInterpolation();
    plan.severalPasses = o.useGeneticAlgorithm();
    plan.only = picture;
    plan.optimiseLatitude = o.exposureOptimisationActive() && o.optimiseExposure();
    // Wider than optimiseLatitude on purpose or not, the condition asks just for the optimisation
    // switch, so synthetic pictures are also rebuilt when the switch is on and the option itself
    // is off.
    plan.recreateSynthetic = plan.align || o.exposureOptimisationActive();
    // Deghosting concerns the series as a whole, so it is left out when a single picture is
    // prepared.
    plan.deghost = o.deghostActive() && picture == nullptr;
    plan.deghostStrength = o.deghostStrength();
    return plan;
}

void CExposureSeries::RunPreparation(CExposure* picture) {
    // The order matters: synthetic pictures are copies of the master, so they are rebuilt after
    // alignment and latitude optimisation, and deghosting then works on the rebuilt copies.
    const SPreparationPlan plan = PlanPreparation(*IRawDevelopmentOptions::current(), picture);
    if (plan.align)
        Align(plan.firstDetailPass, plan.shift, plan.rotate, plan.zoom, plan.detail, plan.micro, plan.radius,
              plan.accuracy, plan.autoCrop, plan.interpolation, plan.severalPasses, plan.only);
    if (plan.optimiseLatitude)
        OptimizeLatitude();
    if (plan.recreateSynthetic)
        RecreateSyntheticExposures();
    if (plan.deghost)
        DeGhost(plan.deghostStrength);
}

// --- global weights ---------------------------------------------------------------------------------------

namespace {
float previewLuminance(const CExposure* p) {
    // Measures the preview buffer whatever the current mode is, so the previews must be up to date
    // before a weight preset is applied.
    return MP_UI_GetAverageLuminance(static_cast<float>(p->m_iPreviewWidth), static_cast<float>(p->m_iPreviewHeight),
                                     p->m_pPreviewImage);
}
} // namespace

void CExposureSeries::CalcGlobalHDRWeightsLuminance() {
    const double start = MP_TimeNow();
    MP_Console("_____________________________________________________________\r\n");
    MP_Console("Global Luminance HDR Weights\r\n");
    for (int i = 0; i < m_exposures.size(); ++i) {
        CExposure* p = m_exposures[i];
        if (!p)
            continue;
        const float L = previewLuminance(p);
        // Peaks at a luminance of 0.4, where the weight is sqrt(1.2), about 1.10, so weights above
        // 1 do occur. L = 0 and L = 0.9 both give about 0.63, and L = 1 gives 0. The test below
        // keeps the root away from negative values.
        const float v = 2.0f * (0.6f - std::fabs(0.4f - L));
        p->m_fGlobalWeight = v > 0.0f ? std::sqrt(v) : 0.0f;
        MP_Console("GlobalWeight of Pic %d is %f\r\n", i, static_cast<double>(p->m_fGlobalWeight));
    }
    MP_Console("%11.4f ms CalcGlobalHDRWeightsLuminance()\r\n", MP_TimeSince(start));
}

void CExposureSeries::ApplyWeightPreset(int preset) {
    // Sets weights without computing. The snapshot holds the weight of the first picture, so an
    // unforced CalcHDR() notices when that one changed. An unknown number leaves the weights
    // alone.
    switch (preset) {
    case 1:
        for (CExposure* p : m_exposures)
            if (p)
                p->m_fGlobalWeight = 0.5f;
        break;
    case 2:
        CalcGlobalHDRWeightsLuminance();
        break;
    case 5: {
        // The master gets 1 and the others share 1 between them: in a series of five each gets
        // 0.25. The test for n > 1 avoids a division by zero, so a lone picture that is not the
        // master keeps its weight.
        const int n = m_exposures.size();
        for (CExposure* p : m_exposures) {
            if (!p)
                continue;
            if (p == m_pMaster)
                p->m_fGlobalWeight = 1.0f;
            else if (n > 1)
                p->m_fGlobalWeight = 1.0f / static_cast<float>(n - 1);
        }
        break;
    }
    case 6:
        // Favours bright pictures: a luminance of 0.25 gives 0.5. The lower bound protects the
        // root from a slightly negative measurement.
        for (CExposure* p : m_exposures)
            if (p)
                p->m_fGlobalWeight = std::sqrt(std::max(0.0f, previewLuminance(p)));
        break;
    case 7:
        // The mirror image of preset 6, favouring dark pictures: a luminance of 0.36 gives 0.8.
        for (CExposure* p : m_exposures)
            if (p)
                p->m_fGlobalWeight = std::sqrt(std::max(0.0f, 1.0f - previewLuminance(p)));
        break;
    case 3:
        CalcGlobalHDRWeightsCongruence();
        break;
    case 4:
        CalcGlobalHDRWeights();
        break;
    default:
        break;
    }
}
