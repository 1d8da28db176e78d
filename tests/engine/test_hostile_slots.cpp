// Hostile values in the slots of the colour, drawing, smoothing, lens-blur, warp, texture and overlay kernels
// and of the denoise, sharpening and local-contrast kernels:
// a value that is no finite number reads as 0 in every slider, colour and position slot, and every slot at
// once filled with non-finite, huge, negative or too large values runs clean, also on a single pixel and in
// place.
#include "test_texture_support.h"

#include "support/engine_fixtures.h"

#include "engine/mp_catalogue.h"
#include "engine/mp_settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using noisetest::Image;

// The kernels of the eight families, by family.
const std::vector<std::vector<const char*>>& families() {
    static const std::vector<std::vector<const char*>> f = {
        // colour composites, mosaic, pop-art, border and channel operators
        {"Yeartime", "Polfilter", "WeighedBW", "HistogramEqualize", "C64", "Popart", "Psycho", "Border", "Negative",
         "Sepia", "GammaColor", "ColorBalance"},
        // neighbourhood colour, drawing, painterly regions, bubble
        {"LocalWhitebalance", "ChromaticAberration", "ComicPaint", "PencilPaint", "Painting", "Oelbild", "Bubble"},
        // variance, min/max and iterative denoise, edge-preserving smoothing, focus
        {"DeNoiseVariance", "DeNoiseMinMax", "DeNoiseIterative", "ChannelSmooth", "ImageSmooth", "VeilingGlare",
         "ColorSmooth", "SkySmooth", "Focus"},
        // morphology, artefact removal, glows, lens blurs
        {"Erode", "Dilate", "Doppler", "RemoveArtifacts", "SoftContrast", "SoftRGBContrast", "NeonLight", "TiltShift",
         "TiltFog", "TiltColor", "BokehBlur"},
        // warps and path blurs
        {"Rotate", "Horizon", "AddFrame", "Perspective", "Twirl", "Magnet", "Airbag", "WaveDistort", "Warp", "DirBlur",
         "DirSharpen", "RadialBlur"},
        // texture structures, stamped mosaics, relief shading
        {"StructureMetal", "GlasStruct", "StructureCloth", "StructureCrack", "StructurePaper", "StructurePuzzle",
         "StructureStone", "Cubify", "StructureDust", "LightTuner", "WaxPaint", "Plastics", "SoftRelief",
         "AddReflector"},
        // average, median and HD denoise, sharpening, local contrast and bloom
        {"DeNoiseAverage", "SubDeNoiseAverage", "DeNoiseMedian", "DeNoiseHD", "DeNoiseLumHD", "Sharpen", "SubSharpen",
         "HDSharpen", "HDLumSharpen", "LocalContrast", "LocalContour", "ColorContrast", "ImageBloom"},
        // placed texture overlays, light, weather and sprite overlays
        {"Stars", "Moon", "StructureTone", "StructureLight", "StructureDouble", "StructureFilmframe",
         "StructureProjection", "StructureVignette", "LensFlare", "Rain", "Snow", "AirBubbles", "SoapBubbles",
         "Regenbogen", "PolarLight"},
    };
    return f;
}

// The curve slots besides the catalogue's spline slot: they hold six-point curves, not sliders.
const std::vector<std::pair<std::string, int>> kOtherCurves = {
    {"StructureTone", 7}, {"StructureLight", 5}, {"StructureDouble", 5}, {"Cubify", 3},
};

// The kernels without a layer slot and local masks, with the number of their slots.
const std::vector<std::pair<std::string, int>> kWithoutLayer = {{"SubSharpen", 2}, {"SubDeNoiseAverage", 2}};

struct Kernel {
    std::string name;
    int layer;               // layer slot; the local masks follow it
    std::vector<bool> curve; // per slot below the layer: a curve slot
};

std::vector<Kernel> allKernels() {
    std::vector<Kernel> out;
    for (const auto& family : families())
        for (const char* shortName : family) {
            Kernel k;
            k.name = std::string("MP_calcPixel") + shortName;
            int geometry = MP_GetGeometrySlot(k.name.c_str());
            for (const auto& w : kWithoutLayer)
                if (w.first == shortName) {
                    EXPECT_EQ(geometry, -1) << k.name;
                    geometry = w.second + 1; // the slot after the last reads as the layer, which they ignore
                }
            EXPECT_GT(geometry, 0) << k.name;
            k.layer = geometry > 0 ? geometry - 1 : 0;
            k.curve.assign(static_cast<size_t>(k.layer), false);
            const int spline = MP_GetSplineSlot(k.name.c_str());
            if (spline >= 0 && spline < k.layer)
                k.curve[static_cast<size_t>(spline)] = true;
            for (const auto& c : kOtherCurves)
                if (c.first == shortName && c.second < k.layer)
                    k.curve[static_cast<size_t>(c.second)] = true;
            out.push_back(k);
        }
    return out;
}

// Every slot below the layer reads as a slider of 0.3, a position (0.3, 0.9), a colour (0.2, 0.7, 0.4) and a
// curve at once; curve slots hold a constant curve at 1; layer "normal" at 100 %. Texture sliders at 0.3 pick
// a texture of their range, and the kernel draws something on every picture.
std::unique_ptr<Params> record(const Kernel& k) {
    auto p = noisetest::params();
    for (int s = 0; s < k.layer; ++s) {
        if (k.curve[static_cast<size_t>(s)])
            colourtest::flatCurve(*p, s, 1.0f);
        else
            colourtest::fillSlot(*p, s, 0.3f);
    }
    noisetest::setLayer(*p, k.layer, 0, 100);
    return p;
}

class HostileSlots : public testing::Test {
protected:
    static void SetUpTestSuite() {
        colourtest::initEngine(2);
        texturetest::putEveryTexture();
    }
    void TearDown() override {
        MP_UI_SetPanoramaMode(0);
        MP_UI_SetAbort(0);
    }
};

Image runInto(const Kernel& k, int w, int h, const Image& src, Params* p) {
    Image in = src, out(src.size(), 0xBEEF);
    EXPECT_GE(noisetest::cpu(k.name.c_str(), w, h, in, out, p), -1) << k.name;
    return out;
}

} // namespace

// +Inf, -Inf and NaN in the five slider, position and colour fields of any one slot give the picture of 0 there.
TEST_F(HostileSlots, NonFiniteSlotValuesReadAsZero) {
    const int w = 9, h = 7;
    const Image src = oktest::patternImage(w, h, 3);
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = {inf, -inf, std::numeric_limits<float>::quiet_NaN()};
    for (const Kernel& k : allKernels())
        for (int s = 0; s < k.layer; ++s) {
            if (k.curve[static_cast<size_t>(s)])
                continue;
            auto zero = record(k);
            for (int e = 0; e < 5; ++e)
                zero->p[s][e] = 0.0f;
            const Image expected = runInto(k, w, h, src, zero.get());
            for (float v : bad) {
                auto p = record(k);
                for (int e = 0; e < 5; ++e)
                    p->p[s][e] = v;
                EXPECT_EQ(runInto(k, w, h, src, p.get()), expected) << k.name << " slot " << s << " = " << v;
            }
        }
}

// Every slot up to the local masks filled with one hostile value, on 9 x 7 and on one pixel, in place: the run
// gives 0 or -1 and the sanitizers see nothing.
TEST_F(HostileSlots, EverySlotHostileRunsClean) {
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -3.0f, 5.0f};
    for (const Kernel& k : allKernels())
        for (const auto& size : {std::pair<int, int>{9, 7}, std::pair<int, int>{1, 1}})
            for (float v : bad) {
                auto p = noisetest::params();
                for (int s = 0; s <= k.layer + 1; ++s)
                    for (int e = 0; e < 12; ++e)
                        p->p[s][e] = v;
                // Snow draws its full count of flakes (40000 a layer at density 1) whatever the picture's size;
                // a preview scale keeps the count, not the sizes, small.
                if (k.name == "MP_calcPixelSnow")
                    p->previewscalingfactor = 0.02f;
                Image img = oktest::patternImage(size.first, size.second, 5);
                const int r = noisetest::cpu(k.name.c_str(), size.first, size.second, img, img, p.get());
                EXPECT_TRUE(r == 0 || r == -1) << k.name << " " << size.first << " x " << size.second << " = " << v
                                               << " gives " << r;
            }
}
