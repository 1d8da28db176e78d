// The device twins against their CPU kernels on camera photographs: every row of the tolerance table, at its
// operator defaults (through the layer when they are neutral) and with every control at 0 and at 1, on the views
// of twelve nature photographs as the program meets them (support/camera_photographs.h): each whole at the size
// of its preview buffers (the default one-megapixel budget, scales 0.45 to 0.87) with that scale as the
// kernels' preview scale, and its middle 640 x 400 at full scale. Their flat areas, clipped highlights, deep
// shadows, saturated colour and hard edges are where the roads' documented differences weigh most; the fixture
// of the tolerance table flatters them. A row whose photograph bound depends on the picture (a position
// difference times the steps around a sample, two weightings of one window within its spread) derives it for
// each view (ToneCase::photoBound); one whose cause can only be judged at a pixel's own window (two weightings of
// it, a decision on its sums) models it there, at the pixels that differ most and on a grid (ToneCase::pixelSpan).
//
// A whole sweep (every row, setting and view: some 5 600 runs, half of them of a megapixel) takes hours in the
// sanitizer build; the ordinary run gives each row and setting one of the views, the next one for each, so that
// the views take turns over every family (of a preview its middle 640 x 400, at the preview's scale), and runs in
// parts, each its own test process (the device program
// comes from the OpenCL runtime's program cache there, a part reads only the photographs of its own views).
// OK_TWIN_PHOTOGRAPHS=all runs the whole sweep, and OK_TWIN_PHOTOGRAPHS=measure runs it and prints, for the
// previews and for the full-scale middles apart, each row's largest difference, mean difference and share beyond
// its bound over those views, the largest figure against its bound, and the worst value with its pixel's source
// and both roads' results.
#include "test_opencl_tone_support.h"

#include "engine/mp_catalogue.h"
#include "support/camera_photographs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace oktest::ocl;
using namespace oktest::ocl::tone;
using oktest::CameraPhotograph;

// Two views a photograph (its preview, then its middle at full scale); a photograph is read when a view of it is
// first wanted, so a part reads only the photographs of its own runs.
constexpr size_t kViews = 2 * std::size(oktest::kTwinCheckPhotographs);
bool photographsInstalled() {
    static const bool all = [] {
        for (const char* file : oktest::kTwinCheckPhotographs)
            if (!QFile::exists(QString::fromUtf8(oktest::kCameraPhotographFolder) + QString::fromUtf8(file)))
                return false;
        return true;
    }();
    return all;
}
bool wholeSweep();
// The centred 640 x 400 of a preview, at the preview's scale.
CameraPhotograph previewMiddle(const CameraPhotograph& whole) {
    CameraPhotograph v;
    const int w = oktest::kTwinViewWidth, h = oktest::kTwinViewHeight;
    const int x0 = (whole.width - w) / 2, y0 = (whole.height - h) / 2;
    v.width = w;
    v.height = h;
    v.scale = whole.scale;
    v.name = whole.name + ", its middle 640 x 400";
    v.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        std::copy_n(&whole.rgb[(static_cast<size_t>(y0 + y) * whole.width + x0) * 3], static_cast<size_t>(w) * 3,
                    &v.rgb[static_cast<size_t>(y) * w * 3]);
    return v;
}
// View i. The ordinary run sees the middle 640 x 400 of each preview (at the preview's scale), which costs what
// the full-scale middle does; a whole sweep sees the whole preview.
const CameraPhotograph& view(size_t i) {
    static std::vector<CameraPhotograph> loaded(kViews);
    if (loaded[i].rgb.empty()) {
        std::vector<CameraPhotograph> two = oktest::loadTwinCheckViews(oktest::kTwinCheckPhotographs[i / 2]);
        EXPECT_EQ(two.size(), 2u) << oktest::kTwinCheckPhotographs[i / 2];
        if (two.size() == 2 && !wholeSweep())
            two[0] = previewMiddle(two[0]);
        for (size_t k = 0; k < two.size(); ++k)
            loaded[i / 2 * 2 + k] = std::move(two[k]);
    }
    return loaded[i];
}

// "all": every view for every row; "measure": the same, and the figures printed.
const char* sweep() {
    const char* s = std::getenv("OK_TWIN_PHOTOGRAPHS");
    return s ? s : "";
}
bool wholeSweep() {
    return std::strcmp(sweep(), "all") == 0 || std::strcmp(sweep(), "measure") == 0;
}
bool measuring() {
    return std::strcmp(sweep(), "measure") == 0;
}
// OK_TWIN_ROWS=Name1,Name2 limits a run to the rows of those kernels (named without "MP_calcPixel"), to measure
// a row again after its kernel changed.
bool rowWanted(const char* kernel) {
    const char* list = std::getenv("OK_TWIN_ROWS");
    if (!list || !*list)
        return true;
    const std::string name = std::string(kernel).substr(std::strlen("MP_calcPixel"));
    const std::string all = std::string(",") + list + ",";
    return all.find("," + name + ",") != std::string::npos;
}

struct PhotoSetting {
    const char* what;
    float end; // < 0: the defaults
};
constexpr PhotoSetting kPhotoSettings[] = {
    {"defaults", -1.0f}, {"every control at 0", 0.0f}, {"every control at 1", 1.0f}};

// The views one row and setting run on: all of them in a whole sweep; otherwise one, the next view for each
// row and setting, so that the runs spread over every view (a whole one and a middle one in turn).
std::vector<size_t> viewsFor(size_t rowIndex, size_t settingIndex) {
    const size_t n = kViews;
    std::vector<size_t> picked;
    if (wholeSweep()) {
        for (size_t i = 0; i < n; ++i)
            picked.push_back(i);
        return picked;
    }
    picked.push_back((rowIndex * std::size(kPhotoSettings) + settingIndex) % n);
    return picked;
}

// Every row of the table, in a fixed order.
const std::vector<ToneCase>& allRows() {
    static const std::vector<ToneCase> rows = [] {
        std::vector<ToneCase> all;
        for (const std::vector<ToneCase>* part :
             {&mainRoadToneCases(), &lensToneCases(), &detailToneCases(), &smoothToneCases(), &lensBlurToneCases(),
              &warpToneCases(), &reliefToneCases(), &colourEffectToneCases(), &drawingToneCases(),
              &colourToneCases(), &noiseFrameToneCases()})
            all.insert(all.end(), part->begin(), part->end());
        return all;
    }();
    return rows;
}

// The check runs in kParts test processes (each a suite of its own), part k taking the row settings whose
// running number (row x 3 + setting) leaves k modulo kParts: neighbouring rows of one family, which cost alike,
// fall to different parts, and, the number of parts sharing no factor with the three settings, so do the
// costly ends (every control at 1: the widest windows). With the megapixel previews a part runs some ten row
// settings.
constexpr size_t kParts = 23;
size_t partOf(size_t row, size_t setting) {
    return (row * 3 + setting) % kParts;
}

// The per-pixel check of a row with a pixel model (ToneCase::pixelSpan): every value of the kPixelsMost pixels
// whose largest channel differs most, and of a regular grid of some kPixelGrid pixels over the view, must lie
// within the integers the model's span at that pixel crosses (through the layer step where the setting runs
// through the layer). The pixels that differ most are where a fault of the window, its weights or a decision
// shows first; the grid is where one that moves many values a little does.
// A row with a pixel model may leave a knife edge (a decision that can fall either way at a few values, whose
// pixel the model gives the whole range) out of its picture-wide largest difference: every pixel with a value
// beyond that figure is checked at its pixel too, up to kPixelsBeyondWide of them (more fail the row).
constexpr size_t kPixelsMost = 128;
constexpr size_t kPixelGrid = 1024;
constexpr size_t kPixelsBeyondWide = 4096;
struct PixelChecks {
    size_t checked = 0, beyond = 0;
    size_t beyondWide = 0; // pixels with a value beyond the picture-wide largest difference
    double ratio = 0.0; // the largest difference / bound
    std::string first;  // the first value beyond its bound, or (measuring) the value nearest its bound
};
PixelChecks twinPixelChecks(const ToneCase& c, const Params& p, const CameraPhotograph& view,
                            const std::vector<uint16_t>& device, const std::vector<uint16_t>& cpu, int wideMax) {
    const int w = view.width, h = view.height;
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<size_t> pixels;
    PixelChecks out;
    {
        std::vector<std::pair<int, size_t>> diff(n);
        for (size_t i = 0; i < n; ++i) {
            int d = 0;
            for (int k = 0; k < 3; ++k)
                d = std::max(d, std::abs(int(device[i * 3 + k]) - int(cpu[i * 3 + k])));
            diff[i] = {d, i};
            if (d > wideMax && ++out.beyondWide <= kPixelsBeyondWide)
                pixels.push_back(i);
        }
        const size_t most = std::min(kPixelsMost, n);
        std::partial_sort(diff.begin(), diff.begin() + static_cast<std::ptrdiff_t>(most), diff.end(),
                          [](const auto& a, const auto& b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
        for (size_t i = 0; i < most && diff[i].first > 0; ++i)
            pixels.push_back(diff[i].second);
        const int step = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n) / kPixelGrid))));
        for (int y = step / 2; y < h; y += step)
            for (int x = step / 2; x < w; x += step)
                pixels.push_back(static_cast<size_t>(y) * w + x);
        std::sort(pixels.begin(), pixels.end());
        pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    }
    for (size_t px : pixels) {
        const int x = static_cast<int>(px % static_cast<size_t>(w)), y = static_cast<int>(px / static_cast<size_t>(w));
        double lo[3], hi[3];
        c.pixelSpan(p, w, h, view.rgb, x, y, lo, hi);
        for (int k = 0; k < 3; ++k) {
            const uint16_t base = view.rgb[px * 3 + k];
            int bound = 65535;
            if (lo[k] <= hi[k] && twinLayerSpan(p, c.layerSlot, base, lo[k], hi[k]))
                bound = static_cast<int>(std::floor(std::clamp(hi[k], 0.0, 65535.0)) -
                                         std::floor(std::clamp(lo[k], 0.0, 65535.0)));
            const int d = std::abs(int(device[px * 3 + k]) - int(cpu[px * 3 + k]));
            ++out.checked;
            const double r = d / std::max(1.0, static_cast<double>(bound));
            const bool over = d > bound;
            if ((over && out.beyond == 0) || (out.beyond == 0 && r > out.ratio))
                out.first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(k) +
                            ": device " + std::to_string(device[px * 3 + k]) + ", CPU " +
                            std::to_string(cpu[px * 3 + k]) + ", the cause's span " + std::to_string(lo[k]) +
                            " .. " + std::to_string(hi[k]) + " (bound " + std::to_string(bound) + ")";
            out.beyond += over ? 1 : 0;
            out.ratio = std::max(out.ratio, r);
        }
    }
    return out;
}

class OpenCLTwinPhotographs : public OpenCLTest, public testing::WithParamInterface<size_t> {
  protected:
    // Every row of the table holds on the views, at the operator defaults and at the control ends.
    // Part `part` of the rows.
    void checkRows(const std::vector<ToneCase>& rows, size_t part) {
        if (!photographsInstalled())
            GTEST_SKIP() << "the camera photographs of mate-backgrounds (" << oktest::kCameraPhotographFolder
                         << ") are not installed: scripts/install-deps.sh installs them";
        setTasks(4);
        for (size_t ri = 0; ri < rows.size(); ++ri) {
            const ToneCase& c = rows[ri];
            if (!rowWanted(c.kernel))
                continue;
            for (size_t si = 0; si < std::size(kPhotoSettings); ++si) {
                if (partOf(ri, si) != part)
                    continue;
                const PhotoSetting& s = kPhotoSettings[si];
                auto p = baseParams();
                c.settings.front().set(p.get());
                if (s.end >= 0.0f)
                    c.outOfRange(p.get(), s.end);
                if (!MP_IsKernelActive(c.kernel, p.get()))
                    applyPath(p.get(), Layered, c.layerSlot, c.geometrySlot);
                const int constMaxBound = c.photoMaxDiff >= 0 ? c.photoMaxDiff : c.maxDiff;
                const double constMeanBound = c.photoMeanDiff >= 0.0 ? c.photoMeanDiff : c.meanDiff;
                int worstMaxBound = 0; // the largest bounds of the views, for the measured figures
                double worstMeanBound = 0.0;
                double ratio[2][2] = {{0.0, 0.0}, {0.0, 0.0}}; // the largest figure / bound, max and mean
                // The largest figures over the views of each scale: [0] the previews, [1] the full-scale middles.
                Diff worst[2];
                double worstShare[2] = {0.0, 0.0};
                std::string worstAt[2];
                // The pixel model's figures: values checked, the largest difference / bound, and where.
                size_t checkedValues[2] = {0, 0};
                double pixelRatio[2] = {0.0, 0.0};
                std::string pixelAt[2];
                size_t beyondWide[2] = {0, 0}; // the most pixels of a view beyond the picture-wide largest figure
                for (size_t vi : viewsFor(ri, si)) {
                    const CameraPhotograph& view = ::view(vi);
                    const std::string what = std::string(c.kernel) + " on " + view.name + " / " + s.what;
                    // As the post-processing runs it: radii scaled by the view's scale against the photograph.
                    p->previewscalingfactor = view.scale;
                    const auto cpu = runImage(c.kernel, MP_CALCMODE_CPU, view.width, view.height, view.rgb, *p);
                    const auto device =
                        runImage(c.kernel, MP_CALCMODE_OPENCL_CPU, view.width, view.height, view.rgb, *p);
                    const Diff d = compare(device, cpu);
                    const double share = shareBeyond(device, cpu, c.maxDiff);
                    int maxBound = constMaxBound;
                    double meanBound = constMeanBound;
                    if (c.photoBound) {
                        const PhotoBound b = c.photoBound(*p, view.width, view.height, view.rgb);
                        if (b.max >= 0)
                            maxBound = b.max;
                        if (b.mean >= 0.0)
                            meanBound = b.mean;
                    }
                    worstMaxBound = std::max(worstMaxBound, maxBound);
                    worstMeanBound = std::max(worstMeanBound, meanBound);
                    {
                        const int k = view.scale < 1.0f ? 0 : 1;
                        ratio[k][0] = std::max(ratio[k][0], d.max / std::max(1.0, double(maxBound)));
                        ratio[k][1] = std::max(ratio[k][1], d.mean / std::max(1e-9, meanBound));
                    }
                    // A row with a pixel model holds the values beyond its picture-wide largest figure at their
                    // pixels (twinPixelChecks).
                    if (c.photoShareBeyond >= 0.0) {
                        EXPECT_LE(share, c.photoShareBeyond)
                            << what << " (" << c.reason << "): share of values beyond " << c.maxDiff;
                    } else if (!c.pixelSpan) {
                        EXPECT_LE(d.max, maxBound) << what << " (" << c.reason << ") at value " << d.at
                                                   << ": device " << device[d.at] << ", CPU " << cpu[d.at];
                    }
                    EXPECT_LE(d.mean, meanBound) << what << " (" << c.reason << ")";
                    if (c.pixelSpan) {
                        const PixelChecks pc = twinPixelChecks(c, *p, view, device, cpu, maxBound);
                        if (c.photoShareBeyond < 0.0) {
                            EXPECT_LE(pc.beyondWide, kPixelsBeyondWide)
                                << what << " (" << c.reason << "): " << pc.beyondWide << " pixels beyond " << maxBound
                                << ", the largest " << d.max << " at value " << d.at << ": device " << device[d.at]
                                << ", CPU " << cpu[d.at];
                        }
                        EXPECT_EQ(pc.beyond, 0u) << what << " (" << c.reason << "): " << pc.beyond << " of "
                                                 << pc.checked << " values checked at their pixels lie beyond "
                                                 << "what the cause allows there; the first at " << pc.first;
                        const int k = view.scale < 1.0f ? 0 : 1;
                        checkedValues[k] += pc.checked;
                        beyondWide[k] = std::max(beyondWide[k], pc.beyondWide);
                        if (pc.ratio > pixelRatio[k]) {
                            pixelRatio[k] = pc.ratio;
                            pixelAt[k] = view.name + " at " + pc.first;
                        }
                    }
                    const int k = view.scale < 1.0f ? 0 : 1;
                    if (d.max > worst[k].max) {
                        const size_t px = d.at / 3;
                        const int x = static_cast<int>(px % static_cast<size_t>(view.width));
                        const int y = static_cast<int>(px / static_cast<size_t>(view.width));
                        const size_t at = px * 3;
                        worstAt[k] = view.name + " at (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                                     std::to_string(d.at % 3) + ": source " + std::to_string(view.rgb[at]) + " " +
                                     std::to_string(view.rgb[at + 1]) + " " + std::to_string(view.rgb[at + 2]) +
                                     ", device " + std::to_string(device[at]) + " " + std::to_string(device[at + 1]) +
                                     " " + std::to_string(device[at + 2]) + ", CPU " + std::to_string(cpu[at]) + " " +
                                     std::to_string(cpu[at + 1]) + " " + std::to_string(cpu[at + 2]);
                    }
                    worst[k].max = std::max(worst[k].max, d.max);
                    worst[k].mean = std::max(worst[k].mean, d.mean);
                    worstShare[k] = std::max(worstShare[k], share);
                }
                if (measuring())
                    for (int k = 0; k < 2; ++k)
                        std::fprintf(stderr,
                                     "MEASURED %-36s %-20s %-7s max %6d (bound %6d) mean %9.3f (bound %9.3f) "
                                     "share>%d %.5f (bound %.5f) of bound %.2f %.2f worst on %s\n",
                                     c.kernel, s.what, k == 0 ? "preview" : "full", worst[k].max, worstMaxBound,
                                     worst[k].mean, worstMeanBound, c.maxDiff, worstShare[k], c.photoShareBeyond,
                                     ratio[k][0], ratio[k][1], worstAt[k].c_str());
                if (measuring() && c.pixelSpan)
                    for (int k = 0; k < 2; ++k)
                        std::fprintf(stderr, "MEASURED %-36s %-20s %-7s pixel model: %zu values, largest %.2f of its "
                                             "bound at %s; at most %zu pixels beyond the picture-wide max\n",
                                     c.kernel, s.what, k == 0 ? "preview" : "full", checkedValues[k], pixelRatio[k],
                                     pixelAt[k].c_str(), beyondWide[k]);
            }
        }
    }
};

TEST_P(OpenCLTwinPhotographs, RowsHoldOnTheViews) {
    checkRows(allRows(), GetParam());
}

// One suite a part: CTest runs each as its own process.
#define OK_TWIN_PART(n) INSTANTIATE_TEST_SUITE_P(Part##n, OpenCLTwinPhotographs, testing::Values(size_t{n - 1}))
OK_TWIN_PART(1);
OK_TWIN_PART(2);
OK_TWIN_PART(3);
OK_TWIN_PART(4);
OK_TWIN_PART(5);
OK_TWIN_PART(6);
OK_TWIN_PART(7);
OK_TWIN_PART(8);
OK_TWIN_PART(9);
OK_TWIN_PART(10);
OK_TWIN_PART(11);
OK_TWIN_PART(12);
OK_TWIN_PART(13);
OK_TWIN_PART(14);
OK_TWIN_PART(15);
OK_TWIN_PART(16);
OK_TWIN_PART(17);
OK_TWIN_PART(18);
OK_TWIN_PART(19);
OK_TWIN_PART(20);
OK_TWIN_PART(21);
OK_TWIN_PART(22);
OK_TWIN_PART(23);
static_assert(kParts == 23, "one OK_TWIN_PART line a part");

} // namespace
