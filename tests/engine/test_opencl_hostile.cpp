// Values that are no finite numbers on the device: a slider of the noise-frame twins, the layer opacity and
// the values of a local mask read as 0 there as they do on the CPU, so each road gives its own picture of 0
// for them, bit for bit. Sliders and colours whose formulas would carry a value far outside 0..1 to black
// are held to 0..1 on both roads alike.
#include "test_opencl_tone_support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace oktest::ocl::tone {

namespace {

constexpr int kSmallW = 64;
constexpr int kSmallH = 40;

// One place of a record: p[slot][index] of kernel `kernel`, whose operator settings `set` fills in first.
struct Place {
    const char* kernel;
    const char* what;
    int slot, index;
    std::function<void(Params*)> set;
};

void flatCurve(Params* p, int slot) { curve(p, slot, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}); }

// A soft additive ellipse over the middle of the picture in mask 0 of `slot`.
void centreMask(Params* p, int slot) {
    const float m[8] = {1.0f, 0.3f, 0.35f, 0.6f, 0.5f, 1.0f, 0.45f, 0.55f};
    std::copy(m, m + 8, p->p[slot]);
}

const std::vector<Place>& places() {
    static const std::vector<Place> v = {
        {"MP_calcPixelSharpen", "strength", 0, 0,
         [](Params* p) {
             p->p[0][0] = 0.5f;
             flatCurve(p, 1);
             p->p[2][0] = 4.0f; // "Average": strength 0 is not neutral then
         }},
        {"MP_calcPixelSharpen", "opacity", 2, 1,
         [](Params* p) {
             p->p[0][0] = 0.5f;
             flatCurve(p, 1);
         }},
        {"MP_calcPixelSharpen", "mask direction", 3, 0,
         [](Params* p) {
             p->p[0][0] = 0.5f;
             flatCurve(p, 1);
             centreMask(p, 3);
         }},
        {"MP_calcPixelSharpen", "mask width", 3, 1,
         [](Params* p) {
             p->p[0][0] = 0.5f;
             flatCurve(p, 1);
             centreMask(p, 3);
         }},
        {"MP_calcPixelSubSharpen", "intensity", 0, 0, [](Params* p) { p->p[1][0] = 0.5f; }},
        {"MP_calcPixelSubDeNoiseAverage", "scale", 1, 0, [](Params* p) { p->p[0][0] = 0.5f; }},
        {"MP_calcPixelLocalContour", "strength", 1, 0,
         [](Params* p) {
             p->p[0][0] = 0.04f;
             flatCurve(p, 2);
         }},
        {"MP_calcPixelLocalContrast", "opacity", 3, 1,
         [](Params* p) {
             p->p[0][0] = 0.04f;
             p->p[1][0] = 0.6f;
             flatCurve(p, 2);
         }},
        {"MP_calcPixelDeNoiseHD", "quality", 1, 0,
         [](Params* p) {
             p->p[0][0] = 0.5f;
             flatCurve(p, 2);
         }},
    };
    return v;
}

// Sliders and colours held to 0..1, with settings that leave a picture at both ends and that the runner
// does not skip as neutral there.
const std::vector<Place>& heldPlaces() {
    static const std::vector<Place> v = {
        {"MP_calcPixelUnderWater", "depth", 0, 0, [](Params*) {}},
        {"MP_calcPixelColorSolarize", "solarisation", 0, 0, [](Params*) {}},
        {"MP_calcPixelColorMix", "mix colour red", 1, 2, [](Params* p) { p->p[0][0] = 0.5f; }},
        {"MP_calcPixelSepia", "tone red", 1, 2, [](Params* p) { flatCurve(p, 0); }},
        {"MP_calcPixelmanualbwpoint", "black point", 0, 0, [](Params* p) { p->p[1][0] = 0.8f; }},
        {"MP_calcPixelmanualbwpoint", "white point", 1, 0, [](Params* p) { p->p[0][0] = 0.2f; }},
        {"MP_calcPixelSyntheticExposePicture", "exposure", 0, 0, [](Params*) {}},
        {"MP_calcPixelReExposePicture", "old exposure", 0, 0, [](Params* p) { p->p[1][0] = 0.5f; }},
        {"MP_calcPixelReExposePicture", "new exposure", 1, 0, [](Params* p) { p->p[0][0] = 0.5f; }},
        {"MP_calcPixelBleachBypass", "strength", 0, 0,
         [](Params* p) {
             p->p[1][0] = 0.5f;
             flatCurve(p, 2);
         }},
        {"MP_calcPixelComicPaint", "strength", 1, 0, [](Params* p) { p->p[0][0] = 0.04f; }},
        {"MP_calcPixelComicPaint", "posterisation", 3, 0, [](Params* p) { p->p[0][0] = 0.04f; }},
        {"MP_calcPixelPencilPaint", "hardness", 1, 0, [](Params* p) { p->p[0][0] = 0.5f; }},
        {"MP_calcPixelLocalContour", "strength", 1, 0,
         [](Params* p) {
             p->p[0][0] = 0.04f;
             flatCurve(p, 2);
         }},
        {"MP_calcPixelArtworkEnhance", "detail", 1, 0, [](Params*) {}},
        {"MP_calcPixelVignette", "intensity", 0, 0,
         [](Params* p) {
             p->p[1][0] = 0.1f;
             p->p[2][0] = 0.5f;
             p->p[3][0] = p->p[3][1] = 0.5f;
             std::fill(p->p[4] + 2, p->p[4] + 5, 1.0f);
         }},
    };
    return v;
}

class OpenCLHostile : public OpenCLTest {};

} // namespace

TEST_F(OpenCLHostile, NonFiniteValuesReadAsZeroOnBothRoads) {
    const auto src = gradientNoiseImage(kSmallW, kSmallH);
    const float inf = std::numeric_limits<float>::infinity();
    for (const Place& place : places()) {
        auto zero = baseParams();
        place.set(zero.get());
        zero->p[place.slot][place.index] = 0.0f;
        const auto cpuZero = runImage(place.kernel, MP_CALCMODE_CPU, kSmallW, kSmallH, src, *zero);
        const auto deviceZero = runImage(place.kernel, MP_CALCMODE_OPENCL_CPU, kSmallW, kSmallH, src, *zero);
        ASSERT_FALSE(std::all_of(deviceZero.begin(), deviceZero.end(), [](uint16_t v) { return v == 0; }))
            << place.kernel << " / " << place.what;
        for (float v : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
            auto p = baseParams();
            place.set(p.get());
            p->p[place.slot][place.index] = v;
            const std::string what = std::string(place.kernel) + " / " + place.what + " = " + std::to_string(v);
            const auto cpu = runImage(place.kernel, MP_CALCMODE_CPU, kSmallW, kSmallH, src, *p);
            const auto device = runImage(place.kernel, MP_CALCMODE_OPENCL_CPU, kSmallW, kSmallH, src, *p);
            EXPECT_TRUE(cpu == cpuZero) << what << " on the CPU";
            EXPECT_TRUE(device == deviceZero) << what << " on the device";
        }
    }
}

// A damaged preset's slider of 1e30, -1e30 or 2^31 reads as the slider's end on each road: the picture of 1
// above the range, of 0 below it, bit for bit.
TEST_F(OpenCLHostile, SlidersFarOutsideTheirRangeReadAsTheirEndsOnBothRoads) {
    const auto src = gradientNoiseImage(kSmallW, kSmallH);
    for (const Place& place : heldPlaces()) {
        for (float v : {1e30f, -1e30f, 2147483648.0f}) {
            const float end = v > 0.0f ? 1.0f : 0.0f;
            auto atEnd = baseParams();
            place.set(atEnd.get());
            atEnd->p[place.slot][place.index] = end;
            auto p = baseParams();
            place.set(p.get());
            p->p[place.slot][place.index] = v;
            const std::string what = std::string(place.kernel) + " / " + place.what + " = " + std::to_string(v);
            for (int mode : {MP_CALCMODE_CPU, MP_CALCMODE_OPENCL_CPU}) {
                const auto expected = runImage(place.kernel, mode, kSmallW, kSmallH, src, *atEnd);
                const auto got = runImage(place.kernel, mode, kSmallW, kSmallH, src, *p);
                EXPECT_FALSE(std::all_of(got.begin(), got.end(), [](uint16_t x) { return x == 0; }))
                    << what << " blackens the picture, mode " << mode;
                EXPECT_TRUE(got == expected) << what << " is not the slider's end, mode " << mode;
            }
        }
    }
}

} // namespace oktest::ocl::tone
