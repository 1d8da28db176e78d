// The files the module writes, read back as the program reads them: through its file loader (FreeImage behind
// it) and its conversion into the 16-bit engine image. The program's own start-up and command-line opening
// come with the application shell; until then this is where both ends of the hand-off meet.
#include "plugin_test_support.h"

#include "model/exposure/CExposure.h"
#include "model/threads/CImageLoader.h"

#include <FreeImage.h>
#include <QString>
#include <gtest/gtest.h>

#include <vector>

namespace {

using okhost::Document;
using okhost::SimulatedHost;

class PluginReadBack : public oktest::PluginEnvTest {
  protected:
    // Exports the document and loads the file with the program's loader; the caller releases the bitmap.
    FIBITMAP* exportAndLoad(const Document& d, const std::string& fileName) {
        SimulatedHost host;
        host.setDocument(d);
        EXPECT_EQ(host.exportDocument(), okplugin::ResultLaunchFailed); // no program here
        CImageLoader loader(1);
        loader.addFile(QString::fromStdString(importFolder() + "/" + fileName), true);
        testing::internal::CaptureStdout();
        loader.loadAll();
        testing::internal::GetCapturedStdout();
        return loader.m_bitmaps.value(0, nullptr);
    }
};

// The value the program should see for a document sample, as 16 bits.
unsigned Expected16(const Document& d, int32_t x, int32_t y, int c) {
    const bool rgb = d.planes >= 3 && (d.mode == okplugin::ModeRGB || d.mode == okplugin::ModeRGB48);
    const int plane = rgb ? c : 0;
    if (d.depth == 8)
        return d.get<uint8_t>(x, y, plane) * 257u;
    const double s = d.get<uint16_t>(x, y, plane) / 32768.0;
    return static_cast<unsigned>((s > 1.0 ? 1.0 : s) * 65535.0);
}

TEST_F(PluginReadBack, PpmReadsBackToTheDocumentsValuesAndConvertsToTheSameEngineImage) {
    struct Row {
        int16_t mode;
        int16_t depth;
        int16_t planes;
    };
    using namespace okplugin;
    for (const Row& r : {Row{ModeRGB, 8, 3}, Row{ModeRGB, 8, 4}, Row{ModeRGB48, 16, 3}, Row{ModeGrayScale, 8, 1},
                         Row{ModeGray16, 16, 2}}) {
        SCOPED_TRACE(std::to_string(r.mode) + "/" + std::to_string(r.depth) + "/" + std::to_string(r.planes));
        const Document d = okhost::PatternDocument(r.mode, r.depth, r.planes, 10007, 3, 11);
        FIBITMAP* bitmap = exportAndLoad(d, "Bild.ppm");
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(FreeImage_GetImageType(bitmap), FIT_RGB16);
        ASSERT_EQ(FreeImage_GetWidth(bitmap), 10007u);
        ASSERT_EQ(FreeImage_GetHeight(bitmap), 3u);
        // FreeImage keeps the bottom row first.
        int mismatches = 0;
        for (int32_t y = 0; y < d.height; ++y) {
            const auto* line = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(bitmap, d.height - 1 - y));
            for (int32_t x = 0; x < d.width; ++x) {
                mismatches += line[x].red != Expected16(d, x, y, 0);
                mismatches += line[x].green != Expected16(d, x, y, 1);
                mismatches += line[x].blue != Expected16(d, x, y, 2);
            }
        }
        EXPECT_EQ(mismatches, 0);
        // The program's conversion into its engine image, plain and with row tasks, gives the same values.
        for (bool rowTasks : {false, true}) {
            std::vector<uint16_t> engine(static_cast<size_t>(d.width) * d.height * 3, 0);
            own_FreeImage_ConvertToRGB16(bitmap, engine.data(), rowTasks);
            int wrong = 0;
            for (int32_t y = 0; y < d.height; ++y)
                for (int32_t x = 0; x < d.width; ++x)
                    for (int c = 0; c < 3; ++c)
                        wrong += engine[(static_cast<size_t>(y) * d.width + x) * 3 + c] != Expected16(d, x, y, c);
            EXPECT_EQ(wrong, 0) << rowTasks;
        }
        FreeImage_Unload(bitmap);
    }
}

// The module writes the format's row order, bottom row first; the program's loader turns the rows over, so the
// document's floats come back with its top row on top (FreeImage's top scan line, height - 1).
TEST_F(PluginReadBack, PfmReadsBackToTheDocumentsFloatsTopRowOnTop) {
    for (int16_t planes : {3, 1}) {
        SCOPED_TRACE(planes);
        const Document d =
            okhost::PatternDocument(planes == 3 ? okplugin::ModeRGB96 : okplugin::ModeGray32, 32, planes, 257, 4, 5);
        FIBITMAP* bitmap = exportAndLoad(d, "Bild.pfm");
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(FreeImage_GetImageType(bitmap), FIT_RGBF);
        ASSERT_EQ(FreeImage_GetWidth(bitmap), 257u);
        ASSERT_EQ(FreeImage_GetHeight(bitmap), 4u);
        int mismatches = 0;
        for (int32_t y = 0; y < d.height; ++y) {
            // FreeImage keeps the bottom row first.
            const auto* line = reinterpret_cast<const FIRGBF*>(FreeImage_GetScanLine(bitmap, d.height - 1 - y));
            for (int32_t x = 0; x < d.width; ++x) {
                const float want[3] = {d.get<float>(x, y, 0), d.get<float>(x, y, planes == 3 ? 1 : 0),
                                       d.get<float>(x, y, planes == 3 ? 2 : 0)};
                mismatches += line[x].red != want[0];
                mismatches += line[x].green != want[1];
                mismatches += line[x].blue != want[2];
            }
        }
        EXPECT_EQ(mismatches, 0);
        FreeImage_Unload(bitmap);
    }
}

} // namespace
