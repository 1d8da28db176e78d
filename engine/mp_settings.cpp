/*
 * Holds the engine's process-wide settings, flags, look-up tables, texture slots, random seed and
 * timer, mostly reached through plain functions. MP_UI_Init comes first: under the run lock it
 * resets S, empties the texture slots, rebuilds the tables and renders the warm-up picture, while
 * K keeps its values. Calls that replace texture memory or the zoom table take the same lock and
 * so wait for a running kernel; the simple setters and getters take none. MP_SettingsRunState
 * lists the memory a run has to keep, and MP_UI_Shutdown frees the buffers.
 */
#include "mp_settings.h"

#include "filters/colour/mp_mandelbrot.h"
#include "fusion/mp_align_settings.h"
#include "mp_colorwheel.h"
#include "mp_console.h"
#include "mp_layer.h"
#include "mp_run_state.h"
#include "mp_tasks.h"

#include <sys/mman.h>
#include <sys/statvfs.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Each function table has 65536 entries, so any uint16_t sample is a valid index without a range
// check.
MP_LookupTables MP_Tables;
float MP_WorkTableA[MP_TABLE_SIZE];
float MP_WorkTableB[MP_TABLE_SIZE];
float MP_WorkTableC[MP_TABLE_SIZE];
float MP_WorkTableD[MP_TABLE_SIZE];
int MP_WorkTableInt[MP_TABLE_SIZE];
int MP_WorkTableIntF[MP_TABLE_SIZE];
float MP_SpatialWeights[MP_WEIGHT_TABLE_SIZE * MP_WEIGHT_TABLE_SIZE];

namespace {

// Values that MP_UI_Init resets to their defaults.
struct ResetSettings {
    int threadCount = 32;
    float previewSize = 1.0f;
    int previewMode = 0;
    float kernelExp = 4.0f;
    int loopstep = 1;
    float optimizeExponent = 1.7f;
    int timingLog = 1;
    float quality = 0.5f;
    int showBorderPixels = 0;
    int previewFlag = 0;
    float sampleRate = 0.8f;
    int panoramaMode = 0;
    int radiusDisplay = 0;
    int previewDivisor = 1;
    int loadFlag = 0;
    int autoDeghost = 1;
    int tmRepeat = 2;
    float gamma = 2.2f;
    int compressionLevel = 1;
    int openMode = 1;
    int projectFlag = 1;
    int compressTemp = 1;
    int multiThreading = 1;
    int openFlag = 0;
    int filmTypeMode = 0;
    int playback = 0;
    int gammaView = 0;
    int backgroundColor = 0x2E2E2E;
    int foregroundColor = 0xFFFFFF;
    float styleFactor = 0.0f;
    int tmMultiple = 0;
    int busy = 0;
    int batchMode = 0;
    int stencilActive = 1;
    int undoFlag = 0;
    int panoramaSource = 0;
    float lum[3] = {0.3333f, 0.3334f, 0.3333f};
};

// Values that keep their program-start value through MP_UI_Init.
struct KeptSettings {
    int calcMode = MP_CALCMODE_NONE;
    int forceMode = 0;
    // Largest single allocation in bytes, indexed by MP_CalcMode. Zero makes MP_UI_SetCalcMode
    // treat an OpenCL mode as unavailable.
    double maxAlloc[4] = {0.0, 0.0, 0.0, 0.0};
    // Written by every load thread's megapixel fit, read by the computations: atomic.
    std::atomic<float> previewScale{1.0f};
    int32_t randomSeed = 2134756169;
    float animCount = 0.0f;
    int alignOption = 0;
    int playbackStop = 0;
    float playbackFrameTime = 0.0f;
    float sliderValue = 1.0f;
    int mergeFlag = 0;
    int accentColor = 0x8F8F8F;
    int boxColor1 = 0x9F9F9F;
    int boxColor2 = 0x3F3F3F;
    int pixelPerKernelPack = 8192;
};

// MP_UI_Init assigns a fresh ResetSettings to S, so a field added there is reset without further
// code. A value that has to survive a restart of the engine belongs in K.
ResetSettings S;
KeptSettings K;
std::atomic<int> g_abort{0};
std::string g_texturePath;
double g_timerStart = 0.0;
long long g_debugCounters[9] = {};

// A slot is either filled or empty, and empty means data null with width, height and kind at -1.
// The functions that change data change these along with it.
struct TextureSlot {
    uint16_t* data = nullptr;
    int width = -1;
    int height = -1;
    int kind = -1;
    // Independent of the picture: allocating or freeing the slot leaves it alone, while
    // MP_InitTextures clears it.
    int wanted = 0;
};
TextureSlot g_textures[MP_TEXTURE_SLOTS];

bool validSlot(int slot) { return slot >= 0 && slot < MP_TEXTURE_SLOTS; }

// A float setting takes only finite values: NaN or an infinity keeps the value set before.
void storeFinite(float& field, float v) {
    if (std::isfinite(v))
        field = v;
}
bool validMode(int mode) { return mode >= 0 && mode <= 3; }

void buildFunctionTables() {
    for (int i = 0; i < MP_TABLE_SIZE; ++i) {
        // Dividing by 65535 rather than 65536 makes the last entry stand for exactly 1, where
        // sqrtTab is 1 and logTab is log2(2) = 1.
        const float v = static_cast<float>(i) / 65535.0f;
        MP_Tables.negExp[i] = std::exp(-v);
        MP_Tables.sqrtTab[i] = std::sqrt(v);
        MP_Tables.logTab[i] = std::log(v + 1.0f) / std::log(2.0f);
    }
    // log2(1) would put 0 here. The small positive value means that dividing by entry 0 is not a
    // division by zero.
    MP_Tables.logTab[0] = 0.001f;
}

void buildColorWheel() {
    uint16_t* out = MP_Tables.colorWheel;
    for (int y = 0; y < MP_COLORWHEEL_SIZE; ++y) {
        for (int x = 0; x < MP_COLORWHEEL_SIZE; ++x) {
            float r, g, b;
            // Coordinates run from 0 to 79/80 and do not reach 1. The results have to lie in 0..1,
            // because converting a float beyond the uint16_t range is undefined.
            MP_ColorWheelRGB(static_cast<float>(x) / 80.0f, static_cast<float>(y) / 80.0f, &r, &g, &b);
            *out++ = static_cast<uint16_t>(r * 65535.0f);
            *out++ = static_cast<uint16_t>(g * 65535.0f);
            *out++ = static_cast<uint16_t>(b * 65535.0f);
        }
    }
}

} // namespace

// --- start-up and shutdown -------------------------------------------------------------------------------

int MP_UI_Init(const char* texturePath, int taskCount) {
    // Mask buffers, texture slots and tables are rebuilt: no run may be using them meanwhile.
    const MP_RunLock lock;
    g_texturePath = texturePath ? texturePath : "";
    S = ResetSettings();
    // Has to follow the reset above, which puts the count back to 32. Zero and negative counts
    // become 1.
    S.threadCount = taskCount > 1 ? taskCount : 1;
    MP_TimerStart();
    g_abort = 0;
    MP_UI_SetAlignQuality(1);
    MP_AlignDetailSwitch = 1;
    MP_BrushModeFlag = 0;
    MP_FreeGeometryBuffers();
    // Takes the run lock again while this function holds it, as MP_UI_CalcZoomTable does below, so
    // MP_RunLock has to allow nested locking by one thread.
    MP_InitTextures();
    buildFunctionTables();
    MP_UI_CalcZoomTable(1);
    buildColorWheel();
    // The built-in picture behind the position control; no progress is reported while the engine starts.
    MP_KernelProgress = MP_ProgressState();
    Params warmup;
    std::memset(&warmup, 0, sizeof warmup);
    MP_MandelbrotWarmupParams(&warmup);
    const int result =
        MP_calcPixelMandelbrot(MP_WARMUP_SIZE, MP_WARMUP_SIZE, MP_Tables.warmup, MP_Tables.warmup, 6, 6, &warmup);
    // The picture has no masks; the engine starts without mask buffers, as after step 6.
    MP_FreeGeometryBuffers();
    return result;
}

void MP_UI_Shutdown() {
    const MP_RunLock lock;
    MP_FreeScratchBuffer();
    MP_FreeGeometryBuffers();
    MP_FreeTextures();
    MP_FreeBrushCursorCache();
}

// The pointer belongs to g_texturePath and may dangle after the next MP_UI_Init; a caller that
// keeps the path has to copy it.
const char* MP_GetTexturePath() { return g_texturePath.c_str(); }

// --- calculation modes -----------------------------------------------------------------------------------

void MP_UI_SetCalcMode(int mode) {
    // An OpenCL mode is granted only if its allocation limit was stored beforehand with
    // MP_UI_SetMaxMemAllocSize. The GPU falls back to OpenCL on the CPU, then to the plain CPU:
    // with a limit of 0 for mode 3 and 1e9 for mode 2, asking for 3 stores 2. Limits are looked at
    // only during this call, so changing one later does not alter the stored mode.
    switch (mode) {
    case MP_CALCMODE_CPU:
        K.calcMode = MP_CALCMODE_CPU;
        break;
    case MP_CALCMODE_OPENCL_CPU:
        K.calcMode = K.maxAlloc[2] > 0.0 ? MP_CALCMODE_OPENCL_CPU : MP_CALCMODE_CPU;
        break;
    case MP_CALCMODE_OPENCL_GPU:
        if (K.maxAlloc[3] > 0.0)
            K.calcMode = MP_CALCMODE_OPENCL_GPU;
        else if (K.maxAlloc[2] > 0.0)
            K.calcMode = MP_CALCMODE_OPENCL_CPU;
        else
            K.calcMode = MP_CALCMODE_CPU;
        break;
    // Unknown values, MP_CALCMODE_NONE included, leave the current mode in place.
    default:
        break;
    }
}
int MP_UI_GetCalcMode() { return K.calcMode; }
void MP_UI_SetCalcForceMode(int mode) { K.forceMode = mode; }
int MP_UI_GetCalcForceMode() { return K.forceMode; }
void MP_UI_SetMaxMemAllocSize(int mode, double bytes) {
    if (validMode(mode) && std::isfinite(bytes))
        K.maxAlloc[mode] = bytes;
}
double MP_UI_GetMaxMemAllocSize(int mode) { return validMode(mode) ? K.maxAlloc[mode] : 0.0; }
// Divides the limit by 12 and by a million, so 1,200,000,000 bytes give 100. A mode out of range
// gives 0, as its limit reads as 0.
double MP_UI_GetMaxPictureSize(int mode) { return MP_UI_GetMaxMemAllocSize(mode) / 12.0 / 1000000.0; }
int MP_UI_GetThreadCount() { return S.threadCount; }

// --- settings --------------------------------------------------------------------------------------------

#define MP_STORED(Type, Setter, Getter, field)                                                               \
    void Setter(Type v) { field = v; }                                                                    \
    Type Getter() { return field; }
// The plain accessors have no check and no lock; a setting with a range has a hand-written setter
// instead. Float fields need MP_STORED_FLOAT, since the others would let NaN in.
#define MP_STORED_ONLY(Type, Setter, field)                                                                 \
    void Setter(Type v) { field = v; }
#define MP_STORED_FLOAT(Setter, Getter, field)                                                               \
    void Setter(float v) { storeFinite(field, v); }                                                       \
    float Getter() { return field; }

void MP_UI_SetPreviewSize(float megapixels) {
    // Checked before the comparison, because NaN < 0.1f is false and NaN would be stored.
    if (std::isfinite(megapixels))
        S.previewSize = megapixels < 0.1f ? 0.1f : megapixels;
}
float MP_UI_GetPreviewSize() { return S.previewSize; }
MP_STORED(int, MP_UI_SetPreviewMode, MP_UI_GetPreviewMode, S.previewMode)
void MP_UI_SetPreviewScale(float scale) {
    // MP_ClampF passes NaN through, so this check has to come first. Finite scales end up in 0..1:
    // 1.5 becomes 1.
    if (std::isfinite(scale))
        K.previewScale.store(MP_ClampF(scale, 0.0f, 1.0f));
}
float MP_UI_GetPreviewScale() { return K.previewScale.load(); }
MP_STORED_FLOAT(MP_UI_SetKernelExp, MP_UI_GetKernelExp, S.kernelExp)
int MP_UI_GetLoopstep() { return S.loopstep; }
float MP_UI_GetOptimizeExponent() { return S.optimizeExponent; }
MP_STORED(int, MP_UI_SetTimingLog, MP_UI_GetTimingLog, S.timingLog)
MP_STORED(int, MP_SetAlignOption, MP_GetAlignOption, K.alignOption)
MP_STORED_FLOAT(MP_UI_SetQuality, MP_UI_GetQuality, S.quality)
MP_STORED(int, MP_UI_SetShowBorderPixels, MP_UI_GetShowBorderPixels, S.showBorderPixels)
int MP_UI_GetPreviewFlag() { return S.previewFlag; }
MP_STORED_FLOAT(MP_UI_SetSampleRate, MP_UI_GetSampleRate, S.sampleRate)
MP_STORED(int32_t, MP_SetRandomSeed, MP_GetRandomSeed, K.randomSeed)
MP_STORED_FLOAT(MP_UI_SetAnimCount, MP_UI_GetAnimCount, K.animCount)
MP_STORED(int, MP_UI_SetPanoramaMode, MP_UI_GetPanoramaMode, S.panoramaMode)
MP_STORED_ONLY(int, MP_UI_SetRadiusDisplay, S.radiusDisplay)
int MP_UI_GetPreviewDivisor() { return S.previewDivisor; }
MP_STORED_ONLY(int, MP_UI_SetLoadFlag, S.loadFlag)
MP_STORED(int, MP_UI_SetAutoDeghost, MP_UI_GetAutoDeghost, S.autoDeghost)
void MP_UI_SetTMRepeat(int repeat) { S.tmRepeat = repeat < 0 ? 0 : repeat; }
int MP_UI_GetTMRepeat() { return S.tmRepeat; }
void MP_UI_SetGamma(float gamma) {
    // The range keeps gamma above zero, so dividing by it stays defined: 0 becomes 0.01 and 12
    // becomes 9.99.
    if (std::isfinite(gamma))
        S.gamma = MP_ClampF(gamma, 0.01f, 9.99f);
}
float MP_UI_GetGamma() { return S.gamma; }
void MP_UI_SetCompressionLevel(int level) { S.compressionLevel = MP_Clamp(level, 0, 5); }
int MP_UI_GetCompressionLevel() { return S.compressionLevel; }
MP_STORED(int, MP_UI_SetOpenMode, MP_UI_GetOpenMode, S.openMode)
MP_STORED(int, MP_UI_SetProjectFlag, MP_UI_GetProjectFlag, S.projectFlag)
MP_STORED(int, MP_UI_SetCompressTemp, MP_UI_GetCompressTemp, S.compressTemp)
MP_STORED(int, MP_UI_SetMultiThreading, MP_UI_GetMultiThreading, S.multiThreading)
MP_STORED(int, MP_UI_SetOpenFlag, MP_UI_GetOpenFlag, S.openFlag)
MP_STORED(int, MP_UI_SetFilmTypeMode, MP_UI_GetFilmTypeMode, S.filmTypeMode)
MP_STORED(int, MP_UI_SetPlayback, MP_UI_GetPlayback, S.playback)
MP_STORED_FLOAT(MP_UI_SetPlaybackFrameTime, MP_UI_GetPlaybackFrameTime, K.playbackFrameTime)
MP_STORED(int, MP_UI_SetPlaybackStop, MP_UI_GetPlaybackStop, K.playbackStop)
MP_STORED(int, MP_UI_SetPixelPerKernelPack, MP_UI_GetPixelPerKernelPack, K.pixelPerKernelPack)
MP_STORED_FLOAT(MP_UI_SetSliderValue, MP_UI_GetSliderValue, K.sliderValue)
MP_STORED(int, MP_UI_SetGammaView, MP_UI_GetGammaView, S.gammaView)
MP_STORED(int, MP_UI_SetBackgroundColor, MP_UI_GetBackgroundColor, S.backgroundColor)
MP_STORED_ONLY(int, MP_UI_SetForegroundColor, S.foregroundColor)
MP_STORED_FLOAT(MP_UI_SetStyleFactor, MP_UI_GetStyleFactor, S.styleFactor)
MP_STORED_ONLY(int, MP_UI_SetAccentColor, K.accentColor)
MP_STORED_ONLY(int, MP_UI_SetBoxColor1, K.boxColor1)
MP_STORED_ONLY(int, MP_UI_SetBoxColor2, K.boxColor2)
MP_STORED(int, MP_UI_SetTMMultiple, MP_UI_GetTMMultiple, S.tmMultiple)
MP_STORED_ONLY(int, MP_UI_SetMergeFlag, K.mergeFlag)
MP_STORED(int, MP_UI_SetBusy, MP_UI_GetBusy, S.busy)
void MP_UI_SetAbort(int on) { g_abort.store(on, std::memory_order_relaxed); }
// Relaxed order is enough for a lone flag. Seeing it set says nothing about other data written
// before it, so no data may be handed over through this flag.
int MP_UI_GetAbort() { return g_abort.load(std::memory_order_relaxed); }
MP_STORED(int, MP_UI_SetBatchMode, MP_UI_GetBatchMode, S.batchMode)
MP_STORED(int, MP_UI_SetStencilActive, MP_UI_GetStencilActive, S.stencilActive)
MP_STORED(int, MP_UI_SetUndoFlag, MP_UI_GetUndoFlag, S.undoFlag)
MP_STORED(int, MP_UI_SetPanoramaSource, MP_UI_GetPanoramaSource, S.panoramaSource)

#undef MP_STORED
#undef MP_STORED_ONLY
#undef MP_STORED_FLOAT

int MP_UI_GetAccentColor(int kind) {
    const int c = K.accentColor;
    // Kind 0 halves each channel, kind 2 raises it by half up to 255, and other kinds return the
    // stored colour. With 0x8F8F8F each channel is 143, giving 71 (0x474747) or 214 (0xD6D6D6).
    int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    if (kind == 0) {
        r >>= 1;
        g >>= 1;
        b >>= 1;
    } else if (kind == 2) {
        r = MP_Min(255, r * 150 / 100);
        g = MP_Min(255, g * 150 / 100);
        b = MP_Min(255, b * 150 / 100);
    } else {
        return c;
    }
    return (r << 16) | (g << 8) | b;
}

float MP_UI_SetLuminanceWeights(float r, float g, float b) {
    // The weights are scaled to add up to 1: 2, 1, 1 become 0.5, 0.25, 0.25. Rejected input keeps
    // the old weights and returns the old red one, so the result does not signal failure.
    const float sum = r + g + b;
    // A sum that is not finite would store NaN or zero weights (one infinite weight gives inf / inf).
    if (sum > 0.0f && std::isfinite(r) && std::isfinite(g) && std::isfinite(b) && std::isfinite(sum)) {
        S.lum[0] = r / sum;
        S.lum[1] = g / sum;
        S.lum[2] = b / sum;
    }
    return S.lum[0];
}

void MP_UI_GetLuminanceWeights(float* r, float* g, float* b) {
    if (r)
        *r = S.lum[0];
    if (g)
        *g = S.lum[1];
    if (b)
        *b = S.lum[2];
}

void MP_GetLuminancePreset(int preset, float* r, float* g, float* b) {
    // An unknown preset returns without writing, so the caller's variables keep what they held.
    // Preset 1 adds up to 0.9999, which MP_UI_SetLuminanceWeights evens out when it divides by the
    // sum.
    float v[3];
    switch (preset) {
    case 1: v[0] = 0.3333f; v[1] = 0.3333f; v[2] = 0.3333f; break;
    case 2: v[0] = 0.2125f; v[1] = 0.7154f; v[2] = 0.0721f; break;
    case 3: v[0] = 0.299f; v[1] = 0.587f; v[2] = 0.114f; break;
    default: return;
    }
    if (r)
        *r = v[0];
    if (g)
        *g = v[1];
    if (b)
        *b = v[2];
}

// --- zoom table and image size ---------------------------------------------------------------------------

void MP_UI_CalcZoomTable(int kind) {
    const MP_RunLock lock; // the alignment samplers of a running kernel read the table
    const float pi = 3.1415927f;
    for (int i = 0; i < MP_TABLE_SIZE; ++i) {
        const float a = static_cast<float>(i) / 65535.0f;
        // The curves are mirrored about the middle: s is the distance from it, 1 at both ends, and
        // sg restores the side. For kind 2 and a = 0.625, b is 0.125, s is 0.25, its root 0.5 and
        // v 0.75, stored as 12288.
        const float b = a - 0.5f;
        const float s = std::fabs(b) * 2.0f;
        const float sg = MP_Sign(b);
        float v;
        switch (kind) {
        case 1: v = a; break;
        // Roots are taken of s rather than b, since a negative base would give NaN here and in pow
        // below.
        case 2: v = (std::sqrt(s) * sg + 1.0f) * 0.5f; break;
        case 3: v = (std::pow(s, 0.333f) * sg + 1.0f) * 0.5f; break;
        case 4: v = (std::sin(b * pi) + 1.0f) * 0.5f; break;
        // Kinds 5 and 6 send the root curves of kinds 2 and 3 through a sine, which flattens them
        // towards both ends.
        case 5: v = (std::sin(std::sqrt(s) * sg * 0.5f * pi) + 1.0f) * 0.5f; break;
        case 6: v = (std::sin(std::pow(s, 0.333f) * sg * 0.5f * pi) + 1.0f) * 0.5f; break;
        default: v = 0.0f; break;
        }
        v = MP_ClampF(v, 0.0f, 1.0f);
        MP_Tables.zoom[i] = static_cast<int>(v * 16384.0f);
    }
    MP_Console("MP_UI_CalcZoomTable: %d\r\n", kind);
}

void MP_UI_LimitImageSize(int width, int height, int* widthOut, int* heightOut) {
    // A picture under 500 in both directions leaves the divisor of the last larger one untouched.
    const bool restart = width >= 500 || height >= 500;
    if (restart)
        S.previewDivisor = 1;
    // Both sides are halved until each is at most 32767 and the area at most 536870911: 40000 x
    // 30000 becomes 20000 x 15000 with divisor 2. The area is computed in double because an int
    // product could overflow.
    while (width > 32767 || height > 32767 || static_cast<double>(width) * static_cast<double>(height) > 536870911.0) {
        width /= 2;
        height /= 2;
        if (restart)
            S.previewDivisor *= 2;
    }
    if (widthOut)
        *widthOut = width;
    if (heightOut)
        *heightOut = height;
}

// --- texture registry ------------------------------------------------------------------------------------

void MP_InitTextures() {
    const MP_RunLock lock;
    // A restart of the engine drops what the slots held: their pictures are freed, not forgotten.
    for (auto& t : g_textures) {
        MP_KeepTextureMemory(t.data);
        // Clears the wanted flag too, which MP_FreeTextures leaves alone.
        t = TextureSlot();
    }
}

// Returns 0, or -1 on failure. The old picture is given up before the new size is checked, so a
// failed call leaves the slot empty; only an invalid slot number changes nothing.
int MP_UI_AllocTexture(int slot, int width, int height, int bytesPerPixel, int kind) {
    if (!validSlot(slot))
        return -1;
    const MP_RunLock lock; // a running kernel may be reading the slot
    TextureSlot& t = g_textures[slot];
    MP_KeepTextureMemory(t.data);
    t.data = nullptr;
    t.width = t.height = t.kind = -1;
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0)
        return -1;
    // Widened before multiplying, as 30000 x 30000 x 6 is 5,400,000,000 and beyond int.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytesPerPixel);
    // Zero-filled, so a slot reserved but never filled hands out black, not stale memory.
    t.data = static_cast<uint16_t*>(std::calloc(bytes, 1));
    if (!t.data)
        return -1;
    t.width = width;
    t.height = height;
    t.kind = kind;
    return 0;
}

void MP_UI_FreeTexture(int slot) {
    if (!validSlot(slot))
        return;
    const MP_RunLock lock;
    TextureSlot& t = g_textures[slot];
    MP_KeepTextureMemory(t.data);
    t.data = nullptr;
    t.width = t.height = t.kind = -1;
}

void MP_UI_SetTextureWanted(int slot, int flag) {
    if (validSlot(slot))
        g_textures[slot].wanted = flag;
}
int MP_UI_GetTextureWanted(int slot) { return validSlot(slot) ? g_textures[slot].wanted : 0; }
// The registry keeps ownership, and the pointer must not be used once the slot is allocated again
// or emptied. No lock is held for the caller.
uint16_t* MP_GetTextureData(int slot) { return validSlot(slot) ? g_textures[slot].data : nullptr; }
int MP_GetTextureWidth(int slot) { return validSlot(slot) ? g_textures[slot].width : -1; }
int MP_GetTextureHeight(int slot) { return validSlot(slot) ? g_textures[slot].height : -1; }
int MP_GetTextureKind(int slot) { return validSlot(slot) ? g_textures[slot].kind : -1; }

double MP_GetTextureMemory() {
    double total = 0.0;
    // Empty slots have to be skipped: their width and height of -1 would multiply to 1 and add 6
    // bytes each.
    for (const auto& t : g_textures)
        if (t.data)
            total += static_cast<double>(t.width) * static_cast<double>(t.height) * 6.0;
    return total;
}

void MP_FreeTextures() {
    const MP_RunLock lock;
    for (auto& t : g_textures) {
        MP_KeepTextureMemory(t.data);
        t.data = nullptr;
        t.width = t.height = t.kind = -1;
    }
}

// --- random generator and timer --------------------------------------------------------------------------

int MP_Random() {
    // A linear congruential step in uint32_t, where overflow wraps; in int32_t it would be
    // undefined. Seed 1 gives state 2745024, whose bits 16 to 30 are 41. Results lie in 0..32767.
    const uint32_t state = static_cast<uint32_t>(K.randomSeed) * 214013u + 2531011u;
    K.randomSeed = static_cast<int32_t>(state);
    return static_cast<int>((state >> 16) & 0x7FFF);
}

// The drawn number replaces the whole state, so the seed lies in 0..32767 afterwards.
void MP_RandomStep() { K.randomSeed = MP_Random(); }

double MP_TimeNow() {
    // Nanoseconds of the steady clock, which does not jump when the system time is set. Its
    // starting point is arbitrary, so only differences mean something.
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void MP_TimerStart() { g_timerStart = MP_TimeNow(); }
double MP_TimeSince(double counter) { return (MP_TimeNow() - counter) / 1e9 * 1000.0; }
double MP_TimerElapsed() { return MP_TimeSince(g_timerStart); }

// --- memory and disk -------------------------------------------------------------------------------------

int MP_ProbeImageCapacity(int width, int height, int bytesPerPixel) {
    const uint64_t n = static_cast<uint64_t>(width > 0 ? width : 0) * static_cast<uint64_t>(height > 0 ? height : 0) *
                       static_cast<uint64_t>(bytesPerPixel > 0 ? bytesPerPixel : 0);
    // The answer lies in 1..32, and 1 is assumed without a trial. For 1000 x 1000 x 4 the first
    // trial asks for 2 * 4,000,000 + 65,536 = 8,065,536 bytes.
    int capacity = 1;
    for (int i = 2; i <= 32; ++i) {
        const uint64_t bytes = static_cast<uint64_t>(i) * n + 65536u;
        if (bytes > static_cast<uint64_t>(SIZE_MAX))
            break;
        // Asked of the system directly, as the allocator does for blocks of this size: only whether the
        // address space and commit are there, never a page touched. Through malloc a checking allocator
        // would mark every byte of each trial block on its release.
        void* block = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                           -1, 0);
        if (block == MAP_FAILED)
            break;
        // Released before the next trial, so the answer is about one contiguous block, not about
        // the sum of the trials.
        munmap(block, static_cast<size_t>(bytes));
        capacity = i;
    }
    return capacity;
}

void MP_GetDiskSpace(const char* path, double* totalGiB, double* freeGiB) {
    // Both stay -1 when the path is null or statvfs fails.
    double total = -1.0, free = -1.0;
    struct statvfs st;
    if (path && statvfs(path, &st) == 0) {
        const double gib = 1024.0 * 1024.0 * 1024.0;
        total = static_cast<double>(st.f_blocks) * static_cast<double>(st.f_frsize) / gib;
        free = static_cast<double>(st.f_bfree) * static_cast<double>(st.f_frsize) / gib;
    }
    if (totalGiB)
        *totalGiB = total;
    if (freeGiB)
        *freeGiB = free;
}

// --- scalar helpers --------------------------------------------------------------------------------------

float MP_FitRatio(int a, int b, int c, int d) {
    // Compares the longer sides: 4000, 3000 against 1000, 800 gives 0.25.
    return static_cast<float>(MP_Max(c, d)) / static_cast<float>(MP_Max(a, b));
}
float MP_Fabs(float v) { return std::fabs(v); }
float MP_Log(float v) { return std::log(v); }
float MP_Log2(float v) { return std::log(v) / std::log(2.0f); }
float MP_LogBase(float a, float b) { return std::log(a) / std::log(b); }
float MP_Exp(float v) { return std::exp(v); }
float MP_Sqrt(float v) { return std::sqrt(v); }
float MP_Pow(float base, float exponent) { return std::pow(base, exponent); }
float MP_MinF(float a, float b) { return a < b ? a : b; }
float MP_MaxF(float a, float b) { return a > b ? a : b; }
int MP_Min(int a, int b) { return a < b ? a : b; }
int MP_Max(int a, int b) { return a > b ? a : b; }
float MP_Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }
float MP_ClampF(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
int MP_Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

MP_Float3 MP_Normalize3(float* v) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector has no direction and dividing by its length would give NaN, so it becomes the
    // diagonal of length about 1. Otherwise (3, 0, 4) becomes (0.6, 0, 0.8), in the caller's array
    // as well.
    if (len == 0.0f) {
        v[0] = v[1] = v[2] = 0.57734996f;
    } else {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
    return {v[0], v[1], v[2]};
}

// --- diagnostic counters ---------------------------------------------------------------------------------

void MP_ResetDebugCounters() { std::memset(g_debugCounters, 0, sizeof g_debugCounters); }

void MP_PrintDebugCounters() {
    for (int i = 0; i < 9; ++i)
        MP_Console("c%d:%lld\r\n", i + 1, g_debugCounters[i]);
}

// --- what a run keeps ----------------------------------------------------------------------------------------

void MP_SettingsRunState(std::vector<MP_StateBlock>& blocks) {
    // Each block is an address with its size in bytes, appended to what the vector already holds.
    // sizeof covers a whole table because these names are arrays, not pointers.
    blocks.push_back({MP_WorkTableA, sizeof MP_WorkTableA});
    blocks.push_back({MP_WorkTableB, sizeof MP_WorkTableB});
    blocks.push_back({MP_WorkTableC, sizeof MP_WorkTableC});
    blocks.push_back({MP_WorkTableD, sizeof MP_WorkTableD});
    blocks.push_back({MP_WorkTableInt, sizeof MP_WorkTableInt});
    blocks.push_back({MP_WorkTableIntF, sizeof MP_WorkTableIntF});
    blocks.push_back({MP_SpatialWeights, sizeof MP_SpatialWeights});
    // The runner's mode and timer, and the generator the noise and grain kernels draw from.
    blocks.push_back({&K.calcMode, sizeof K.calcMode});
    blocks.push_back({&K.randomSeed, sizeof K.randomSeed});
    blocks.push_back({&g_timerStart, sizeof g_timerStart});
}
