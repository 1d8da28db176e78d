// Shared doubles and fixtures of the picture tests: a recorder of the model's progress lines, a recorder
// of kernel calls (stopping the real run unless asked), RAW development and view options set by the test,
// FreeImage bitmaps made in memory and the engine started for a task count.
#pragma once

#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/CModelProgress.h"
#include "model/services/IRawDevelopmentOptions.h"
#include "model/services/IViewOptions.h"
#include "support/engine_fixtures.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace oktest {

// Whatever the engine prints while starting is caught and dropped. Since gtest allows one capture
// of stdout at a time, this must not be called while another is running.
inline void startEngine(int tasks) {
    testing::internal::CaptureStdout();
    MP_UI_Init("", tasks);
    testing::internal::GetCapturedStdout();
}

// --- progress ----------------------------------------------------------------------------------------------

struct RecordedMessage {
    int step;
    QString text;
    // 2 marks an error line, which is what errorLines() picks out; 0 is also what progress()
    // records.
    int kind;
    float value;
};

// Installs itself as the model's progress sink for its lifetime and then puts the former sink
// back. Recorders that overlap must therefore end in reverse order of their creation, or a sink
// already destroyed would be reinstalled.
class ModelProgressRecorder : public IProgressSink {
  public:
    ModelProgressRecorder() { previous_ = CModelProgress::install(this); }
    ~ModelProgressRecorder() override { CModelProgress::install(previous_); }
    // The installed pointer is this very object; a copy would never be installed, yet its
    // destructor would reset the sink.
    ModelProgressRecorder(const ModelProgressRecorder&) = delete;
    ModelProgressRecorder& operator=(const ModelProgressRecorder&) = delete;

    void registerStep(int step, bool closeList) override {
        // The lock lets model threads report at the same time. It covers writing only: the public
        // lists are read without it, so tests look at them after the reporting call has returned.
        std::lock_guard<std::mutex> lock(mutex_);
        steps.emplace_back(step, closeList);
    }
    void message(int step, const QString& text, int kind, float value) override {
        std::lock_guard<std::mutex> lock(mutex_);
        messages.push_back({step, text, kind, value});
    }
    // Recorded as a message with empty text, so a bare progress value also counts when a test
    // checks the number of messages.
    void progress(int step, float value) override { message(step, QString(), 0, value); }
    void setTitle(const QString& text, const QString& suffix) override {
        std::lock_guard<std::mutex> lock(mutex_);
        titles.push_back(text + suffix);
    }

    std::vector<RecordedMessage> messages;
    std::vector<std::pair<int, bool>> steps;
    std::vector<QString> titles;

  private:
    IProgressSink* previous_ = nullptr;
    std::mutex mutex_;
};

// The error lines recorded.
inline std::vector<QString> errorLines(const ModelProgressRecorder& recorder) {
    std::vector<QString> lines;
    // Keeps the order of arrival and copies the texts, so the result outlasts a clearing of the
    // recorder.
    for (const RecordedMessage& m : recorder.messages)
        if (m.kind == 2)
            lines.push_back(m.text);
    return lines;
}

// --- kernels -----------------------------------------------------------------------------------------------

// Records every kernel call with the engine state the model sets around it; the real run goes ahead only
// when runKernels is set.
class KernelRecorder {
  public:
    struct Call {
        MP_KernelCall call;
        // Both values are read inside the observer, at the moment of the call, because the model
        // may set them back as soon as the kernel returns.
        int forcedMode;
        int timingLog;
    };

    KernelRecorder() {
        // The observer holds this object's address, which is why the destructor has to replace it
        // and copying is ruled out. The former observer is not called meanwhile.
        previous_ = OpenCLManager::setTestObserver([this](const MP_KernelCall& c) {
            calls.push_back({c, MP_UI_GetCalcForceMode(), MP_UI_GetTimingLog()});
            // Read anew at each call, so a test can switch real runs on or off between two steps.
            return runKernels;
        });
    }
    ~KernelRecorder() { OpenCLManager::setTestObserver(previous_); }
    KernelRecorder(const KernelRecorder&) = delete;
    KernelRecorder& operator=(const KernelRecorder&) = delete;

    // The names in call order, repeated calls included, for comparing a whole sequence at once.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Call& c : calls)
            out.push_back(c.call.name);
        return out;
    }

    std::vector<Call> calls;
    bool runKernels = false;

  private:
    MP_KernelCallObserver previous_;
};

// --- options -----------------------------------------------------------------------------------------------

class TestRawOptions : public IRawDevelopmentOptions {
  public:
    // Installed on construction and replaced by the former options on destruction, so objects of
    // this class must end in reverse order too.
    TestRawOptions() { previous_ = IRawDevelopmentOptions::install(this); }
    ~TestRawOptions() override { IRawDevelopmentOptions::install(previous_); }
    TestRawOptions(const TestRawOptions&) = delete;
    TestRawOptions& operator=(const TestRawOptions&) = delete;

    // The getters read the public fields directly: a value the test changes after construction
    // counts from the model's next question on.
    double scalingPercent() const override { return scaling; }
    int scalingMethod() const override { return method; }
    bool colourSpaceActive() const override { return colourSpaceOn; }
    int colourSpace() const override { return space; }
    bool whiteBalanceActive() const override { return whiteBalanceOn; }
    float colourTemperature() const override { return temperature; }
    bool denoiseActive() const override { return denoiseOn; }
    int denoiseQuality() const override { return quality; }
    bool denoiseDarkImages() const override { return darkImages; }
    bool correctHotPixels() const override { return hotPixels; }
    bool exposureOptimisationActive() const override { return exposureOn; }
    bool optimiseDarkColours() const override { return darkColours; }
    bool alignmentActive() const override { return alignmentOn; }
    bool correctShift() const override { return shift; }
    bool correctMotion() const override { return motion; }
    bool correctMicroDetails() const override { return microDetails; }

    // Start from the fresh-start defaults.
    double scaling = 100.0;
    int method = 4;
    bool colourSpaceOn = false;
    int space = 1;
    bool whiteBalanceOn = false;
    float temperature = -1.0f;
    bool denoiseOn = false;
    int quality = 0;
    bool darkImages = true;
    bool hotPixels = false;
    bool exposureOn = false;
    bool darkColours = false;
    bool alignmentOn = false;
    bool shift = false;
    bool motion = false;
    bool microDetails = false;

  private:
    const IRawDevelopmentOptions* previous_ = nullptr;
};

class TestViewOptions : public IViewOptions {
  public:
    TestViewOptions() { previous_ = IViewOptions::install(this); }
    ~TestViewOptions() override { IViewOptions::install(previous_); }
    TestViewOptions(const TestViewOptions&) = delete;
    TestViewOptions& operator=(const TestViewOptions&) = delete;
    bool isGammaViewEnabled() const override { return gammaView; }
    // Off until a test turns it on; the rendering test pairs it with the engine's own switch.
    bool gammaView = false;

  private:
    const IViewOptions* previous_ = nullptr;
};

// Sets the preview-mode flag for its lifetime.
class ScopedPreviewMode {
  public:
    // The flag sits in the application's single settings object, so the value found is remembered
    // and put back. Nested scopes unwind correctly, and a test that stops at a fatal assertion
    // still restores it.
    explicit ScopedPreviewMode(bool on) : previous_(CApplicationSettings::instance()->previewMode.load()) {
        CApplicationSettings::instance()->previewMode = on;
    }
    ~ScopedPreviewMode() { CApplicationSettings::instance()->previewMode = previous_; }
    ScopedPreviewMode(const ScopedPreviewMode&) = delete;
    ScopedPreviewMode& operator=(const ScopedPreviewMode&) = delete;

  private:
    bool previous_;
};

// --- bitmaps -----------------------------------------------------------------------------------------------

struct BitmapDeleter {
    void operator()(FIBITMAP* b) const {
        if (b)
            FreeImage_Unload(b);
    }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// A 24-bit bitmap whose every pixel is (r, g, b) as the picture is seen.
inline Bitmap solidBitmap(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    Bitmap bmp(FreeImage_Allocate(w, h, 24));
    for (int y = 0; y < h; ++y) {
        // Each row is asked for separately because FreeImage pads rows to multiples of four bytes:
        // 10 pixels take 30 bytes but occupy 32.
        uint8_t* line = FreeImage_GetScanLine(bmp.get(), y);
        for (int x = 0; x < w; ++x) {
            // FreeImage's channel order depends on the platform, so its index constants are used
            // instead of fixed offsets.
            line[3 * x + FI_RGBA_RED] = r;
            line[3 * x + FI_RGBA_GREEN] = g;
            line[3 * x + FI_RGBA_BLUE] = b;
        }
    }
    return bmp;
}

// A bitmap that knows only its size (no pixels), as FreeImage delivers it for a header-only load: read
// from a BMP header in memory.
inline Bitmap headerBitmap(int w, int h) {
    // 54 bytes are the 14 of the file header plus the 40 of the info header. Fields not set below
    // stay zero, which for the compression field means uncompressed.
    uint8_t b[54] = {};
    // Copied bytewise because offsets such as 2 and 10 are not aligned for a 32-bit write. The
    // bytes go in the host's order, which has to be little-endian, as BMP demands.
    auto put32 = [&](int at, uint32_t v) { std::memcpy(b + at, &v, 4); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54);
    // The pixel data would start at byte 54, just where the buffer ends.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    b[26] = 1;  // planes
    b[28] = 24; // bits per pixel
    FIMEMORY* memory = FreeImage_OpenMemory(b, sizeof(b));
    // With FIF_LOAD_NOPIXELS FreeImage stops after the header, so the absent pixel data does not
    // make the load fail. That allows sizes such as 6000x4000 at no cost in memory.
    Bitmap bitmap(FreeImage_LoadFromMemory(FIF_BMP, memory, FIF_LOAD_NOPIXELS));
    // The stream only wraps the local array, so it is closed here, before the array goes out of
    // scope; the bitmap does not depend on it.
    FreeImage_CloseMemory(memory);
    return bitmap;
}

// A bitmap of the given type whose pixel memory (padding included) is filled from a generator.
inline Bitmap patternBitmap(FREE_IMAGE_TYPE type, int w, int h, int bpp, uint32_t seed) {
    Bitmap bmp(FreeImage_AllocateT(type, w, h, bpp));
    uint8_t* bits = FreeImage_GetBits(bmp.get());
    // The pitch is the row length with padding: 5 pixels of 24 bits take 15 bytes but count as 16.
    const size_t n = static_cast<size_t>(FreeImage_GetPitch(bmp.get())) * FreeImage_GetHeight(bmp.get());
    uint32_t s = seed;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 2^32 by definition, so the same seed gives the same bytes
        // on each run.
        s = s * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after very few
        // steps.
        bits[i] = static_cast<uint8_t>(s >> 24);
    }
    return bmp;
}

// Three interleaved 16-bit channels per pixel, as in the pictures' own buffers: 40x30 gives 3600
// values. Widening w first keeps the product from overflowing int.
inline std::vector<uint16_t> engineImage(int w, int h, uint16_t fill = 0) {
    return std::vector<uint16_t>(static_cast<size_t>(w) * h * 3, fill);
}

} // namespace oktest
