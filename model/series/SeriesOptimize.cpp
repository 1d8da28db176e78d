// Two preparation steps across the pictures of a series: the exposure optimisation spreads the brightness of
// the measured pictures evenly between the darkest and the brightest one, and the ghost removal marks where
// a picture shows something the best-exposed picture does not and softens those areas of its mask maps.
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"

#include "engine/fusion/mp_ghost.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_console.h"
#include "engine/mp_params.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "model/services/CModelProgress.h"
#include "model/services/IRawDevelopmentOptions.h"
#include "model/threads/CThreadPool.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Looks the text up in the fixed context "CExposureSeries". Callers wrap their literals in
// QT_TRANSLATE_NOOP, because the translation tools collect only marked literals and cannot follow
// a variable.
QString seriesText(const char* text) {
    return QCoreApplication::translate("CExposureSeries", text);
}

const char* const kUnderline = "_____________________________________________________________\r\n";

// Runs the pool and shows every job to the test observer.
void runPool(CThreadPool& pool) {
    // The observer sees the jobs only after the whole pool has run, so it finds their results
    // filled in. The jobs stay in m_jobs afterwards, which DeGhost relies on when it reads
    // m_iResult.
    pool.RunAll();
    if (const auto& observer = CExposureSeries::testJobObserver())
        for (const CAlignmentThread* job : pool.m_jobs)
            observer(0, *job);
}

// The smoothing radius of the marked mask areas: smaller for a larger strength.
float smoothingRadius(int width, int height, float strength) {
    // At strength 0.5 an image 4000 pixels long gets 4000 * 0.26 * 0.48 - 1 = 498.2; at strength 1
    // it gets 37.4. The radius follows the longer side, so the preview pass smooths about the same
    // share of the picture as the full-size pass.
    return static_cast<float>(std::max(width, height)) * (0.5f - 0.48f * strength) * 0.48f - 1.0f;
}

} // namespace

// --- exposure optimisation ----------------------------------------------------------------------------------

void CExposureSeries::OptimizeLatitude() {
    constexpr int kStep = 7;
    // Set back to 1 on the last line; a return added in between would leave it at 0.
    MP_UI_SetTimingLog(0);
    const double start = MP_TimeNow();
    CModelProgress::registerStep(kStep, false);
    CModelProgress::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Belichtungsoptimierung"));
    // Shapes the spread of the targets: 1 gives equal steps, while a larger exponent moves the
    // middle pictures towards the dark end.
    const float exponent = MP_UI_GetOptimizeExponent();
    MP_Console("%s", kUnderline);
    MP_Console("OptimizeLatitude -> Exponent: %f\r\n", static_cast<double>(exponent));

    CModelProgress::message(
        kStep, seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Berechne Belichtungsreihen Optimierung")), 0, 0.0f);
    CModelProgress::message(kStep,
                            seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Belichtungen werden ermittelt")), 0);

    const int n = m_exposures.size();
    // Both loops use this same test, so the rank r in the second one ends at the count m found in
    // the first. Changing only one of them would push targets beyond hi or stop short of it.
    auto measured = [](const CExposure* p) { return p && !p->m_bSynthetic && p->m_pPreviewImage; };
    auto luminance = [](const CExposure* p) {
        return MP_GetAverageLuminanceF(static_cast<float>(p->m_iPreviewWidth), static_cast<float>(p->m_iPreviewHeight),
                                       p->m_pPreviewImage);
    };

    // The start values are reversed, so that the first luminance between 0 and 1 sets both limits.
    int m = 0;
    float lo = 1.0f;
    float hi = 0.0f;
    for (int i = 0; i < n; ++i) {
        const CExposure* p = m_exposures[i];
        if (measured(p)) {
            const float L = luminance(p);
            ++m;
            lo = std::min(lo, L);
            hi = std::max(hi, L);
        }
        // The measuring takes the first tenth of the bar; the second loop goes on from 0.1 to 0.8.
        CModelProgress::progress(kStep, static_cast<float>(i + 1) * 0.1f / static_cast<float>(n));
    }
    MP_Console("Bilder:%d Min: %f Max:%f\r\n", m, static_cast<double>(lo), static_cast<double>(hi));
    // Pictures of nearly equal brightness would leave no range to spread over. For values between
    // 0 and 1 the first power lowers lo and the second raises hi: 0.45 and 0.5 become about 0.26
    // and 0.66.
    if (hi - lo < 0.1f) {
        lo = std::pow(lo, 1.6666666f);
        hi = std::pow(hi, 0.6f);
        MP_Console("Belichtungsdistanz vergrößern Min: %f Max:%f\r\n", static_cast<double>(lo),
                   static_cast<double>(hi));
    }

    // Asks for six bytes per preview pixel, and without them no picture is changed. The clamp to 0
    // keeps a negative size from turning into a huge unsigned one.
    const bool scratch =
        MP_GetScratchBuffer(static_cast<size_t>(std::max(0, m_iPreviewWidth)) *
                            static_cast<size_t>(std::max(0, m_iPreviewHeight)) * 6u) != nullptr;
    // At least three measured pictures are required, which also keeps the division by m - 1 valid.
    if (m >= 3 && scratch) {
        MP_Console("Using up to %d threads at 32BIT\r\n", MP_ProbeImageCapacity(m_iPreviewWidth, m_iPreviewHeight, 7));
        CThreadPool pool;
        // Rank of the measured picture in list order, not by its own luminance. The targets rise
        // with the rank, so the list has to be sorted by luminance beforehand, as LoadExposures
        // does before it starts the preparation.
        int r = 0;
        for (int i = 0; i < n; ++i) {
            CExposure* p = m_exposures[i];
            if (measured(p)) {
                const float L = luminance(p);
                // A luminance that is NaN fails both comparisons, so such a picture gets no job.
                if (lo <= L && L <= hi) {
                    // With five pictures, exponent 1, lo 0.2 and hi 0.8 the targets are 0.2, 0.35,
                    // 0.5, 0.65 and 0.8. With exponent 2 the middle one becomes 0.25 * 0.6 + 0.2 =
                    // 0.35.
                    const float target =
                        std::pow(static_cast<float>(r) / static_cast<float>(m - 1), exponent) * (hi - lo) + lo;
                    MP_Console("%s: %6.4f dlum: %6.4f\r\n", p->FileName().toLocal8Bit().constData(),
                               static_cast<double>(L), static_cast<double>(target));
                    CAlignmentThread* job = pool.AddJob(kJobMatchBrightness);
                    job->m_pExposure = p;
                    job->m_iIndex = i;
                    job->m_iWidth = p->m_iWidth;
                    job->m_iHeight = p->m_iHeight;
                    job->m_iNumber1 = p->m_iPreviewWidth;
                    job->m_iNumber2 = p->m_iPreviewHeight;
                    // Reference and image are the same buffers, for the full size and for the
                    // preview: the picture is matched to a brightness value, not to another
                    // picture.
                    job->m_pReferenceImage = p->m_pImage;
                    job->m_pImage = p->m_pImage;
                    job->m_pReferencePreview = p->m_pPreviewImage;
                    job->m_pImagePreview = p->m_pPreviewImage;
                    job->m_fBrightness1 = L;
                    job->m_fBrightness2 = target;
                }
                // Counts a picture without a job too, so the targets of the others do not shift.
                ++r;
            }
            CModelProgress::progress(kStep, static_cast<float>(i + 1) * 0.7f / static_cast<float>(n) + 0.1f);
        }
        runPool(pool);
    }

    CModelProgress::message(
        kStep, seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Belichtungsreihen Optimierung abgeschlossen")), 0,
        1.0f);
    MP_Console("%6.2f ms OptimizeLatitude Full\r\n", MP_TimeSince(start));
    MP_UI_SetTimingLog(1);
}

// --- ghost removal ------------------------------------------------------------------------------------------

void CExposureSeries::DeGhost(float strength) {
    constexpr int kStep = 8;
    CModelProgress::registerStep(kStep, false);
    CModelProgress::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Geisterbildkorrektur"));
    CModelProgress::message(kStep, seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Ermittle Geisterbilder")), 0,
                            0.0f);

    // Gives back the scratch memory, which OptimizeLatitude may have requested, before this step
    // allocates its own planes.
    MP_FreeScratchBuffer();
    const int w = m_iWidth;
    const int h = m_iHeight;
    const int pw = m_iPreviewWidth;
    const int ph = m_iPreviewHeight;
    MP_Console("%s", kUnderline);
    MP_Console("Automatic De-Ghosting\r\n");
    // The option chooses which of the two bitmap functions builds the reference below.
    MP_UI_SetAutoDeghost(IRawDevelopmentOptions::current()->useLocalMTB() ? 1 : 0);

    // An invalid preview size gives 0 bytes, leaves both planes null and so skips the detection
    // and the smoothing.
    const size_t planeBytes =
        pw > 0 && ph > 0 ? static_cast<size_t>(pw) * static_cast<size_t>(ph) : static_cast<size_t>(0);
    std::unique_ptr<uint8_t[]> bestBitmap(planeBytes ? new (std::nothrow) uint8_t[planeBytes] : nullptr);
    std::unique_ptr<uint8_t[]> second(planeBytes ? new (std::nothrow) uint8_t[planeBytes] : nullptr);
    // The last picture marked as master wins; without a mark the first picture serves as the
    // reference.
    int best = 0;
    for (int i = 0; i < m_exposures.size(); ++i)
        if (m_exposures[i] && m_exposures[i]->m_bMaster)
            best = i;
    const CExposure* bestPicture = m_exposures.isEmpty() ? nullptr : m_exposures[best];

    if (bestBitmap && second && bestPicture && bestPicture->m_pPreviewImage) {
        MP_Console("Find best exposure:\r\n");
        MP_Console("Best Exposure is %d: 0\r\n", best);
        if (MP_UI_GetAutoDeghost())
            MP_GhostBitmapAlt(bestPicture->m_pPreviewImage, bestBitmap.get(), pw, ph, nullptr, nullptr);
        else
            MP_GhostBitmap(bestPicture->m_pPreviewImage, bestBitmap.get(), pw, ph, nullptr, nullptr);
        second.reset();

        // Detection.
        double start = MP_TimeNow();
        MP_Console("Using up to %d threads at 32BIT\r\n", MP_ProbeImageCapacity(w, h, 1));
        // One flag per list position. Pictures that get no detection job keep 0 and are passed
        // over by the smoothing.
        std::vector<char> ghost(static_cast<size_t>(m_exposures.size()), 0);
        {
            CThreadPool pool;
            for (int i = 0; i < m_exposures.size(); ++i) {
                CExposure* p = m_exposures[i];
                // The reference is not compared with itself, and its masks stay as they are.
                if (!p || p->m_bSynthetic || i == best)
                    continue;
                CAlignmentThread* job = pool.AddJob(kJobDetectGhosts);
                job->m_pExposure = p;
                // The detection works at preview size, so width and height carry the preview's
                // measures and the two numbers the full ones, the reverse of the jobs in
                // OptimizeLatitude.
                job->m_iWidth = pw;
                job->m_iHeight = ph;
                job->m_iNumber1 = w;
                job->m_iNumber2 = h;
                job->m_pImage = p->m_pPreviewImage;
                job->m_pReferenceBitmap = bestBitmap.get();
                job->m_pSecondPlane = reinterpret_cast<uint16_t*>(p->m_pPreviewMaskMap);
                job->m_pMaskPlane = reinterpret_cast<uint16_t*>(p->m_pMaskMap);
                job->m_fGhostThreshold = strength;
                job->m_iIndex = i;
            }
            runPool(pool);
            // The results must be read before the pool goes out of scope. Skipped pictures make
            // job and list positions differ, so m_iIndex leads back to the picture.
            for (const CAlignmentThread* job : pool.m_jobs)
                ghost[static_cast<size_t>(job->m_iIndex)] = job->m_iResult == 1;
        }
        MP_Console("%11.4f ms CalcDeGhostWeights()\r\n", MP_TimeSince(start));

        // Smoothing of the marked mask maps, at full size and then at preview size.
        CModelProgress::message(kStep,
                                seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Glätte Geisterbildbereiche")), 0,
                                0.7f);
        std::unique_ptr<Params> params(new Params);
        for (int preview = 0; preview < 2; ++preview) {
            const int sw = preview ? pw : w;
            const int sh = preview ? ph : h;
            start = MP_TimeNow();
            MP_Console("Using up to %d threads at 32BIT\r\n", MP_ProbeImageCapacity(sw, sh, 2));
            // The same block serves both passes, so it is cleared before each one and only the two
            // values below are set.
            std::memset(params.get(), 0, sizeof(Params));
            params->p[0][0] = smoothingRadius(sw, sh, strength);
            params->p[1][0] = 2.0f;
            {
                // This pool must finish before the next pass rewrites the parameters, because its
                // jobs all point to the one shared block.
                CThreadPool pool;
                for (int i = 0; i < m_exposures.size(); ++i) {
                    CExposure* p = m_exposures[i];
                    // Only pictures that had a detection job can be flagged, so p is not null past
                    // this test.
                    if (!ghost[static_cast<size_t>(i)])
                        continue;
                    CAlignmentThread* job = pool.AddJob(kJobMaskBlur);
                    job->m_pExposure = p;
                    job->m_iIndex = i;
                    job->m_iWidth = sw;
                    job->m_iHeight = sh;
                    job->m_pMaskPlane = reinterpret_cast<uint16_t*>(preview ? p->m_pPreviewMaskMap : p->m_pMaskMap);
                    job->m_pParams = params.get();
                }
                runPool(pool);
            }
            MP_Console(preview ? "%11.4f ms CalcDeGhostBlur()-Preview\r\n" : "%11.4f ms CalcDeGhostBlur()-Fullsize\r\n",
                       MP_TimeSince(start));
        }
    }
    // Reached on every path, so the bar also fills when there was no usable reference.
    CModelProgress::progress(kStep, 1.0f);
}
