// The tone curves of the local tone-mapping operators and the light compression before them, as pure
// functions of the pixel's base colour c0b (after the light compression), its luminance lum0, the
// neighbourhood mean (0..1), the operator's spread or signed detail and the strength value s. All
// arithmetic is single precision; the row tasks call exactly these functions.
#pragma once

#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "mp_lumplane.h"

#include <cmath>

// Length of a colour: sqrt(r^2 + g^2 + b^2 + 0.001).
inline float MP_TMcolorLength(const MP_RGB& c) {
    return std::sqrt(c.r * c.r + c.g * c.g + c.b * c.b + 0.001f);
}

inline MP_RGB MP_TMscale(const MP_RGB& c, float f) { return {c.r * f, c.g * f, c.b * f}; }

// Light compression: with v = s2 * 0.99 + 0.01 and t = lum0 - (1 - v), pixels with t > 0 move each channel c
// towards P[c] (the power table) by t / v.
MP_ROW_INLINE MP_RGB MP_calcTMtonecompression(const MP_RGB& c, float lum0, float s2, const float* P) {
    const float v = s2 * 0.99f + 0.01f;
    float t = lum0 - (1.0f - v);
    if (!(t > 0.0f))
        return c;
    t = t / v;
    const float u = 1.0f - t;
    return {t * P[MP_TableIndex(c.r * 65535.0f)] + c.r * u, t * P[MP_TableIndex(c.g * 65535.0f)] + c.g * u,
            t * P[MP_TableIndex(c.b * 65535.0f)] + c.b * u};
}

// "Tonemapping Mittelwert": the gain (log2(1 + v) / log2(1 + mean))^v with v = s * 0.999, both logarithms
// taken from the logarithm table (mean index meanIndex, 0 reading 0.001). The row task computes the same
// product from the table D[i] = 1 / powf(L[i], v) and the constant powf(L[v], v).
inline float MP_TMmeanlogConstant(float s) {
    const float v = s * 0.999f;
    return std::pow(MP_Tables.logTab[MP_TableIndex(v * 65535.0f)], v);
}
inline float MP_TMmeanlogInverse(int meanIndex, float v) {
    return 1.0f / std::pow(MP_Tables.logTab[meanIndex], v);
}
inline float MP_TMmeanlogGain(float s, int meanIndex) {
    return MP_TMmeanlogConstant(s) * MP_TMmeanlogInverse(meanIndex, s * 0.999f);
}

// "Tonemapping Quotient"; det is the signed square-root detail.
inline MP_RGB MP_TMcurveMeanlin(const MP_RGB& c0b, float lum0, float mean, float det, float s) {
    float m = mean - det;
    m = m > 0.0f ? (m < 1.0f ? m : 1.0f) : 0.0f;
    const float f = (1.0f / MP_TMcolorLength(c0b)) * (lum0 + 1.0f) / (m + 1.0f) * s;
    const float k = 1.0f - s;
    return {c0b.r * k + c0b.r * f, c0b.g * k + c0b.g * f, c0b.b * k + c0b.b * f};
}

// "Tonemapping Mittelwert-Exponent": a black neighbourhood leaves the colour as it is.
inline MP_RGB MP_TMcurveMeanexp(const MP_RGB& c0b, float lum0, float mean, float /*unused*/, float s) {
    const float v = s * 0.999f;
    const float g = mean > 0.0f ? std::pow((v + lum0) * 0.5f / mean, v * 1.5f) : 1.0f;
    return MP_TMscale(c0b, g);
}

// "Tonemapping Fattal"; dist is the absolute spread. A black neighbourhood darkens by the strength.
inline MP_RGB MP_TMcurveFattal(const MP_RGB& c0b, float /*lum0*/, float mean, float dist, float s) {
    const float f = mean > 0.0f ? std::pow(mean * (1.0f / s), dist + 0.05f) * (s / mean) * s : 0.0f;
    return MP_TMscale(c0b, (1.0f - s) + f);
}

// The unnamed intensity operator; det is the signed square-root detail. lum0 = 0 gives q = 0.
inline MP_RGB MP_TMcurveIntense(const MP_RGB& c0b, float lum0, float /*mean*/, float det, float s) {
    const float q = lum0 > 0.0f ? (s * 0.4f + 0.1f) / lum0 * 1.5f : 0.0f;
    float e = (1.0f - s * 0.25f) - det;
    if (e < 0.001f)
        e = 0.001f;
    return {std::pow(c0b.r * q, e), std::pow(c0b.g * q, e), std::pow(c0b.b * q, e)};
}

// "Tonemapping Gradient-Luminanz"; dist is the absolute spread.
inline MP_RGB MP_TMcurveGradlum(const MP_RGB& c0b, float lum0, float mean, float dist, float s) {
    const float t = s * 0.99f;
    const float a = 1.0f / (lum0 + 0.01f);
    const float v = a * mean * dist;
    const float k = 1.0f - t;
    const float u = 1.0f - v;
    const float n = v / MP_TMcolorLength(c0b);
    auto channel = [&](float c) { return (c * 0.75f * a * t + c * k) * u + c * n; };
    return {channel(c0b.r), channel(c0b.g), channel(c0b.b)};
}

// "Tonemapping Konstanter Gradient"; dist is the absolute spread.
inline MP_RGB MP_TMcurveConstgradlum(const MP_RGB& c0b, float /*lum0*/, float mean, float dist, float s) {
    const float p = std::sqrt(std::sqrt(dist));
    const float f = (1.0f - p) * 0.75f / (mean + 0.01f);
    const float k = 1.0f - s;
    return {(c0b.r * f + c0b.r * p) * s + c0b.r * k, (c0b.g * f + c0b.g * p) * s + c0b.g * k,
            (c0b.b * f + c0b.b * p) * s + c0b.b * k};
}

// "Tonemapping Sigmoid"; dist is the signed spread. The pixel's log-luminance comes from the logarithm table.
inline MP_RGB MP_TMcurveSigmoid(const MP_RGB& c0b, float lum0, float /*mean*/, float dist, float s) {
    const float x = 2.0f * MP_Tables.logTab[MP_TableIndex(lum0 * 65535.0f)] - 1.0f;
    const float v = 1.0f / (std::exp(-(x * 4.0f)) * std::exp(dist * 4.0f * 4.0f) + 1.0f);
    const float ratio = lum0 / v;
    const float n = MP_TMcolorLength(c0b);
    const float k = 1.0f - s;
    auto channel = [&](float c) { return (c / n + c) * s * 0.5f * ratio + c * k; };
    return {channel(c0b.r), channel(c0b.g), channel(c0b.b)};
}

// "Tonemapping Mittelwert-Gradient"; dist is the signed spread.
inline MP_RGB MP_TMcurveLummeangrad(const MP_RGB& c0b, float /*lum0*/, float mean, float dist, float s) {
    const float e = 1.0f - s * 0.5f;
    const float t =
        dist < 0.0f ? 1.0f / (mean + 0.01f) - std::pow(-dist, e) : std::pow(dist, e) + 1.0f / (mean + 0.01f);
    const float k = 1.0f - s;
    return {c0b.r * s * t + c0b.r * k, c0b.g * s * t + c0b.g * k, c0b.b * s * t + c0b.b * k};
}

// "Tonemapping Surreal": the normalised mean colour col of the similar neighbours, scaled by the luminance
// ratio of the pixel to its neighbourhood.
inline MP_RGB MP_TMcurveMeandiff(const MP_RGB& c0b, float lum0, float mean, const MP_RGB& col, float s) {
    const float q = (lum0 + 0.001f) / (mean + 0.001f) * s;
    const float f = q / MP_TMcolorLength(col);
    const float k = 1.0f - s;
    return {c0b.r * k + col.r * f, c0b.g * k + col.g * f, c0b.b * k + col.b * f};
}
