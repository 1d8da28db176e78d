// Every kernel of the name table, through the kernel runner on the CPU, with one hostile value in one place of
// its record: each slot in turn (the whole slot, and its first value alone) and the layer opacity set to +Inf,
// -Inf, NaN, +-1e30 or 2^31. A value that is no finite number reads as 0, so no such value may turn a picture
// black where the same place at 0 gives one; a non-finite opacity gives the picture of opacity 0.
#include "catalogue_record.h"
#include "test_texture_support.h"

#include "support/engine_fixtures.h"

#include "engine/image/mp_load.h"
#include "engine/mp_catalogue.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <FreeImage.h>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// The opacity sweep's picture (and the slot sweep's without the photographs): every value differs from its
// neighbours.
constexpr int kW = 11;
constexpr int kH = 7;

using oktest::kInf;
const float kHostile[] = {kInf, -kInf, std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f, 2147483648.0f};

// The every-kernel record; Snow draws its full count of flakes (40000 a layer at density 1) whatever the
// picture's size, seconds a run in the sanitizer build, and a preview scale keeps the count, not the sizes, small.
std::unique_ptr<Params> baseRecord(const std::string& name) {
    auto p = oktest::catalogueRecord(name);
    if (name == "MP_calcPixelSnow")
        p->previewscalingfactor = 0.02f;
    return p;
}

using Picture = std::vector<uint16_t>;

// An engine image with its size.
struct Sized {
    int w = 0, h = 0;
    Picture rgb;
};

// A camera photograph of mate-backgrounds reduced as a whole to w x h, each pixel the mean of its block of the
// photograph (blocks of unequal size where the sizes do not divide); empty when the file cannot be read.
Sized reducedPhotograph(const char* file, int w, int h) {
    const QByteArray path = QFile::encodeName(QStringLiteral("/usr/share/backgrounds/mate/nature/") + QString::fromUtf8(file));
    FIBITMAP* loaded = MP_LoadBitmap(FIF_JPEG, path.constData(), JPEG_ACCURATE);
    FIBITMAP* bmp = loaded ? FreeImage_ConvertTo24Bits(loaded) : nullptr;
    if (loaded)
        FreeImage_Unload(loaded);
    Sized out;
    if (!bmp)
        return out;
    const int fw = static_cast<int>(FreeImage_GetWidth(bmp)), fh = static_cast<int>(FreeImage_GetHeight(bmp));
    if (fw >= w && fh >= h) {
        out = {w, h, Picture(static_cast<size_t>(w) * h * 3)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int x0 = x * fw / w, x1 = (x + 1) * fw / w, y0 = y * fh / h, y1 = (y + 1) * fh / h;
                uint64_t sum[3] = {0, 0, 0};
                for (int by = y0; by < y1; ++by) {
                    // FreeImage keeps the bottom row first.
                    const BYTE* line = FreeImage_GetScanLine(bmp, fh - 1 - by);
                    for (int bx = x0; bx < x1; ++bx) {
                        sum[0] += line[bx * 3 + FI_RGBA_RED];
                        sum[1] += line[bx * 3 + FI_RGBA_GREEN];
                        sum[2] += line[bx * 3 + FI_RGBA_BLUE];
                    }
                }
                const uint64_t n = static_cast<uint64_t>(x1 - x0) * (y1 - y0);
                for (int k = 0; k < 3; ++k)
                    out.rgb[(static_cast<size_t>(y) * w + x) * 3 + k] = static_cast<uint16_t>((sum[k] * 257 + n / 2) / n);
            }
    }
    FreeImage_Unload(bmp);
    return out;
}

bool allZero(const Picture& v) {
    return std::all_of(v.begin(), v.end(), [](uint16_t x) { return x == 0; });
}

// The whole slot s, or its first value alone, set to v.
void setSlot(Params& p, int s, bool whole, float v) {
    if (whole)
        std::fill(p.p[s], p.p[s] + MP_MAX_PARAMETERSETS, v);
    else
        p.p[s][0] = v;
}

std::string describe(float v) {
    if (std::isnan(v))
        return "NaN";
    return std::to_string(v);
}

class HostileCatalogue : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        colourtest::initEngine(2);
        texturetest::putEveryTexture();
        for (int slot = 62; slot <= 67; ++slot)
            texturetest::putDustSheet(slot);
        for (int slot = 0; slot < MP_TEXTURE_SLOTS; ++slot)
            if (!MP_GetTextureData(slot))
                texturetest::putBumps(slot, 16, 12);
    }
    void SetUp() override { MP_UI_SetCalcForceMode(MP_CALCMODE_CPU); }
    void TearDown() override {
        MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
        MP_UI_SetAbort(0);
    }

    // One run of kernel `name` through the runner on a copy of the picture.
    static Picture run(const std::string& name, const Sized& picture, const Params& record, int& result) {
        int srcBpp = 6, dstBpp = 6;
        oktest::kernelPixelSizes(name, srcBpp, dstBpp);
        const size_t pixels = size_t(picture.w) * picture.h;
        Picture src(picture.rgb.begin(), picture.rgb.begin() + pixels * srcBpp / 2);
        Picture dst = dstBpp == 6 ? src : Picture(pixels * dstBpp / 2, 0xBEEF);
        Params p = record;
        MP_SetRandomSeed(4711);
        result = OpenCLManager::instance()->executeKernel(name.c_str(), picture.w, picture.h, src.data(), dst.data(),
                                                          srcBpp, dstBpp, &p, -1, 0.0f, 1.0f);
        return dst;
    }
};

std::vector<std::string> tableNames() {
    std::vector<std::string> out;
    for (int i = 0; i < MP_KernelTableSize(); ++i)
        out.push_back(MP_KernelTable()[i].name);
    return out;
}

} // namespace

// Each slot, whole and first value, of every kernel: a run gives 0 or -1, no hostile value blackens a picture
// that the slot at 0 leaves, and a non-finite value in the layer slot or the local masks gives the picture of
// 0 there. The picture is a camera photograph reduced to 32 x 20, on which every kernel acts: smooth
// gradients, edges, dark and bright parts and colour, and room for windows wider than one pixel. A small
// picture of noise hid kernels that a slider far outside its range blackens: there the vignette is black at
// intensity 0 (so its slot was skipped) and the detail enhancer gives one picture for every value; it is
// still the picture where the photographs are not installed.
TEST_F(HostileCatalogue, NoHostileSlotValueBlackensThePicture) {
    Sized picture = reducedPhotograph("YellowFlower.jpg", 32, 20);
    if (picture.rgb.empty()) {
        std::printf("The camera photographs of mate-backgrounds are not installed: the sweep runs on noise.\n");
        picture = {kW, kH, oktest::patternImage(kW, kH, 7)};
    }
    for (const std::string& name : tableNames()) {
        // Snow costs many times any other kernel even at its small preview scale: its slots take the three
        // non-finite values only, as the first value alone.
        const bool snow = name == "MP_calcPixelSnow";
        const int geometry = MP_GetGeometrySlot(name.c_str());
        const int layer = geometry > 0 ? geometry - 1 : -1;
        // The local masks are a kernel's last slot; kernels without them may read any.
        const int last = geometry > 0 ? geometry : MP_MAX_PARAMETER - 1;
        for (int s = 0; s <= last; ++s)
            for (bool whole : {true, false}) {
                if (snow && whole)
                    continue;
                auto zero = baseRecord(name);
                setSlot(*zero, s, whole, 0.0f);
                int r = 0;
                const Picture reference = run(name, picture, *zero, r);
                if (allZero(reference))
                    continue;
                for (float v : kHostile) {
                    if (snow && std::isfinite(v))
                        continue;
                    auto p = baseRecord(name);
                    setSlot(*p, s, whole, v);
                    const Picture out = run(name, picture, *p, r);
                    EXPECT_TRUE(r == 0 || r == -1) << name << " slot " << s << " = " << describe(v) << ": " << r;
                    EXPECT_FALSE(allZero(out)) << name << (whole ? " slot " : " first value of slot ") << s
                                               << " = " << describe(v) << " blackens the picture";
                    // The layer record and the local masks read a non-finite value as 0 in every kernel.
                    if ((s == layer || s == geometry) && !std::isfinite(v)) {
                        EXPECT_TRUE(out == reference) << name << (whole ? " slot " : " first value of slot ") << s
                                                      << " = " << describe(v) << " does not read as 0";
                    }
                }
            }
    }
}

// The layer opacity of every kernel with a layer slot: a non-finite percent reads as 0 (the source picture
// wherever the kernel runs at opacity 0), and no hostile percent blackens the picture.
TEST_F(HostileCatalogue, HostileOpacityReadsAsZeroOrKeepsThePicture) {
    const Sized picture{kW, kH, oktest::patternImage(kW, kH, 9)};
    for (const std::string& name : tableNames()) {
        const int geometry = MP_GetGeometrySlot(name.c_str());
        if (geometry <= 0)
            continue;
        const int layer = geometry - 1;
        auto zero = baseRecord(name);
        zero->p[layer][1] = 0.0f;
        int r = 0;
        const Picture reference = run(name, picture, *zero, r);
        for (float v : kHostile) {
            auto p = baseRecord(name);
            p->p[layer][1] = v;
            const Picture out = run(name, picture, *p, r);
            EXPECT_TRUE(r == 0 || r == -1) << name << " opacity " << describe(v) << ": " << r;
            if (!std::isfinite(v)) {
                EXPECT_TRUE(out == reference) << name << " opacity " << describe(v) << " is not opacity 0";
            }
            if (!allZero(reference)) {
                EXPECT_FALSE(allZero(out)) << name << " opacity " << describe(v) << " blackens the picture";
            }
        }
    }
}

