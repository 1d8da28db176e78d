// The converter: sample values of the three depths, chunk sizes by plane count, full chunks at the buffers'
// edge, grey documents, and misuse that throws the module's internal error.
#include "plugin/ConvertBuffer.h"
#include "plugin/PluginHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Converts one pixel (R, G, B given as samples of S) and returns the first six or twelve output bytes.
template <typename D, typename S>
std::vector<uint8_t> ConvertOne(const S (&rgb)[3]) {
    auto c = std::make_unique<CConvertBuffer<D, S>>();
    EXPECT_TRUE(c->Init(1, 3));
    EXPECT_TRUE(c->Load(rgb, sizeof(rgb), 1));
    EXPECT_TRUE(c->Convert(1));
    void* data = nullptr;
    unsigned bytes = 0;
    EXPECT_TRUE(c->Output(&data, &bytes, 1));
    EXPECT_EQ(bytes, 3 * sizeof(D));
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + bytes);
}

TEST(PluginConvert, SampleValuesTable) {
    struct Row {
        unsigned in;
        uint8_t hi;
        uint8_t lo;
    };
    // 8-bit v becomes v * 257, most significant byte first.
    for (const Row& r : {Row{255, 0xFF, 0xFF}, Row{1, 0x01, 0x01}, Row{0, 0, 0}, Row{128, 0x80, 0x80}}) {
        const unsigned char px[3] = {static_cast<unsigned char>(r.in), 0, 0};
        const auto out = ConvertOne<unsigned short, unsigned char>(px);
        EXPECT_EQ(out[0], r.hi) << r.in;
        EXPECT_EQ(out[1], r.lo) << r.in;
    }
    // 16-bit: the host's 0 .. 32768 scaled to 0 .. 65535 and truncated; above 32768 clamps.
    for (const Row& r : {Row{32768, 0xFF, 0xFF}, Row{16384, 0x7F, 0xFF}, Row{40000, 0xFF, 0xFF},
                         Row{65535, 0xFF, 0xFF}, Row{1, 0x00, 0x01}, Row{0, 0, 0}}) {
        const unsigned short px[3] = {static_cast<unsigned short>(r.in), 0, 0};
        const auto out = ConvertOne<unsigned short, unsigned short>(px);
        EXPECT_EQ(out[0], r.hi) << r.in;
        EXPECT_EQ(out[1], r.lo) << r.in;
    }
    // Every 16-bit value against the formula with a double.
    auto c = std::make_unique<CConvertBuffer<unsigned short, unsigned short>>();
    ASSERT_TRUE(c->Init(2, 1));
    std::vector<unsigned short> all(10000);
    for (unsigned base = 0; base < 65536; base += 10000) {
        const unsigned n = std::min(10000u, 65536u - base);
        for (unsigned i = 0; i < n; ++i)
            all[i] = static_cast<unsigned short>(base + i);
        ASSERT_TRUE(c->Load(all.data(), n * 2, n));
        ASSERT_TRUE(c->Convert(n));
        void* data = nullptr;
        unsigned bytes = 0;
        ASSERT_TRUE(c->Output(&data, &bytes, n));
        const auto* p = static_cast<const uint8_t*>(data);
        for (unsigned i = 0; i < n; ++i) {
            const double s = (base + i) / 32768.0;
            const unsigned want = static_cast<unsigned>((s > 1.0 ? 1.0 : s) * 65535.0);
            ASSERT_EQ(p[6 * i] << 8 | p[6 * i + 1], want) << base + i;
        }
    }
    // 32-bit floats are copied unchanged, least significant byte first.
    const float px[3] = {1.5f, -0.25f, 3.0e38f};
    const auto out = ConvertOne<float, float>(px);
    uint8_t want[12];
    std::memcpy(want, px, 12);
    EXPECT_EQ(std::memcmp(out.data(), want, 12), 0);
    const uint32_t bits = 0x3FC00000u; // 1.5f
    EXPECT_EQ(out[0], bits & 0xFF);
    EXPECT_EQ(out[3], bits >> 24);
}

TEST(PluginConvert, ChunkSizesByPlanes) {
    struct Row {
        int planes;
        unsigned pixels;
    };
    for (const Row& r : {Row{1, 10000}, Row{2, 10000}, Row{3, 10000}, Row{4, 7500}, Row{5, 6000}, Row{8, 3750},
                         Row{30000, 1}, Row{30001, 0}}) {
        CConvertBuffer<unsigned short, unsigned char> c;
        EXPECT_EQ(c.Init(1, r.planes), r.pixels != 0) << r.planes;
        if (r.pixels != 0)
            EXPECT_EQ(c.PixelsPerChunk(), r.pixels) << r.planes;
        else
            EXPECT_THROW(c.PixelsPerChunk(), EError);
    }
}

// A full chunk of every plane count converts: each pixel's last sample lies inside both buffers.
TEST(PluginConvert, FullChunksConvertAtTheBuffersEdge) {
    for (int planes : {1, 2, 3, 4, 5, 7, 8}) {
        for (int colour : {1, 2}) {
            if (colour == 1 && planes < 3)
                continue;
            auto c = std::make_unique<CConvertBuffer<float, float>>();
            ASSERT_TRUE(c->Init(colour, planes));
            const unsigned n = c->PixelsPerChunk();
            std::vector<float> src(static_cast<size_t>(n) * planes);
            for (size_t i = 0; i < src.size(); ++i)
                src[i] = static_cast<float>(i);
            ASSERT_TRUE(c->Load(src.data(), static_cast<unsigned>(src.size() * 4), n)) << planes;
            ASSERT_TRUE(c->Convert(n)) << planes;
            void* data = nullptr;
            unsigned bytes = 0;
            ASSERT_TRUE(c->Output(&data, &bytes, n));
            ASSERT_EQ(bytes, n * 12);
            const float* out = static_cast<const float*>(data);
            const size_t last = n - 1;
            // The last pixel: R, G, B from planes 0..2 (alpha and further planes skipped), or plane 0 three times.
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(out[3 * last + k], src[last * planes + (colour == 1 ? k : 0)]) << planes << " " << colour;
        }
    }
}

TEST(PluginConvert, RefusalsAndMisuse) {
    auto c = std::make_unique<CConvertBuffer<unsigned short, unsigned short>>();
    const unsigned short px[12] = {};
    void* data = nullptr;
    unsigned bytes = 0;
    // Before Init every use is an internal error.
    EXPECT_THROW(c->Load(px, sizeof(px), 1), EError);
    EXPECT_THROW(c->Convert(1), EError);
    EXPECT_THROW(c->Output(&data, &bytes, 1), EError);
    EXPECT_THROW(c->Init(0, 3), EError);
    EXPECT_THROW(c->Init(1, 0), EError);
    ASSERT_TRUE(c->Init(1, 4));
    // Too few bytes offered: refused, not read past.
    EXPECT_FALSE(c->Load(px, 7, 1));
    EXPECT_TRUE(c->Load(px, 8, 1));
    EXPECT_THROW(c->Load(px, 0, 1), EError);
    EXPECT_THROW(c->Load(nullptr, 8, 1), EError);
    EXPECT_THROW(c->Load(px, 8, 0), EError);
    EXPECT_THROW(c->Convert(7501), EError);
    EXPECT_THROW(c->Output(nullptr, &bytes, 1), EError);
    // An unknown colour kind converts nothing.
    ASSERT_TRUE(c->Init(3, 3));
    EXPECT_FALSE(c->Convert(1));
    // Reset makes it unusable again.
    c->Reset();
    EXPECT_THROW(c->PixelsPerChunk(), EError);
}

TEST(PluginConvert, ClassifyImageTable) {
    struct Row {
        int16_t mode;
        int16_t depth;
        int16_t planes;
        int kind;
    };
    using namespace okplugin;
    for (const Row& r : {Row{ModeRGB, 8, 3, 1}, Row{ModeRGB48, 16, 4, 2}, Row{ModeRGB96, 32, 3, 3},
                         Row{ModeGrayScale, 8, 1, 4}, Row{ModeGray16, 16, 2, 5}, Row{ModeGray32, 32, 1, 6},
                         Row{ModeRGB, 8, 2, 0}, Row{ModeGrayScale, 8, 0, 0}, Row{ModeCMYK, 8, 4, 0},
                         Row{ModeLab, 8, 3, 0}, Row{ModeRGB, 12, 3, 0}, Row{ModeIndexedColor, 8, 1, 0}}) {
        ExportRecord rec{};
        rec.imageMode = r.mode;
        rec.depth = r.depth;
        rec.planes = r.planes;
        EXPECT_EQ(ClassifyImage(&rec), r.kind) << r.mode << "/" << r.depth << "/" << r.planes;
        const int fileKind = r.kind == 0 ? 0 : r.depth == 32 ? 2 : 1;
        EXPECT_EQ(FileKindOf(r.kind), fileKind);
        std::unique_ptr<IConvertBuffer> c(CreateConverter(&rec));
        EXPECT_EQ(c != nullptr, r.kind != 0);
    }
}

} // namespace
