// The image tools' view renders, which run on every mouse event over their views: the geometry view at
// 1344 x 756 over a 24-megapixel result with 0, 8 and 32 masks, the crop view at 1164 x 660 with a cropped
// frame, and the texture chooser's 50 thumbnails.
// Milliseconds per call; arguments: task count (1, or 0 for all cores) and, for the geometry view, masks.
#include "bench_support.h"

#include "engine/mp_settings.h"
#include "gui/tools/crop_window.h"
#include "gui/tools/geometry.h"
#include "gui/tools/texture_selector.h"
#include "gui/widgets/screen_seam.h"
#include "gui/widgets/widget_kit.h"

#include <QApplication>
#include <QSlider>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

class BenchPicture : public IToolImageSource {
public:
    BenchPicture() : pixels(size_t(okbench::kWidth) * okbench::kHeight * 3) {
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint16_t((i * 2654435761u) >> 16);
    }
    uint16_t* currentResultBuffer(int& w, int& h) const override {
        w = okbench::kWidth;
        h = okbench::kHeight;
        return const_cast<uint16_t*>(pixels.data());
    }
    std::vector<uint16_t> pixels;
};

class BenchOwner : public QWidget, public IGeometryLabelOwner {
public:
    bool isMouseInside() const override { return true; }
    int displayMode() const override { return 2; }
    float displayStrength() const override { return 0.5f; }
};

void BM_GeometryViewUpdate(benchmark::State& state) {
    okbench::initEngine(int(state.range(0)));
    BenchPicture picture;
    SetToolImageSource(&picture);
    BenchOwner owner;
    auto* label = new CGeometryLabel(&owner);
    label->setFixedSize(1344, 756);
    for (int i = 0; i < int(state.range(1)); ++i) {
        label->addShape(i % 2 == 0);
        label->shape(i)->value[CGeometry::CentreX].setValue(float(i % 8) / 8.0f + 0.06f);
        label->shape(i)->value[CGeometry::CentreY].setValue(float(i / 8) / 4.0f + 0.12f);
        label->shape(i)->value[CGeometry::SizeH].setValue(0.08f);
        label->shape(i)->value[CGeometry::SizeV].setValue(0.1f);
    }
    for (auto _ : state)
        label->updateView();
    SetToolImageSource(nullptr);
}
BENCHMARK(BM_GeometryViewUpdate)
    ->Args({1, 0})->Args({1, 8})->Args({1, 32})->Args({0, 0})->Args({0, 8})->Args({0, 32})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CropViewUpdate(benchmark::State& state) {
    okbench::initEngine(int(state.range(0)));
    BenchPicture picture;
    SetToolImageSource(&picture);
    ScreenSeam::overrideScreenSize(QSize(1920, 1080));
    {
        CCropWindow window;
        window.updateView();
        // A frame inside the picture, so that the view dims the part outside it.
        window.OnAspectChanged(3);
        for (auto _ : state)
            window.updateView();
    }
    ScreenSeam::overrideScreenSize(std::nullopt);
    SetToolImageSource(nullptr);
}
BENCHMARK(BM_CropViewUpdate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextureSelectorFill(benchmark::State& state) {
    okbench::initEngine(int(state.range(0)));
    for (int slot = 0; slot < 50; ++slot) {
        MP_UI_AllocTexture(slot, 1024, 1024, 8, 0);
        uint16_t* d = MP_GetTextureData(slot);
        for (int i = 0; i < 1024 * 1024 * 3; ++i)
            d[i] = uint16_t(i * 7 + slot);
    }
    ScreenSeam::overrideScreenSize(QSize(1920, 1080));
    CTextureSelector selector;
    QSlider slider;
    slider.setRange(0, 49);
    slider.setValue(3);
    // One run, closed at once, takes the slider's range and value and chooses the 10 x 5 layout.
    QTimer::singleShot(0, &selector, [&] { selector.reject(); });
    selector.selectFor(&slider);
    for (auto _ : state)
        selector.fillButtons();
    ScreenSeam::overrideScreenSize(std::nullopt);
    for (int slot = 0; slot < 50; ++slot)
        MP_UI_AllocTexture(slot, 0, 0, 0, 0);
}
BENCHMARK(BM_TextureSelectorFill)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    InitWidgetKit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
