// Set-up shared by the tests of the glows, the lens blurs and the ranked-mean family: records that make each
// of the eleven kernels act, and generated bokeh shapes in texture slot 68.
#pragma once

#include "test_noise_support.h"

#include "engine/filters/noise/mp_glow_lens.h"
#include "engine/mp_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace glowtest {
using noisetest::Image;

const char* const kEleven[] = {
    "MP_calcPixelErode",       "MP_calcPixelDilate",          "MP_calcPixelDoppler",
    "MP_calcPixelRemoveArtifacts", "MP_calcPixelSoftContrast", "MP_calcPixelSoftRGBContrast",
    "MP_calcPixelNeonLight",   "MP_calcPixelTiltShift",       "MP_calcPixelTiltFog",
    "MP_calcPixelTiltColor",   "MP_calcPixelBokehBlur",
};

// The layer and geometry slots of a kernel.
inline int layerSlot(const std::string& n) {
    if (n.find("NeonLight") != std::string::npos || n.find("TiltShift") != std::string::npos ||
        n.find("TiltColor") != std::string::npos)
        return 4;
    if (n.find("TiltFog") != std::string::npos)
        return 5;
    if (n.find("Bokeh") != std::string::npos)
        return 6;
    return 3;
}

// A record with which `name` changes a picture: sliders at typical positions, curves at 1, the line across
// the picture, a colour, a normal layer at 100 % (or `method` at `opacity`), and the centre mask on request.
inline std::unique_ptr<Params> activeParams(const std::string& n, bool mask = false, float method = 0,
                                            float opacity = 100) {
    auto p = noisetest::params();
    const int layer = layerSlot(n);
    auto line = [&](int slot) {
        p->p[slot][0] = 0.1f, p->p[slot][1] = 0.4f, p->p[slot][2] = 0.9f, p->p[slot][3] = 0.6f;
    };
    auto colour = [&](int slot, float r, float g, float b) {
        p->p[slot][2] = r, p->p[slot][3] = g, p->p[slot][4] = b;
    };
    if (n.find("Erode") != std::string::npos || n.find("Dilate") != std::string::npos ||
        n.find("Doppler") != std::string::npos) {
        p->p[0][0] = 0.223f, p->p[1][0] = 0.3f;
        colourtest::flatCurve(*p, 2, 1.0f);
    } else if (n.find("RemoveArtifacts") != std::string::npos) {
        p->p[0][0] = 0.3f, p->p[1][0] = 0.3f, p->p[2][0] = 0.4f;
    } else if (n.find("SoftRGBContrast") != std::string::npos) {
        p->p[0][0] = 0.5f, p->p[1][0] = 0.6f;
        colourtest::flatCurve(*p, 2, 1.0f);
    } else if (n.find("SoftContrast") != std::string::npos) {
        p->p[0][0] = 0.3f, p->p[1][0] = 0.75f;
        colourtest::flatCurve(*p, 2, 1.0f);
    } else if (n.find("NeonLight") != std::string::npos) {
        p->p[0][0] = 0.3f, p->p[1][0] = 0.2f, p->p[2][0] = 0.5f;
        colour(3, 1.0f, 0.6f, 0.2f);
    } else if (n.find("TiltShift") != std::string::npos) {
        p->p[0][0] = 0.02f, p->p[1][0] = 0.5f, p->p[2][0] = 0.7f;
        line(3);
    } else if (n.find("TiltFog") != std::string::npos) {
        p->p[0][0] = 0.5f, p->p[1][0] = 0.8f, p->p[2][0] = 0.9f;
        line(3);
        colour(4, 0.9f, 0.9f, 0.9f);
    } else if (n.find("TiltColor") != std::string::npos) {
        p->p[0][0] = 0.5f, p->p[1][0] = 0.5f;
        line(2);
        colour(3, 0.9f, 0.8f, 0.45f);
    } else if (n.find("Bokeh") != std::string::npos) {
        p->p[0][0] = 0.0f, p->p[1][0] = 0.5f, p->p[2][0] = 0.5f, p->p[3][0] = 0.25f, p->p[4][0] = 0.3f;
        p->p[5][0] = 0.5f;
    }
    colourtest::setLayer(*p, layer, method, opacity);
    if (mask)
        colourtest::setMask(*p, layer + 1, 0, colourtest::kCentreMask);
    return p;
}

// A shape texture of tw x th pixels whose green channel draws a disc (or a hexagon) in slot 68.
inline void putShape(int tw, int th, bool hexagon = false, int slot = 68) {
    ASSERT_EQ(MP_UI_AllocTexture(slot, tw, th, 6, 0), 0);
    uint16_t* t = MP_GetTextureData(slot);
    const float cx = (tw - 1) * 0.5f, cy = (th - 1) * 0.5f, r = std::min(tw, th) * 0.5f - 1.0f;
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            const float dx = std::fabs(x - cx), dy = std::fabs(y - cy);
            const bool in = hexagon ? (dy <= r * 0.866f && dx * 0.866f + dy * 0.5f <= r * 0.866f)
                                    : dx * dx + dy * dy <= r * r;
            uint16_t* p = t + (static_cast<size_t>(y) * tw + x) * 3;
            p[0] = p[2] = 0;
            p[1] = in ? 65535 : 0;
        }
}

inline void clearShape(int slot = 68) { MP_UI_AllocTexture(slot, 0, 0, 6, 0); }

// Restarts the engine with T tasks and the 64-wide disc in slot 68 (a start empties the texture slots).
inline void initWithShape(int T) {
    clearShape();
    colourtest::initEngine(T);
    putShape(64, 64);
}
} // namespace glowtest
