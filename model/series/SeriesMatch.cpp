// Comparisons of the pictures' structure through blurred threshold bitmaps of their previews: how well a
// candidate picture would fit the series, and the congruence weight presets.
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"

#include "engine/fusion/mp_align.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_console.h"
#include "engine/mp_settings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>

namespace {

// Three planes of one byte per preview pixel; all null when one cannot be had.
struct Planes {
    // MatchScore fills a with the candidate's bitmap, congruenceWeights with the master's. The
    // roles of b and c differ between the two callers.
    std::unique_ptr<uint8_t[]> a, b, c;
    explicit Planes(int width, int height) {
        // A width or height below 1 leaves the planes null, so ok() also rejects a series without
        // a preview size.
        if (width < 1 || height < 1)
            return;
        const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
        a.reset(new (std::nothrow) uint8_t[n]);
        b.reset(new (std::nothrow) uint8_t[n]);
        c.reset(new (std::nothrow) uint8_t[n]);
        // Releasing whatever was obtained lets ok() judge all three planes by looking at a alone.
        if (!a || !b || !c) {
            a.reset();
            b.reset();
            c.reset();
        }
    }
    bool ok() const { return a != nullptr; }
};

// The threshold bitmap of a preview image blurred with radius 2, as the alignment compares them.
void blurredBitmap(const uint16_t* image, uint8_t* bitmap, uint8_t* scratch, int width, int height) {
    MP_AlignThresholdBitmap(image, bitmap, width, height, nullptr, nullptr, nullptr);
    MP_AlignBlur(2, width, height, bitmap, scratch);
}

// Returns the text after the last dot, without the dot, or the whole name when it has none. The
// comparison in MatchScore is case-sensitive, so "JPG" and "jpg" count as different endings.
QString fileEnding(const QString& name) {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

// Accepts a null picture and answers false, so callers can pass list entries and the master
// unchecked.
bool hasPreview(const CExposure* p, int width, int height) {
    return p && p->m_pPreviewImage && p->m_iPreviewWidth == width && p->m_iPreviewHeight == height;
}

} // namespace

// Returns 0 as soon as the candidate cannot belong to the series: other image size, other file
// ending, or previews that cannot be compared. Otherwise the score is the average match with the
// sampled pictures, scaled by the square root of the time factor h.
float CExposureSeries::MatchScore(CExposure* picture) {
    if (!picture || picture->m_iWidth != m_iWidth || picture->m_iHeight != m_iHeight)
        return 0.0f;
    const int n = m_exposures.size();
    if (n < 1 || !m_exposures.first())
        return 0.0f;
    if (fileEnding(picture->FileName()) != fileEnding(m_exposures.first()->FileName()))
        return 0.0f;

    // Time factor: stays 1 when the candidate lies within the time span of the series, and falls
    // linearly to 0 at 1200 units outside it. A candidate 300 units after the last picture gets
    // 0.75, which the square root at the end softens to about 0.87. A candidate with a negative
    // time, or a series of fewer than three pictures, skips this test.
    float h = 1.0f;
    if (picture->m_iExifTime >= 0 && n > 2) {
        qint64 tMin = INT_MAX;
        qint64 tMax = 0;
        for (const CExposure* p : m_exposures) {
            if (p && p->m_iExifTime >= 0) {
                tMin = std::min(tMin, p->m_iExifTime);
                tMax = std::max(tMax, p->m_iExifTime);
            }
        }
        const qint64 t = picture->m_iExifTime;
        if (t < tMin)
            h = 1.0f - static_cast<float>(tMin - t) / 1200.0f;
        if (t > tMax)
            h = 1.0f - static_cast<float>(t - tMax) / 1200.0f;
        // A negative factor would turn the square root in the result into NaN.
        if (h < 0.0f)
            h = 0.0f;
    }

    // Every image read here must have the series' preview size.
    const int pw = m_iPreviewWidth;
    const int ph = m_iPreviewHeight;
    if (!hasPreview(picture, pw, ph))
        return 0.0f;
    // Integer division: up to 39 pictures are all compared, while 50 pictures give a step of 2 and
    // 25 comparisons.
    const int step = std::max(1, n / 20);
    // Checks the same samples that the summing loop visits, null entries included, so that loop
    // can dereference them without a test of its own. Both loops must keep the same step.
    for (int k = 0; k < n; k += step)
        if (!hasPreview(m_exposures[k], pw, ph))
            return 0.0f;

    Planes planes(pw, ph);
    if (!planes.ok())
        return 0.0f;
    // Plane b serves only as blur scratch here and is handed on as a work plane to the
    // comparisons; a must keep the candidate's bitmap through all of them.
    blurredBitmap(picture->m_pPreviewImage, planes.a.get(), planes.b.get(), pw, ph);
    float sum = 0.0f;
    for (int k = 0; k < n; k += step)
        sum += MP_AlignMatchImage(planes.a.get(), planes.b.get(), planes.c.get(), m_exposures[k]->m_pPreviewImage,
                                  pw, ph);
    return std::sqrt(h) * sum / (static_cast<float>(n) / static_cast<float>(step));
}

// --- congruence weights -------------------------------------------------------------------------------------

namespace {

// Sets every picture's weight from its congruence c with the master (and, with `brightness`, its distance d
// of the preview luminance from 0.5). Unchanged without the planes or without a master preview.
void congruenceWeights(CExposureSeries& series, bool brightness) {
    const double start = MP_TimeNow();
    MP_Console("_____________________________________________________________\r\n");
    MP_Console("Global HDR Weights\r\n");
    const int pw = series.m_iPreviewWidth;
    const int ph = series.m_iPreviewHeight;
    const CExposure* master = series.m_pMaster;
    Planes planes(pw, ph);
    if (planes.ok() && hasPreview(master, pw, ph)) {
        // Plane a holds the master's bitmap for the whole loop, b is refilled for each picture,
        // and c is the scratch plane of every blur.
        blurredBitmap(master->m_pPreviewImage, planes.a.get(), planes.c.get(), pw, ph);
        for (int i = 0; i < series.m_exposures.size(); ++i) {
            CExposure* p = series.m_exposures[i];
            if (!p)
                continue;
            // These defaults give a weight of exactly 1 in both modes. The master and the
            // synthetic pictures keep them, as they are not compared.
            float c = 1.0f;
            float d = 0.5f;
            if (p != master && !p->m_bSynthetic) {
                // A picture without a matching preview keeps the weight it had before.
                if (!hasPreview(p, pw, ph))
                    continue;
                blurredBitmap(p->m_pPreviewImage, planes.b.get(), planes.c.get(), pw, ph);
                c = MP_AlignMatchSampled(planes.a.get(), planes.b.get(), pw, ph);
                const float L = MP_UI_GetAverageLuminance(static_cast<float>(pw), static_cast<float>(ph),
                                                          p->m_pPreviewImage);
                d = std::fabs(0.5f - L);
            }
            float weight = c * c;
            // The factor runs from 0.5 at a preview luminance of 0.5 up to 1 at luminance 0 or 1.
            // With c = 0.8 and d = 0.03125, the fourth root of 0.0625 is 0.5, the factor 0.75 and
            // the weight 0.64 * 0.75 = 0.48.
            if (brightness)
                weight *= std::pow(2.0f * d, 0.25f) * 0.5f + 0.5f;
            p->m_fGlobalWeight = weight;
            MP_Console("GlobalWeight of Pic %d is %f\r\n", i, static_cast<double>(weight));
        }
    }
    MP_Console(brightness ? "%11.4f ms CalcGlobalHDRWeights()\r\n" : "%11.4f ms CalcGlobalHDRWeightsCongruence()\r\n",
               MP_TimeSince(start));
}

} // namespace

void CExposureSeries::CalcGlobalHDRWeightsCongruence() {
    congruenceWeights(*this, false);
}

void CExposureSeries::CalcGlobalHDRWeights() {
    congruenceWeights(*this, true);
}
